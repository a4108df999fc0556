#include "tableexchange.h"

#include "apppaths.h"
#include "database.h"
#include "dialect.h"
#include "schema.h"
#include "txguard.h"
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

#include <cmath>

namespace TableExchange {

int TableData::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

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

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The employees' table carries passwords and rights: never written to or read from files.
const QStringList &neverExchanged()
{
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
    const schema::Table *t = schema::findTable(table);
    const Dialect d = Dialect::of(db);
    const QSqlRecord rec = db.record(d.isServer() ? table.toLower() : table);
    QList<ColumnInfo> out;
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        const schema::Column *known = nullptr;
        if (t) {
            for (const schema::Column &c : t->columns) {
                if (c.name.compare(f.name(), Qt::CaseInsensitive) == 0) {
                    known = &c;
                    break;
                }
            }
        }
        out << (known ? infoOf(*known) : infoOf(f));
    }
    return out;
}

// Shortest text that reads back as the same double ("0.1", not "0.10000000000000001").
QString doubleText(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

const QRegularExpression &decimalPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^[-+]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)?$"));
    return re;
}

QDate excelSerialDate(double serial)
{
    // Day 0 of the 1900 system, counted so that serials after February 1900 come out right.
    return QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
}

QDateTime excelSerialDateTime(double serial)
{
    const double days = std::floor(serial);
    const qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    return QDateTime(excelSerialDate(serial), QTime(0, 0)).addMSecs(ms);
}

QDateTime parseDateTime(const QString &s)
{
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return dt;
}

QString numberText(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
        return doubleText(v.toDouble());
    return v.toString();
}

