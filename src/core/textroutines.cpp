#include "textroutines.h"

#include "schema.h"
#include "database.h"
#include "prompt.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>

namespace {

const QString digitWords = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Unit of each integer position counted from the right: 元 拾 佰 仟 万 拾 佰 仟 亿 拾 佰 仟 万.
const QString unitWords = QStringLiteral("元拾佰仟万拾佰仟亿拾佰仟万");
constexpr int maxIntegerDigits = 13;

bool isBigUnit(QChar u)
{
    return u == u'元' || u == u'万' || u == u'亿';
}

QChar lastWord(const QString &s)
{
    return s.isEmpty() ? QChar() : s.back();
}

} // namespace

QString AmountInWords(const QVariant &amount)
{
    // Null is a bill without a total yet (零元整); text that is no number gives no words.
    bool ok = false;
    const Decimal value = Decimal::fromVariant(amount, &ok);
    return ok ? AmountInWords(value) : QString();
}

QString AmountInWords(const Decimal &value)
{
    if (!value.isValid())
        return {};
    // Bill totals have two decimals; taking the amount to fen first also keeps a fraction
    // such as .999 from becoming "100 fen".
    const Decimal amount = value.rounded(2, Decimal::Rounding::HalfEven);
    if (amount.isZero())
        return QStringLiteral("零元整");
    const QString sign = amount.isNegative() ? QStringLiteral("负") : QString();
    const Decimal abs = amount.abs();
    const QString integer = abs.integerPart().toString();
    if (integer.size() > maxIntegerDigits)
        return {};
    const int fen = int(((abs - abs.integerPart()) * Decimal(100)).toInt64());

    QString s;
    QChar prev; // digit word appended in the previous step (null when none)
    const int n = integer.size();
    for (int i = 0; i < n; ++i) {
        const int c = integer.at(i).unicode() - u'0';
        const int p = n - 1 - i;
        QChar w = digitWords.at(c);
        QChar u = unitWords.at(p);
        QChar last = lastWord(s);
        if (w == u'零') {
            if (last == u'零' || prev == u'零' || u == u'元')
                w = QChar();
            else if (u == u'万' || u == u'亿')
                w = QChar();
        }
        if (c == 0 && !isBigUnit(u))
            u = QChar();
        if (!u.isNull() && isBigUnit(u) && last == u'零' && c == 0) {
            s.chop(1);
            last = lastWord(s);
            if (u == u'元' && last == u'万')
                u = QChar();
            else if (u == u'万' && last == u'亿')
                u = QChar();
        }
        if (!w.isNull())
            s += w;
        if (!u.isNull())
            s += u;
        prev = w;
    }
    if (s.size() == 1)
        s.clear(); // only "元": an amount below one yuan

    if (fen < 10) {
        if (fen == 0)
            s += u'整';
        else
            s += QStringLiteral("零") + digitWords.at(fen) + QStringLiteral("分");
    } else {
        s += digitWords.at(fen / 10) + QStringLiteral("角");
        if (fen % 10 != 0)
            s += digitWords.at(fen % 10) + QStringLiteral("分");
    }
    return sign + s;
}

