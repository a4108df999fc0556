/*
 * Moves whole tables between the database and files, in both directions. On export, a forward-only
 * SELECT in key order has each value normalised by fromDatabase and checked by wholeNumbersOnly
 * before a RowWriter gets it. The .dat writer writes one JSON row per line behind a header. On
 * import, a RowReader (the streaming .dat reader, or a TableDataReader over a table read whole)
 * yields rows, and toTarget converts each value. importRows then loads the rows through the
 * dialect's bulk path inside one transaction, which it rolls back on any error. In a replacement,
 * the rows that DeleteGuard holds must come back with the file, and their posted figures are then
 * restored.
 */
#include "tableexchange.h"

#include "apppaths.h"
#include "database.h"
#include "deleteguard.h"
#include "dialect.h"
#include "schema.h"
#include "txguard.h"
#include "errortext.h"
#include "money.h"
#include "variants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <climits>
#include <cmath>

namespace TableExchange {

// Matches case-insensitively, as the column matching of the import does; -1 when no column has the
// name.
int TableData::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

// Pairs a value type with the word that .dat headers write for it; typeName and typeFromName both
// search this one table, so they stay inverse to each other.
struct TypeName
{
    ValueType type;
    const char *name;
};
constexpr TypeName typeNames[] = {
    { ValueType::Text, "text" },
    { ValueType::Integer, "integer" },
    { ValueType::Decimal, "decimal" },
    { ValueType::Boolean, "boolean" },
    { ValueType::Date, "date" },
    { ValueType::DateTime, "datetime" },
    { ValueType::Blob, "blob" },
};

// Lets every public function take a null error pointer, in which case messages are dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The employees' table carries passwords and rights: never written to or read from files.
const QStringList &neverExchanged()
{
    // Compared case-insensitively against the schema's spelling in canonicalTableName, so no
    // spelling of this name gets through.
    static const QStringList names = { QStringLiteral("BM_YG") };
    return names;
}

ColumnInfo infoOf(const schema::Column &c)
{
    using schema::ColType;
    ColumnInfo info;
    info.name = c.name;
    switch (c.type) {
    case ColType::Text:
    case ColType::Memo:
        info.type = ValueType::Text;
        break;
    case ColType::Int:
    case ColType::AutoId:
        info.type = ValueType::Integer;
        info.int32 = true;
        break;
    case ColType::Money:
        info.type = ValueType::Decimal;
        info.scale = c.size;
        break;
    case ColType::Bool:
        info.type = ValueType::Boolean;
        break;
    case ColType::Date:
        info.type = ValueType::Date;
        break;
    case ColType::DateTime:
        info.type = ValueType::DateTime;
        break;
    case ColType::Blob:
        info.type = ValueType::Blob;
        break;
    }
    return info;
}

// A column that the program's schema does not know (an older or newer data set): its type as
// the driver reports it.
ColumnInfo infoOf(const QSqlField &f)
{
    // Float columns get a scale of 4. For a Decimal column that scale leaves 14 whole digits in
    // toTarget's range check.
    ColumnInfo info;
    info.name = f.name();
    switch (numberKindOf(f.metaType())) {
    case NumberKind::Integer:
        info.type = ValueType::Integer;
        return info;
    case NumberKind::Float:
        info.type = ValueType::Decimal;
        info.scale = 4;
        return info;
    case NumberKind::None:
        break;
    }
    // Any type not listed below, including texts and types the driver reports loosely, is treated
    // as Text.
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        info.type = ValueType::Boolean;
        break;
    case QMetaType::QDate:
        info.type = ValueType::Date;
        break;
    case QMetaType::QDateTime:
        info.type = ValueType::DateTime;
        break;
    case QMetaType::QByteArray:
        info.type = ValueType::Blob;
        break;
    default:
        info.type = ValueType::Text;
        break;
    }
    return info;
}

// The columns of `table` as the database has them, typed by the schema where it knows them.
QList<ColumnInfo> tableColumns(QSqlDatabase db, const QString &table)
{
    // A null schema table is passed on as is: tableColumn is then asked with it, and every column
    // falls back to the driver's own type.
    const schema::Table *t = schema::findTable(table);
    const Dialect d = Dialect::of(db);
    // On a server the record is looked up by the lower-case name; a local database takes the name
    // as given. An empty record means that the table does not exist, which selectTable reports.
    const QSqlRecord rec = db.record(d.isServer() ? table.toLower() : table);
    QList<ColumnInfo> out;
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        const schema::Column *known = schema::tableColumn(t, f.name());
        out << (known ? infoOf(*known) : infoOf(f));
    }
    return out;
}

