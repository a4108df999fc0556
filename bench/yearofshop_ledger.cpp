/*
 * Records in memory the stock moves of each bill the generator audits while a StockLedger object
 * is alive. Constructing a ledger makes it the open one. After each audit, noteAuditedBill calls
 * noteAudited, which matches the bill's header table against allStockSources and appends one
 * signed move per goods line. net then sums those moves by key over a date range. noteAuditedBill
 * also hands the bill to the money ledger when one is set.
 */
#include "yearofshop_ledger.h"
#include "yearofshop_moneyledger.h"

#include "billmodel.h"
#include "clock.h"
#include "yearofshop_returns.h"

namespace YearOfShop {

namespace {

// Only the most recently constructed ledger is open; destroying an older one leaves the newer one
// open.
StockLedger *openLedger = nullptr;

} // namespace

StockLedger::StockLedger()
{
    openLedger = this;
}

StockLedger::~StockLedger()
{
    if (openLedger == this)
        openLedger = nullptr;
}

QString StockLedger::key(const QString &warehouse, const QString &goods)
{
    return warehouse + QLatin1Char('|') + goods.toUpper();
}

QHash<QString, Decimal> StockLedger::net(const QDate &from, const QDate &to, bool byWarehouse) const
{
    QHash<QString, Decimal> sums;
    for (const StockMove &m : m_moves) {
        // An invalid bound leaves that end open, so net() with no dates sums every move.
        if ((from.isValid() && m.day < from) || (to.isValid() && m.day > to))
            continue;
        sums[key(byWarehouse ? m.warehouse : QString(), m.goods)] += m.quantity;
    }
    return sums;
}

void StockLedger::noteAudited(const BillModel &bill)
{
    if (!openLedger)
        return;
    const QString table = bill.descriptor().headerTable;
    QDate day = bill.header(QStringLiteral("RQ")).toDate();
    // A bill without a valid RQ counts as made on the clock's day.
    if (!day.isValid())
        day = Clock::today();
    // A transfer matches two sources, so each of its lines yields an out move (CKBM, sign -1) and
    // an in move (DRCKBM, sign +1).
    for (const StockSource &source : allStockSources()) {
        if (source.headerTable.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const QString warehouse = bill.header(source.warehouseColumn).toString();
        for (int r = 0; r < bill.lineCount(); ++r) {
            const QString goods = bill.line(r, QStringLiteral("SPBM")).toString();
            if (goods.isEmpty())
                continue;
            openLedger->m_moves << StockMove { day, warehouse, goods.toUpper(),
                bill.lineDecimal(r, source.quantityColumn) * source.sign, source.headerTable };
        }
    }
}

QList<StockSource> allStockSources()
{
    QList<StockSource> sources { { QStringLiteral("RKD_ZB"), QStringLiteral("RKD_MX"), 1 },
        { QStringLiteral("XSD_ZB"), QStringLiteral("XSD_MX"), -1 } };
    sources << returnAndStockSources();
    return sources;
}

void noteAuditedBill(const BillModel &bill)
{
    StockLedger::noteAudited(bill);
    if (ledger())
        ledger()->note(bill);
}

} // namespace YearOfShop
