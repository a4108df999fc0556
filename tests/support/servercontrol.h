#pragma once

#include "database.h"

#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <signal.h>
#include <thread>

// A second connection to the same database, standing for the server's administrator.
class ServerControl
{
public:
    explicit ServerControl(const DbTarget &target)
        : m_name(QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::Id128))
        , m_database(target.database)
    {
        DbTarget admin = target;
        admin.database = QStringLiteral("postgres");
        QString err;
        m_ok = Db::openNamed(m_name, admin, &err);
        if (!m_ok)
            qWarning("%s", qPrintable(err));
    }
    ~ServerControl()
    {
        allowConnections(true);
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Ends every session of the test database but this one's.
    bool endSessions()
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                 "where datname = ? and pid <> pg_backend_pid()"));
        q.addBindValue(m_database);
        if (!q.exec() || !q.next())
            return false;
        // The backend is gone once the server no longer lists it.
        for (int i = 0; i < 100; ++i) {
            QSqlQuery left(db());
            left.prepare(QStringLiteral("select count(*) from pg_stat_activity where datname = ?"));
            left.addBindValue(m_database);
            if (left.exec() && left.next() && left.value(0).toInt() == 0)
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    // A database that refuses new connections answers like a server that is down.
    bool allowConnections(bool allow)
    {
        QSqlQuery q(db());
        return q.exec(QStringLiteral("alter database %1 allow_connections %2")
                          .arg(m_database, allow ? QStringLiteral("true") : QStringLiteral("false")));
    }

    // The backend at work on a list's rows (its cursor; not the figures', a statement run
    // whole, nor a connection still being set up); 0 while there is none.
    int listRowsBackend()
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("select pid from pg_stat_activity where datname = ? "
                                 "and state = 'active' and backend_type = 'client backend' "
                                 "and (query ilike 'declare %' or query ilike 'fetch %')"));
        q.addBindValue(m_database);
        return q.exec() && q.next() ? q.value(0).toInt() : 0;
    }
    // The server's main process, which a backend `pid` of a server on this host runs under.
    static int mainProcessOf(int pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // "pid (name) state parent ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt();
    }

private:
    QString m_name;
    QString m_database;
    bool m_ok = false;
};

// Processes of a server stopped as a server that hangs is: they go on again at resume(), when
// the object goes, and after `bound` in any case, so that a test waiting for them cannot hang.
class PausedProcesses
{
public:
    explicit PausedProcesses(std::chrono::seconds bound)
        : m_watchdog([this, bound] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ended.wait_for(lock, bound, [this] { return m_ending; });
            resumeLocked();
        })
    {
    }
    ~PausedProcesses()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_ended.notify_all();
        m_watchdog.join();
    }
    PausedProcesses(const PausedProcesses &) = delete;
    PausedProcesses &operator=(const PausedProcesses &) = delete;

    // False where it cannot be stopped from here.
    bool pause(int pid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (pid <= 1 || ::kill(pid, SIGSTOP) != 0)
            return false;
        m_pids << pid;
        return true;
    }
    void resume()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        resumeLocked();
    }

private:
    void resumeLocked()
    {
        for (const int pid : std::as_const(m_pids))
            ::kill(pid, SIGCONT);
        m_pids.clear();
    }

    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_ending = false;
    QList<int> m_pids;
    std::thread m_watchdog;
};
