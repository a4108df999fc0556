#include "database.h"
#include "datagrid.h"
#include "listreader.h"
#include "listrest.h"
#include "querywait.h"
#include "servercursor.h"
#include "sqlitecalls.h"
#include "sqlresultmodel.h"
#include "testenv.h"
#include "trappedrow.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// Holds the list reader's first request after arm() at its gate until release(); after a few
// seconds it lets go by itself, so that a reader that queues everything behind the held request
// cannot hang the test (timedOut() then).
class HeldRequest
{
public:
    HeldRequest()
    {
        ListReader::setGateForTests([this] { gate(); });
    }
    ~HeldRequest()
    {
        release();
        ListReader::setGateForTests({});
    }
    void arm() { m_armed = true; }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_letGo.notify_all();
    }
    bool holding() const { return m_holding; }
    bool timedOut() const { return m_timedOut; }

private:
    void gate()
    {
        if (!m_armed.exchange(false))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_holding = true;
        if (!m_letGo.wait_for(lock, std::chrono::seconds(5), [this] { return m_released; }))
            m_timedOut = true;
        m_holding = false;
    }

    std::atomic<bool> m_armed { false };
    std::atomic<bool> m_holding { false };
    std::atomic<bool> m_timedOut { false };
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    bool m_released = false;
};

// Rows of a statement that never ends: its first rows come at once, its count never. Each row
// made locally ticks the counter, so a test sees whether the statement still runs.
std::atomic<qint64> g_ticks { 0 };

void tick(sqlite3_context *context, int, sqlite3_value **)
{
    ++g_ticks;
    sqlite().resultInt(context, 1);
}

int addTick(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite().createFunction(db, "tst_tick", 0, SQLITE_UTF8, nullptr, tick, nullptr, nullptr);
}

// A list in `grid` of `columns` of the sales bills in the order of their numbers, read `chunk`
// rows a step.
SqlResultModel *salesList(DataGrid &grid, const QString &columns, int chunk)
{
    auto *m = new SqlResultModel(&grid);
    m->setSourceTables({ QStringLiteral("XSD_ZB") });
    m->setChunkSize(chunk);
    if (!m->setQuery(QStringLiteral("select %1 from XSD_ZB order by ID").arg(columns)))
        return nullptr;
    grid.setDataSet(m);
    return m;
}

QString endlessRows()
{
    return Db::dialect().isServer()
        ? QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c) "
                         "select n as ID from c")
        : QStringLiteral("with recursive c(n) as (select 1 union all select n + tst_tick() "
                         "from c) select n as ID from c");
}

// A statement over the endless rows is still at work on the database: on the server a session
// of the test database other than the main one runs it (not merely one that ends a
// transaction for a moment); locally the endless rows still tick.
bool endlessStatementRuns()
{
    if (Db::dialect().isServer()) {
        return Db::scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                         "current_database() and state = 'active' "
                                         "and pid <> pg_backend_pid() "
                                         "and query ilike '%with recursive c(n)%'"))
                   .toInt()
            > 0;
    }
    const qint64 before = g_ticks;
    QTest::qWait(200);
    return g_ticks != before;
}

// The sales bills fill() writes, from `first` to `last`.
QStringList billIds(int first, int last)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QStringLiteral("XSD%1").arg(i, 5, 10, QLatin1Char('0'));
    return out;
}

QStringList firstColumnOf(const SqlResultModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.value(r, 0).toString();
    return out;
}

// A change another PC saves while a list of the 30 bills fill() wrote is read in part (its
// first ten rows), and the bills the whole list holds afterwards.
struct ChangeWhileReadInPart
{
    const char *name;
    QString change;
    QStringList whole;
    bool readAgain;
};

QList<ChangeWhileReadInPart> changesWhileReadInPart()
{
    return {
        { "nothing changed", QString(), billIds(0, 29), false },
        { "a bill added after the rows read",
            QStringLiteral("insert into XSD_ZB (ID, KHMC) values ('ZNEW', '新')"),
            billIds(0, 29) + QStringList { QStringLiteral("ZNEW") }, false },
        { "a bill added before them",
            QStringLiteral("insert into XSD_ZB (ID, KHMC) values ('A0001', '新')"),
            QStringList { QStringLiteral("A0001") } + billIds(0, 29), true },
        { "a bill read removed", QStringLiteral("delete from XSD_ZB where ID = 'XSD00003'"),
            billIds(0, 2) + billIds(4, 29), true },
    };
}

void addChangeColumns()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("whole");
    QTest::addColumn<bool>("readAgain");
}

int sessionsIdleInTransaction()
{
    return Db::scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                     "current_database() and state = 'idle in transaction'"))
        .toInt();
}

} // namespace

