#pragma once

#include "reportengine.h"

#include <QImage>
#include <QPageLayout>

class QPainter;
class QPrinter;

namespace report {

// The sides of `rect` that `frame` names (FrameLeft, FrameTop, ...), with the painter's pen.
void drawFrame(QPainter &painter, const QRectF &rect, int frame);
// Paints one page on a painter whose origin is the paper's top left corner.
void paintPage(QPainter &painter, const ReportDocument &doc, int page, double dotsPerMmX,
               double dotsPerMmY);

// One page as a picture at `dpi` (preview, checks).
QImage renderPage(const ReportDocument &doc, int page, double dpi);

// The paper of the document, without margins (the template's margins are in the layout).
QPageLayout documentPageLayout(const ReportDocument &doc);

bool exportPdf(const ReportDocument &doc, const QString &path, QString *error = nullptr);

// Prints the pages the printer asks for (all by default) on an already set-up printer.
bool printDocument(const ReportDocument &doc, QPrinter *printer, QString *error = nullptr);

} // namespace report
