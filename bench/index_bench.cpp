// The look-ups of lists and reports on a year's sales lines (1,000,000 XSD_MX rows): the lines
// of one goods code, with the schema's index and with it dropped, and a member by card number.
//
//   cmake --build build-bench --target index_bench
//   build-bench/bench/index_bench

#include "benchsupport.h"
#include "database.h"
#include "shopdata.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

constexpr int lines = 1000000;

QTemporaryDir &folder()
{
    static QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/index-XXXXXX"));
    return dir;
}

bool ready()
{
    static const bool ok = [] {
        QString err;
        if (!openFreshDatabase(folder().filePath(QStringLiteral("data.db")), &err))
            return false;
        return ShopData::fillSalesLines(QLatin1String(Db::mainName), lines)
            && Db::exec(QStringLiteral("ANALYZE"));
    }();
    return ok;
}

void BM_LinesOfOneGoodsCode(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("database not made");
        return;
    }
    const bool indexed = state.range(0) == 1;
    // IX_XSD_MX_2 is the goods-code index of the schema.
    Db::exec(indexed ? QStringLiteral("CREATE INDEX IF NOT EXISTS IX_XSD_MX_2 ON XSD_MX (SPBM)")
                     : QStringLiteral("DROP INDEX IF EXISTS IX_XSD_MX_2"));
    int i = 0;
    for (auto _ : state) {
        QSqlQuery q
            = Db::query(QStringLiteral("SELECT COUNT(*), SUM(JE) FROM XSD_MX WHERE SPBM = ?"),
                { ShopData::goodsCode(i++ * 7919) });
        q.next();
        benchmark::DoNotOptimize(q.value(0).toInt());
    }
    state.SetLabel(indexed ? "with index" : "without index");
}
BENCHMARK(BM_LinesOfOneGoodsCode)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runCoreBenchmarks(argc, argv);
}
