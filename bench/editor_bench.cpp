// The supplier editor over 50,000 suppliers: opening it (query, rows into the editor's model,
// grid, counter) against a bare select of the same rows into memory, and one keystroke in
// its filter box.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELNO_BUILD_BENCH=ON
//   cmake --build build-bench --target editor_bench
//   QT_QPA_PLATFORM=offscreen build-bench/bench/editor_bench
//
// Counters: "x_bare" is the editor's open divided by the bare select (the goal: under 3);
// the filter keystroke's own time is the goal of under 50 ms.

#include "benchsupport.h"
#include "codetableeditors.h"
#include "database.h"
#include "datagrid.h"
#include "editorwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

namespace {

constexpr int supplierCount = 50000;

// The suppliers the editor lists.
bool addSuppliers(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into BM_GHS (BM,MC,LXR,DH,DZ,LJJE,ZHQK,BZ) values (?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < supplierCount; ++i) {
        q.addBindValue(QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("供应商%1号贸易有限公司").arg(i));
        q.addBindValue(QStringLiteral("联系人%1").arg(i % 997));
        q.addBindValue(QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("某市某区某路%1号").arg(i));
        q.addBindValue(double(i % 1000) * 10.5);
        q.addBindValue(double(i % 300) * 2.25);
        q.addBindValue(QStringLiteral("备注"));
        q.exec();
    }
    return true;
}

// The run's database, made and filled on first use.
bool fillSuppliers()
{
    static QTemporaryDir dir;
    static const bool ok
        = openFilledDatabase(dir.filePath(QStringLiteral("data.db")), addSuppliers);
    return ok;
}

double bareSelectSeconds()
{
    QElapsedTimer t;
    t.start();
    QSqlQuery q(Db::main());
    q.setForwardOnly(true);
    q.exec(QStringLiteral("select * from bm_ghs order by bm asc"));
    QList<QVariantList> rows;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList r;
        r.reserve(n);
        for (int c = 0; c < n; ++c)
            r << q.value(c);
        rows << r;
    }
    benchmark::DoNotOptimize(rows);
    return t.nsecsElapsed() / 1e9;
}

void BM_BareSelect(benchmark::State &state)
{
    if (!fillSuppliers()) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(bareSelectSeconds());
}
BENCHMARK(BM_BareSelect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenSupplierEditor(benchmark::State &state)
{
    if (!fillSuppliers()) {
        state.SkipWithError("no database");
        return;
    }
    double bare = 0;
    double open = 0;
    for (auto _ : state) {
        bare += bareSelectSeconds();
        QElapsedTimer t;
        t.start();
        EditorWindow *w = createSupplierEditor();
        w->show();
        QCoreApplication::processEvents();
        const double seconds = t.nsecsElapsed() / 1e9;
        open += seconds;
        state.SetIterationTime(seconds);
        if (w->model()->rowCount() != supplierCount + 1)
            state.SkipWithError("rows missing");
        delete w;
    }
    state.counters["x_bare"] = open / bare;
}
BENCHMARK(BM_OpenSupplierEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One keystroke: the box goes from "供应商1" to "供应商12" (and back), the grid re-filters.
void BM_FilterKeystroke(benchmark::State &state)
{
    if (!fillSuppliers()) {
        state.SkipWithError("no database");
        return;
    }
    EditorWindow *w = createSupplierEditor();
    w->show();
    QCoreApplication::processEvents();
    QLineEdit *box = w->filterBox();
    box->setText(QStringLiteral("供应商1"));
    bool longer = true;
    int shown = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        box->setText(longer ? QStringLiteral("供应商12") : QStringLiteral("供应商1"));
        shown = w->grid()->dataSet()->rowCount();
        QCoreApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        longer = !longer;
    }
    state.counters["rows_shown"] = shown;
    delete w;
}
BENCHMARK(BM_FilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
