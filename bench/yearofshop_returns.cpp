/*
 * Generates purchase returns, sales returns, stocktakings and transfers through the same bill
 * model and posting as the windows. Each public add function passes a fill lambda to addBill.
 * addBill numbers the bill, sets handler and maker, fills it, saves it, audits it when asked and
 * notes it in the open ledgers. Purchase returns, stocktakings and transfers take only goods with
 * a stock row in the chosen warehouse, so a bill may end up shorter than asked or empty, and an
 * empty one is not saved. returnAndStockSources tells the stock check what each kind moves.
 */
#include "yearofshop_returns.h"

#include "billmodel.h"
#include "billno.h"
#include "database.h"
#include "returnandstockrules.h"
#include "salesreturnrules.h"
#include "session.h"
#include "yearofshop_ledger.h"
#include "yearofshop_moneyledger.h"

#include <QSqlField>
#include <QSqlQuery>

namespace YearOfShop {

namespace {

// Pads with zeros: codeOf(7, 3) gives 007, the form of warehouse and supplier codes.
QString codeOf(int n, int width)
{
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

int randomWarehouse(const Sizes &s, QRandomGenerator &rng)
{
    // Draws from 1 to warehouses; qMax keeps the bound at 1 when there are none.
    return 1 + int(rng.bounded(qMax(1, s.warehouses)));
}

// The goods row joined with its stock row in `warehouse` (batch " "), as the stock picker
// hands it over; nothing when the goods has no stock there.
std::optional<QSqlRecord> stockRowOf(const QSqlRecord &goods, const QString &warehouse)
{
    // Only the batch ' ' row is looked up, so stock held under other batches is never offered.
    QSqlQuery q = Db::query(QStringLiteral("select SCPH, YXQZ, KCSL, CBJJ, KCJE from KC_KCDTB "
                                           "where CKBM = ? and SPBM = ? and SCPH = ' '"),
        { warehouse, goods.value(QStringLiteral("BM")) });
    if (!q.next())
        return std::nullopt;
    // The stock columns are appended to a copy of the goods record, so fillLine sees both as one
    // row.
    QSqlRecord row = goods;
    const QSqlRecord stock = q.record();
    for (int i = 0; i < stock.count(); ++i) {
        row.append(QSqlField(stock.fieldName(i)));
        row.setValue(stock.fieldName(i), stock.value(i));
    }
    return row;
}

void setWarehouse(BillModel &bill, const char *codeColumn, const char *nameColumn, int warehouse)
{
    bill.setHeader(QLatin1String(codeColumn), codeOf(warehouse, 3));
    bill.setHeader(QLatin1String(nameColumn), QStringLiteral("仓库%1").arg(warehouse));
}

// Numbers the bill, fills it through `fill` and saves and audits it as its window does.
bool addBill(const BillDescriptor &descriptor, bool audit, QString *id, QString *error,
    const std::function<void(BillModel &)> &fill)
{
    BillModel bill(descriptor);
    const QString number = NextBillNumber(descriptor.kind, error);
    if (number.isEmpty())
        return false;
    bill.load(number);
    // Set before fill, which may override JBR, as the sales return does.
    bill.setHeader(QStringLiteral("JBR"), currentSession->CurrentUserName);
    bill.setHeader(QStringLiteral("ZDR"), currentSession->CurrentUserName);
    fill(bill);
    // An empty bill returns true without saving, and id stays unset.
    if (bill.lineCount() == 0)
        return true; // nothing in stock to take: no bill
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
        // Only audited bills reach the ledgers.
        noteAuditedBill(bill);
    }
    return true;
}

// Lines of goods that have stock in `warehouse`, each filled from its stock row.
void addStockLines(BillModel &bill, const QVector<QSqlRecord> &goods, int lines,
    const QString &warehouse, QRandomGenerator &rng, const QString &quantity)
{
    for (int l = 0; l < lines; ++l) {
        // Each try draws one goods at random. A goods without stock is skipped, not retried, and
        // the same goods may be drawn twice.
        const auto row = stockRowOf(goods.at(int(rng.bounded(goods.size()))), warehouse);
        if (!row)
            continue;
        bill.fillLine(bill.appendLine(), *row, quantity);
    }
}

} // namespace

bool addPurchaseReturn(const QVector<QSqlRecord> &goods, const Sizes &s, int lines,
    QRandomGenerator &rng, bool audit, QString *id, QString *error)
{
    static const BillDescriptor descriptor = PurchaseReturn::descriptor();
    return addBill(descriptor, audit, id, error, [&](BillModel &bill) {
        const int supplier = 1 + int(rng.bounded(qMax(1, s.suppliers)));
        const int warehouse = randomWarehouse(s, rng);
        bill.setHeader(QStringLiteral("GHSBM"), codeOf(supplier, 3));
        bill.setHeader(QStringLiteral("GHSMC"), QStringLiteral("供货商%1").arg(supplier));
        setWarehouse(bill, "CKBM", "CKMC", warehouse);
        // Every line of the bill gets the same quantity, drawn once from 1 to 3.
        addStockLines(
            bill, goods, lines, codeOf(warehouse, 3), rng, QString::number(1 + rng.bounded(3)));
        // Half of it received back at once.
        bill.setHeader(QStringLiteral("SS"),
            Money::round(bill.headerDecimal(QStringLiteral("ZJE")) * Decimal::fromUnits(5, 1), 2)
                .toVariant());
        bill.recomputeTotals();
    });
}

bool addSalesReturn(const QVector<QSqlRecord> &goods, const Sizes &s, int lines,
    QRandomGenerator &rng, bool audit, QString *id, QString *error)
{
    // The descriptor and every bill share this one context, whose walkIn is rewritten per bill.
    static const auto context = std::make_shared<Sales::LineContext>();
    static const BillDescriptor descriptor
        = SalesReturn::descriptor(context, QStringLiteral("QX-10,14,"));
    context->spendingPerPoint = Decimal(1);
    return addBill(descriptor, audit, id, error, [&](BillModel &bill) {
        // One return in five comes from a walk-in; a member is drawn even then and chooses the
        // handler.
        const bool walkIn = rng.bounded(5) == 0;
        const int member = 1 + int(rng.bounded(qMax(1, s.members)));
        context->walkIn = walkIn;
        bill.setHeader(QStringLiteral("KHBM"), walkIn ? Sales::walkInCustomer : codeOf(member, 6));
        bill.setHeader(QStringLiteral("KHMC"),
            walkIn ? QStringLiteral("普通客户") : QStringLiteral("会员%1").arg(member));
        bill.setHeader(QStringLiteral("JBR"), handlerFor(member));
        setWarehouse(bill, "CKBM", "CKMC", randomWarehouse(s, rng));
        // Lines come from the whole goods list, regardless of stock.
        for (int l = 0; l < lines; ++l)
            bill.fillLine(bill.appendLine(), goods.at(int(rng.bounded(goods.size()))));
        if (walkIn)
            return;
        // The return takes back the points its goods earned; a member who has not that many
        // left (never bought them here, or exchanged the points since) returns as a walk-in.
        bill.recomputeTotals();
        // Points the member has left: earned ZJF minus exchanged DXJF, with nulls counting as
        // zero.
        const Decimal left = Decimal::fromVariant(
            Db::scalar(QStringLiteral("select coalesce(ZJF, 0) - coalesce(DXJF, 0) from BM_KH "
                                      "where BM = ?"),
                { codeOf(member, 6) }));
        // A return worth 40 points against 30 left is switched to a walk-in below.
        if (bill.headerDecimal(QStringLiteral("JF")) <= left)
            return;
        // Context and header are both switched before the totals are recomputed as for a walk-in.
        context->walkIn = true;
        bill.setHeader(QStringLiteral("KHBM"), Sales::walkInCustomer);
        bill.setHeader(QStringLiteral("KHMC"), QStringLiteral("普通客户"));
        bill.recomputeTotals();
    });
}

bool addStocktaking(const QVector<QSqlRecord> &goods, const Sizes &s, int lines,
    QRandomGenerator &rng, bool audit, QString *id, QString *error)
{
    static const BillDescriptor descriptor = Stocktaking::descriptor();
    return addBill(descriptor, audit, id, error, [&](BillModel &bill) {
        const int warehouse = randomWarehouse(s, rng);
        setWarehouse(bill, "CKBM", "CKMC", warehouse);
        addStockLines(bill, goods, lines, codeOf(warehouse, 3), rng, {});
        for (int r = 0; r < bill.lineCount(); ++r) {
            const Decimal book = bill.lineDecimal(r, QStringLiteral("SL"));
            // The counted XSL is the book SL moved by -2 to +2, so a difference of zero is
            // possible.
            bill.setLineDecimal(r, QStringLiteral("XSL"), book + Decimal(int(rng.bounded(5)) - 2));
        }
        bill.postLine();
    });
}

bool addTransfer(const QVector<QSqlRecord> &goods, const Sizes &s, int lines, QRandomGenerator &rng,
    bool audit, QString *id, QString *error)
{
    static const BillDescriptor descriptor = StockTransfer::descriptor();
    return addBill(descriptor, audit, id, error, [&](BillModel &bill) {
        const int out = randomWarehouse(s, rng);
        setWarehouse(bill, "CKBM", "CKMC", out);
        // The in warehouse is drawn independently and may be the same as the out warehouse.
        setWarehouse(bill, "DRCKBM", "DRCKMC", randomWarehouse(s, rng));
        addStockLines(bill, goods, lines, codeOf(out, 3), rng, QString::number(1 + rng.bounded(5)));
    });
}

QList<StockSource> returnAndStockSources()
{
    // A purchase return moves stock out (-1) and a sales return moves it in. A stocktaking moves
    // its YKSL. A transfer appears twice: out of CKBM and into DRCKBM.
    return {
        { QStringLiteral("THD_ZB"), QStringLiteral("THD_MX"), -1 },
        { QStringLiteral("XTD_ZB"), QStringLiteral("XTD_MX"), 1 },
        { QStringLiteral("PDD_ZB"), QStringLiteral("PDD_MX"), 1, QStringLiteral("YKSL") },
        { QStringLiteral("DBD_ZB"), QStringLiteral("DBD_MX"), -1 },
        { QStringLiteral("DBD_ZB"), QStringLiteral("DBD_MX"), 1, QStringLiteral("SL"),
            QStringLiteral("DRCKBM") },
    };
}

} // namespace YearOfShop