// Converts a value from a file to what `target` takes, bound as a parameter.
bool toTarget(
    const QVariant &v, const ColumnInfo &target, const Dialect &d, QVariant *out, QString *error)
{
    if (v.isNull() || !v.isValid()) {
        *out = QVariant();
        return true;
    }
    const int id = v.metaType().id();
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
        if (id == QMetaType::Bool) {
            *out = qlonglong(v.toBool() ? 1 : 0);
            return true;
        }
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double x = v.toDouble();
            if (x != std::floor(x))
                return bad();
            *out = qlonglong(x);
            return true;
        }
        bool ok = false;
        const qlonglong n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            return bad();
        *out = n;
        return true;
    }
    case ValueType::Decimal: {
        if (id == QMetaType::Bool) {
            *out = QString::number(v.toBool() ? 1 : 0);
            return true;
        }
        const QString text = isNumberValue(v) ? numberText(v) : v.toString().trimmed();
        if (!decimalPattern().match(text).hasMatch())
            return bad();
        // Bound as text: the server's NUMERIC takes it exactly, SQLite's REAL converts it.
        *out = text;
        return true;
    }
    case ValueType::Boolean: {
        if (id == QMetaType::Bool || isNumberValue(v)) {
            *out = v.toDouble() != 0 ? 1 : 0;
            return true;
        }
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
        QDate date;
        if (id == QMetaType::QDate)
            date = v.toDate();
        else if (id == QMetaType::QDateTime)
            date = v.toDateTime().date();
        else if (isNumberValue(v))
            date = excelSerialDate(v.toDouble());
        else {
            const QString s = v.toString().trimmed();
            date = QDate::fromString(s, Qt::ISODate);
            if (!date.isValid())
                date = parseDateTime(s).date();
            if (!date.isValid()) {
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
        if (id == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (id == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (isNumberValue(v))
            dt = excelSerialDateTime(v.toDouble());
        else {
            dt = parseDateTime(v.toString().trimmed());
            if (!dt.isValid()) {
                const QDate date = QDate::fromString(v.toString().trimmed(), Qt::ISODate);
                if (date.isValid())
                    dt = date.startOfDay();
            }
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
    if (v.isNull())
        return QVariant();
    switch (c.type) {
    case ValueType::Text:
        return v.toString();
    case ValueType::Integer:
        return v.toLongLong();
    case ValueType::Decimal:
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
    if (literal.size() >= 2 && literal.startsWith(QLatin1Char('\''))
        && literal.endsWith(QLatin1Char('\'')))
        return literal.mid(1, literal.size() - 2)
            .replace(QStringLiteral("''"), QStringLiteral("'"));
    return literal;
}

} // namespace

QString typeName(ValueType t)
{
    for (const TypeName &n : typeNames) {
        if (n.type == t)
            return QString::fromLatin1(n.name);
    }
    return QStringLiteral("text");
}

bool typeFromName(const QString &name, ValueType *t)
{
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
    if (tlj.trimmed().isEmpty())
        return AppPaths::backupDir();
    return AppPaths::normalized(tlj.trimmed());
}

QString fileStem(const QString &folder, const QString &table)
{
    QString f = AppPaths::normalized(folder);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + table;
}

namespace {
const QByteArray datMagic = QByteArrayLiteral("BRELNO-DAT 1");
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
        return QJsonValue(v.toInt());
    case ValueType::Date:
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
        if (j.isDouble()) {
            *out = qlonglong(j.toInteger());
            return true;
        }
        if (j.isString()) {
            bool ok = false;
            *out = j.toString().toLongLong(&ok);
            return ok;
        }
        return false;
    case ValueType::Boolean:
        if (!j.isDouble())
            return false;
        *out = j.toInt();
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

bool writeDat(const QString &file, const TableData &data, QString *error)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error,
            QStringLiteral("不能写入文件 %1：%2")
                .arg(QDir::toNativeSeparators(file), out.errorString()));
        return false;
    }
    QJsonArray cols;
    for (const ColumnInfo &c : data.columns) {
        QJsonObject o { { QStringLiteral("name"), c.name },
            { QStringLiteral("type"), typeName(c.type) } };
        if (c.type == ValueType::Decimal)
            o.insert(QStringLiteral("scale"), c.scale);
        cols.append(o);
    }
    const QJsonObject header { { QStringLiteral("table"), data.table },
        { QStringLiteral("columns"), cols }, { QStringLiteral("rows"), qint64(data.rows.size()) } };
    out.write(datMagic + '\n');
    out.write(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n');
    for (const QVariantList &row : data.rows) {
        QJsonArray a;
        for (int i = 0; i < data.columns.size(); ++i)
            a.append(datValue(i < row.size() ? row.at(i) : QVariant(), data.columns.at(i)));
        out.write(QJsonDocument(a).toJson(QJsonDocument::Compact) + '\n');
    }
    if (!out.commit()) {
        setError(error,
            QStringLiteral("不能写入文件 %1：%2")
                .arg(QDir::toNativeSeparators(file), out.errorString()));
        return false;
    }
    return true;
}

bool readDat(const QString &file, TableData *data, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error,
            QStringLiteral("不能打开文件 %1：%2")
                .arg(QDir::toNativeSeparators(file), in.errorString()));
        return false;
    }
    const QString name = QDir::toNativeSeparators(file);
    auto broken = [&](const QString &why) {
        setError(error, QStringLiteral("文件 %1 格式不对：%2").arg(name, why));
        return false;
    };
    if (in.readLine().trimmed() != datMagic)
        return broken(QStringLiteral("不是本软件导出的数据文件"));
    QJsonParseError pe;
    const QJsonDocument hd = QJsonDocument::fromJson(in.readLine(), &pe);
    if (pe.error != QJsonParseError::NoError || !hd.isObject())
        return broken(QStringLiteral("文件头损坏"));
    const QJsonObject header = hd.object();
    TableData result;
    result.table = header.value(QStringLiteral("table")).toString();
    for (const QJsonValue &cv : header.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject o = cv.toObject();
        ColumnInfo c;
        c.name = o.value(QStringLiteral("name")).toString();
        if (c.name.isEmpty() || !typeFromName(o.value(QStringLiteral("type")).toString(), &c.type))
            return broken(QStringLiteral("列说明损坏"));
        c.scale = o.value(QStringLiteral("scale")).toInt();
        result.columns << c;
    }
    const qint64 expected = header.value(QStringLiteral("rows")).toInteger(-1);
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        if (line.trimmed().isEmpty())
            continue;
        const QJsonDocument rd = QJsonDocument::fromJson(line, &pe);
        if (pe.error != QJsonParseError::NoError || !rd.isArray()
            || rd.array().size() != result.columns.size())
            return broken(QStringLiteral("第 %1 行数据损坏").arg(result.rows.size() + 1));
        const QJsonArray a = rd.array();
        QVariantList row;
        row.reserve(a.size());
        for (int i = 0; i < a.size(); ++i) {
            QVariant v;
            if (!datRead(a.at(i), result.columns.at(i), &v))
                return broken(QStringLiteral("第 %1 行 %2 列的值类型不符")
                                  .arg(result.rows.size() + 1)
                                  .arg(result.columns.at(i).name));
            row << v;
        }
        result.rows << row;
    }
    if (expected != result.rows.size())
        return broken(QStringLiteral("文件不完整"));
    *data = result;
    return true;
}

FileFormat datFormat()
{
    return { QStringLiteral(".dat"), &writeDat, &readDat };
}

// --- tables ------------------------------------------------------------------------------------

bool readTable(QSqlDatabase db, const QString &table, TableData *data, QString *error)
{
    const QString name = canonicalTableName(table);
    if (name.isEmpty()) {
        setError(error, QStringLiteral("数据表 %1 不能导入导出").arg(table));
        return false;
    }
    const QList<ColumnInfo> cols = tableColumns(db, name);
    if (cols.isEmpty()) {
        setError(error, QStringLiteral("数据库中没有数据表 %1").arg(name));
        return false;
    }
    QStringList names;
    for (const ColumnInfo &c : cols)
        names << c.name;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), name);
    const schema::Table *t = schema::findTable(name);
    if (t && !t->primaryKey.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + t->primaryKey.join(QLatin1Char(','));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Exact decimals from the server instead of doubles.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(sql)) {
        setError(error, q.lastError().text());
        return false;
    }
    TableData result;
    result.table = name;
    result.columns = cols;
    while (q.next()) {
        QVariantList row;
        row.reserve(cols.size());
        for (int i = 0; i < cols.size(); ++i)
            row << fromDatabase(q.value(i), cols.at(i));
        result.rows << row;
    }
    if (q.lastError().isValid()) {
        setError(error, q.lastError().text());
        return false;
    }
    *data = result;
    return true;
}

