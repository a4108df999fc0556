// Printing large documents: a sales bill of 1,000 lines through its default template, a
// plain table of 10,000 rows, and a 2,000-row report list through a template against the plain
// table of the same rows, each laid out and written to PDF. Layout and PDF writing are
// timed apart; the peak resident memory of the process is reported as a counter.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELNO_BUILD_BENCH=ON
//   cmake --build build-bench --target print_bench
//   QT_QPA_PLATFORM=offscreen build-bench/bench/print_bench
//
// `print_bench --sample DIR` writes the bill (first pages) and the table as PDF into DIR
// instead, for looking at them.

#include "benchsupport.h"
#include "printformats.h"
#include "printtable.h"
#include "reportengine.h"
#include "reportrenderer.h"
#include "textroutines.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <sys/resource.h>

using namespace report;

namespace {

double peakMemoryMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

std::shared_ptr<MemoryDataSet> billHeader(double total)
{
    auto ds = std::make_shared<MemoryDataSet>(QStringList {
        QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("CKMC"),
        QStringLiteral("KHBM"), QStringLiteral("KHMC"), QStringLiteral("JBR"),
        QStringLiteral("ZDR"), QStringLiteral("ZJE"), QStringLiteral("SS"), QStringLiteral("ZL"),
        QStringLiteral("QK"), QStringLiteral("JF"), QStringLiteral("BZ") });
    ds->addRow({ QStringLiteral("XSD20261214-0001"), QDate(2026, 12, 14),
        QStringLiteral("一号仓库"), QStringLiteral("999"), QStringLiteral("零售客户"),
        QStringLiteral("王小明"), QStringLiteral("系统管理员"), total, total + 0.5, 0.5, 0.0,
        12.0, QStringLiteral("整单九五折") });
    return ds;
}

std::shared_ptr<MemoryDataSet> billLines(int n, double *total)
{
    auto ds = std::make_shared<MemoryDataSet>(QStringList { QStringLiteral("SPBM"),
        QStringLiteral("SPMC"), QStringLiteral("XH"), QStringLiteral("DW"), QStringLiteral("SL"),
        QStringLiteral("DJ"), QStringLiteral("JE") });
    ds->reserve(n);
    const char *names[] = { "康师傅红烧牛肉面", "农夫山泉饮用天然水550ml", "蒙牛纯牛奶250ml",
        "金龙鱼调和油5L", "旺旺雪饼", "海天酱油500ml", "双汇王中王火腿肠" };
    const char *units[] = { "袋", "瓶", "盒", "桶", "包", "瓶", "根" };
    *total = 0;
    for (int i = 0; i < n; ++i) {
        const double qty = double(1 + i % 12);
        const double price = double(2 + i % 37) + 0.5;
        *total += qty * price;
        ds->addRow({ QStringLiteral("%1").arg(1000 + i % 20000, 6, 10, QLatin1Char('0')),
            QString::fromUtf8(names[i % 7]), QStringLiteral("标准"), QString::fromUtf8(units[i % 7]),
            qty, price, qty * price });
    }
    return ds;
}

std::shared_ptr<MemoryDataSet> companyRecord()
{
    auto ds = std::make_shared<MemoryDataSet>(QStringList { QStringLiteral("GSMC"),
        QStringLiteral("DZ"), QStringLiteral("DH") });
    ds->addRow({ QStringLiteral("鑫隆便民超市"), QStringLiteral("幸福路18号"),
        QStringLiteral("0571-88886666") });
    return ds;
}

ReportTemplate billTemplate()
{
    ReportTemplate t;
    QString error;
    if (!t.load(PrintFormats::defaultResource(QStringLiteral("xsd")), &error))
        qFatal("sales bill template: %s", qPrintable(error));
    return t;
}

ReportData billData(int lines)
{
    double total = 0;
    ReportData data;
    data.add(QStringLiteral("lines"), billLines(lines, &total));
    data.add(QStringLiteral("header"), billHeader(total));
    data.add(QStringLiteral("company"), companyRecord());
    data.variables = [total](const QString &name) -> QVariant {
        if (name.compare(QLatin1String("DXJE"), Qt::CaseInsensitive) == 0)
            return AmountInWords(QVariant(total));
        return {};
    };
    return data;
}

std::shared_ptr<MemoryDataSet> tableRows(int n)
{
    auto ds = std::make_shared<MemoryDataSet>(
        QStringList { QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("KHMC"),
            QStringLiteral("CKMC"), QStringLiteral("ZSL"), QStringLiteral("ZJE"),
            QStringLiteral("JBR") },
        QStringList { QStringLiteral("单号"), QStringLiteral("日期"), QStringLiteral("客户"),
            QStringLiteral("仓库"), QStringLiteral("数量"), QStringLiteral("金额"),
            QStringLiteral("经办人") });
    ds->reserve(n);
    for (int i = 0; i < n; ++i)
        ds->addRow({ QStringLiteral("XSD2026%1").arg(i, 8, 10, QLatin1Char('0')),
            QDate(2026, 1, 1).addDays(i % 365).toString(Qt::ISODate),
            QStringLiteral("客户%1").arg(i % 500), QStringLiteral("一号仓库"), double(i % 40),
            double(i % 977) + 0.25, QStringLiteral("王小明") });
    return ds;
}

ReportDocument layOutBill(int lines)
{
    ReportEngine engine(billTemplate());
    engine.setData(billData(lines));
    return engine.run();
}

ReportDocument layOutTable(int rows)
{
    ReportEngine engine(plainTableTemplate(
        QStringLiteral("销售出库单查询"), QString(), QString(), 9, true, 0));
    engine.setDataSet(QStringLiteral("list"), tableRows(rows));
    return engine.run();
}

void report(benchmark::State &state, const ReportDocument &doc)
{
    state.counters["pages"] = doc.pageCount();
    state.counters["peak_MB"] = peakMemoryMb();
}

// Lays the document out on every iteration, and writes it to PDF when `pdf` is set.
void run(benchmark::State &state, const std::function<ReportDocument()> &layOut, bool pdf)
{
    QTemporaryDir dir;
    ReportDocument doc;
    for (auto _ : state) {
        doc = layOut();
        QString error;
        if (pdf && !exportPdf(doc, dir.filePath(QStringLiteral("out.pdf")), &error))
            state.SkipWithError(qPrintable(error));
    }
    report(state, doc);
}

void BM_LayOutBill1000Lines(benchmark::State &state)
{
    run(state, [] { return layOutBill(1000); }, false);
}
BENCHMARK(BM_LayOutBill1000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BillToPdf1000Lines(benchmark::State &state)
{
    run(state, [] { return layOutBill(1000); }, true);
}
BENCHMARK(BM_BillToPdf1000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayOutTable10000Rows(benchmark::State &state)
{
    run(state, [] { return layOutTable(10000); }, false);
}
BENCHMARK(BM_LayOutTable10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableToPdf10000Rows(benchmark::State &state)
{
    run(state, [] { return layOutTable(10000); }, true);
}
BENCHMARK(BM_TableToPdf10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 2,000 rows as a report list through its template (the sales list's default turned
// into fixed columns, with a computed column, a group by customer with sums, and totals) and
// as the plain table printer prints them. The template should stay within 3× the table.
constexpr int reportRows = 2000;

ReportDocument layOutReport(const std::shared_ptr<MemoryDataSet> &rows)
{
    static const ReportTemplate tmpl = [] {
        ReportTemplate t;
        QString error;
        if (!t.load(PrintFormats::defaultResource(QStringLiteral("bb_xsd")), &error))
            qFatal("report template: %s", qPrintable(error));
        expandAutoColumns(t, tableRows(200).get());
        Band *md = t.findBand(BandType::MasterData);
        ReportObject amount = md->objects.last();
        amount.name = QStringLiteral("Average");
        amount.text = QStringLiteral("[IIF(list.ZSL>0,list.ZJE/list.ZSL,0)|0.00]");
        amount.geometry.moveLeft(amount.geometry.right());
        md->objects << amount;
        Band &sum = t.addBand(BandType::Summary, 8);
        ReportObject total = amount;
        total.name = QStringLiteral("Total");
        total.text = QStringLiteral("合计：[SUM(list.ZJE)|#,##0.00] 数量：[SUM(list.ZSL)] 笔数：[COUNT()]");
        total.geometry = QRectF(0, 1, 200, 6);
        sum.objects << total;
        return t;
    }();
    ReportEngine engine(tmpl);
    engine.setDataSet(QStringLiteral("list"), rows);
    engine.setDataSet(QStringLiteral("company"), companyRecord());
    engine.setVariables([](const QString &name) -> QVariant {
        return name == QLatin1String("TITLE") ? QVariant(QStringLiteral("销售出库单查询")) : QVariant();
    });
    return engine.run();
}

void BM_ReportTemplateToPdf2000Rows(benchmark::State &state)
{
    const auto rows = tableRows(reportRows);
    run(state, [&rows] { return layOutReport(rows); }, true);
}
BENCHMARK(BM_ReportTemplateToPdf2000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainTableToPdf2000Rows(benchmark::State &state)
{
    run(state, [] { return layOutTable(reportRows); }, true);
}
BENCHMARK(BM_PlainTableToPdf2000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Many group levels over few rows: each group key is worked out once per row, so 2,000
// group bands over 3 rows take milliseconds, not a minute.
void BM_TwoThousandGroupBands(benchmark::State &state)
{
    ReportTemplate t;
    for (int g = 0; g < 2000; ++g) {
        Band &b = t.addBand(BandType::GroupHeader, 0.1);
        b.condition = QStringLiteral("[list.KHMC]");
        t.addBand(BandType::GroupFooter, 0.1);
    }
    Band &md = t.addBand(BandType::MasterData, 5);
    md.dataSet = QStringLiteral("list");
    const auto rows = tableRows(3);
    run(state, [&] {
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("list"), rows);
        return engine.run();
    }, false);
}
BENCHMARK(BM_TwoThousandGroupBands)->Unit(benchmark::kMillisecond)->Iterations(3);

int writeSamples(const QString &folder)
{
    QDir().mkpath(folder);
    QString error;
    bool ok = exportPdf(layOutBill(40), QDir(folder).filePath(QStringLiteral("bill.pdf")), &error)
        && exportPdf(layOutTable(120), QDir(folder).filePath(QStringLiteral("table.pdf")), &error)
        && exportPdf(layOutReport(tableRows(120)), QDir(folder).filePath(QStringLiteral("report.pdf")),
                     &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessNamed();
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(printing);
    if (argc == 3 && qstrcmp(argv[1], "--sample") == 0)
        return writeSamples(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
