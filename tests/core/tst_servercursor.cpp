#include "database.h"
#include "listreader.h"
#include "pgclient.h"
#include "servercontrol.h"
#include "servercursor.h"
#include "serverlink.h"
#include "settings_rules.h"
#include "statementstop.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace {

QList<int> firstColumn(const QList<QList<QVariant>> &rows)
{
    QList<int> out;
    for (const QList<QVariant> &r : rows)
        out << r.value(0).toInt();
    return out;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

const QString series = QStringLiteral("select n from generate_series(1, ?) n order by n");

QStringList firstTexts(const QList<QList<QVariant>> &rows)
{
    QStringList out;
    for (const QList<QVariant> &r : rows)
        out << r.value(0).toString();
    return out;
}

// The process the exit test starts (see processEndsWhileACancelWaitsForTheServer): it reads
// a list through `url` that takes a minute, says "reading" once the statement is at work on
// the server, cancels it when told "cancel", says "answered" and its error once the read is
// answered, and ends when told "exit" while the cancel request may still be on its way.
int readCancelAndExit(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    if (!Db::open(DbTarget::parse(QString::fromLocal8Bit(argv[2])), &error)) {
        std::cout << "not opened: " << error.toStdString() << std::endl;
        return 2;
    }
    const auto read = ListReader::instance().open(QStringLiteral("select pg_sleep(60)"), {}, 10);
    const QString atWork
        = QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                         "and state = 'active' and query ilike 'fetch %'");
    while (Db::scalar(atWork).toInt() == 0 && !read->isDone())
        QThread::msleep(20);
    std::cout << "reading" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    ListReader::instance().cancel(read);
    read->wait();
    std::cout << "answered: " << read->error.toStdString() << std::endl;
    std::getline(std::cin, line);
    Db::close();
    return 0;
}

} // namespace

