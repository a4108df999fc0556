/*
 * Reads the receipt layout from its INI file, fills each layout line's bracketed placeholders from
 * a bill, and turns the lines into GBK bytes for the printer. expandReceiptLine looks each name up
 * in valueOf and pads the value with PadText when a width is given. renderTextReceipt runs it over
 * the title, each bill line and the footer, and printTextReceipt passes the bytes to RawOutput. A
 * width that is not an integer stops the whole receipt with a message.
 */
#include "textreceipt.h"

#include "apppaths.h"
#include "inifile.h"
#include "pinyin.h"
#include "rawoutput.h"
#include "textroutines.h"

#include <QDir>

namespace {
QStringList sectionLines(const IniFile &ini, const QString &section, const QString &prefix)
{
    bool ok = false;
    // A Count that is missing or not an integer gives no lines; otherwise the keys prefix0 to
    // prefix(Count-1) are read, for example D0 and D1 for a Count of 2.
    const int count = ini.readString(section, QStringLiteral("Count")).trimmed().toInt(&ok);
    QStringList lines;
    for (int i = 0; ok && i < count; ++i)
        lines << ini.readString(section, prefix + QString::number(i));
    return lines;
}

QString money(const Decimal &v)
{
    // Money values print with two decimals, halves rounded away from zero.
    return v.toString(2, Decimal::Rounding::HalfAwayFromZero);
}

enum class Align { Left, Right };

struct Value
{
    QString text;
    Align align = Align::Left;
};

std::optional<Value> valueOf(const QString &name, const TextReceiptBill &bill, int lineIndex)
{
    // An index outside the bill's lines, such as the footer's 0 on a bill without lines, reads
    // from a default-built line.
    const TextReceiptLine *line =
        lineIndex >= 0 && lineIndex < bill.lines.size() ? &bill.lines.at(lineIndex) : nullptr;
    static const TextReceiptLine empty;
    if (!line)
        line = &empty;
    // Names are compared exactly, case included: "QK" and "JF" are upper case, the rest lower
    // case.
    if (name == QLatin1String("id"))
        return Value { bill.id };
    if (name == QLatin1String("now"))
        return Value { bill.now.toString(QStringLiteral("yyyy/M/d H:mm:ss")) };
    if (name == QLatin1String("czybm"))
        return Value { bill.czybm };
    if (name == QLatin1String("khbm"))
        return Value { bill.khbm };
    if (name == QLatin1String("khmc"))
        return Value { bill.khmc };
    if (name == QLatin1String("spbm"))
        return Value { line->spbm };
    if (name == QLatin1String("spmc"))
        return Value { line->spmc };
    // Numbers are right-aligned when padded, texts left-aligned.
    if (name == QLatin1String("sl"))
        return Value { line->sl.toString(), Align::Right };
    if (name == QLatin1String("dj"))
        return Value { money(line->dj), Align::Right };
    if (name == QLatin1String("je"))
        return Value { money(line->je), Align::Right };
    if (name == QLatin1String("bz"))
        return Value { line->bz };
    if (name == QLatin1String("zje"))
        return Value { money(bill.zje), Align::Right };
    if (name == QLatin1String("ss"))
        return Value { money(bill.ss), Align::Right };
    if (name == QLatin1String("QK"))
        return Value { money(bill.qk), Align::Right };
    if (name == QLatin1String("JF"))
        return Value { bill.jf };
    return std::nullopt;
}

QByteArray gbkBytes(const QString &text)
{
    QByteArray out;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is converted as one character, so a character outside the BMP gets a
        // single GBK lookup.
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString ch = text.mid(i, n);
        if (ch.at(0).unicode() < 0x80) {
            out += char(ch.at(0).unicode());
        } else {
            const QByteArray b = Pinyin::toGbk(ch);
            // A character with no GBK bytes prints as "?", so one unconvertible character costs
            // one byte.
            out += b.isEmpty() ? QByteArray("?") : b;
        }
        i += n;
    }
    return out;
}
} // namespace

TextReceiptLayout TextReceiptLayout::read(const QString &path)
{
    const IniFile ini(path);
    TextReceiptLayout l;
    l.title = sectionLines(ini, QStringLiteral("Title"), QStringLiteral("T"));
    l.data = sectionLines(ini, QStringLiteral("Data"), QStringLiteral("D"));
    l.footer = sectionLines(ini, QStringLiteral("Footer"), QStringLiteral("F"));
    return l;
}

QString TextReceiptLayout::defaultPath()
{
    return QDir(AppPaths::printFormatDir()).filePath(QStringLiteral("xpjlt.piv"));
}

std::optional<QString> expandReceiptLine(const QString &layoutLine, const TextReceiptBill &bill,
                                         int lineIndex, QString *error)
{
    QString out;
    int pos = 0;
    while (pos < layoutLine.size()) {
        const int open = layoutLine.indexOf(QLatin1Char('['), pos);
        // "a]b[c" is copied whole, since no ']' follows its '['.
        const int close = open < 0 ? -1 : layoutLine.indexOf(QLatin1Char(']'), open + 1);
        if (open < 0 || close < 0) {
            out += layoutLine.mid(pos);
            break;
        }
        out += layoutLine.mid(pos, open - pos);
        const QString inside = layoutLine.mid(open + 1, close - open - 1);
        const int comma = inside.indexOf(QLatin1Char(','));
        const QString name = (comma < 0 ? inside : inside.left(comma)).trimmed();
        int width = 0;
        // Example: "[spmc,16]" passes 16 and "L" to PadText; "[je]", or a width of 0 or less,
        // inserts the value unpadded.
        if (comma >= 0) {
            const QString widthText = inside.mid(comma + 1).trimmed();
            bool ok = false;
            width = widthText.toInt(&ok);
            if (!ok) {
                if (error)
                    *error = QStringLiteral("小票格式中“[%1]”的宽度“%2”不是整数！").arg(inside, widthText);
                return std::nullopt;
            }
        }
        const std::optional<Value> value = valueOf(name, bill, lineIndex);
        if (!value)
            out += name;   // an unknown name prints as itself
        else if (width <= 0)
            out += value->text;
        else
            out += PadText(value->text, width,
                           value->align == Align::Left ? QStringLiteral("L") : QStringLiteral("R"));
        pos = close + 1;
    }
    return out;
}

std::optional<QByteArray> renderTextReceipt(const TextReceiptLayout &layout,
                                            const TextReceiptBill &bill, QString *error)
{
    QByteArray bytes("\x1c\x26", 2);
    auto add = [&](const QStringList &lines, int lineIndex) {
        for (const QString &l : lines) {
            const auto text = expandReceiptLine(l, bill, lineIndex, error);
            if (!text)
                return false;
            bytes += gbkBytes(*text);
            bytes += "\r\n";
        }
        return true;
    };
    if (!add(layout.title, bill.currentLine))
        return std::nullopt;
    for (int i = 0; i < bill.lines.size(); ++i)
        if (!add(layout.data, i))
            return std::nullopt;
    if (!add(layout.footer, 0))
        return std::nullopt;
    bytes += QByteArray("\x1c\x2e", 2);
    return bytes;
}

bool printTextReceipt(const QString &portName, const TextReceiptLayout &layout,
                      const TextReceiptBill &bill, QString *error)
{
    const auto bytes = renderTextReceipt(layout, bill, error);
    if (!bytes)
        return false;
    // Nothing is sent when rendering fails; the render's message stays in error.
    return RawOutput::send(portName, *bytes, error);
}
