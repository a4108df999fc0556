/*
 * Builds a few days of shop data with the year-of-a-shop generator while a ledger records every
 * bill it confirms. It then opens each money report from the main window's menu and compares its
 * figures with sums taken from that ledger. start() clears the ledger and the rate table, opens
 * the main window on one backend, and installs the ledger only while generate() runs. It then
 * moves the clock past the run. Each report check opens its window through open(), which sets the
 * date range, then queries and compares field by field or row by row. The test slot repeats every
 * check for days 1..4, 2..3 and 3..3, and runs the sales reports for all warehouses and for
 * warehouse 002.
 */
#include "cashdailywindow.h"
#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "mainwindowfixture.h"
#include "profitcashwindow.h"
#include "programwindows.h"
#include "reportui.h"
#include "reportwindow.h"
#include "resulttable.h"
#include "salesperformancereport.h"
#include "yearofshop_moneyledger.h"
#include "yearofshop_money.h"
#include "yearofshop_returns.h"
#include "yearofshop_sales.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The money reports over a few days of the year-of-a-shop generator, each opened from its menu
// item, against what the generator itself noted of every bill it confirmed: the kinds of bill
// and which way their cash runs are the shop's, the figures the generator's.

using ReportUi::cellOf;
using ReportUi::child;
using ReportUi::click;
using ReportUi::rowOf;
using YearOfShop::LedgerBill;

namespace {

// The generated days are numbered from 1, so this is the date of day 1.
const QDate firstDay(2026, 3, 1);
constexpr int days = 4;

// Day numbers are 1-based: day(1) is 2026-03-01 and day(4) is 2026-03-04. day(0), the day before
// the run, serves cashJournal as the end of the time before a range that starts at day 1.
QDate day(int n)
{
    return firstDay.addDays(n - 1);
}

// Commission rates given to a few goods: per piece (TSL) and per cent of the amount (TJE).
struct Rate
{
    int goods;
    const char *perPiece;
    const char *percent;
};
// Goods 3 has both rates, so its commission adds a per-piece part and a per-cent part. Goods not
// listed here have no entry in rateOf, and figures() takes the default-constructed pair for them.
const Rate rates[]
    = { { 1, "0.5", "0" }, { 2, "0", "2" }, { 3, "0.3", "1.5" }, { 5, "1", "0" }, { 8, "0", "3" } };

// Pads to six digits, so goodsCode(5) is "000005". That string is both the BM the rate update
// matches and the key of rateOf.
QString goodsCode(int i)
{
    return QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
}

// The shop's kinds of bill: its journal name and whether its cash comes in.
struct Kind
{
    const char *table;
    const char *text;
    bool income;
};
// income decides the side a bill's cash falls on. cash() adds it to the income total when true,
// and cashJournal expects it in SRJE then and in ZCJE otherwise.
const Kind kinds[] = {
    { "RKD_ZB", "采购入库单", false },
    { "THD_ZB", "采购退货单", true },
    { "XSD_ZB", "销售出库单", true },
    { "XTD_ZB", "销售退货单", false },
    { "FKD_ZB", "付款单", false },
    { "SKD_ZB", "收款单", true },
    { "CZD_ZB", "充值单", true },
    { "SRD_ZB", "其他收入单", true },
    { "ZCD_ZB", "费用支出单", false },
};

// A linear search. A table missing from kinds stops the whole test with qFatal, so every table the
// ledger holds must appear in kinds.
const Kind &kindOf(const QString &table)
{
    for (const Kind &k : kinds) {
        if (table == QLatin1String(k.table))
            return k;
    }
    qFatal("no kind of bill %s", qPrintable(table));
}

// Rounds to two places and formats with two decimals, so the expected side of a QCOMPARE has the
// same text form as the report's field.
QString money(const Decimal &d)
{
    return Money::round(d, 2).toString(2);
}

// The tolerance is under half a cent. For example, 10.004 against 10.00 passes, and 10.006 against
// 10.00 fails.
bool near(double a, const Decimal &b)
{
    return qAbs(a - b.toDouble()) < 0.005;
}

// On failure it shows the report's value with four decimals and the generator's rounded to two,
// labelled by `what`, so both sides are visible.
#define COMPARE_MONEY(actual, expected, what)                                                      \
    QVERIFY2(near((actual), (expected)),                                                           \
        qPrintable(QStringLiteral("%1: %2, the generator %3")                                      \
                       .arg(what)                                                                  \
                       .arg((actual), 0, 'f', 4)                                                   \
                       .arg(money(expected))))

double number(QAbstractItemModel *m, int row, const char *field)
{
    return cellOf(m, row, QLatin1String(field)).toDouble();
}

// Sales less returns of a handler or a goods item, as the generator's lines give them.
struct Figures
{
    // Returned quantity and amount stay positive. margin, perPiece and perAmount are already net:
    // figures() adds sales and subtracts returns.
    Decimal soldQuantity, soldAmount, returnedQuantity, returnedAmount, margin, perPiece, perAmount;
    // Counts ledger lines of both sales and returns. The commission detail is expected to show
    // this many rows plus its total row.
    int lines = 0;
};

} // namespace

