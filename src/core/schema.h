#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The database schema, written once in a neutral form; the dialect renders it
// as SQLite or PostgreSQL DDL. Every table and column the program reads or
// writes is listed here.
namespace schema {

enum class ColType {
    Text,     // VARCHAR(width); compares case-insensitively in both databases
    Memo,     // unbounded text
    Int,      // 32-bit integer
    Money,    // decimal with `scale` digits: REAL in SQLite, NUMERIC(18,scale) in PostgreSQL
    Bool,     // yes/no column stored as 1/0
    Date,     // date without time ("yyyy-MM-dd" in SQLite, DATE in PostgreSQL)
    DateTime, // date and time ("yyyy-MM-dd HH:mm:ss" in SQLite, TIMESTAMP in PostgreSQL)
    Blob,     // binary (pictures)
    AutoId,   // integer surrogate key filled by the database
};

struct Column {
    QString name;
    ColType type = ColType::Text;
    int size = 50;           // width for Text, scale for Money, unused otherwise
    bool notNull = false;
    QString defaultValue;    // SQL literal, e.g. "0" or "'F'"; empty for none
};

struct Table {
    QString name;
    QList<Column> columns;
    QStringList primaryKey;          // empty: no primary key
    QList<QStringList> uniqueKeys;   // additional unique keys
    QList<QStringList> indexes;      // plain indexes for lookups
};

// Column builders that keep the table list short and readable.
inline Column text(const QString &n, int width = 50) { return {n, ColType::Text, width}; }
inline Column textNN(const QString &n, int width = 50) { return {n, ColType::Text, width, true}; }
inline Column memo(const QString &n) { return {n, ColType::Memo, 0}; }
inline Column integer(const QString &n) { return {n, ColType::Int, 0}; }
inline Column integerNN(const QString &n) { return {n, ColType::Int, 0, true}; }
// A counter or account column that is added to: never Null, starts at 0.
inline Column counter(const QString &n) { return {n, ColType::Int, 0, true, QStringLiteral("0")}; }
inline Column money(const QString &n, int scale = 2) { return {n, ColType::Money, scale}; }
// An account or stock column that is added to with relative updates.
inline Column account(const QString &n, int scale = 2)
{
    return {n, ColType::Money, scale, true, QStringLiteral("0")};
}
inline Column flag(const QString &n) { return {n, ColType::Bool, 0}; }
inline Column date(const QString &n) { return {n, ColType::Date, 0}; }
inline Column dateTime(const QString &n) { return {n, ColType::DateTime, 0}; }
inline Column blob(const QString &n) { return {n, ColType::Blob, 0}; }
inline Column autoId(const QString &n) { return {n, ColType::AutoId, 0, true}; }

// Every table of the current schema, in creation order.
const QList<Table> &tables();

// Looks a table up by name, case-insensitively; nullptr when unknown.
const Table *findTable(const QString &name);
// Looks a column of a table up by name, case-insensitively; nullptr when either is unknown.
const Column *tableColumn(const Table *table, const QString &column);
const Column *tableColumn(const QString &table, const QString &column);
// Decimals of a money column; 2 for a column that is not one (or unknown).
int moneyScale(const QString &table, const QString &column);

// Version stored in the database with the schema (table GG_VERSION). Databases of an earlier
// version are moved forward when they are opened (Db::upgradeSchema):
//   2: indexes for the look-ups of lists and tills (bill dates and parties, goods codes of bill
//      lines, goods barcode and pinyin, member card, phone and pinyin).
//   3: a row id for the package lines (BM_TX.ID), so equal lines are told apart.
//   4: a save count on every bill header (saveCountColumn), so a save never writes over
//      another PC's later one.
constexpr int currentVersion = 4;

// The bill headers' save count, raised by every save of the bill.
inline QString saveCountColumn() { return QStringLiteral("BBH"); }

} // namespace schema
