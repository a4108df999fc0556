// The table exchange on a large table (XSD_MX, 200,000 lines by default): export to .dat
// against sqlite3's own JSON export of the same rows, and "导入替换" from that .dat against a
// bulk load of the same rows by sqlite3 (.import of a CSV). Peak memory is reported as
// maxRSS_MB (the process's high-water mark so far).
//
//   cmake --build build-bench --target exchange_bench
//   build-bench/bench/exchange_bench                       # needs the sqlite3 command
//   build-bench/bench/exchange_bench --benchmark_filter=Dat   # ours only
//   BRELNO_BENCH_PG=postgresql://user:pw@host:port/postgres build-bench/bench/exchange_bench
//       also on a PostgreSQL server (a database of its own, dropped at the end), against psql's
//       \copy out and in (needs the psql command)

#include "benchsupport.h"
#include "database.h"
#include "shopdata.h"
#include "tableexchange.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// The row count every counter assumes: each iteration's rows/s is this times the iterations over
// real time, so three runs in 1.5 s report 400,000 rows/s.
constexpr int lines = 200000;

// Made on the first call and shared by every benchmark: the database, the exported folders and the
// CSV files all lie in it, under the current folder rather than /tmp.
QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/exchange-XXXXXX"));
    return dir;
}

QString dbFile()
{
    return folder().filePath(QStringLiteral("data.db"));
}

// The database is made and filled once, on the first call; a failure is kept, so every later
// benchmark skips without trying again.
bool ready()
{
    static const bool ok = [] {
        QString err;
        return openFreshDatabase(dbFile(), &err)
            && ShopData::fillSalesLines(QLatin1String(Db::mainName), lines);
    }();
    return ok;
}

