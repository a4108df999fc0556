#pragma once

#include "database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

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

private:
    QString m_name;
    QString m_database;
    bool m_ok = false;
};
