#include "barcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#if __has_include(<zint.h>)
#include <zint.h>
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

bool isValidEan13(const QString &data)
{
    if (data.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        const QChar c = data.at(i);
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        if (i < 12)
            sum += (c.unicode() - '0') * (i % 2 ? 3 : 1);
    }
    return (10 - sum % 10) % 10 == data.at(12).unicode() - '0';
}

BarcodeType resolvedBarcodeType(BarcodeType type, const QString &data)
{
    if (type != BarcodeType::Auto)
        return type;
    return isValidEan13(data.trimmed()) ? BarcodeType::Ean13 : BarcodeType::Code128;
}

BarcodeSymbol encodeBarcode(BarcodeType type, const QString &data)
{
    BarcodeSymbol s;
    const QString d = data.trimmed();
    type = resolvedBarcodeType(type, d);
    if (d.isEmpty()) {
        s.error = QStringLiteral("条码为空");
        return s;
    }
    auto allDigits = [&d] {
        for (QChar c : d) {
            if (!c.isDigit() || c.unicode() > 127)
                return false;
        }
        return true;
    };
    if ((type == BarcodeType::Ean13 && (!allDigits() || (d.size() != 12 && d.size() != 13)))
        || (type == BarcodeType::Ean8 && (!allDigits() || (d.size() != 7 && d.size() != 8)))) {
        s.error = QStringLiteral("条码位数不对：%1").arg(d);
        return s;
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
    sym->show_hrt = 0;
    sym->input_mode = UNICODE_MODE;
    QByteArray bytes = d.toUtf8();
    // A 12- or 7-digit number gets its check digit computed rather than checked.
    if ((type == BarcodeType::Ean13 && d.size() == 12) || (type == BarcodeType::Ean8 && d.size() == 7))
        sym->symbology = BARCODE_EANX;
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym, reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), 0);
    if (rc >= ZINT_ERROR || !sym->vector) {
        s.error = QStringLiteral("条码无法生成：%1（%2）").arg(d, QString::fromUtf8(sym->errtxt));
        ZBarcode_Delete(sym);
        return s;
    }
    s.width = sym->vector->width;
    s.height = sym->vector->height;
    for (zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        s.bars << QRectF(r->x, r->y, r->width, r->height);
    s.text = QString::fromUtf8(reinterpret_cast<const char *>(sym->text));
    if (s.text.isEmpty())
        s.text = d;
    s.valid = !s.bars.isEmpty() && s.width > 0 && s.height > 0;
    ZBarcode_Delete(sym);
    if (!s.valid)
        s.error = QStringLiteral("条码无法生成：%1").arg(d);
#else
    s.error = QStringLiteral("条码库不可用");
    s.text = d;
#endif
    return s;
}

void paintBarcode(QPainter &painter, const QRectF &target, const BarcodeSymbol &symbol,
                  bool showText, const QFont &font)
{
    painter.save();
    painter.setFont(font);
    const QFontMetricsF fm(font, painter.device());
    const double textHeight = showText ? fm.height() : 0;
    QRectF barsRect = target.adjusted(0, 0, 0, -textHeight);
    if (!symbol.valid) {
        painter.setPen(Qt::black);
        painter.drawRect(target);
        painter.drawLine(target.topLeft(), target.bottomRight());
        painter.drawText(target, Qt::AlignCenter, symbol.text.isEmpty() ? symbol.error : symbol.text);
        painter.restore();
        return;
    }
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
        painter.drawText(QRectF(target.x(), barsRect.bottom(), target.width(), textHeight),
                         Qt::AlignHCenter | Qt::AlignTop, symbol.text);
    }
    painter.restore();
}

QImage barcodeImage(BarcodeType type, const QString &data, const QSize &size, bool showText)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(std::max(8, size.height() / 8));
    // A quiet zone round the bars so that scanners find their edges.
    const int quiet = size.width() / 10;
    paintBarcode(p, QRectF(quiet, quiet / 2.0, size.width() - 2 * quiet, size.height() - quiet),
                 encodeBarcode(type, data), showText, f);
    return img;
}

} // namespace report