// Shortest text that reads back as the same double ("0.1", not "0.10000000000000001").
QString doubleText(double v)
{
    // Also turns -0.0 into "0", so a negative zero never shows up as "-0".
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

const QRegularExpression &decimalPattern()
{
    // Accepts texts such as "12", "12.", ".5", "-3e4" and "+1.5E-2", and rejects "", "1e" and
    // "e3". It is only consulted after Decimal::parse fails, to tell a number too large to keep
    // apart from a text that is no number at all.
    static const QRegularExpression re(
        QStringLiteral("^[-+]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)?$"));
    return re;
}

QDate excelSerialDate(double serial)
{
    // Day 0 of the 1900 system, counted so that serials after February 1900 come out right.
    return QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
}

// The fraction of the serial becomes milliseconds of the day, rounded. Serial 0.75 gives 0.75 ×
// 86400000 = 64800000 ms, which is 18:00 on day 0. Because floor rounds down, serial -0.25 gives
// day -1 at 18:00.
QDateTime excelSerialDateTime(double serial)
{
    const double days = std::floor(serial);
    const qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    return QDateTime(excelSerialDate(serial), QTime(0, 0)).addMSecs(ms);
}

QDateTime parseDateTime(const QString &s)
{
    // ISODateWithMs takes the "T" separator, with or without milliseconds. The two fallbacks take
    // the space-separated form that fromDatabase and the Text conversion write, with and without
    // milliseconds.
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return dt;
}

QString numberText(const QVariant &v)
{
    // Doubles go through doubleText, so 0.1 is written as "0.1" in messages and texts. Integers
    // and decimal strings keep their own toString form.
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return doubleText(v.toDouble());
    return v.toString();
}

// Converts a value from a file to what `target` takes, bound as a parameter.
bool toTarget(
    const QVariant &v, const ColumnInfo &target, const Dialect &d, QVariant *out, QString *error)
{
    // An empty cell in any file binds as NULL. importRows may replace that NULL afterwards with
    // the column's default.
    if (v.isNull() || !v.isValid()) {
        *out = QVariant();
        return true;
    }
    const int id = v.metaType().id();
    // The generic wrong-type message, used where no sharper message applies; it quotes the value
    // as toString gives it.
    auto bad = [&]() {
        setError(error, QStringLiteral("列 %1 的值“%2”类型不符").arg(target.name, v.toString()));
        return false;
    };
    switch (target.type) {
    case ValueType::Text:
        if (id == QMetaType::QDate)
            *out = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else if (id == QMetaType::QDateTime)
            *out = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (id == QMetaType::Bool)
            *out = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        else if (id == QMetaType::QByteArray)
            *out = QString::fromUtf8(v.toByteArray());
        else if (isNumberValue(v))
            *out = numberText(v);
        else
            *out = v.toString();
        // A null QString is bound as NULL: an empty text must stay an empty text.
        if (out->toString().isNull())
            *out = QStringLiteral("");
        return true;
    case ValueType::Integer: {
        // The range depends on the column: int32 columns take INT_MIN..INT_MAX, other integer
        // columns take the full 64-bit range.
        const qlonglong lowest = target.int32 ? qlonglong(INT_MIN) : LLONG_MIN;
        const qlonglong highest = target.int32 ? qlonglong(INT_MAX) : LLONG_MAX;
        auto outOfRange = [&]() {
            setError(error, QStringLiteral("列 %1 是整数列，值“%2”超出了它能保存的范围（%3 到 %4）")
                                .arg(target.name, numberText(v))
                                .arg(lowest)
                                .arg(highest));
            return false;
        };
        // A boolean from a spreadsheet becomes 1 or 0 in an integer column, not a type error.
        if (id == QMetaType::Bool) {
            *out = qlonglong(v.toBool() ? 1 : 0);
            return true;
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double x = v.toDouble();
            // NaN, infinities and fractional values are refused before any range check, so 2.5 is
            // reported as "not a whole number" rather than as out of range.
            if (!std::isfinite(x) || x != std::floor(x)) {
                setError(error, QStringLiteral("列 %1 是整数列，值“%2”不是整数")
                                    .arg(target.name, numberText(v)));
                return false;
            }
            // Compared as doubles before any cast: 2^63 itself does not fit.
            if (x < double(lowest) || x >= -double(LLONG_MIN) || qlonglong(x) > highest)
                return outOfRange();
            *out = qlonglong(x);
            return true;
        }
        // Texts are trimmed first, so " 42 " reads as 42. A plain integer text takes the fast path
        // through toLongLong.
        const QString text = v.toString().trimmed();
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        if (!ok) {
            // "12.0" and "1e3" are whole numbers; "1.5" and "1e300" are not (or too large).
            const auto d = Decimal::parse(text);
            if (!d) {
                // Reached for a number-shaped text that Decimal::parse rejects. It is reported as
                // out of range rather than as the wrong type.
                if (decimalPattern().match(text).hasMatch())
                    return outOfRange();
                return bad();
            }
            if (*d != d->integerPart()) {
                setError(error, QStringLiteral("列 %1 是整数列，值“%2”不是整数").arg(target.name, text));
                return false;
            }
            // Checked in Decimal, so "1e12" in an int32 column is refused without any lossy
            // conversion to double.
            if (*d < Decimal(lowest) || *d > Decimal(highest))
                return outOfRange();
            *out = d->toInt64();
            return true;
        }
        // Catches plain integer texts beyond int32 in an int32 column, such as "3000000000".
        if (n < lowest || n > highest)
            return outOfRange();
        *out = n;
        return true;
    }
    case ValueType::Decimal: {
        // A boolean becomes the text "1" or "0", which then passes as a decimal without a range
        // check.
        if (id == QMetaType::Bool) {
            *out = QString::number(v.toBool() ? 1 : 0);
            return true;
        }
        // Numbers are turned into text first, so doubles and texts both go through the same
        // Decimal::parse and the same range check.
        const QString text = isNumberValue(v) ? numberText(v) : v.toString().trimmed();
        QString why;
        const auto d = Decimal::parse(text, &why);
        if (!d && !decimalPattern().match(text).hasMatch())
            return bad();
        // NUMERIC(18, scale) keeps 18 - scale digits before the point.
        const int wholeDigits = 18 - qBound(0, target.scale, 18);
        // The limit is 10^wholeDigits. With scale 2, wholeDigits is 16, so 9999999999999999.99
        // passes and 10000000000000000 is refused; with scale 0, the limit is 10^18.
        const Decimal limit = *Decimal::parse(QStringLiteral("1e%1").arg(wholeDigits));
        // A number-shaped text that Decimal::parse rejected also ends here. Its reason, if parse
        // gave one, is appended after the colon, and only the first 40 characters of the value are
        // quoted.
        if (!d || d->abs() >= limit) {
            setError(error, QStringLiteral("列 %1 的值“%2”超出了这一列能保存的范围（整数部分最多 %3 位）%4")
                                .arg(target.name, text.left(40))
                                .arg(wholeDigits)
                                .arg(why.isEmpty() ? QString() : QStringLiteral("：") + why));
            return false;
        }
        // Bound as the exact decimal text: the server's NUMERIC takes it exactly, SQLite's REAL
        // converts it.
        *out = d->toString();
        return true;
    }
    case ValueType::Boolean: {
        // Booleans are bound as the integers 1 and 0.
        if (id == QMetaType::Bool) {
            *out = v.toBool() ? 1 : 0;
            return true;
        }
        // Only exactly 0 and 1 are accepted from numbers; 0.5 or 2 is refused with its own
        // message.
        if (isNumberValue(v)) {
            const double x = v.toDouble();
            if (x != 0 && x != 1) {
                setError(error, QStringLiteral("列 %1 是“是/否”列，值“%2”只能是 0 或 1")
                                    .arg(target.name, numberText(v)));
                return false;
            }
            *out = x != 0 ? 1 : 0;
            return true;
        }
        // Case-insensitive after trimming, so " TRUE " and "F" are accepted; "yes" or "" falls to
        // the wrong-type error.
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t"))
            *out = 1;
        else if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("f"))
            *out = 0;
        else
            return bad();
        return true;
    }
    case ValueType::Date: {
        // A number is read as a spreadsheet serial day, so any time of day it carries is dropped.
        QDate date;
        if (id == QMetaType::QDate)
            date = v.toDate();
        else if (id == QMetaType::QDateTime)
            date = v.toDateTime().date();
        else if (isNumberValue(v))
            date = excelSerialDate(v.toDouble());
        else {
            // A pure ISO date is tried first. Failing that, the date part of any text that
            // parseDateTime accepts is used.
            const QString s = v.toString().trimmed();
            date = QDate::fromString(s, Qt::ISODate);
            if (!date.isValid())
                date = parseDateTime(s).date();
            if (!date.isValid()) {
                // A server's date column cannot hold an arbitrary text, so the value is refused
                // there; only a local table takes it back unchanged.
                if (d.isServer())
                    return bad();
                // An odd text kept by an older data set goes back as it was.
                *out = v.toString();
                return true;
            }
        }
        *out = d.dateValue(date);
        return true;
    }
    case ValueType::DateTime: {
        QDateTime dt;
        // A date alone becomes midnight at the start of that day, in local time.
        if (id == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (id == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (isNumberValue(v))
            dt = excelSerialDateTime(v.toDouble());
        else {
            // Date-and-time texts are tried before a bare ISO date, so "…T10:00" keeps its time.
            dt = parseDateTime(v.toString().trimmed());
            if (!dt.isValid()) {
                const QDate date = QDate::fromString(v.toString().trimmed(), Qt::ISODate);
                if (date.isValid())
                    dt = date.startOfDay();
            }
            // Same rule as for dates: a server refuses the text, while a local table keeps it as
            // it was.
            if (!dt.isValid()) {
                if (d.isServer())
                    return bad();
                *out = v.toString();
                return true;
            }
        }
        *out = d.dateTimeValue(dt);
        return true;
    }
    case ValueType::Blob:
        // A non-binary value is taken as Base64 text, the form in which the .dat format writes
        // blobs. toLatin1 and fromBase64 do not report malformed input, so this branch never
        // fails.
        if (id == QMetaType::QByteArray)
            *out = v.toByteArray();
        else
            *out = QByteArray::fromBase64(v.toString().toLatin1());
        return true;
    }
    return bad();
}

// A value read from the database in the form TableData keeps.
QVariant fromDatabase(const QVariant &v, const ColumnInfo &c)
{
    // NULL stays NULL for every type. The writers turn it into JSON null, and toTarget turns it
    // back into NULL.
    if (v.isNull())
        return QVariant();
    switch (c.type) {
    case ValueType::Text:
        return v.toString();
    case ValueType::Integer: {
        // A local table may hold any number in a whole-number column: only whole numbers in
        // range pass as such; anything else stays as it is, for the export to refuse.
        const int type = v.metaType().id();
        // Whole doubles below 9.2e18 in magnitude fit in qlonglong, since 2^63 is about 9.22e18,
        // so the cast is defined. Fractions and larger values stay doubles, and wholeNumbersOnly
        // then refuses them.
        if (type == QMetaType::Double || type == QMetaType::Float) {
            const double x = v.toDouble();
            if (x == std::floor(x) && std::fabs(x) < 9.2e18)
                return qlonglong(x);
            return x;
        }
        // A text that parses as an integer becomes one; otherwise it stays text for
        // wholeNumbersOnly to refuse.
        if (type == QMetaType::QString || type == QMetaType::QByteArray) {
            bool ok = false;
            const qlonglong n = v.toString().trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant(v.toString());
        }
        // Every other numeric type ends up as LongLong, the only non-null type that
        // wholeNumbersOnly lets through.
        return v.toLongLong();
    }
    case ValueType::Decimal:
        // selectTable asks for high precision, so a server's NUMERIC can come back as exact text;
        // it is kept as it is. Doubles from a local REAL column get the shortest form instead.
        if (v.metaType().id() == QMetaType::QString)
            return v.toString();
        return doubleText(v.toDouble());
    case ValueType::Boolean:
        return v.toInt();
    case ValueType::Date: {
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate();
        const QDate date = QDate::fromString(v.toString(), Qt::ISODate);
        // Only a text that reads back unchanged becomes a date; anything else stays text.
        if (date.isValid() && date.toString(Qt::ISODate) == v.toString())
            return date;
        return v.toString();
    }
    case ValueType::DateTime: {
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime();
        const QDateTime dt = parseDateTime(v.toString());
        // The round trip is against the space-separated form without milliseconds, so texts with a
        // "T" or with milliseconds stay text.
        if (dt.isValid() && dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) == v.toString())
            return dt;
        return v.toString();
    }
    case ValueType::Blob:
        return v.toByteArray();
    }
    return v;
}

// The value of a default written as an SQL literal in the schema ("0", "'F'").
QVariant literalValue(const QString &literal)
{
    // A quoted literal loses its quotes and turns doubled quotes into single ones, so 'it''s'
    // becomes it's. Any other literal, such as 0, is returned as that text.
    if (literal.size() >= 2 && literal.startsWith(QLatin1Char('\''))
        && literal.endsWith(QLatin1Char('\'')))
        return literal.mid(1, literal.size() - 2)
            .replace(QStringLiteral("''"), QStringLiteral("'"));
    return literal;
}

} // namespace

