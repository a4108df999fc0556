#pragma once

#include <QSqlDatabase>
#include <QString>

// One database transaction for a save, an audit or an un-audit. Rolls back in its destructor
// unless committed. Guards nested on the same connection defer to the outermost one: only it
// begins, commits and rolls back, and an inner guard that is left uncommitted makes the outer
// commit fail, so a half-done save never lands.
class TransactionGuard
{
public:
    explicit TransactionGuard(QSqlDatabase db);
    TransactionGuard();   // the main connection
    // For a caller that sends BEGIN and COMMIT itself, in one round trip with its other
    // statements: begins nothing, but counts as the transaction on the connection, so guards
    // nested in it only join. It rolls back when it ends without committed().
    enum OwnStatementsTag { OwnStatements };
    TransactionGuard(QSqlDatabase db, OwnStatementsTag);
    ~TransactionGuard();

    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    bool isActive() const { return m_active; }
    bool isOutermost() const { return m_outermost; }
    bool commit();
    // With OwnStatements: whether the caller may send its COMMIT (false when a nested guard
    // rolled back, with lastError()), and the end once it went through.
    bool mayCommit();
    void committed();
    void rollback();
    // Why the begin or the commit failed: the cause in words (ErrorText::database), the
    // driver's text on the line under it. Callers show it as it is.
    QString lastError() const { return m_error; }

    // True while a guard holds a transaction open on `db`'s connection.
    static bool isOpenOn(const QSqlDatabase &db);

private:
    void open(bool begin);

    QSqlDatabase m_db;
    bool m_active = false;
    bool m_outermost = false;
    QString m_error;
};
