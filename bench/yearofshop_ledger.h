#pragma once

#include "money.h"
#include "yearofshop_data.h"

#include <QDate>
#include <QHash>
#include <QList>

class BillModel;

// What the generator's audited bills moved into the stock, as the generator wrote them: kept
// in memory while a ledger is open, so a check can compare reports and stock rows with the
// generator's own record instead of with the bills read back.
namespace YearOfShop {

struct StockMove
{
    QDate day;
    QString warehouse;
    QString goods; // upper case, as stock keys compare
    Decimal quantity; // into the warehouse; negative out of it
    QString bill; // the header table of the bill that moved it ("DBD_ZB" for a transfer)
};

class StockLedger
{
public:
    // Opens the ledger: every bill the generator audits from now on is noted in it.
    StockLedger();
    ~StockLedger();
    StockLedger(const StockLedger &) = delete;
    StockLedger &operator=(const StockLedger &) = delete;

    const QList<StockMove> &moves() const { return m_moves; }

    // "warehouse|GOODS" -> net quantity of the moves dated within [from, to] (an invalid date
    // leaves that end open), of every warehouse together when `byWarehouse` is false (the key
    // is then "|GOODS").
    QHash<QString, Decimal> net(
        const QDate &from = {}, const QDate &to = {}, bool byWarehouse = true) const;
    static QString key(const QString &warehouse, const QString &goods);

    // Notes what the audited `bill` moved (by the stock sources of its kind) in the open
    // ledger; nothing when none is open.
    static void noteAudited(const BillModel &bill);

private:
    QList<StockMove> m_moves;
};

// What every kind of bill the generator audits moves into the stock rows.
QList<StockSource> allStockSources();

// Notes an audited goods bill in every ledger a test has switched on (stock and money).
void noteAuditedBill(const BillModel &bill);

} // namespace YearOfShop
