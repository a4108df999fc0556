#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A master-data row that the books still hold is never deleted: a member or customer with
// stored value, debt or points or named by an audited bill, a supplier with debt or named by
// an audited bill, a gift that a confirmed exchange used, goods that a receipt, sale or
// stocktaking names. Deleting it would leave balances nobody owns and bills that can never be
// un-audited. Rows nothing holds delete as before. The editors and the table import both ask
// here; the editors' hook is in editordeleteguard.h.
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
    // The lines keep the row from their save on, whatever the bill's state. They post nothing
    // to the row, so its lock does not keep them out: their table is locked instead.
    bool fromSave = false;
};

struct Rule
{
    QString table; // "BM_KH"; its code column is BM, its name column MC
    QString thing; // "会员"
    QList<Balance> balances;
    QList<BillUse> bills;
    // The columns the postings own: the editors never write them, and a row written again by
    // an import keeps them as the books have them.
    QStringList postedColumns = {};
};

// Members and customers (BM_KH), suppliers (BM_GHS), points-exchange gifts (BM_JFSP) and
// goods (BM_SP).
const Rule &members();
const Rule &suppliers();
const Rule &gifts();
const Rule &goods();
// The rule that guards the rows of `table` (any case), or none.
const Rule *ruleFor(const QString &table);

// "当前" + thing + "在" + bill + "使用过，无法删除！", as the goods editor says it.
QString usedByBillText(const QString &thing, const QString &bill);

// The bill name of the first bill kind that keeps row `code`, or empty when none does. On a
// database error the result is empty and `error` is set.
QString billUsing(QSqlDatabase db, const Rule &rule, const QString &code, QString *error);

// Why the row `code` may not be deleted, or empty when nothing holds it (or it is gone).
// Inside a transaction the row is locked first on the server, so no posting lands between
// the check and the delete. A database error gives a text saying the check failed: the row
// is kept then too.
QString refusal(QSqlDatabase db, const Rule &rule, const QString &code);

// A row the books hold that rows written in place of the table's would remove.
struct HeldRow
{
    QString code;
    QString name;
    QString why; // the editors' words: "当前会员的账户余额为120.00，无法删除！"
    bool isValid() const { return !why.isEmpty(); }
};

// The rows of a guarded table that the books may hold, met by a replacement of the whole
// table: read before the table is emptied, then held against the keys of the rows written in
// its place.
class HeldRows
{
public:
    // Reads the rows of `rule`'s table that a figure or a bill may hold. Inside a transaction
    // the table, and the lines that hold rows from their save, are first locked on the server
    // against postings until the transaction ends (SQLite's writing transaction keeps every
    // other writer out already).
    bool read(QSqlDatabase db, const Rule &rule, QString *error);
    bool isEmpty() const { return m_rows.isEmpty(); }
    // A code in the form the table's key compares it (without regard to case), for `keys`.
    QString keyOf(const QString &code) const;
    // The first row in code order that the books hold and `keys` lacks, with the editors'
    // reason; none when every such row is among them. A database error gives a reason saying
    // the check failed.
    HeldRow firstMissing(const QSet<QString> &keys) const;
    // After the rows are written: every row read here that `keys` has again takes back the
    // figures of the rule's posted columns.
    bool restorePostedColumns(const QSet<QString> &keys, QString *error) const;

private:
    struct Row
    {
        QString code;
        QString name;
        QVariantList posted;
        QVariantList figures;
    };
    QSqlDatabase m_db;
    const Rule *m_rule = nullptr;
    bool m_server = false;
    QList<Row> m_rows;
};

} // namespace DeleteGuard
