/*
 * Builds the bill descriptions and posting rules of four bills whose lines take goods out of stock
 * or put them back: purchase return, sales return, stocktaking and stock transfer. stockBill gives
 * three of them a common base. Its goods lookup reads the NOFKC setting at each search, and its
 * picked stock rows fill a line through StockLines. Each descriptor adds grid columns and a line
 * hook that recomputes amounts, and two add a totals hook. Each posting rule turns a stored bill
 * into per-line stock moves, and the two returns also post the party's account and are wrapped by
 * keepSettledBillAudited.
 */
#include "returnandstockrules.h"

#include "billmodel.h"
#include "database.h"
#include "inifile.h"
#include "member.h"
#include "moneyposting.h"
#include "salesrules.h"
#include "session.h"
#include "settings_rules.h"
#include "textroutines.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using Posting::lineMove;
using Posting::NegativeStock;
using Posting::StockMove;
using Posting::StoredBill;

namespace {
Decimal value(const QSqlRecord &r, const char *field)
{
    return Decimal::fromVariant(r.value(QLatin1String(field)));
}

QString text(const QSqlRecord &r, const char *field)
{
    return r.value(QLatin1String(field)).toString();
}

// Grid field names are compared case-insensitively, so "sl" and "SL" both trigger the hooks.
bool sameField(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

using C = BillDescriptor::GridColumn;

BillDescriptor stockBill(const char *window, const QString &caption, const char *kind,
    const char *printKey, const char *header, const char *lines)
{
    BillDescriptor d;
    d.windowName = QString::fromLatin1(window);
    d.caption = caption;
    d.kind = QString::fromLatin1(kind);
    d.printKey = QString::fromLatin1(printKey);
    d.headerTable = QString::fromLatin1(header);
    d.linesTable = QString::fromLatin1(lines);
    d.goodsFromStock = true;
    // nofkcSetting is read inside the lambda on every lookup, so a changed setting applies to the
    // next search without rebuilding the descriptor.
    d.findGoods = [](const QString &t, const QString &warehouse, QString *error) {
        return StockLines::findGoods(t, warehouse, SettingsRules::nofkcSetting(), error);
    };
    return d;
}

// The price DJ is never negative and JE takes the sign of SL (purchase return and transfer).
void priceAndAmountSigns(Posting::PostingRule &rule)
{
    rule.lineSigns.pricesNotNegative({ { QStringLiteral("DJ"), QStringLiteral("单价") } });
    rule.lineSigns.amountTitle = QStringLiteral("金额");
}

// JE follows SL and DJ (purchase return and transfer).
void amountFollowsQuantityAndPrice(BillModel &bill, int row, const QString &field)
{
    // Only edits of SL and DJ recompute JE; any other field, JE included, leaves it as it is.
    // Example: SL 4 and DJ 2.5 give JE 10.00.
    if (sameField(field, "SL") || sameField(field, "DJ"))
        bill.setLineDecimal(row, QStringLiteral("JE"),
            StockLines::lineAmount(bill.lineDecimal(row, QStringLiteral("SL")),
                bill.lineDecimal(row, QStringLiteral("DJ"))));
}
} // namespace

namespace StockLines {

QList<QSqlRecord> findGoods(
    const QString &text, const QString &warehouse, const QString &nofkc, QString *error)
{
    const QString like = Db::dialect().likeOp();
    const QString cleaned = LookupText(text, QStringLiteral("BM_SP"),
        { QStringLiteral("BM"), QStringLiteral("TXM"), QStringLiteral("JP") });
    // A text that cleans to nothing returns no rows without querying, rather than matching every
    // goods through "%%".
    if (cleaned.isEmpty())
        return {};
    const QString pattern = QLatin1Char('%') + cleaned + QLatin1Char('%');
    // The warehouse filter sits inside the subquery, so with "F" the left join still keeps goods
    // that have no row in that warehouse, with null K columns. Any other value uses an inner join,
    // and "T" also adds KCSL > 0 inside the subquery.
    const QString sql
        = QStringLiteral("select S.BM, S.MC, S.TXM, S.XH, S.DW, S.SCCJ, K.SCPH, K.YXQZ, K.KCSL, "
                         "K.CBJJ, K.KCJE from BM_SP S %1 (select * from KC_KCDTB where CKBM = ?%2) "
                         "K on S.BM = K.SPBM where (S.BM %3 ? or S.TXM %3 ? or S.JP %3 ?) "
                         "order by S.LB, S.BM, K.SCPH")
              .arg(nofkc == QLatin1String("F") ? QStringLiteral("left join")
                                               : QStringLiteral("inner join"),
                  nofkc == QLatin1String("T") ? QStringLiteral(" and KCSL > 0") : QString(), like);
    // Binding follows the placeholders: the warehouse in the subquery comes first, then the same
    // pattern for BM, TXM and JP.
    QSqlQuery q = Db::query(sql, { warehouse, pattern, pattern, pattern });
    return Db::records(q, error);
}

QString batchOf(const QSqlRecord &stockRow)
{
    const QString batch = stockRow.value(QStringLiteral("SCPH")).toString();
    return batch.isEmpty() ? Posting::noBatch : batch;
}

void fillBatch(BillModel &bill, int row, const QSqlRecord &stockRow)
{
    const QString batch = batchOf(stockRow);
    bill.setLineValue(row, QStringLiteral("SCPH"), batch);
    const QDate expiry = Posting::storedDate(stockRow.value(QStringLiteral("YXQZ")));
    // An expiry date on a row without a real batch is not copied, so this call leaves the line's
    // YXQZ untouched.
    if (expiry.isValid() && batch != Posting::noBatch)
        bill.setLineValue(row, QStringLiteral("YXQZ"), expiry);
}

void fillFromStockRow(BillModel &bill, int row, const QSqlRecord &stockRow)
{
    fillBatch(bill, row, stockRow);
    // A goods row that came through the left join has no stock row, so CBJJ is null and DJ starts
    // at 0.
    const QVariant cost = stockRow.value(QStringLiteral("CBJJ"));
    bill.setLineDecimal(
        row, QStringLiteral("DJ"), cost.isNull() ? Decimal(0) : Decimal::fromVariant(cost));
}

Decimal lineAmount(const Decimal &quantity, const Decimal &price)
{
    return Money::roundLine(quantity * price, 2);
}

} // namespace StockLines

namespace PurchaseReturn {

BillDescriptor descriptor()
{
    BillDescriptor d
        = stockBill("Tthd", QStringLiteral("采购退货单"), "THD", "thd", "THD_ZB", "THD_MX");
    d.party = BillDescriptor::Party::Supplier;
    d.partyCodeColumn = QStringLiteral("GHSBM");
    d.partyNameColumn = QStringLiteral("GHSMC");
    d.partyTable = QStringLiteral("BM_GHS");
    d.partyPickerTag = QStringLiteral("Tthd");
    d.companyDefaultCode = QStringLiteral("MR_GHS");
    d.companyDefaultName = QStringLiteral("MR_GHSMC");
    d.paidColumn = QStringLiteral("SS");
    d.openColumn = QStringLiteral("QK");
    // HK starts at 0 so that supplier payments add to a number; an empty SS stays empty.
    d.zeroWhenEmpty = { QStringLiteral("HK") };
    d.columns = BillDescriptor::goodsColumns();
    d.columns << C { QStringLiteral("SCPH"), QStringLiteral("批号") }
              << C { QStringLiteral("YXQZ"), QStringLiteral("有效期至"), true }
              << C { QStringLiteral("SL"), QStringLiteral("数量"), false, true }
              << C { QStringLiteral("DJ"), QStringLiteral("单价"), false, false,
                     QStringLiteral("0.000") }
              << C { QStringLiteral("JE"), QStringLiteral("金额"), false, true,
                     QStringLiteral("#0.00") }
              << C { QStringLiteral("BZ"), QStringLiteral("备注") };
    d.posting = postingRule();
    d.fillPrices = [](BillModel &bill, int row, const QSqlRecord &stockRow) {
        StockLines::fillFromStockRow(bill, row, stockRow);
    };
    d.lineChanged = amountFollowsQuantityAndPrice;
    // QK is recomputed from the header values ZJE, SS and HK whenever the totals change. A change
    // of ZJE after SS was typed therefore also moves the open amount.
    d.totalsChanged = [](BillModel &bill) {
        bill.setHeader(QStringLiteral("QK"),
            MoneyPosting::openAmount(bill.header(QStringLiteral("ZJE")),
                bill.header(QStringLiteral("SS")), bill.header(QStringLiteral("HK")))
                .toVariant());
    };
    return d;
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("THD_ZB");
    rule.linesTable = QStringLiteral("THD_MX");
    priceAndAmountSigns(rule);
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = text(bill.header, "CKBM");
        // Quantity and amount are both negated. Example: a line of SL 5 and JE 40.00 takes 5 and
        // 40.00 out of the warehouse row, using Warn where the sales return uses Refuse.
        for (const QSqlRecord &line : bill.goodsLines())
            moves << lineMove(
                warehouse, line, -value(line, "SL"), -value(line, "JE"), NegativeStock::Warn);
        return moves;
    };
    rule.otherEffects = [](Posting::Context &context, const StoredBill &bill, QString *error) {
        const Decimal total = bill.headerDecimal(QStringLiteral("ZJE"));
        const Decimal open = MoneyPosting::openAmount(bill.headerValue(QStringLiteral("ZJE")),
            bill.headerValue(QStringLiteral("SS")), bill.headerValue(QStringLiteral("HK")));
        // Both supplier columns are multiplied by the same negated sign, so LJJE and ZHQK always
        // move together and in the opposite direction to context.sign().
        const int sign = -context.sign();
        return context.addToColumns(QStringLiteral("BM_GHS"), QStringLiteral("BM"),
            bill.headerValue(QStringLiteral("GHSBM")),
            { { QStringLiteral("LJJE"), total * sign }, { QStringLiteral("ZHQK"), open * sign } },
            error);
    };
    return MoneyPosting::keepSettledBillAudited(rule);
}

} // namespace PurchaseReturn

