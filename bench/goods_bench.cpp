// The goods editor over 200,000 goods in 50 categories: opening it (every goods at the root)
// and selecting a category, against bare selects of the same rows; one filter keystroke over
// the whole list; pinyin regeneration of every goods through the window (progress window and
// all) against a bare loop of PinyinAbbrev and one prepared update per row in one transaction.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELNO_BUILD_BENCH=ON
//   cmake --build build-bench --target goods_bench
//   QT_QPA_PLATFORM=offscreen build-bench/bench/goods_bench
//
// BM_OpenEditorAndSelectCategory reports `x_bare_select` (meant to stay within 3),
// BM_FilterKeystroke its time per keystroke (meant to stay under 100 ms) and
// BM_PinyinThroughTheWindow `x_bare_loop` (meant to stay within 3).

#include "benchprogram.h"
#include "categorytree.h"
#include "database.h"
#include "goodseditorwindow.h"
#include "pinyin.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Each goods goes to category 10 + i % 50, so every category holds 200000 / 50 = 4000 goods.
// BM_OpenEditorAndSelectCategory checks for exactly that count.
constexpr int goodsCount = 200000;
constexpr int categoryCount = 50;
// Category codes run from 10 to 59 and are all two digits. So the bare select's `LB like '17%'`
// matches category 17 alone, which is the same 4000 rows the editor should list once it is
// selected.
const QString category = QStringLiteral("17");

// Goods names cycle through these six by i % 6, with i appended. For example, i = 7 gives
// "康师傅红烧牛肉面7".
const QStringList names = { QStringLiteral("可口可乐"), QStringLiteral("康师傅红烧牛肉面"),
    QStringLiteral("农夫山泉矿泉水"), QStringLiteral("旺旺雪饼"), QStringLiteral("青岛啤酒"),
    QStringLiteral("蒙牛纯牛奶") };