QString typeName(ValueType t)
{
    // An unknown type is named "text", so a header is always written with some type name.
    for (const TypeName &n : typeNames) {
        if (n.type == t)
            return QString::fromLatin1(n.name);
    }
    return QStringLiteral("text");
}

bool typeFromName(const QString &name, ValueType *t)
{
    // Exact, case-sensitive match on the header word; returns false on an unknown word and leaves
    // *t untouched.
    for (const TypeName &n : typeNames) {
        if (name == QLatin1String(n.name)) {
            *t = n.type;
            return true;
        }
    }
    return false;
}

// --- which tables ------------------------------------------------------------------------------

QString canonicalTableName(const QString &table)
{
    // Returns the schema's spelling of the name, which is used for SQL, file headers and messages.
    // It is empty for names the schema does not know and for the excluded table, and callers treat
    // empty as "not exchangeable".
    const schema::Table *t = schema::findTable(table.trimmed());
    if (!t)
        return {};
    for (const QString &never : neverExchanged()) {
        if (t->name.compare(never, Qt::CaseInsensitive) == 0)
            return {};
    }
    return t->name;
}

bool isExchangeable(const QString &table)
{
    return !canonicalTableName(table).isEmpty();
}

QStringList listedTables(QSqlDatabase db, QString *error)
{
    QStringList out;
    // Names in GG_XTB that the schema does not know, or that are excluded, are dropped. A name
    // listed twice in any spelling appears only once.
    QSqlQuery q = Db::query(db, QStringLiteral("SELECT MC FROM GG_XTB ORDER BY MC"), {});
    if (!q.isActive()) {
        setError(error, q.lastError().text());
        return out;
    }
    while (q.next()) {
        const QString name = canonicalTableName(q.value(0).toString());
        if (!name.isEmpty() && !out.contains(name))
            out << name;
    }
    return out;
}

// --- files ---------------------------------------------------------------------------------------

