/*
 * Decides whether a master-data row may be deleted and hooks that decision into editors. Each Rule
 * names a table, balance expressions that must round to zero and bill kinds whose audited bills
 * keep the row. refusal checks them in that order, after locking the row, and returns the first
 * reason. install chains a beforeDelete hook for the user's delete and sets a refuseDelete hook
 * for the deleting transaction, and both call refusal.
 */
#include "deleteguard.h"

#include "database.h"
#include "dialect.h"
#include "editorwindow.h"
#include "errortext.h"
#include "money.h"
#include "prompt.h"

#include <QSqlError>
#include <QSqlQuery>

namespace DeleteGuard {

namespace {

// The audit state of the header `h` as the posting reads it: Null and "F" are not audited.
QString audited(const QString &h)
{
    // Example: audited("H") gives "H.SH is not null and H.SH <> 'F'", so a bill whose SH is null
    // or 'F' keeps nothing.
    return QStringLiteral("%1.SH is not null and %1.SH <> 'F'").arg(h);
}

QString checkFailed(const Rule &rule, const QString &error)
{
    return QStringLiteral("无法检查当前%1是否还在使用，暂不能删除：%2").arg(rule.thing, error);
}

} // namespace

const Rule &members()
{
    // Each rule is a function-local static, built on the first call and returned by reference
    // afterwards.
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
        } };
    return rule;
}

const Rule &suppliers()
{
    static const Rule rule { QStringLiteral("BM_GHS"), QStringLiteral("供货商"),
        { { QStringLiteral("ZHQK"), QStringLiteral("合计欠款") } },
        {
            { QStringLiteral("RKD_ZB"), QStringLiteral("GHSBM"), QStringLiteral("入库单") },
            { QStringLiteral("THD_ZB"), QStringLiteral("GHSBM"), QStringLiteral("采购退货单") },
            { QStringLiteral("FKD_ZB"), QStringLiteral("GHSBM"), QStringLiteral("付款单") },
        } };
    return rule;
}

const Rule &gifts()
{
    // Gifts have no balances. Their one bill use is through the lines table DJF_MX, whose SPBM
    // names the gift, joined to DJF_ZB for the audit state.
    static const Rule rule { QStringLiteral("BM_JFSP"), QStringLiteral("积分商品"), {},
        { { QStringLiteral("DJF_ZB"), QStringLiteral("SPBM"), QStringLiteral("兑换积分单"),
            QStringLiteral("DJF_MX") } } };
    return rule;
}

QString usedByBillText(const QString &thing, const QString &bill)
{
    return QStringLiteral("当前") + thing + QStringLiteral("在") + bill
        + QStringLiteral("使用过，无法删除！");
}

QString refusal(QSqlDatabase db, const Rule &rule, const QString &code)
{
    // The row first, locked: a posting to it waits for this transaction, or has landed.
    QStringList figures { QStringLiteral("BM") };
    for (const Balance &b : rule.balances)
        figures << b.expression;
    QSqlQuery row = Db::query(db,
        QStringLiteral("select %1 from %2 where BM = ?")
                .arg(figures.join(QStringLiteral(", ")), rule.table)
            + Dialect::of(db).forUpdate(),
        { code });
    if (!row.isActive())
        return checkFailed(rule, ErrorText::database(row.lastError(), rule.table));
    // A row that is already gone has nothing to refuse.
    if (!row.next())
        return {};
    for (int i = 0; i < rule.balances.size(); ++i) {
        // Balances are compared after rounding to two places; remaining points of 12 give
        // "剩余积分为12.00".
        const Decimal figure = Money::round(Decimal::fromVariant(row.value(i + 1)), 2);
        if (!figure.isZero())
            return QStringLiteral("当前%1的%2为%3，无法删除！")
                .arg(rule.thing, rule.balances.at(i).title, figure.toString(2));
    }
    // The result set is released before the bill queries; the lock stays with the surrounding
    // transaction.
    row.finish();
    for (const BillUse &use : rule.bills) {
        // Without a lines table, the header's own column names the row. With one, the lines are
        // joined to their header by ID so the header's audit state decides.
        const QString sql = use.linesTable.isEmpty()
            ? QStringLiteral("select 1 from %1 H where H.%2 = ? and %3 limit 1")
                  .arg(use.headerTable, use.column, audited(QStringLiteral("H")))
            : QStringLiteral("select 1 from %1 L join %2 H on H.ID = L.ID where L.%3 = ? and %4 "
                             "limit 1")
                  .arg(use.linesTable, use.headerTable, use.column, audited(QStringLiteral("H")));
        QSqlQuery q = Db::query(db, sql, { code });
        if (!q.isActive())
            return checkFailed(rule, ErrorText::database(q.lastError(), use.headerTable));
        // One audited bill is enough, and bill kinds are tried in the rule's order, so the first
        // kind found is the one named.
        if (q.next())
            return usedByBillText(rule.thing, use.bill);
    }
    return {};
}

void install(EditorConfig &config, const Rule &rule)
{
    // An earlier beforeDelete hook runs first, and its refusal ends the check.
    const auto earlier = config.hooks.beforeDelete;
    config.hooks.beforeDelete = [earlier, rule](EditorModel &model, int row) {
        if (earlier && !earlier(model, row))
            return false;
        // A row not yet stored has nothing in the books, so it deletes without a check.
        if (model.isRowNew(row))
            return true;
        const QString why = refusal(model.database(), rule, model.codeOf(row));
        if (why.isEmpty())
            return true;
        ShowMsg(why, QStringLiteral("提示："), Prompt::Icon::Warning);
        return false;
    };
    config.hooks.refuseDelete = [rule](QSqlDatabase db, const QVariantList &key) {
        // The first key value is taken as the row's code.
        return refusal(db, rule, key.value(0).toString());
    };
}

} // namespace DeleteGuard
