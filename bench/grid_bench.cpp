// A large list in the shared grid: 100,000 rows x 12 columns exported to .xlsx, loaded into
// an in-memory result table and shown; a query of 100,000 and 1,000,000 rows opened in the
// grid (time and resident memory), read whole and exported; a filter with many wildcards.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELNO_BUILD_BENCH=ON
//   cmake --build build-bench --target grid_bench
//   QT_QPA_PLATFORM=offscreen build-bench/bench/grid_bench

#include "benchsupport.h"
#include "datagrid.h"
#include "resulttable.h"
#include "sqlresultmodel.h"
#include "excelexporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

constexpr int rowsInList = 100000;

QList<FieldDef> listFields()
{
    const struct
    {
        const char *name;
        FieldType type;
        int size;
    } spec[] = {
        { "ID", FieldType::String, 16 },
        { "RQ", FieldType::Date, 0 },
        { "SPBM", FieldType::String, 50 },
        { "SPMC", FieldType::String, 50 },
        { "TXM", FieldType::String, 50 },
        { "DW", FieldType::String, 50 },
        { "CKMC", FieldType::String, 50 },
        { "SL", FieldType::Float, 0 },
        { "DJ", FieldType::Float, 0 },
        { "JE", FieldType::Float, 0 },
        { "DJXH", FieldType::Integer, 0 },
        { "BZ", FieldType::String, 50 },
    };
    QList<FieldDef> out;
    for (const auto &s : spec) {
        FieldDef f;
        f.name = QString::fromLatin1(s.name);
        f.type = s.type;
        f.size = s.size;
        out << f;
    }
    return out;
}

QVariantList listRow(int i)
{
    return { QStringLiteral("XSD2026%1").arg(i, 8, 10, QLatin1Char('0')),
        QDate(2026, 1, 1).addDays(i % 365),
        QStringLiteral("%1").arg(i % 20000, 6, 10, QLatin1Char('0')),
        QStringLiteral("商品名称%1号（特级）").arg(i % 20000),
        QStringLiteral("69%1").arg(i % 20000, 11, 10, QLatin1Char('0')), QStringLiteral("箱"),
        QStringLiteral("一号仓库"), double(i % 17) + 0.5, double(i % 97) + 0.25,
        (double(i % 17) + 0.5) * (double(i % 97) + 0.25), i % 40,
        i % 5 == 0 ? QStringLiteral("备注") : QString() };
}

ResultTable *bigTable(QObject *parent)
{
    auto *t = new ResultTable(parent);
    t->setFields(listFields());
    QList<QVariantList> rows;
    rows.reserve(rowsInList);
    for (int i = 0; i < rowsInList; ++i)
        rows << listRow(i);
    t->appendRows(rows);
    return t;
}

void BM_ExportToExcel(benchmark::State &state)
{
    QObject owner;
    ResultTable *t = bigTable(&owner);
    QTemporaryDir dir;
    for (auto _ : state) {
        ExcelExporter exporter;
        exporter.setDataSet(t);
        exporter.setTitle(QStringLiteral("销售明细"));
        exporter.setTitleFont(QFont(QStringLiteral("黑体"), 18));
        exporter.setFileName(dir.filePath(QStringLiteral("list.xlsx")));
        if (!exporter.SaveToExcel())
            state.SkipWithError(qPrintable(exporter.lastError()));
    }
    state.counters["rows"] = rowsInList;
}
BENCHMARK(BM_ExportToExcel)->Unit(benchmark::kMillisecond)->Iterations(3);

