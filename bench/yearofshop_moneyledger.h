#pragma once

#include "money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

class BillModel;

// What the year of a shop recorded, as the generator itself knows it: every bill it confirmed
// with its figures and goods lines, and what each settlement paid off which bill. Reports over
// the generated data are checked against it.
namespace YearOfShop {

struct LedgerLine
{
    QString goods;
    Decimal quantity;
    Decimal amount;
    Decimal margin;
};

struct LedgerBill
{
    QString table; // header table ("XSD_ZB")
    QString id;
    QDate day;
    QString handler;
    QString warehouse;
    Decimal total; // what the bill is worth (ZJE, JE of a money bill)
    Decimal cash; // the cash it moved, in or out as its kind says
    Decimal open; // still owed, after every confirmed settlement
    Decimal margin;
    Decimal otherPayment; // a sale's stored value, card and voucher payments
    QList<LedgerLine> lines;
};

class Ledger
{
public:
    // Notes a bill just confirmed (or saved, for the kinds with no audit).
    void note(const BillModel &bill);
    // A confirmed settlement: each line's BCSK paid off the bill it names.
    void noteSettlement(const BillModel &settlement);

    const QList<LedgerBill> &bills() const { return m_bills; }
    // The bills of `table` dated from..to.
    QList<LedgerBill> bills(const QString &table, const QDate &from, const QDate &to) const;

private:
    QList<LedgerBill> m_bills;
    QHash<QString, int> m_index; // table|ID -> position in m_bills
};

// The ledger the generator notes into while set (none by default).
void setLedger(Ledger *ledger);
Ledger *ledger();

// Who handles a sale or return: a few shop assistants, by the customer's number.
QString handlerFor(int customer);

} // namespace YearOfShop
