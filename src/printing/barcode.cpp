/*
 * Turns barcode data into a symbol of bar rectangles and draws it, or draws a crossed-out box when
 * the data cannot be encoded. encodeBarcode resolves Auto to EAN-13 or Code 128 and checks the EAN
 * digits, length and check digit itself. It then passes the data to zint when zint was found at
 * build time and copies out its vector rectangles. paintBarcode scales those rectangles into a
 * target with optional text below, and barcodeImage wraps both into a white picture. Each failure
 * leaves a message in the symbol's error and keeps the trimmed data as its text.
 */
#include "barcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#if __has_include(<zint.h>)
#include <zint.h>
// Set only when the zint header is found at build time; without it, data that passes the EAN
// checks still ends with the library-unavailable error.
#define BRELNO_HAVE_ZINT 1
#endif

namespace report {

bool barcodeLibraryAvailable()
{
#ifdef BRELNO_HAVE_ZINT
    return true;
#else
    return false;
#endif
}

namespace {

// The EAN check digit of the digits before it.
int eanCheckDigit(QStringView digits)
{
    // Worked case: twelve digits ending in 1 with the rest 0 give a sum of 3 (weight 3 on the
    // rightmost), so the check digit is (10 - 3) % 10 = 7.
    int sum = 0;
    // Weights 3 and 1 alternate from the rightmost digit before the check digit.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int d = digits.at(digits.size() - 1 - i).digitValue();
        sum += (i % 2 == 0) ? 3 * d : d;
    }
    // The outer % 10 turns a sum that is already a multiple of 10 into 0 rather than 10.
    return (10 - sum % 10) % 10;
}

} // namespace

bool isValidEan13(const QString &data)
{
    if (data.size() != 13)
        return false;
    for (const QChar c : data) {
        // Compares raw UTF-16 values, so only ASCII digits pass; digits of other scripts are
        // rejected.
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return eanCheckDigit(QStringView(data).left(12)) == data.at(12).unicode() - '0';
}

BarcodeType resolvedBarcodeType(BarcodeType type, const QString &data)
{
    if (type != BarcodeType::Auto)
        return type;
    // Under Auto a 12-digit number without its check digit fails this test and goes to Code 128,
    // since a valid EAN-13 needs all 13 digits.
    return isValidEan13(data.trimmed()) ? BarcodeType::Ean13 : BarcodeType::Code128;
}

BarcodeSymbol encodeBarcode(BarcodeType type, const QString &data)
{
    BarcodeSymbol s;
    const QString d = data.trimmed();
    // An invalid symbol still carries its data: the crossed box prints it for the reader.
    s.text = d;
    type = resolvedBarcodeType(type, d);
    if (d.isEmpty()) {
        s.error = QStringLiteral("条码为空");
        return s;
    }
    // isDigit also accepts digits of other scripts; the > 127 test keeps the EAN input to ASCII.
    auto allDigits = [&d] {
        for (QChar c : d) {
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        }
        return true;
    };
    const bool ean = type == BarcodeType::Ean13 || type == BarcodeType::Ean8;
    // Meaningful only when ean is true; Code 128 and Code 39 have no fixed length here.
    const int full = type == BarcodeType::Ean13 ? 13 : 8;
    if (ean && !allDigits()) {
        s.error = QStringLiteral("条码“%1”只能由数字组成（%2）").arg(d, barcodeTypeName(type));
        return s;
    }
    // For Ean13, 13 or 12 digits pass; 11 digits give the count error naming 13 and 12.
    if (ean && d.size() != full && d.size() != full - 1) {
        s.error = QStringLiteral("条码“%1”的位数不对：%2 条码要 %3 位（或不带校验位的 %4 位），这里是 %5 位")
                      .arg(d, barcodeTypeName(type))
                      .arg(full)
                      .arg(full - 1)
                      .arg(d.size());
        return s;
    }
    // Only a full-length code has its last digit checked here. For example, Ean8 "12345670"
    // passes, while "12345678" fails with expected 0.
    if (ean && d.size() == full) {
        const int expected = eanCheckDigit(QStringView(d).left(full - 1));
        if (d.at(full - 1).digitValue() != expected) {
            s.error = QStringLiteral("条码“%1”的校验位不对：最后一位应为 %2").arg(d).arg(expected);
            return s;
        }
    }
#ifdef BRELNO_HAVE_ZINT
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) {
        s.error = QStringLiteral("条码库不可用");
        return s;
    }
    switch (type) {
    case BarcodeType::Ean13:
    case BarcodeType::Ean8:
        // The _CHK variant takes the input as already carrying its check digit; shorter input is
        // switched to BARCODE_EANX below.
        sym->symbology = BARCODE_EANX_CHK;
        break;
    case BarcodeType::Code128:
    case BarcodeType::Auto:
        sym->symbology = BARCODE_CODE128;
        break;
    case BarcodeType::Code39:
        sym->symbology = BARCODE_CODE39;
        break;
    }
    // zint draws no text; paintBarcode draws symbol.text itself when asked.
    sym->show_hrt = 0;
    sym->input_mode = UNICODE_MODE;
    QByteArray bytes = d.toUtf8();
    // A 12- or 7-digit number gets its check digit computed rather than checked.
    if ((type == BarcodeType::Ean13 && d.size() == 12) || (type == BarcodeType::Ean8 && d.size() == 7))
        sym->symbology = BARCODE_EANX;
    // The data goes in as UTF-8 bytes, which UNICODE_MODE expects.
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym, reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), 0);
    // A missing vector is treated as a failure too, because the bars are read from it below.
    if (rc >= ZINT_ERROR || !sym->vector) {
        // The library's own words stay in the log; the shop reads the cause in its own.
        qInfo("brelno: barcode \"%s\" not made: %s", qPrintable(d), sym->errtxt);
        if (rc == ZINT_ERROR_TOO_LONG)
            s.error = QStringLiteral("条码“%1”太长，%2 条码放不下").arg(d, barcodeTypeName(type));
        else if (rc == ZINT_ERROR_INVALID_DATA)
            s.error = QStringLiteral("条码“%1”含有 %2 条码不能用的字符").arg(d, barcodeTypeName(type));
        else
            s.error = QStringLiteral("条码“%1”无法生成（%2）").arg(d, barcodeTypeName(type));
        // Freed on this path and after the copy below, so the symbol never outlives this function.
        ZBarcode_Delete(sym);
        return s;
    }
    s.width = sym->vector->width;
    s.height = sym->vector->height;
    // The rectangles are in zint's own vector units; paintBarcode later scales them to the target.
    for (zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        s.bars << QRectF(r->x, r->y, r->width, r->height);
    // zint's text can differ from the input, for example carrying the computed 13th digit when 12
    // were given.
    s.text = QString::fromUtf8(reinterpret_cast<const char *>(sym->text));
    if (s.text.isEmpty())
        s.text = d;
    // paintBarcode divides by width and height, so a symbol counts as valid only with bars and a
    // positive size.
    s.valid = !s.bars.isEmpty() && s.width > 0 && s.height > 0;
    ZBarcode_Delete(sym);
    if (!s.valid)
        s.error = QStringLiteral("条码“%1”无法生成（%2）").arg(d, barcodeTypeName(type));
#else
    s.error = QStringLiteral("条码库不可用");
#endif
    return s;
}

