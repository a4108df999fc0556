/*
 * Defines the posting rule and the editing descriptor for bills stored in RKD_ZB and RKD_MX.
 * Auditing adds each goods line's quantity and amount to its stock row in the header's warehouse,
 * and adds the bill's total and open amount to the supplier's row in BM_GHS. Un-auditing negates
 * the same figures. The descriptor sets up the grid columns and fills prices from the chosen
 * goods. It also recomputes line amounts and the header's open amount as values are typed, using
 * the same openAmount formula the posting uses.
 */
#include "purchasereceiptrules.h"

#include "billmodel.h"
#include "moneyposting.h"
#include "session.h"

namespace PurchaseReceipt {

using Posting::StockMove;
using Posting::StoredBill;

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("RKD_ZB");
    rule.linesTable = QStringLiteral("RKD_MX");
    // A stored line with a negative original price, discount rate or unit price refuses the audit
    // before any stock moves.
    rule.lineSigns.pricesNotNegative({ { QStringLiteral("ZQDJ"), QStringLiteral("原价") },
        { QStringLiteral("ZK"), QStringLiteral("折扣率") },
        { QStringLiteral("DJ"), QStringLiteral("单价") } });
    // Setting this makes JE take the sign of SL, so a line with SL 5 and JE -20 is refused.
    rule.lineSigns.amountTitle = QStringLiteral("金额");
    // Yields one move per goods line, all in the header warehouse CKBM. With Warn, stock going
    // below zero only adds a warning after the commit; the audit is never refused for it.
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = bill.header.value(QStringLiteral("CKBM")).toString();
        for (const QSqlRecord &line : bill.goodsLines()) {
            moves << Posting::lineMove(warehouse, line,
                Decimal::fromVariant(line.value(QStringLiteral("SL"))),
                Decimal::fromVariant(line.value(QStringLiteral("JE"))),
                Posting::NegativeStock::Warn);
        }
        return moves;
    };
    // On audit, LJJE gains ZJE and ZHQK gains the open amount. On un-audit the sign is -1, so both
    // are taken back. A supplier code with no BM_GHS row fails the whole posting.
    rule.otherEffects = [](Posting::Context &context, const StoredBill &bill, QString *error) {
        const Decimal total = bill.headerDecimal(QStringLiteral("ZJE"));
        const Decimal open = MoneyPosting::openAmount(bill.headerValue(QStringLiteral("ZJE")),
            bill.headerValue(QStringLiteral("SF")), bill.headerValue(QStringLiteral("HK")));
        const int sign = context.sign();
        return context.addToColumns(QStringLiteral("BM_GHS"), QStringLiteral("BM"),
            bill.headerValue(QStringLiteral("GHSBM")),
            { { QStringLiteral("LJJE"), total * sign }, { QStringLiteral("ZHQK"), open * sign } },
            error);
    };
    return MoneyPosting::keepSettledBillAudited(rule);
}

namespace {

int priceDecimals()
{
    // Prices round to 2 decimals when no session is open.
    return currentSession ? currentSession->PriceDecimals : 2;
}

void lineChanged(BillModel &bill, int row, const QString &field)
{
    // The field name is compared in upper case, so "sl" and "SL" both trigger the recalculation.
    const QString f = field.toUpper();
    if (f == QLatin1String("SL") || f == QLatin1String("DJ")) {
        bill.setLineDecimal(row, QStringLiteral("JE"),
            amountAfterQuantityOrPrice(bill.lineDecimal(row, QStringLiteral("SL")),
                bill.lineDecimal(row, QStringLiteral("DJ"))));
    } else if (f == QLatin1String("ZK")) {
        // For example, ZQDJ 10 and ZK 0.85 with 2 price decimals give DJ 8.50, and with SL 3 they
        // give JE 25.50.
        const PriceAndAmount r = afterDiscount(bill.lineDecimal(row, QStringLiteral("ZQDJ")),
            bill.lineDecimal(row, QStringLiteral("ZK")),
            bill.lineDecimal(row, QStringLiteral("SL")), priceDecimals());
        bill.setLineDecimal(row, QStringLiteral("DJ"), r.price);
        bill.setLineDecimal(row, QStringLiteral("JE"), r.amount);
    } else if (f == QLatin1String("SPMC")) {
        // A goods (re)filled starts without a batch; one may be typed afterwards.
        bill.setLineValue(row, QStringLiteral("SCPH"), Posting::noBatch);
    }
}

} // namespace

