#pragma once

#include "money.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class IniFile;

// The label scale's goods table t_base_merchandise in the scale program's own database. Section
// DZC key sjdz names that database: a SQLite file, or an ODBC connection string ("DSN=..." or
// "Driver=...;...") opened through Qt's ODBC driver, so any database the scale vendor's
// program keeps and unixODBC reaches will do. "F" (the default) is the vendor's default path.
namespace LabelScale {

inline const char connectionName[] = "labelscale";

// The vendor's default database when sjdz is "F".
QString vendorDefaultPath();
// sjdz as stored ("F" when missing).
QString storedSetting(IniFile &ini);
void storeSetting(IniFile &ini, const QString &value);
// What sjdz names: "F" becomes the vendor's path.
QString databaseOf(const QString &setting);
bool isOdbcConnectionString(const QString &text);

// Opens the scale database as the connection `connectionName`. A file path that names no file
// opens nothing and says nothing (the scale program is not installed); `error` is set only
// when a database that is there cannot be opened.
bool open(const QString &database, QString *error);
QSqlDatabase connection();
void close();

// A goods row as the export sends it.
struct Goods
{
    QString code; // BM, for messages
    QString name; // MC
    QString barcode; // TXM: the scale's PLU number and code
    Decimal retailPrice; // LSJ
};

inline constexpr int maxCodeLength = 7; // mcode is text 7
inline constexpr int maxNameLength = 60; // mname1 is text 60

// Checks every row before anything is written: the first problem as the message to show,
// empty when the scale can take every row and the flag.
QString checkRows(const QList<Goods> &rows, const QString &flag);

// Appends the rows (mplu_no, mcode, mname1, mprice, madv5) in one transaction on `db`:
// all or nothing. Runs checkRows first and writes nothing when it objects.
bool appendRows(QSqlDatabase db, const QList<Goods> &rows, const QString &flag, QString *error);

// "清空电子秤商品": deletes the scale's goods.
bool clearGoods(QSqlDatabase db, QString *error);

} // namespace LabelScale
