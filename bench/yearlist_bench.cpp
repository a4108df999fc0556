// The lists of a year of a busy shop, on the database that bench/yearofshop writes, each
// against the bare SQL that the database must run for it in the same process:
//
//   BM_OpenSalesLines     the sales lines (`select * from XSD_MX order by ID`) in the grid with
//                         a count and sums of SL and JE in the footer: first rows and footer.
//                         Bare: `select count(*), sum(SL), sum(JE) from XSD_MX` (x_bare_sum).
//   BM_SortSalesLines     the same list sorted by JE (a click on the title): the database
//                         sorts, the first rows are read. Bare: `select * from XSD_MX order by
//                         JE` with its first 256 rows read (x_bare_sql).
//   BM_ScrollWhileFooterCounts  a scroll step (the next rows) of the open list while its footer
//                         still adds the year up: the step's time, and whether the footer was in
//                         by its end (footer_in, 0 when the step did not wait for it). Bare: the
//                         first 256 rows of the statement (x_bare_sql).
//   BM_FilterSalesLines   the list filtered over SPBM and SPMC (the filter box) by a goods code
//                         fragment (/0) and by letters (/1), with the footer of the rows left.
//                         Bare: the same `where ... like ?` read to its end, matching as the
//                         list does: the columns as they are for digits, in the caseless form
//                         for letters (x_bare_sql).
//   BM_CancelWhileTheServerIsStopped  (server only) 取消 on a list whose statement's backend is
//                         stopped: until the window has its answer (and with PAUSE_POSTMASTER=1,
//                         on a server of the benchmark's own, its main process stopped too).
//   BM_SqlToolSelectAll   the SQL tool's `select * from XSD_MX`: until its first rows are in the
//                         result box. Bare: the statement run with its first rows read.
//   MB                    resident memory of the process after the step.
//
//   build-rel/bench/yearofshop /tmp/year.db                  # once, ~6 min
//   YEAR_DB=/tmp/year.db QT_QPA_PLATFORM=offscreen build-rel/bench/yearlist_bench
//   YEAR_DB=postgresql://user:pw@host:port/year ... (a year written there by yearofshop)

#include "apppaths.h"
#include "baresql.h"
#include "benchsupport.h"
#include "datagrid.h"
#include "querywait.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "sqltoolwindow.h"
#include "yearofshop_data.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>

namespace {

constexpr int firstRows = 256;

struct ShownList
{
    DataGrid grid;
    SqlResultModel *rows = new SqlResultModel(&grid);

