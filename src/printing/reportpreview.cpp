/*
 * Builds the preview dialog around one laid-out ReportDocument held by value: a toolbar of
 * actions, a page spin box, a zoom list, a scrolled label showing one rendered page, and a red
 * label listing the layout warnings. Navigation, the spin box and search all go through showPage,
 * which clamps the index and re-renders only when the page changes or nothing is shown yet. Zoom
 * changes go through setZoom. Page setup replaces m_doc with a relaid-out copy, then brings the
 * spin box range, the page count label, the warnings and the picture back in line with it.
 * Printing and PDF export hand m_doc to the renderer and show its error text.
 */
#include "reportpreview.h"

#include "pagesetupwidget.h"
#include "prompt.h"
#include "reportrenderer.h"

#include <QComboBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

ReportPreview::ReportPreview(const ReportDocument &doc, QWidget *parent)
    : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(doc.title.isEmpty() ? QStringLiteral("打印预览")
                                       : QStringLiteral("打印预览 - %1").arg(doc.title));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(900, 700);

    auto *bar = new QToolBar(this);
    // Adds one named toolbar action whose triggered signal runs `slot` in the context of `target`,
    // and returns it so a caller can set a shortcut or enabled state.
    auto add = [bar](const QString &name, const QString &text, auto slot, QObject *target) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, target, slot);
        return a;
    };
    add(QStringLiteral("actPrint"), QStringLiteral("打印"), [this] { printWithDialog(); }, this)
        ->setShortcut(QKeySequence::Print);
    add(QStringLiteral("actPdf"), QStringLiteral("保存为PDF"), [this] { saveAsPdf(); }, this);
    // Page setup stays disabled for a document with no relayout function, since applyPageSetup
    // would have nothing to call.
    add(QStringLiteral("actPageSetup"), QStringLiteral("页面设置"), [this] { pageSetup(); }, this)
        ->setEnabled(bool(doc.relayout));
    bar->addSeparator();
    add(QStringLiteral("actFirst"), QStringLiteral("首页"), [this] { firstPage(); }, this);
    add(QStringLiteral("actPrior"), QStringLiteral("上一页"), [this] { previousPage(); }, this)
        ->setShortcut(QKeySequence::MoveToPreviousPage);
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("PageBox"));
    // A spin box needs at least one value, so an empty document still shows 1.
    m_pageBox->setRange(1, std::max(1, doc.pageCount()));
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(QStringLiteral(" / %1 ").arg(doc.pageCount()), bar);
    bar->addWidget(m_pageCount);
    add(QStringLiteral("actNext"), QStringLiteral("下一页"), [this] { nextPage(); }, this)
        ->setShortcut(QKeySequence::MoveToNextPage);
    add(QStringLiteral("actLast"), QStringLiteral("末页"), [this] { lastPage(); }, this);
    add(QStringLiteral("actFind"), QStringLiteral("查找"), [this] { find(); }, this)
        ->setShortcut(QKeySequence::Find);
    bar->addSeparator();
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("ZoomBox"));
    // Each entry carries its scale as item data, 0.5 to 2.0. The two negative values ask
    // zoomChosen to fit the page width or the whole page.
    for (int z : {50, 75, 100, 125, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    m_zoomBox->addItem(QStringLiteral("页宽"), -1.0);
    m_zoomBox->addItem(QStringLiteral("整页"), -2.0);
    // Index 2 is 100%, matching m_zoom's default of 1.0. It is set before currentIndexChanged is
    // connected, so it triggers no render here.
    m_zoomBox->setCurrentIndex(2);
    bar->addWidget(m_zoomBox);
    bar->addSeparator();
    add(QStringLiteral("actClose"), QStringLiteral("关闭"), [this] { accept(); }, this);

    m_view = new QLabel;
    m_view->setObjectName(QStringLiteral("PageView"));
    m_view->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);

    // The template's problems stay in sight while the user decides whether to print.
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("ProblemLabel"));
    m_problems->setWordWrap(true);
    m_problems->setContentsMargins(6, 3, 6, 3);
    m_problems->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_problems->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll);
    layout->addWidget(m_problems);
    showProblems();

    // The spin box counts from 1 and the page index from 0.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, &ReportPreview::zoomChosen);
    render();
}

// Shows at most the first three warnings inline, plus "……" when there are more, and puts the full
// list, one per line, in the tooltip. With five warnings the label gives the count 5, three
// warnings and the ellipsis. With no warnings the label is cleared and hidden.
void ReportPreview::showProblems()
{
    const QStringList &w = m_doc.warnings;
    m_problems->setVisible(!w.isEmpty());
    if (w.isEmpty()) {
        m_problems->clear();
        return;
    }
    QStringList shown = w.mid(0, 3);
    if (w.size() > shown.size())
        shown << QStringLiteral("……");
    m_problems->setText(QStringLiteral("打印格式有 %1 处问题（出错处印为“#错误”）：%2")
                            .arg(w.size())
                            .arg(shown.join(QStringLiteral("；"))));
    m_problems->setToolTip(w.join(QLatin1Char('\n')));
}

void ReportPreview::pageSetup()
{
    if (!m_doc.relayout)
        return;
    // The dialog starts from the template's page settings, or from defaults when the document
    // holds no template.
    PageSetupDialog dialog(m_doc.layout ? m_doc.layout->page : PageSetup(), this);
    if (dialog.exec() == QDialog::Accepted)
        applyPageSetup(dialog.pageSetup());
}

