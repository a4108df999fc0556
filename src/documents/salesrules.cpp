/*
 * Holds the sales rules on the bill frame that the sales bill and the sales return share: line
 * pricing and recalculation, customer lookup and discount, points, goods search against the
 * warehouse stock, weighed barcodes, checkout checks and the sales bill's posting rule. The
 * descriptor's callbacks hold a LineContext the window updates: fillPrices prices a line when its
 * goods is chosen, recalculateLine handles each edited field (SL or DJ gives JE, ZK gives DJ, JE
 * gives margin and points) and totalsChanged writes the header sums. When posting, the stock moves
 * depend on the mode in MS. otherEffects then posts the customer's date, the member account and
 * the deposit records, and the descriptor puts a check of the checkout total in front of them.
 */
#include "salesrules.h"

#include "billmodel.h"
#include "database.h"
#include "errortext.h"
#include "inifile.h"
#include "member.h"
#include "moneyposting.h"
#include "session.h"
#include "settings_rules.h"
#include "textroutines.h"

#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace Sales {

namespace {

// Falls back to 2 places when there is no session.
int priceDecimals()
{
    return currentSession ? currentSession->PriceDecimals : 2;
}

// Leaves `error` alone when it is null, and always returns false, so callers can return its result
// directly.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

void fillPrices(const LineContextPtr &ctx, BillModel &bill, int row, const QSqlRecord &goods)
{
    // lastFilledRow lets the window find the line just filled.
    ctx->lastFilledRow = row;
    const QString batch = goods.value(QStringLiteral("SCPH")).toString();
    bill.setLineValue(row, QStringLiteral("SCPH"), batch);
    const QVariant expiry = goods.value(QStringLiteral("YXQZ"));
    // The expiry is copied only when it is not blank and the stock row has a real batch.
    if (!expiry.isNull() && expiry.toString().trimmed().size() > 0 && batch != Posting::noBatch)
        bill.setLineValue(row, QStringLiteral("YXQZ"), expiry);
    // The stock row's average cost; the goods' purchase price when the shop costs by it, or
    // when the goods has no stock row in this warehouse yet.
    const bool byGoodsPrice
        = currentSession && currentSession->CostMethod == QStringLiteral("按商品资料进价");
    const QVariant average = goods.value(QStringLiteral("CBJJ"));
    // Example: with the average-cost method, a stock row with CBJJ 3.10 gives JJ 3.10; a goods
    // with no stock row here (CBJJ null) gives the goods' own JJ.
    bill.setLineValue(row, QStringLiteral("JJ"),
        byGoodsPrice || average.isNull() ? goods.value(QStringLiteral("JJ")) : average);
    bill.setLineValue(row, QStringLiteral("TDZ"), goods.value(QStringLiteral("TDZ")));
    bill.setLineValue(row, QStringLiteral("TJF"), goods.value(QStringLiteral("TJF")));
    bill.setLineValue(row, QStringLiteral("JFGZ"), goods.value(QStringLiteral("JFGZ")));
    const Decimal zk
        = mayDiscount(goods.value(QStringLiteral("TDZ"))) ? ctx->windowDiscount : Decimal(1);
    bill.setLineDecimal(row, QStringLiteral("ZK"), zk);
    // The price level picks the column: level 2 reads SJ2, while level 0 or any level outside 1..5
    // reads LSJ.
    const Decimal listPrice = Decimal::fromVariant(goods.value(priceColumn(ctx->priceLevel)));
    bill.setLineDecimal(row, QStringLiteral("ZQDJ"), listPrice);
    // Not rounded: the amount is rounded from it.
    bill.setLineDecimal(row, QStringLiteral("DJ"), zk * listPrice);
}

} // namespace

