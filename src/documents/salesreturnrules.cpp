/*
 * Builds the sales return's bill descriptor: its tables, customer party, grid columns and the
 * callbacks the bill frame calls while a return is edited. The frame calls findGoods to search,
 * fillPrices once a goods is chosen for a line, lineChanged after each edited field and
 * totalsChanged after the line sums move. Every callback holds the same LineContext, so a discount
 * or walk-in flag the window sets later reaches lines filled afterwards. totalsChanged also keeps
 * the total it last followed, so that only a line change that moves the total resets the paid
 * amount.
 */
#include "salesreturnrules.h"

#include "billmodel.h"
#include "database.h"
#include "moneyposting.h"
#include "returnandstockrules.h"
#include "session.h"

#include <QSqlError>
#include <QSqlQuery>

namespace SalesReturn {

namespace {

// Field names are compared without regard to case, so "spmc" and "SPMC" both match.
bool is(const QString &field, const char *name)
{
    return field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A goods change only resets the batch and returns, so no amount is recomputed for that change;
// every other field is handed to Sales::recalculateLine.
void lineChanged(const Sales::LineContextPtr &ctx, BillModel &bill, int row, const QString &field)
{
    if (is(field, "SPMC")) {
        // A goods (re)filled starts without a batch.
        bill.setLineValue(row, QStringLiteral("SCPH"), Posting::noBatch);
        return;
    }
    // Amounts at 2 places here, whatever the price format.
    Sales::recalculateLine(ctx, bill, row, field, 2);
}

// lastFilledRow lets the window find the line just filled. The original price comes from the
// goods' retail price LSJ and the discount is the window's unless TDZ forbids it: with a window
// discount of 0.9, TDZ null gives ZK 0.9 and TDZ "F" gives ZK 1.
void fillPrices(const Sales::LineContextPtr &ctx, BillModel &bill, int row, const QSqlRecord &goods)
{
    ctx->lastFilledRow = row;
    // The stock goes back in at the goods' purchase price.
    bill.setLineValue(row, QStringLiteral("JJ"), goods.value(QStringLiteral("JJ")));
    bill.setLineValue(row, QStringLiteral("TDZ"), goods.value(QStringLiteral("TDZ")));
    bill.setLineValue(row, QStringLiteral("TJF"), goods.value(QStringLiteral("TJF")));
    bill.setLineValue(row, QStringLiteral("JFGZ"), goods.value(QStringLiteral("JFGZ")));
    bill.setLineValue(row, QStringLiteral("ZQDJ"), goods.value(QStringLiteral("LSJ")));
    bill.setLineDecimal(row, QStringLiteral("ZK"),
        Sales::mayDiscount(goods.value(QStringLiteral("TDZ"))) ? ctx->windowDiscount : Decimal(1));
}

} // namespace

// The same pattern is bound to the code, barcode and pinyin columns, with the LIKE operator the
// database dialect supplies. On a failed query `error` gets what Db::records reports.
QList<QSqlRecord> findGoods(const QString &pattern, QString *error)
{
    const QString like = Db::dialect().likeOp();
    QSqlQuery q
        = Db::query(QStringLiteral("select BM, MC, XH, TXM, DW, SCCJ, JJ, LSJ, SJ1, SJ2, "
                                   "SJ3, SJ4, SJ5, TDZ, TJF, JFGZ from BM_SP where (BM %1 ? "
                                   "or TXM %1 ? or JP %1 ?) order by LB, BM")
                        .arg(like),
            { pattern, pattern, pattern });
    return Db::records(q, error);
}

BillDescriptor descriptor(const Sales::LineContextPtr &context, const QString &rights)
{
    // Right "10" shows costs; the lack of right "14" makes the price, discount and amount columns
    // read-only.
    const bool seesCost = Session::rightsGrant(rights, QStringLiteral("10"));
    const bool ro = !Session::rightsGrant(rights, QStringLiteral("14"));
    BillDescriptor d;
    d.windowName = QStringLiteral("Txtd");
    d.caption = QStringLiteral("销售退货单");
    d.kind = QStringLiteral("XTD");
    d.printKey = QStringLiteral("xtd");
    d.headerTable = QStringLiteral("XTD_ZB");
    d.linesTable = QStringLiteral("XTD_MX");
    Sales::setCustomerParty(d, QStringLiteral("TXTD"));
    d.paidColumn = QStringLiteral("SF");
    d.openColumn = QStringLiteral("QK");
    // HK starts at 0 so that customer receipts add to a number.
    d.zeroWhenEmpty = { QStringLiteral("HK") };
    d.costDecimals = costDecimals;
    // Hides the purchase price in the several-matches chooser as well as in the grid.
    if (!seesCost)
        d.hiddenMatchColumns = { QStringLiteral("JJ") };
    const QString price = Sales::priceDisplayFormat();
    using C = BillDescriptor::GridColumn;
    d.columns = BillDescriptor::goodsColumns();
    // ro locks ZQDJ, ZK, DJ and JE without right "14"; JJ and ML are hidden without right "10";
    // TJFJE is always hidden.
    d.columns << QList<C> {
        C { QStringLiteral("SCPH"), QStringLiteral("批号") },
        C { QStringLiteral("YXQZ"), QStringLiteral("有效期至") },
        C { QStringLiteral("ZQDJ"), QStringLiteral("原价"), ro, false, price },
        C { QStringLiteral("SL"), QStringLiteral("数量"), false, true },
        C { QStringLiteral("ZK"), QStringLiteral("折扣率（%）"), ro },
        C { QStringLiteral("DJ"), QStringLiteral("单价"), ro, false, price },
        C { QStringLiteral("JE"), QStringLiteral("金额"), ro, true, QStringLiteral("#0.00") },
        C { QStringLiteral("JJ"), QStringLiteral("进价"), true, true, price, !seesCost },
        C { QStringLiteral("ML"), QStringLiteral("扣出毛利"), true, true, price, !seesCost },
        C { QStringLiteral("BZ"), QStringLiteral("备注") },
        C { QStringLiteral("TJFJE"), QStringLiteral("积分金额"), true, true, {}, true },
        C { QStringLiteral("MXJF"), QStringLiteral("单品积分"), true, true },
    };
    d.posting = postingRule();
    // The warehouse is ignored: a return searches all goods, with no stock join.
    d.findGoods = [](const QString &pattern, const QString &, QString *error) {
        return findGoods(pattern, error);
    };
    d.fillPrices = [context](BillModel &bill, int row, const QSqlRecord &goods) {
        fillPrices(context, bill, row, goods);
    };
    d.lineChanged = [context](BillModel &bill, int row, const QString &field) {
        lineChanged(context, bill, row, field);
    };
    // The total the paid amount last followed.
    auto followedTotal = std::make_shared<Decimal>();
    d.totalsChanged = [context, followedTotal](BillModel &bill) {
        // Read first: the header assignments below mark the bill changed.
        const bool afterLineChange = bill.isModified();
        bill.setHeader(QStringLiteral("ZML"), bill.lineSum(QStringLiteral("ML")).toVariant());
        bill.setHeader(QStringLiteral("JF"),
            Sales::billPoints(bill.lineSum(QStringLiteral("MXJF")), context->walkIn).toVariant());
        // A line change that moves the total pays the return out in full again; a bill just
        // loaded, or saved, keeps what was typed.
        const Decimal total = bill.headerDecimal(QStringLiteral("ZJE"));
        // Example: the total is 100, the last followed total is 100 and 80 was typed as paid; a
        // line change that takes the total to 120 sets SF to 120, while a change that leaves it at
        // 100 keeps 80.
        if (afterLineChange && total != *followedTotal)
            bill.setHeader(QStringLiteral("SF"), bill.header(QStringLiteral("ZJE")));
        *followedTotal = total;
        // The open amount is worked out again on every call, after SF may have changed, from ZJE,
        // SF and HK.
        bill.setHeader(QStringLiteral("QK"),
            MoneyPosting::openAmount(bill.header(QStringLiteral("ZJE")),
                bill.header(QStringLiteral("SF")), bill.header(QStringLiteral("HK")))
                .toVariant());
    };
    return d;
}

} // namespace SalesReturn
