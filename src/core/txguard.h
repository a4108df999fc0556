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
    ~TransactionGuard();

    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    bool isActive() const { return m_active; }
    bool isOutermost() const { return m_outermost; }
    bool commit();
    void rollback();
    QString lastError() const { return m_error; }

    // True while a guard holds a transaction open on `db`'s connection.
    static bool isOpenOn(const QSqlDatabase &db);

private:
    QSqlDatabase m_db;
    bool m_active = false;
    bool m_outermost = false;
    QString m_error;
};
