/*
 * Stores the label-scale barcode layout in section CZ and cuts a scanned entry into goods code,
 * quantity, price and amount by it. Each position is a 1-based "start,length" text. cut checks
 * that text and the entry's length, and impliedNumber turns the digit run into a decimal by
 * putting a point after a fixed count of whole digits. parseWeighedBarcode checks the layout
 * first, then fills only the parts whose position is set, stopping at the first failure with its
 * message.
 */
#include "scalebarcode.h"

#include "inifile.h"

namespace {
const QString section = QString::fromLatin1(ScaleBarcodeLayout::Section);

// The digits of a part with `whole` digits before the implied point.
std::optional<Decimal> impliedNumber(const QString &digits, int whole)
{
    // Only ASCII 0-9 pass; other Unicode digits are refused by the code-point test.
    for (const QChar c : digits)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    // With whole 2 the digits "01234" become "01.234"; with whole 3, "01250" becomes "012.50".
    const QString text = digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
    return Decimal::parse(text);
}

bool cut(const QString &entry, const QString &position, const QString &what, QString *part,
         QString *error)
{
    const auto span = parseBarcodeSpan(position);
    if (!span) {
        *error = QStringLiteral("电子秤设置中的%1“%2”不是“起始位,长度”的格式，请到电子秤设置中修改！")
                     .arg(what, position);
        return false;
    }
    // Example: "8,6" takes indexes 7..12 and so needs 13 characters; a 12-character entry fails
    // here.
    if (span->start - 1 + span->length > entry.size()) {
        *error = QStringLiteral("条码“%1”太短，取不到%2（第%3位起%4位）！")
                     .arg(entry, what)
                     .arg(span->start)
                     .arg(span->length);
        return false;
    }
    *part = entry.mid(span->start - 1, span->length);
    return true;
}
} // namespace

ScaleBarcodeLayout ScaleBarcodeLayout::read(const IniFile &ini)
{
    ScaleBarcodeLayout l;
    l.flag = ini.readString(section, QStringLiteral("BZ"));
    l.code = ini.readString(section, QStringLiteral("TM"));
    l.quantity = ini.readString(section, QStringLiteral("SL"));
    l.price = ini.readString(section, QStringLiteral("DJ"));
    l.amount = ini.readString(section, QStringLiteral("JE"));
    return l;
}

bool ScaleBarcodeLayout::write(IniFile &ini) const
{
    // The five writes form one update, and the result is whether endUpdate succeeded.
    ini.beginUpdate();
    ini.writeString(section, QStringLiteral("BZ"), flag);
    ini.writeString(section, QStringLiteral("TM"), code);
    ini.writeString(section, QStringLiteral("SL"), quantity);
    ini.writeString(section, QStringLiteral("DJ"), price);
    ini.writeString(section, QStringLiteral("JE"), amount);
    return ini.endUpdate();
}

QString ScaleBarcodeLayout::effectiveFlag() const
{
    return flag.isEmpty() ? QString::fromLatin1(DefaultFlag) : flag;
}

bool ScaleBarcodeLayout::matches(const QString &entry) const
{
    const QString f = effectiveFlag();
    // An empty entry, or a flag longer than two characters, never matches; otherwise the entry's
    // first characters are compared exactly, case included.
    if (f.size() > 2 || entry.isEmpty())
        return false;
    return entry.left(f.size()) == f;
}

std::optional<BarcodeSpan> parseBarcodeSpan(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    BarcodeSpan s { parts[0].trimmed().toInt(&ok1), parts[1].trimmed().toInt(&ok2) };
    if (!ok1 || !ok2 || s.start < 1 || s.length < 1)
        return std::nullopt;
    return s;
}

std::optional<WeighedBarcode> parseWeighedBarcode(const ScaleBarcodeLayout &layout,
                                                  const QString &entry, QString *error)
{
    QString scratch;
    // Callers may pass no error pointer; the messages then go to a local string.
    if (!error)
        error = &scratch;
    if (layout.code.trimmed().isEmpty()) {
        *error = QStringLiteral("电子秤设置中没有商品条码位，无法识别称重条码！");
        return std::nullopt;
    }
    // Without a quantity or an amount the line would have nothing to price it by.
    if (layout.quantity.trimmed().isEmpty() && layout.amount.trimmed().isEmpty()) {
        *error = QStringLiteral("电子秤设置中商品数量位和商品金额位都为空，无法识别称重条码！");
        return std::nullopt;
    }
    WeighedBarcode b;
    if (!cut(entry, layout.code, QStringLiteral("商品条码位"), &b.code, error))
        return std::nullopt;

    struct Part
    {
        const QString &position;
        const char *what;
        int whole;
        std::optional<Decimal> *target;
    };
    // The whole-digit counts give three decimals to the quantity and two to price and amount; a
    // part whose position is empty is skipped and keeps its target empty.
    const Part parts[] = {
        { layout.quantity, "商品数量位", 2, &b.quantity },
        { layout.price, "商品单价位", 3, &b.price },
        { layout.amount, "商品金额位", 3, &b.amount },
    };
    for (const Part &p : parts) {
        if (p.position.trimmed().isEmpty())
            continue;
        const QString what = QString::fromUtf8(p.what);
        QString digits;
        if (!cut(entry, p.position, what, &digits, error))
            return std::nullopt;
        *p.target = impliedNumber(digits, p.whole);
        if (!*p.target) {
            *error = QStringLiteral("条码“%1”的%2“%3”不是数字！").arg(entry, what, digits);
            return std::nullopt;
        }
    }
    return b;
}