BillDescriptor descriptor()
{
    BillDescriptor d;
    d.windowName = QStringLiteral("Trkd");
    d.caption = QStringLiteral("采购入库单");
    d.kind = QStringLiteral("RKD");
    d.printKey = QStringLiteral("rkd");
    d.headerTable = QStringLiteral("RKD_ZB");
    d.linesTable = QStringLiteral("RKD_MX");
    d.party = BillDescriptor::Party::Supplier;
    d.partyCodeColumn = QStringLiteral("GHSBM");
    d.partyNameColumn = QStringLiteral("GHSMC");
    d.partyTable = QStringLiteral("BM_GHS");
    d.partyPickerTag = QStringLiteral("TXSD");
    d.companyDefaultCode = QStringLiteral("MR_GHS");
    d.companyDefaultName = QStringLiteral("MR_GHSMC");
    d.paidColumn = QStringLiteral("SF");
    d.openColumn = QStringLiteral("QK");
    d.zeroWhenEmpty = { QStringLiteral("SF"), QStringLiteral("HK") };
    using C = BillDescriptor::GridColumn;
    d.columns = BillDescriptor::goodsColumns();
    d.columns << QList<C> {
        C { QStringLiteral("SCPH"), QStringLiteral("批号") },
        C { QStringLiteral("YXQZ"), QStringLiteral("有效期至") },
        C { QStringLiteral("ZQDJ"), QStringLiteral("原价"), false, false, QStringLiteral("0.000") },
        C { QStringLiteral("ZK"), QStringLiteral("折扣率") },
        C { QStringLiteral("DJ"), QStringLiteral("单价"), false, false, QStringLiteral("0.000") },
        C { QStringLiteral("SL"), QStringLiteral("数量"), false, true },
        C { QStringLiteral("JE"), QStringLiteral("金额"), false, true, QStringLiteral("#0.00") },
        C { QStringLiteral("BZ"), QStringLiteral("备注") },
    };
    d.posting = postingRule();
    // Both the price and the original price start at the goods' JJ with a discount of 1, so a
    // later discount edit works from that purchase price.
    d.fillPrices = [](BillModel &bill, int row, const QSqlRecord &goods) {
        const QVariant jj = goods.value(QStringLiteral("JJ"));
        bill.setLineValue(row, QStringLiteral("DJ"), jj);
        bill.setLineValue(row, QStringLiteral("ZQDJ"), jj);
        bill.setLineDecimal(row, QStringLiteral("ZK"), Decimal(1));
    };
    d.lineChanged = lineChanged;
    // Keeps the header's QK equal to what the audit would add to ZHQK, computed from the same ZJE,
    // SF and HK.
    d.totalsChanged = [](BillModel &bill) {
        bill.setHeader(QStringLiteral("QK"),
            MoneyPosting::openAmount(bill.header(QStringLiteral("ZJE")),
                bill.header(QStringLiteral("SF")), bill.header(QStringLiteral("HK")))
                .toVariant());
    };
    return d;
}

Decimal amountAfterQuantityOrPrice(const Decimal &quantity, const Decimal &price)
{
    // The amount is always rounded to 2 decimals, whatever the session's price decimals are.
    return Money::roundLine(price * quantity, 2);
}

PriceAndAmount afterDiscount(
    const Decimal &listPrice, const Decimal &discount, const Decimal &quantity, int priceDecimals)
{
    PriceAndAmount r;
    // Both the price and the amount are rounded to priceDecimals.
    r.price = Money::round(listPrice * discount, priceDecimals);
    r.amount = Money::roundLine(quantity * r.price, priceDecimals);
    return r;
}

} // namespace PurchaseReceipt