class tst_SqlResultModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsWholeResultWithTypes_data();
    void loadsWholeResultWithTypes();
    void loadsInChunks_data();
    void loadsInChunks();
    void fieldSettingsStayAcrossQueries();
    void failedQueryKeepsTheRowsItHad_data();
    void failedQueryKeepsTheRowsItHad();
    void clearedModelLetsTheConnectionGo();
    void wholeResultCountsAndSumsBeforeReading_data();
    void wholeResultCountsAndSumsBeforeReading();
    void gridOverQueryReadsAsItScrolls_data();
    void gridOverQueryReadsAsItScrolls();
    void exportStreamsTheWholeResult();
    void statementWithoutItsOrder_data();
    void statementWithoutItsOrder();
    void lazySumIsExactToTheColumnScale_data();
    void lazySumIsExactToTheColumnScale();
    void sortAndFilterRunInTheDatabase_data();
    void sortAndFilterRunInTheDatabase();
    void filterTextIsMatchedLiterally_data();
    void filterTextIsMatchedLiterally();
    void filterLeavingManyRowsStaysLazy_data();
    void filterLeavingManyRowsStaysLazy();
    void queriesSeeRowsSavedWhileAListIsOpen_data();
    void queriesSeeRowsSavedWhileAListIsOpen();
    void initTestCase();
    void scrollStepDoesNotWaitForTheFooter_data();
    void scrollStepDoesNotWaitForTheFooter();
    void listThatGoesStopsItsFigures_data();
    void listThatGoesStopsItsFigures();
    void figuresThatFailShowNoFigure_data();
    void figuresThatFailShowNoFigure();
    void filterReadsFewRowsOnce_data();
    void filterReadsFewRowsOnce();
    void fileWithoutWalReadsOnTheMainConnection();
    void listNobodyReadsLetsItsTransactionGo();
    void cancelledReadLeavesTheRestToRead_data();
    void cancelledReadLeavesTheRestToRead();
    void listReadOnAfterARestShowsEachRowOnce_data();
    void listReadOnAfterARestShowsEachRowOnce();
    void restOfTheRowsAfterAChangeShowsEachRowOnce_data();
    void restOfTheRowsAfterAChangeShowsEachRowOnce();

private:
    static void fill(int count);
};

void tst_SqlResultModel::fill(int count)
{
    for (int i = 0; i < count; ++i) {
        QVERIFY(
            Db::exec(QStringLiteral("insert into XSD_ZB (ID, RQ, ZJE, KHMC) values (?, ?, ?, ?)"),
                { QStringLiteral("XSD%1").arg(i, 5, 10, QLatin1Char('0')),
                    Db::dialect().dateValue(QDate(2026, 1, 1).addDays(i % 300)), 0.1 * (i % 7),
                    QStringLiteral("客户%1").arg(i) }));
    }
}

void tst_SqlResultModel::loadsWholeResultWithTypes_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_SqlResultModel::loadsWholeResultWithTypes()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(3);
    SqlResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setSourceTables({ QStringLiteral("XSD_ZB") });
    QVERIFY2(m.setQuery(QStringLiteral("select ID, RQ, ZJE, KHMC from XSD_ZB where ID >= ? "
                                       "order by ID"),
                 { QStringLiteral("XSD00001") }),
        qPrintable(m.lastError()));
    QCOMPARE(m.rowCount(), 2);
    QVERIFY(!m.canFetchMore());
    QCOMPARE(m.field(1).type, FieldType::Date);
    QCOMPARE(m.field(2).type, FieldType::Float);
    QCOMPARE(m.field(3).type, FieldType::String);
    QCOMPARE(m.field(3).size, 50);
    QCOMPARE(m.value(0, 1).toDate(), QDate(2026, 1, 2));
    QCOMPARE(m.index(0, 1).data().toString(), QStringLiteral("2026-01-02"));
    QCOMPARE(m.value(1, QStringLiteral("zje")).toDouble(), 0.2);
    m.setDisplayFormat(QStringLiteral("ZJE"), QStringLiteral("#0.00"));
    QCOMPARE(m.index(1, 2).data().toString(), QStringLiteral("0.20"));
    QVERIFY(!m.isClientDataSet());
}

void tst_SqlResultModel::loadsInChunks_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_SqlResultModel::loadsInChunks()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(25);
    SqlResultModel m;
    m.setLoadAll(false);
    m.setChunkSize(10);
    QVERIFY(m.setQuery(QStringLiteral("select ID, KHMC from XSD_ZB order by ID")));
    QCOMPARE(m.rowCount(), 10);
    QVERIFY(m.canFetchMore());
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    m.fetchMore();
    QCOMPARE(m.rowCount(), 20);
    QCOMPARE(inserted.count(), 1);
    m.fetchAll();
    QCOMPARE(m.rowCount(), 25);
    QVERIFY(!m.canFetchMore());
    QCOMPARE(m.value(24, 0).toString(), QStringLiteral("XSD00024"));
    m.fetchMore(); // nothing left: nothing happens
    QCOMPARE(m.rowCount(), 25);

    // The model contract while a checker keeps asking for more rows.
    SqlResultModel checked;
    QAbstractItemModelTester tester(
        &checked, QAbstractItemModelTester::FailureReportingMode::QtTest);
    checked.setLoadAll(false);
    checked.setChunkSize(7);
    QVERIFY(checked.setQuery(QStringLiteral("select ID, KHMC from XSD_ZB order by ID")));
    checked.fetchAll();
    QCOMPARE(checked.rowCount(), 25);
}

void tst_SqlResultModel::fieldSettingsStayAcrossQueries()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(2);
    SqlResultModel m;
    FieldDef declared;
    declared.name = QStringLiteral("zje");
    declared.label = QStringLiteral("金额");
    declared.displayFormat = QStringLiteral("#0.00");
    m.declareField(declared);
    QVERIFY(m.setQuery(QStringLiteral("select ID, ZJE from XSD_ZB order by ID")));
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("金额"));
    QCOMPARE(m.index(1, 1).data().toString(), QStringLiteral("0.10"));
    m.setFieldLabel(QStringLiteral("ID"), QStringLiteral("单号"));
    m.setFieldVisible(QStringLiteral("ID"), false);
    QVERIFY(m.setQuery(
        QStringLiteral("select ID, ZJE from XSD_ZB where ID = ?"), { QStringLiteral("XSD00001") }));
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("单号"));
    QVERIFY(!m.field(0).visible);
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("金额"));
}