QString folderOrDefault(const QString &tlj)
{
    // A blank folder falls back to the backup folder; anything else is trimmed and normalised.
    if (tlj.trimmed().isEmpty())
        return AppPaths::backupDir();
    return AppPaths::normalized(tlj.trimmed());
}

QString fileStem(const QString &folder, const QString &table)
{
    // Adds the separator only when it is missing, so "/data" and "/data/" with table T both give
    // "/data/T". The caller appends the format's extension.
    QString f = AppPaths::normalized(folder);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + table;
}

namespace {
// The first line of every .dat file. The reader compares it after trimming and refuses files that
// lack it.
const QByteArray datMagic = QByteArrayLiteral("BRELNO-DAT 1");
// 2^53: integers strictly inside ±2^53 are written as JSON numbers, and larger ones as digit
// strings, since JSON numbers are commonly read as doubles and beyond this limit a double cannot
// hold every integer exactly.
constexpr qint64 maxExactJsonInteger = (qint64(1) << 53);

QJsonValue datValue(const QVariant &v, const ColumnInfo &c)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue::Null;
    switch (c.type) {
    case ValueType::Integer: {
        const qlonglong n = v.toLongLong();
        if (n > -maxExactJsonInteger && n < maxExactJsonInteger)
            return QJsonValue(n);
        return QString::number(n);
    }
    case ValueType::Boolean:
        // Booleans are written as the numbers 0 and 1, not as JSON true or false; datRead accepts
        // only numbers for them.
        return QJsonValue(v.toInt());
    case ValueType::Date:
        // Values that fromDatabase left as odd text are written as that text, and datRead keeps
        // them as text when they do not read back as a date.
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate().toString(Qt::ISODate);
        return v.toString();
    case ValueType::DateTime:
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(Qt::ISODateWithMs);
        return v.toString();
    case ValueType::Blob:
        return QString::fromLatin1(v.toByteArray().toBase64());
    case ValueType::Decimal:
    case ValueType::Text:
        return v.toString();
    }
    return v.toString();
}

// Returns false only when the JSON kind does not fit the column, for example a number in a text
// column; the caller reports that as a damaged row. Values of the right kind but the wrong content
// are kept for toTarget to refuse.
bool datRead(const QJsonValue &j, const ColumnInfo &c, QVariant *out)
{
    if (j.isNull()) {
        *out = QVariant();
        return true;
    }
    switch (c.type) {
    case ValueType::Text:
    case ValueType::Decimal:
        if (!j.isString())
            return false;
        *out = j.toString();
        return true;
    case ValueType::Integer:
        // A whole number within the exact range becomes one; anything else (1.5, 1e300, a
        // string of more digits than fit) is kept as it is, for the import to refuse with the
        // table, row and column.
        if (j.isDouble()) {
            const double x = j.toDouble();
            if (x == std::floor(x) && std::fabs(x) < double(maxExactJsonInteger))
                *out = qlonglong(x);
            else
                *out = x;
            return true;
        }
        if (j.isString()) {
            bool ok = false;
            const qlonglong n = j.toString().toLongLong(&ok);
            *out = ok ? QVariant(n) : QVariant(j.toString());
            return true;
        }
        return false;
    case ValueType::Boolean:
        // A boolean that is neither 0 nor 1 is kept as a double, and toTarget then refuses it with
        // the column's name.
        if (!j.isDouble())
            return false;
        if (j.toDouble() == 0 || j.toDouble() == 1)
            *out = j.toInt();
        else
            *out = j.toDouble();
        return true;
    case ValueType::Date: {
        if (!j.isString())
            return false;
        const QDate d = QDate::fromString(j.toString(), Qt::ISODate);
        *out = d.isValid() && d.toString(Qt::ISODate) == j.toString() ? QVariant(d)
                                                                      : QVariant(j.toString());
        return true;
    }
    case ValueType::DateTime: {
        if (!j.isString())
            return false;
        const QDateTime dt = QDateTime::fromString(j.toString(), Qt::ISODateWithMs);
        *out = dt.isValid() ? QVariant(dt) : QVariant(j.toString());
        return true;
    }
    case ValueType::Blob:
        if (!j.isString())
            return false;
        *out = QByteArray::fromBase64(j.toString().toLatin1());
        return true;
    }
    return false;
}
} // namespace

namespace {

void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char ch : utf8) {
        const uchar c = uchar(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// One value as the row line holds it (see docs/dat-format.md); the same as datValue(), written
// straight into the line.
void appendDatValue(QByteArray &out, const QVariant &v, const ColumnInfo &c)
{
    if (v.isNull() || !v.isValid()) {
        out += "null";
        return;
    }
    switch (c.type) {
    case ValueType::Integer: {
        const qlonglong n = v.toLongLong();
        if (n > -maxExactJsonInteger && n < maxExactJsonInteger)
            out += QByteArray::number(n);
        else
            appendJsonString(out, QString::number(n));
        return;
    }
    case ValueType::Boolean:
        out += QByteArray::number(v.toInt());
        return;
    case ValueType::Decimal:
    case ValueType::Text:
        appendJsonString(out, v.toString());
        return;
    default:
        break;
    }
    const QJsonValue j = datValue(v, c);
    appendJsonString(out, j.toString());
}

QString fileName(const QString &file)
{
    return QDir::toNativeSeparators(file);
}

// Writes a .dat file through a QSaveFile, so the target is replaced only when finish() commits.
// Call order: start() once, then write() per row, then finish(). Rows collect in a buffer that is
// written out whenever it reaches 1 MiB.
class DatWriter : public RowWriter
{
public:
    DatWriter(const QString &file, const QList<ColumnInfo> &columns)
        : m_out(file)
        , m_columns(columns)
    {
    }

    bool start(const QString &table)
    {
        // The file is opened here rather than in the constructor, so that a failure can be
        // reported through fail() and error().
        if (!m_out.open(QIODevice::WriteOnly))
            return fail();
        QJsonArray cols;
        for (const ColumnInfo &c : std::as_const(m_columns)) {
            QJsonObject o { { QStringLiteral("name"), c.name },
                { QStringLiteral("type"), typeName(c.type) } };
            if (c.type == ValueType::Decimal)
                o.insert(QStringLiteral("scale"), c.scale);
            cols.append(o);
        }
        QByteArray header = QJsonDocument(QJsonObject { { QStringLiteral("table"), table },
                                                        { QStringLiteral("columns"), cols } })
                                .toJson(QJsonDocument::Compact);
        // The row count is known at the end: a blank field, filled in by finish().
        header.chop(1);
        header += ",\"rows\":";
        // The file offset just after "rows":, counting the magic line and its newline. finish()
        // seeks back to this offset to write the count.
        m_countAt = datMagic.size() + 1 + header.size();
        // 20 spaces hold any non-negative qint64, which has at most 19 digits. After finish()
        // writes, say, 42, the line reads "rows":42 followed by 18 spaces and the brace, which is
        // still valid JSON because the spaces are whitespace.
        header += QByteArray(countWidth, ' ') + "}\n";
        m_buffer = datMagic + '\n' + header;
        return true;
    }

    bool write(const QVariantList &row) override
    {
        m_buffer += '[';
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i > 0)
                m_buffer += ',';
            // A shorter row is padded with nulls, and values beyond the header's columns are not
            // written, so every line has exactly as many values as the header has columns.
            appendDatValue(m_buffer, i < row.size() ? row.at(i) : QVariant(), m_columns.at(i));
        }
        m_buffer += "]\n";
        ++m_rows;
        // Returns true without any I/O while the buffer is below 1 MiB; otherwise the buffer is
        // flushed, and a write failure surfaces here.
        return m_buffer.size() < flushAt || flush();
    }

    bool finish() override
    {
        // All rows must be on disk before the seek, because the count is written over the reserved
        // spaces of the header, which is already in the file.
        if (!flush() || !m_out.seek(m_countAt))
            return fail();
        const QByteArray count = QByteArray::number(m_rows);
        // commit() makes the finished file replace the target; until then the target is untouched.
        if (m_out.write(count) != count.size() || !m_out.commit())
            return fail();
        return true;
    }

    QString error() const override { return m_error; }

private:
    static constexpr int countWidth = 20;
    static constexpr qsizetype flushAt = 1 << 20;

    bool flush()
    {
        if (!m_buffer.isEmpty() && m_out.write(m_buffer) != m_buffer.size())
            return fail();
        m_buffer.clear();
        return true;
    }
    // Keeps the first error only, so a later failure does not overwrite the cause. cancelWriting
    // stops a later commit from replacing the target with a partial file.
    bool fail()
    {
        if (m_error.isEmpty())
            m_error = ErrorText::file(m_out);
        m_out.cancelWriting();
        return false;
    }

    QSaveFile m_out;
    QList<ColumnInfo> m_columns;
    QByteArray m_buffer;
    qint64 m_countAt = 0;
    qint64 m_rows = 0;
    QString m_error;
};

