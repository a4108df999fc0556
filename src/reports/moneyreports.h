#pragma once

#include "money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// The money side of the bills as the money reports total it: which bills move cash, which way,
// and the sums over a date range. Only audited bills count, except other income and expenses,
// which have no audit state.
namespace reports {

// A kind of bill that moves cash.
struct CashKind
{
    QString table; // header table ("XSD_ZB")
    QString cash; // its cash column ("SK": tendered less change)
    bool income = true; // cash in, else out
    bool audited = true; // only audited bills count
    QString kindText; // "销售出库单"
    QStringList party; // columns naming the other side, joined by "-"
};

// In the journal's order: purchase receipts, purchase returns, sales, sales returns, supplier
// payments, customer receipts, top-ups, other income, expenses.
const QList<CashKind> &cashKinds();

// Sums of `columns` over the bills of `table` dated from..to (both included), audited only
// when `audited`; a sum over no bills is 0. False with the database's error.
bool billSums(const QString &table, const QStringList &columns, bool audited, const QDate &from,
    const QDate &to, QList<Decimal> *sums, QString *error);

// Cash in and out over the bills of from..to, and per kind (by table).
struct CashTotals
{
    Decimal income;
    Decimal expense;
    QHash<QString, Decimal> byTable;
    Decimal balance() const { return income - expense; }
};
bool cashTotals(const QDate &from, const QDate &to, CashTotals *totals, QString *error);

// The profit and cash figures, by the names of the window's edits ("Edit1".."Edit27").
bool profitAndCash(
    const QDate &from, const QDate &to, QHash<QString, Decimal> *figures, QString *error);
// The edits that show costs or margins (right "10").
const QStringList &profitFigures();

// The journal's statement: one row per money-moving bill of from..to with DJLX, ID, RQ, MX,
// SRJE, ZCJE; the values to bind in `values`.
QString journalStatement(const QDate &from, const QDate &to, QVariantList *values);

} // namespace reports