class tst_ServerCursor : public QObject
{
    Q_OBJECT

private slots:
    void placeholders_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("numbered");
        QTest::addRow("plain") << "select * from t where a = ? and b > ?"
                               << "select * from t where a = $1 and b > $2";
        QTest::addRow("in quotes") << "select '?', \"a?\" from t where x like ? escape '\\'"
                                   << "select '?', \"a?\" from t where x like $1 escape '\\'";
        QTest::addRow("doubled quote") << "select 'it''s ?' where a = ?"
                                       << "select 'it''s ?' where a = $1";
        QTest::addRow("comments") << "select a -- why?\n, ? /* or ? */ from t"
                                  << "select a -- why?\n, $1 /* or ? */ from t";
        QTest::addRow("none") << "select 1" << "select 1";
    }
    void placeholders()
    {
        QFETCH(QString, sql);
        QFETCH(QString, numbered);
        QCOMPARE(pgNumberedPlaceholders(sql), numbered);
    }

    // Only reading statements of a server connection outside its own transaction.
    void suits()
    {
        {
            TestEnv env;
            QVERIFY(env.ok());
            QVERIFY(!ServerCursor::suits(Db::main(), QStringLiteral("select 1")));
        }
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QSqlDatabase db = Db::main();
        QVERIFY(ServerCursor::suits(db, QStringLiteral(" /* x */ (select 1)")));
        QVERIFY(ServerCursor::suits(db, QStringLiteral("with a as (select 1) select * from a")));
        QVERIFY(!ServerCursor::suits(db, QStringLiteral("update BM_SP set MC = MC")));
        QVERIFY(!ServerCursor::suits(db, QStringLiteral("select BM from BM_SP for update")));
        QVERIFY(!ServerCursor::suits(db, QStringLiteral("select BM from BM_SP FOR NO KEY UPDATE")));
        QVERIFY(!ServerCursor::suits(db,
            QStringLiteral("with a as (delete from BM_SP returning BM) select * from a")));
        QVERIFY(db.transaction());
        // Rows written in the open transaction are only seen by the main connection itself.
        QVERIFY(!ServerCursor::suits(db, QStringLiteral("select 1")));
        QVERIFY(db.rollback());
        QVERIFY(ServerCursor::suits(db, QStringLiteral("select 1")));
    }

    // Slices in order, the driver's types, Null, Chinese text, exact amounts.
    void slicesAndTypes()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec(QStringLiteral("create table sc_t (n int, b bigint, a numeric(12,2), "
                                         "d date, f boolean, s varchar(20))")));
        QVERIFY(Db::exec(QStringLiteral("insert into sc_t values (1, 9000000000, 12.30, "
                                         "'2026-03-14', true, '商品甲'), (2, null, null, null, "
                                         "null, null), (3, 3, -0.01, '2026-12-31', false, 'x')")));
        ServerCursor c;
        QVERIFY2(c.open(Db::main(), QStringLiteral("select * from sc_t where n >= ? order by n"),
                     { 1 }),
            qPrintable(c.error()));
        QList<QList<QVariant>> rows;
        bool atEnd = true;
        QVERIFY(c.fetch(2, &rows, &atEnd));
        QVERIFY(!atEnd);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(c.record().count(), 6);
        QCOMPARE(c.record().fieldName(5), QStringLiteral("s"));
        QCOMPARE(c.record().field(3).metaType().id(), QMetaType::QDate);
        const QList<QVariant> &first = rows.at(0);
        QCOMPARE(first.at(0).typeId(), QMetaType::Int);
        QCOMPARE(first.at(1).toLongLong(), 9000000000LL);
        QCOMPARE(first.at(2).typeId(), QMetaType::Double);
        QCOMPARE(first.at(2).toDouble(), 12.3);
        QCOMPARE(first.at(3).toDate(), QDate(2026, 3, 14));
        QCOMPARE(first.at(4).toBool(), true);
        QCOMPARE(first.at(5).toString(), QStringLiteral("商品甲"));
        for (const QVariant &v : rows.at(1).mid(1))
            QVERIFY(v.isNull());
        QVERIFY(c.fetch(10, &rows, &atEnd));
        QVERIFY(atEnd);
        QCOMPARE(firstColumn(rows), range(1, 3));
        QVERIFY(!c.isOpen());

        QString error;
        rows.clear();
        QVERIFY(ServerCursor::readAll(Db::main(),
            QStringLiteral("select sum(a), count(*) from sc_t"), {}, &rows, &error, true));
        QCOMPARE(rows.value(0).value(0).toString(), QStringLiteral("12.29"));
        QCOMPARE(rows.value(0).value(1).toInt(), 3);
    }

    // Statements of the main connection between two slices (a footer's sums, a save) leave
    // the result being read alone.
    void mainStatementsBetweenSlices()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        ServerCursor c;
        QVERIFY(c.open(Db::main(), series, { 1000 }));
        QList<QList<QVariant>> rows;
        bool atEnd = false;
        QVERIFY(c.fetch(100, &rows, &atEnd));
        QSqlQuery q = Db::query(QStringLiteral("select count(*) from BM_SP"));
        QVERIFY(q.next());
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC) values ('90', '测试')")));
        // A second cursor beside the first, then the first to its end.
        ServerCursor other;
        QVERIFY(other.open(Db::main(), QStringLiteral("select MC from BM_SPLB where BM = ?"),
            { QStringLiteral("90") }));
        QList<QList<QVariant>> found;
        bool otherEnd = false;
        QVERIFY(other.fetch(-1, &found, &otherEnd));
        QCOMPARE(found.value(0).value(0).toString(), QStringLiteral("测试"));
        QVERIFY(c.fetch(-1, &rows, &atEnd));
        QVERIFY(atEnd);
        QCOMPARE(firstColumn(rows), range(1, 1000));
    }

    // Released for a statement that locks whole tables, the cursor carries on where it was;
    // a failed statement of another cursor does not end it either.
    void carriesOnAfterItsTransactionEnded()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec(QStringLiteral("create table sc_lock (n int)")));
        QVERIFY(Db::exec(QStringLiteral("insert into sc_lock select generate_series(1, 500)")));
        ServerCursor c;
        QVERIFY(c.open(Db::main(), QStringLiteral("select n from sc_lock order by n"), {}));
        QList<QList<QVariant>> rows;
        bool atEnd = false;
        QVERIFY(c.fetch(100, &rows, &atEnd));
        ServerCursor::releaseAll();
        // Would wait for the cursor's lock for ever without the release.
        QVERIFY(Db::exec(QStringLiteral("set statement_timeout = 5000")));
        QVERIFY(Db::exec(QStringLiteral("alter table sc_lock add column m int")));
        QVERIFY2(c.fetch(100, &rows, &atEnd), qPrintable(c.error()));
        QCOMPARE(firstColumn(rows), range(1, 200));
        // The SQL tool lets go of the lists before whatever it is given.
        const SettingsRules::SqlToolRun run = SettingsRules::runSqlTool(
            Db::main(), QStringLiteral("alter table sc_lock add column k int"), false);
        QVERIFY2(run.kind != SettingsRules::SqlToolRun::Error, qPrintable(run.error));
        QVERIFY(c.fetch(50, &rows, &atEnd));
        QCOMPARE(firstColumn(rows), range(1, 250));

        ServerCursor bad;
        QVERIFY(!bad.open(Db::main(), QStringLiteral("select * from sc_no_such_table"), {}));
        QVERIFY(!bad.error().isEmpty());
        QVERIFY(c.fetch(-1, &rows, &atEnd));
        QVERIFY(atEnd);
        QCOMPARE(firstColumn(rows), range(1, 500));
    }

    // The list connection's backend ended (a server restart looks the same): the next read
    // makes the connection again and carries on where it was.
    void carriesOnAfterTheServerEndedItsConnection()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        ServerCursor c;
        QVERIFY(c.open(Db::main(), series, { 300 }));
        QList<QList<QVariant>> rows;
        bool atEnd = false;
        QVERIFY(c.fetch(100, &rows, &atEnd));
        QSqlQuery q = Db::query(QStringLiteral(
            "select count(pg_terminate_backend(pid)) from pg_stat_activity "
            "where datname = current_database() and pid <> pg_backend_pid()"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QTest::qWait(200);
        QVERIFY2(c.fetch(-1, &rows, &atEnd), qPrintable(c.error()));
        QVERIFY(atEnd);
        QCOMPARE(firstColumn(rows), range(1, 300));
    }

    // A stop asked for by another thread cancels the statement on the server while it runs,
    // and fails the next one at once until the stop is reset.
    void stopCancels()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        StatementStop stop;
        StatementStop::setCurrent(&stop);
        std::thread other([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request();
        });
        QElapsedTimer took;
        took.start();
        ServerCursor c;
        QList<QList<QVariant>> rows;
        bool atEnd = false;
        const bool ok = c.open(Db::main(), QStringLiteral("select pg_sleep(20)"), {})
            && c.fetch(10, &rows, &atEnd);
        other.join();
        QVERIFY(!ok);
        QVERIFY(c.error().contains(QStringLiteral("cancel")));
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        ServerCursor refused;
        QVERIFY(!refused.open(Db::main(), series, { 3 }));

        stop.reset();
        ServerCursor next;
        QVERIFY(next.open(Db::main(), series, { 3 }));
        QVERIFY(next.fetch(-1, &rows, &atEnd));
        QCOMPARE(firstColumn(rows), range(1, 3));
        StatementStop::setCurrent(nullptr);
    }

    // A cancel sent as its statement ends reaches the server after it: it never cancels the
    // statement that runs next on the list connection, which nobody cancelled. Tried many
    // times, the cancel at a moment of its own within the first statement each time.
    void lateCancelStopsNoLaterStatement()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        std::atomic<int> started { 0 };
        ListReader::setGateForTests([&started] { ++started; });
        struct Restore
        {
            ~Restore() { ListReader::setGateForTests({}); }
        } restore;
        ListReader &reader = ListReader::instance();
        QStringList failures;
        for (int trial = 0; trial < 30; ++trial) {
            const int before = started;
            const auto first
                = reader.open(QStringLiteral("select 1 as n from pg_sleep(0.02)"), {}, 10);
            while (started == before)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(trial % 25));
            reader.cancel(first);
            const auto next = reader.open(
                QStringLiteral("select n from generate_series(1, 3) n, pg_sleep(0.05)"), {}, 10);
            next->wait();
            first->wait();
            if (!next->ok)
                failures << next->error;
            else
                QCOMPARE(firstColumn(next->rows), range(1, 3));
        }
        QVERIFY2(failures.isEmpty(),
            qPrintable(QStringLiteral("%1 of 30: %2").arg(failures.size()).arg(failures.value(0))));
    }

    // A list whose cursor had to be declared again (its transaction went while it rested)
    // reads the rows it gave again: the same ones carry on where it was; where rows were added
    // or removed before that point, it gives the result again from its first row and says
    // so, never a row twice or one left out.
    void readOnAfterItsTransactionWent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("nothing changed") << QString() << QStringList { "K30", "K40" } << false;
        QTest::newRow("a row added after the rows read")
            << "insert into sc_rest values ('K35')" << QStringList { "K30", "K35", "K40" } << false;
        QTest::newRow("a row added before them")
            << "insert into sc_rest values ('K05')"
            << QStringList { "K05", "K10", "K20", "K30", "K40" } << true;
        QTest::newRow("a row read removed")
            << "delete from sc_rest where k = 'K10'" << QStringList { "K20", "K30", "K40" } << true;
        QTest::newRow("a row read changed") << "update sc_rest set k = 'K15' where k = 'K10'"
                                            << QStringList { "K15", "K20", "K30", "K40" } << true;
    }
    void readOnAfterItsTransactionWent()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, next);
        QFETCH(bool, readAgain);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec(QStringLiteral("create table sc_rest (k varchar(5))")));
        QVERIFY(Db::exec(
            QStringLiteral("insert into sc_rest values ('K10'), ('K20'), ('K30'), ('K40')")));
        ServerCursor c;
        QVERIFY(c.open(Db::main(), QStringLiteral("select k from sc_rest order by k"), {}));
        QList<QList<QVariant>> rows;
        bool atEnd = false;
        QVERIFY(c.fetch(2, &rows, &atEnd));
        QCOMPARE(firstTexts(rows), QStringList({ "K10", "K20" }));
        ServerCursor::releaseAll();
        if (!change.isEmpty())
            QVERIFY(Db::exec(change));
        rows.clear();
        bool again = !readAgain;
        QVERIFY2(c.fetch(-1, &rows, &atEnd, &again), qPrintable(c.error()));
        QCOMPARE(firstTexts(rows), next);
        QCOMPARE(again, readAgain);
        QVERIFY(atEnd);
    }

    // A copy of the program that ends while a cancel request to a server out of reach is
    // still on its way (its connect unanswered) ends at once and cleanly.
    void processEndsWhileACancelWaitsForTheServer()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        ServerControl server(env.target());
        QVERIFY(server.ok());
        ServerLink link(env.target());
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--read-cancel-and-exit"), targetText(link.target()) });
        QVERIFY(other.waitForStarted());
        const auto said = [&other](const char *what) {
            while (!other.canReadLine()) {
                if (!other.waitForReadyRead(30000))
                    return QString();
            }
            const QString line = QString::fromUtf8(other.readLine()).trimmed();
            return line.startsWith(QLatin1String(what)) ? line : QStringLiteral("? ") + line;
        };
        QCOMPARE(said("reading"), QStringLiteral("reading"));
        link.stopAnswering();
        other.write("cancel\n");
        const QString answered = said("answered");
        QVERIFY2(answered.startsWith(QLatin1String("answered")), qPrintable(answered));
        QVERIFY2(Db::isConnectionLost(answered), qPrintable(answered));
        // The cancel request still tries to reach the server.
        QTRY_VERIFY(link.waitingConnects() > 0);
        other.write("exit\n");
        QVERIFY2(other.waitForFinished(30000), "the process did not end");
        QCOMPARE(other.exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.exitCode(), 0);
        // Its statement, which the server never heard cancelled, goes with the session.
        QVERIFY(server.endSessions());
    }

    // The list connection asks the system to probe a server that has gone quiet: one that
    // vanished (its machine off, the network gone) is noticed within half a minute, not after
    // the hours the system waits by default.
    void listConnectionProbesAQuietServer()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        TestEnv env { TestEnv::Postgres };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        ServerCursor c;
        QVERIFY(c.open(Db::main(), series, { 3 }));
        const QSqlDatabase lists
            = QSqlDatabase::database(QLatin1String(Db::mainName) + QStringLiteral("/lists"), false);
        pg_conn *handle = postgresHandle(lists);
        QVERIFY(handle);
        const int socket = pq().PQsocket(handle);
        QVERIFY(socket >= 0);
        auto option = [socket](int level, int name) {
            int value = -1;
            socklen_t size = sizeof value;
            return ::getsockopt(socket, level, name, &value, &size) == 0 ? value : -1;
        };
        QCOMPARE(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        const int idle = option(IPPROTO_TCP, TCP_KEEPIDLE);
        const int interval = option(IPPROTO_TCP, TCP_KEEPINTVL);
        const int probes = option(IPPROTO_TCP, TCP_KEEPCNT);
        QVERIFY2(idle > 0 && interval > 0 && probes > 0 && idle + interval * probes <= 30,
            qPrintable(QStringLiteral("%1 + %2 x %3 s").arg(idle).arg(interval).arg(probes)));
        const int unanswered = option(IPPROTO_TCP, TCP_USER_TIMEOUT);
        QVERIFY2(unanswered > 0 && unanswered <= 30000, qPrintable(QString::number(unanswered)));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--read-cancel-and-exit") == 0)
        return readCancelAndExit(argc, argv);
    QCoreApplication app(argc, argv);
    tst_ServerCursor test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servercursor.moc"