// The process's peak resident size, which getrusage gives in kilobytes on Linux; being a
// high-water mark it never falls, so a benchmark run after a larger one reports at least that
// one's peak.
double maxRssMb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// True only when sqlite3 started, ran to the end (no timeout) and exited with 0; its standard
// output goes to `outputFile` when one is given.
bool runSqlite3(const QStringList &args, const QString &outputFile = {})
{
    QProcess p;
    if (!outputFile.isEmpty())
        p.setStandardOutputFile(outputFile);
    p.start(QStringLiteral("sqlite3"), args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// Each iteration exports XSD_MX into the same "dc" folder; a failing export marks the benchmark
// skipped with the exporter's message.
void BM_ExportDat(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("database not made");
        return;
    }
    const QString out = folder().filePath(QStringLiteral("dc"));
    for (auto _ : state) {
        QString err;
        if (!TableExchange::exportTables(Db::main(), { QStringLiteral("XSD_MX") }, out,
                TableExchange::datFormat(), {}, &err))
            state.SkipWithError(qPrintable(err));
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["maxRSS_MB"] = maxRssMb();
}
BENCHMARK(BM_ExportDat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// sqlite3 runs as a child process, whose memory RUSAGE_SELF does not count, so this baseline
// reports no maxRSS_MB.
void BM_ExportSqlite3Json(benchmark::State &state)
{
    if (!ready() || QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("no sqlite3 command");
        return;
    }
    const QString out = folder().filePath(QStringLiteral("lines.json"));
    for (auto _ : state) {
        if (!runSqlite3({ QStringLiteral("-json"), dbFile(), QStringLiteral("SELECT * FROM XSD_MX") }, out))
            state.SkipWithError("sqlite3 failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportSqlite3Json)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The .dat is exported here, before the timed loop, so this benchmark can run alone under a
// filter; each iteration replaces the table with the same rows, so every iteration loads `lines`
// rows.
void BM_ImportReplaceDat(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("database not made");
        return;
    }
    const QString dir = folder().filePath(QStringLiteral("dc"));
    // The same string collects the export's error and then each import's.
    QString err;
    if (!TableExchange::exportTables(Db::main(), { QStringLiteral("XSD_MX") }, dir,
            TableExchange::datFormat(), {}, &err)) {
        state.SkipWithError(qPrintable(err));
        return;
    }
    for (auto _ : state) {
        if (!TableExchange::importTables(Db::main(), { QStringLiteral("XSD_MX") }, dir,
                TableExchange::datFormat(), TableExchange::ImportMode::Replace, {}, &err))
            state.SkipWithError(qPrintable(err));
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["maxRSS_MB"] = maxRssMb();
}
BENCHMARK(BM_ImportReplaceDat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Reading the file alone, the share of the import that is not the database's.
void BM_ReadDat(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("database not made");
        return;
    }
    const QString dir = folder().filePath(QStringLiteral("dc"));
    QString err;
    TableExchange::exportTables(Db::main(), { QStringLiteral("XSD_MX") }, dir, TableExchange::datFormat(), {}, &err);
    for (auto _ : state) {
        std::unique_ptr<TableExchange::RowReader> r
            = TableExchange::openDatReader(dir + QStringLiteral("/XSD_MX.dat"), &err);
        QVariantList row;
        qint64 n = 0;
        while (r && r->next(&row))
            ++n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadDat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The CSV is written once, untimed, from the filled database; the target is made fresh with the
// program's schema, so XSD_MX already exists there for .import to fill.
void BM_ImportSqlite3BulkLoad(benchmark::State &state)
{
    if (!ready() || QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        state.SkipWithError("no sqlite3 command");
        return;
    }
    const QString csv = folder().filePath(QStringLiteral("lines.csv"));
    const QString target = folder().filePath(QStringLiteral("bulk.db"));
    if (!runSqlite3({ QStringLiteral("-csv"), dbFile(), QStringLiteral("SELECT * FROM XSD_MX") }, csv)) {
        state.SkipWithError("sqlite3 failed");
        return;
    }
    QString err;
    // Removed first so createDatabase starts from an empty file instead of one left by an earlier
    // run in the same folder.
    QFile::remove(target);
    Db::createDatabase(DbTarget::file(target), &err);
    // sqlite3 runs the arguments after the database file in order: the DELETE before the .import.
    for (auto _ : state) {
        // The same work as "导入替换": empty the table and load every row in one transaction.
        if (!runSqlite3({ target, QStringLiteral("DELETE FROM XSD_MX"),
                QStringLiteral(".import --csv ") + csv + QStringLiteral(" XSD_MX") }))
            state.SkipWithError("sqlite3 failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportSqlite3BulkLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// --- PostgreSQL ------------------------------------------------------------------------------

const char pgConnection[] = "exchange-bench-pg";

// The server database is named after this process's id, so runs at once don't share one; every
// call gives the same name, which main() needs to drop it.
DbTarget pgTarget()
{
    DbTarget t = DbTarget::parse(qEnvironmentVariable("BRELNO_BENCH_PG"));
    t.database = QStringLiteral("brelno_xbench_%1").arg(QCoreApplication::applicationPid());
    return t;
}

// The multi-argument arg() fills %1 to %3 with user, password and host; the port and the database
// then fill %4 and %5.
QString pgUrl(const DbTarget &t)
{
    return QStringLiteral("postgresql://%1:%2@%3:%4/%5")
        .arg(t.user, t.password, t.host)
        .arg(t.port)
        .arg(t.database);
}

// False when BRELNO_BENCH_PG is unset or the database can't be made or opened; like ready(), the
// answer is kept for the whole run.
bool pgReady()
{
    static const bool ok = [] {
        if (qEnvironmentVariableIsEmpty("BRELNO_BENCH_PG"))
            return false;
        QString err;
        const DbTarget t = pgTarget();
        if (!Db::createDatabase(t, &err) || !Db::openNamed(QLatin1String(pgConnection), t, &err)) {
            qWarning("%s", qPrintable(err));
            return false;
        }
        return ShopData::fillSalesLines(QLatin1String(pgConnection), lines);
    }();
    return ok;
}

// ON_ERROR_STOP=1 makes psql exit with a nonzero code on the first failing command, which the
// exit-code check turns into false; -q keeps its notices out of the output.
bool runPsql(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("psql"), QStringList { QStringLiteral("-q"), QStringLiteral("-v"),
                                         QStringLiteral("ON_ERROR_STOP=1"), pgUrl(pgTarget()) }
            + args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// The export reads through the named connection, not the main one, and writes into its own "pg"
// folder.
void BM_PgExportDat(benchmark::State &state)
{
    if (!pgReady()) {
        state.SkipWithError("no PostgreSQL (BRELNO_BENCH_PG)");
        return;
    }
    const QString out = folder().filePath(QStringLiteral("pg"));
    for (auto _ : state) {
        QString err;
        if (!TableExchange::exportTables(QSqlDatabase::database(QLatin1String(pgConnection)),
                { QStringLiteral("XSD_MX") }, out, TableExchange::datFormat(), {}, &err))
            state.SkipWithError(qPrintable(err));
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["maxRSS_MB"] = maxRssMb();
}
BENCHMARK(BM_PgExportDat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// psql's client-side copy writes the CSV on this machine, the same place the .dat export writes.
void BM_PgCopyOut(benchmark::State &state)
{
    if (!pgReady() || QStandardPaths::findExecutable(QStringLiteral("psql")).isEmpty()) {
        state.SkipWithError("no PostgreSQL or no psql");
        return;
    }
    const QString csv = folder().filePath(QStringLiteral("pg-lines.csv"));
    for (auto _ : state) {
        if (!runPsql({ QStringLiteral("-c"), QStringLiteral("\\copy XSD_MX to '%1' csv").arg(csv) }))
            state.SkipWithError("psql failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PgCopyOut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// As in the local import, the .dat is exported once before timing.
void BM_PgImportReplaceDat(benchmark::State &state)
{
    if (!pgReady()) {
        state.SkipWithError("no PostgreSQL (BRELNO_BENCH_PG)");
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(pgConnection));
    const QString dir = folder().filePath(QStringLiteral("pg"));
    QString err;
    if (!TableExchange::exportTables(db, { QStringLiteral("XSD_MX") }, dir, TableExchange::datFormat(), {}, &err)) {
        state.SkipWithError(qPrintable(err));
        return;
    }
    for (auto _ : state) {
        if (!TableExchange::importTables(db, { QStringLiteral("XSD_MX") }, dir,
                TableExchange::datFormat(), TableExchange::ImportMode::Replace, {}, &err))
            state.SkipWithError(qPrintable(err));
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["maxRSS_MB"] = maxRssMb();
}
BENCHMARK(BM_PgImportReplaceDat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The CSV is written once before timing; in the loop -1 wraps both -c commands in one transaction.
void BM_PgCopyIn(benchmark::State &state)
{
    if (!pgReady() || QStandardPaths::findExecutable(QStringLiteral("psql")).isEmpty()) {
        state.SkipWithError("no PostgreSQL or no psql");
        return;
    }
    const QString csv = folder().filePath(QStringLiteral("pg-lines.csv"));
    if (!runPsql({ QStringLiteral("-c"), QStringLiteral("\\copy XSD_MX to '%1' csv").arg(csv) })) {
        state.SkipWithError("psql failed");
        return;
    }
    for (auto _ : state) {
        // The same work as "导入替换": empty the table and load every row in one transaction.
        if (!runPsql({ QStringLiteral("-1"), QStringLiteral("-c"), QStringLiteral("DELETE FROM XSD_MX"),
                QStringLiteral("-c"), QStringLiteral("\\copy XSD_MX from '%1' csv").arg(csv) }))
            state.SkipWithError("psql failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PgCopyIn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

// Written out instead of runCoreBenchmarks, because the server database must be dropped after the
// benchmarks and after both connections are closed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    runSpecifiedBenchmarks(argc, argv);
    Db::close();
    // The connection exists only when pgReady() opened it, so a run without BRELNO_BENCH_PG skips
    // the drop.
    if (QSqlDatabase::contains(QLatin1String(pgConnection))) {
        // Closed and removed first: the server refuses to drop a database that this process is
        // still connected to.
        QSqlDatabase::database(QLatin1String(pgConnection), false).close();
        QSqlDatabase::removeDatabase(QLatin1String(pgConnection));
        // The drop runs from a connection to the "postgres" database, with the name read before
        // the target is switched.
        DbTarget admin = pgTarget();
        const QString name = admin.database;
        admin.database = QStringLiteral("postgres");
        QString err;
        if (Db::openNamed(QStringLiteral("exchange-bench-admin"), admin, &err))
            Db::exec(QSqlDatabase::database(QStringLiteral("exchange-bench-admin")),
                QStringLiteral("DROP DATABASE ") + name, {}, &err);
    }
    return 0;
}
