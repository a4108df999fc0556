/*
 * Paints laid-out pages. units scales each item's millimetre rectangle to hundredths of a
 * millimetre, and paintPage scales the painter so those units land on device dots; one drawing
 * path thus serves screen images, PDF files and printers. paintItem dispatches on the item kind:
 * text inside its padding, frames side by side, lines corner to corner, pictures optionally
 * centred at their aspect ratio, and barcodes. renderPage, exportPdf and printDocument each
 * prepare a device and call paintPage per page. The PDF outputs then rewrite the file's text
 * mapping from the texts and fonts that printedTexts collects.
 */
#include "reportrenderer.h"

#include "pdftextmap.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace report {

namespace {

// A 10 × 5 mm rect at (20, 30) becomes 1000 × 500 units at (2000, 3000).
QRectF units(const QRectF &mm)
{
    return QRectF(mm.x() * unitsPerMm, mm.y() * unitsPerMm, mm.width() * unitsPerMm,
                  mm.height() * unitsPerMm);
}

QPen framePen(const ReportObject &o)
{
    QPen pen(o.color);
    // Width has a 0.05 mm floor, so a zero or negative line width still draws 5 units wide.
    pen.setWidthF(std::max(0.05, o.lineWidth) * unitsPerMm);
    pen.setStyle(o.lineStyle);
    // Solid lines get square caps, which reach half the width past each end so frame sides meet at
    // corners. Other styles keep flat caps.
    pen.setCapStyle(o.lineStyle == Qt::SolidLine ? Qt::SquareCap : Qt::FlatCap);
    return pen;
}

// Fills the background, then draws the text inset by the padding, and draws the frame last so the
// border lies over both.
void paintText(QPainter &p, const PageItem &it)
{
    const ReportObject &o = *it.style;
    const QRectF r = units(it.rect);
    if (o.background.isValid())
        p.fillRect(r, o.background);
    if (!it.text.isEmpty()) {
        p.setFont(reportFont(o));
        p.setPen(o.color);
        const QRectF inner = r.adjusted(textPaddingX * unitsPerMm, textPaddingY * unitsPerMm,
                                        -textPaddingX * unitsPerMm, -textPaddingY * unitsPerMm);
        p.drawText(inner, int(o.alignment) | (o.wordWrap ? Qt::TextWordWrap : 0), it.text);
    }
    if (o.frame) {
        p.setPen(framePen(o));
        drawFrame(p, r, o.frame);
    }
}

void paintItem(QPainter &p, const PageItem &it)
{
    // Items without a style are skipped, since every kind reads its look from the style.
    if (!it.style)
        return;
    const ReportObject &o = *it.style;
    switch (it.kind) {
    case ObjectKind::Text:
        paintText(p, it);
        break;
    case ObjectKind::Line:
        p.setPen(framePen(o));
        // A line runs from its rectangle's top left to bottom right, so a horizontal line is a
        // rectangle of zero height.
        p.drawLine(units(it.rect).topLeft(), units(it.rect).bottomRight());
        break;
    case ObjectKind::Rect:
        p.setPen(framePen(o));
        p.setBrush(o.background.isValid() ? QBrush(o.background) : QBrush(Qt::NoBrush));
        p.drawRect(units(it.rect));
        // Resets the brush so later shapes on the page are not filled with this colour.
        p.setBrush(Qt::NoBrush);
        break;
    case ObjectKind::Picture: {
        if (it.image.isNull())
            break;
        QRectF target = units(it.rect);
        // Scales the image to fit and centres it. A 200 × 100 image in a 4000 × 4000 target
        // becomes 4000 × 2000, placed 1000 units down.
        if (o.keepAspect) {
            QSizeF s = QSizeF(it.image.size()).scaled(target.size(), Qt::KeepAspectRatio);
            target = QRectF(target.x() + (target.width() - s.width()) / 2,
                            target.y() + (target.height() - s.height()) / 2, s.width(), s.height());
        }
        p.drawImage(target, it.image);
        break;
    }
    case ObjectKind::Barcode:
        if (it.barcode)
            paintBarcode(p, units(it.rect), *it.barcode, o.showText, reportFont(o));
        break;
    }
}

// What the document prints, with the fonts it prints it in.
QList<PrintedText> printedTexts(const ReportDocument &doc)
{
    QList<PrintedText> out;
    for (const ReportPage &page : doc.pages) {
        for (const PageItem &it : page.items) {
            if (!it.style)
                continue;
            // A barcode contributes the text its symbol prints rather than its raw data.
            if (it.kind == ObjectKind::Text && !it.text.isEmpty())
                out << PrintedText{reportFont(*it.style), it.text};
            else if (it.kind == ObjectKind::Barcode && it.barcode)
                out << PrintedText{reportFont(*it.style), barcodePrintedText(*it.barcode)};
        }
    }
    return out;
}

} // namespace

