#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// Copying whole tables of the database to files and back (the tables listed in GG_XTB). Rows
// travel one at a time between the database and a file format's RowReader/RowWriter, so a
// table of a million rows never sits in memory; TableData is the in-memory form for small
// tables and tests. The table side (which tables, reading them, importing in one transaction
// per table with prepared batches) is here.
namespace TableExchange {

enum class ValueType { Text, Integer, Decimal, Boolean, Date, DateTime, Blob };

struct ColumnInfo
{
    QString name;
    ValueType type = ValueType::Text;
    int scale = 0; // decimals of a Decimal column
    bool int32 = false; // an Integer column of 32 bits (the schema's integers)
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

class RowReader;
// The rows of a TableData (kept alive by the caller).
std::unique_ptr<RowReader> tableDataReader(const TableData &data);

// Rows of a file, one at a time.
class RowReader
{
public:
    virtual ~RowReader() = default;
    // The table the file names (empty when the file does not say).
    virtual QString table() const = 0;
    virtual const QList<ColumnInfo> &columns() const = 0;
    // The next row; false at the end, or on an error, which error() then describes.
    virtual bool next(QVariantList *row) = 0;
    virtual QString error() const = 0;
    // Where the value in source column `column` of the row last read is, for messages
    // ("文件 BM_SP.xlsx 工作表 Sheet1 单元格 C12").
    virtual QString where(int column) const = 0;
};

// Rows into a file, one at a time. The file replaces an earlier one only when finish() succeeds.
class RowWriter
{
public:
    virtual ~RowWriter() = default;
    virtual bool write(const QVariantList &row) = 0;
    virtual bool finish() = 0;
    virtual QString error() const = 0;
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
// The listed tables whose row is ticked (XZ "T"): the ones a run of the window processes.
QStringList tickedTables(QSqlDatabase db, QString *error = nullptr);

// --- files --------------------------------------------------------------------------------

// The folder of section dc key tlj, or the program's backup folder when empty.
QString folderOrDefault(const QString &tlj);
// Folder + separator (when the folder has none at its end) + table name: the file stem.
QString fileStem(const QString &folder, const QString &table);

// A file format: the extension with its dot, its whole-table writer and reader, and the
// streaming ones the exchange runs on (when a format lacks those, the whole-table ones serve).
struct FileFormat
{
    QString extension;
    std::function<bool(const QString &file, const TableData &data, QString *error)> write;
    std::function<bool(const QString &file, TableData *data, QString *error)> read;
    std::function<std::unique_ptr<RowReader>(const QString &file, QString *error)> openReader;
    std::function<std::unique_ptr<RowWriter>(const QString &file, const QString &table,
        const QList<ColumnInfo> &columns, QString *error)>
        openWriter;
};

// Whole-table reading and writing over a format's streaming pair.
bool writeAll(const QString &file, const TableData &data, const FileFormat &format,
    QString *error);
bool readAll(const QString &file, TableData *data, const FileFormat &format, QString *error);

// The program's own ".dat" format (docs/dat-format.md).
FileFormat datFormat();
bool writeDat(const QString &file, const TableData &data, QString *error);
bool readDat(const QString &file, TableData *data, QString *error);
std::unique_ptr<RowReader> openDatReader(const QString &file, QString *error);
std::unique_ptr<RowWriter> openDatWriter(
    const QString &file, const QString &table, const QList<ColumnInfo> &columns, QString *error);

// --- tables ---------------------------------------------------------------------------------

// Reads every row and column of `table` as it is in the database.
bool readTable(QSqlDatabase db, const QString &table, TableData *data, QString *error);

enum class ImportMode { Add, Replace };

// Writes `data` into `table` in one transaction: Replace first deletes the table's rows. Source
// columns the table lacks are ignored; table columns the source lacks stay empty. On any error
// the table is left as it was.
bool importTable(
    QSqlDatabase db, const QString &table, const TableData &data, ImportMode mode, QString *error);
// The same from a file's rows: values are checked against the columns (a fraction or 1e300 in
// an integer column, 0.5 in a yes/no column, a decimal the column cannot hold are refused,
// naming where the value is) and inserted with prepared batches in the table's one transaction.
bool importRows(
    QSqlDatabase db, const QString &table, RowReader &rows, ImportMode mode, QString *error);
// Writes every row of `table` to `file` through the format's writer, one row at a time.
bool exportTable(QSqlDatabase db, const QString &table, const QString &file,
    const FileFormat &format, QString *error);

// The whole run of the exchange window: every listed table, in order. `progress` gets the
// 1-based number of the table being processed. Stops at the first error (which names the
// table); the tables done before keep their result. Missing import files are skipped.
using Progress = std::function<void(int number, const QString &table)>;
bool exportTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, const Progress &progress, QString *error);
bool importTables(QSqlDatabase db, const QStringList &tables, const QString &folder,
    const FileFormat &format, ImportMode mode, const Progress &progress, QString *error);

} // namespace TableExchange
