#include "txguard.h"

#include "database.h"
#include "dialect.h"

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
} // namespace

TransactionGuard::TransactionGuard()
    : TransactionGuard(Db::main())
{
}

TransactionGuard::TransactionGuard(QSqlDatabase db)
    : m_db(db)
{
    Depth &d = depths()[m_db.connectionName()];
    if (d.depth == 0) {
        d.failed = false;
        if (!Dialect::of(m_db).beginTransaction(m_db, &m_error))
            return;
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
        m_error = QStringLiteral("rolled back by an inner step");
        return false;
    }
    if (!m_db.commit()) {
        m_error = m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return true;
}

void TransactionGuard::rollback()
{
    if (!m_active)
        return;
    Depth &d = depths()[m_db.connectionName()];
    m_active = false;
    --d.depth;
    if (m_outermost)
        m_db.rollback();
    else
        d.failed = true;
}
