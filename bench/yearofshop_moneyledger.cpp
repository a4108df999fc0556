/*
 * Holds the generator's own record of the money bills it confirmed, for reports to be checked
 * against. A global pointer set by setLedger decides whether any noting happens. note copies a
 * bill's figures by the columns kinds lists for its table, plus the lines of sales and sales
 * returns, and indexes the bill by table|ID. noteSettlement notes the settlement itself, then
 * lowers the open amount of each bill it pays off, found through that index.
 */
#include "yearofshop_moneyledger.h"

#include "billmodel.h"

namespace YearOfShop {

namespace {

Ledger *current = nullptr;

// The bill kinds noted, with the header columns of their cash and their debt. Kinds missing
// here (stocktakings, transfers) move no money.
struct Kind
{
    const char *table;
    const char *total;
    const char *cash;
    const char *open;
};

// Total, cash and open columns per header table. Money bills have no open column, so their open
// stays a default Decimal.
const Kind kinds[] = {
    { "RKD_ZB", "ZJE", "SF", "QK" },
    { "THD_ZB", "ZJE", "SS", "QK" },
    { "XSD_ZB", "ZJE", "SK", "QK" },
    { "XTD_ZB", "ZJE", "SF", "QK" },
    { "FKD_ZB", "SS", "SS", nullptr },
    { "SKD_ZB", "SS", "SS", nullptr },
    { "CZD_ZB", "JE", "JE", nullptr },
    { "SRD_ZB", "JE", "JE", nullptr },
    { "ZCD_ZB", "JE", "JE", nullptr },
};

// The settled table of a settlement line's kind, and which way its payment runs.
struct Settled
{
    const char *lineKind;
    const char *table;
    int sign;
};

// The same signs as the check uses: BCSK times -1 is subtracted, so a return's open amount rises
// when it is settled.
const Settled settled[] = {
    { "销售出库单", "XSD_ZB", 1 },
    { "销售退货单", "XTD_ZB", -1 },
    { "采购入库单", "RKD_ZB", 1 },
    { "采购退货单", "THD_ZB", -1 },
};

} // namespace

void setLedger(Ledger *ledger)
{
    current = ledger;
}

Ledger *ledger()
{
    return current;
}

QString handlerFor(int customer)
{
    static const QString names[]
        = { QStringLiteral("系统管理员"), QStringLiteral("营业员甲"), QStringLiteral("营业员乙") };
    // qAbs keeps the index within 0 to 2 for negative numbers; customer 4 gets names[1].
    return names[qAbs(customer) % 3];
}

void Ledger::note(const BillModel &bill)
{
    const QString table = bill.descriptor().headerTable;
    for (const Kind &k : kinds) {
        // An exact, case-sensitive match; a table not listed here is not noted.
        if (table != QLatin1String(k.table))
            continue;
        LedgerBill b;
        b.table = table;
        b.id = bill.id();
        b.day = bill.header(QStringLiteral("RQ")).toDate();
        b.handler = bill.header(QStringLiteral("JBR")).toString();
        b.warehouse = bill.header(QStringLiteral("CKBM")).toString();
        b.total = bill.headerDecimal(QLatin1String(k.total));
        b.cash = bill.headerDecimal(QLatin1String(k.cash));
        if (k.open)
            b.open = bill.headerDecimal(QLatin1String(k.open));
        if (table == QLatin1String("XSD_ZB") || table == QLatin1String("XTD_ZB")) {
            b.margin = bill.headerDecimal(QStringLiteral("ZML"));
            for (int r = 0; r < bill.lineCount(); ++r)
                b.lines.append({ bill.line(r, QStringLiteral("SPBM")).toString(),
                    bill.lineDecimal(r, QStringLiteral("SL")),
                    bill.lineDecimal(r, QStringLiteral("JE")),
                    bill.lineDecimal(r, QStringLiteral("ML")) });
        }
        if (table == QLatin1String("XSD_ZB"))
            b.otherPayment = bill.headerDecimal(QStringLiteral("SS_CZ"))
                + bill.headerDecimal(QStringLiteral("SS_SK"))
                + bill.headerDecimal(QStringLiteral("SS_DJQ"));
        // Noting a bill a second time appends another entry and repoints the index to it.
        m_index.insert(table + QLatin1Char('|') + b.id, int(m_bills.size()));
        m_bills.append(b);
        return;
    }
}

void Ledger::noteSettlement(const BillModel &settlement)
{
    note(settlement);
    for (int r = 0; r < settlement.lineCount(); ++r) {
        const QString kind = settlement.line(r, QStringLiteral("DJLX")).toString();
        for (const Settled &s : settled) {
            if (kind != QString::fromUtf8(s.lineKind))
                continue;
            // A line naming a bill that was never noted changes nothing.
            const int i = m_index.value(QLatin1String(s.table) + QLatin1Char('|')
                    + settlement.line(r, QStringLiteral("DJ_ID")).toString(),
                -1);
            if (i >= 0)
                m_bills[i].open
                    -= settlement.lineDecimal(r, QStringLiteral("BCSK")) * Decimal(s.sign);
        }
    }
}

QList<LedgerBill> Ledger::bills(const QString &table, const QDate &from, const QDate &to) const
{
    QList<LedgerBill> out;
    for (const LedgerBill &b : m_bills) {
        // Both ends of the date range are inclusive.
        if (b.table == table && b.day >= from && b.day <= to)
            out.append(b);
    }
    return out;
}

} // namespace YearOfShop
