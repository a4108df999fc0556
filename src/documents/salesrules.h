#pragma once

#include "billdescriptor.h"
#include "money.h"
#include "posting.h"
#include "scalebarcode.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class BillModel;

// The sales bill's own rules, without a window: customers and price levels, line arithmetic
// and points, weighed barcodes, the three modes with their deposit records, and the audit's
// stock, deposit and member posting.
namespace Sales {

enum class Mode { Sale = 1, Deposit = 2, PickUp = 3 };
Mode modeOf(const QVariant &ms);

inline const QString walkInCustomer = QStringLiteral("999");

// What the window knows and the line rules need: its discount, price level and the spending
// per point. Shared between the window and the bill descriptor's hooks.
struct LineContext
{
    Decimal windowDiscount = Decimal(1);
    Decimal spendingPerPoint; // bm_gsxx.xjf; invalid or 0: no points from it
    int priceLevel = 0; // 0 LSJ, 1..5 SJ1..SJ5
    bool walkIn = false; // customer "999" earns no bill points
    // A discount typed on goods that may not be discounted (the line was put back).
    std::function<void()> discountRefused;
    int lastFilledRow = -1; // the row the last goods look-up filled
    // The next look-up is a quick entry: goods whose code, barcode or initials contain the
    // text, unless a goods has it as its very code or barcode (a scan).
    bool containedSearch = false;
    // The amount the open checkout shows: its audit goes through only while the stored bill
    // totals exactly this (a bill changed meanwhile would be paid at the old amount).
    std::optional<Decimal> checkoutDue;
};
using LineContextPtr = std::shared_ptr<LineContext>;

// The sales bill on the bill frame. `rights` is the user's other-rights text: without "14"
// the price, discount and amount columns are read-only, without "10" cost and margin hidden.
BillDescriptor descriptor(const LineContextPtr &context, const QString &rights);

// ---- Customers --------------------------------------------------------------------------------

// The price, list price and discount of a sale's or a return's lines are never negative, and
// the amount takes the sign of the quantity.
void priceAndAmountSigns(Posting::PostingRule &rule);

// A bill to a customer: KHBM and KHMC from BM_KH, the company's default customer for a new bill,
// the customer picker under `pickerTag`.
void setCustomerParty(BillDescriptor &d, const QString &pickerTag);

// "原价" 0, "售价一" 1 ... "售价五" 5; nothing for any other text.
std::optional<int> priceLevelOf(const QString &jg);
// The price levels' names in level order, as the price box shows them.
QStringList priceLevelNames();
// LSJ for 0, SJ1..SJ5 for 1..5.
QString priceColumn(int level);
// How the sales bills show prices: the login's price format, else two decimals.
QString priceDisplayFormat();

// FindKH: the fuzzy look-up (code, card, name, initials or phone containing the text, members of
// `warehouse` only when given) or the exact one by code; "999" is always looked up exactly.
QList<QSqlRecord> findCustomers(
    const QString &text, bool exact, const QString &warehouse, QString *error = nullptr);

// FindKH without its window: the one customer the text gives; when several match, `pick` is
// asked with the text as its filter and the row is the chosen customer's own (read again by
// its code). The windows say "您所输入的编码不存在！" for Unknown and empty the fields for
// NotChosen (the picker left).
struct CustomerLookup
{
    enum Result { Found, Unknown, NotChosen } result = Unknown;
    QSqlRecord customer;
};
CustomerLookup lookUpCustomer(const QString &text, bool exact, const QString &memberWarehouse,
    const std::function<std::optional<QString>(const QString &filter)> &pick,
    QString *error = nullptr);

// The discount a customer row gives: its own ZK, else the company's TZK, else 1.
Decimal customerDiscount(const QSqlRecord &customer, const QVariant &companyDiscount);

// ---- Lines ------------------------------------------------------------------------------------

// A goods may be discounted unless TDZ says no (empty counts as yes).
bool mayDiscount(const QVariant &tdz);
bool isYes(const QVariant &flag);

Decimal lineAmount(const Decimal &quantity, const Decimal &price, int decimals);
Decimal lineMargin(
    const Decimal &amount, const Decimal &cost, const Decimal &quantity, int decimals);
// MXJF: the amount that earns points over the goods' rule when it is a number, else over the
// spending per point; 0 when that divisor is 0 or missing.
Decimal linePoints(
    const Decimal &pointsAmount, const QString &rule, const Decimal &spendingPerPoint);
// A line after `field` changed: SL or DJ give JE (rounded to `amountDecimals`); ZK gives DJ,
// unless the goods may not be discounted (ZK back to 1, `discountRefused` told); JE gives the
// margin, the amount that earns points and the line's points.
void recalculateLine(
    const LineContextPtr &ctx, BillModel &bill, int row, const QString &field, int amountDecimals);
// JF of the bill: the whole part of the lines' points, 0 for the walk-in customer.
Decimal billPoints(const Decimal &linePointsSum, bool walkIn);

// The goods rows a typed text matches (FillSP), joined with their stock rows in the warehouse
// (one row per batch); only rows with stock above 0 when `inStockOnly` (NOFKC "T").
enum class GoodsMatch {
    Like, // `text` matched with LIKE against code, barcode and initials
    Exact, // code or barcode equal to `text` (indexed: a scan at any number of goods)
};
QList<QSqlRecord> findSaleGoods(const QString &text, const QString &warehouse, bool inStockOnly,
    QString *error = nullptr, GoodsMatch match = GoodsMatch::Like);

// Puts a weighed barcode's parts into a line just filled from its goods code: the quantity, the
// scale's price as the list price and the amount (times the line's discount). A layout without
// a quantity divides the amount by the unit price; a zero price refuses. False with the message.
bool applyWeighedBarcode(BillModel &bill, int row, const WeighedBarcode &barcode, QString *error);

// ---- Checkout and audit ------------------------------------------------------------------------

// The stored total against the stored lines: the lines' sum when the header's total differs.
std::optional<Decimal> storedTotalMismatch(const QString &id, QString *error = nullptr);
// Inside the audit: the stored bill's total and its lines' sum are the amount `due` the
// checkout took payment for; false with the message otherwise.
bool totalIsDue(const Posting::StoredBill &bill, const Decimal &due, QString *error);

// Audit / un-audit: the stock moves of each mode, the customer's last purchase date, the member
// account (spending, debt, stored value, points) and the deposit records. The stored value used
// may not take the balance below 0; a pick-up may not take more than is left on its deposit,
// whose customer and goods must match; a deposit with pick-ups cannot be un-audited.
Posting::PostingRule postingRule();

inline const QString notEnoughStoredValue = QStringLiteral("当前客户充值金额余额不足已支付！");

} // namespace Sales
