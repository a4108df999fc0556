/*
 * Answers questions about a model's columns (name, label, type, scale, visibility) and formats
 * cell values for display. Each column lookup asks the model's own header role first; name and
 * type then fall back to the QSqlQueryModel found beneath any proxies, and name and label to the
 * plain display header. Numbers are shown by turning them into a Decimal through their 15-digit
 * text, rounding with Money::round and writing them into a pattern's digit run. DecimalSum adds
 * values through the same conversion, decimalOf, that formatNumber uses.
 */
#include "datasetfields.h"

#include "schema.h"
#include "textroutines.h"
#include "variants.h"

#include <QAbstractProxyModel>
#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTime>

namespace {

// Walks down the chain of proxies to the model that holds the data; a proxy without a source ends
// the walk and is returned itself.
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
    // Null when the innermost model is not a QSqlQueryModel, which tells the callers to skip the
    // QtSql fallback.
    return qobject_cast<const QSqlQueryModel *>(innermost(model));
}

} // namespace

namespace DataSetInfo {

// Only type, size and scale are written; a column type the switch does not list leaves the field's
// type as it was.
void takeColumnType(FieldDef &field, const schema::Column &column)
{
    switch (column.type) {
    case schema::ColType::Text:
        field.type = FieldType::String;
        field.size = column.size;
        break;
    case schema::ColType::Memo:
        field.type = FieldType::Memo;
        break;
    case schema::ColType::Int:
    case schema::ColType::AutoId:
        field.type = FieldType::Integer;
        break;
    case schema::ColType::Money:
        field.type = FieldType::Float;
        // For Money the column's size is read as its decimal places, so it goes to scale rather
        // than to the text width.
        field.scale = column.size;
        break;
    case schema::ColType::Bool:
        field.type = FieldType::Boolean;
        break;
    case schema::ColType::Date:
        field.type = FieldType::Date;
        break;
    case schema::ColType::DateTime:
        field.type = FieldType::DateTime;
        break;
    case schema::ColType::Blob:
        field.type = FieldType::Other;
        break;
    }
}


// Order of answers: the FieldName header role, then the QtSql record's field name, then the
// display header text.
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

// Numeric kinds are checked first, so any integer width maps to Integer and any floating type to
// Float before the id switch is reached.
FieldType typeOfMeta(QMetaType t)
{
    switch (numberKindOf(t)) {
    case NumberKind::Integer:
        return FieldType::Integer;
    case NumberKind::Float:
        return FieldType::Float;
    case NumberKind::None:
        break;
    }
    switch (t.id()) {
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
    // The role holds int(FieldType), cast back unchecked.
    if (v.isValid())
        return FieldType(v.toInt());
    if (auto sql = sqlModel(model))
        return typeOfMeta(sql->record().field(column).metaType());
    // A model with neither the role nor a QtSql record is treated as text.
    return FieldType::String;
}

int fieldScale(const QAbstractItemModel *model, int column)
{
    const QVariant v
        = model ? model->headerData(column, Qt::Horizontal, GridRole::FieldScale) : QVariant();
    // -1 for no model or no answer, the same "not known" value FieldDef::scale uses.
    return v.isValid() ? v.toInt() : -1;
}

std::optional<QVariant> typedNumber(const QString &text, FieldType type, int scale, QString *why)
{
    return Money::typedNumber(text, type == FieldType::Integer, scale, why);
}

bool fieldVisible(const QAbstractItemModel *model, int column)
{
    const QVariant v
        = model ? model->headerData(column, Qt::Horizontal, GridRole::FieldVisible) : QVariant();
    // Fields count as visible unless the model says otherwise.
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
    // False when there is no model or the model refuses the header role.
    return model && model->setHeaderData(column, Qt::Horizontal, visible, GridRole::FieldVisible);
}

bool isClientDataSet(const QAbstractItemModel *model)
{
    // A property of the whole data set, read from the header of column 0.
    const QVariant v
        = model ? model->headerData(0, Qt::Horizontal, GridRole::ClientDataSet) : QVariant();
    return v.isValid() && v.toBool();
}

int fieldIndex(const QAbstractItemModel *model, const QString &name)
{
    if (!model)
        return -1;
    const int n = model->columnCount();
    // Linear scan; with duplicate names, case-insensitively, the first column wins.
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
        // Very large or small values come in exponent form ("1e-07"): written out in full.
        QString s = QString::number(value.toDouble(), 'g', 15);
        if (s.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
            if (const std::optional<Decimal> d = Decimal::parse(s); d && d->isValid())
                s = d->toString();
        }
        return s;
    }
    case QMetaType::QString:
        // Text is trimmed so " 12.5 " still parses as a number in decimalOf.
        return value.toString().trimmed();
    default:
        return value.toString();
    }
}