void ReportPreview::applyPageSetup(const PageSetup &page)
{
    // A page setup that reports a problem is ignored and the current layout stays.
    if (!m_doc.relayout || !page.problem().isEmpty())
        return;
    m_doc = m_doc.relayout(page);
    // The new layout may have fewer pages: being on index 7 of 10 pages and relaying out to 4
    // pages leaves index 3, or 0 when there are none.
    m_page = std::clamp(m_page, 0, std::max(0, m_doc.pageCount() - 1));
    {
        // Blocking the spin box keeps setRange/setValue from calling showPage, which would skip
        // rendering when the index is unchanged; render runs once below instead.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setRange(1, std::max(1, m_doc.pageCount()));
        m_pageBox->setValue(m_page + 1);
    }
    m_pageCount->setText(QStringLiteral(" / %1 ").arg(m_doc.pageCount()));
    showProblems();
    render();
}

void ReportPreview::showPage(int page)
{
    // Requests outside the document, such as previousPage on the first page or lastPage with no
    // pages, land on the nearest valid index.
    page = std::clamp(page, 0, std::max(0, m_doc.pageCount() - 1));
    // Repainting is skipped only when this page is already drawn. An empty pixmap means nothing
    // has been rendered yet, so rendering still runs.
    if (page == m_page && !m_view->pixmap().isNull())
        return;
    m_page = page;
    // The blocker stops the spin box update from re-entering showPage through valueChanged.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(page + 1);
    render();
}

void ReportPreview::setZoom(double zoom)
{
    // Keeps zoom between 10% and 800%; a fit mode in a viewport smaller than its 20-pixel margin
    // would otherwise give zero or a negative scale.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    render();
}

void ReportPreview::zoomChosen(int index)
{
    // Fixed percentages pass straight through. -1 fits the paper width and -2 fits the whole sheet
    // into the viewport less 20 pixels, using screen dots per mm. For example, 210 mm paper at 96
    // dpi is about 794 px wide, so an 814 px viewport gives a zoom of about 1.0.
    const double z = m_zoomBox->itemData(index).toDouble();
    const QSizeF mm = m_doc.paperSize();
    const double dpmm = logicalDpiX() / 25.4;
    const QSize area = m_scroll->viewport()->size() - QSize(20, 20);
    if (z == -1.0)
        setZoom(area.width() / (mm.width() * dpmm));
    else if (z == -2.0)
        setZoom(std::min(area.width() / (mm.width() * dpmm), area.height() / (mm.height() * dpmm)));
    else
        setZoom(z);
}

// Renders only the current page, at screen dpi × zoom × device pixel ratio. The image is then
// tagged with that ratio so it shows at logical size but sharp on high-density screens. With no
// pages the label shows a message instead.
void ReportPreview::render()
{
    if (m_doc.pageCount() == 0) {
        m_view->setText(QStringLiteral("没有可打印的内容"));
        return;
    }
    const double dpi = logicalDpiX() * m_zoom * devicePixelRatioF();
    QImage img = renderPage(m_doc, m_page, dpi);
    img.setDevicePixelRatio(devicePixelRatioF());
    m_view->setPixmap(QPixmap::fromImage(img));
}

// The printer starts with the document's paper and all pages selected, and the dialog limits
// choices to existing pages. printDocument reads the chosen range back from the printer.
void ReportPreview::printWithDialog()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(documentPageLayout(m_doc));
    printer.setFromTo(1, m_doc.pageCount());
    QPrintDialog dlg(&printer, this);
    dlg.setMinMax(1, m_doc.pageCount());
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!printDocument(m_doc, &printer, &error))
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
}

void ReportPreview::saveAsPdf()
{
    // Suggests the title, or a default name when the title is empty, as the file name. An empty
    // path returns without writing anything.
    const QString path = Prompt::instance().saveFile(
        QStringLiteral("保存为PDF"),
        (m_doc.title.isEmpty() ? QStringLiteral("报表") : m_doc.title) + QStringLiteral(".pdf"),
        QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!exportPdf(m_doc, path, &error))
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
}

// The last searched text is offered again. A cancelled or blank entry searches nothing and returns
// false.
bool ReportPreview::find()
{
    bool ok = false;
    const QString text = Prompt::instance().text(QStringLiteral("查找"), QStringLiteral("查找内容："),
                                                 m_lastFind, &ok).trimmed();
    if (!ok || text.isEmpty())
        return false;
    return findText(text);
}

bool ReportPreview::findText(const QString &text)
{
    const int pages = m_doc.pageCount();
    // A new text starts on the page shown; the same text again goes on to the next one.
    const int start = text.compare(m_lastFind, Qt::CaseInsensitive) == 0 ? m_page + 1 : m_page;
    m_lastFind = text;
    // Visits every page once from `start`, wrapping with modulo. With 5 pages, on index 3 and the
    // same text, it checks 4, 0, 1, 2, 3. With no pages it goes straight to the not-found message.
    for (int i = 0; i < pages; ++i) {
        const int p = (start + i) % pages;
        for (const QString &t : m_doc.texts(p)) {
            if (t.contains(text, Qt::CaseInsensitive)) {
                showPage(p);
                return true;
            }
        }
    }
    ShowMsg(QStringLiteral("没有找到“%1”。").arg(text));
    return false;
}

} // namespace report