namespace SalesReturn {

Decimal stockAmount(const Decimal &quantity, const Decimal &purchasePrice)
{
    // Money::round is used here, unlike the line rounding of lineAmount. Example: SL 2 at JJ 4.25
    // gives 8.50.
    return Money::round(quantity * purchasePrice, 2);
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("XTD_ZB");
    rule.linesTable = QStringLiteral("XTD_MX");
    Sales::priceAndAmountSigns(rule);
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = text(bill.header, "CKBM");
        for (const QSqlRecord &line : bill.goodsLines()) {
            const Decimal quantity = value(line, "SL");
            // A positive quantity puts the goods back. The amount comes from the purchase price
            // JJ, not from the line's selling amount JE.
            moves << lineMove(warehouse, line, quantity, stockAmount(quantity, value(line, "JJ")),
                NegativeStock::Refuse, Posting::negativeRefusal);
        }
        return moves;
    };
    rule.otherEffects = [](Posting::Context &context, const StoredBill &bill, QString *error) {
        // The return takes the sale off the account: the audit subtracts, the un-audit adds.
        const bool add = context.action() == Posting::Action::Unaudit;
        // UpdateMemberAccount gets the customer code KHBM and the header's ZJE, QK and JF, with 0
        // as the third amount; `add` picks the direction.
        return UpdateMemberAccount(context.db(), text(bill.header, "KHBM"), add,
            bill.headerDecimal(QStringLiteral("ZJE")), bill.headerDecimal(QStringLiteral("QK")),
            Decimal(0), bill.headerDecimal(QStringLiteral("JF")), error);
    };
    return MoneyPosting::keepSettledBillAudited(rule);
}

} // namespace SalesReturn