void tst_SqlResultModel::failedQueryKeepsTheRowsItHad_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A statement that fails says why and leaves the result the model had, still read on as the
// view scrolls; a sort or a filter that fails leaves the rows as they were.
void tst_SqlResultModel::failedQueryKeepsTheRowsItHad()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(30);
    SqlResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setChunkSize(10);
    QVERIFY(m.setQuery(QStringLiteral("select ID, KHMC from XSD_ZB order by ID")));
    QCOMPARE(m.rowCount(), 10);
    const quint64 result = m.resultNumber();
    QVERIFY(!m.setQuery(QStringLiteral("select NOSUCHCOLUMN from XSD_ZB")));
    QVERIFY(!m.lastError().isEmpty());
    QCOMPARE(m.resultNumber(), result);
    QCOMPARE(m.rowCount(), 10);
    QVERIFY(m.canFetchMore());
    m.fetchMore();
    QCOMPARE(m.rowCount(), 20);
    QCOMPARE(m.value(19, 0).toString(), QStringLiteral("XSD00019"));
    QCOMPARE(m.totalRowCount(), 30);

    QVERIFY(!m.setOrder(QStringLiteral("NOSUCHCOLUMN")));
    QVERIFY(m.orderField().isEmpty());
    QCOMPARE(m.value(0, 0).toString(), QStringLiteral("XSD00000"));
    // The table goes (the server's lists let go of it first, as the SQL tool makes them): the
    // filter's statement fails, the rows read stay.
    ServerCursor::releaseAll();
    QVERIFY(Db::exec(QStringLiteral("drop table XSD_ZB")));
    QVERIFY(!m.setRowFilter({ QStringLiteral("KHMC") }, QStringLiteral("客户1")));
    QVERIFY(!m.filtersInDatabase());
    QCOMPARE(m.rowCount(), 20);
    QCOMPARE(m.value(19, 0).toString(), QStringLiteral("XSD00019"));
}

// A model that lives on (a picker made once) must not hold a connection its owner removes.
void tst_SqlResultModel::clearedModelLetsTheConnectionGo()
{
    const QString name = QStringLiteral("tst_sqlresultmodel_own");
    SqlResultModel m;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QVERIFY(m.setQuery(db, QStringLiteral("select 1 as A union all select 2"), {}));
        QCOMPARE(m.rowCount(), 2);
    }
    m.clear();
    QCOMPARE(m.rowCount(), 0);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    QSqlDatabase::removeDatabase(name);
    QVERIFY(!QSqlDatabase::contains(name));
}

void tst_SqlResultModel::wholeResultCountsAndSumsBeforeReading_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_SqlResultModel::wholeResultCountsAndSumsBeforeReading()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(700); // ZJE: 0, 0.1 … 0.6 over and over: 100 × 2.1 = 210
    SqlResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setSourceTables({ QStringLiteral("XSD_ZB") });
    m.setChunkSize(100);
    QVERIFY2(
        m.setQuery(QStringLiteral("select ID, ZJE, KHMC from XSD_ZB where ID >= ? order by ID"),
            { QStringLiteral("XSD00000") }),
        qPrintable(m.lastError()));
    QCOMPARE(m.rowCount(), 100);
    QVERIFY(m.canFetchMore());
    QCOMPARE(m.totalRowCount(), 700);
    QCOMPARE(m.columnSum(1), QStringLiteral("210"));
    QCOMPARE(m.columnSum(2), QStringLiteral("0")); // text sums to nothing
    QCOMPARE(m.rowCount(), 100); // counting read nothing into the model

    // Another statement on the same connection while the result is half read loses no rows.
    QVERIFY(Db::scalar(QStringLiteral("select count(*) from BM_CK")).toInt() > 0);
    m.fetchAll();
    QCOMPARE(m.rowCount(), 700);
    QCOMPARE(m.value(699, 0).toString(), QStringLiteral("XSD00699"));
    QCOMPARE(m.totalRowCount(), 700);

    // A new query forgets the old totals.
    QVERIFY(m.setQuery(
        QStringLiteral("select ID, ZJE from XSD_ZB where ID < ?"), { QStringLiteral("XSD00003") }));
    QCOMPARE(m.totalRowCount(), 3);
    QCOMPARE(m.columnSum(1), QStringLiteral("0.3"));
}

void tst_SqlResultModel::gridOverQueryReadsAsItScrolls_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_SqlResultModel::gridOverQueryReadsAsItScrolls()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(1000);
    DataGrid grid;
    SqlResultModel *m = salesList(grid, QStringLiteral("ID, ZJE, KHMC"), 50);
    QVERIFY(m);
    grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
    grid.setFooter(QStringLiteral("ZJE"), DataGrid::Footer::Sum);
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    QVERIFY(m->rowCount() < 1000);
    // The footer stands for the whole result, not the rows read.
    QCOMPARE(grid.footerText(0), QStringLiteral("1000"));
    QCOMPARE(grid.shownRowCount(), 1000);
    QCOMPARE(grid.footerSum(QStringLiteral("ZJE")), QStringLiteral("299.7"));

    // Scrolling to the end reads on.
    const int before = m->rowCount();
    grid.scrollToBottom();
    QCoreApplication::processEvents();
    QVERIFY(m->rowCount() > before);

    // A filter covers every row of the result.
    grid.setFilterFields({ QStringLiteral("KHMC") });
    grid.setFilterText(QStringLiteral("客户99%"));
    // Filtered by the database: only the matching rows are read.
    QCOMPARE(m->rowCount(), 11);
    QCOMPARE(grid.dataSet()->rowCount(), 11); // 99, 990 … 999
    QCOMPARE(grid.shownRowCount(), 11);
    grid.setFilterText(QString());

    // So does a sort: the last ID comes first when sorted down.
    SqlResultModel other;
    other.setChunkSize(50);
    QVERIFY(other.setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    DataGrid sorted;
    sorted.setDataSet(&other);
    sorted.sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(sorted.dataSet()->index(0, 0).data().toString(), QStringLiteral("XSD00999"));
}

