#pragma once

#include "database.h"

#include <QSqlDatabase>
#include <QString>
#include <QUuid>

// A role made on the test server for one test, and dropped after it: "LOGIN", "NOLOGIN" and
// the like in `options`; its password is password().
class TestRole
{
public:
    TestRole(const DbTarget &server, const QString &options)
        : m_name(QStringLiteral("brelno_role_")
                 + QUuid::createUuid().toString(QUuid::Id128).left(12))
        , m_connection(m_name)
    {
        QString err;
        if (!Db::openNamed(m_connection, server, &err)
            || !Db::exec(admin(),
                QStringLiteral("CREATE ROLE %1 %2 PASSWORD '%3'").arg(m_name, options, password()),
                {}, &err))
            m_error = err;
    }
    ~TestRole()
    {
        QString err;
        Db::exec(admin(), QStringLiteral("DROP OWNED BY %1").arg(m_name), {}, &err);
        Db::exec(admin(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_name), {}, &err);
        admin().close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    TestRole(const TestRole &) = delete;
    TestRole &operator=(const TestRole &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString name() const { return m_name; }
    static QString password() { return QStringLiteral("role-pw"); }
    // The server as this role reaches it, on `database`.
    static DbTarget as(DbTarget server, const QString &role, const QString &database)
    {
        server.user = role;
        server.password = password();
        server.database = database;
        return server;
    }
    // The superuser's connection that made the role.
    QSqlDatabase admin() const { return QSqlDatabase::database(m_connection, false); }

private:
    QString m_name;
    QString m_connection;
    QString m_error;
};
