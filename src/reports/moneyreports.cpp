/*
 * Totals the money columns of the bill header tables over a date range and builds the cash
 * journal's union statement. billSums is the one reader: cashTotals runs it once per entry of
 * cashKinds on the cash column, and profitAndCash once per bill table on several columns, then
 * derives the window's figures from those sums. Both stop at the first failing statement and pass
 * its error back. journalStatement walks the same cashKinds list, so a kind added there shows up
 * in both the totals and the journal.
 */
#include "moneyreports.h"

#include "database.h"
#include "dialect.h"
#include "schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace reports {

namespace {

QString dateRange()
{
    return QStringLiteral("RQ >= ? and RQ <= ?");
}

// The result starts with a space so it can follow a table name directly. Its date columns are
// unqualified because each statement reads one table without an alias. With audited set, SH = 'T'
// comes ahead of the range; either way it holds two placeholders, from then to.
QString whereOf(bool audited)
{
    return audited ? QStringLiteral(" where SH = 'T' and ") + dateRange()
                   : QStringLiteral(" where ") + dateRange();
}

} // namespace

const QList<CashKind> &cashKinds()
{
    // Each table appears once here, so cashTotals' byTable gets one key per kind. This order is
    // the order of the journal's union parts and of the date values bound to them.
    static const QList<CashKind> kinds = {
        { "RKD_ZB", "SF", false, true, QStringLiteral("采购入库单"), { "GHSBM", "GHSMC" } },
        { "THD_ZB", "SS", true, true, QStringLiteral("采购退货单"), { "GHSBM", "GHSMC" } },
        { "XSD_ZB", "SK", true, true, QStringLiteral("销售出库单"), { "KHBM", "KHMC" } },
        { "XTD_ZB", "SF", false, true, QStringLiteral("销售退货单"), { "KHBM", "KHMC" } },
        { "FKD_ZB", "SS", false, true, QStringLiteral("付款单"), { "GHSBM", "GHSMC" } },
        { "SKD_ZB", "SS", true, true, QStringLiteral("收款单"), { "KHBM", "KHMC" } },
        { "CZD_ZB", "JE", true, true, QStringLiteral("充值单"), { "KH" } },
        { "SRD_ZB", "JE", true, false, QStringLiteral("其他收入单"), { "XM" } },
        { "ZCD_ZB", "JE", false, false, QStringLiteral("费用支出单"), { "XM" } },
    };
    return kinds;
}

bool billSums(const QString &table, const QStringList &columns, bool audited, const QDate &from,
    const QDate &to, QList<Decimal> *sums, QString *error)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << QStringLiteral("sum(%1)").arg(c);
    const Dialect dialect = Db::dialect();
    QSqlQuery q = Db::query(
        QStringLiteral("select %1 from %2").arg(parts.join(u','), table) + whereOf(audited),
        { dialect.dateValue(from), dialect.dateValue(to) });
    // Cleared first, so after a failure the caller reads an empty list rather than an earlier
    // call's sums. On success it holds one entry per column, in column order; a NULL sum (no
    // bills) gives Decimal().
    sums->clear();
    // An aggregate without grouping always returns one row, so a missing row here means the
    // statement failed.
    if (!q.isActive() || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // A sum of REAL columns carries binary noise past the places the column keeps.
    for (int i = 0; i < columns.size(); ++i)
        *sums << (q.value(i).isNull() ? Decimal()
                                      : Money::round(Decimal::fromVariant(q.value(i)),
                                          schema::moneyScale(table, columns.at(i))));
    return true;
}

bool cashTotals(const QDate &from, const QDate &to, CashTotals *totals, QString *error)
{
    *totals = {};
    for (const CashKind &k : cashKinds()) {
        QList<Decimal> sums;
        if (!billSums(k.table, { k.cash }, k.audited, from, to, &sums, error))
            return false;
        totals->byTable.insert(k.table, sums.value(0));
        (k.income ? totals->income : totals->expense) += sums.value(0);
    }
    return true;
}

const QStringList &profitFigures()
{
    // These three are the cost and margin figures that the window hides and clears for a login
    // without right "10".
    static const QStringList edits
        = { QStringLiteral("Edit17"), QStringLiteral("Edit18"), QStringLiteral("Edit22") };
    return edits;
}