void tst_SqlResultModel::exportStreamsTheWholeResult()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(300);
    SqlResultModel m;
    m.setChunkSize(20);
    QVERIFY(m.setQuery(QStringLiteral("select ID, ZJE from XSD_ZB order by ID")));
    m.fetchMore();
    QCOMPARE(m.rowCount(), 40);
    QStringList ids;
    QVERIFY(m.forEachRow([&ids](const QList<QVariant> &row) {
        ids << row.at(0).toString();
        return true;
    }));
    QCOMPARE(ids.size(), 300);
    QCOMPARE(ids.at(39), QStringLiteral("XSD00039"));
    QCOMPARE(ids.at(40), QStringLiteral("XSD00040"));
    QCOMPARE(ids.last(), QStringLiteral("XSD00299"));
    QCOMPARE(m.rowCount(), 40); // nothing kept
}

void tst_SqlResultModel::statementWithoutItsOrder_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("stripped");
    QTest::newRow("plain order") << "select * from XSD_MX order by ID, SPBM;"
                                 << "select * from XSD_MX" << true;
    QTest::newRow("none") << "select ID from XSD_ZB"
                          << "select ID from XSD_ZB" << false;
    QTest::newRow("inside brackets")
        << "select * from (select ID from XSD_ZB order by ID limit 3) t"
        << "select * from (select ID from XSD_ZB order by ID limit 3) t" << false;
    QTest::newRow("in a quoted value") << "select * from XSD_ZB where BZ = 'x order by y'"
                                       << "select * from XSD_ZB where BZ = 'x order by y'" << false;
    QTest::newRow("in a comment") << "select ID from XSD_ZB -- order by ID\n"
                                  << "select ID from XSD_ZB -- order by ID" << false;
    QTest::newRow("limit after it") << "select ID from XSD_ZB order by ID limit 10"
                                    << "select ID from XSD_ZB order by ID limit 10" << false;
    QTest::newRow("last of two") << "select ID, (select 1 from BM_CK order by BM limit 1) x "
                                    "from XSD_ZB ORDER\n BY RQ desc"
                                 << "select ID, (select 1 from BM_CK order by BM limit 1) x from "
                                    "XSD_ZB"
                                 << true;
    QTest::newRow("name holding the word") << "select sortorder from t order by sortorder"
                                           << "select sortorder from t" << true;
}

void tst_SqlResultModel::statementWithoutItsOrder()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(bool, stripped);
    bool wasStripped = !stripped;
    QCOMPARE(SqlResultModel::withoutOrderBy(sql, &wasStripped), expected);
    QCOMPARE(wasStripped, stripped);
}

void tst_SqlResultModel::lazySumIsExactToTheColumnScale_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A large receipt, its return and a small sale: REAL addition leaves 0.480000023841858.
void tst_SqlResultModel::lazySumIsExactToTheColumnScale()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    const QList<double> amounts { 1000000000.10, -1000000000.00, 0.38 };
    for (int i = 0; i < amounts.size(); ++i) {
        QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID, ZJE) values (?, ?)"),
            { QStringLiteral("XSD%1").arg(i), amounts.at(i) }));
    }
    DataGrid grid;
    SqlResultModel *m = salesList(grid, QStringLiteral("ID, ZJE"), 1);
    QVERIFY(m);
    grid.setFooter(QStringLiteral("ZJE"), DataGrid::Footer::Sum);
    QVERIFY(!m->isFullyRead());
    QCOMPARE(grid.footerSum(QStringLiteral("ZJE")), QStringLiteral("0.48"));
    QCOMPARE(grid.footerText(1), QStringLiteral("0.48"));
    // The same figure once every row is in memory.
    m->fetchAll();
    QVERIFY(m->isFullyRead());
    QCOMPARE(grid.footerSum(QStringLiteral("ZJE")), QStringLiteral("0.48"));
}

