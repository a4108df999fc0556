#pragma once

#include "schema.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QList>
#include <QSqlError>
#include <QSqlRecord>

#include <memory>

// Every difference between the local (SQLite) and the network (PostgreSQL) SQL lives here.
class Dialect
{
public:
    // Other: a database that is not one of ours (the label scale's, through ODBC). Its SQL
    // texts are the local ones, and its transactions are its driver's own.
    enum Kind { SQLite, Postgres, Other };

    explicit Dialect(Kind kind) : m_kind(kind) {}
    static Dialect of(const QSqlDatabase &db);

    Kind kind() const { return m_kind; }
    bool isServer() const { return m_kind == Postgres; }

    // DDL
    QString columnType(const schema::Column &c) const;
    QString columnDefinition(const schema::Column &c) const;
    QStringList createTable(const schema::Table &t) const;
    QString addColumn(const QString &table, const schema::Column &c) const;
    // The index number `n` (1-based, in the table's list) of `t`.
    QString createIndex(const schema::Table &t, int n, bool ifNotExists = false) const;
    // The column lists ("spbm", "ckbm,spbm") that an index of `table` starts with, lower-case;
    // primary and unique keys included.
    QStringList indexedColumns(const QSqlDatabase &db, const QString &table) const;
    // Statements run once on a new database before the tables (extensions).
    QStringList prepareDatabase() const;
    // Names of the user tables present, lower-case.
    QStringList existingTables(const QSqlDatabase &db) const;
    QStringList existingColumns(const QSqlDatabase &db, const QString &table) const;

    // Values bound as parameters: dates as the database keeps them.
    QVariant dateValue(const QDate &d) const;
    QVariant dateTimeValue(const QDateTime &dt) const;

    // Expressions
    // "MMdd" of a date column, for birthday comparisons.
    QString monthDay(const QString &expr) const;
    // Text form "yyyy-MM-dd" of a date column.
    QString dateText(const QString &expr) const;
    // Appended to a select that is about to update what it read.
    QString forUpdate() const;
    // A text key to sort a long result by, in the order keys compare (letter case ignored),
    // cheap to sort: the server compares citext keys through lower() and the locale at every
    // step, several times slower than plain bytes of the lowered text.
    QString caselessOrder(const QString &expr) const;
    QString concat(const QStringList &parts) const;
    // LIKE that ignores case in both databases.
    QString likeOp() const;
    // Any column as text, for matching it with LIKE (numbers and dates too).
    QString asText(const QString &expr) const;
    // Any column as text in the caseless form of caselessText(), for matching it with LIKE
    // against a pattern in that form: the lists' filter boxes match rows read from the
    // database as they match rows held in memory.
    QString caselessText(const QString &expr) const;

    // Begins a writing transaction. SQLite takes the write lock at once (IMMEDIATE), so a
    // writer waits for another process's busy timeout instead of failing half-way. Other
    // drivers begin through the driver, so that its commit and rollback end what was begun.
    bool beginTransaction(QSqlDatabase db, QString *error) const;
    // Inside a writing transaction: waits until no other connection's transaction holds `key`
    // (any text naming what is checked and then written, such as a barcode about to be given
    // to a goods), and holds it until this transaction ends. On SQLite the writing transaction
    // itself already keeps every other writer out.
    bool lockKey(QSqlDatabase db, const QString &key, QString *error) const;

    // False when the connection is known to be gone. For the server this reads what the socket
    // holds without a round trip: a backend that was ended, or a server that stopped or
    // restarted, has closed it. A local file is there as long as it is open.
    bool connectionAlive(const QSqlDatabase &db) const;

private:
    Kind m_kind;
};

// Text in the one form in which the program compares it without regard to case: every letter
// in its lower case (É as é, the full-width Ａ as ａ). Rows in memory are compared in it, and
// the same form is made in both databases (Dialect::caselessText()).
QString caselessText(const QString &text);
// Gives a SQLite connection the functions the program's statements call (caseless(), the
// form of caselessText()). False where `db` is no SQLite connection.
bool addSqliteFunctions(const QSqlDatabase &db);

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

// The SQLite connection under a QSQLITE database; null for another engine. For the engine's
// own files only.
sqlite3 *sqliteHandle(const QSqlDatabase &db);
// True for a SQLite connection that SQLite opened read-only: the file could not be opened for
// writing, and the connection stays read-only until it is opened again.
bool sqliteOpenedReadOnly(const QSqlDatabase &db);

// Rows of one table loaded in bulk inside the caller's transaction (the table exchange's
// import). The local database binds each row straight to SQLite through one prepared INSERT;
// the server takes the rows through COPY. Both are several times faster than binding every
// value through QSqlQuery, which remains the way where neither handle is at hand.
class BulkLoader
{
public:
    BulkLoader(QSqlDatabase db, const QString &table, const QStringList &columns);
    ~BulkLoader();
    BulkLoader(const BulkLoader &) = delete;
    BulkLoader &operator=(const BulkLoader &) = delete;

    // False (with error()) when the load could not be started.
    bool isReady() const { return m_ready; }
    // Adds a row, values in the order of the columns; rows may be sent on later.
    bool add(const QVariantList &row);
    // Sends what is left and ends the load; false when any row was refused.
    bool finish();
    // The driver's words for the failure.
    QString error() const { return m_error; }
    // The 1-based number of the row that was refused, when the database says (0 otherwise).
    qint64 failedRow() const { return m_failedRow; }

private:
    bool sendCopyData();
    void endCopy(const char *abortReason);

    sqlite3_stmt *m_sqlite = nullptr;
    pg_conn *m_pg = nullptr;
    bool m_copying = false;
    QByteArray m_buffer;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_ready = false;
    qint64 m_rows = 0;
    qint64 m_failedRow = 0;
    QString m_error;
};

// Statements sent to the server together and answered in one round trip (the client
// library's pipeline), on the connection Qt's driver holds; each kept prepared on that
// connection by its text. A transaction may begin and end inside a batch. Where the server's
// pipeline is not at hand (a local database, an old client library, a statement of Qt's still
// being read) the statements run one by one through Qt, with the same answers.
class ServerBatch
{
public:
    explicit ServerBatch(QSqlDatabase db);

    // True when run() sends the batch in one round trip.
    bool isPipelined() const;

    // Queues a statement ("?" marks its values); returns its number in the batch.
    int add(const QString &sql, const QVariantList &values = {});
    int size() const { return int(m_statements.size()); }
    // Sends what was queued since the last run and reads every answer. At the first statement
    // that fails the rest are skipped (in an open transaction the server refuses them anyway):
    // false, with failedIndex() and error().
    bool run();
    // Forgets statements and answers.
    void clear();

    // Answers of statement `i` after run().
    const QList<QSqlRecord> &records(int i) const { return m_statements.at(i).rows; }
    int rowsAffected(int i) const { return m_statements.at(i).rowsAffected; }
    int failedIndex() const { return m_failed; }
    QSqlError error() const { return m_error; }

private:
    struct Statement
    {
        QString sql;
        QVariantList values;
        bool done = false;
        QList<QSqlRecord> rows;
        int rowsAffected = 0;
    };
    bool runPipelined(int first);
    bool runThroughQt(int first);

    QSqlDatabase m_db;
    QList<Statement> m_statements;
    int m_failed = -1;
    QSqlError m_error;
};