bool IsNumericText(const QString &text)
{
    int points = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (c == u'.')
            ++points;
        else if (c >= u'0' && c <= u'9')
            ++digits;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

bool IsDigitsText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c != u'.' && (c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

namespace {
// Characters (code points) with their byte widths.
struct Piece
{
    QString text;
    int bytes;
};

// The bytes the character takes once encoded for the printer: two for a Chinese character,
// one for what GBK writes as a single byte (the euro sign) or cannot write at all ("?").
int gbkBytes(const QString &character)
{
    if (character.size() == 1 && character.at(0).unicode() < 0x80)
        return 1;
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return 2;
    return qMax(1, int(QByteArray(encoder.encode(character)).size()));
}

QList<Piece> pieces(const QString &text)
{
    QList<Piece> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len
            = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        const QString c = text.mid(i, len);
        out.append({ c, gbkBytes(c) });
        i += len - 1;
    }
    return out;
}

// The longest run of pieces from the start (or, `fromEnd`, from the end) within `width` bytes.
QString fitting(const QList<Piece> &ps, int width, bool fromEnd, int *used)
{
    QString out;
    *used = 0;
    for (qsizetype i = 0; i < ps.size(); ++i) {
        const Piece &p = ps.at(fromEnd ? ps.size() - 1 - i : i);
        if (*used + p.bytes > width)
            break;
        if (fromEnd)
            out.prepend(p.text);
        else
            out += p.text;
        *used += p.bytes;
    }
    return out;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}
} // namespace

int TextByteWidth(const QString &text)
{
    if (isAscii(text))
        return int(text.size());
    int n = 0;
    for (const Piece &p : pieces(text))
        n += p.bytes;
    return n;
}

QString CutText(const QString &text, int width)
{
    // No character takes more than two bytes per UTF-16 unit.
    if (width < 0)
        return {};
    if (text.size() * 2 <= width || (isAscii(text) && text.size() <= width))
        return text;
    int used = 0;
    return fitting(pieces(text), width, false, &used);
}

QString PadText(const QString &text, int width, const QString &alignment)
{
    if (width == 0)
        return text;
    if (width < 0)
        return QString(); // no room left on the line: nothing of the text, not all of it
    // Blanks fill the rest, including the place of a character cut in half.
    int used = 0;
    if (alignment == QLatin1String("L")) {
        const QString out = fitting(pieces(text), width, false, &used);
        return out + QString(width - used, u' ');
    }
    const QString out = fitting(pieces(text), width, true, &used);
    return QString(width - used, u' ') + out;
}

QString FormatNumber(int width, int decimals, bool force, double value)
{
    return FormatNumber(width, decimals, force, Decimal::fromDouble(value));
}

QString FormatNumber(int width, int decimals, bool force, const Decimal &value)
{
    Q_UNUSED(width)
    if (!value.isValid() || (value.isZero() && !force))
        return {};
    return value.toString(qMax(0, decimals), Decimal::Rounding::HalfAwayFromZero);
}

int CodeExists(const QString &table, const QString &code, QString *error)
{
    // Table names come only from this list; the code is a bound value.
    static const QStringList masterTables = {
        QStringLiteral("BM_SP"),
        QStringLiteral("BM_KH"),
        QStringLiteral("BM_GHS"),
        QStringLiteral("BM_YG"),
        QStringLiteral("BM_CK"),
        QStringLiteral("BM_SPLB"),
        QStringLiteral("BM_TXLB"),
        QStringLiteral("BM_XM"),
        QStringLiteral("BM_KHJB"),
        QStringLiteral("BM_JFSP"),
        QStringLiteral("BM_TX"),
    };
    const qsizetype i = masterTables.indexOf(table.toUpper());
    if (i < 0) {
        if (error)
            *error = QStringLiteral("不能检查表 %1 的编码").arg(table);
        return -1;
    }
    QSqlQuery q = Db::query(
        QStringLiteral("select BM from %1 where BM=?").arg(masterTables.at(i)), { code });
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return -1;
    }
    if (!q.next())
        return 0;
    q.finish();
    ShowMsg(QStringLiteral("您输入的编码已存在，请更改编码!"), QStringLiteral("提示："),
        Prompt::Icon::Warning);
    return 1;
}

QString LookupText(const QString &text, const QString &table, const QStringList &columns)
{
    int width = 0;
    if (const schema::Table *t = schema::findTable(table)) {
        for (const QString &c : columns) {
            const QString name = c.mid(c.lastIndexOf(QLatin1Char('.')) + 1);
            for (const schema::Column &col : t->columns) {
                if (col.type == schema::ColType::Text
                    && col.name.compare(name, Qt::CaseInsensitive) == 0)
                    width = qMax(width, col.size);
            }
        }
    }
    QString clean;
    clean.reserve(qMin(text.size(), width > 0 ? width : 255));
    for (const QChar ch : text) {
        if (ch.category() == QChar::Other_Control)
            continue;
        clean += ch;
        if (clean.size() >= (width > 0 ? width : 255))
            break;
    }
    return clean;
}