void tst_SqlResultModel::sortAndFilterRunInTheDatabase_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_SqlResultModel::sortAndFilterRunInTheDatabase()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(1000);
    DataGrid grid;
    auto *m = new SqlResultModel(&grid);
    QAbstractItemModelTester modelTester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m->setSourceTables({ QStringLiteral("XSD_ZB") });
    m->setChunkSize(50);
    QVERIFY(
        m->setQuery(QStringLiteral("select ID, ZJE, KHMC from XSD_ZB where ID >= ? order by ID"),
            { QStringLiteral("XSD00000") }));
    grid.setDataSet(m);
    QAbstractItemModelTester viewTester(
        grid.dataSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
    grid.setFooter(QStringLiteral("ZJE"), DataGrid::Footer::Sum);
    grid.setFilterFields({ QStringLiteral("ID"), QStringLiteral("KHMC") });

    // Sorted down by the database: the last ID first, and still only a chunk read.
    grid.sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(m->orderField().toUpper(), QStringLiteral("ID"));
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("XSD00999"));
    QCOMPARE(grid.dataSet()->index(1, 0).data().toString(), QStringLiteral("XSD00998"));
    QVERIFY(!m->isFullyRead());
    QCOMPARE(m->rowCount(), 50);
    QCOMPARE(grid.shownRowCount(), 1000);
    QCOMPARE(grid.footerSum(QStringLiteral("ZJE")), QStringLiteral("299.7"));

    // Sorted by an amount going up: the rows of 0 first.
    grid.sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(grid.dataSet()->index(0, 1).data(Qt::EditRole).toDouble(), 0.0);
    QCOMPARE(m->rowCount(), 50);

    // Filtered by the database, in the sort order, with the footer of the rows kept.
    grid.sortByColumn(0, Qt::DescendingOrder);
    grid.setFilterText(QStringLiteral("户99"));
    QCOMPARE(m->rowFilterText(), QStringLiteral("户99"));
    QCOMPARE(m->rowCount(), 11);
    QCOMPARE(grid.dataSet()->rowCount(), 11);
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("XSD00999"));
    QCOMPARE(grid.dataSet()->index(10, 0).data().toString(), QStringLiteral("XSD00099"));
    QCOMPARE(grid.shownRowCount(), 11);
    QCOMPARE(grid.footerText(0), QStringLiteral("11"));
    // 99 and 990 … 999: i % 7 of them is 1, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5 tenths.
    QCOMPARE(grid.footerSum(QStringLiteral("ZJE")), QStringLiteral("3.4"));

    // A new statement keeps the order and the filter.
    QVERIFY(m->setQuery(QStringLiteral("select ID, ZJE, KHMC from XSD_ZB where ID < ? order by ID"),
        { QStringLiteral("XSD00995") }));
    QCOMPARE(grid.dataSet()->rowCount(), 6);
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("XSD00994"));

    // An empty filter brings every row back, lazily.
    grid.setFilterText(QString());
    QCOMPARE(m->rowCount(), 50);
    QVERIFY(m->canFetchMore());
    QCOMPARE(grid.shownRowCount(), 995);
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("XSD00994"));

    // Back to the statement's own order.
    grid.sortByColumn(-1, Qt::AscendingOrder);
    QVERIFY(m->orderField().isEmpty());
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("XSD00000"));
}

void tst_SqlResultModel::filterLeavingManyRowsStaysLazy_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A filter that leaves thousands of rows reads them as the grid scrolls like the whole list;
// one that leaves a few holds them all. The count and sums are the same either way.
void tst_SqlResultModel::filterLeavingManyRowsStaysLazy()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(Db::exec(
        QStringLiteral(
            "with recursive c(n) as (select 0 union all select n + 1 from c where n < 7999) "
            "insert into XSD_ZB (ID, RQ, ZJE, KHMC) select %1, ?, 1, %2 from c")
            .arg(Db::dialect().concat({ QStringLiteral("'X'"), QStringLiteral("n") }),
                Db::dialect().concat({ QStringLiteral("case when n < 6000 then '甲' "
                                                      "else '乙' end"),
                    QStringLiteral("n") })),
        { Db::dialect().dateValue(QDate(2026, 1, 1)) }));
    SqlResultModel m;
    m.setChunkSize(100);
    m.setSumFields({ QStringLiteral("ZJE") });
    QVERIFY(m.setQuery(QStringLiteral("select ID, ZJE, KHMC from XSD_ZB order by ID"), {}));
    QVERIFY(m.setRowFilter({ QStringLiteral("KHMC") }, QStringLiteral("甲")));
    QVERIFY(!m.isFullyRead());
    QCOMPARE(m.rowCount(), 100);
    QCOMPARE(m.totalRowCount(), 6000);
    QCOMPARE(m.columnSum(m.fieldIndex(QStringLiteral("ZJE"))), QStringLiteral("6000"));
    QVERIFY(m.setRowFilter({ QStringLiteral("KHMC") }, QStringLiteral("乙")));
    // Read whole at once.
    QCOMPARE(m.rowCount(), 2000);
    QCOMPARE(m.totalRowCount(), 2000);
    QCOMPARE(m.columnSum(m.fieldIndex(QStringLiteral("ZJE"))), QStringLiteral("2000"));
    QCOMPARE(m.value(0, 0).toString(), QStringLiteral("X6000"));
}

void tst_SqlResultModel::filterTextIsMatchedLiterally_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QStringList accented { QStringLiteral("Élan"), QStringLiteral("café") };
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = b == TestEnv::SQLite ? "sqlite" : "postgresql";
        auto row = [&](const char *name, const QString &text, const QStringList &expected) {
            QTest::addRow("%s: %s", db, name) << b << text << expected;
        };
        row("quote", QStringLiteral("O'Br"), { QStringLiteral("O'Brien") });
        row("double quote", QStringLiteral("\"q\""), { QStringLiteral("say \"q\"") });
        row("underscore", QStringLiteral("a_b"), { QStringLiteral("a_b") });
        row("backslash", QStringLiteral("c\\d"), { QStringLiteral("c\\d") });
        row("percent as the wildcard", QStringLiteral("50%f"), { QStringLiteral("50%off") });
        row("statement text", QStringLiteral("x'); delete from XSD_ZB; --"), {});
        row("nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), {});
        row("case", QStringLiteral("o'bRIEN"), { QStringLiteral("O'Brien") });
        row("ascii letters", QStringLiteral("AB"),
            { QStringLiteral("ab"), QStringLiteral("ab超市") });
        row("small accented letter", QStringLiteral("é"), accented);
        row("capital accented letter", QStringLiteral("É"), accented);
        row("full-width small letters", QStringLiteral("ａｂ"), { QStringLiteral("ＡＢ商行") });
        row("full-width capital letter", QStringLiteral("Ａｂ"), { QStringLiteral("ＡＢ商行") });
        row("greek", QStringLiteral("δ"), { QStringLiteral("ΔΕΛΤΑ") });
    }
}

