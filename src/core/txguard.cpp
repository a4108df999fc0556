#include "txguard.h"

#include "database.h"
#include "dialect.h"
#include "errortext.h"

#include <QHash>
#include <QSqlError>

namespace {
struct Depth {
    int depth = 0;
    bool failed = false;   // an inner guard rolled back
};
QHash<QString, Depth> &depths()
{
    static QHash<QString, Depth> d;
    return d;
}

// A failed begin or commit as the user reads it: its cause in words, the driver's text on the
// line under it.
QString failureText(const QString &driverText, const QSqlDatabase &db)
{
    const QSqlError e(QString(), driverText, QSqlError::TransactionError);
    if (Db::isConnectionLost(e) || Db::isConnectionLost(db.lastError())
        || (db.connectionName() == QLatin1String(Db::mainName) && Db::connectionLost()))
        return Db::lostConnectionText(Db::isConnectionLost(e) ? e : db.lastError());
    if (driverText.trimmed().isEmpty())
        return ErrorText::database(db.lastError());
    return ErrorText::database(driverText);
}

QString innerStepFailed()
{
    return QStringLiteral("保存的其中一步没有完成，已全部撤销，数据没有保存。");
}
} // namespace

bool TransactionGuard::isOpenOn(const QSqlDatabase &db)
{
    const auto it = depths().constFind(db.connectionName());
    return it != depths().constEnd() && it->depth > 0;
}

TransactionGuard::TransactionGuard()
    : TransactionGuard(Db::main())
{
}

TransactionGuard::TransactionGuard(QSqlDatabase db)
    : m_db(db)
{
    open(true);
}

TransactionGuard::TransactionGuard(QSqlDatabase db, OwnStatementsTag)
    : m_db(db)
{
    open(false);
}

void TransactionGuard::open(bool begin)
{
    Depth &d = depths()[m_db.connectionName()];
    if (d.depth == 0) {
        d.failed = false;
        // A connection that went away since the last statement is made again before the
        // transaction begins, never in its middle; so is a file connection that could only
        // read, once its files can be written.
        if (m_db.connectionName() == QLatin1String(Db::mainName)) {
            Db::ensureConnected();
            Db::reopenIfWritableAgain();
        }
        if (begin && !Dialect::of(m_db).beginTransaction(m_db, &m_error)) {
            m_error = failureText(m_error, m_db);
            return;
        }
        m_outermost = true;
    }
    ++d.depth;
    m_active = true;
}

TransactionGuard::~TransactionGuard()
{
    if (m_active)
        rollback();
}

bool TransactionGuard::commit()
{
    if (!m_active)
        return false;
    Depth &d = depths()[m_db.connectionName()];
    m_active = false;
    --d.depth;
    if (!m_outermost)
        return true;
    if (d.failed) {
        m_db.rollback();
        m_error = innerStepFailed();
        return false;
    }
    if (!m_db.commit()) {
        m_error = m_db.lastError().text();
        m_db.rollback();
        m_error = failureText(m_error, m_db);
        return false;
    }
    return true;
}

bool TransactionGuard::mayCommit()
{
    if (!m_active || !m_outermost)
        return m_active;
    if (depths()[m_db.connectionName()].failed) {
        m_error = innerStepFailed();
        return false;
    }
    return true;
}

void TransactionGuard::committed()
{
    if (!m_active)
        return;
    m_active = false;
    --depths()[m_db.connectionName()].depth;
}

void TransactionGuard::rollback()
{
    if (!m_active)
        return;
    Depth &d = depths()[m_db.connectionName()];
    m_active = false;
    --d.depth;
    if (m_outermost) {
        m_db.rollback();
        // A transaction that failed because the connection went away leaves it to be made again
        // now that nothing is open on it.
        if (m_db.connectionName() == QLatin1String(Db::mainName) && Db::connectionLost())
            Db::ensureConnected();
    } else {
        d.failed = true;
    }
}
