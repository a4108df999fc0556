#pragma once

#include "schema.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// Every difference between the local (SQLite) and the network (PostgreSQL) SQL lives here.
class Dialect
{
public:
    enum Kind { SQLite, Postgres };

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
    QString concat(const QStringList &parts) const;
    // LIKE that ignores case in both databases.
    QString likeOp() const;

    // Begins a writing transaction. SQLite takes the write lock at once (IMMEDIATE), so a
    // writer waits for another process's busy timeout instead of failing half-way.
    bool beginTransaction(QSqlDatabase db, QString *error) const;

private:
    Kind m_kind;
};

struct sqlite3_stmt;

// One INSERT (or other statement without results) prepared once and run many times with new
// values, for bulk imports. The local database binds the values straight to SQLite, several
// times faster than binding each through QSqlQuery; the server binds through QSqlQuery.
class BulkStatement
{
public:
    BulkStatement(QSqlDatabase db, const QString &sql);
    ~BulkStatement();
    BulkStatement(const BulkStatement &) = delete;
    BulkStatement &operator=(const BulkStatement &) = delete;

    bool isPrepared() const { return m_prepared; }
    // Runs the statement with `values` for its placeholders in order.
    bool run(const QVariantList &values);
    // The driver's words for the last failure.
    QString error() const { return m_error; }

private:
    QSqlDatabase m_db;
    sqlite3_stmt *m_sqlite = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_prepared = false;
    QString m_error;
};