bool importTable(
    QSqlDatabase db, const QString &table, const TableData &data, ImportMode mode, QString *error)
{
    const QString name = canonicalTableName(table);
    if (name.isEmpty()) {
        setError(error, QStringLiteral("数据表 %1 不能导入导出").arg(table));
        return false;
    }
    const QList<ColumnInfo> targetCols = tableColumns(db, name);
    // Pairs of (source index, target column) for the columns both sides have.
    QList<QPair<int, ColumnInfo>> pairs;
    for (const ColumnInfo &tc : targetCols) {
        const int s = data.columnIndex(tc.name);
        if (s >= 0)
            pairs << qMakePair(s, tc);
    }
    if (pairs.isEmpty()) {
        setError(error, QStringLiteral("文件中没有数据表 %1 的列").arg(name));
        return false;
    }
    const Dialect d = Dialect::of(db);
    QStringList names;
    QStringList marks;
    // An empty value in a column that is never NULL (accounts, stock) takes the column's
    // default, as it would had the file not named the column at all.
    QList<QVariant> defaults;
    const schema::Table *known = schema::findTable(name);
    for (const auto &p : pairs) {
        names << p.second.name;
        marks << QStringLiteral("?");
        QVariant def;
        if (known) {
            for (const schema::Column &c : known->columns) {
                if (c.name.compare(p.second.name, Qt::CaseInsensitive) == 0 && c.notNull
                    && !c.defaultValue.isEmpty())
                    def = literalValue(c.defaultValue);
            }
        }
        defaults << def;
    }

    TransactionGuard tx(db);
    if (!tx.isActive()) {
        setError(error, db.lastError().text());
        return false;
    }
    QString err;
    if (mode == ImportMode::Replace
        && !Db::exec(db, QStringLiteral("DELETE FROM ") + name, {}, &err)) {
        setError(error, err);
        return false;
    }
    QSqlQuery insert(db);
    if (!insert.prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
        setError(error, insert.lastError().text());
        return false;
    }
    for (int r = 0; r < data.rows.size(); ++r) {
        const QVariantList &row = data.rows.at(r);
        for (int i = 0; i < pairs.size(); ++i) {
            const int s = pairs.at(i).first;
            QVariant value;
            if (!toTarget(
                    s < row.size() ? row.at(s) : QVariant(), pairs.at(i).second, d, &value, &err)) {
                setError(error, QStringLiteral("第 %1 行：%2").arg(r + 1).arg(err));
                tx.rollback();
                return false;
            }
            if (value.isNull() && !defaults.at(i).isNull())
                value = defaults.at(i);
            insert.bindValue(i, value);
        }
        if (!insert.exec()) {
            setError(
                error, QStringLiteral("第 %1 行：%2").arg(r + 1).arg(insert.lastError().text()));
            // Rolled back before the statement is freed: the server refuses anything else now.
            tx.rollback();
            return false;
        }
    }
    insert.finish();
    if (!tx.commit()) {
        setError(error, tx.lastError());
        return false;
    }
    return true;
}

bool exportTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, const Progress &progress, QString *error)
{
    QDir().mkpath(AppPaths::normalized(folder));
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        if (progress)
            progress(i + 1, table);
        TableData data;
        QString err;
        if (!readTable(db, table, &data, &err)
            || !format.write(fileStem(folder, table) + format.extension, data, &err)) {
            setError(error, table + QStringLiteral("：") + err);
            return false;
        }
    }
    return true;
}

bool importTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, ImportMode mode, const Progress &progress, QString *error)
{
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables.at(i);
        if (progress)
            progress(i + 1, table);
        const QString file = fileStem(folder, table) + format.extension;
        if (!QFileInfo::exists(file))
            continue;
        TableData data;
        QString err;
        if (!format.read(file, &data, &err) || !importTable(db, table, data, mode, &err)) {
            setError(error, table + QStringLiteral("：") + err);
            return false;
        }
    }
    return true;
}

} // namespace TableExchange