// Reads a .dat file line by line. open() checks the magic line and parses the header, and next()
// then yields one row per non-blank line. At the end of the file the rows counted are compared
// with the header's count. Any error sticks: after it, next() returns false at once.
class DatReader : public RowReader
{
public:
    explicit DatReader(const QString &file)
        : m_in(file)
    {
    }

    bool open()
    {
        if (!m_in.open(QIODevice::ReadOnly)) {
            m_error = ErrorText::file(m_in);
            return false;
        }
        // At most 64 bytes are read for the magic line, so a large file without line breaks is
        // refused quickly.
        if (m_in.readLine(64).trimmed() != datMagic)
            return broken(QStringLiteral("不是本软件导出的数据文件"));
        QJsonParseError pe;
        const QJsonDocument hd = QJsonDocument::fromJson(m_in.readLine(), &pe);
        if (pe.error != QJsonParseError::NoError || !hd.isObject())
            return broken(QStringLiteral("文件头损坏"));
        const QJsonObject header = hd.object();
        m_table = header.value(QStringLiteral("table")).toString();
        for (const QJsonValue &cv : header.value(QStringLiteral("columns")).toArray()) {
            const QJsonObject o = cv.toObject();
            ColumnInfo c;
            c.name = o.value(QStringLiteral("name")).toString();
            if (c.name.isEmpty() || !typeFromName(o.value(QStringLiteral("type")).toString(), &c.type))
                return broken(QStringLiteral("列说明损坏"));
            // Missing in the header for non-decimal columns, where it reads as 0.
            c.scale = o.value(QStringLiteral("scale")).toInt();
            m_columns << c;
        }
        // A header without a row count gives -1. No count of rows matches it, so reading such a
        // file always ends in the "incomplete" error.
        m_expected = header.value(QStringLiteral("rows")).toInteger(-1);
        return true;
    }

    QString table() const override { return m_table; }
    const QList<ColumnInfo> &columns() const override { return m_columns; }
    QString error() const override { return m_error; }
    QString where(int column) const override
    {
        // m_rows is the 1-based number of the data row just returned, counting non-blank lines
        // only. An index outside the columns leaves the column name empty.
        return QStringLiteral("文件 %1 第 %2 行数据的 %3 列")
            .arg(fileName(m_in.fileName()))
            .arg(m_rows)
            .arg(column >= 0 && column < m_columns.size() ? m_columns.at(column).name : QString());
    }

    bool next(QVariantList *row) override
    {
        if (!m_error.isEmpty())
            return false;
        for (;;) {
            // Reaching the end is the only place where a truncated file is noticed: a file cut off
            // between rows parses cleanly line by line, but its count differs from the header's.
            if (m_in.atEnd()) {
                if (m_expected != m_rows)
                    broken(QStringLiteral("文件不完整"));
                return false;
            }
            const QByteArray line = m_in.readLine();
            // Blank lines are skipped and not counted, so they shift neither row numbers nor the
            // final count.
            if (line.trimmed().isEmpty())
                continue;
            ++m_rows;
            QJsonParseError pe;
            const QJsonDocument rd = QJsonDocument::fromJson(line, &pe);
            if (pe.error != QJsonParseError::NoError || !rd.isArray()
                || rd.array().size() != m_columns.size())
                return broken(QStringLiteral("第 %1 行数据损坏").arg(m_rows));
            const QJsonArray a = rd.array();
            // The caller's list is resized and overwritten in place, so one list can be reused
            // across rows.
            row->resize(a.size());
            for (int i = 0; i < a.size(); ++i) {
                if (!datRead(a.at(i), m_columns.at(i), &(*row)[i]))
                    return broken(QStringLiteral("第 %1 行 %2 列的值类型不符")
                                      .arg(m_rows)
                                      .arg(m_columns.at(i).name));
            }
            return true;
        }
    }

private:
    bool broken(const QString &why)
    {
        m_error = QStringLiteral("文件 %1 格式不对：%2").arg(fileName(m_in.fileName()), why);
        return false;
    }

    QFile m_in;
    QString m_table;
    QList<ColumnInfo> m_columns;
    qint64 m_expected = -1;
    qint64 m_rows = 0;
    QString m_error;
};