// Rows into an in-memory result table, then into a shown grid with footer sums and a filter.
void BM_LoadResultTableIntoGrid(benchmark::State &state)
{
    for (auto _ : state) {
        DataGrid grid;
        ResultTable *t = bigTable(&grid);
        grid.setDataSet(t);
        grid.setFooter(QStringLiteral("SL"), DataGrid::Footer::Sum);
        grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
        grid.resize(1000, 600);
        grid.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.footerText(9));
        grid.setFilterFields({ QStringLiteral("SPMC"), QStringLiteral("SPBM") });
        grid.setFilterText(QStringLiteral("123"));
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.footerText(9));
    }
    state.counters["rows"] = rowsInList;
}
BENCHMARK(BM_LoadResultTableIntoGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

// A file with `rows` list rows, made once per size and kept for the run.
QSqlDatabase listDatabase(int rows)
{
    static QTemporaryDir dir;
    const QString name = QStringLiteral("bench%1").arg(rows);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(dir.filePath(name + QStringLiteral(".db")));
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("create table LIST (ID varchar(16), RQ varchar(10), SPBM varchar(50),"
                          " SPMC varchar(50), TXM varchar(50), DW varchar(50), CKMC "
                          "varchar(50), SL real, DJ real, JE real, DJXH integer, BZ "
                          "varchar(50))"));
    db.transaction();
    q.prepare(QStringLiteral("insert into LIST values (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < rows; ++i) {
        QVariantList r = listRow(i);
        r[1] = r[1].toDate().toString(Qt::ISODate);
        for (const QVariant &v : r)
            q.addBindValue(v);
        q.exec();
    }
    db.commit();
    q.exec(QStringLiteral("create index LIST_ID on LIST (ID)"));
    return db;
}

// One query shown in the grid with a count and a sum in the footer: the first rows are read
// as the view needs them, the footer comes from one aggregate query. Arg: rows in the table.
void BM_OpenQueryInGrid(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QSqlDatabase db = listDatabase(rows);
    for (auto _ : state) {
        DataGrid grid;
        SqlResultModel result;
        FieldDef rq;
        rq.name = QStringLiteral("RQ");
        rq.type = FieldType::Date;
        result.declareField(rq);
        result.setQuery(db, QStringLiteral("select * from LIST order by ID"), {});
        grid.setDataSet(&result);
        grid.setFooter(QStringLiteral("ID"), DataGrid::Footer::Count);
        grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
        grid.resize(1000, 600);
        grid.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.footerText(9));
        if (grid.footerText(0) != QString::number(rows))
            state.SkipWithError("rows missing");
        state.counters["MB"] = residentMegabytes();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenQueryInGrid)
    ->Arg(rowsInList)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The whole query read into the grid (what a filter or a sort needs).
void BM_ReadWholeQueryIntoGrid(benchmark::State &state)
{
    QSqlDatabase db = listDatabase(rowsInList);
    for (auto _ : state) {
        DataGrid grid;
        SqlResultModel result;
        result.setLoadAll(true);
        result.setQuery(db, QStringLiteral("select * from LIST order by ID"), {});
        grid.setDataSet(&result);
        grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
        grid.resize(1000, 600);
        grid.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.footerText(9));
        if (result.rowCount() != rowsInList)
            state.SkipWithError("rows missing");
    }
    state.counters["rows"] = rowsInList;
}
BENCHMARK(BM_ReadWholeQueryIntoGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

// A query exported as it is shown: rows go from the statement to the sheet.
void BM_ExportQueryToExcel(benchmark::State &state)
{
    QSqlDatabase db = listDatabase(rowsInList);
    QTemporaryDir dir;
    for (auto _ : state) {
        SqlResultModel result;
        result.setQuery(db, QStringLiteral("select * from LIST order by ID"), {});
        ExcelExporter exporter;
        exporter.setDataSet(&result);
        exporter.setTitle(QStringLiteral("销售明细"));
        exporter.setFileName(dir.filePath(QStringLiteral("query.xlsx")));
        if (!exporter.SaveToExcel())
            state.SkipWithError(qPrintable(exporter.lastError()));
        state.counters["MB"] = residentMegabytes();
    }
    state.counters["rows"] = rowsInList;
}
BENCHMARK(BM_ExportQueryToExcel)->Unit(benchmark::kMillisecond)->Iterations(1);

// One keystroke of a filter with many wildcards over 5,000 names (a backtracking matcher
// took seconds here).
void BM_FilterManyWildcards(benchmark::State &state)
{
    DataGrid grid;
    auto *t = new ResultTable(&grid);
    t->setFields(listFields());
    QList<QVariantList> rows;
    for (int i = 0; i < 5000; ++i) {
        QVariantList r = listRow(i);
        r[3] = QString(QString(200, u'a') + r[3].toString());
        rows << r;
    }
    t->appendRows(rows);
    grid.setDataSet(t);
    grid.setFilterFields({ QStringLiteral("SPMC") });
    for (auto _ : state) {
        grid.setFilterText(QStringLiteral("%a%a%a%a%a%a%1%a"));
        benchmark::DoNotOptimize(grid.dataSet()->rowCount());
        grid.setFilterText(QString());
    }
}
BENCHMARK(BM_FilterManyWildcards)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