// Each branch writes fields that follow from the edited one. amountDecimals sets the places of JE
// only, while DJ and ML use the session's price decimals.
void recalculateLine(
    const LineContextPtr &ctx, BillModel &bill, int row, const QString &field, int amountDecimals)
{
    auto is
        = [&field](QLatin1String name) { return field.compare(name, Qt::CaseInsensitive) == 0; };
    const int decimals = priceDecimals();
    // Example: SL 3 and DJ 10.868 give JE 32.604 before rounding, which Money::roundLine takes to
    // amountDecimals places.
    if (is(QLatin1String("SL")) || is(QLatin1String("DJ"))) {
        bill.setLineDecimal(row, QStringLiteral("JE"),
            lineAmount(bill.lineDecimal(row, QStringLiteral("SL")),
                bill.lineDecimal(row, QStringLiteral("DJ")), amountDecimals));
    } else if (is(QLatin1String("ZK"))) {
        const Decimal zk = bill.lineDecimal(row, QStringLiteral("ZK"));
        // Returns before DJ is touched, so a refused discount leaves the unit price as it was.
        if (!mayDiscount(bill.line(row, QStringLiteral("TDZ"))) && zk != Decimal(1)) {
            // Goods that may not be discounted keep the full price.
            bill.setLineDecimal(row, QStringLiteral("ZK"), Decimal(1));
            if (ctx->discountRefused)
                ctx->discountRefused();
            return;
        }
        // Example: ZQDJ 12.35 at ZK 0.88 gives 10.868, which becomes 10.87 at two price decimals.
        bill.setLineDecimal(row, QStringLiteral("DJ"),
            Money::round(bill.lineDecimal(row, QStringLiteral("ZQDJ")) * zk, decimals));
    } else if (is(QLatin1String("JE"))) {
        const Decimal je = bill.lineDecimal(row, QStringLiteral("JE"));
        // Example: JE 50, JJ 3.2 and SL 10 give a margin of 18 before rounding.
        bill.setLineDecimal(row, QStringLiteral("ML"),
            lineMargin(je, bill.lineDecimal(row, QStringLiteral("JJ")),
                bill.lineDecimal(row, QStringLiteral("SL")), decimals));
        // For goods without the points flag TJFJE is not written here and keeps its earlier value.
        if (isYes(bill.line(row, QStringLiteral("TJF"))))
            bill.setLineDecimal(row, QStringLiteral("TJFJE"), je);
        bill.setLineDecimal(row, QStringLiteral("MXJF"),
            linePoints(bill.lineDecimal(row, QStringLiteral("TJFJE")),
                bill.line(row, QStringLiteral("JFGZ")).toString(), ctx->spendingPerPoint));
    }
}

void priceAndAmountSigns(Posting::PostingRule &rule)
{
    // Lets the sign check refuse a negative original price, discount or unit price and name the
    // column by its title.
    rule.lineSigns.pricesNotNegative({ { QStringLiteral("ZQDJ"), QStringLiteral("原价") },
        { QStringLiteral("ZK"), QStringLiteral("折扣率（%）") },
        { QStringLiteral("DJ"), QStringLiteral("单价") } });
    rule.lineSigns.amountTitle = QStringLiteral("金额");
}

void setCustomerParty(BillDescriptor &d, const QString &pickerTag)
{
    // The sales bill and the sales return both name their customer with these columns; only the
    // picker tag differs.
    d.party = BillDescriptor::Party::Customer;
    d.partyCodeColumn = QStringLiteral("KHBM");
    d.partyNameColumn = QStringLiteral("KHMC");
    d.partyTable = QStringLiteral("BM_KH");
    d.partyPickerTag = pickerTag;
    d.companyDefaultCode = QStringLiteral("MR_KH");
    d.companyDefaultName = QStringLiteral("MR_KHMC");
}

// Any other value, including null (toInt gives 0), counts as a plain sale.
Mode modeOf(const QVariant &ms)
{
    switch (ms.toInt()) {
    case 2:
        return Mode::Deposit;
    case 3:
        return Mode::PickUp;
    default:
        return Mode::Sale;
    }
}