// Serves rows from a TableData held by reference, so the data must outlive the reader. It never
// fails.
class TableDataReader : public RowReader
{
public:
    explicit TableDataReader(const TableData &data)
        : m_data(data)
    {
    }
    QString table() const override { return m_data.table; }
    const QList<ColumnInfo> &columns() const override { return m_data.columns; }
    QString error() const override { return {}; }
    QString where(int column) const override
    {
        // m_next has already moved past the row just returned, so it is that row's 1-based number.
        return QStringLiteral("第 %1 行 %2 列")
            .arg(m_next)
            .arg(column >= 0 && column < m_data.columns.size() ? m_data.columns.at(column).name
                                                               : QString());
    }
    bool next(QVariantList *row) override
    {
        if (m_next >= m_data.rows.size())
            return false;
        *row = m_data.rows.at(m_next++);
        return true;
    }

private:
    const TableData &m_data;
    qsizetype m_next = 0;
};

} // namespace

// The reader refers to `data`: it must not outlive it.
std::unique_ptr<RowReader> tableDataReader(const TableData &data)
{
    return std::make_unique<TableDataReader>(data);
}

std::unique_ptr<RowWriter> openDatWriter(
    const QString &file, const QString &table, const QList<ColumnInfo> &columns, QString *error)
{
    // A writer whose start() fails is dropped here, so callers only ever receive an open writer.
    auto w = std::make_unique<DatWriter>(file, columns);
    if (!w->start(table)) {
        setError(error, w->error());
        return nullptr;
    }
    return w;
}

std::unique_ptr<RowReader> openDatReader(const QString &file, QString *error)
{
    auto r = std::make_unique<DatReader>(file);
    if (!r->open()) {
        setError(error, r->error());
        return nullptr;
    }
    return r;
}

bool writeAll(const QString &file, const TableData &data, const FileFormat &format, QString *error)
{
    std::unique_ptr<RowWriter> w = format.openWriter(file, data.table, data.columns, error);
    if (!w)
        return false;
    for (const QVariantList &row : data.rows) {
        if (!w->write(row)) {
            setError(error, w->error());
            return false;
        }
    }
    if (!w->finish()) {
        setError(error, w->error());
        return false;
    }
    return true;
}

bool readAll(const QString &file, TableData *data, const FileFormat &format, QString *error)
{
    std::unique_ptr<RowReader> r = format.openReader(file, error);
    if (!r)
        return false;
    // Rows are collected into a separate TableData and copied out only on success, so *data stays
    // unchanged when the file is damaged halfway through.
    TableData result;
    result.table = r->table();
    result.columns = r->columns();
    QVariantList row;
    // next() returns false both at the end and on error; the error text tells the two apart.
    while (r->next(&row))
        result.rows << row;
    if (!r->error().isEmpty()) {
        setError(error, r->error());
        return false;
    }
    *data = result;
    return true;
}

bool writeDat(const QString &file, const TableData &data, QString *error)
{
    return writeAll(file, data, datFormat(), error);
}

bool readDat(const QString &file, TableData *data, QString *error)
{
    return readAll(file, data, datFormat(), error);
}

FileFormat datFormat()
{
    // Gives the .dat extension together with both its whole-table functions and its streaming
    // ones, so export and import take the streaming paths for this format.
    return { QStringLiteral(".dat"), &writeDat, &readDat, &openDatReader, &openDatWriter };
}

// --- tables ------------------------------------------------------------------------------------

namespace {

// The SELECT of a whole table in key order, its columns typed.
bool selectTable(QSqlDatabase db, const QString &table, QSqlQuery *q, QString *name,
    QList<ColumnInfo> *cols, QString *error)
{
    *name = canonicalTableName(table);
    if (name->isEmpty()) {
        setError(error, QStringLiteral("数据表 %1 不能导入导出").arg(table));
        return false;
    }
    *cols = tableColumns(db, *name);
    // An empty column list means the database has no such table, even though the schema knows it.
    if (cols->isEmpty()) {
        setError(error, QStringLiteral("数据库中没有数据表 %1").arg(*name));
        return false;
    }
    QStringList names;
    for (const ColumnInfo &c : std::as_const(*cols))
        names << c.name;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), *name);
    const schema::Table *t = schema::findTable(*name);
    // Key order makes two exports of the same data produce the same file. Without a schema key the
    // order is left to the engine.
    if (t && !t->primaryKey.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + t->primaryKey.join(QLatin1Char(','));
    // Forward-only lets the engine stream a large table instead of keeping every fetched row for
    // scrolling back.
    q->setForwardOnly(true);
    // Exact decimals from the server instead of doubles.
    q->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q->exec(sql)) {
        setError(error, ErrorText::database(q->lastError(), *name));
        return false;
    }
    return true;
}

} // namespace

// A row read for export whose whole-number column holds something else: refused, naming the
// row and the column, as the import refuses it.
static bool wholeNumbersOnly(const QVariantList &row, const QList<ColumnInfo> &cols, const QString &table,
    qint64 rowNumber, QString *error)
{
    // Only integer columns are checked. A non-null value that fromDatabase did not turn into
    // LongLong is a fraction, an out-of-range number or a text, and is refused. Only the first 40
    // characters of the value are shown in the message.
    for (int i = 0; i < cols.size() && i < row.size(); ++i) {
        const QVariant &v = row.at(i);
        if (cols.at(i).type != ValueType::Integer || v.isNull()
            || v.metaType().id() == QMetaType::LongLong)
            continue;
        setError(error, QStringLiteral("表 %1 第 %2 行 %3 列的值“%4”不是整数，不能导出！")
                            .arg(table)
                            .arg(rowNumber)
                            .arg(cols.at(i).name, v.toString().left(40)));
        return false;
    }
    return true;
}

bool readTable(QSqlDatabase db, const QString &table, TableData *data, QString *error)
{
    QSqlQuery q(db);
    QString name;
    QList<ColumnInfo> cols;
    if (!selectTable(db, table, &q, &name, &cols, error))
        return false;
    TableData result;
    result.table = name;
    result.columns = cols;
    while (q.next()) {
        QVariantList row;
        row.reserve(cols.size());
        for (int i = 0; i < cols.size(); ++i)
            row << fromDatabase(q.value(i), cols.at(i));
        // The row number is 1-based, counting the rows read so far, so the message names the same
        // row that the file would hold.
        if (!wholeNumbersOnly(row, cols, name, result.rows.size() + 1, error))
            return false;
        result.rows << row;
    }
    // A failure during fetching ends next() like the end of data; only lastError tells them apart.
    if (q.lastError().isValid()) {
        setError(error, ErrorText::database(q.lastError(), name));
        return false;
    }
    *data = result;
    return true;
}