namespace Stocktaking {

Difference difference(
    const Decimal &bookQuantity, const Decimal &countedQuantity, const Decimal &unitCost)
{
    // The result is counted minus book. Example: book 10, counted 8 and cost 2.5 give quantity -2
    // and amount -5.0, a loss.
    const Decimal quantity = countedQuantity - bookQuantity;
    return { quantity, quantity * unitCost };
}

bool stockRowsToCount(
    const QString &warehouse, bool withZero, QList<QSqlRecord> *rows, QString *error)
{
    // Without withZero, only rows with KCSL <> 0 are listed, so negative rows are still counted.
    QSqlQuery q = Db::query(
        QStringLiteral("select S.BM, S.MC, S.TXM, S.XH, S.DW, S.SCCJ, K.SCPH, K.YXQZ, K.KCSL, "
                       "K.KCJE, K.CBJJ from BM_SP S, KC_KCDTB K where S.BM = K.SPBM and "
                       "K.CKBM = ?%1 order by S.LB, S.BM, K.SCPH")
            .arg(withZero ? QString() : QStringLiteral(" and K.KCSL <> 0")),
        { warehouse });
    // Errors are collected locally so that `error` may be null. *rows is assigned even when the
    // query failed.
    QString err;
    *rows = Db::records(q, &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    return true;
}

void fillFromStockRow(BillModel &bill, int row, const QSqlRecord &stockRow)
{
    StockLines::fillBatch(bill, row, stockRow);
    const Decimal book = Decimal::fromVariant(stockRow.value(QStringLiteral("KCSL")));
    bill.setLineDecimal(row, QStringLiteral("SL"), book);
    bill.setLineDecimal(
        row, QStringLiteral("JE"), Decimal::fromVariant(stockRow.value(QStringLiteral("KCJE"))));
    bill.setLineDecimal(
        row, QStringLiteral("XJE"), Decimal::fromVariant(stockRow.value(QStringLiteral("CBJJ"))));
    // Counted starts equal to book, so a fresh line has no difference until XSL is edited. YKSL
    // and YKJE are not set here.
    bill.setLineDecimal(row, QStringLiteral("XSL"), book);
}

BillDescriptor descriptor()
{
    BillDescriptor d
        = stockBill("Tpdd", QStringLiteral("盘点单"), "PDD", "pdd", "PDD_ZB", "PDD_MX");
    d.costDecimals = costDecimals;
    d.noLinesMessage = noLinesMessage;
    d.columns = BillDescriptor::goodsColumns();
    d.columns << C { QStringLiteral("JX"), QStringLiteral("剂型"), true, false, {}, true }
              << C { QStringLiteral("SCPH"), QStringLiteral("批号") }
              << C { QStringLiteral("YXQZ"), QStringLiteral("有效期至"), true }
              << C { QStringLiteral("SL"), QStringLiteral("账面数量"), true, true }
              << C { QStringLiteral("XSL"), QStringLiteral("实际数量"), false, true }
              << C { QStringLiteral("YKSL"), QStringLiteral("盈亏数量"), true, true }
              << C { QStringLiteral("XJE"), QStringLiteral("单价") }
              << C { QStringLiteral("YKJE"), QStringLiteral("盈亏金额"), false, true,
                     QStringLiteral("#0.00") }
              << C { QStringLiteral("JE"), QStringLiteral("库存金额"), false, true,
                     QStringLiteral("#0.00") }
              << C { QStringLiteral("BZ"), QStringLiteral("备注") };
    d.posting = postingRule();
    d.fillPrices = [](BillModel &bill, int row, const QSqlRecord &stockRow) {
        fillFromStockRow(bill, row, stockRow);
    };
    d.lineChanged = [](BillModel &bill, int row, const QString &field) {
        // Only the book quantity, counted quantity and unit cost feed the difference, so edits of
        // other columns leave YKSL and YKJE alone.
        if (!sameField(field, "XSL") && !sameField(field, "XJE") && !sameField(field, "SL"))
            return;
        const Difference diff = difference(bill.lineDecimal(row, QStringLiteral("SL")),
            bill.lineDecimal(row, QStringLiteral("XSL")),
            bill.lineDecimal(row, QStringLiteral("XJE")));
        // A cost change keeps the stored YKSL and only reprices it. Example: SL 10, XSL 12 and XJE
        // 3 give YKSL 2 and YKJE 6; changing XJE to 4 keeps YKSL 2 and makes YKJE 8.
        if (!sameField(field, "XJE"))
            bill.setLineDecimal(row, QStringLiteral("YKSL"), diff.quantity);
        bill.setLineDecimal(row, QStringLiteral("YKJE"),
            bill.lineDecimal(row, QStringLiteral("YKSL"))
                * bill.lineDecimal(row, QStringLiteral("XJE")));
    };
    // The totals of a stocktaking are its gain or loss.
    d.totalsChanged = [](BillModel &bill) {
        // ZSL and ZJE hold the summed gain or loss, not book totals, so they can be negative.
        bill.setHeader(QStringLiteral("ZSL"), bill.lineSum(QStringLiteral("YKSL")).toVariant());
        bill.setHeader(QStringLiteral("ZJE"), bill.lineSum(QStringLiteral("YKJE")).toVariant());
    };
    return d;
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("PDD_ZB");
    rule.linesTable = QStringLiteral("PDD_MX");
    rule.lineSigns.pricesNotNegative({ { QStringLiteral("XJE"), QStringLiteral("单价") } });
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = text(bill.header, "CKBM");
        // The signed difference moves the row directly. Example: a loss of YKSL -2 takes 2 out of
        // KCSL, and YKJE likewise comes out of KCJE.
        for (const QSqlRecord &line : bill.goodsLines())
            moves << lineMove(warehouse, line, value(line, "YKSL"), value(line, "YKJE"),
                NegativeStock::Refuse, Posting::negativeWarning);
        return moves;
    };
    // This rule has stock moves only: no otherEffects and no keepSettledBillAudited wrapping.
    return rule;
}

} // namespace Stocktaking

