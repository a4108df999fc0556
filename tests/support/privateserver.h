#pragma once

#include "database.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A PostgreSQL server of the test's own, for what the shared test server must never undergo:
// being stopped, another default locale, a handful of connection slots, other access rules.
// Made by the same script as the shared one, in a folder and on a port of its own, and removed
// with the object. Tests that need one run where the shared server runs (BRELNO_TEST_PG).
//
//   PrivateServer server({"--locale=C"}, {"-c max_connections=4"});
//   if (!server.ok()) QSKIP(...);
//   Db::createDatabase(server.target("shop"), &error);
//   server.stop();
class PrivateServer
{
public:
    explicit PrivateServer(const QString &initdbOptions = {}, const QString &serverOptions = {})
        : m_dir(QStringLiteral("/tmp/brelno-pg-own-")
            + QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        if (!TestEnv::postgresAvailable()) {
            m_error = QStringLiteral("no PostgreSQL test server (BRELNO_TEST_PG)");
            return;
        }
        m_port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRELNO_PG_DIR"), m_dir);
        env.insert(QStringLiteral("BRELNO_PG_PORT"), QString::number(m_port));
        env.insert(QStringLiteral("BRELNO_PG_INITDB_OPTIONS"), initdbOptions);
        env.insert(QStringLiteral("BRELNO_PG_SERVER_OPTIONS"), serverOptions);
        m_env = env;
        QString out;
        if (!script(QStringLiteral("start"), &out)) {
            m_error = out;
            return;
        }
        m_url = out.trimmed();
        m_running = true;
    }
    ~PrivateServer()
    {
        giveBackSlots();
        stop();
    }
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    bool ok() const { return m_running; }
    QString error() const { return m_error; }
    QString url() const { return m_url; }
    int port() const { return m_port; }
    // The server's superuser on `database`.
    DbTarget target(const QString &database = QStringLiteral("postgres")) const
    {
        DbTarget t = DbTarget::parse(m_url);
        t.database = database;
        return t;
    }

    // Stops the server for good (its files go with it).
    void stop()
    {
        if (!m_running)
            return;
        QString out;
        script(QStringLiteral("stop"), &out);
        m_running = false;
    }

    // Other PCs take every connection slot the server has left (as its superuser, on its own
    // database), until giveBackSlots() or the object goes. How many they took.
    int takeEverySlot()
    {
        for (;;) {
            const QString name = QStringLiteral("own-server-slot-%1").arg(m_slots.size());
            QString err;
            if (!Db::openNamed(name, target(), &err)) {
                QSqlDatabase::removeDatabase(name);
                return int(m_slots.size());
            }
            m_slots << name;
        }
    }
    void giveBackSlots()
    {
        for (const QString &name : std::as_const(m_slots)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        m_slots.clear();
    }

    // Replaces the access rules (pg_hba.conf) and has the server read them again.
    bool setAccessRules(const QString &rules)
    {
        QFile f(m_dir + QStringLiteral("/data/pg_hba.conf"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(rules.toUtf8());
        f.close();
        const QString name = QStringLiteral("own-server-reload");
        QString err;
        bool reloaded = false;
        if (Db::openNamed(name, target(), &err)) {
            reloaded = Db::exec(QSqlDatabase::database(name, false),
                QStringLiteral("select pg_reload_conf()"), {}, &err);
            QSqlDatabase::database(name, false).close();
        }
        QSqlDatabase::removeDatabase(name);
        return reloaded;
    }

private:
    static int freePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr *>(&a), len) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    bool script(const QString &command, QString *out) const
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(QStringLiteral("bash"),
            { QStringLiteral(BRELNO_TEST_SOURCE_DIR "/../scripts/pg-test-server.sh"), command });
        if (!p.waitForFinished(120000)) {
            *out = QStringLiteral("pg-test-server.sh %1 did not finish").arg(command);
            return false;
        }
        *out = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() != 0) {
            *out += QString::fromUtf8(p.readAllStandardError());
            QFile log(m_dir + QStringLiteral("/initdb.log"));
            if (log.open(QIODevice::ReadOnly))
                *out += QString::fromUtf8(log.readAll());
            return false;
        }
        return true;
    }

    QString m_dir;
    int m_port = 0;
    QProcessEnvironment m_env;
    QString m_url;
    QString m_error;
    bool m_running = false;
    QStringList m_slots;
};

// The server TestEnv(Postgres) makes its databases on, while the object lives: a private one
// instead of the shared test server.
class TestServerInUse
{
public:
    explicit TestServerInUse(const PrivateServer &server)
        : m_shared(qgetenv("BRELNO_TEST_PG"))
    {
        qputenv("BRELNO_TEST_PG", server.url().toUtf8());
    }
    ~TestServerInUse() { qputenv("BRELNO_TEST_PG", m_shared); }
    TestServerInUse(const TestServerInUse &) = delete;
    TestServerInUse &operator=(const TestServerInUse &) = delete;

private:
    QByteArray m_shared;
};