bool exportTable(QSqlDatabase db, const QString &table, const QString &file,
    const FileFormat &format, QString *error)
{
    // A format without a streaming writer gets the whole table in memory and writes it in one
    // call.
    if (!format.openWriter) {
        TableData data;
        return readTable(db, table, &data, error) && format.write(file, data, error);
    }
    QSqlQuery q(db);
    QString name;
    QList<ColumnInfo> cols;
    if (!selectTable(db, table, &q, &name, &cols, error))
        return false;
    std::unique_ptr<RowWriter> w = format.openWriter(file, name, cols, error);
    if (!w)
        return false;
    // One row list is reused for every row, and every index is overwritten before each write.
    QVariantList row(cols.size());
    qint64 rowNumber = 0;
    while (q.next()) {
        for (int i = 0; i < cols.size(); ++i)
            row[i] = fromDatabase(q.value(i), cols.at(i));
        // Returning here destroys the writer without finish(), so the .dat target file is not
        // replaced by a partial one.
        if (!wholeNumbersOnly(row, cols, name, ++rowNumber, error))
            return false;
        if (!w->write(row)) {
            setError(error, w->error());
            return false;
        }
    }
    if (q.lastError().isValid()) {
        setError(error, ErrorText::database(q.lastError(), name));
        return false;
    }
    if (!w->finish()) {
        setError(error, w->error());
        return false;
    }
    return true;
}