// Each set bit draws one side with the painter's current pen, independently of the others, so a
// corner shared by two sides is drawn twice.
void drawFrame(QPainter &painter, const QRectF &rect, int frame)
{
    if (frame & FrameLeft)
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
    if (frame & FrameTop)
        painter.drawLine(rect.topLeft(), rect.topRight());
    if (frame & FrameRight)
        painter.drawLine(rect.topRight(), rect.bottomRight());
    if (frame & FrameBottom)
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

void paintPage(QPainter &painter, const ReportDocument &doc, int page, double dotsPerMmX,
               double dotsPerMmY)
{
    // An index outside the document paints nothing.
    if (page < 0 || page >= doc.pages.size())
        return;
    // save/restore keeps the scale and hints from leaking into the caller's painter, which goes on
    // to paint other pages.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // At 600 dpi, 23.62 dots per mm, one unit becomes about 0.236 dots.
    painter.scale(dotsPerMmX / unitsPerMm, dotsPerMmY / unitsPerMm);
    for (const PageItem &it : doc.pages[page].items)
        paintItem(painter, it);
    painter.restore();
}

QImage renderPage(const ReportDocument &doc, int page, double dpi)
{
    // Pixel size is paper mm × dots per mm, rounded: A4 at 96 dpi gives 794 × 1123. The white fill
    // stands for the paper, and the stored resolution gives the image its real printed size.
    const QSizeF mm = doc.paperSize();
    const double dpmm = dpi / 25.4;
    QImage img(QSize(qRound(mm.width() * dpmm), qRound(mm.height() * dpmm)),
               QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(qRound(dpmm * 1000));
    img.setDotsPerMeterY(qRound(dpmm * 1000));
    QPainter p(&img);
    paintPage(p, doc, page, dpmm, dpmm);
    return img;
}

QPageLayout documentPageLayout(const ReportDocument &doc)
{
    // Margins are zero because item rectangles are measured from the sheet's corner. A custom size
    // is built from its millimetres and ignores the landscape flag.
    const PageSetup setup = doc.layout ? doc.layout->page : PageSetup();
    QPageSize size = setup.sizeId == QPageSize::Custom
                         ? QPageSize(setup.paperSize(), QPageSize::Millimeter)
                         : QPageSize(setup.sizeId);
    const bool landscape = setup.sizeId != QPageSize::Custom && setup.landscape;
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool exportPdf(const ReportDocument &doc, const QString &path, QString *error)
{
    QPdfWriter writer(path);
    // The painter's dots per mm below are derived from this resolution.
    writer.setResolution(600);
    writer.setPageLayout(documentPageLayout(doc));
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("brelno"));
    QPainter p;
    if (!p.begin(&writer)) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    const double dpmm = writer.resolution() / 25.4;
    for (int i = 0; i < doc.pageCount(); ++i) {
        // Each page after the first starts a new PDF page.
        if (i > 0)
            writer.newPage();
        paintPage(p, doc, i, dpmm, dpmm);
    }
    if (!p.end())
        return false;
    // Searching and copying the text must give the characters printed.
    if (!fixPdfTextMapping(path, textMappingRepairs(printedTexts(doc))))
        qWarning("brelno: the text of %s could not be made searchable", qPrintable(path));
    return true;
}

bool printDocument(const ReportDocument &doc, QPrinter *printer, QString *error)
{
    // Full-page mode puts the painter's origin at the paper corner, matching the zero margins and
    // the items' coordinates.
    printer->setFullPage(true);
    printer->setPageLayout(documentPageLayout(doc));
    printer->setDocName(doc.title);
    int from = 1;
    int to = doc.pageCount();
    // Only an explicit page range narrows the output; otherwise every page prints. A missing end
    // means the last page, and the end is capped at the page count, so 3–99 of 5 pages prints 3 to
    // 5.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = std::max(1, printer->fromPage());
        to = std::min(to, printer->toPage() > 0 ? printer->toPage() : to);
    }
    QPainter p;
    if (!p.begin(printer)) {
        if (error)
            *error = QStringLiteral("打印机无法使用：%1").arg(printer->printerName());
        return false;
    }
    // X and Y are scaled separately because a printer's two resolutions can differ.
    const double dpmmX = printer->logicalDpiX() / 25.4;
    const double dpmmY = printer->logicalDpiY() / 25.4;
    for (int i = from; i <= to; ++i) {
        if (i > from)
            printer->newPage();
        paintPage(p, doc, i - 1, dpmmX, dpmmY);
    }
    if (!p.end())
        return false;
    // When printing to a PDF file, the text mapping is repaired as in exportPdf; the result of the
    // repair is not checked.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        fixPdfTextMapping(printer->outputFileName(), textMappingRepairs(printedTexts(doc)));
    return true;
}

} // namespace report