// One main window and one ledger live for each test row; cleanup() stops the window and resets the
// clock after every row.
class tst_MoneyReportsYear : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    // Filled only while YearOfShop::setLedger points at it, which start() limits to the call of
    // generate().
    YearOfShop::Ledger ledger;
    // Mirrors the rates written to BM_SP, so figures() can work out the commission a report should
    // show.
    QHash<QString, std::pair<Decimal, Decimal>> rateOf; // goods -> per piece, per cent

    // A few days of a small shop, every bill noted by the generator.
    bool generate(QString *error)
    {
        YearOfShop::Sizes sizes;
        sizes.categories = 3;
        sizes.goods = 12;
        sizes.members = YearOfShop::MoneyYear::creditCustomers;
        sizes.suppliers = 3;
        sizes.warehouses = 2;
        sizes.days = days;
        sizes.receiptsPerDay = 2;
        sizes.linesPerReceipt = 6;
        // Master data goes first because the rate update below changes BM_SP rows by their goods
        // code.
        if (!YearOfShop::fillMasterData(sizes, {}, error))
            return false;
        for (const Rate &r : rates) {
            const Decimal perPiece = *Decimal::parse(QString::fromLatin1(r.perPiece));
            const Decimal percent = *Decimal::parse(QString::fromLatin1(r.percent));
            if (!Db::exec(QStringLiteral("update BM_SP set TSL = ?, TJE = ? where BM = ?"),
                    { perPiece.toVariant(), percent.toVariant(), goodsCode(r.goods) }, error))
                return false;
            // Records the same values just written, so the expected commission uses exactly the
            // rates the database holds.
            rateOf.insert(goodsCode(r.goods), { perPiece, percent });
        }
        const QVector<QSqlRecord> goods = YearOfShop::goodsRows();
        const QVector<QSqlRecord> saleGoods = YearOfShop::saleGoodsRows();
        YearOfShop::MoneyYear money(sizes);
        // A fixed seed makes every run, and both backends, generate the same bills.
        QRandomGenerator rng(33);
        for (int d = 1; d <= days; ++d) {
            // The clock is set to 09:00 of each generated day before that day's bills, so each
            // bill is dated on its day.
            Clock::setNow(QDateTime(day(d), QTime(9, 0)));
            for (int r = 0; r < sizes.receiptsPerDay; ++r) {
                if (!YearOfShop::addReceipt(goods, sizes, rng, true, nullptr, error))
                    return false;
            }
            // Enough sales for the journal of the whole run to be read in more than one batch.
            for (int s = 0; s < 80; ++s) {
                // One sale a day left unaudited: it counts nowhere.
                if (!YearOfShop::addSale(saleGoods, sizes, 2, rng, s != 4, nullptr, error))
                    return false;
            }
            if (!YearOfShop::addPurchaseReturn(goods, sizes, 2, rng, true, nullptr, error)
                || !YearOfShop::addSalesReturn(goods, sizes, 2, rng, true, nullptr, error)
                || !money.addDay(day(d), saleGoods, rng, error))
                return false;
        }
        QStringList differences;
        // The generator's own consistency check. Its differences are appended to the error text,
        // so start() logs what disagreed.
        if (!money.check(&differences, error)) {
            *error += differences.join(u'\n');
            return false;
        }
        return true;
    }

    bool start(int backend)
    {
        // Cleared on every row because the backend rows reuse this object, and the ledger and
        // rates of the previous backend must not add up here.
        ledger = {};
        rateOf.clear();
        if (!startMainWindow(env, form, TestEnv::Backend(backend)))
            return false;
        // Only bills made during generate() are recorded; nothing the reports do afterwards
        // reaches the ledger.
        YearOfShop::setLedger(&ledger);
        QString error;
        const bool ok = generate(&error);
        YearOfShop::setLedger(nullptr);
        if (!ok)
            qWarning("generation failed: %s", qPrintable(error));
        // Today is two days after the last one generated.
        Clock::setNow(QDateTime(day(days + 2), QTime(12, 0)));
        // The clock is moved even when generation fails, so cleanup() always has a clock to reset.
        return ok;
    }

    // The range is set before the caller clicks the query button, so the query runs over from..to.
    template <class W> W *open(const QString &item, int from, int to)
    {
        W *w = openFromMenu<W>(form.get(), item);
        if (w)
            setRange(w, from, to);
        return w;
    }
    // A report of one warehouse or all, queried for from..to; nullptr when it failed.
    ReportWindow *query(const QString &item, int from, int to, const QString &warehouse)
    {
        auto *w = open<ReportWindow>(item, from, to);
        if (!w)
            return nullptr;
        auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK");
        // The warehouse combo is matched by its item data, not its text.
        lookup->setCurrentIndex(lookup->findData(warehouse));
        click(w, "SpeedButton1");
        // Any message recorded by the prompt counts as a failed query. The window is then not
        // returned, and the caller's QVERIFY(w) fails.
        if (!env->prompt().messages.isEmpty()) {
            qWarning("%s: %s", qPrintable(item), qPrintable(env->prompt().lastText()));
            return nullptr;
        }
        return w;
    }
    static void setRange(QWidget *w, int from, int to)
    {
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(from));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(day(to));
    }

    // Adds figure() over the bills of one table dated from..to inclusive. profitAndCash wraps this
    // in its s lambda so that a member pointer picks total, cash, open, margin or otherPayment.
    Decimal sum(const QString &table, int from, int to,
        const std::function<Decimal(const LedgerBill &)> &figure) const
    {
        Decimal s;
        for (const LedgerBill &b : ledger.bills(table, day(from), day(to)))
            s += figure(b);
        return s;
    }
    // Goes over every bill of any kind and keeps those dated in from..to whose kind is on the
    // income side asked for. Income minus expense of the same range gives a report's balance.
    Decimal cash(bool income, const QDate &from, const QDate &to) const
    {
        Decimal s;
        for (const LedgerBill &b : ledger.bills()) {
            if (b.day >= from && b.day <= to && kindOf(b.table).income == income)
                s += b.cash;
        }
        return s;
    }

    // Per handler (or per goods) over the sales and returns of from..to.
    QHash<QString, Figures> figures(
        int from, int to, bool byGoods, const QString &warehouse = reports::allWarehouses) const
    {
        // Only sales and sales returns count. Bills of another warehouse are skipped unless every
        // warehouse is asked for.
        QHash<QString, Figures> out;
        for (const char *table : { "XSD_ZB", "XTD_ZB" }) {
            const bool sale = QLatin1String(table) == QLatin1String("XSD_ZB");
            for (const LedgerBill &b : ledger.bills(QLatin1String(table), day(from), day(to))) {
                if (warehouse != reports::allWarehouses && b.warehouse != warehouse)
                    continue;
                for (const YearOfShop::LedgerLine &l : b.lines) {
                    // Keyed by goods code for the ranking, or by handler for the performance
                    // report.
                    Figures &f = out[byGoods ? l.goods : b.handler];
                    // Worked example: a sale of 10 pieces of goods 000001 (0.5 per piece) adds 5
                    // to perPiece. A return of 2 of them takes 1 off, leaving 4.
                    const Decimal sign(sale ? 1 : -1);
                    (sale ? f.soldQuantity : f.returnedQuantity) += l.quantity;
                    (sale ? f.soldAmount : f.returnedAmount) += l.amount;
                    f.margin += sign * l.margin;
                    const auto rate = rateOf.value(l.goods);
                    f.perPiece += sign * l.quantity * rate.first;
                    // The per-cent rate is scaled by Decimal::fromUnits(1, 2) into a fraction of
                    // the line amount, and the result is signed like perPiece.
                    f.perAmount += sign * l.amount * rate.second * Decimal::fromUnits(1, 2);
                    ++f.lines;
                }
            }
        }
        return out;
    }

    void profitAndCash(int from, int to)
    {
        // CD_LR opens the profit and cash window; its figures are read only after the query button
        // is clicked.
        auto *w = open<ProfitCashWindow>(QStringLiteral("CD_LR"), from, to);
        QVERIFY(w);
        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        // Sums one LedgerBill member over one table in the current range.
        const auto s = [&](const char *table, Decimal LedgerBill::*figure) {
            return sum(QLatin1String(table), from, to,
                [figure](const LedgerBill &b) { return b.*figure; });
        };
        const Decimal sales = s("XSD_ZB", &LedgerBill::total);
        const Decimal returns = s("XTD_ZB", &LedgerBill::total);
        const Decimal receipts = s("RKD_ZB", &LedgerBill::total);
        const Decimal purchaseReturns = s("THD_ZB", &LedgerBill::total);
        const Decimal topUps = s("CZD_ZB", &LedgerBill::total);
        const Decimal income = s("SRD_ZB", &LedgerBill::total);
        const Decimal expenses = s("ZCD_ZB", &LedgerBill::total);
        // Every kind of bill was made, so no figure passes for being zero on both sides.
        for (const Kind &k : kinds)
            QVERIFY2(!ledger.bills(QLatin1String(k.table), day(1), day(days)).isEmpty(), k.table);
        QVERIFY(sum(QStringLiteral("XSD_ZB"), 1, days, [](const LedgerBill &b) {
            return b.otherPayment;
        }) > Decimal());
        // Pairs each report field with its ledger figure. Edit19 adds sales, purchase returns,
        // top-ups and other income, less receipts, sales returns and expenses. Edit20 is the
        // range's income cash less its expense cash. Edit21 is the net open amount, and Edit22 the
        // margin of sales less that of returns.
        const QList<std::pair<const char *, Decimal>> expected = {
            { "Edit1", receipts },
            { "Edit2", s("RKD_ZB", &LedgerBill::cash) },
            { "Edit3", s("RKD_ZB", &LedgerBill::open) },
            { "Edit4", purchaseReturns },
            { "Edit9", s("THD_ZB", &LedgerBill::cash) },
            { "Edit13", s("THD_ZB", &LedgerBill::open) },
            { "Edit5", sales },
            { "Edit8", s("XSD_ZB", &LedgerBill::cash) },
            { "Edit15", s("XSD_ZB", &LedgerBill::open) },
            { "Edit18", s("XSD_ZB", &LedgerBill::margin) },
            { "Edit27", s("XSD_ZB", &LedgerBill::otherPayment) },
            { "Edit12", returns },
            { "Edit11", s("XTD_ZB", &LedgerBill::cash) },
            { "Edit10", s("XTD_ZB", &LedgerBill::open) },
            { "Edit17", s("XTD_ZB", &LedgerBill::margin) },
            { "Edit16", expenses },
            { "Edit14", expenses },
            { "Edit6", income },
            { "Edit7", income },
            { "Edit24", topUps },
            { "Edit23", topUps },
            { "Edit25", s("FKD_ZB", &LedgerBill::cash) },
            { "Edit26", s("SKD_ZB", &LedgerBill::cash) },
            { "Edit19", sales + purchaseReturns + topUps + income - receipts - returns - expenses },
            { "Edit20", cash(true, day(from), day(to)) - cash(false, day(from), day(to)) },
            { "Edit21",
                s("XSD_ZB", &LedgerBill::open) + s("THD_ZB", &LedgerBill::open)
                    - s("RKD_ZB", &LedgerBill::open) - s("XTD_ZB", &LedgerBill::open) },
            { "Edit22", s("XSD_ZB", &LedgerBill::margin) - s("XTD_ZB", &LedgerBill::margin) },
        };
        // The field name is appended to both sides, so a failing QCOMPARE names the field that
        // differed.
        for (const auto &e : expected)
            QCOMPARE(w->figure(QLatin1String(e.first)) + QLatin1Char(' ') + QLatin1String(e.first),
                money(e.second) + QLatin1Char(' ') + QLatin1String(e.first));
        // Credit sales were settled in part: some debt is left, less than was sold on credit.
        QVERIFY(s("XSD_ZB", &LedgerBill::open) > Decimal());
        w->close();
    }

    void cashJournal(int from, int to)
    {
        // N1 opens the cash journal, whose LabeledEdit fields hold the totals checked below.
        auto *w = open<ReportWindow>(QStringLiteral("N1"), from, to);
        QVERIFY(w);
        click(w, "SpeedButton1");
        // Reads LabeledEdit n as a double. COMPARE_MONEY compares it with tolerance.
        const auto edit = [w](int n) {
            return w->findChild<QLineEdit *>(QStringLiteral("LabeledEdit%1").arg(n))
                ->text()
                .toDouble();
        };
        const Decimal in = cash(true, day(from), day(to));
        const Decimal out = cash(false, day(from), day(to));
        // The time before the range runs from ten years before day(0), which covers every
        // generated bill, up to the day before `from`. For from = 1 that is day(0), so both totals
        // are zero.
        const Decimal inBefore = cash(true, day(0).addYears(-10), day(from - 1));
        const Decimal outBefore = cash(false, day(0).addYears(-10), day(from - 1));
        // The time after the range runs from the day after `to` up to today, which start() set to
        // day 6, two days past the last bill.
        const Decimal inAfter = cash(true, day(to + 1), Clock::today());
        const Decimal outAfter = cash(false, day(to + 1), Clock::today());
        COMPARE_MONEY(edit(1), in, "收入");
        COMPARE_MONEY(edit(2), out, "支出");
        COMPARE_MONEY(edit(3), in - out, "余额");
        COMPARE_MONEY(edit(4), inBefore, "上期收入");
        COMPARE_MONEY(edit(5), outBefore, "上期支出");
        COMPARE_MONEY(edit(6), inBefore - outBefore, "上期余额");
        COMPARE_MONEY(edit(7), inAfter, "下期收入");
        COMPARE_MONEY(edit(9), inAfter - outAfter, "下期余额");

        // One line per bill the generator confirmed in the range, its cash on its own side.
        // Numbers run per kind of bill: a line is its kind and number.
        QHash<QString, LedgerBill> byId;
        for (const LedgerBill &b : ledger.bills()) {
            if (b.day >= day(from) && b.day <= day(to))
                byId.insert(QString::fromUtf8(kindOf(b.table).text) + b.id, b);
        }
        QAbstractItemModel *m = w->grid()->dataSet();
        // The model may load its rows in batches, so every batch is fetched before the rows are
        // counted and compared.
        while (m->canFetchMore({}))
            m->fetchMore({});
        QCOMPARE(m->rowCount(), byId.size());
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString id = cellOf(m, r, QStringLiteral("DJLX")).toString()
                + cellOf(m, r, QStringLiteral("ID")).toString();
            QVERIFY2(byId.contains(id), qPrintable(id));
            const LedgerBill &b = byId[id];
            const Kind &k = kindOf(b.table);
            COMPARE_MONEY(number(m, r, k.income ? "SRJE" : "ZCJE"), b.cash, id);
            // The other side of a line must be zero: a bill's cash never appears on both sides.
            COMPARE_MONEY(number(m, r, k.income ? "ZCJE" : "SRJE"), Decimal(), id);
        }

        // The rest up to today starts from what this range carried down.
        const double carried = edit(6) + edit(3);
        // From the day after `to` up to today. For to = 4 that is days 5 and 6, which hold no
        // bills, so the balance checked is zero.
        setRange(w, to + 1, days + 2);
        click(w, "SpeedButton1");
        QCOMPARE(money(Decimal::fromDouble(edit(6))), money(Decimal::fromDouble(carried)));
        COMPARE_MONEY(edit(3), inAfter - outAfter, "余下的余额");
        // Nothing lies after today, so the following period's balance is zero.
        QCOMPARE(edit(9), 0.0);
        w->close();
    }

    void salesPerformance(int from, int to, const QString &warehouse)
    {
        auto *w = query(QStringLiteral("CD_XSDYJCX"), from, to, warehouse);
        QVERIFY(w);
        QAbstractItemModel *m = w->grid()->dataSet();
        // Per handler, filtered by the same warehouse as the report.
        const QHash<QString, Figures> expected = figures(from, to, false, warehouse);
        // At least two handlers, so rows are really matched by name rather than by a lone row.
        QVERIFY(expected.size() > 1);
        QCOMPARE(m->rowCount(), expected.size());
        Decimal commission;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Finds the report row by handler name in MC. A negative result means the report
            // misses that handler.
            const int r = rowOf(m, QStringLiteral("MC"), it.key());
            QVERIFY2(r >= 0, qPrintable(it.key()));
            const Figures &f = it.value();
            COMPARE_MONEY(number(m, r, "XSSL"), f.soldQuantity, it.key() + " XSSL");
            COMPARE_MONEY(number(m, r, "XSJE"), f.soldAmount, it.key() + " XSJE");
            COMPARE_MONEY(number(m, r, "THSL"), f.returnedQuantity, it.key() + " THSL");
            COMPARE_MONEY(number(m, r, "THJE"), f.returnedAmount, it.key() + " THJE");
            COMPARE_MONEY(
                number(m, r, "SJSL"), f.soldQuantity - f.returnedQuantity, it.key() + " SJSL");
            COMPARE_MONEY(
                number(m, r, "SJJE"), f.soldAmount - f.returnedAmount, it.key() + " SJJE");
            COMPARE_MONEY(number(m, r, "TC_SL"), f.perPiece, it.key() + " TC_SL");
            COMPARE_MONEY(number(m, r, "TC_JE"), f.perAmount, it.key() + " TC_JE");
            COMPARE_MONEY(number(m, r, "HJ"), f.perPiece + f.perAmount, it.key() + " HJ");
            commission += f.perPiece + f.perAmount;
        }
        // The rates were met: commission is not nothing on both sides.
        QVERIFY(commission != Decimal());

        // Each handler's detail: every line, the total row's commission the same.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // The handler's row is made current before Button1, because the detail is opened for
            // the current row.
            w->grid()->setCurrentIndex(m->index(rowOf(m, QStringLiteral("MC"), it.key()), 0));
            int rows = -1;
            double perPiece = 0, perAmount = 0, total = 0;
            // The detail is modal, so clicking Button1 blocks in its event loop. This zero timer
            // runs inside that loop, reads the active dialog's row 0 as the total and closes it.
            // If no CommissionDetail is active, rows stays -1 and the count check fails.
            QTimer::singleShot(0, [&] {
                auto *d = qobject_cast<CommissionDetail *>(QApplication::activeModalWidget());
                if (!d)
                    return;
                QAbstractItemModel *dm = d->grid()->dataSet();
                rows = d->table()->rowCount();
                perPiece = number(dm, 0, "ZTSL");
                perAmount = number(dm, 0, "ZTJE");
                total = number(dm, 0, "HJ");
                d->close();
            });
            child<QPushButton>(w, "Button1")->click();
            // Every ledger line of the handler plus the total row.
            QCOMPARE(rows, it->lines + 1);
            COMPARE_MONEY(perPiece, it->perPiece, it.key() + " 明细 ZTSL");
            COMPARE_MONEY(perAmount, it->perAmount, it.key() + " 明细 ZTJE");
            COMPARE_MONEY(total, it->perPiece + it->perAmount, it.key() + " 明细 HJ");
        }
        w->close();
    }

    void salesRanking(int from, int to, const QString &warehouse)
    {
        auto *w = query(QStringLiteral("CD_XSPH"), from, to, warehouse);
        QVERIFY(w);
        QAbstractItemModel *m = w->grid()->dataSet();
        // Per goods code, filtered by the same warehouse.
        const QHash<QString, Figures> expected = figures(from, to, true, warehouse);
        QCOMPARE(m->rowCount(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const int r = rowOf(m, QStringLiteral("SPBM"), it.key());
            QVERIFY2(r >= 0, qPrintable(it.key()));
            COMPARE_MONEY(
                number(m, r, "SXSL"), it->soldQuantity - it->returnedQuantity, it.key() + " SXSL");
            COMPARE_MONEY(
                number(m, r, "SXJE"), it->soldAmount - it->returnedAmount, it.key() + " SXJE");
            // The generator's margin of sales less that of returns, since figures() signs it.
            COMPARE_MONEY(number(m, r, "SXML"), it->margin, it.key() + " SXML");
        }
        w->close();
    }

    void cashDaily(int from, int to)
    {
        // CD_RB opens the daily cash report; each Edit holds the cash of one kind of bill.
        auto *w = open<CashDailyWindow>(QStringLiteral("CD_RB"), from, to);
        QVERIFY(w);
        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        // Sums the cash part of each bill of one table in the current range.
        const auto c = [&](const char *table) {
            return sum(QLatin1String(table), from, to, [](const LedgerBill &b) { return b.cash; });
        };
        const QList<std::pair<const char *, Decimal>> expected = {
            { "Edit1", c("RKD_ZB") },
            { "Edit2", c("THD_ZB") },
            { "Edit3", c("XSD_ZB") },
            { "Edit4", c("XTD_ZB") },
            { "Edit5", c("SKD_ZB") },
            { "Edit6", c("FKD_ZB") },
            { "Edit7", c("SRD_ZB") },
            { "Edit8", c("ZCD_ZB") },
            { "Edit10", c("CZD_ZB") },
            { "Edit9", cash(true, day(from), day(to)) - cash(false, day(from), day(to)) },
        };
        for (const auto &e : expected)
            QCOMPARE(w->figure(QLatin1String(e.first)) + QLatin1Char(' ') + QLatin1String(e.first),
                money(e.second) + QLatin1Char(' ') + QLatin1String(e.first));
        w->close();
    }

private slots:
    // Registers the program's windows once, before any main window is started.
    void initTestCase() { ProgramWindows::install(); }
    // Resetting the clock keeps the fixed dates of one row from leaking into the next.
    void cleanup()
    {
        stopMainWindow(env, form);
        Clock::reset();
    }

    // Generated once per database, then each report over the whole run, two days and one.
    void reportsAgreeWithTheGenerator_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void reportsAgreeWithTheGenerator()
    {
        QFETCH(int, backend);
        // Rows whose backend is not available are skipped rather than failed.
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        // The whole run, the middle two days, then a single day, so the before and after periods
        // of cashJournal each get exercised.
        for (const auto &[from, to] :
            { std::pair { 1, days }, std::pair { 2, 3 }, std::pair { 3, 3 } }) {
            const QByteArray range = QByteArray::number(from) + ".." + QByteArray::number(to);
            profitAndCash(from, to);
            // A failed QVERIFY inside a helper only returns from that helper. Checking here stops
            // the slot, and the range label tells which range failed.
            QVERIFY2(!QTest::currentTestFailed(), range.constData());
            cashJournal(from, to);
            QVERIFY2(!QTest::currentTestFailed(), range.constData());
            // All warehouses, then the branch alone.
            for (const QString &warehouse : { reports::allWarehouses, QStringLiteral("002") }) {
                const QByteArray where = range + ' ' + warehouse.toUtf8();
                salesPerformance(from, to, warehouse);
                QVERIFY2(!QTest::currentTestFailed(), where.constData());
                salesRanking(from, to, warehouse);
                QVERIFY2(!QTest::currentTestFailed(), where.constData());
            }
            cashDaily(from, to);
            QVERIFY2(!QTest::currentTestFailed(), range.constData());
        }
    }
};

QTEST_MAIN(tst_MoneyReportsYear)
#include "tst_moneyreportsyear.moc"
