/*
 * Builds plain table reports and previews them through the current PrintSink. plainTableTemplate
 * makes a template with a centred title, an optional page header, a data band with automatic
 * columns over the data set "list", and a page footer with the page number. PrintDataSetTable
 * takes a data set directly, or an item model or grid that is read in full first; when that
 * reading does not finish, nothing is printed.
 */
#include "printtable.h"

#include "printsink.h"
#include "prompt.h"
#include "reportengine.h"

namespace report {

// Paper codes 1, 8, 11 and 13 give Letter, A3, A5 and B5; any other code, including 0 and
// negatives, gives A4.
QPageSize::PageSizeId pageSizeFromPaperCode(int code)
{
    switch (code) {
    case 1:
        return QPageSize::Letter;
    case 8:
        return QPageSize::A3;
    case 11:
        return QPageSize::A5;
    case 13:
        return QPageSize::B5;
    default:
        return QPageSize::A4;
    }
}

ReportTemplate plainTableTemplate(const QString &title, const QString &pageHeader,
    const QString &pageFooter, int paperSize, bool landscape, int headerAlignment)
{
    ReportTemplate t;
    t.title = title;
    t.page.sizeId = pageSizeFromPaperCode(paperSize);
    t.page.landscape = landscape;
    // Title, header and footer span the printable width of the chosen paper and orientation, so
    // width depends on both.
    const double width = t.page.printableRect().width();

    Band &rt = t.addBand(BandType::ReportTitle, 12);
    ReportObject titleText;
    titleText.name = QStringLiteral("Title");
    titleText.text = title;
    titleText.fontFamily = QStringLiteral("黑体");
    titleText.fontSize = 15;
    titleText.bold = true;
    // The title is always centred, whatever alignment the caller passes.
    titleText.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    titleText.geometry = QRectF(0, 0, width, 11);
    rt.objects << titleText;

    if (!pageHeader.isEmpty()) {
        Band &ph = t.addBand(BandType::PageHeader, 7);
        ReportObject h;
        h.name = QStringLiteral("PageHeader");
        h.text = pageHeader;
        h.fontSize = 10.5;
        // A header alignment of 0 or 1 centres the header; any other value, e.g. 2, aligns it
        // right.
        h.alignment
            = (headerAlignment == 0 || headerAlignment == 1 ? Qt::AlignHCenter : Qt::AlignRight)
            | Qt::AlignVCenter;
        h.geometry = QRectF(0, 0, width, 7);
        ph.objects << h;
    }

    t.addBand(BandType::ColumnHeader, 7);
    Band &md = t.addBand(BandType::MasterData, 6.5);
    md.dataSet = QStringLiteral("list");
    md.autoColumns = true;

    Band &pf = t.addBand(BandType::PageFooter, 7);
    ReportObject f;
    f.name = QStringLiteral("PageFooter");
    f.fontFamily = QStringLiteral("Arial");
    f.fontSize = 9.75; // 13 pixels
    // The footer is "第[PAGE#]页" alone, or the caller's text followed by four spaces and the page
    // number.
    f.text = pageFooter.isEmpty() ? QStringLiteral("第[PAGE#]页")
                                  : pageFooter + QStringLiteral("    第[PAGE#]页");
    f.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    f.geometry = QRectF(0, 1, width, 6);
    pf.objects << f;
    return t;
}

} // namespace report

void PrintDataSetTable(const QString &title, const QString &pageHeader, const QString &pageFooter,
    report::DataSetPtr dataSet, int paperSize, bool landscape, int titleAlignment,
    int headerAlignment, QWidget *parent)
{
    // The title is centred by plainTableTemplate whatever titleAlignment says.
    Q_UNUSED(titleAlignment);
    // A null data set becomes an empty one, so an empty table is still previewed.
    if (!dataSet)
        dataSet = std::make_shared<report::MemoryDataSet>();
    // Automatic orientation: a table more than a fifth wider than the portrait page turns the
    // paper rather than squeezing its columns.
    if (!landscape) {
        // A portrait probe is measured only when landscape was not asked for; if the columns'
        // natural width exceeds 1.2 times the printable width it turns landscape, e.g. a printable
        // width of 190 gives a limit of 228, so a natural width of 240 turns the page.
        report::ReportTemplate probe = report::plainTableTemplate(
            title, pageHeader, pageFooter, paperSize, false, headerAlignment);
        double natural = 0;
        report::expandAutoColumns(probe, dataSet.get(), {}, &natural);
        landscape = natural > probe.page.printableRect().width() * 1.2;
    }
    // The template is built again for the chosen orientation, since its widths depend on it.
    report::ReportEngine engine(report::plainTableTemplate(
        title, pageHeader, pageFooter, paperSize, landscape, headerAlignment));
    engine.setDataSet(QStringLiteral("list"), dataSet);
    report::PrintSink::instance().preview(engine.run(), parent);
}

namespace {

// Prints `rows` read in full; cancelled, or not all read (`error` says why), a part is never
// printed as the list.
void printReadRows(const QString &title, const QString &pageHeader, const QString &pageFooter,
    const std::shared_ptr<report::ModelDataSet> &rows, const QString &error, int paperSize,
    bool landscape, int titleAlignment, int headerAlignment, QWidget *parent)
{
    // Without rows a message appears only when reading reported an error; a cancelled read ends
    // silently.
    if (!rows) {
        if (!error.isEmpty())
            ShowMsg(report::unreadListText(error), QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    PrintDataSetTable(title, pageHeader, pageFooter, rows, paperSize, landscape, titleAlignment,
        headerAlignment, parent);
}

} // namespace

void PrintDataSetTable(const QString &title, const QString &pageHeader, const QString &pageFooter,
    const QAbstractItemModel *model, int paperSize, bool landscape, int titleAlignment,
    int headerAlignment, QWidget *parent)
{
    QString error;
    const auto rows = report::ModelDataSet::fromModel(model, {}, &error);
    printReadRows(title, pageHeader, pageFooter, rows, error, paperSize, landscape, titleAlignment,
        headerAlignment, parent);
}

void PrintDataSetTable(const QString &title, const QString &pageHeader, const QString &pageFooter,
    const DataGrid *grid, int paperSize, bool landscape, int titleAlignment, int headerAlignment,
    QWidget *parent)
{
    QString error;
    const auto rows = report::ModelDataSet::fromGrid(grid, {}, &error);
    printReadRows(title, pageHeader, pageFooter, rows, error, paperSize, landscape, titleAlignment,
        headerAlignment, parent);
}
