// What a committed sale costs with synchronous = FULL (the program's setting: the commit is on
// the disk before "saved" is said or the drawer opens) against NORMAL (faster, but in WAL mode
// the last commits can vanish on a power cut). Each iteration is one save-like transaction: a
// bill header, five lines and five relative stock updates; and one audit-like one (a
// conditional state change and five stock updates).
//
//   cmake --build build-bench --target durability_bench
//   build-bench/bench/durability_bench            # database in the current folder's disk
//
// The temporary database lies in the current folder, not /tmp, which may be memory.

#include "benchsupport.h"
#include "database.h"
#include "txguard.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

struct Fixture
{
    QTemporaryDir dir { QDir::currentPath() + QStringLiteral("/durability-XXXXXX") };
    bool ok = false;

    explicit Fixture(bool full)
    {
        QString err;
        ok = openFreshDatabase(dir.filePath(QStringLiteral("data.db")), &err);
        if (!full)
            Db::exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        for (int g = 0; g < 5; ++g)
            Db::exec(QStringLiteral("INSERT INTO KC_KCDTB (CKBM, SPBM, SCPH, KCSL) VALUES ('001', "
                                    "?, ' ', 1000000)"),
                { QStringLiteral("G%1").arg(g) });
    }
    ~Fixture() { Db::close(); }
};

void saveBill(int n)
{
    TransactionGuard tx;
    const QString id = QStringLiteral("B%1").arg(n, 10, 10, QLatin1Char('0'));
    Db::exec(QStringLiteral("INSERT INTO XSD_ZB (ID, RQ, KHBM, ZJE, SH) VALUES (?, '2026-03-14', "
                            "'999', 62.5, 'F')"),
        { id });
    for (int l = 0; l < 5; ++l) {
        Db::exec(
            QStringLiteral(
                "INSERT INTO XSD_MX (ID, DJXH, SPBM, SL, DJ, JE) VALUES (?, ?, ?, 1, 12.5, 12.5)"),
            { id, l + 1, QStringLiteral("G%1").arg(l) });
    }
    tx.commit();
}

void auditBill(int n)
{
    TransactionGuard tx;
    const QString id = QStringLiteral("B%1").arg(n, 10, 10, QLatin1Char('0'));
    Db::exec(QStringLiteral("UPDATE XSD_ZB SET SH = 'T' WHERE ID = ? AND (SH = 'F' OR SH IS NULL)"),
        { id });
    for (int l = 0; l < 5; ++l) {
        Db::exec(
            QStringLiteral(
                "UPDATE KC_KCDTB SET KCSL = round(KCSL - ?, 2) WHERE CKBM = '001' AND SPBM = ?"),
            { 1, QStringLiteral("G%1").arg(l) });
    }
    tx.commit();
}

void BM_SaveAndAudit(benchmark::State &state)
{
    const bool full = state.range(0) == 1;
    Fixture f(full);
    if (!f.ok) {
        state.SkipWithError("database not made");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        saveBill(n);
        auditBill(n);
        ++n;
    }
    state.SetLabel(full ? "synchronous=FULL" : "synchronous=NORMAL");
    state.counters["commits/s"] = benchmark::Counter(2.0 * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveAndAudit)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runCoreBenchmarks(argc, argv);
}
