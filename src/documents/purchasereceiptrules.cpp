#include "purchasereceiptrules.h"

namespace PurchaseReceipt {

using Posting::StockMove;
using Posting::StoredBill;

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("RKD_ZB");
    rule.linesTable = QStringLiteral("RKD_MX");
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = bill.header.value(QStringLiteral("CKBM")).toString();
        for (const QSqlRecord &line : bill.lines) {
            const QString goods = line.value(QStringLiteral("SPBM")).toString();
            if (goods.trimmed().isEmpty())
                continue;
            StockMove m;
            m.warehouse = warehouse;
            m.goods = goods;
            m.batch = line.value(QStringLiteral("SCPH")).toString();
            m.expiry = Posting::storedDate(line.value(QStringLiteral("YXQZ")));
            m.quantity = Decimal::fromVariant(line.value(QStringLiteral("SL")));
            m.amount = Decimal::fromVariant(line.value(QStringLiteral("JE")));
            m.negative = Posting::NegativeStock::Warn;
            moves << m;
        }
        return moves;
    };
    rule.otherEffects = [](Posting::Context &context, const StoredBill &bill, QString *error) {
        const Decimal total = bill.headerDecimal(QStringLiteral("ZJE"));
        const QVariant paid = bill.headerValue(QStringLiteral("SF"));
        const Decimal open = openAmount(total,
            paid.isNull() ? std::nullopt : std::optional<Decimal>(Decimal::fromVariant(paid)));
        const int sign = context.sign();
        return context.addToColumns(QStringLiteral("BM_GHS"), QStringLiteral("BM"),
            bill.headerValue(QStringLiteral("GHSBM")),
            {{QStringLiteral("LJJE"), total * sign}, {QStringLiteral("ZHQK"), open * sign}}, error);
    };
    return rule;
}

Decimal amountAfterQuantityOrPrice(const Decimal &quantity, const Decimal &price)
{
    return Money::roundLine(price * quantity, 2);
}

PriceAndAmount afterDiscount(const Decimal &listPrice, const Decimal &discount,
    const Decimal &quantity, int priceDecimals)
{
    PriceAndAmount r;
    r.price = Money::round(listPrice * discount, priceDecimals);
    r.amount = Money::roundLine(quantity * r.price, priceDecimals);
    return r;
}

Decimal openAmount(const Decimal &total, const std::optional<Decimal> &paid)
{
    const Decimal open = paid ? total - *paid : total;
    return open.isNegative() ? Decimal(0) : open;
}

} // namespace PurchaseReceipt
