#pragma once

#include "dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <optional>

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

// A server that goes away (stopped, restarted, the backend ended, the network down) is noticed
// where the next statement takes the main connection: main() then opens it again in place, so
// every copy of the connection, every open window and every unsaved bill carries on. Kept
// statements are dropped and prepared again. A transaction that was open when the connection
// died is never carried over: its statements fail and it rolls back whole. While the server
// stays away, main() tries again before a statement, at most once every few seconds.
//
// True for an error that says the server connection is gone.
bool isConnectionLost(const QSqlError &error);
// The same for the driver's words of a statement's error, as a list read keeps them.
bool isConnectionLost(const QString &driverText);
// True while the main connection is known to be gone and could not be made again yet.
bool connectionLost();
// Checks the main connection and opens it again when it went away; false while it is gone.
bool ensureConnected();
// Tests wait less between attempts while the server stays away.
void setReconnectIntervalForTests(int ms);
// A failed statement's error as text for callers that pass it on: its cause in words
// (ErrorText::database), the driver's text on the line under it; never an empty text.
QString errorText(const QSqlError &error);
// The message for a statement that failed because the connection went away. The loss is noted
// and, outside a transaction, the connection made again at once. The driver's text follows on
// a second line.
QString lostConnectionText(const QSqlError &error);

// Opens `target` under `connectionName` without touching the main connection.
bool openNamed(const QString &connectionName, const DbTarget &target, QString *error,
               bool createIfMissing = false);

// Where a SQLite file lies. WAL needs memory shared between the processes of one host and
// SQLite's locks are not reliable over a network file system, so a file on NFS, SMB/CIFS and
// the like is opened in rollback-journal mode instead; several PCs should share data through
// the network edition.
//
// True for a network file system, by the type name the system reports ("nfs4", "cifs",
// "fuse.sshfs") or, when the name says nothing, by statfs()'s f_type.
bool isNetworkFileSystem(const QByteArray &typeName, qint64 statfsMagic = 0);
// The file system kind of the folder holding `filePath`: true when it is a network one.
bool isOnNetworkFileSystem(const QString &filePath);
// The journal mode a SQLite file gets: "WAL" locally, "DELETE" on a network file system.
QString journalModeFor(bool onNetworkFileSystem);
// True when the main connection is a SQLite file on a network file system.
bool mainIsOnNetworkFileSystem();
// True when the main connection is a SQLite file whose journal is in WAL mode (as SQLite
// answered when it was opened).
bool mainIsInWalMode();
// A SQLite file that cannot be written. SQLite opens such a file read-only and keeps the
// connection so; the side files it makes meanwhile (-wal, -shm) take the file's read-only mode.
//
// The words for a write the main file refused as read-only: the file, its folder or the side
// file that stops writes is named; empty when none does (any more) or the main connection is
// no file. The connection is then checked before the next transaction.
QString readOnlyCause();
// Before a transaction on the main connection: a SQLite file that was opened read-only, or that
// refused a write as read-only, is opened again once it and its side files can be written (the
// program's own side files get their write bits back), so the next save works once the cause
// is gone.
void reopenIfWritableAgain();
// Tests stand in for a share: every file then counts as lying on `typeName` (empty: real).
void setFileSystemTypeForTests(const QByteArray &typeName);

// Creates the whole schema and the seed rows in an empty database. Refuses a database that
// already has tables.
bool createSchema(QSqlDatabase db, QString *error);
// Moves a database of an earlier schema version (GG_VERSION) forward, one step after another,
// each in one transaction. Open runs it on every existing database; a step that fails is
// reported and retried at the next opening (the database stays usable).
bool upgradeSchema(QSqlDatabase db, QString *error);
// Creates the schema's indexes a database lacks, for the tables and columns it has (the data-set
// upgrade calls it after adding columns).
bool addMissingIndexes(QSqlDatabase db, QString *error);
// The version a database holds; 0 when it has no GG_VERSION.
int schemaVersion(QSqlDatabase db);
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
// Every row of an executed query; an inactive one gives none and its error in `error`.
QList<QSqlRecord> records(QSqlQuery &q, QString *error = nullptr);
// Statements that run again and again with new values (a barcode scanned at the till, the
// statements of every save and audit): on the main connection prepared once and kept until it
// closes, on another prepared each time. A select of "*" is prepared each time too: its
// columns may change under it, where a select naming its columns always returns the same.
// The statement for `sql`, prepared, its values still to bind; none with the error.
std::optional<QSqlQuery> prepared(QSqlDatabase db, const QString &sql, QString *error);
// Every row of a select.
QList<QSqlRecord> preparedRecords(
    QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error = nullptr);
QList<QSqlRecord> preparedRecords(
    const QString &sql, const QVariantList &values, QString *error = nullptr);
// Runs a statement that returns no rows; false with the error.
bool preparedExec(QSqlDatabase db, const QString &sql, const QVariantList &values,
    QString *error = nullptr, int *rowsAffected = nullptr);

} // namespace Db
