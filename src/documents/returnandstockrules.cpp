#include "returnandstockrules.h"

#include "member.h"

#include <QSqlRecord>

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

bool hasGoods(const QSqlRecord &line)
{
    return !text(line, "SPBM").trimmed().isEmpty();
}

// A move of one line's stock row; quantity and amount as the audit adds them.
StockMove lineMove(const QString &warehouse, const QSqlRecord &line, const Decimal &quantity,
                   const Decimal &amount, NegativeStock negative,
                   const QString &message = Posting::negativeWarning)
{
    StockMove m;
    m.warehouse = warehouse;
    m.goods = text(line, "SPBM");
    m.batch = text(line, "SCPH");
    m.expiry = Posting::storedDate(line.value(QStringLiteral("YXQZ")));
    m.quantity = quantity;
    m.amount = amount;
    m.negative = negative;
    m.negativeMessage = message;
    return m;
}

std::optional<Decimal> optionalValue(const QVariant &v)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return std::nullopt;
    return Decimal::fromVariant(v);
}
} // namespace

namespace PurchaseReturn {

Decimal openAmount(const Decimal &total, const std::optional<Decimal> &received)
{
    const Decimal open = received ? total - *received : total;
    return open.isNegative() ? Decimal(0) : open;
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("THD_ZB");
    rule.linesTable = QStringLiteral("THD_MX");
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = text(bill.header, "CKBM");
        for (const QSqlRecord &line : bill.lines) {
            if (hasGoods(line))
                moves << lineMove(warehouse, line, -value(line, "SL"), -value(line, "JE"),
                                  NegativeStock::Warn);
        }
        return moves;
    };
    rule.otherEffects = [](Posting::Context &context, const StoredBill &bill, QString *error) {
        const Decimal total = bill.headerDecimal(QStringLiteral("ZJE"));
        const Decimal open =
            openAmount(total, optionalValue(bill.headerValue(QStringLiteral("SS"))));
        const int sign = -context.sign();
        return context.addToColumns(QStringLiteral("BM_GHS"), QStringLiteral("BM"),
                                    bill.headerValue(QStringLiteral("GHSBM")),
                                    { { QStringLiteral("LJJE"), total * sign },
                                      { QStringLiteral("ZHQK"), open * sign } },
                                    error);
    };
    return rule;
}

} // namespace PurchaseReturn

namespace SalesReturn {

Decimal stockAmount(const Decimal &quantity, const Decimal &purchasePrice)
{
    return Money::roundLine(quantity * purchasePrice, 2);
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("XTD_ZB");
    rule.linesTable = QStringLiteral("XTD_MX");
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = text(bill.header, "CKBM");
        for (const QSqlRecord &line : bill.lines) {
            if (!hasGoods(line))
                continue;
            const Decimal quantity = value(line, "SL");
            moves << lineMove(warehouse, line, quantity,
                              stockAmount(quantity, value(line, "JJ")), NegativeStock::Refuse,
                              Posting::negativeRefusal);
        }
        return moves;
    };
    rule.otherEffects = [](Posting::Context &context, const StoredBill &bill, QString *error) {
        // The return takes the sale off the account: the audit subtracts, the un-audit adds.
        const bool add = context.action() == Posting::Action::Unaudit;
        return UpdateMemberAccount(context.db(), text(bill.header, "KHBM"), add,
                                   bill.headerDecimal(QStringLiteral("ZJE")),
                                   bill.headerDecimal(QStringLiteral("QK")), Decimal(0),
                                   bill.headerDecimal(QStringLiteral("JF")), error);
    };
    return rule;
}

} // namespace SalesReturn

namespace Stocktaking {

Difference difference(const Decimal &bookQuantity, const Decimal &countedQuantity,
                      const Decimal &unitCost)
{
    const Decimal quantity = countedQuantity - bookQuantity;
    return { quantity, quantity * unitCost };
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("PDD_ZB");
    rule.linesTable = QStringLiteral("PDD_MX");
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString warehouse = text(bill.header, "CKBM");
        for (const QSqlRecord &line : bill.lines) {
            if (hasGoods(line))
                moves << lineMove(warehouse, line, value(line, "YKSL"), value(line, "YKJE"),
                                  NegativeStock::Refuse, Posting::negativeWarning);
        }
        return moves;
    };
    return rule;
}

} // namespace Stocktaking

namespace StockTransfer {

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("DBD_ZB");
    rule.linesTable = QStringLiteral("DBD_MX");
    rule.moves = [](const StoredBill &bill) {
        QList<StockMove> moves;
        const QString out = text(bill.header, "CKBM");
        const QString in = text(bill.header, "DRCKBM");
        for (const QSqlRecord &line : bill.lines) {
            if (!hasGoods(line))
                continue;
            const Decimal quantity = value(line, "SL");
            const Decimal amount = value(line, "JE");
            moves << lineMove(out, line, -quantity, -amount, NegativeStock::Warn);
            moves << lineMove(in, line, quantity, amount, NegativeStock::Allow);
        }
        return moves;
    };
    return rule;
}

} // namespace StockTransfer
