#pragma once

// Another PC on the same database: a connection of its own, its work done in a thread of its
// own, so a test can hold a transaction open on one connection while the other one waits.

#include "database.h"
#include "txguard.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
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

// The first PC: a connection of its own with a transaction left open, so that another PC's
// work must wait for it. Commit when the other PC is waiting; the connection goes with it.
class HeldPc
{
public:
    HeldPc(const QString &name, const DbTarget &target)
        : m_name(name)
    {
        if (!Db::openNamed(name, target, &m_error))
            return;
        m_db = QSqlDatabase::database(name);
        m_tx = std::make_unique<TransactionGuard>(m_db);
    }
    ~HeldPc()
    {
        m_tx.reset();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    HeldPc(const HeldPc &) = delete;
    HeldPc &operator=(const HeldPc &) = delete;

    bool ok() const { return m_tx != nullptr; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }
    bool commit() { return m_tx && m_tx->commit(); }

private:
    QString m_name;
    QString m_error;
    QSqlDatabase m_db;
    std::unique_ptr<TransactionGuard> m_tx;
};