// Everything is inserted in one transaction: the 50 categories first, then the 200,000 goods. On a
// failed insert it stops and puts the driver's message in *error. Otherwise the result is that of
// the commit.
bool fillGoods(QString *error)
{
    QSqlDatabase db = Db::main();
    if (!db.transaction()) {
        *error = QStringLiteral("no transaction");
        return false;
    }
    QSqlQuery c(db);
    c.prepare(QStringLiteral("insert into BM_SPLB (BM, MC, JFGZ) values (?, ?, '1')"));
    for (int i = 0; i < categoryCount; ++i) {
        c.addBindValue(QString::number(10 + i));
        c.addBindValue(QStringLiteral("类别%1").arg(10 + i));
        if (!c.exec()) {
            *error = c.lastError().text();
            return false;
        }
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into BM_SP (BM, MC, TXM, XH, DW, SCCJ, TDZ, TJF, JJ, LSJ, "
                             "LB, JFGZ, QCKC) values (?, ?, ?, '500ml', '瓶', '某某食品厂', 1, 1, "
                             "?, ?, ?, '1', 0)"));
    for (int i = 0; i < goodsCount; ++i) {
        // The goods code is the category followed by i / 50 padded to five digits. For example, i
        // = 123 gives LB "33" (123 % 50 = 23) and BM "3300002". Each i gives a distinct code, and
        // sorting by BM groups the goods by category.
        const QString lb = QString::number(10 + i % categoryCount);
        q.addBindValue(
            QString(lb + QStringLiteral("%1").arg(i / categoryCount, 5, 10, QLatin1Char('0'))));
        q.addBindValue(QString(names.at(i % names.size()) + QString::number(i)));
        // The barcode is "69" plus i padded to 11 digits. For example, i = 1 gives
        // "6900000000001".
        q.addBindValue(QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')));
        q.addBindValue(double(i % 50) + 0.5);
        q.addBindValue(double(i % 70) + 1.5);
        q.addBindValue(lb);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return db.commit();
}

// The rows the editor shows: every goods at the root, then the category's.
qint64 bareSelects()
{
    // The result is the number of cells read by both selects. Every goods has an LB, so the first
    // select reads all 200,000 rows and the second reads the 4000 of category 17.
    return readCells(QStringLiteral("select * from BM_SP where LB is not null order by BM"))
        + readCells(QStringLiteral("select * from BM_SP where LB like ? escape '\\' order by BM"),
            { QString(category + QLatin1Char('%')) });
}

void BM_BareSelects(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareSelects());
}
BENCHMARK(BM_BareSelects)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenEditorAndSelectCategory(benchmark::State &state)
{
    // The baseline is taken before any window exists, so the ratio compares the editor with these
    // selects and not with its own warm-up.
    const double bare = bestMs(3, [] { benchmark::DoNotOptimize(bareSelects()); });
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The timed span covers building and showing the window, its first events, selecting the
        // category and the events that follow.
        auto *w = new GoodsEditorWindow;
        w->show();
        QApplication::processEvents();
        w->categoryTree()->selectCode(category);
        QApplication::processEvents();
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
        // The row check and the teardown fall outside the timing. Events left behind by the
        // deleted window are processed here, so they do not spill into the next timed run.
        state.PauseTiming();
        if (w->model()->rowCount() != goodsCount / categoryCount)
            state.SkipWithError("the editor did not list the category's goods");
        delete w;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    // For example, an average of 300 ms against a 120 ms bare select reports 2.5.
    state.counters["x_bare_select"] = (total / runs) / bare;
    state.counters["bare_select_ms"] = bare;
}
BENCHMARK(BM_OpenEditorAndSelectCategory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterKeystroke(benchmark::State &state)
{
    // One window serves every keystroke. Each iteration sets the next of the four texts in turn,
    // so each text differs from the one before it. With 8 iterations, every text is typed twice.
    auto *w = new GoodsEditorWindow;
    w->show();
    QApplication::processEvents();
    const QStringList typed = { QStringLiteral("康"), QStringLiteral("康师"),
        QStringLiteral("康师傅1"), QStringLiteral("690000001") };
    int i = 0;
    for (auto _ : state) {
        w->filterBox()->setText(typed.at(i++ % typed.size()));
        QApplication::processEvents();
    }
    delete w;
    QApplication::processEvents();
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(8);

// All codes and names are read into memory before any update runs, so the forward-only read is
// finished first. Then one transaction runs a single prepared update per goods.
void bareLoop()
{
    QSqlDatabase db = Db::main();
    QSqlQuery read(db);
    read.setForwardOnly(true);
    read.exec(QStringLiteral("select BM, MC from BM_SP order by BM"));
    QList<QPair<QString, QString>> goods;
    while (read.next())
        goods.append({ read.value(0).toString(), read.value(1).toString() });
    db.transaction();
    QSqlQuery update(db);
    update.prepare(QStringLiteral("update BM_SP set JP=? where BM=?"));
    for (const auto &g : goods) {
        update.bindValue(0, PinyinAbbrev(db, g.second));
        update.bindValue(1, g.first);
        update.exec();
    }
    db.commit();
}

void BM_PinyinBareLoop(benchmark::State &state)
{
    for (auto _ : state)
        bareLoop();
}
BENCHMARK(BM_PinyinBareLoop)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PinyinThroughTheWindow(benchmark::State &state)
{
    // The bare loop is measured before the window opens. It also fills JP for every goods.
    const double bare = bestMs(3, bareLoop);
    auto *w = new GoodsEditorWindow;
    w->show();
    QApplication::processEvents();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w->regeneratePinyin();
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    // This check runs once, after all timed regenerations.
    if (Db::scalar(QStringLiteral("select count(*) from BM_SP where JP is null")).toInt() != 0)
        state.SkipWithError("some goods have no initials");
    delete w;
    QApplication::processEvents();
    state.counters["x_bare_loop"] = (total / runs) / bare;
    state.counters["bare_loop_ms"] = bare;
}
BENCHMARK(BM_PinyinThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // The setup callback fills the database, putting the message in *error on failure. It then
    // installs YesPrompt, which regeneratePinyin meets without a person at the screen.
    return runProgramBenchmarks(argc, argv, "goods_bench", [](BenchProgram &, QString *error) {
        if (!fillGoods(error))
            return false;
        Prompt::install(new YesPrompt);
        return true;
    });
}
