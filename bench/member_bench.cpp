// The member editor over 50,000 members (a busy shop's year): opening it (the list of the
// warehouse read into the editor, the grid shown, the per-level counts) against a bare select
// of the same rows, and the per-level counts on their own (one grouped query).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELNO_BUILD_BENCH=ON
//   cmake --build build-bench --target member_bench
//   QT_QPA_PLATFORM=offscreen build-bench/bench/member_bench
//
// BM_OpenMemberEditor reports `x_bare_select`, its time over BM_BareSelect's; the editor is
// meant to open within 3 times the bare select.

#include "benchprogram.h"
#include "database.h"
#include "membereditor.h"
#include "memberrules.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr int memberCount = 50000;
const QString warehouse = QStringLiteral("001");

// Every member in the default warehouse but one in ten in a second one, four levels.
bool fillMembers(QString *error)
{
    QSqlDatabase db = Db::main();
    if (!db.transaction()) {
        *error = QStringLiteral("no transaction");
        return false;
    }
    Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into BM_KH (BM, MC, KH, XB, DH, DZ, JB, JG, ZK, ZJF, DXJF, SYJF, LJXF, ZHYE, "
        "ZHQK, JP, RQ, TSJ, QF, CKBM) values (?, ?, ?, ?, ?, ?, ?, '原价', 1, ?, 0, ?, ?, 0, 0, "
        "?, ?, 1, 0, ?)"));
    const QString levels[] = { QStringLiteral("普通会员"), QStringLiteral("银卡"),
        QStringLiteral("金卡"), QStringLiteral("钻石卡") };
    for (int i = 1; i <= memberCount; ++i) {
        q.addBindValue(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("会员%1").arg(i));
        q.addBindValue(QStringLiteral("K%1").arg(i));
        q.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        q.addBindValue(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("人民路%1号").arg(i % 500));
        q.addBindValue(levels[i % 4]);
        q.addBindValue(double(i % 3000));
        q.addBindValue(double(i % 3000));
        q.addBindValue(double(i % 9000) + 0.5);
        q.addBindValue(QStringLiteral("HY"));
        q.addBindValue(QDate(2026, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd")));
        q.addBindValue(i % 10 == 0 ? QStringLiteral("002") : warehouse);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return db.commit();
}

// What the editor's list reads, read to the last value and nothing more.
qint64 bareSelect()
{
    const MemberRules::Statement s = MemberRules::listStatement({ warehouse, false });
    return readCells(s.sql, s.values);
}

double bareSelectMs()
{
    return bestMs(3, [] { benchmark::DoNotOptimize(bareSelect()); });
}

void BM_BareSelect(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareSelect());
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenMemberEditor(benchmark::State &state)
{
    const double bare = bareSelectMs();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        EditorWindow *w = createMemberEditor();
        w->show();
        QApplication::processEvents();
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
        state.PauseTiming();
        if (w->model()->rowCount() != memberCount - memberCount / 10)
            state.SkipWithError("the editor did not list the warehouse's members");
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["x_bare_select"] = (total / runs) / bare;
    state.counters["bare_select_ms"] = bare;
}
BENCHMARK(BM_OpenMemberEditor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CountsPerLevel(benchmark::State &state)
{
    for (auto _ : state) {
        const auto counts = MemberRules::countMembers(Db::main(), { {}, true });
        if (!counts || counts->total != memberCount)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_CountsPerLevel)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runProgramBenchmarks(argc, argv, "member_bench", [](BenchProgram &p, QString *error) {
        // The administrator's default warehouse.
        p.session.DefaultWarehouse = warehouse;
        return fillMembers(error);
    });
}