namespace {

// Pairs of (source index, target column) for the columns both sides have, in the target's
// order.
using ColumnPairs = QList<QPair<int, ColumnInfo>>;

// Columns of the target that the file lacks are left out, and so are file columns that the table
// lacks. For each target column only the first file column of the same name, compared
// case-insensitively, is used.
ColumnPairs matchColumns(const QList<ColumnInfo> &target, const QList<ColumnInfo> &source)
{
    ColumnPairs pairs;
    for (const ColumnInfo &tc : target) {
        for (int s = 0; s < source.size(); ++s) {
            if (source.at(s).name.compare(tc.name, Qt::CaseInsensitive) == 0) {
                pairs << qMakePair(s, tc);
                break;
            }
        }
    }
    return pairs;
}

int pairIndex(const ColumnPairs &pairs, const QString &column)
{
    for (int i = 0; i < pairs.size(); ++i) {
        if (pairs.at(i).second.name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// "文件中没有会员“A2 张三”，当前会员的账户余额为120.00，无法删除！"
QString missingHeldRowText(const DeleteGuard::Rule &rule, const DeleteGuard::HeldRow &row)
{
    // The name follows the code only when there is one; otherwise the code stands alone.
    const QString named = row.name.isEmpty() ? row.code : row.code + QLatin1Char(' ') + row.name;
    return QStringLiteral("文件中没有%1“%2”，%3").arg(rule.thing, named, row.why);
}

// The rows of an import file: through the format's streaming reader, or read whole into
// `whole` where the format has none.
std::unique_ptr<RowReader> openImportFile(
    const QString &file, const FileFormat &format, TableData *whole, QString *error)
{
    // When the format has no streaming reader, the file is read into `whole`, and the returned
    // reader refers to it: `whole` must outlive the reader.
    if (format.openReader)
        return format.openReader(file, error);
    if (!format.read(file, whole, error))
        return nullptr;
    return tableDataReader(*whole);
}

// Before a replacement of `table` by `file` writes anything: false, saying why, when the file
// lacks a row the books hold. The import checks it again in the transaction that writes.
bool fileKeepsHeldRows(QSqlDatabase db, const QString &table, const QString &file,
    const FileFormat &format, QString *error)
{
    // Tables without a guard rule, or with no held rows, pass without opening the file at all.
    const DeleteGuard::Rule *guard = DeleteGuard::ruleFor(table);
    if (!guard)
        return true;
    DeleteGuard::HeldRows held;
    if (!held.read(db, *guard, error))
        return false;
    if (held.isEmpty())
        return true;
    TableData whole;
    std::unique_ptr<RowReader> rows = openImportFile(file, format, &whole, error);
    if (!rows)
        return false;
    const ColumnPairs pairs = matchColumns(tableColumns(db, table), rows->columns());
    // Only the BM column is read. If the file has no BM column the loop does not run, the key set
    // stays empty, and the first held row is reported missing.
    const int key = pairIndex(pairs, QStringLiteral("BM"));
    const Dialect d = Dialect::of(db);
    QSet<QString> keys;
    QVariantList row;
    while (key >= 0 && rows->next(&row)) {
        const int s = pairs.at(key).first;
        QVariant value;
        QString err;
        // Keys are converted as the import would convert them and normalised by keyOf, so that "A2
        // " in the file and "A2" in the books compare equal.
        if (!toTarget(
                s < row.size() ? row.at(s) : QVariant(), pairs.at(key).second, d, &value, &err)) {
            setError(error, rows->where(s) + QStringLiteral("：") + err);
            return false;
        }
        if (!value.isNull())
            keys.insert(held.keyOf(value.toString()));
    }
    if (!rows->error().isEmpty()) {
        setError(error, rows->error());
        return false;
    }
    if (const DeleteGuard::HeldRow kept = held.firstMissing(keys); kept.isValid()) {
        setError(error, missingHeldRowText(*guard, kept));
        return false;
    }
    return true;
}

} // namespace

bool importTable(
    QSqlDatabase db, const QString &table, const TableData &data, ImportMode mode, QString *error)
{
    std::unique_ptr<RowReader> rows = tableDataReader(data);
    return importRows(db, table, *rows, mode, error);
}

// Takes the rows from any RowReader, converts each value to its column, and loads them in one
// transaction. A replacement first deletes every row. Any failure rolls the whole table back to
// how it was before the call.
bool importRows(
    QSqlDatabase db, const QString &table, RowReader &rows, ImportMode mode, QString *error)
{
    const QString name = canonicalTableName(table);
    if (name.isEmpty()) {
        setError(error, QStringLiteral("数据表 %1 不能导入导出").arg(table));
        return false;
    }
    // Only the columns both sides have are written, so the file's own column order does not
    // matter. Columns the file lacks get whatever the database gives a column left out of an
    // INSERT.
    const ColumnPairs pairs = matchColumns(tableColumns(db, name), rows.columns());
    if (pairs.isEmpty()) {
        setError(error, QStringLiteral("文件中没有数据表 %1 的列").arg(name));
        return false;
    }
    const Dialect d = Dialect::of(db);
    QStringList names;
    // An empty value in a column that is never NULL (accounts, stock) takes the column's
    // default, as it would had the file not named the column at all.
    QList<QVariant> defaults;
    const schema::Table *known = schema::findTable(name);
    for (const auto &p : pairs) {
        names << p.second.name;
        QVariant def;
        const schema::Column *c = schema::tableColumn(known, p.second.name);
        // Only NOT NULL columns with a schema default take part; for any other column the entry
        // stays null and an empty value stays NULL.
        if (c && c->notNull && !c->defaultValue.isEmpty())
            def = literalValue(c->defaultValue);
        defaults << def;
    }
    // Everything below, including the DELETE of a replacement, runs inside this transaction and is
    // undone by rollback on failure.
    TransactionGuard tx(db);
    if (!tx.isActive()) {
        setError(error, ErrorText::database(tx.lastError(), name));
        return false;
    }
    QString err;
    // A replacement keeps the rows the books hold: each must come again with the file, and
    // then keeps the figures its postings own.
    const DeleteGuard::Rule *guard
        = mode == ImportMode::Replace ? DeleteGuard::ruleFor(name) : nullptr;
    DeleteGuard::HeldRows held;
    if (guard && !held.read(db, *guard, &err)) {
        setError(error, err);
        return false;
    }
    // -1 when there is no rule, or when the file has no BM column; in either case no keys are
    // collected, and any held row then counts as missing.
    const int keyPair = guard ? pairIndex(pairs, QStringLiteral("BM")) : -1;
    QSet<QString> keys;
    if (mode == ImportMode::Replace
        && !Db::exec(db, QStringLiteral("DELETE FROM ") + name, {}, &err)) {
        setError(error, ErrorText::database(err, name));
        return false;
    }
    bool ok = true;
    {
        // Rows go in through the dialect's bulk path, inside this one transaction.
        BulkLoader loader(db, name, names);
        if (!loader.isReady()) {
            setError(error, ErrorText::database(loader.error(), name));
            ok = false;
        }
        QVariantList row;
        QVariantList values(pairs.size());
        qint64 rowNumber = 0;
        while (ok && rows.next(&row)) {
            ++rowNumber;
            for (int i = 0; ok && i < pairs.size(); ++i) {
                const int s = pairs.at(i).first;
                QVariant value;
                // A value that the file row lacks, because the row is shorter than the header, is
                // converted as NULL.
                if (!toTarget(s < row.size() ? row.at(s) : QVariant(), pairs.at(i).second, d,
                        &value, &err)) {
                    setError(error, rows.where(s) + QStringLiteral("：") + err);
                    ok = false;
                    break;
                }
                // The default replaces the NULL as it stands, without passing through toTarget.
                if (value.isNull() && !defaults.at(i).isNull())
                    value = defaults.at(i);
                values[i] = value;
            }
            if (ok && !loader.add(values))
                ok = false;
            // The key is taken after conversion, the same way fileKeepsHeldRows takes it, so that
            // both checks compare the same keys.
            if (ok && keyPair >= 0 && !held.isEmpty() && !values.at(keyPair).isNull())
                keys.insert(held.keyOf(values.at(keyPair).toString()));
        }
        if (ok && !rows.error().isEmpty()) {
            setError(error, rows.error());
            ok = false;
        }
        if (ok && !loader.finish())
            ok = false;
        // Only the loader's own errors are reported here; errors from conversion or from the
        // reader have already been set. The loader's failed row, when greater than 0, is named as
        // the row number.
        if (!ok && !loader.error().isEmpty()) {
            const qint64 bad = loader.failedRow();
            setError(error, (bad > 0 ? QStringLiteral("第 %1 行：").arg(bad) : QString())
                    + ErrorText::database(loader.error(), name));
        }
    }
    if (ok && guard) {
        // Checked after every row is in, against the keys the import actually loaded, so a row
        // refused by the loader does not count as kept.
        if (const DeleteGuard::HeldRow kept = held.firstMissing(keys); kept.isValid()) {
            setError(error, missingHeldRowText(*guard, kept));
            ok = false;
        } else if (!held.restorePostedColumns(keys, &err)) {
            setError(error, err);
            ok = false;
        }
    }
    if (!ok) {
        // The rollback also undoes the DELETE of a replacement, so the table keeps its old rows.
        tx.rollback();
        return false;
    }
    if (!tx.commit()) {
        setError(error, ErrorText::database(tx.lastError(), name));
        return false;
    }
    return true;
}

QStringList tickedTables(QSqlDatabase db, QString *error)
{
    QStringList out;
    // Only rows whose XZ equals "T" are taken, and names are cleaned and deduplicated as in
    // listedTables.
    QSqlQuery q = Db::query(
        db, QStringLiteral("SELECT MC FROM GG_XTB WHERE XZ = ? ORDER BY MC"), { QStringLiteral("T") });
    if (!q.isActive()) {
        setError(error, ErrorText::database(q.lastError(), QStringLiteral("GG_XTB")));
        return out;
    }
    while (q.next()) {
        const QString name = canonicalTableName(q.value(0).toString());
        if (!name.isEmpty() && !out.contains(name))
            out << name;
    }
    return out;
}

bool exportTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, const Progress &progress, QString *error)
{
    const QString dir = AppPaths::normalized(folder);
    // mkpath also succeeds when the folder already exists; a failure means that it cannot be
    // created.
    if (!QDir().mkpath(dir)) {
        setError(error, ErrorText::folderNotWritable(dir));
        return false;
    }
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        // The callback receives the 1-based position of the table in the list and its name as
        // passed.
        if (progress)
            progress(i + 1, table);
        QString err;
        // The run stops at the first table that fails; files already written for the earlier
        // tables stay.
        if (!exportTable(db, table, fileStem(folder, table) + format.extension, format, &err)) {
            setError(error, table + QStringLiteral("：") + err);
            return false;
        }
    }
    return true;
}

bool importTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, ImportMode mode, const Progress &progress, QString *error)
{
    // A replacement that would remove a row the books hold is refused before any table of
    // the run is written.
    for (int i = 0; mode == ImportMode::Replace && i < tables.size(); ++i) {
        const QString table = canonicalTableName(tables.at(i));
        const QString file = fileStem(folder, tables.at(i)) + format.extension;
        QString err;
        if (!table.isEmpty() && QFileInfo::exists(file)
            && !fileKeepsHeldRows(db, table, file, format, &err)) {
            setError(error, tables.at(i) + QStringLiteral("：") + err);
            return false;
        }
    }
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        if (progress)
            progress(i + 1, table);
        const QString file = fileStem(folder, table) + format.extension;
        // A table with no file in the folder is skipped silently and keeps its rows.
        if (!QFileInfo::exists(file))
            continue;
        QString err;
        // Declared before `rows`, so it is destroyed after the reader that may refer to it.
        TableData whole;
        std::unique_ptr<RowReader> rows = openImportFile(file, format, &whole, &err);
        // Each table is committed by importRows on its own, so a failure in a later table leaves
        // the earlier ones already imported.
        const bool ok = rows && importRows(db, table, *rows, mode, &err);
        if (!ok) {
            setError(error, table + QStringLiteral("：") + err);
            return false;
        }
    }
    return true;
}

} // namespace TableExchange