// Typed text is matched as it stands, case ignored in one form, and keeps the same rows
// whether the list holds them in memory or the database filters the rows not read yet.
void tst_SqlResultModel::filterTextIsMatchedLiterally()
{
    QFETCH(int, backend);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(200);
    const QStringList names { QStringLiteral("O'Brien"), QStringLiteral("say \"q\""),
        QStringLiteral("a_b"), QStringLiteral("axb"), QStringLiteral("c\\d"),
        QStringLiteral("50%off"), QStringLiteral("ab"), QStringLiteral("Élan"),
        QStringLiteral("café"), QStringLiteral("ＡＢ商行"), QStringLiteral("ab超市"),
        QStringLiteral("ΔΕΛΤΑ") };
    for (int i = 0; i < names.size(); ++i) {
        QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID, KHMC) values (?, ?)"),
            { QStringLiteral("Z%1").arg(i, 2, 10, QLatin1Char('0')), names.at(i) }));
    }
    for (const bool inMemory : { false, true }) {
        DataGrid grid;
        auto *m = new SqlResultModel(&grid);
        m->setChunkSize(20);
        m->setLoadAll(inMemory);
        QVERIFY(m->setQuery(QStringLiteral("select ID, KHMC from XSD_ZB order by ID")));
        grid.setDataSet(m);
        grid.setFilterFields({ QStringLiteral("KHMC") });
        grid.setFilterText(text);
        QVERIFY2(m->lastError().isEmpty(), qPrintable(m->lastError()));
        QCOMPARE(m->filtersInDatabase(), !inMemory);
        QStringList shown;
        for (int r = 0; r < grid.dataSet()->rowCount(); ++r)
            shown << grid.dataSet()->index(r, 1).data().toString();
        QCOMPARE(shown, expected);
        QCOMPARE(grid.shownRowCount(), expected.size());
    }
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(), 212);
}

void tst_SqlResultModel::queriesSeeRowsSavedWhileAListIsOpen_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A list left open half read does not hide what is saved afterwards from the next query,
// its own or another list's; it reads on from where it was.
void tst_SqlResultModel::queriesSeeRowsSavedWhileAListIsOpen()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(30);
    SqlResultModel open;
    open.setChunkSize(10);
    QVERIFY(open.setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    QVERIFY(open.canFetchMore());
    QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID, KHMC) values ('ZNEW', '新')")));
    SqlResultModel other;
    QVERIFY(other.setQuery(QStringLiteral("select count(*) as N from XSD_ZB")));
    QCOMPARE(other.value(0, 0).toInt(), 31);
    open.fetchMore();
    QCOMPARE(open.rowCount(), 20);
    QCOMPARE(open.value(19, 0).toString(), QStringLiteral("XSD00019"));
    QVERIFY(open.setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    QCOMPARE(open.totalRowCount(), 31);
}

void tst_SqlResultModel::initTestCase()
{
    // Every SQLite connection made from now on, the list reader's too, knows tst_tick().
    QVERIFY(sqlite().autoExtension);
    sqlite().autoExtension(reinterpret_cast<void (*)()>(addTick));
    QVERIFY(TrappedRow::install());
}

void tst_SqlResultModel::scrollStepDoesNotWaitForTheFooter_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// The footer's count and sums are on their way (held before they start): a scroll step reads
// its rows at once, and the footer shows its figures once they are in.
void tst_SqlResultModel::scrollStepDoesNotWaitForTheFooter()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(100); // ZJE: 0, 0.1 … 0.6 over and over: 14 × 2.1 + 0.1 = 29.5
    DataGrid grid;
    SqlResultModel *m = salesList(grid, QStringLiteral("ID, ZJE"), 10);
    QVERIFY(m);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();

    HeldRequest held;
    held.arm();
    grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
    grid.setFooter(QStringLiteral("ZJE"), DataGrid::Footer::Sum);
    QTRY_VERIFY(held.holding());
    const int before = m->rowCount();
    QVERIFY(m->canFetchMore());
    m->fetchMore();
    QVERIFY2(!held.timedOut(), "the scroll step waited for the footer's statement");
    QCOMPARE(m->rowCount(), before + 10);
    QVERIFY(!grid.footerTextOf(0, false));
    held.release();
    QTRY_COMPARE(grid.footerTextOf(0, false).value_or(QString()), QStringLiteral("100"));
    QCOMPARE(grid.footerText(1), QStringLiteral("29.5"));
}

