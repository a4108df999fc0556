#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Copying whole tables of the database to files and back (the tables listed in GG_XTB). The
// file formats are codecs over one in-memory form, TableData; the table side (which tables,
// reading them, importing in one transaction per table) is here.
namespace TableExchange {

enum class ValueType { Text, Integer, Decimal, Boolean, Date, DateTime, Blob };

struct ColumnInfo
{
    QString name;
    ValueType type = ValueType::Text;
    int scale = 0; // decimals of a Decimal column
};

// A table's rows. Values: a null QVariant is NULL; Text QString; Integer qlonglong; Decimal
// the exact decimal text (QString, "12.5"); Boolean int 0/1; Date QDate (or the stored text when
// it is no date); DateTime QDateTime; Blob QByteArray. Rows read from a spreadsheet may hold
// doubles, bools and strings in any column: the import converts them to the target's type.
struct TableData
{
    QString table;
    QList<ColumnInfo> columns;
    QList<QVariantList> rows;

    int columnIndex(const QString &name) const; // case-insensitive; -1 when absent
};

QString typeName(ValueType t);
bool typeFromName(const QString &name, ValueType *t);

// --- which tables -----------------------------------------------------------------------

// True for the tables that may be exchanged: a table of the program's schema, never the
// employees (their passwords and rights).
bool isExchangeable(const QString &table);
// The schema's spelling of an exchangeable table, or empty.
QString canonicalTableName(const QString &table);
// The names of GG_XTB's rows, in its order, that name an exchangeable table (schema spelling).
QStringList listedTables(QSqlDatabase db, QString *error = nullptr);

// --- files --------------------------------------------------------------------------------

// The folder of section dc key tlj, or the program's backup folder when empty.
QString folderOrDefault(const QString &tlj);
// Folder + separator (when the folder has none at its end) + table name: the file stem.
QString fileStem(const QString &folder, const QString &table);

// A file format: the extension with its dot, and its writer and reader.
struct FileFormat
{
    QString extension;
    std::function<bool(const QString &file, const TableData &data, QString *error)> write;
    std::function<bool(const QString &file, TableData *data, QString *error)> read;
};

// The program's own ".dat" format (docs/dat-format.md).
FileFormat datFormat();
bool writeDat(const QString &file, const TableData &data, QString *error);
bool readDat(const QString &file, TableData *data, QString *error);

// --- tables ---------------------------------------------------------------------------------

// Reads every row and column of `table` as it is in the database.
bool readTable(QSqlDatabase db, const QString &table, TableData *data, QString *error);

enum class ImportMode { Add, Replace };

// Writes `data` into `table` in one transaction: Replace first deletes the table's rows. Source
// columns the table lacks are ignored; table columns the source lacks stay empty. On any error
// the table is left as it was.
bool importTable(
    QSqlDatabase db, const QString &table, const TableData &data, ImportMode mode, QString *error);

// The whole run of the exchange window: every listed table, in order. `progress` gets the
// 1-based number of the table being processed. Stops at the first error (which names the
// table); the tables done before keep their result. Missing import files are skipped.
using Progress = std::function<void(int number, const QString &table)>;
bool exportTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, const Progress &progress, QString *error);
bool importTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, ImportMode mode, const Progress &progress, QString *error);

} // namespace TableExchange
