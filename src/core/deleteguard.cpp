/*
 * Decides whether a master-data row may be deleted, both for a single delete and for a replacement
 * of the whole table. Each Rule lists the row's balance expressions and the bill kinds that name
 * it. refusal() reads the row's figures under a row lock, locks the lines tables on the server,
 * then asks billUsing(), which tries each bill kind through namingOf() in the rule's order.
 * HeldRows serves a replacement: read() locks the table and keeps every row that may be held
 * before the table is emptied, and firstMissing() and restorePostedColumns() then work from that
 * kept list and the connection and rule read() stored, so read() must run first.
 */
#include "deleteguard.h"

#include "database.h"
#include "dialect.h"
#include "errortext.h"
#include "money.h"
#include "txguard.h"

#include <QSqlError>
#include <QSqlQuery>

namespace DeleteGuard {

namespace {

// The audit state of the header `h` as the posting reads it: Null and "F" are not audited.
QString audited(const QString &h)
{
    // Both %1 take the same alias, which must be the alias the from clause gives the header;
    // namingOf() passes H.
    return QStringLiteral("%1.SH is not null and %1.SH <> 'F'").arg(h);
}

// Callers return this as a refusal, so a check that could not run keeps the row rather than
// letting it go.
QString checkFailed(const Rule &rule, const QString &error)
{
    return QStringLiteral("无法检查当前%1是否还在使用，暂不能删除：%2").arg(rule.thing, error);
}

// Where a bill kind names rows: its tables, the column naming the row and the state that
// counts ("" when any does).
struct Naming
{
    // Spliced straight into the query text, with the aliases L and H that column and condition
    // refer to.
    QString from;
    QString column;
    // Added to the query with "and" or "where" by the callers; empty adds nothing.
    QString condition;
};

// There are three shapes. fromSave lines count in any state, so only the lines table is read. A
// bill without lines names the row in its header, which must be audited. Otherwise the lines name
// it and the header, joined on ID, must be audited. For goods' RKD_MX this gives from "RKD_MX L",
// column "L.SPBM" and no condition.
Naming namingOf(const BillUse &use)
{
    if (use.fromSave)
        return { use.linesTable + QStringLiteral(" L"), QStringLiteral("L.") + use.column, {} };
    if (use.linesTable.isEmpty())
        return { use.headerTable + QStringLiteral(" H"), QStringLiteral("H.") + use.column,
            audited(QStringLiteral("H")) };
    return { QStringLiteral("%1 L join %2 H on H.ID = L.ID").arg(use.linesTable, use.headerTable),
        QStringLiteral("L.") + use.column, audited(QStringLiteral("H")) };
}

// Why the row's figures (one per balance, in order) keep it, or empty.
QString figuresRefusal(const Rule &rule, const QVariantList &figures)
{
    // Figures are paired with balances by index, stopping at the shorter list. Each is rounded to
    // two places first, so a figure whose rounding is zero does not hold the row.
    for (int i = 0; i < rule.balances.size() && i < figures.size(); ++i) {
        const Decimal figure = Money::round(Decimal::fromVariant(figures.at(i)), 2);
        if (!figure.isZero())
            return QStringLiteral("当前%1的%2为%3，无法删除！")
                .arg(rule.thing, rule.balances.at(i).title, figure.toString(2));
    }
    return {};
}

// Why the bills keep row `code`, or empty.
QString billsRefusal(QSqlDatabase db, const Rule &rule, const QString &code)
{
    // billUsing() reports a failure only through `error`, with an empty bill, so the error is
    // tested first; otherwise a failed query would read as "no bill" and let the row go.
    QString error;
    const QString bill = billUsing(db, rule, code, &error);
    if (!error.isEmpty())
        return checkFailed(rule, error);
    return bill.isEmpty() ? QString() : usedByBillText(rule.thing, bill);
}

// On the server, inside a transaction: the lines that keep rows from their save wait until it
// ends, and with `wholeTable` every posting to the rule's table does too. SQLite's writing
// transaction keeps every other writer out already.
bool lockAgainstPostings(QSqlDatabase db, const Rule &rule, bool wholeTable, QString *error)
{
    // PostgreSQL accepts LOCK TABLE only inside a transaction block, and SQLite has no table
    // locks, so both cases return at once.
    if (!Dialect::of(db).isServer() || !TransactionGuard::isOpenOn(db))
        return true;
    QStringList statements;
    // EXCLUSIVE mode still lets other sessions read the table but blocks their writes until this
    // transaction ends.
    if (wholeTable)
        statements << QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(rule.table);
    for (const BillUse &use : rule.bills) {
        // SHARE mode blocks inserts, updates and deletes on the lines table, so no new line naming
        // the code can be saved between the check and the delete.
        if (use.fromSave)
            statements << QStringLiteral("LOCK TABLE %1 IN SHARE MODE").arg(use.linesTable);
    }
    // Stops at the first statement that fails and reports it against the rule's table; locks
    // already taken stay until the transaction ends.
    for (const QString &sql : statements) {
        QString err;
        if (!Db::exec(db, sql, {}, &err)) {
            *error = ErrorText::database(err, rule.table);
            return false;
        }
    }
    return true;
}

// The result is in the order of rule.balances, which the readers rely on to pair each column with
// its balance.
QStringList balanceExpressions(const Rule &rule)
{
    QStringList out;
    for (const Balance &b : rule.balances)
        out << b.expression;
    return out;
}

} // namespace

// Three balance figures, the last an expression the query works out, and five bill kinds named in
// the header, each needing an audited header. The six posted columns are kept through a table
// import.
const Rule &members()
{
    static const Rule rule { QStringLiteral("BM_KH"), QStringLiteral("会员"),
        {
            { QStringLiteral("ZHYE"), QStringLiteral("账户余额") },
            { QStringLiteral("ZHQK"), QStringLiteral("账户欠款") },
            { QStringLiteral("ZJF - DXJF"), QStringLiteral("剩余积分") },
        },
        {
            { QStringLiteral("XSD_ZB"), QStringLiteral("KHBM"), QStringLiteral("销售单") },
            { QStringLiteral("XTD_ZB"), QStringLiteral("KHBM"), QStringLiteral("销售退货单") },
            { QStringLiteral("SKD_ZB"), QStringLiteral("KHBM"), QStringLiteral("收款单") },
            { QStringLiteral("CZD_ZB"), QStringLiteral("KHBM"), QStringLiteral("客户充值单") },
            { QStringLiteral("DJF_ZB"), QStringLiteral("KHBM"), QStringLiteral("兑换积分单") },
        },
        { QStringLiteral("ZJF"), QStringLiteral("DXJF"), QStringLiteral("SYJF"),
            QStringLiteral("LJXF"), QStringLiteral("ZHYE"), QStringLiteral("ZHQK") } };
    return rule;
}

// One balance, three header-only bill kinds and two posted columns.
const Rule &suppliers()
{
    static const Rule rule { QStringLiteral("BM_GHS"), QStringLiteral("供货商"),
        { { QStringLiteral("ZHQK"), QStringLiteral("合计欠款") } },
        {
            { QStringLiteral("RKD_ZB"), QStringLiteral("GHSBM"), QStringLiteral("入库单") },
            { QStringLiteral("THD_ZB"), QStringLiteral("GHSBM"), QStringLiteral("采购退货单") },
            { QStringLiteral("FKD_ZB"), QStringLiteral("GHSBM"), QStringLiteral("付款单") },
        },
        { QStringLiteral("LJJE"), QStringLiteral("ZHQK") } };
    return rule;
}

const Rule &gifts()
{
    // No balances, so only an audited exchange whose lines name the gift holds it. With no posted
    // columns, restorePostedColumns() returns at once.
    static const Rule rule { QStringLiteral("BM_JFSP"), QStringLiteral("积分商品"), {},
        { { QStringLiteral("DJF_ZB"), QStringLiteral("SPBM"), QStringLiteral("兑换积分单"),
            QStringLiteral("DJF_MX") } } };
    return rule;
}

// All three kinds are fromSave, so a saved line holds the goods whatever its audit state, and
// refusal() locks each lines table in SHARE mode.
const Rule &goods()
{
    // Only these bills keep goods rows alive; returns and transfers do not.
    static const Rule rule { QStringLiteral("BM_SP"), QStringLiteral("商品"), {},
        {
            { QStringLiteral("RKD_ZB"), QStringLiteral("SPBM"), QStringLiteral("入库单"),
                QStringLiteral("RKD_MX"), true },
            { QStringLiteral("XSD_ZB"), QStringLiteral("SPBM"), QStringLiteral("销售单"),
                QStringLiteral("XSD_MX"), true },
            { QStringLiteral("PDD_ZB"), QStringLiteral("SPBM"), QStringLiteral("盘点单"),
                QStringLiteral("PDD_MX"), true },
        } };
    return rule;
}

const Rule *ruleFor(const QString &table)
{
    // The comparison ignores case, so "bm_sp" finds goods(); the four tables differ, so at most
    // one rule matches.
    for (const Rule *rule : { &members(), &suppliers(), &gifts(), &goods() }) {
        if (rule->table.compare(table, Qt::CaseInsensitive) == 0)
            return rule;
    }
    return nullptr;
}

QString usedByBillText(const QString &thing, const QString &bill)
{
    return QStringLiteral("当前") + thing + QStringLiteral("在") + bill
        + QStringLiteral("使用过，无法删除！");
}

QString billUsing(QSqlDatabase db, const Rule &rule, const QString &code, QString *error)
{
    for (const BillUse &use : rule.bills) {
        const Naming n = namingOf(use);
        QSqlQuery q = Db::query(db,
            QStringLiteral("select 1 from %1 where %2 = ?%3 limit 1")
                .arg(n.from, n.column,
                    n.condition.isEmpty() ? QString() : QStringLiteral(" and ") + n.condition),
            { code });
        // A failed query ends the scan without trying later kinds; the error names the table
        // queried, the lines table when there is one.
        if (!q.isActive()) {
            if (error)
                *error = ErrorText::database(
                    q.lastError(), use.linesTable.isEmpty() ? use.headerTable : use.linesTable);
            return {};
        }
        if (q.next())
            return use.bill;
    }
    return {};
}

QString refusal(QSqlDatabase db, const Rule &rule, const QString &code)
{
    // The row first, locked: a posting to it waits for this transaction, or has landed.
    QStringList figures { QStringLiteral("BM") };
    figures << balanceExpressions(rule);
    // forUpdate() adds the dialect's row-lock clause; that lock keeps postings to this row out
    // until the transaction ends.
    QSqlQuery row = Db::query(db,
        QStringLiteral("select %1 from %2 where BM = ?")
                .arg(figures.join(QStringLiteral(", ")), rule.table)
            + Dialect::of(db).forUpdate(),
        { code });
    if (!row.isActive())
        return checkFailed(rule, ErrorText::database(row.lastError(), rule.table));
    // A row that is not there is not refused: it is already gone.
    if (!row.next())
        return {};
    QVariantList values;
    // BM is column 0, so balance i is at i + 1.
    for (int i = 0; i < rule.balances.size(); ++i)
        values << row.value(i + 1);
    // Releases the result before more queries run on the same connection.
    row.finish();
    // Figures are tested first because they need no more queries; the lines tables are locked only
    // before the bill queries, so a line saved afterwards cannot slip past the check.
    if (const QString why = figuresRefusal(rule, values); !why.isEmpty())
        return why;
    QString error;
    if (!lockAgainstPostings(db, rule, false, &error))
        return checkFailed(rule, error);
    return billsRefusal(db, rule, code);
}

// State is reset first, so a failed call leaves no rows from an earlier one. `held` becomes one
// test per balance and per bill kind, joined with "or".
bool HeldRows::read(QSqlDatabase db, const Rule &rule, QString *error)
{
    m_db = db;
    m_rule = &rule;
    m_server = Dialect::of(db).isServer();
    m_rows.clear();
    if (!lockAgainstPostings(db, rule, true, error))
        return false;
    // Every row a figure or a bill may hold: a figure that rounds to 0 is told apart later,
    // as the editors tell it.
    QStringList held;
    // Tests the raw figure against zero, which is wider than figuresRefusal()'s rounded test: a
    // row holding 0.001 is read here and let go later.
    for (const Balance &b : rule.balances)
        held << QStringLiteral("(%1) <> 0").arg(b.expression);
    for (const BillUse &use : rule.bills) {
        const Naming n = namingOf(use);
        // For goods' RKD_MX this adds "BM in (select L.SPBM from RKD_MX L)"; header-only kinds add
        // a where clause on H.SH.
        held << QStringLiteral("BM in (select %1 from %2%3)")
                    .arg(n.column, n.from,
                        n.condition.isEmpty() ? QString()
                                              : QStringLiteral(" where ") + n.condition);
    }
    // A rule with neither balances nor bills holds nothing, and its where clause would be empty.
    if (held.isEmpty())
        return true;
    // Layout: 0 code, 1 name, then the posted columns, then the figures. For members the figures
    // start at index 8.
    QStringList columns { QStringLiteral("BM"), QStringLiteral("MC") };
    columns << rule.postedColumns << balanceExpressions(rule);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The posted figures go back exactly as they were read.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // Ordered by BM so firstMissing() reports rows in code order.
    if (!q.exec(QStringLiteral("select %1 from %2 where %3 order by BM")
                    .arg(columns.join(QStringLiteral(", ")), rule.table,
                        held.join(QStringLiteral(" or "))))) {
        *error = ErrorText::database(q.lastError(), rule.table);
        return false;
    }
    const int posted = int(rule.postedColumns.size());
    while (q.next()) {
        Row row { q.value(0).toString(), q.value(1).toString(), {}, {} };
        for (int i = 0; i < posted; ++i)
            row.posted << q.value(2 + i);
        for (int i = 0; i < rule.balances.size(); ++i)
            row.figures << q.value(2 + posted + i);
        m_rows << row;
    }
    // An error met while stepping through rows ends next() early; this check keeps a partial list
    // from passing as complete.
    if (q.lastError().isValid()) {
        *error = ErrorText::database(q.lastError(), rule.table);
        m_rows.clear();
        return false;
    }
    return true;
}

// Must build the same key the callers put in `keys`. On SQLite only ASCII letters fold: "ABC" and
// "abc" meet, "É" and "é" stay apart.
QString HeldRows::keyOf(const QString &code) const
{
    // citext folds as the server's lower() does; SQLite's NOCASE only folds A to Z.
    if (m_server)
        return caselessText(code);
    QString key = code;
    for (QChar &c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return key;
}

// Rows whose key is in `keys` are written again and skipped. For the rest, the figures kept by
// read() are tested, then the bills are queried live on m_db. The first non-empty reason ends the
// search, including a check-failed one.
HeldRow HeldRows::firstMissing(const QSet<QString> &keys) const
{
    for (const Row &row : m_rows) {
        if (keys.contains(keyOf(row.code)))
            continue;
        QString why = figuresRefusal(*m_rule, row.figures);
        if (why.isEmpty())
            why = billsRefusal(m_db, *m_rule, row.code);
        if (!why.isEmpty())
            return { row.code, row.name, why };
    }
    return {};
}

// Builds one statement, for members "update BM_KH set ZJF = ?, …, ZHQK = ? where BM = ?", and
// binds each kept row's posted values in postedColumns order, then its code.
bool HeldRows::restorePostedColumns(const QSet<QString> &keys, QString *error) const
{
    if (m_rule->postedColumns.isEmpty())
        return true;
    QStringList set;
    for (const QString &c : m_rule->postedColumns)
        set << c + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("update %1 set %2 where BM = ?")
                            .arg(m_rule->table, set.join(QStringLiteral(", ")));
    // Only rows whose key is in `keys` are updated; the first failed update stops the loop, with
    // earlier rows already written.
    for (const Row &row : m_rows) {
        if (!keys.contains(keyOf(row.code)))
            continue;
        QVariantList values = row.posted;
        values << row.code;
        QString err;
        if (!Db::preparedExec(m_db, sql, values, &err)) {
            *error = ErrorText::database(err, m_rule->table, row.code);
            return false;
        }
    }
    return true;
}

} // namespace DeleteGuard