void tst_SqlResultModel::listThatGoesStopsItsFigures_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A list that goes while its footer counts (a statement that never ends) stops that statement,
// and the next list's figures come.
void tst_SqlResultModel::listThatGoesStopsItsFigures()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(20);
    {
        DataGrid grid;
        auto *m = new SqlResultModel(&grid);
        m->setChunkSize(10);
        QVERIFY2(m->setQuery(endlessRows()), qPrintable(m->lastError()));
        grid.setDataSet(m);
        grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTRY_VERIFY(endlessStatementRuns());
        QVERIFY(!grid.footerTextOf(0, false));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!endlessStatementRuns(), 5000);
    DataGrid next;
    auto *m = new SqlResultModel(&next);
    m->setChunkSize(10);
    QVERIFY(m->setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    next.setDataSet(m);
    next.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
    next.show();
    QTRY_COMPARE(next.footerTextOf(0, false).value_or(QString()), QStringLiteral("20"));
}

void tst_SqlResultModel::figuresThatFailShowNoFigure_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// The footer's statement fails (the table went since the rows were read): the footer shows no
// count and no sum, never those of the rows read, and the model says why.
void tst_SqlResultModel::figuresThatFailShowNoFigure()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(100);
    DataGrid grid;
    auto *m = new SqlResultModel(&grid);
    m->setSourceTables({ QStringLiteral("XSD_ZB") });
    m->setChunkSize(10);
    QVERIFY(m->setQuery(QStringLiteral("select ID, ZJE from XSD_ZB order by ID")));
    QSignalSpy failed(m, &SqlResultModel::figuresFailed);
    grid.setDataSet(m);
    ServerCursor::releaseAll();
    QVERIFY(Db::exec(QStringLiteral("drop table XSD_ZB")));
    grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
    grid.setFooter(QStringLiteral("ZJE"), DataGrid::Footer::Sum);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QTRY_VERIFY(m->figuresUnavailable());
    QCOMPARE(failed.count(), 1);
    QVERIFY(!m->figuresError().isEmpty());
    QCOMPARE(grid.footerTextOf(0, false).value_or(QStringLiteral("?")), QString());
    QCOMPARE(grid.footerTextOf(1, false).value_or(QStringLiteral("?")), QString());
    QCOMPARE(grid.footerText(1), QString());
    QCOMPARE(grid.shownRowCount(), -1);
    QCOMPARE(m->rowCount(), 10);
}

void tst_SqlResultModel::filterReadsFewRowsOnce_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A typed filter that leaves a few hundred rows (more than a scroll step's) reads them in one
// statement; the footer adds them up without reading them again.
void tst_SqlResultModel::filterReadsFewRowsOnce()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(1000);
    DataGrid grid;
    SqlResultModel *m = salesList(grid, QStringLiteral("ID, ZJE, KHMC"), 50);
    QVERIFY(m);
    grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
    grid.setFooter(QStringLiteral("ZJE"), DataGrid::Footer::Sum);
    grid.setFilterFields({ QStringLiteral("KHMC") });
    // 客户9, 90 … 99 and 900 … 999: the footer's figures are at hand with the rows, without a
    // statement of their own.
    grid.setFilterText(QStringLiteral("户9"));
    QCOMPARE(grid.footerTextOf(0, false).value_or(QString()), QStringLiteral("111"));
    QCOMPARE(grid.footerTextOf(1, false).value_or(QString()), QStringLiteral("33.3"));
    QCOMPARE(grid.dataSet()->rowCount(), 111);
}

