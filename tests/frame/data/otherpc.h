#pragma once

// Another PC on the same database: a connection of its own, its work done in a thread of its
// own, so a test can hold a transaction open on one connection while the other one waits.

#include "database.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <thread>

class OtherPc
{
public:
    // Opens connection `name` on `target` in a new thread and runs `work` on it there.
    OtherPc(const QString &name, const DbTarget &target, std::function<void(QSqlDatabase)> work)
        : m_thread([this, name, target, work = std::move(work)] {
            {
                QString err;
                if (!Db::openNamed(name, target, &err)) {
                    m_error = err;
                    return;
                }
                QSqlDatabase db = QSqlDatabase::database(name);
                work(db);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        })
    {
    }
    ~OtherPc() { join(); }
    OtherPc(const OtherPc &) = delete;
    OtherPc &operator=(const OtherPc &) = delete;

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Why the connection did not open (empty when it did); read after join().
    QString connectError() const { return m_error; }

private:
    QString m_error;
    std::thread m_thread;
};
