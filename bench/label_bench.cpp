// Label printing: 1,000 labels of the default barcode-list template ("TXM": 3 x 8 labels on
// A4, name, barcode and price) laid out and written to PDF, beside the floor of the same work:
// the same 1,000 barcodes made by libzint and drawn with QPainter straight into a PDF, with
// their names and prices, at the same places and in the same fonts. Both run once before
// either is timed, so neither pays the first use of the fonts and libraries. The template path
// should stay within twice the floor (the "vs_direct" counter).
//
//   cmake --build build-rel --target label_bench
//   QT_QPA_PLATFORM=offscreen build-rel/bench/label_bench

#include "barcode.h"
#include "benchsupport.h"
#include "pdftextmap.h"
#include "printformats.h"
#include "reportengine.h"
#include "reportrenderer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cmath>

using namespace report;

namespace {

constexpr int labelCount = 1000;
double directSeconds = 0;

// A shop's goods list: half of them with EAN-13 barcodes, half with the shop's own codes.
std::shared_ptr<MemoryDataSet> labelList()
{
    auto ds = std::make_shared<MemoryDataSet>(QStringList { QStringLiteral("SPBM"),
        QStringLiteral("SPMC"), QStringLiteral("TXH"), QStringLiteral("SL"), QStringLiteral("LSJ"),
        QStringLiteral("SJ1"), QStringLiteral("TXM"), QStringLiteral("DW") });
    const char *names[] = { "康师傅红烧牛肉面", "农夫山泉饮用天然水550ml", "蒙牛纯牛奶250ml",
        "金龙鱼调和油5L", "旺旺雪饼", "海天酱油500ml", "双汇王中王火腿肠" };
    for (int i = 0; i < labelCount; ++i) {
        QString code;
        if (i % 2 == 0) {
            const QString twelve = QStringLiteral("690%1").arg(100000000 + i, 9, 10, QLatin1Char('0'));
            int sum = 0;
            for (int k = 0; k < 12; ++k)
                sum += (twelve.at(k).unicode() - '0') * (k % 2 ? 3 : 1);
            code = twelve + QString::number((10 - sum % 10) % 10);
        } else {
            code = QStringLiteral("SP%1").arg(i, 6, 10, QLatin1Char('0'));
        }
        ds->addRow({ QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
            QString::fromUtf8(names[i % 7]), QStringLiteral("标准"), 1, 2.5 + i % 40, 2.0 + i % 40,
            code, QStringLiteral("个") });
    }
    return ds;
}

ReportTemplate defaultTemplate()
{
    ReportTemplate t;
    QString error;
    if (!t.load(PrintFormats::defaultResource(QStringLiteral("TXM")), &error))
        qFatal("%s", qPrintable(error));
    return t;
}

// A label text's font as the template names it (宋体): the face the system gives for that name
// and the Simplified Chinese face for what it lacks, `points` high.
QFont labelFont(double points, bool bold)
{
    const QString face = QStringLiteral("宋体");
    QFont f;
    f.setFamilies({ face, QFontInfo(QFont(face)).family(), QString::fromLatin1(chineseFallbackFamily) });
    f.setPixelSize(int(std::lround(points * 25.4 / 72.0 * unitsPerMm)));
    f.setBold(bold);
    return f;
}

// The floor: each label's barcode made by libzint and drawn with its name and price by
// QPainter straight into a PDF, at the template's places and in its fonts.
void writeDirect(const MemoryDataSet &list, const ReportTemplate &t, const QString &path)
{
    const Band *band = t.masterBand();
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(600);
    QPainter p(&pdf);
    const double dots = pdf.resolution() / 25.4;
    p.scale(dots / unitsPerMm, dots / unitsPerMm);
    const QFont nameFont = labelFont(9, true);
    const QFont barcodeFont = labelFont(8, false);
    const QFont priceFont = labelFont(10, true);
    const int perPage = 24;
    for (int i = 0; i < list.rowCount(); ++i) {
        if (i > 0 && i % perPage == 0)
            pdf.newPage();
        const int cell = i % perPage;
        const double x = (t.page.marginLeft + (cell % 3) * (band->columnWidth + band->columnGap)) * unitsPerMm;
        const double y = (t.page.marginTop + (cell / 3) * band->height) * unitsPerMm;
        const QString data = list.value(i, 6).toString();
        const BarcodeSymbol s = encodeBarcode(BarcodeType::Auto, data);
        p.setFont(nameFont);
        p.drawText(QRectF(x + 200, y + 100, 6000, 600), Qt::AlignCenter, list.value(i, 1).toString());
        paintBarcode(p, QRectF(x + 500, y + 750, 5400, 1800), s, true, barcodeFont);
        p.setFont(priceFont);
        p.drawText(QRectF(x + 200, y + 2650, 6000, 600), Qt::AlignCenter,
            QStringLiteral("零售价：¥%1").arg(list.value(i, 4).toDouble(), 0, 'f', 2));
    }
    p.end();
}

// The print step of the list: one row per copy, the engine's layout, the PDF (with the map
// that lets its text be searched and copied). False when the labels were not laid out as
// expected.
bool writeFromTemplate(const MemoryDataSet &list, const ReportTemplate &t, const QString &path)
{
    ReportData data;
    data.add(QStringLiteral("labels"), PrintSteps::labelCopies(list));
    ReportEngine engine(t);
    engine.setData(data);
    const ReportDocument doc = engine.run();
    if (doc.pageCount() != (labelCount + 23) / 24 || !doc.warnings.isEmpty())
        return false;
    return exportPdf(doc, path);
}

void BM_DirectBarcodesToPdf(benchmark::State &state)
{
    const auto list = labelList();
    const ReportTemplate t = defaultTemplate();
    QTemporaryDir dir;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        writeDirect(*list, t, dir.filePath(QStringLiteral("direct.pdf")));
        total += timer.nsecsElapsed() / 1e9;
    }
    directSeconds = total / double(state.iterations());
    state.counters["labels"] = labelCount;
    state.SetLabel("libzint barcodes, name and price drawn by QPainter into a PDF");
}
BENCHMARK(BM_DirectBarcodesToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TemplateLabelsToPdf(benchmark::State &state)
{
    const auto list = labelList();
    const ReportTemplate t = defaultTemplate();
    QTemporaryDir dir;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!writeFromTemplate(*list, t, dir.filePath(QStringLiteral("labels.pdf")))) {
            state.SkipWithError("the labels were not laid out as expected");
            break;
        }
        total += timer.nsecsElapsed() / 1e9;
    }
    const double mean = total / double(std::max<qint64>(state.iterations(), 1));
    state.counters["labels"] = labelCount;
    if (directSeconds > 0)
        state.counters["vs_direct"] = mean / directSeconds;
    state.SetLabel("TXM template: label copies, layout, PDF with its text map");
}
BENCHMARK(BM_TemplateLabelsToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both paths once before anything is timed: the fonts, the PDF writer, the barcode library and
// the engine are then loaded and warm for whichever runs first.
void warmUp()
{
    const auto list = labelList();
    const ReportTemplate t = defaultTemplate();
    QTemporaryDir dir;
    writeDirect(*list, t, dir.filePath(QStringLiteral("direct.pdf")));
    writeFromTemplate(*list, t, dir.filePath(QStringLiteral("labels.pdf")));
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessNamed();
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(printing);
    warmUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