    ShownList()
    {
        rows->setSourceTables({ QStringLiteral("XSD_MX") });
        rows->setQuery(QStringLiteral("select * from XSD_MX order by ID"));
        grid.setDataSet(rows);
        grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
        grid.setFooter(QStringLiteral("SL"), DataGrid::Footer::Sum);
        grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
        grid.setFilterFields({ QStringLiteral("SPBM"), QStringLiteral("SPMC") });
        grid.resize(1000, 600);
        grid.show();
        QApplication::processEvents();
    }
    // What the footer shows, read now.
    void readFooter() { benchmark::DoNotOptimize(grid.footerText(grid.columnOf(QStringLiteral("JE")))); }
    // Milliseconds of one user step on the open list until its rows and footer are shown.
    template <class Step> double timeStep(Step step)
    {
        readFooter();
        QElapsedTimer t;
        t.start();
        step();
        QApplication::processEvents();
        readFooter();
        return double(t.nsecsElapsed()) / 1e6;
    }
};

double g_bareSumMs = 0;

void setCounters(benchmark::State &state, double ms, double bareMs)
{
    state.counters["ms"] = ms;
    state.counters["bare_ms"] = bareMs;
    state.counters["x_bare_sql"] = bareMs > 0 ? ms / bareMs : 0;
    state.counters["MB"] = residentMegabytes();
}

void BM_OpenSalesLines(benchmark::State &state)
{
    g_bareSumMs = bestMs(2, [] {
        QSqlQuery q(Db::main());
        q.exec(QStringLiteral("select count(*), sum(SL), sum(JE) from XSD_MX"));
        q.next();
    });
    double best = 1e300;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        ShownList list;
        list.readFooter();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        state.counters["rows_read"] = list.rows->rowCount();
    }
    setCounters(state, best, g_bareSumMs);
    state.SetLabel("bare: select count(*), sum(SL), sum(JE) from XSD_MX");
}
BENCHMARK(BM_OpenSalesLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SortSalesLines(benchmark::State &state)
{
    const double bare = bestMs(2, [] {
        benchmark::DoNotOptimize(
            readCells(QStringLiteral("select * from XSD_MX order by JE"), {}, firstRows));
    });
    double best = 1e300;
    for (auto _ : state) {
        ShownList list;
        best = std::min(best, list.timeStep([&list] {
            list.grid.sortByColumn(list.grid.columnOf(QStringLiteral("JE")), Qt::AscendingOrder);
        }));
        state.counters["rows_read"] = list.rows->rowCount();
    }
    setCounters(state, best, bare);
    state.SetLabel("bare: select * from XSD_MX order by JE, first 256 rows");
}
BENCHMARK(BM_SortSalesLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScrollWhileFooterCounts(benchmark::State &state)
{
    const double bare = bestMs(2, [] {
        benchmark::DoNotOptimize(
            Bare::readFirstRows(QStringLiteral("select * from XSD_MX order by ID"), {}, firstRows));
    });
    double best = 1e300;
    bool footerIn = false;
    for (auto _ : state) {
        // Shown: its footer's count and sums of the year are on their way.
        ShownList list;
        QElapsedTimer t;
        t.start();
        list.rows->fetchMore();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        footerIn
            = footerIn || list.grid.footerTextOf(list.grid.columnOf(QStringLiteral("JE")), false);
        QApplication::processEvents();
        footerIn
            = footerIn || list.grid.footerTextOf(list.grid.columnOf(QStringLiteral("JE")), false);
        state.counters["rows_read"] = list.rows->rowCount();
    }
    setCounters(state, best, bare);
    state.counters["footer_in"] = footerIn ? 1 : 0;
    state.SetLabel("bare: select * from XSD_MX order by ID, first 256 rows");
}
BENCHMARK(BM_ScrollWhileFooterCounts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FilterSalesLines(benchmark::State &state)
{
    // A goods code fragment matches the columns as they are; letters match their caseless
    // form, as the list matches them.
    const bool letters = state.range(0) == 1;
    const QString text = letters ? QStringLiteral("Sp") : QStringLiteral("00012");
    const QString like = SqlResultModel::likePattern(text.toLower());
    const Dialect d = Db::dialect();
    auto column = [&](const char *name) {
        const QString c = QString::fromLatin1(name);
        return letters ? d.caselessText(c) : d.asText(c);
    };
    const double bare = bestMs(2, [&] {
        benchmark::DoNotOptimize(readCells(
            QStringLiteral("select * from XSD_MX where %1 like ? escape '\\' or %2 like ? "
                           "escape '\\'")
                .arg(column("SPBM"), column("SPMC")),
            { like, like }));
    });
    double best = 1e300;
    for (auto _ : state) {
        ShownList list;
        best = std::min(best, list.timeStep([&] { list.grid.setFilterText(text); }));
        state.counters["rows_left"] = double(list.grid.shownRowCount());
        state.counters["rows_read"] = list.rows->rowCount();
    }
    setCounters(state, best, bare);
    state.SetLabel(letters
            ? "bare: select * from XSD_MX where caseless SPBM/SPMC like ?, to the end"
            : "bare: select * from XSD_MX where SPBM/SPMC like ?, to the end");
}
BENCHMARK(BM_FilterSalesLines)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The parent process of `pid` (a backend's: the server's main process).
int parentOf(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt();
}

void BM_CancelWhileTheServerIsStopped(benchmark::State &state)
{
    if (!Db::dialect().isServer()) {
        state.SkipWithError("the network edition's server only");
        return;
    }
    const bool postmasterToo = qEnvironmentVariable("PAUSE_POSTMASTER") == QLatin1String("1");
    double worst = 0;
    for (auto _ : state) {
        DataGrid grid;
        auto *rows = new SqlResultModel(&grid);
        grid.setDataSet(rows);
        QList<int> stopped;
        QElapsedTimer sinceCancel;
        QueryWait scope(&grid);
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QSqlQuery q(Db::main());
            q.exec(QStringLiteral("select pid from pg_stat_activity where datname = "
                                  "current_database() and state = 'active' and pid <> "
                                  "pg_backend_pid() and backend_type = 'client backend'"));
            if (!q.next())
                return;
            const int backend = q.value(0).toInt();
            stopped << backend;
            if (postmasterToo)
                stopped << parentOf(backend);
            for (int pid : stopped)
                ::kill(pid, SIGSTOP);
            sinceCancel.start();
            scope.cancel();
            watch.stop();
        });
        watch.start();
        rows->setQuery(QStringLiteral("select 1 as N from pg_sleep(60)"));
        const double ms = sinceCancel.isValid() ? double(sinceCancel.nsecsElapsed()) / 1e6 : -1;
        for (int pid : stopped)
            ::kill(pid, SIGCONT);
        worst = std::max(worst, ms);
    }
    state.counters["ms"] = worst;
    state.SetLabel(postmasterToo ? "cancel answered, backend and main process stopped"
                                 : "cancel answered, backend stopped");
}
BENCHMARK(BM_CancelWhileTheServerIsStopped)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_SqlToolSelectAll(benchmark::State &state)
{
    const double bare = bestMs(2, [] {
        benchmark::DoNotOptimize(readCells(QStringLiteral("select * from XSD_MX"), {}, firstRows));
    });
    double best = 1e300;
    for (auto _ : state) {
        SqlToolWindow tool;
        tool.resize(800, 600);
        tool.show();
        QApplication::processEvents();
        tool.Memo1()->setPlainText(QStringLiteral("select * from XSD_MX"));
        QElapsedTimer t;
        t.start();
        tool.execute();
        QApplication::processEvents();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        state.counters["lines"] = tool.Memo2()->blockCount();
        state.counters["MB"] = residentMegabytes();
    }
    setCounters(state, best, bare);
    state.SetLabel("bare: select * from XSD_MX, first 256 rows");
}
BENCHMARK(BM_SqlToolSelectAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessNamed();
    QApplication app(argc, argv);
    const QString target = qEnvironmentVariable("YEAR_DB");
    if (target.isEmpty()) {
        fprintf(stderr, "yearlist_bench: name the year's database in YEAR_DB\n");
        return 1;
    }
    QTemporaryDir home;
    AppPaths::setHome(home.path());
    Session session;
    YearOfShop::logInAdministrator(session);
    QString error;
    if (!Db::open(DbTarget::parse(target), &error)) {
        fprintf(stderr, "yearlist_bench: %s\n", qPrintable(error));
        return 1;
    }
    runSpecifiedBenchmarks(argc, argv);
    Db::close();
    return 0;
}
