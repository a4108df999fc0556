#include "stockmaintenance.h"

#include "database.h"
#include "errortext.h"
#include "reportquery.h"
#include "txguard.h"

#include <QSqlQuery>

namespace StockMaintenance {

int deleteEmptyStockRows(const QString &warehouse, QString *error)
{
    TransactionGuard tx;
    QString sql = QStringLiteral("delete from KC_KCDTB where KCSL = 0 and coalesce(JCSL, 0) = 0");
    QVariantList values;
    if (warehouse != reports::allWarehouses) {
        sql += QStringLiteral(" and CKBM = ?");
        values << warehouse;
    }
    QString failure;
    int rows = 0;
    if (!Db::preparedExec(Db::main(), sql, values, &failure, &rows) || !tx.commit()) {
        if (error)
            *error = ErrorText::database(failure.isEmpty() ? tx.lastError() : failure);
        return -1;
    }
    return rows;
}

bool resetCostsFromGoods(QString *error)
{
    TransactionGuard tx;
    // Codes of stock rows compare with goods codes without case, as the stock keys do: the
    // code columns ignore case themselves, so a plain equality finds the goods by its key.
    const QString price = QStringLiteral(
        "(select max(JJ) from BM_SP where BM = KC_KCDTB.SPBM)");
    const QString sql = QStringLiteral("update KC_KCDTB set CBJJ = %1, KCJE = round(KCSL * %1, 2) "
                                       "where exists (select 1 from BM_SP where BM = "
                                       "KC_KCDTB.SPBM and JJ is not null)")
                            .arg(price);
    QString failure;
    if (!Db::preparedExec(Db::main(), sql, {}, &failure) || !tx.commit()) {
        if (error)
            *error = ErrorText::database(failure.isEmpty() ? tx.lastError() : failure);
        return false;
    }
    return true;
}

} // namespace StockMaintenance