// Where the file does not take WAL mode (here its locking has no shared memory), a list half
// read does not stand in the way of a save: it reads on the main connection.
void tst_SqlResultModel::fileWithoutWalReadsOnTheMainConnection()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(30);
    ListReader::shutDown();
    QVERIFY(Db::exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
    sqlite3_vfs *normal = sqlite().vfsFind(nullptr);
    QVERIFY(sqlite().vfsRegister(sqlite().vfsFind("unix-dotfile"), 1) == SQLITE_OK);
    struct Restore
    {
        sqlite3_vfs *vfs;
        ~Restore()
        {
            ListReader::shutDown();
            Db::close();
            sqlite().vfsRegister(vfs, 1);
        }
    } restore { normal };
    QString error;
    QVERIFY2(Db::open(env.target(), &error), qPrintable(error));
    QCOMPARE(Db::scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLower(),
        QStringLiteral("delete"));

    SqlResultModel open;
    open.setChunkSize(10);
    QVERIFY(open.setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    QVERIFY(open.canFetchMore());
    QVERIFY2(
        Db::exec(QStringLiteral("insert into XSD_ZB (ID, KHMC) values ('ZNEW', '新')"), {}, &error),
        qPrintable(error));
    open.fetchMore();
    QCOMPARE(open.rowCount(), 20);
    QCOMPARE(open.value(19, 0).toString(), QStringLiteral("XSD00019"));
    open.clear();
}

// A list half read on the server that nobody reads on lets its transaction go after the bound:
// no snapshot, no lock in the way of one that locks the whole table. It reads on from where it
// was.
void tst_SqlResultModel::listNobodyReadsLetsItsTransactionGo()
{
    BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
    const ShortListRest rest(std::chrono::milliseconds(300));
    TestEnv env { TestEnv::Postgres };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(30);
    SqlResultModel open;
    open.setChunkSize(10);
    QVERIFY(open.setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    QVERIFY(open.canFetchMore());
    QCOMPARE(sessionsIdleInTransaction(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(sessionsIdleInTransaction(), 0, 5000);
    QSqlDatabase db = Db::main();
    QVERIFY(db.transaction());
    QVERIFY(Db::exec(QStringLiteral("set local lock_timeout = '2s'")));
    QString error;
    QVERIFY2(Db::exec(QStringLiteral("lock table XSD_ZB in access exclusive mode"), {}, &error),
        qPrintable(error));
    QVERIFY(db.rollback());
    open.fetchMore();
    QCOMPARE(open.rowCount(), 20);
    QCOMPARE(open.value(10, 0).toString(), QStringLiteral("XSD00010"));
    QCOMPARE(open.value(19, 0).toString(), QStringLiteral("XSD00019"));
}

void tst_SqlResultModel::cancelledReadLeavesTheRestToRead_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// Reading the rest of a long list (for a print) is cancelled in the middle, the statement
// itself stopped there: the rows read stay, and the rest is read another time, as the view
// scrolls and when every row is asked for, each row once and in order.
void tst_SqlResultModel::cancelledReadLeavesTheRestToRead()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    constexpr int rows = 20000;
    SqlResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setChunkSize(100);
    QVERIFY2(m.setQuery(TrappedRow::statement(rows, 4500)), qPrintable(m.lastError()));
    QCOMPARE(m.rowCount(), 100);
    QCOMPARE(m.totalRowCount(), rows);
    {
        TrappedRow trap;
        QVERIFY(trap.arm());
        QueryWait scope(nullptr);
        QTimer cancelWhenPaused;
        cancelWhenPaused.setInterval(20);
        connect(&cancelWhenPaused, &QTimer::timeout, this, [&] {
            if (!trap.reached())
                return;
            scope.cancel();
            cancelWhenPaused.stop();
        });
        cancelWhenPaused.start();
        QVERIFY(!m.fetchAll());
        QVERIFY(scope.cancelled());
    }
    // Stopped in the middle.
    const int held = m.rowCount();
    QVERIFY2(held >= 100 && held < 4500, qPrintable(QString::number(held)));
    QVERIFY(!m.isFullyRead());
    QVERIFY(m.canFetchMore());
    // Nothing changed meanwhile: the list reads on where it stopped, and says nothing.
    QSignalSpy readAgain(&m, &SqlResultModel::listReadAgain);
    m.fetchMore();
    QCOMPARE(m.rowCount(), held + 100);
    QCOMPARE(readAgain.count(), 0);
    QVERIFY2(m.fetchAll(), qPrintable(m.lastError()));
    QCOMPARE(m.rowCount(), rows);
    QVERIFY(!m.canFetchMore());
    for (int r = 0; r < rows; ++r) {
        if (m.value(r, 1).toInt() != r + 1)
            QFAIL(qPrintable(QStringLiteral("row %1 holds %2").arg(r).arg(m.value(r, 1).toInt())));
    }
    QCOMPARE(readAgain.count(), 0);
}

void tst_SqlResultModel::listReadOnAfterARestShowsEachRowOnce_data()
{
    addChangeColumns();
    for (const ChangeWhileReadInPart &c : changesWhileReadInPart())
        QTest::newRow(c.name) << c.change << c.whole << c.readAgain;
}

// A list on the server read in part rests until its transaction goes, another PC saves a
// change, and the list is read on: it shows every bill once. Rows added or removed before the
// rows shown make it read the list again from its first row, and it says so.
void tst_SqlResultModel::listReadOnAfterARestShowsEachRowOnce()
{
    QFETCH(QString, change);
    QFETCH(QStringList, whole);
    QFETCH(bool, readAgain);
    BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
    const ShortListRest rest(std::chrono::milliseconds(300));
    TestEnv env { TestEnv::Postgres };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(30);
    SqlResultModel m;
    m.setChunkSize(10);
    QVERIFY(m.setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    QCOMPARE(firstColumnOf(m), billIds(0, 9));
    QTRY_COMPARE_WITH_TIMEOUT(sessionsIdleInTransaction(), 0, 5000);
    if (!change.isEmpty())
        QVERIFY(Db::exec(change));
    QSignalSpy again(&m, SIGNAL(listReadAgain()));
    QVERIFY(m.fetchAll());
    QCOMPARE(firstColumnOf(m), whole);
    QCOMPARE(again.count(), readAgain ? 1 : 0);
    QCOMPARE(m.totalRowCount(), whole.size());
}

void tst_SqlResultModel::restOfTheRowsAfterAChangeShowsEachRowOnce_data()
{
    TestEnv::addBackendColumn();
    addChangeColumns();
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        for (const ChangeWhileReadInPart &c : changesWhileReadInPart()) {
            QTest::addRow("%s: %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", c.name)
                << backend << c.change << c.whole << c.readAgain;
        }
    }
}

// An export of a list read in part takes the rows not read yet from a second run of its
// statement: after another PC saved a change it holds every bill once, the whole list from
// the second run where the rows shown had changed. The list itself stays as it was.
void tst_SqlResultModel::restOfTheRowsAfterAChangeShowsEachRowOnce()
{
    QFETCH(int, backend);
    QFETCH(QString, change);
    QFETCH(QStringList, whole);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(30);
    SqlResultModel m;
    m.setChunkSize(10);
    QVERIFY(m.setQuery(QStringLiteral("select ID from XSD_ZB order by ID")));
    if (!change.isEmpty())
        QVERIFY(Db::exec(change));
    QStringList exported;
    QVERIFY2(m.forEachRow([&exported](const QList<QVariant> &row) {
        exported << row.value(0).toString();
        return true;
    }),
        qPrintable(m.lastError()));
    QCOMPARE(exported, whole);
    QCOMPARE(firstColumnOf(m), billIds(0, 9));
}

QTEST_MAIN(tst_SqlResultModel)
#include "tst_sqlresultmodel.moc"