QString barcodePrintedText(const BarcodeSymbol &symbol)
{
    return symbol.valid || !symbol.text.isEmpty() ? symbol.text : QStringLiteral("条码为空");
}

void paintBarcode(QPainter &painter, const QRectF &target, const BarcodeSymbol &symbol,
                  bool showText, const QFont &font)
{
    painter.save();
    painter.setFont(font);
    const QFontMetricsF fm(font, painter.device());
    // Room for one text line is taken from the bottom only when showText is set; the bars get the
    // rest.
    const double textHeight = showText ? fm.height() : 0;
    QRectF barsRect = target.adjusted(0, 0, 0, -textHeight);
    if (!symbol.valid) {
        // A crossed box, and over its middle the whole faulty code on white, shrunk to fit,
        // so the label shows what is wrong and which goods it was.
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(target);
        painter.drawLine(target.topLeft(), target.bottomRight());
        painter.drawLine(target.bottomLeft(), target.topRight());
        const QString shown = barcodePrintedText(symbol);
        QFont f = font;
        // Keeps a 5% margin so the shrunk text does not touch the box's sides.
        const double room = target.width() * 0.95;
        const double natural = QFontMetricsF(f, painter.device()).horizontalAdvance(shown);
        // natural > 0 guards the division. For example, room 95 and natural 190 give a scale of
        // 0.5, so a 12 px font becomes 6 px, never below 1.
        if (natural > room && natural > 0) {
            const double scale = room / natural;
            if (f.pixelSize() > 0)
                f.setPixelSize(std::max(1, int(f.pixelSize() * scale)));
            else
                f.setPointSizeF(std::max(1.0, f.pointSizeF() * scale));
        }
        painter.setFont(f);
        const QFontMetricsF small(f, painter.device());
        // The white label is the text width plus 0.4 line heights of padding, capped at the
        // target's size, then centred.
        QRectF label(0, 0, std::min(target.width(), small.horizontalAdvance(shown) + small.height() * 0.4),
            std::min(target.height(), small.height()));
        label.moveCenter(target.center());
        painter.fillRect(label, Qt::white);
        painter.drawText(label, Qt::AlignCenter, shown);
        painter.restore();
        return;
    }
    // Each axis is stretched on its own: 95 units of symbol width over 190 px give 2 px per unit.
    const double sx = barsRect.width() / symbol.width;
    const double sy = barsRect.height() / symbol.height;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF &b : symbol.bars) {
        painter.drawRect(QRectF(barsRect.x() + b.x() * sx, barsRect.y() + b.y() * sy,
                                b.width() * sx, b.height() * sy));
    }
    if (showText) {
        painter.setPen(Qt::black);
        // The text row runs from the bottom of the bars to the bottom of the target.
        painter.drawText(QRectF(target.x(), barsRect.bottom(), target.width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignTop, symbol.text);
    }
    painter.restore();
}

QImage barcodeImage(BarcodeType type, const QString &data, const QSize &size, bool showText)
{
    // The white fill is what leaves the quiet zone and the gaps between bars white.
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f(QStringLiteral("Sans"));
    // The text size follows the image height, an eighth of it, but never below 8 px.
    f.setPixelSize(std::max(8, size.height() / 8));
    // A quiet zone round the bars so that scanners find their edges.
    const int quiet = size.width() / 10;
    paintBarcode(p, QRectF(quiet, quiet / 2.0, size.width() - 2 * quiet, size.height() - quiet),
                 encodeBarcode(type, data), showText, f);
    return img;
}

} // namespace report
