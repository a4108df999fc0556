/*
 * Builds each test's environment: a temporary program folder, a scripted prompt installed in place
 * of every dialog, a Session, and a database that is either a new SQLite file or a copy of a
 * per-server template on the PostgreSQL test server. The constructor returns early on the first
 * failure with m_error set, so ok() is true only when every step succeeded. The destructor closes
 * the connection before dropping the server copy, then removes the prompt and resets the clock.
 * ScriptedPrompt records every message and question and answers from queues the test fills.
 */
#include "testenv.h"

#include "apppaths.h"
#include "clock.h"
#include "session.h"
#include "inifile.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>
#include <QUuid>

#include <cstring>
#include <link.h>

namespace {

// Runs one statement on the server's maintenance database ("postgres"): creating and dropping
// databases cannot run inside the database concerned.
bool onServer(const DbTarget &server, const QString &sql, QString *error)
{
    // A copy of the target pointed at the maintenance database; the caller's target keeps its own
    // database name.
    DbTarget admin = server;
    admin.database = QStringLiteral("postgres");
    const QString conn = QStringLiteral("test-admin");
    // The connection uses one fixed name and is removed at the end, so each call opens a fresh
    // connection under it.
    bool ok = Db::openNamed(conn, admin, error);
    if (ok) {
        ok = Db::exec(QSqlDatabase::database(conn, false), sql, {}, error);
        QSqlDatabase::database(conn, false).close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

// Making the schema and seed rows on the server takes several times longer than copying a
// database. Each test program makes one database per server with the program's own creation
// code and gives every test on that server a copy of it; they are dropped when the program ends.
// A test may run a server of its own and stop it, so a template belongs to its server.
struct ServerTemplate {
    DbTarget server;
    QString name;
};
QList<ServerTemplate> g_templates;

QString serverKey(const DbTarget &server)
{
    // For example "localhost:5432"; database and user are left out, so targets that differ only in
    // database share one template.
    return server.host + QLatin1Char(':') + QString::number(server.port);
}

void dropServerTemplates()
{
    // Errors are ignored here because this runs as the application shuts down.
    for (const ServerTemplate &t : std::as_const(g_templates)) {
        QString err;
        onServer(t.server, QStringLiteral("DROP DATABASE IF EXISTS ") + t.name, &err);
    }
    g_templates.clear();
}

QString serverTemplate(const DbTarget &server, QString *error)
{
    for (const ServerTemplate &t : std::as_const(g_templates)) {
        if (serverKey(t.server) == serverKey(server))
            return t.name;
    }
    DbTarget t = server;
    // Id128 gives 32 hex digits with no braces or dashes; the first 16 are kept as a unique
    // suffix.
    t.database = QStringLiteral("brelno_tpl_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    if (!Db::createDatabase(t, error))
        return {};
    // Registered once, with the first template, so the routine drops every template of every
    // server.
    if (g_templates.isEmpty())
        qAddPostRoutine(dropServerTemplates);
    g_templates.append({server, t.database});
    return t.database;
}

} // namespace

void ScriptedPrompt::message(const QString &text, const QString &caption, Icon icon)
{
    messages.append({text, caption, false, OkOnly, icon});
    if (onShown)
        onShown(messages.last());
}

Prompt::Answer ScriptedPrompt::question(const QString &text, const QString &caption,
                                        Buttons buttons, Answer)
{
    messages.append({text, caption, true, buttons, Icon::Question});
    if (onShown)
        onShown(messages.last());
    // With no queued answer a question gets Cancel; the caller's default answer is ignored.
    return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
}

QString ScriptedPrompt::nextFile()
{
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString ScriptedPrompt::openFile(const QString &, const QString &, const QString &)
{
    return nextFile();
}

QString ScriptedPrompt::saveFile(const QString &, const QString &, const QString &)
{
    return nextFile();
}

QString ScriptedPrompt::folder(const QString &, const QString &)
{
    return nextFile();
}

QString ScriptedPrompt::text(const QString &, const QString &, const QString &, bool *ok)
{
    // Checked before nextFile takes the string: an empty queue gives ok false and an empty text.
    const bool have = !files.isEmpty();
    if (ok)
        *ok = have;
    return nextFile();
}

bool ScriptedPrompt::saw(const QString &fragment) const
{
    for (const Shown &m : messages) {
        if (m.text.contains(fragment))
            return true;
    }
    return false;
}

bool TestEnv::postgresAvailable()
{
    return !qEnvironmentVariable("BRELNO_TEST_PG").isEmpty();
}

void TestEnv::addBackendColumn()
{
    QTest::addColumn<int>("backend");
}

void TestEnv::addBackendRows(const char *suffix)
{
    // A suffix "_x" gives rows "sqlite_x" and "postgres_x"; the backend is stored as an int.
    QTest::newRow(qPrintable(QStringLiteral("sqlite%1").arg(QLatin1String(suffix)))) << int(SQLite);
    QTest::newRow(qPrintable(QStringLiteral("postgres%1").arg(QLatin1String(suffix)))) << int(Postgres);
}

TestEnv::TestEnv(Backend backend, bool loginAsAdmin)
    : m_backend(backend)
    , m_dir(std::make_unique<QTemporaryDir>())
{
    // A clock the test set before making its environment stays (the destructor resets it).
    AppPaths::setHome(m_dir->path());
    m_prompt = new ScriptedPrompt;
    Prompt::install(m_prompt);
    m_dm = new Session;

    if (backend == SQLite) {
        // The file lies under the home set just above, so setHome must come first.
        m_target = DbTarget::file(AppPaths::databaseFile());
    } else {
        if (!postgresAvailable()) {
            m_error = QStringLiteral("no PostgreSQL test server");
            return;
        }
        m_target = DbTarget::parse(qEnvironmentVariable("BRELNO_TEST_PG"));
        // Set before the copy is made, so the destructor tries the DROP even when the copy failed.
        m_pgDatabase = QStringLiteral("brelno_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        m_target.database = m_pgDatabase;
    }
    if (backend == SQLite) {
        if (!Db::createDatabase(m_target, &m_error))
            return;
    } else {
        // An empty name means the template could not be made, and m_error already holds why.
        const QString from = serverTemplate(m_target, &m_error);
        if (from.isEmpty()
            || !onServer(m_target,
                         QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_pgDatabase, from),
                         &m_error))
            return;
    }
    if (!Db::open(m_target, &m_error))
        return;
    if (backend == Postgres)
        m_dm->SqlServerMode = QStringLiteral("TSQL");
    if (loginAsAdmin) {
        // If user "000" has no row, the user fields keep the Session's values, yet the settings
        // below are still written and the environment counts as ready.
        QSqlQuery q = Db::query(QStringLiteral("select BM, MC, MRCK, QXQT from BM_YG where BM = ?"),
                                {QStringLiteral("000")});
        if (q.next()) {
            m_dm->CurrentUserCode = q.value(0).toString();
            m_dm->CurrentUserName = q.value(1).toString();
            m_dm->DefaultWarehouse = q.value(2).toString();
            m_dm->UserRights = q.value(3).toString();
        }
        m_dm->CostMethod = QStringLiteral("加权平均");
        m_dm->MembersPerWarehouse = QStringLiteral("T");
        m_dm->DisplayModel = QStringLiteral("F");
        m_dm->DisplayPort = QStringLiteral("F");
    }
    m_ok = true;
}

TestEnv::~TestEnv()
{
    // Closed first because PostgreSQL refuses to drop a database that still has open connections.
    Db::close();
    if (!m_pgDatabase.isEmpty()) {
        QString err;
        onServer(m_target, QStringLiteral("DROP DATABASE IF EXISTS ") + m_pgDatabase, &err);
    }
    delete m_dm;
    // Removed after the Session is deleted, so nothing still running can show a dialog on a prompt
    // that is gone.
    Prompt::install(nullptr);
    Clock::reset();
}

QString TestEnv::home() const
{
    return m_dir->path();
}

void TestEnv::setIni(const QString &section, const QString &key, const QString &value)
{
    m_dm->ini().writeString(section, key, value);
}

QString targetText(const DbTarget &t)
{
    if (t.kind == DbTarget::File)
        return t.filePath;
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(t.host);
    url.setPort(t.port);
    url.setUserName(t.user);
    url.setPassword(t.password);
    url.setPath(QLatin1Char('/') + t.database);
    return url.toString();
}

bool libraryIsLoaded(const char *namePart)
{
    struct Search {
        const char *part;
        bool found = false;
    } search { namePart };
    // Visits each loaded object; returning 0 continues the walk, and a substring match lets
    // "libsqlite3.so" find "libsqlite3.so.0".
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->part))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}
