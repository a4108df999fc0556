// The stock picker over a large shop: 200,000 goods in 200 categories, each with stock in 3
// warehouses. Opening the picker on a category and typing a filter, each set against a bare
// indexed select of the same rows read as far as the picker shows them; resident memory
// growth while the picker is open.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELNO_BUILD_BENCH=ON
//   cmake --build build-bench --target picker_bench
//   QT_QPA_PLATFORM=offscreen build-bench/bench/picker_bench
//
// Counters: "x_bare" is the picker's time divided by the bare select's (the goal: under 3);
// "MB_growth" the resident memory added while the picker is open (the goal: under 50);
// "list_ms" the time until the list holds the rows, "paint_ms" one repaint of the grid.

#include "benchsupport.h"
#include "categorytree.h"
#include "database.h"
#include "datagrid.h"
#include "pickerqueries.h"
#include "stockgoodspicker.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

constexpr int goodsCount = 200000;
constexpr int categoryCount = 200;
const QStringList warehouses
    = { QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003") };
const QString category = QStringLiteral("C0107"); // one of 200 categories: 1,000 goods
const QString filterText = QStringLiteral("商品12");

// The shop: categories, goods and their stock rows in every warehouse.
bool addShopRows(QSqlDatabase db)
{
    QSqlQuery cat(db), goods(db), stock(db);
    cat.prepare(QStringLiteral("insert into BM_SPLB (BM,MC) values (?,?)"));
    goods.prepare(QStringLiteral(
        "insert into BM_SP (BM,MC,TXM,DW,LB,JP,JJ,LSJ,SJ1) values (?,?,?,?,?,?,?,?,?)"));
    stock.prepare(QStringLiteral(
        "insert into KC_KCDTB (CKBM,SPBM,SCPH,KCSL,KCJE,CBJJ) values (?,?,' ',?,?,?)"));
    for (int c = 0; c < categoryCount; ++c) {
        cat.addBindValue(QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0')));
        cat.addBindValue(QStringLiteral("类别%1").arg(c));
        cat.exec();
    }
    for (int i = 0; i < goodsCount; ++i) {
        const QString code = QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'));
        goods.addBindValue(code);
        goods.addBindValue(QStringLiteral("商品%1号（特级）").arg(i));
        goods.addBindValue(QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')));
        goods.addBindValue(QStringLiteral("箱"));
        goods.addBindValue(QStringLiteral("C%1").arg(i % categoryCount, 4, 10, QLatin1Char('0')));
        goods.addBindValue(QStringLiteral("SP%1").arg(i));
        goods.addBindValue(1.5 + i % 50);
        goods.addBindValue(3.0 + i % 50);
        goods.addBindValue(2.8 + i % 50);
        goods.exec();
        for (const QString &w : warehouses) {
            stock.addBindValue(w);
            stock.addBindValue(code);
            stock.addBindValue(double(i % 30) - 3);
            stock.addBindValue(double(i % 30) * 2);
            stock.addBindValue(2.0);
            stock.exec();
        }
    }
    return true;
}

// The run's database, made and filled on first use.
bool fillShop()
{
    static QTemporaryDir dir;
    static const bool ok = openFilledDatabase(dir.filePath(QStringLiteral("data.db")), addShopRows)
        && Db::exec(QStringLiteral("analyze"));
    return ok;
}

// The same rows as the picker shows, by a plain query: the goods of the category (and the
// filter) with their stock row in the warehouse, read as far as the picker's first chunk.
double bareSelectMs(const QString &filter)
{
    const auto q
        = PickerQueries::stockGoods(warehouses.at(0), category, QStringLiteral("F"), 0, filter);
    return bestMs(5, [&q] { benchmark::DoNotOptimize(readCells(q.sql, q.values, 256)); });
}

// A picker on the first warehouse, shown at a usual size.
void showPicker(StockGoodsPicker &picker)
{
    picker.setWarehouseCode(warehouses.at(0));
    picker.resize(1000, 600);
    picker.show();
}

// The picker's mean time per iteration beside the bare select's.
void reportAgainstBare(benchmark::State &state, double totalMs, double bareMs)
{
    state.counters["bare_ms"] = bareMs;
    state.counters["x_bare"] = totalMs / qMax<double>(1, double(state.iterations())) / bareMs;
}

// A picker made and shown, then the category chosen as a click on its node would.
void BM_OpenStockPickerOnCategory(benchmark::State &state)
{
    if (!fillShop()) {
        state.SkipWithError("no database");
        return;
    }
    const double bare = bareSelectMs({});
    double growth = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        StockGoodsPicker picker;
        showPicker(picker);
        QElapsedTimer t;
        t.start();
        picker.categoryTree()->selectCode(category);
        QApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        totalMs += t.nsecsElapsed() / 1e6;
        if (picker.grid()->dataSet()->rowCount() == 0)
            state.SkipWithError("no rows");
        growth = qMax(growth, residentMegabytes() - before);
    }
    reportAgainstBare(state, totalMs, bare);
    state.counters["MB_growth"] = growth;
}
BENCHMARK(BM_OpenStockPickerOnCategory)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A filter typed into the open picker on the category; the list follows each keystroke.
void BM_TypeFilterInStockPicker(benchmark::State &state)
{
    if (!fillShop()) {
        state.SkipWithError("no database");
        return;
    }
    const double bare = bareSelectMs(filterText);
    StockGoodsPicker picker;
    showPicker(picker);
    picker.categoryTree()->selectCode(category);
    QApplication::processEvents();
    const double before = residentMegabytes();
    double totalMs = 0;
    for (auto _ : state) {
        picker.filterBox()->clear();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        picker.filterBox()->setText(filterText);
        const double setMs = t.nsecsElapsed() / 1e6;
        QApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        totalMs += t.nsecsElapsed() / 1e6;
        state.counters["list_ms"] = setMs;
        // How much of it is the grid's own painting of the rows shown.
        QElapsedTimer paint;
        paint.start();
        picker.grid()->viewport()->repaint();
        state.counters["paint_ms"] = paint.nsecsElapsed() / 1e6;
        if (picker.grid()->dataSet()->rowCount() == 0)
            state.SkipWithError("no rows");
    }
    reportAgainstBare(state, totalMs, bare);
    state.counters["MB_growth"] = residentMegabytes() - before;
}
BENCHMARK(BM_TypeFilterInStockPicker)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The root: every goods of the shop, read only as far as the grid shows.
void BM_OpenStockPickerOnAllGoods(benchmark::State &state)
{
    if (!fillShop()) {
        state.SkipWithError("no database");
        return;
    }
    double growth = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        StockGoodsPicker picker;
        showPicker(picker);
        QElapsedTimer t;
        t.start();
        picker.showRows(0);
        QApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        growth = qMax(growth, residentMegabytes() - before);
    }
    state.counters["MB_growth"] = growth;
}
BENCHMARK(BM_OpenStockPickerOnAllGoods)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