// Tries, in order: a real date-time, a real date at midnight, ISO text, "yyyy-MM-dd HH:mm:ss"
// text, then only the first ten characters as an ISO date.
QDateTime dateTimeOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString t = value.toString().trimmed();
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        // Taking ten characters lets text with a time in another layout still yield its date, at
        // midnight.
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// Counts the '0' and '#' right after the first dot and stops at any other character: "#,##0.00"
// gives 2, "#0" gives 0.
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

QString generalPattern(int scale)
{
    if (scale < 0)
        return {};
    // Scale 2 gives "#0.##": up to two decimals, trailing zeros dropped.
    return scale == 0 ? QStringLiteral("#0") : QStringLiteral("#0.") + QString(scale, u'#');
}

namespace {

// The number a value holds: a double as its 15 significant digits give it back (the decimal
// it was made from), numeric text as written. Nothing for anything else.
std::optional<Decimal> decimalOf(const QVariant &value)
{
    // Only numbers and strings are parsed; text that Decimal rejects or reads as invalid yields
    // nothing, so callers treat it as no number.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (!DataSetInfo::isNumberValue(value) && value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    std::optional<Decimal> d = Decimal::parse(decimalText(value));
    if (d && !d->isValid())
        return std::nullopt;
    return d;
}

} // namespace

QString formatNumber(const QVariant &value, const QString &pattern)
{
    if (!value.isValid() || value.isNull())
        return {};
    const std::optional<Decimal> number = decimalOf(value);
    // Text that is no number comes back unchanged rather than empty.
    return number ? formatNumber(*number, pattern) : value.toString();
}

// Example "#,##0.0#" with 1234.567: min 1, max 2 decimals, rounded 1234.57, frac "57" kept, whole
// "1234" grouped to "1,234", result "1,234.57".
QString formatNumber(const Decimal &value, const QString &pattern)
{
    static const QString patternChars = QStringLiteral("#0.,");
    qsizetype start = 0;
    // The first run of "#0.,"-characters is the number; everything before and after it is kept as
    // literal text.
    while (start < pattern.size() && !patternChars.contains(pattern.at(start)))
        ++start;
    if (start == pattern.size())
        return value.toString();
    qsizetype end = start;
    while (end < pattern.size() && patternChars.contains(pattern.at(end)))
        ++end;
    const QString number = pattern.mid(start, end - start);
    const qsizetype dot = number.indexOf(QLatin1Char('.'));
    const QString intPattern = dot < 0 ? number : number.left(dot);
    const QString fracPattern = dot < 0 ? QString() : number.mid(dot + 1);
    const int minDecimals
        = std::min(int(fracPattern.count(QLatin1Char('0'))), int(Decimal::maxScale));
    const int maxDecimals = std::min(minDecimals + int(fracPattern.count(QLatin1Char('#'))),
                                     int(Decimal::maxScale));

    const Decimal rounded = Money::round(value, maxDecimals);
    // Digits come from the absolute value, so grouping and the leading-zero rule never see a
    // minus; the sign is put back once at the end.
    const QString digits = rounded.abs().toString(maxDecimals);
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    QString frac = digits.section(QLatin1Char('.'), 1);
    // Trailing zeros are dropped only down to the count of '0's: "0.##" shows 2.50 as "2.5",
    // "0.00" keeps "2.50".
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intPattern.contains(QLatin1Char(','))) {
        // Commas go in from the right every three digits, never before the first: "1234567"
        // becomes "1,234,567".
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    }
    // "#.##" shows 0.5 as ".5"; "#0.00" and "0.00" keep the zero.
    if (whole == QLatin1String("0") && !intPattern.contains(QLatin1Char('0')) && !frac.isEmpty())
        whole.clear();
    QString out = frac.isEmpty() ? whole : whole + QLatin1Char('.') + frac;
    if (rounded.isNegative())
        out.prepend(QLatin1Char('-'));
    return pattern.left(start) + out + pattern.mid(end);
}

QString formatValue(const QVariant &value, FieldType type, const QString &pattern)
{
    // A null value shows as empty whatever its type.
    if (value.isNull())
        return {};
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
        // With a pattern, numeric text is also formatted; without one, only real number values go
        // through formatNumber.
        if (DataSetInfo::isNumberValue(value) || !pattern.isEmpty())
            return formatNumber(value, pattern);
        return value.toString();
    case FieldType::Date: {
        // Date text is read from its first ten characters as ISO, so a stored date-time string
        // still shows as a date.
        const QDate d = value.metaType().id() == QMetaType::QString
            ? QDate::fromString(value.toString().left(10), Qt::ISODate)
            : value.toDate();
        // A value that is no valid date is shown as plain text, not empty.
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
    // Values decimalOf rejects are skipped, so they change neither the sum nor count().
    if (const std::optional<Decimal> d = DisplayFormat::decimalOf(value)) {
        m_sum += *d;
        ++m_count;
    }
}