BillDescriptor descriptor(const LineContextPtr &context, const QString &rights)
{
    const bool seesCost = Session::rightsGrant(rights, QStringLiteral("10"));
    const bool editsPrices = Session::rightsGrant(rights, QStringLiteral("14"));
    BillDescriptor d;
    d.windowName = QStringLiteral("Txsd");
    d.caption = QStringLiteral("销售出库单");
    d.kind = QStringLiteral("XSD");
    d.printKey = QStringLiteral("xsd");
    d.headerTable = QStringLiteral("XSD_ZB");
    d.linesTable = QStringLiteral("XSD_MX");
    setCustomerParty(d, QStringLiteral("TXSD"));
    // An empty name means the descriptor has no open-amount column for the sales bill.
    d.openColumn = QString();
    d.zeroWhenEmpty = { QStringLiteral("HK") };
    d.resetLineCounterAtNew = true;
    // Without right "10" no cost is shown, the several-matches chooser included.
    if (!seesCost)
        d.hiddenMatchColumns = { QStringLiteral("JJ"), QStringLiteral("CBJJ") };
    const QString price = priceDisplayFormat();
    const bool ro = !editsPrices;
    using C = BillDescriptor::GridColumn;
    d.columns = BillDescriptor::goodsColumns();
    d.columns << QList<C> {
        C { QStringLiteral("SCPH"), QStringLiteral("批号"), true },
        C { QStringLiteral("YXQZ"), QStringLiteral("有效期至"), true },
        C { QStringLiteral("ZQDJ"), QStringLiteral("原价"), ro, false, price },
        C { QStringLiteral("SL"), QStringLiteral("数量"), false, true },
        C { QStringLiteral("ZK"), QStringLiteral("折扣率（%）"), ro },
        C { QStringLiteral("DJ"), QStringLiteral("单价"), ro, false, price },
        C { QStringLiteral("JE"), QStringLiteral("金额"), ro, true, QStringLiteral("#0.00") },
        C { QStringLiteral("JJ"), QStringLiteral("进价"), true, true, price, !seesCost },
        C { QStringLiteral("ML"), QStringLiteral("毛利"), true, true, price, !seesCost },
        C { QStringLiteral("BZ"), QStringLiteral("备注") },
        C { QStringLiteral("TJFJE"), QStringLiteral("积分金额"), true, true, {}, true },
        C { QStringLiteral("MXJF"), QStringLiteral("单品积分"), true, true },
        C { QStringLiteral("ZQYJ"), QStringLiteral("零售价"), true, false, {}, true },
    };
    d.posting = postingRule();
    // The base effects are copied and wrapped: on an audit with a checkout amount due, the bill's
    // totals must still match that amount before anything else is posted. Other actions, or no
    // pending checkout, go straight to the base effects.
    const auto effects = d.posting.otherEffects;
    d.posting.otherEffects = [context, effects](Posting::Context &posting,
                                 const Posting::StoredBill &bill, QString *error) {
        if (posting.action() == Posting::Action::Audit && context->checkoutDue
            && !totalIsDue(bill, *context->checkoutDue, error))
            return false;
        return effects(posting, bill, error);
    };
    d.findGoods = [context](const QString &text, const QString &warehouse, QString *error) {
        const bool inStockOnly = SettingsRules::nofkcSetting() == QLatin1String("T");
        // std::exchange reads the flag and clears it, so a contained search applies to this one
        // search only.
        if (!std::exchange(context->containedSearch, false))
            return findSaleGoods(text, warehouse, inStockOnly, error);
        // A scanned code or barcode is found through its index; only a text that is no goods'
        // own code or barcode searches every goods for it.
        QList<QSqlRecord> rows
            = findSaleGoods(text, warehouse, inStockOnly, error, GoodsMatch::Exact);
        const QString cleaned = LookupText(text, QStringLiteral("BM_SP"),
            { QStringLiteral("BM"), QStringLiteral("TXM"), QStringLiteral("JP") });
        // When the cleaned text is empty no wider search runs, and the empty exact result stands.
        if (rows.isEmpty() && !cleaned.isEmpty())
            rows = findSaleGoods(
                QLatin1Char('%') + cleaned + QLatin1Char('%'), warehouse, inStockOnly, error);
        return rows;
    };
    d.fillPrices = [context](BillModel &bill, int row, const QSqlRecord &goods) {
        fillPrices(context, bill, row, goods);
    };
    d.lineChanged = [context](BillModel &bill, int row, const QString &field) {
        // Here amounts are rounded at the price decimals, not at the fixed two places the return
        // uses.
        recalculateLine(context, bill, row, field, priceDecimals());
    };
    d.totalsChanged = [context](BillModel &bill) {
        // Only the margin and the points are summed; the sales bill has no paid amount that
        // follows the total.
        bill.setHeader(QStringLiteral("ZML"), bill.lineSum(QStringLiteral("ML")).toVariant());
        bill.setHeader(QStringLiteral("JF"),
            billPoints(bill.lineSum(QStringLiteral("MXJF")), context->walkIn).toVariant());
    };
    return d;
}

