#pragma once

#include "reporttemplate.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QFont;

namespace report {

// The bars of one barcode, made by libzint, in its own module units.
struct BarcodeSymbol {
    bool valid = false;
    QString error;       // why the data could not be encoded
    QString text;        // human-readable text (with the check digit)
    double width = 0;
    double height = 0;
    QList<QRectF> bars;
};

BarcodeSymbol encodeBarcode(BarcodeType type, const QString &data);

// 13 ASCII digits whose last is the EAN check digit of the first twelve.
bool isValidEan13(const QString &data);
// The symbology a barcode of `type` is drawn in for `data` (Auto decided; the others as they are).
BarcodeType resolvedBarcodeType(BarcodeType type, const QString &data);

// The text printed with a symbol: its data, or for a faulty one without data "条码为空".
QString barcodePrintedText(const BarcodeSymbol &symbol);

// Draws the bars stretched over `target`, with the text under them when `showText`; an
// invalid symbol draws its data crossed out so the fault shows on paper.
void paintBarcode(QPainter &painter, const QRectF &target, const BarcodeSymbol &symbol,
                  bool showText, const QFont &font);

// A picture of the barcode, for the designer and for checks.
QImage barcodeImage(BarcodeType type, const QString &data, const QSize &size, bool showText);

bool barcodeLibraryAvailable();

} // namespace report