namespace StockTransfer {

BillDescriptor descriptor()
{
    BillDescriptor d
        = stockBill("TDBD", QStringLiteral("调拨单"), "DBD", "DBD", "DBD_ZB", "DBD_MX");
    d.columns = BillDescriptor::goodsColumns();
    d.columns << C { QStringLiteral("SCPH"), QStringLiteral("批号") }
              << C { QStringLiteral("YXQZ"), QStringLiteral("有效期至"), true, false, {}, true }
              << C { QStringLiteral("SL"), QStringLiteral("数量"), false, true }
              << C { QStringLiteral("DJ"), QStringLiteral("单价") }
              << C { QStringLiteral("JE"), QStringLiteral("金额"), false, true,
                     QStringLiteral("#0.00") }
              << C { QStringLiteral("BZ"), QStringLiteral("备注") };
    d.posting = postingRule();
    d.fillPrices = [](BillModel &bill, int row, const QSqlRecord &stockRow) {
        StockLines::fillFromStockRow(bill, row, stockRow);
    };
    d.lineChanged = amountFollowsQuantityAndPrice;
    return d;
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("DBD_ZB");
    rule.linesTable = QStringLiteral("DBD_MX");
    priceAndAmountSigns(rule);
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString out = text(bill.header, "CKBM");
        const QString in = text(bill.header, "DRCKBM");
        // Out of a warehouse and back into it leaves the row as it was.
        if (out.compare(in, Qt::CaseInsensitive) == 0)
            return moves;
        for (const QSqlRecord &line : bill.goodsLines()) {
            const Decimal quantity = value(line, "SL");
            const Decimal amount = value(line, "JE");
            // For each line the out move comes before the in move, and only the out row uses Warn.
            moves << lineMove(out, line, -quantity, -amount, NegativeStock::Warn);
            // The in row takes the same SL and JE with positive signs under Allow, so the total
            // stock amount across both warehouses is unchanged.
            moves << lineMove(in, line, quantity, amount, NegativeStock::Allow);
        }
        return moves;
    };
    return rule;
}

} // namespace StockTransfer