bool profitAndCash(
    const QDate &from, const QDate &to, QHash<QString, Decimal> *figures, QString *error)
{
    // edits runs parallel to columns: edits[i] names the figure that receives the sum of
    // columns[i].
    struct Statement
    {
        const char *table;
        bool audited;
        QStringList columns;
        QStringList edits; // per column; "" leaves it out
    };
    const QList<Statement> statements = {
        { "RKD_ZB", true, { "ZJE", "SF", "QK" }, { "Edit1", "Edit2", "Edit3" } },
        { "XTD_ZB", true, { "ZJE", "SF", "QK", "ZML" },
            { "Edit12", "Edit11", "Edit10", "Edit17" } },
        { "ZCD_ZB", false, { "JE" }, { "Edit16" } },
        { "THD_ZB", true, { "ZJE", "SS", "QK" }, { "Edit4", "Edit9", "Edit13" } },
        { "CZD_ZB", true, { "JE" }, { "Edit24" } },
        { "XSD_ZB", true, { "ZJE", "SS", "ZL", "SS_CZ", "SS_SK", "SS_DJQ", "QK", "ZML" },
            { "Edit5", "", "", "", "", "", "Edit15", "Edit18" } },
        { "SRD_ZB", false, { "JE" }, { "Edit6" } },
        { "FKD_ZB", true, { "SS" }, { "Edit25" } },
        { "SKD_ZB", true, { "SS" }, { "Edit26" } },
    };
    QHash<QString, Decimal> &f = *figures;
    f.clear();
    for (const Statement &s : statements) {
        QList<Decimal> sums;
        if (!billSums(QString::fromLatin1(s.table), s.columns, s.audited, from, to, &sums, error))
            return false;
        for (int i = 0; i < s.edits.size(); ++i) {
            if (!s.edits.at(i).isEmpty())
                f.insert(s.edits.at(i), sums.at(i));
        }
        // For sales, columns 1 and 2 are SS and ZL, so SS 100.00 and ZL 5.00 give Edit8 95.00.
        // Columns 3 to 5 add up into Edit27.
        if (QLatin1String(s.table) == QLatin1String("XSD_ZB")) {
            f.insert(QStringLiteral("Edit8"), sums.at(1) - sums.at(2));
            f.insert(QStringLiteral("Edit27"), sums.at(3) + sums.at(4) + sums.at(5));
        }
    }
    // Expenses, other income and top-ups are paid in cash in full.
    f.insert(QStringLiteral("Edit14"), f.value(QStringLiteral("Edit16")));
    f.insert(QStringLiteral("Edit7"), f.value(QStringLiteral("Edit6")));
    f.insert(QStringLiteral("Edit23"), f.value(QStringLiteral("Edit24")));
    // The lambda reads figures already inserted, so these totals must come after every statement
    // and after the copies above. A name never inserted reads as Decimal().
    const auto v = [&f](const char *edit) { return f.value(QLatin1String(edit)); };
    f.insert(QStringLiteral("Edit19"),
        v("Edit4") + v("Edit24") + v("Edit5") + v("Edit6") - v("Edit1") - v("Edit12")
            - v("Edit16"));
    f.insert(QStringLiteral("Edit20"),
        v("Edit9") + v("Edit24") + v("Edit8") + v("Edit7") + v("Edit26") - v("Edit2") - v("Edit25")
            - v("Edit11") - v("Edit14"));
    f.insert(QStringLiteral("Edit21"), v("Edit13") + v("Edit15") - v("Edit3") - v("Edit10"));
    // With Edit18 at 300.00 and Edit17 at 40.00, Edit22 is 260.00.
    f.insert(QStringLiteral("Edit22"), v("Edit18") - v("Edit17"));
    return true;
}

QString journalStatement(const QDate &from, const QDate &to, QVariantList *values)
{
    const Dialect dialect = Db::dialect();
    QStringList selects;
    values->clear();
    // Each union part binds its own pair of dates, appended in the order of the parts, so values
    // ends with two per kind.
    for (const CashKind &k : cashKinds()) {
        QStringList party;
        for (const QString &c : k.party)
            party << QStringLiteral("coalesce(%1, '')").arg(c);
        // Inserting from the back keeps earlier indices valid. Two columns become coalesce(GHSBM,
        // ''), '-', coalesce(GHSMC, ''); a single column gets no separator.
        for (int i = party.size() - 1; i > 0; --i)
            party.insert(i, QStringLiteral("'-'"));
        const QString cash = QStringLiteral("coalesce(%1, 0)").arg(k.cash);
        // A cash-in kind fills SRJE and leaves ZCJE at 0, and a cash-out kind does the reverse, so
        // each row has one side filled.
        selects << QStringLiteral("select '%1' as DJLX, ID, RQ, %2 as MX, %3 as SRJE, %4 as ZCJE "
                                  "from %5")
                       .arg(k.kindText, dialect.concat(party),
                           k.income ? cash : QStringLiteral("0"),
                           k.income ? QStringLiteral("0") : cash, k.table)
                + whereOf(k.audited);
        *values << dialect.dateValue(from) << dialect.dateValue(to);
    }
    // A year's bills of every kind in number order.
    return QStringLiteral("select * from (%1) j order by %2")
        .arg(selects.join(QStringLiteral(" union all ")), dialect.caselessOrder(QStringLiteral("ID")));
}

} // namespace reports
