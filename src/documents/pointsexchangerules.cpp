#include "pointsexchangerules.h"

#include "billmodel.h"
#include "database.h"
#include "member.h"
#include "moneyposting.h"

#include <QSqlQuery>

#include <algorithm>

namespace PointsExchange {

namespace {

// The points of one unit of a gift, by code; 0 for a line without a known gift.
Decimal giftPoints(const QString &code)
{
    if (code.trimmed().isEmpty())
        return {};
    return Decimal::fromVariant(
        Db::scalar(QStringLiteral("select JF from BM_JFSP where BM = ?"), { code }));
}

} // namespace

BillDescriptor descriptor()
{
    BillDescriptor d;
    d.windowName = QStringLiteral("DXJFD");
    d.caption = QStringLiteral("兑换积分单");
    d.kind = QStringLiteral("DJFD");
    d.printKey = QStringLiteral("djf");
    d.headerTable = QStringLiteral("DJF_ZB");
    d.linesTable = QStringLiteral("DJF_MX");
    d.party = BillDescriptor::Party::Customer;
    d.partyCodeColumn = QStringLiteral("KHBM");
    d.partyNameColumn = QStringLiteral("KH");
    d.partyTable = QStringLiteral("BM_KH");
    d.partyPickerTag = QStringLiteral("TDXD");
    d.companyDefaultCode = QStringLiteral("MR_KH");
    d.companyDefaultName = QStringLiteral("MR_KHMC");
    d.zeroWhenEmpty = { QStringLiteral("BCJF") };
    d.printTotalColumns = { QStringLiteral("BCJF") };
    using C = BillDescriptor::GridColumn;
    d.columns = {
        C { QStringLiteral("ID"), QStringLiteral("单号"), true, false, {}, true },
        C { QStringLiteral("SPBM"), QStringLiteral("商品编码"), false, false, {}, false, true },
        C { QStringLiteral("SPMC"), QStringLiteral("商品名称"), true },
        C { QStringLiteral("DW"), QStringLiteral("单位"), true },
        C { QStringLiteral("SL"), QStringLiteral("数量"), false, true },
        C { QStringLiteral("JF"), QStringLiteral("积分"), true, true },
        C { QStringLiteral("BZ"), QStringLiteral("备注") },
    };
    d.removeLineOfUnknownCode = true;
    // A gift is found by its exact code.
    d.findGoods = [](const QString &text, const QString &, QString *error) {
        QSqlQuery q = Db::query(
            QStringLiteral("select BM, MC, DW, JF from BM_JFSP where BM = ?"), { text });
        QList<QSqlRecord> rows = Db::records(q, error);
        if (rows.isEmpty() && error && error->isEmpty())
            *error = unknownGift;
        return rows;
    };
    d.fillPrices = [](BillModel &bill, int row, const QSqlRecord &gift) {
        bill.setLineDecimal(row, QStringLiteral("JF"),
            bill.lineDecimal(row, QStringLiteral("SL"))
                * Decimal::fromVariant(gift.value(QStringLiteral("JF"))));
    };
    d.lineChanged = [](BillModel &bill, int row, const QString &field) {
        if (field.compare(QLatin1String("SL"), Qt::CaseInsensitive) != 0)
            return;
        bill.setLineDecimal(row, QStringLiteral("JF"),
            Money::round(bill.lineDecimal(row, QStringLiteral("SL"))
                    * giftPoints(bill.line(row, QStringLiteral("SPBM")).toString()),
                2));
    };
    d.totalsChanged = [](BillModel &bill) {
        bill.setHeader(QStringLiteral("BCJF"), bill.lineSum(QStringLiteral("JF")).toVariant());
    };
    d.posting = postingRule();
    return d;
}

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("DJF_ZB");
    rule.linesTable = QStringLiteral("DJF_MX");
    // Only quantities above 0 are exchanged: none would be a bill of nothing, fewer would give
    // points back and put gifts into stock. A line's points below 0 would give points back too.
    rule.lineSigns.require(QStringLiteral("SL"), QStringLiteral("数量"), Money::Sign::Positive);
    rule.lineSigns.require(QStringLiteral("JF"), QStringLiteral("积分"), Money::Sign::NotNegative);
    rule.otherEffects = [](Posting::Context &context, const Posting::StoredBill &bill,
                            QString *error) {
        const int sign = context.sign();
        const QString member = bill.headerValue(QStringLiteral("KHBM")).toString();
        // The points of the lines, as the stock comes from them: a header total that
        // disagrees with its lines cannot move the books.
        Decimal points;
        for (const QSqlRecord &line : bill.goodsLines())
            points += Decimal::fromVariant(line.value(QStringLiteral("JF")));
        // The member first: two PCs exchanging for one member queue here, and the second one
        // sees the points the first one left. Whatever the direction, the remaining points
        // never go below 0.
        int rows = 0;
        if (!RedeemMemberPoints(context.db(), member, points * Decimal(sign), &rows, error))
            return false;
        if (rows == 0) {
            const Decimal left = RemainingMemberPoints(context.db(), member).value_or(Decimal());
            *error = MoneyPosting::memberUpdateRefused(context.db(), member,
                notEnoughPoints + QStringLiteral("剩余积分：%1").arg(left.toString(2)));
            return false;
        }
        // Gifts in code order, so two bills never wait on each other in a circle.
        QList<QSqlRecord> lines = bill.goodsLines();
        std::stable_sort(lines.begin(), lines.end(), [](const QSqlRecord &a, const QSqlRecord &b) {
            return QString::compare(a.value(QStringLiteral("SPBM")).toString(),
                       b.value(QStringLiteral("SPBM")).toString(), Qt::CaseInsensitive)
                < 0;
        });
        for (const QSqlRecord &line : lines) {
            const QString gift = line.value(QStringLiteral("SPBM")).toString();
            const Decimal quantity = Decimal::fromVariant(line.value(QStringLiteral("SL")));
            if (!context.addToColumns(QStringLiteral("BM_JFSP"), QStringLiteral("BM"), gift,
                    { { QStringLiteral("KCSL"), quantity * Decimal(-sign) } }, error))
                return false;
        }
        return true;
    };
    return rule;
}

} // namespace PointsExchange
