#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

struct EditorConfig;

// A master-data row that the books still hold is never deleted: a member or customer with
// stored value, debt or points or named by an audited bill, a supplier with debt or named by
// an audited bill, a gift that a confirmed exchange used. Deleting it would leave balances
// nobody owns and bills that can never be un-audited. Rows nothing holds delete as before.
namespace DeleteGuard {

// A figure of the row that keeps it while it is not 0.
struct Balance
{
    QString expression; // over the row's columns, from this file only ("ZJF - DXJF")
    QString title; // "账户余额"
};

// A bill kind whose audited bills keep the rows they name.
struct BillUse
{
    QString headerTable; // "XSD_ZB", with the audit state SH
    QString column; // the column naming the row: of the header, or of `linesTable`'s lines
    QString bill; // "销售单"
    QString linesTable = {}; // "DJF_MX" when the lines name the row
};

struct Rule
{
    QString table; // "BM_KH"; its code column is BM
    QString thing; // "会员"
    QList<Balance> balances;
    QList<BillUse> bills;
};

// Members and customers (BM_KH), suppliers (BM_GHS) and points-exchange gifts (BM_JFSP).
const Rule &members();
const Rule &suppliers();
const Rule &gifts();

// "当前" + thing + "在" + bill + "使用过，无法删除！", as the goods editor says it.
QString usedByBillText(const QString &thing, const QString &bill);

// Why the row `code` may not be deleted, or empty when nothing holds it (or it is gone).
// Inside a transaction the row is locked first on the server, so no posting lands between
// the check and the delete. A database error gives a text saying the check failed: the row
// is kept then too.
QString refusal(QSqlDatabase db, const Rule &rule, const QString &code);

// Guards an editor's deletes by `rule`: a stored row the rule keeps is refused when it is
// deleted (the reason is shown and the row stays), and again inside the transaction that
// deletes it from the table.
void install(EditorConfig &config, const Rule &rule);

} // namespace DeleteGuard
