/*
 * Builds random sales bills for the bench the way the checkout does. A bill model made from the
 * sales descriptor is loaded under the next bill number and given a customer, a warehouse and
 * random goods lines. It is then paid, saved and, when asked, audited through its posting rule.
 * saleGoodsRows supplies the goods rows the lines are drawn from. addSale's static line context is
 * shared with the descriptor, so its fields are set for each sale before any line is filled.
 */
#include "yearofshop_sales.h"

#include "billmodel.h"
#include "billno.h"
#include "database.h"
#include "salesrules.h"
#include "session.h"
#include "yearofshop_ledger.h"
#include "yearofshop_moneyledger.h"

#include <QSqlQuery>

namespace YearOfShop {

QVector<QSqlRecord> saleGoodsRows()
{
    QVector<QSqlRecord> rows;
    // The joined subquery never yields a row, so every K column comes back null while each row
    // keeps the shape of the goods look-up; rows are ordered by goods code.
    QSqlQuery q = Db::query(QStringLiteral(
        "select S.BM, S.MC, S.XH, S.TXM, S.DW, S.JJ, S.SCCJ, K.SCPH, K.YXQZ, K.KCSL, K.CBJJ, "
        "S.LSJ, "
        "S.SJ1, S.SJ2, S.SJ3, S.SJ4, S.SJ5, S.TDZ, S.TJF, S.JFGZ from BM_SP S left join "
        "(select * from KC_KCDTB where 1 = 0) K on S.BM = K.SPBM order by S.BM"));
    while (q.next())
        rows << q.record();
    return rows;
}

bool addSale(const QVector<QSqlRecord> &goods, const Sizes &s, int lines, QRandomGenerator &rng,
    bool audit, QString *id, QString *error, bool onCredit, const QString &creditMember)
{
    // The context and the descriptor built with it are made once per run. The per-sale fields set
    // below (spendingPerPoint, walkIn) are therefore written before the lines are filled, so each
    // bill's lines see that bill's values.
    static const auto context = std::make_shared<Sales::LineContext>();
    static const BillDescriptor descriptor
        = Sales::descriptor(context, QStringLiteral("QX-10,14,"));
    context->spendingPerPoint = Decimal(1);
    BillModel bill(descriptor);
    const QString number = NextBillNumber(QStringLiteral("XSD"), error);
    // Without a number there is no bill; the function returns false with `error` as NextBillNumber
    // left it.
    if (number.isEmpty())
        return false;
    bill.load(number);
    bill.resetLineCounter();
    // One sale in five to the walk-in customer, the others to members.
    const bool walkIn = !onCredit && rng.bounded(5) == 0;
    // A credit sale uses the given member. Otherwise a member from 1 to members is drawn, or 1
    // when members is 0; for example, 42 gives the customer code "000042". The member is drawn
    // even for a walk-in sale and still chooses the handler below.
    const int member = onCredit ? creditMember.toInt() : 1 + int(rng.bounded(qMax(1, s.members)));
    const QString customer = walkIn ? Sales::walkInCustomer
                                    : QStringLiteral("%1").arg(member, 6, 10, QLatin1Char('0'));
    context->walkIn = walkIn;
    // The warehouse is drawn from 1 to warehouses and padded to three digits, so 7 becomes "007".
    const int warehouse = 1 + int(rng.bounded(qMax(1, s.warehouses)));
    bill.setHeader(QStringLiteral("KHBM"), customer);
    bill.setHeader(QStringLiteral("KHMC"),
        walkIn ? QStringLiteral("普通客户") : QStringLiteral("会员%1").arg(member));
    bill.setHeader(
        QStringLiteral("CKBM"), QStringLiteral("%1").arg(warehouse, 3, 10, QLatin1Char('0')));
    bill.setHeader(QStringLiteral("CKMC"), QStringLiteral("仓库%1").arg(warehouse));
    bill.setHeader(QStringLiteral("JBR"), handlerFor(member));
    bill.setHeader(QStringLiteral("ZDR"), currentSession->CurrentUserName);
    bill.setHeader(QStringLiteral("MS"), 1);
    // Goods are drawn with replacement, so one bill can hold the same goods twice; each line's
    // quantity is 1 to 5.
    for (int l = 0; l < lines; ++l) {
        const int row = bill.appendLine();
        bill.fillLine(
            row, goods.at(int(rng.bounded(goods.size()))), QString::number(1 + rng.bounded(5)));
    }
    // Paid in cash; one sale in four half by phone, one in four with more cash handed over
    // than due and the change given back.
    const Decimal total = bill.headerDecimal(QStringLiteral("ZJE"));
    // SS_CZ and SS_DJQ are never set again, so they are saved as 0. The other fields start at 0
    // and are overwritten only where the payment case needs them.
    for (const char *zero : { "SS_CZ", "SS_SK", "SS_DJQ", "ZL", "QK" })
        bill.setHeader(QString::fromLatin1(zero), 0);
    // The payment value picks the case: -1 is credit, 0 is half by phone, 1 is change given, and 2
    // or 3 is plain cash. A total of 37.20 with payment 0 gives SS_SK 18.60 and SK 18.60. A total
    // of 20.00 with payment 1 and change 3.50 gives SS 23.50, ZL 3.50 and SK 20.00. On credit
    // every amount is 0 and QK holds the total.
    const int payment = onCredit ? -1 : int(rng.bounded(4));
    const Decimal mobile
        = payment == 0 ? Money::round(total * Decimal::fromUnits(5, 1), 2) : Decimal();
    const Decimal cash = onCredit ? Decimal() : total - mobile;
    // The change handed back ranges from 0.00 to 9.99.
    const Decimal change = payment == 1 ? Decimal::fromUnits(rng.bounded(1000), 2) : Decimal();
    bill.setHeader(QStringLiteral("SS_SK"), mobile.toVariant());
    bill.setHeader(QStringLiteral("SS"), (cash + change).toVariant());
    bill.setHeader(QStringLiteral("ZL"), change.toVariant());
    bill.setHeader(QStringLiteral("SK"), cash.toVariant());
    if (onCredit)
        bill.setHeader(QStringLiteral("QK"), total.toVariant());
    // The bill is saved before it is audited, and `id` is filled only after the save succeeded.
    if (!bill.save(error))
        return false;
    if (id)
        *id = number;
    if (audit) {
        const Posting::Result r = bill.post(Posting::Action::Audit);
        if (!r.ok) {
            *error = r.message();
            return false;
        }
        // Only bills whose audit succeeded are passed to noteAuditedBill.
        noteAuditedBill(bill);
    }
    return true;
}

} // namespace YearOfShop
