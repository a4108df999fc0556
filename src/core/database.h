#pragma once

#include "dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Where a database is: a SQLite file or a PostgreSQL server.
struct DbTarget {
    enum Kind { File, Server };
    Kind kind = File;
    QString filePath;
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;

    static DbTarget file(const QString &path);
    // "postgresql://user:password@host:port/database"; an unparsable text is a file path.
    static DbTarget parse(const QString &text);
    QString describe() const;   // for messages; never shows the password
};

// The program's connections. The main connection is the one every window uses;
// the barcode library is the optional second one.
namespace Db {

inline const char mainName[] = "main";
inline const char barcodeName[] = "barcode";

QSqlDatabase main();
Dialect dialect();

// Opens `target` as the main connection (closing a previous one). A missing SQLite file is an
// error unless `createIfMissing` (a fresh install's default file).
bool open(const DbTarget &target, QString *error, bool createIfMissing = false);
void close();
bool isOpen();
DbTarget currentTarget();

// Opens `target` under `connectionName` without touching the main connection.
bool openNamed(const QString &connectionName, const DbTarget &target, QString *error,
               bool createIfMissing = false);

// Creates the whole schema and the seed rows in an empty database. Refuses a database that
// already has tables.
bool createSchema(QSqlDatabase db, QString *error);
// `brelno --create-database TARGET`: creates the file or server database, then the schema.
bool createDatabase(const DbTarget &target, QString *error);

// Runs a statement with bound values on the main connection (or `db`); false with the error.
bool exec(const QString &sql, const QVariantList &values = {}, QString *error = nullptr);
bool exec(QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error);
// A prepared query with the values bound, executed; check isActive()/lastError().
QSqlQuery query(const QString &sql, const QVariantList &values = {});
QSqlQuery query(QSqlDatabase db, const QString &sql, const QVariantList &values);
// First column of the first row, or an invalid QVariant.
QVariant scalar(const QString &sql, const QVariantList &values = {});

} // namespace Db
