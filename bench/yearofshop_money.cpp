/*
 * Generates each day's money bills and checks the debts they leave. addDay makes three credit
 * sales, then calls noteDay to record the open amount (QK) of every bill audited that day. Only
 * then does it settle two customers and two suppliers, add a member top-up, an expense and
 * sometimes other income, each saved and, where the kind has one, audited through BillModel. check
 * later rebuilds each settled bill's QK from m_original minus its confirmed settlement lines. It
 * also compares each party's ZHQK with the signed sum of its bills' QK. noteDay runs before the
 * day's settlements so that m_original holds amounts not yet reduced.
 */
#include "yearofshop_money.h"

#include "billmodel.h"
#include "billno.h"
#include "database.h"
#include "moneybills.h"
#include "session.h"
#include "yearofshop_moneyledger.h"
#include "yearofshop_sales.h"

#include <QSqlError>
#include <QSqlQuery>

namespace YearOfShop {

namespace {

// A bill kind that settlements pay off. check subtracts the settled sum times sign from the
// original QK, so settlements of a return (sign -1) add to its QK.
struct SettledTable
{
    const char *table;
    const char *partyColumn;
    const char *linesTable; // the settlement lines that name it
    const char *headerTable;
    const char *lineKind;
    int sign;
};

const SettledTable settledTables[] = {
    { "XSD_ZB", "KHBM", "SKD_MX", "SKD_ZB", "销售出库单", 1 },
    { "XTD_ZB", "KHBM", "SKD_MX", "SKD_ZB", "销售退货单", -1 },
    { "RKD_ZB", "GHSBM", "FKD_MX", "FKD_ZB", "采购入库单", 1 },
    { "THD_ZB", "GHSBM", "FKD_MX", "FKD_ZB", "采购退货单", -1 },
};

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// On failure the bill's ID and the posting message go into *error.
bool posted(BillModel &bill, Posting::Action action, QString *error)
{
    const Posting::Result r = bill.post(action);
    if (!r.ok)
        *error = bill.id() + QLatin1Char(' ') + r.message();
    return r.ok;
}

// A new bill of the descriptor's kind under the next number of the clock's day.
bool startBill(BillModel &bill, QString *error)
{
    // An empty number counts as failure; error is passed on to NextBillNumber.
    const QString number = NextBillNumber(bill.descriptor().kind, error);
    if (number.isEmpty())
        return false;
    bill.load(number);
    return true;
}

// An expense or other income of `amount` for `item`, saved: these bills have no audit.
bool addIncomeOrExpense(bool expense, const QString &item, const Decimal &amount, QString *error)
{
    // Both descriptors are built once and reused for every bill of the run.
    static const BillDescriptor expenseBill = MoneyBills::incomeExpenseDescriptor(true);
    static const BillDescriptor incomeBill = MoneyBills::incomeExpenseDescriptor(false);
    BillModel bill(expense ? expenseBill : incomeBill);
    if (!startBill(bill, error))
        return false;
    bill.setHeader(QStringLiteral("XM"), item);
    bill.setHeader(QStringLiteral("JE"), amount.toVariant());
    if (!bill.save(error))
        return false;
    // These kinds are noted on save, since they are never audited.
    if (ledger())
        ledger()->note(bill);
    return true;
}

} // namespace

QString MoneyYear::creditCustomer(int i)
{
    // Pads to six digits with zeros: 7 gives 000007, the member code form, so credit customers are
    // members 1 to creditCustomers.
    return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
}

bool MoneyYear::noteDay(const QDate &day, QString *error)
{
    for (const SettledTable &t : settledTables) {
        // Reads only audited bills (SH = 'T') dated exactly on this day.
        QSqlQuery q = Db::query(
            QStringLiteral("select ID, QK from %1 where RQ = ? and SH = 'T'").arg(text(t.table)),
            { Db::dialect().dateValue(day) });
        if (!q.isActive()) {
            *error = q.lastError().text();
            return false;
        }
        while (q.next()) {
            const QString key = text(t.table) + QLatin1Char('|') + q.value(0).toString();
            // The first sighting wins: a bill already noted keeps its earlier QK, so settlements
            // made since do not overwrite its original debt.
            if (!m_original.contains(key))
                m_original.insert(key, Money::round(Decimal::fromVariant(q.value(1)), 2));
        }
    }
    return true;
}

bool MoneyYear::settle(bool receipt, const QString &party, QRandomGenerator &rng, QString *error)
{
    const auto which = receipt ? MoneyBills::Settlement::Receipt : MoneyBills::Settlement::Payment;
    static const BillDescriptor receiptBill = MoneyBills::settlementDescriptor(MoneyBills::Settlement::Receipt);
    static const BillDescriptor paymentBill = MoneyBills::settlementDescriptor(MoneyBills::Settlement::Payment);
    BillModel bill(receipt ? receiptBill : paymentBill);
    if (!startBill(bill, error))
        return false;
    bill.setHeader(bill.descriptor().partyCodeColumn, party);
    bill.setHeader(bill.descriptor().partyNameColumn, party);
    bill.setHeader(QStringLiteral("JBR"), currentSession->CurrentUserName);
    bill.setHeader(QStringLiteral("ZDR"), currentSession->CurrentUserName);
    // One line per open bill of the party; when there is none, no settlement is saved and nothing
    // is counted.
    MoneyBills::loadOpenBills(bill, which, party);
    if (bill.lineCount() == 0)
        return true;
    // Most bills settled whole, some in half, a few left for later.
    for (int r = 0; r < bill.lineCount(); ++r) {
        const Decimal open = bill.lineDecimal(r, QStringLiteral("QK"));
        // Of ten equally likely choices, 0 to 5 settle the whole open amount and 6 to 8 settle
        // half, rounded to cents (10.00 gives 5.00). Choice 9 leaves a default Decimal.
        const int choice = int(rng.bounded(10));
        const Decimal now = choice < 6 ? open
            : choice < 9               ? Money::round(open * Decimal::fromUnits(5, 1), 2)
                                       : Decimal();
        bill.setLineDecimal(r, QStringLiteral("BCSK"), now);
    }
    bill.postLine();
    // The total is applied only after every line's BCSK has been set.
    MoneyBills::applySettlementTotal(bill, false);
    if (!bill.save(error) || !posted(bill, Posting::Action::Audit, error))
        return false;
    // One settlement in ten is unaudited and audited again; check expects the same QK as after a
    // single audit.
    if (rng.bounded(10) == 0) {
        // Cancelled and confirmed again: the same as one confirm.
        if (!posted(bill, Posting::Action::Unaudit, error)
            || !posted(bill, Posting::Action::Audit, error))
            return false;
    }
    // Noted once, after any re-audit, so the money ledger applies each BCSK only once.
    if (ledger())
        ledger()->noteSettlement(bill);
    ++(receipt ? m_receipts : m_payments);
    return true;
}

bool MoneyYear::addDay(const QDate &day, const QVector<QSqlRecord> &saleGoods,
    QRandomGenerator &rng, QString *error)
{
    // Three sales a day on credit to the regular customers.
    for (int s = 0; s < 3; ++s) {
        // Each sale is a five-line sale to a regular customer drawn from 1 to creditCustomers.
        const QString customer = creditCustomer(1 + int(rng.bounded(creditCustomers)));
        if (!addSale(saleGoods, m_sizes, 5, rng, true, nullptr, error, true, customer))
            return false;
    }
    // Called after the sales, so the day's credit sales have their QK recorded before the
    // settlements below reduce them.
    if (!noteDay(day, error))
        return false;
    // Two customers pay, two suppliers are paid.
    for (int r = 0; r < 2; ++r) {
        if (!settle(true, creditCustomer(1 + int(rng.bounded(creditCustomers))), rng, error))
            return false;
    }
    QStringList suppliers;
    // Suppliers with an audited purchase receipt still open up to this day; with none, no payment
    // is made.
    QSqlQuery q = Db::query(QStringLiteral("select distinct GHSBM from RKD_ZB where SH = 'T' and "
                                           "QK <> 0 and RQ <= ? order by GHSBM"),
        { Db::dialect().dateValue(day) });
    while (q.next())
        suppliers << q.value(0).toString();
    for (int p = 0; p < 2 && !suppliers.isEmpty(); ++p) {
        if (!settle(false, suppliers.at(int(rng.bounded(suppliers.size()))), rng, error))
            return false;
    }

    // A member tops up.
    static const BillDescriptor topUp = MoneyBills::topUpDescriptor();
    BillModel t(topUp);
    if (!startBill(t, error))
        return false;
    // qMax keeps the bound at least 1 when the sizes have no members.
    const int member = 1 + int(rng.bounded(qMax(1, m_sizes.members)));
    t.setHeader(QStringLiteral("KHBM"), creditCustomer(member));
    t.setHeader(QStringLiteral("KH"), QStringLiteral("会员%1").arg(member));
    // Amount is 100 to 500 in steps of 100, and the bonus is 0, 10 or 20. ZJE is their sum: 300 +
    // 20 gives 320.
    const Decimal amount = Decimal(100 * (1 + int(rng.bounded(5))));
    const Decimal bonus = Decimal(rng.bounded(3) * 10);
    t.setHeader(QStringLiteral("JE"), amount.toVariant());
    t.setHeader(QStringLiteral("ZS"), bonus.toVariant());
    t.setHeader(QStringLiteral("ZJE"), (amount + bonus).toVariant());
    t.setHeader(QStringLiteral("ZSJF"), 10);
    t.setHeader(QStringLiteral("CKBM"), currentSession->DefaultWarehouse);
    if (!t.save(error) || !posted(t, Posting::Action::Audit, error))
        return false;
    ++m_topUps;
    if (ledger())
        ledger()->note(t);

    // The day's expense.
    static const char *items[] = { "房租", "水电费", "工资", "运费" };
    const QString item = text(items[rng.bounded(4)]);
    // Read as hundredths, 1000 to 50999 gives an expense of 10.00 to 509.99.
    if (!addIncomeOrExpense(true, item, Decimal::fromUnits(1000 + rng.bounded(50000), 2), error))
        return false;
    ++m_expenses;

    // Now and then some other income: packaging sold back, a supplier's rebate.
    if (rng.bounded(2) == 0) {
        static const char *sources[] = { "废品回收", "返利" };
        const QString source = text(sources[rng.bounded(2)]);
        if (!addIncomeOrExpense(
                false, source, Decimal::fromUnits(500 + rng.bounded(20000), 2), error))
            return false;
        ++m_incomes;
    }
    return true;
}

bool MoneyYear::check(QStringList *report, QString *error) const
{
    // Each bill adds its QK times its sign, so returns count against the party's debt.
    QHash<QString, Decimal> partyOpen; // party table|code -> sum of its bills' QK, signed
    for (const SettledTable &t : settledTables) {
        QHash<QString, Decimal> settled;
        // Sums BCSK per settled bill over audited settlements whose DJLX names this table.
        QSqlQuery s = Db::query(QStringLiteral("select m.DJ_ID, sum(m.BCSK) from %1 m join %2 z "
                                               "on z.ID = m.ID where z.SH = 'T' and m.DJLX = ? "
                                               "group by m.DJ_ID")
                                    .arg(text(t.linesTable), text(t.headerTable)),
            { text(t.lineKind) });
        if (!s.isActive()) {
            *error = s.lastError().text();
            return false;
        }
        while (s.next())
            settled.insert(s.value(0).toString(), Decimal::fromVariant(s.value(1)));
        QSqlQuery b = Db::query(QStringLiteral("select ID, QK, %1 from %2 where SH = 'T'")
                                    .arg(text(t.partyColumn), text(t.table)));
        while (b.next()) {
            const QString id = b.value(0).toString();
            const Decimal qk = Money::round(Decimal::fromVariant(b.value(1)), 2);
            const QString key = text(t.table) + QLatin1Char('|') + id;
            // A bill missing from m_original takes its current QK as its original. Example: noted
            // 100.00, settled 60.00 with sign 1, expected 40.00.
            const Decimal expected = m_original.value(key, qk)
                - Money::round(settled.value(id) * Decimal(t.sign), 2);
            if (expected != qk)
                *report << QStringLiteral("%1 %2: QK %3, expected %4")
                               .arg(text(t.table), id, qk.toString(2), expected.toString(2));
            // The party table follows from the party column: KHBM means customers, GHSBM
            // suppliers.
            const QString party = (t.partyColumn[0] == 'K' ? QStringLiteral("BM_KH|")
                                                           : QStringLiteral("BM_GHS|"))
                + b.value(2).toString();
            partyOpen[party] += qk * Decimal(t.sign);
        }
    }
    // Every customer and supplier row is compared, including those without bills.
    for (const char *partyTable : { "BM_KH", "BM_GHS" }) {
        QSqlQuery p = Db::query(
            QStringLiteral("select BM, ZHQK from %1").arg(text(partyTable)));
        while (p.next()) {
            const QString key = text(partyTable) + QLatin1Char('|') + p.value(0).toString();
            const Decimal debt = Money::round(Decimal::fromVariant(p.value(1)), 2);
            const Decimal expected = Money::round(partyOpen.value(key), 2);
            if (debt != expected)
                *report << QStringLiteral("%1: ZHQK %2, its bills' QK %3")
                               .arg(key, debt.toString(2), expected.toString(2));
        }
    }
    // The result also counts lines already in report, since it is not cleared here.
    return report->isEmpty();
}

} // namespace YearOfShop
