#include "datasetfields.h"

#include <QAbstractProxyModel>
#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QTime>

namespace {

const QAbstractItemModel *innermost(const QAbstractItemModel *model)
{
    while (auto proxy = qobject_cast<const QAbstractProxyModel *>(model)) {
        if (!proxy->sourceModel())
            break;
        model = proxy->sourceModel();
    }
    return model;
}

const QSqlQueryModel *sqlModel(const QAbstractItemModel *model)
{
    return qobject_cast<const QSqlQueryModel *>(innermost(model));
}

} // namespace

namespace DataSetInfo {

QString fieldName(const QAbstractItemModel *model, int column)
{
    if (!model)
        return {};
    const QVariant v = model->headerData(column, Qt::Horizontal, GridRole::FieldName);
    if (v.isValid())
        return v.toString();
    if (auto sql = sqlModel(model))
        return sql->record().fieldName(column);
    return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString fieldLabel(const QAbstractItemModel *model, int column)
{
    if (!model)
        return {};
    const QVariant v = model->headerData(column, Qt::Horizontal, GridRole::FieldLabel);
    if (v.isValid())
        return v.toString();
    return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

FieldType typeOfMeta(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QString:
        return FieldType::String;
    default:
        return FieldType::Other;
    }
}

FieldType fieldType(const QAbstractItemModel *model, int column)
{
    if (!model)
        return FieldType::Other;
    const QVariant v = model->headerData(column, Qt::Horizontal, GridRole::FieldTypeRole);
    if (v.isValid())
        return FieldType(v.toInt());
    if (auto sql = sqlModel(model))
        return typeOfMeta(sql->record().field(column).metaType());
    return FieldType::String;
}

bool fieldVisible(const QAbstractItemModel *model, int column)
{
    const QVariant v
        = model ? model->headerData(column, Qt::Horizontal, GridRole::FieldVisible) : QVariant();
    return v.isValid() ? v.toBool() : true;
}

bool fieldCalculated(const QAbstractItemModel *model, int column)
{
    const QVariant v
        = model ? model->headerData(column, Qt::Horizontal, GridRole::FieldCalculated) : QVariant();
    return v.isValid() && v.toBool();
}

bool setFieldVisible(QAbstractItemModel *model, int column, bool visible)
{
    return model && model->setHeaderData(column, Qt::Horizontal, visible, GridRole::FieldVisible);
}

bool isClientDataSet(const QAbstractItemModel *model)
{
    const QVariant v
        = model ? model->headerData(0, Qt::Horizontal, GridRole::ClientDataSet) : QVariant();
    return v.isValid() && v.toBool();
}

int fieldIndex(const QAbstractItemModel *model, const QString &name)
{
    if (!model)
        return -1;
    const int n = model->columnCount();
    for (int c = 0; c < n; ++c) {
        if (fieldName(model, c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

bool isNumeric(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Float;
}

} // namespace DataSetInfo

namespace DisplayFormat {

QString decimalText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // 15 significant digits give back the decimal the value was made from.
        QString s = QString::number(value.toDouble(), 'g', 15);
        if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive))
            s = QString::number(value.toDouble(), 'f', 6);
        return s;
    }
    case QMetaType::QString:
        return value.toString().trimmed();
    default:
        return value.toString();
    }
}

int decimalsOf(const QString &pattern)
{
    if (pattern.isEmpty())
        return -1;
    const int dot = pattern.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    for (int i = dot + 1; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#'))
            ++n;
        else
            break;
    }
    return n;
}

namespace {

// Rounds decimal text half away from zero to `decimals` places; no binary arithmetic.
QString roundDecimalText(QString text, int decimals)
{
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1Char('+'))) {
        text.remove(0, 1);
    }
    QString intPart = text.section(QLatin1Char('.'), 0, 0);
    QString frac = text.section(QLatin1Char('.'), 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    bool up = false;
    if (frac.size() > decimals) {
        up = frac.at(decimals) >= QLatin1Char('5');
        frac.truncate(decimals);
    }
    while (frac.size() < decimals)
        frac.append(QLatin1Char('0'));
    QString digits = intPart + frac;
    if (up) {
        int i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    QString whole = digits.left(digits.size() - decimals);
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    const QString fracOut = digits.right(decimals);
    bool zero = true;
    for (QChar c : digits) {
        if (c != QLatin1Char('0')) {
            zero = false;
            break;
        }
    }
    QString out = whole;
    if (decimals > 0)
        out += QLatin1Char('.') + fracOut;
    if (negative && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString groupThousands(const QString &number)
{
    const bool negative = number.startsWith(QLatin1Char('-'));
    QString whole = number.section(QLatin1Char('.'), 0, 0);
    if (negative)
        whole.remove(0, 1);
    const QString rest = number.contains(QLatin1Char('.'))
        ? QLatin1Char('.') + number.section(QLatin1Char('.'), 1)
        : QString();
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + rest;
}

bool isNumberValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QString formatNumber(const QVariant &value, const QString &pattern)
{
    if (value.isNull())
        return {};
    QString text = decimalText(value);
    bool ok = false;
    text.toDouble(&ok);
    if (!ok)
        return value.toString();
    if (pattern.isEmpty())
        return text;
    const int decimals = decimalsOf(pattern);
    QString out = roundDecimalText(text, decimals);
    // "#0.00" keeps the integer zero; "#.##" would drop it, which no window uses.
    if (pattern.contains(QLatin1Char(',')))
        out = groupThousands(out);
    return out;
}

QString formatValue(const QVariant &value, FieldType type, const QString &pattern)
{
    if (value.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
        if (isNumberValue(value) || !pattern.isEmpty())
            return formatNumber(value, pattern);
        return value.toString();
    case FieldType::Date: {
        const QDate d = value.metaType().id() == QMetaType::QString
            ? QDate::fromString(value.toString().left(10), Qt::ISODate)
            : value.toDate();
        if (!d.isValid())
            return value.toString();
        return d.toString(pattern.isEmpty() ? QStringLiteral("yyyy-MM-dd") : pattern);
    }
    case FieldType::DateTime: {
        QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return value.toString();
        return dt.toString(pattern.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : pattern);
    }
    case FieldType::Time:
        return value.toTime().toString(pattern.isEmpty() ? QStringLiteral("HH:mm:ss") : pattern);
    default:
        return value.toString();
    }
}

} // namespace DisplayFormat

void DecimalSum::add(const QVariant &value)
{
    if (value.isNull())
        return;
    const QString text = DisplayFormat::decimalText(value);
    bool ok = false;
    text.toDouble(&ok);
    if (!ok)
        return;
    // Scaled to 6 decimals through the text, so 0.1 + 0.2 is exactly 0.3.
    QString s = text;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-'))) {
        negative = true;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1Char('+'))) {
        s.remove(0, 1);
    }
    const QString whole = s.section(QLatin1Char('.'), 0, 0);
    QString frac = s.section(QLatin1Char('.'), 1);
    bool up = frac.size() > 6 && frac.at(6) >= QLatin1Char('5');
    frac = frac.left(6).leftJustified(6, QLatin1Char('0'));
    qint64 scaled = whole.toLongLong() * 1000000 + frac.toLongLong() + (up ? 1 : 0);
    m_scaled += negative ? -scaled : scaled;
    ++m_count;
}

QString DecimalSum::text() const
{
    const bool negative = m_scaled < 0;
    const qint64 a = negative ? -m_scaled : m_scaled;
    QString frac = QStringLiteral("%1").arg(a % 1000000, 6, 10, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString out = QString::number(a / 1000000);
    if (!frac.isEmpty())
        out += QLatin1Char('.') + frac;
    if (negative)
        out.prepend(QLatin1Char('-'));
    return out;
}

namespace GbkText {

namespace {
int codePointBytes(char32_t cp)
{
    if (cp < 0x80)
        return 1;
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return cp > 0xFFFF ? 4 : 2;
    const char32_t one[1] = { cp };
    const QString s = QString::fromUcs4(one, 1);
    const QByteArray bytes = encoder.encode(s);
    return int(bytes.size());
}
} // namespace

int byteLength(QStringView text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return int(text.size());
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) {
        int n = 0;
        for (char32_t cp : text.toUcs4())
            n += codePointBytes(cp);
        return n;
    }
    const QByteArray bytes = encoder.encode(text);
    return int(bytes.size());
}

QString cut(const QString &text, int bytes)
{
    if (bytes <= 0 || text.size() * 2 <= bytes || byteLength(text) <= bytes)
        return text;
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t cp = text.at(i).unicode();
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        const int b = codePointBytes(cp);
        if (used + b > bytes)
            break;
        used += b;
        i += len;
    }
    return text.left(i);
}

} // namespace GbkText