// ---- Customers --------------------------------------------------------------------------------

QStringList priceLevelNames()
{
    // The position is the price level: 0 is the original price, read from LSJ, and 1 to 5 read SJ1
    // to SJ5.
    return { QStringLiteral("原价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
        QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五") };
}

std::optional<int> priceLevelOf(const QString &jg)
{
    // Names are trimmed before the match; an unknown name gives nullopt rather than a level.
    const int i = priceLevelNames().indexOf(jg.trimmed());
    if (i < 0)
        return std::nullopt;
    return i;
}

QString priceColumn(int level)
{
    if (level <= 0 || level > 5)
        return QStringLiteral("LSJ");
    return QStringLiteral("SJ%1").arg(level);
}

QString priceDisplayFormat()
{
    // An empty price format in the session counts as none, giving "0.00".
    return currentSession && !currentSession->PriceFormat.isEmpty() ? currentSession->PriceFormat
                                                                    : QStringLiteral("0.00");
}

QList<QSqlRecord> findCustomers(
    const QString &text, bool exact, const QString &warehouse, QString *error)
{
    QSqlQuery q;
    // The walk-in code is always matched exactly, so a loose search never widens it to other
    // customers.
    if (exact || text == walkInCustomer) {
        q = Db::query(QStringLiteral("select * from BM_KH where BM = ?"), { text });
    } else {
        const QString like = Db::dialect().likeOp();
        const QString cleaned = LookupText(text, QStringLiteral("BM_KH"),
            { QStringLiteral("BM"), QStringLiteral("KH"), QStringLiteral("MC"),
                QStringLiteral("JP"), QStringLiteral("DH") });
        // When cleaning leaves nothing, an empty list comes back without a query, and `error` is
        // left untouched.
        if (cleaned.isEmpty())
            return {};
        const QString pattern = QLatin1Char('%') + cleaned + QLatin1Char('%');
        QString sql = QStringLiteral("select * from BM_KH where (BM %1 ? or KH %1 ? or MC %1 ? "
                                     "or JP %1 ? or DH %1 ?)")
                          .arg(like);
        QVariantList values { pattern, pattern, pattern, pattern, pattern };
        // The warehouse filter applies only to the loose search.
        if (!warehouse.isEmpty()) {
            sql += QStringLiteral(" and (CKBM = ?)");
            values << warehouse;
        }
        q = Db::query(sql + QStringLiteral(" order by BM"), values);
    }
    return Db::records(q, error);
}

CustomerLookup lookUpCustomer(const QString &text, bool exact, const QString &memberWarehouse,
    const std::function<std::optional<QString>(const QString &filter)> &pick, QString *error)
{
    CustomerLookup r;
    const QList<QSqlRecord> rows = findCustomers(text, exact, memberWarehouse, error);
    // No rows gives Unknown, one row gives Found, and more than one is passed to `pick` with the
    // typed text.
    if (rows.isEmpty()) {
        r.result = CustomerLookup::Unknown;
        return r;
    }
    if (rows.size() == 1) {
        r.result = CustomerLookup::Found;
        r.customer = rows.first();
        return r;
    }
    const std::optional<QString> picked = pick ? pick(text) : std::nullopt;
    // Level and discount come from the customer chosen, not from the first match.
    const QList<QSqlRecord> chosen
        = picked ? findCustomers(*picked, true, QString(), error) : QList<QSqlRecord>();
    if (chosen.isEmpty()) {
        r.result = CustomerLookup::NotChosen;
        return r;
    }
    r.result = CustomerLookup::Found;
    r.customer = chosen.first();
    return r;
}

// The customer's own ZK wins, then the company's, then 1. Example: a customer with ZK blank and a
// company discount of 0.95 gets 0.95.
Decimal customerDiscount(const QSqlRecord &customer, const QVariant &companyDiscount)
{
    const QVariant own = customer.value(QStringLiteral("ZK"));
    if (!own.isNull() && !own.toString().trimmed().isEmpty())
        return Decimal::fromVariant(own);
    if (!companyDiscount.isNull() && !companyDiscount.toString().trimmed().isEmpty())
        return Decimal::fromVariant(companyDiscount);
    return Decimal(1);
}

// ---- Lines ------------------------------------------------------------------------------------

bool isYes(const QVariant &flag)
{
    // Only "1", "T" and "true" (any case, trimmed) count as yes; null, blank and anything else are
    // no.
    const QString s = flag.toString().trimmed();
    return s == QLatin1String("1") || s.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool mayDiscount(const QVariant &tdz)
{
    // Unlike isYes, null, blank and any unknown text allow a discount; only "0", "F" and "false"
    // forbid it.
    if (tdz.isNull())
        return true;
    const QString s = tdz.toString().trimmed();
    return !(s == QLatin1String("0") || s.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

Decimal lineAmount(const Decimal &quantity, const Decimal &price, int decimals)
{
    // The product is rounded by Money::roundLine at the places the caller gives.
    return Money::roundLine(price * quantity, decimals);
}

Decimal lineMargin(
    const Decimal &amount, const Decimal &cost, const Decimal &quantity, int decimals)
{
    return Money::roundMargin(amount - cost * quantity, decimals);
}

Decimal linePoints(
    const Decimal &pointsAmount, const QString &rule, const Decimal &spendingPerPoint)
{
    // A numeric rule on the goods overrides the spending per point. Example: a points amount of
    // 125 with rule "10" gives 12.50 points; with a blank rule and a spending per point of 20 it
    // gives 6.25.
    Decimal divisor = spendingPerPoint;
    if (IsNumericText(rule.trimmed()))
        divisor = *Decimal::parse(rule.trimmed());
    // A zero or invalid divisor, or an invalid amount, gives 0 points rather than a division.
    if (!divisor.isValid() || divisor.isZero() || !pointsAmount.isValid())
        return Decimal(0);
    return pointsAmount.divided(divisor, 2, Decimal::Rounding::HalfAwayFromZero);
}

Decimal billPoints(const Decimal &linePointsSum, bool walkIn)
{
    // The walk-in customer earns no points; otherwise only the whole points of the line sum count.
    if (walkIn || !linePointsSum.isValid())
        return Decimal(0);
    return linePointsSum.integerPart();
}

QList<QSqlRecord> findSaleGoods(const QString &text, const QString &warehouse, bool inStockOnly,
    QString *error, GoodsMatch match)
{
    // The warehouse comes first because the stock subquery's CKBM placeholder precedes the WHERE
    // clause; the Like form binds the text a third time for JP.
    QVariantList values { warehouse, text, text };
    if (match == GoodsMatch::Like)
        values << text;
    // A scan runs the same statement for every line: made once per kind, prepared once. A
    // code or barcode nearly always finds one row, which needs no sorting: the sorted
    // statement runs only when it finds more.
    struct Statement
    {
        QString like;
        QString sorted;
        QString unsorted;
    };
    // Cached per thread by [in stock only][exact match]. A statement is built on first use and
    // again when the dialect's LIKE operator changes.
    thread_local Statement statements[2][2];
    Statement &made = statements[inStockOnly ? 1 : 0][match == GoodsMatch::Exact ? 1 : 0];
    const QString like = Db::dialect().likeOp();
    if (made.sorted.isEmpty() || made.like != like) {
        const QString where = match == GoodsMatch::Exact
            ? QStringLiteral("(S.BM = ? or S.TXM = ?)")
            : QStringLiteral("(S.BM %1 ? or S.TXM %1 ? or S.JP %1 ?)").arg(like);
        // One row per stock row (batch) of the warehouse; goods without one come once with
        // empty stock columns unless only goods in stock are wanted.
        made.like = like;
        made.unsorted
            = QStringLiteral(
                "select S.BM, S.MC, S.XH, S.TXM, S.DW, S.JJ, S.SCCJ, K.SCPH, K.YXQZ, K.KCSL, "
                "K.CBJJ, S.LSJ, S.SJ1, S.SJ2, S.SJ3, S.SJ4, S.SJ5, S.TDZ, S.TJF, S.JFGZ from "
                "BM_SP S %1 (select * from KC_KCDTB where CKBM = ?%2) K on S.BM = K.SPBM where "
                "%3")
                  .arg(inStockOnly ? QStringLiteral("inner join") : QStringLiteral("left join"),
                      inStockOnly ? QStringLiteral(" and KCSL > 0") : QString(), where);
        made.sorted = made.unsorted + QStringLiteral(" order by S.LB, S.BM");
    }
    if (match == GoodsMatch::Exact) {
        // Zero or one row is returned as it is; with several rows the sorted statement runs again
        // so the chooser lists them by class and code.
        QList<QSqlRecord> rows = Db::preparedRecords(made.unsorted, values, error);
        if (rows.size() <= 1)
            return rows;
    }
    return Db::preparedRecords(made.sorted, values, error);
}

bool applyWeighedBarcode(BillModel &bill, int row, const WeighedBarcode &barcode, QString *error)
{
    // The discount is read before any field is set, so later handlers cannot change the rate the
    // barcode's amount is scaled by.
    const Decimal zk = bill.lineDecimal(row, QStringLiteral("ZK"));
    if (barcode.quantity)
        bill.setLineDecimal(row, QStringLiteral("SL"), *barcode.quantity);
    if (barcode.price)
        bill.setLineDecimal(row, QStringLiteral("ZQDJ"), *barcode.price);
    if (barcode.amount)
        bill.setLineDecimal(row, QStringLiteral("JE"), Money::round(zk * *barcode.amount, 2));
    // Example: a barcode amount of 20.00 at ZK 0.9 gives JE 18.00; at DJ 9.00 that gives SL 2.00,
    // after which JE is set back to 18.00.
    if (!barcode.quantity && barcode.amount) {
        const Decimal price = bill.lineDecimal(row, QStringLiteral("DJ"));
        if (price.isZero())
            return fail(error, QStringLiteral("商品单价为0，无法由称重条码的金额算出数量！"));
        const Decimal je = bill.lineDecimal(row, QStringLiteral("JE"));
        bill.setLineDecimal(
            row, QStringLiteral("SL"), je.divided(price, 2, Decimal::Rounding::HalfAwayFromZero));
        // The quantity's change handler priced the line again: the barcode's amount holds.
        bill.setLineDecimal(row, QStringLiteral("JE"), Money::round(zk * *barcode.amount, 2));
    }
    // Without an amount on the barcode, JE is quantity times unit price rounded to one decimal
    // place.
    if (!barcode.amount) {
        bill.setLineDecimal(row, QStringLiteral("JE"),
            Money::round(bill.lineDecimal(row, QStringLiteral("SL"))
                    * bill.lineDecimal(row, QStringLiteral("DJ")),
                1));
    }
    return true;
}

// ---- Checkout and audit ------------------------------------------------------------------------

bool totalIsDue(const Posting::StoredBill &bill, const Decimal &due, QString *error)
{
    // Both the stored ZJE and the sum of the line amounts must equal the checkout amount at two
    // places; either one differing sends the user back to checkout.
    Decimal lines;
    for (const QSqlRecord &line : bill.lines)
        lines += Decimal::fromVariant(line.value(QStringLiteral("JE")));
    const Decimal stored = Money::round(bill.headerDecimal(QStringLiteral("ZJE")), 2);
    const Decimal shown = Money::round(due, 2);
    if (stored == shown && Money::round(lines, 2) == shown)
        return true;
    if (error)
        *error = QStringLiteral("结账金额为%1，单据现在的金额为%2，请重新结账！")
                     .arg(shown.toString(2), stored.toString(2));
    return false;
}

std::optional<Decimal> storedTotalMismatch(const QString &id, QString *error)
{
    // The header total and the sum of its lines are read in one statement for the given bill.
    QSqlQuery q = Db::query(QStringLiteral("select Z.ZJE, (select sum(M.JE) from XSD_MX M where "
                                           "M.ID = Z.ID) from XSD_ZB Z where Z.ID = ?"),
        { id });
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    // A missing bill, or a bill without lines (a null sum), gives nullopt just as a match does;
    // only a query failure sets `error`.
    if (!q.next() || q.value(1).isNull())
        return std::nullopt;
    // Compared at the column's two decimals: a sum of binary floats may differ in the last bits.
    const Decimal header = Money::round(Decimal::fromVariant(q.value(0)), 2);
    const Decimal lines = Money::round(Decimal::fromVariant(q.value(1)), 2);
    if (header == lines)
        return std::nullopt;
    // The value returned is the line sum, which the caller can compare with the header total.
    return lines;
}

namespace {

bool sameCode(const QVariant &a, const QVariant &b)
{
    // Codes are compared trimmed and without regard to case.
    return a.toString().trimmed().compare(b.toString().trimmed(), Qt::CaseInsensitive) == 0;
}

bool postDeposits(
    Posting::Context &context, const Posting::StoredBill &bill, Mode mode, QString *error)
{
    const bool audit = context.action() == Posting::Action::Audit;
    QSqlDatabase db = context.db();
    if (mode == Mode::Deposit) {
        if (!audit) {
            QSqlQuery d(db);
            // Cancelling a deposit's audit deletes its record only while nothing has been taken
            // from it (TQSL = 0).
            d.prepare(QStringLiteral("delete from JCD_ZB where ID = ? and TQSL = 0"));
            d.addBindValue(bill.id);
            if (!d.exec())
                return fail(error, d.lastError().text());
            // When nothing was deleted but the record still exists, something has been taken from
            // it, so the cancel is refused; no record at all is accepted.
            if (d.numRowsAffected() == 0
                && Db::query(db, QStringLiteral("select ID from JCD_ZB where ID = ?"), { bill.id })
                       .next())
                return fail(
                    error, QStringLiteral("该寄存单已有提取记录，请先取消相关提取单的审核！"));
            return true;
        }
        // On audit, each line gets a record keyed by the bill's ID, with the deposited and
        // remaining quantities both at SL rounded to two places and nothing taken yet.
        for (const QSqlRecord &line : bill.lines) {
            const QVariant sl
                = Money::round(Decimal::fromVariant(line.value(QStringLiteral("SL"))), 2)
                      .toVariant();
            if (!Db::exec(db,
                    QStringLiteral(
                        "insert into JCD_ZB (ID, RQ, KHBM, KHMC, SPBM, SPMC, JCSL, TQSL, "
                        "SYSL) values (?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                    { bill.id, bill.headerValue(QStringLiteral("RQ")),
                        bill.headerValue(QStringLiteral("KHBM")),
                        bill.headerValue(QStringLiteral("KHMC")),
                        line.value(QStringLiteral("SPBM")), line.value(QStringLiteral("SPMC")), sl,
                        sl },
                    error))
                return false;
        }
        return true;
    }
    if (mode != Mode::PickUp)
        return true;
    for (const QSqlRecord &line : bill.lines) {
        // On a pick-up line BZ holds the ID of the deposit record it draws on.
        const QString deposit = line.value(QStringLiteral("BZ")).toString().trimmed();
        const Decimal sl = Money::round(Decimal::fromVariant(line.value(QStringLiteral("SL"))), 2);
        QSqlQuery r = Db::query(
            db, QStringLiteral("select KHBM, SPBM from JCD_ZB where ID = ?"), { deposit });
        if (!r.isActive())
            return fail(error, r.lastError().text());
        if (!r.next())
            return fail(error, QStringLiteral("寄存记录“%1”不存在！").arg(deposit));
        // The pick-up must be for the same customer and the same goods as the deposit.
        if (!sameCode(r.value(0), bill.headerValue(QStringLiteral("KHBM")))
            || !sameCode(r.value(1), line.value(QStringLiteral("SPBM"))))
            return fail(error, QStringLiteral("提取的客户或商品与寄存记录“%1”不符！").arg(deposit));
        // The read is finished before the update reuses the connection.
        r.finish();
        // Relative and conditional: two tills cannot take out more than is left.
        QSqlQuery u(db);
        if (audit) {
            u.prepare(QStringLiteral("update JCD_ZB set TQSL = round(TQSL + ?, 2), SYSL = "
                                     "round(SYSL - ?, 2) where ID = ? and SYSL >= ?"));
            u.addBindValue(sl.toVariant());
            u.addBindValue(sl.toVariant());
            u.addBindValue(deposit);
            u.addBindValue(sl.toVariant());
        } else {
            // Cancelling a pick-up returns the quantity unconditionally.
            u.prepare(QStringLiteral("update JCD_ZB set TQSL = round(TQSL - ?, 2), SYSL = "
                                     "round(SYSL + ?, 2) where ID = ?"));
            u.addBindValue(sl.toVariant());
            u.addBindValue(sl.toVariant());
            u.addBindValue(deposit);
        }
        if (!u.exec())
            return fail(error, u.lastError().text());
        // No row changed means the remainder was too small, or, when cancelling, the record had
        // gone.
        if (u.numRowsAffected() == 0)
            return fail(error, QStringLiteral("提取数量超过寄存剩余数量！"));
    }
    return true;
}

} // namespace

Posting::PostingRule postingRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("XSD_ZB");
    rule.linesTable = QStringLiteral("XSD_MX");
    priceAndAmountSigns(rule);
    rule.moves = [](const Posting::StoredBill &bill) {
        QList<Posting::StockMove> moves;
        const QString warehouse = bill.header.value(QStringLiteral("CKBM")).toString();
        const Mode mode = modeOf(bill.headerValue(QStringLiteral("MS")));
        for (const QSqlRecord &line : bill.goodsLines()) {
            const Decimal sl = Decimal::fromVariant(line.value(QStringLiteral("SL")));
            // The line's cost is its purchase price times its quantity, and is taken off the stock
            // value.
            const Decimal cost = Decimal::fromVariant(line.value(QStringLiteral("JJ"))) * sl;
            // A deposit leaves KCSL as it is.
            Posting::StockMove m = Posting::lineMove(warehouse, line, Decimal(), Decimal(),
                mode == Mode::Deposit ? Posting::NegativeStock::Allow
                                      : Posting::NegativeStock::Refuse,
                Posting::negativeRefusal);
            switch (mode) {
            // A sale takes quantity and cost out of stock.
            case Mode::Sale:
                m.quantity = -sl;
                m.amount = -cost;
                break;
            // A deposit leaves the quantity as it is, records it as deposited and takes off its
            // cost.
            case Mode::Deposit:
                m.deposit = sl;
                m.amount = -cost;
                break;
            // A pick-up takes the quantity out of stock and off the deposit, with no cost change.
            case Mode::PickUp:
                m.quantity = -sl;
                m.deposit = -sl;
                break;
            }
            moves << m;
        }
        return moves;
    };
    rule.otherEffects = [](Posting::Context &context, const Posting::StoredBill &bill,
                            QString *error) {
        const QVariant customer = bill.headerValue(QStringLiteral("KHBM"));
        const bool audit = context.action() == Posting::Action::Audit;
        // The customer's last dealing date is set to the bill's date, on cancelling as well as on
        // auditing.
        if (!context.exec(QStringLiteral("update BM_KH set ZJRQ = ? where BM = ?"),
                { bill.headerValue(QStringLiteral("RQ")), customer }, error))
            return false;
        const Decimal storedValue = bill.headerDecimal(QStringLiteral("SS_CZ"));
        // The member posting refuses to take the balance below 0, judged on the row as it
        // stands (what another till took meanwhile included).
        if (!UpdateMemberAccount(context.db(), customer.toString(), audit,
                bill.headerDecimal(QStringLiteral("ZJE")), bill.headerDecimal(QStringLiteral("QK")),
                storedValue, bill.headerDecimal(QStringLiteral("JF")), error)) {
            // When an audit paid from stored value fails and the balance is below the amount paid
            // (rounded to two places), the error is replaced with the not-enough-stored-value
            // message.
            if (audit && storedValue > Decimal(0)) {
                QSqlQuery b = Db::query(context.db(),
                    QStringLiteral("select ZHYE from BM_KH where BM = ?"), { customer });
                if (b.next() && Decimal::fromVariant(b.value(0)) < Money::round(storedValue, 2))
                    *error = notEnoughStoredValue;
            }
            return false;
        }
        // Deposits are posted last, after the member account has succeeded.
        return postDeposits(context, bill, modeOf(bill.headerValue(QStringLiteral("MS"))), error);
    };
    // The rule goes out wrapped by MoneyPosting::keepSettledBillAudited.
    return MoneyPosting::keepSettledBillAudited(rule);
}

} // namespace Sales
