/*
 * Audits and un-audits bill B1 straight through Posting::post and compares whole tables as text.
 * Each test that needs a database builds its own TestEnv, seeds stock with addStock and stores B1
 * through storeBill. post picks the rule and the cost decimals for the Kind. stockRows renders
 * every KC_KCDTB row, and supplier and member render one account row each, so a table state
 * becomes one QStringList or QString comparison. difference and findGoods call
 * Stocktaking::difference and StockLines::findGoods directly, and cleanup drops the environment
 * after every row.
 */
#include "database.h"
#include "returnandstockrules.h"
#include "session.h"
#include "stockbilltestsupport.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QTest>

Q_DECLARE_METATYPE(Posting::Action)

// The posting rules of the purchase return, sales return, stocktaking and transfer, without
// windows: each audit moves stock and accounts as its bill says, each un-audit takes back
// exactly what the audit moved, also when the rows moved in between.

using StockBillTest::addStock;

namespace {

// Every stock row as "warehouse/goods/batch KCSL KCJE CBJJ", in key order.
QStringList stockRows()
{
    // Builds one line per KC_KCDTB row with the batch trimmed. A blank-batch row therefore reads
    // "001/G1/ 10 25 2.5", with the space before KCSL right after the slash. Numbers pass through
    // Decimal::fromVariant(...).toString(), so expectations are written as Decimal prints them
    // (25, 2.692, -0.83). The order by CKBM, SPBM, SCPH lets the list be compared as a whole and
    // puts warehouse 001 first.
    QStringList rows;
    QSqlQuery q
        = Db::query(QStringLiteral("select CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ from KC_KCDTB "
                                   "order by CKBM, SPBM, SCPH"));
    while (q.next())
        rows << QStringLiteral("%1/%2/%3 %4 %5 %6")
                    .arg(q.value(0).toString(), q.value(1).toString(),
                        q.value(2).toString().trimmed(),
                        Decimal::fromVariant(q.value(3)).toString(),
                        Decimal::fromVariant(q.value(4)).toString(),
                        Decimal::fromVariant(q.value(5)).toString());
    return rows;
}

// Reads the first row for code and joins every selected column as Decimal text, in select order.
// No row gives "none", so an account the setup never made still compares as text instead of
// stopping the test.
QString accountOf(const char *sql, const QString &code)
{
    QSqlQuery q = Db::query(QString::fromLatin1(sql), { code });
    if (!q.next())
        return QStringLiteral("none");
    QStringList parts;
    for (int i = 0; i < q.record().count(); ++i)
        parts << Decimal::fromVariant(q.value(i)).toString();
    return parts.join(QLatin1Char(' '));
}

// Supplier 001's LJJE and ZHQK, e.g. "-25 -15" after the purchase return of roundTrip.
QString supplier()
{
    return accountOf("select LJJE, ZHQK from BM_GHS where BM = ?", QStringLiteral("001"));
}
// Member M1's LJXF, ZJF and ZHQK; roundTrip seeds them as 100, 50 and 30, so the text before any
// bill is "100 50 30".
QString member()
{
    return accountOf("select LJXF, ZJF, ZHQK from BM_KH where BM = ?", QStringLiteral("M1"));
}

// Data rows carry a Kind as int, and the casts back to Kind rely on these enumerator values.
enum Kind { PurchaseReturnBill, SalesReturnBill, StocktakingBill, TransferBill };

// Maps a Kind to its posting rule; roundTrip also reads the SH flag from the headerTable of the
// rule returned here.
Posting::PostingRule ruleOf(Kind kind)
{
    switch (kind) {
    case PurchaseReturnBill:
        return PurchaseReturn::postingRule();
    case SalesReturnBill:
        return SalesReturn::postingRule();
    case StocktakingBill:
        return Stocktaking::postingRule();
    case TransferBill:
        return StockTransfer::postingRule();
    }
    return {};
}

// CBJJ is rounded to these decimals. The sales return and the stocktaking use their rule's own
// constant and the others use 2. That is why the transfer's out row shows -5 / 6 as -0.83 while
// the sales return row shows 34.99 / 13 as 2.692.
int costDecimalsOf(Kind kind)
{
    return kind == SalesReturnBill ? SalesReturn::costDecimals
        : kind == StocktakingBill  ? Stocktaking::costDecimals
                                   : 2;
}

// One stored bill "B1" of each kind, on goods G1 in warehouse 001.
bool storeBill(Kind kind, const QString &batch, const QString &inWarehouse)
{
    // storeBill stores each header with SH 'F', so the first post on it must be an audit. batch
    // fills the line's SCPH, inWarehouse is read only by the transfer, and the result is false as
    // soon as one insert fails. The goods insert ends in on conflict do nothing, so a second store
    // on the same database reuses G1 instead of failing on its key.
    if (!Db::exec(QStringLiteral("insert into BM_SP (BM, MC) values ('G1', '苹果') on conflict do "
                                 "nothing")))
        return false;
    switch (kind) {
    case PurchaseReturnBill:
        // 2 back at 12.50: 25, of which 10 received.
        return Db::exec(QStringLiteral("insert into THD_ZB (ID, GHSBM, ZJE, SS, QK, CKBM, SH) "
                                       "values ('B1', '001', 25, 10, 15, '001', 'F')"))
            && Db::exec(QStringLiteral("insert into THD_MX (ID, DJXH, SPBM, SCPH, SL, DJ, JE) "
                                       "values ('B1', 1, 'G1', ?, 2, 12.5, 25)"),
                { batch });
    case SalesReturnBill:
        // 3 back at 9 (purchase price 3.33): 27, 7 of it still owed to the customer.
        return Db::exec(QStringLiteral("insert into XTD_ZB (ID, KHBM, ZJE, SF, QK, JF, CKBM, SH) "
                                       "values ('B1', 'M1', 27, 20, 7, 27, '001', 'F')"))
            && Db::exec(QStringLiteral("insert into XTD_MX (ID, DJXH, SPBM, SCPH, SL, DJ, JE, JJ) "
                                       "values ('B1', 1, 'G1', ?, 3, 9, 27, 3.33)"),
                { batch });
    // The loss of 8 − 10 = −2 at 2.5 gives YKJE −5, the same figures Stocktaking::difference
    // returns for its first data row.
    case StocktakingBill:
        // Book 10, counted 8 at 2.5.
        return Db::exec(QStringLiteral("insert into PDD_ZB (ID, ZSL, ZJE, CKBM, SH) values "
                                       "('B1', -2, -5, '001', 'F')"))
            && Db::exec(QStringLiteral("insert into PDD_MX (ID, DJXH, SPBM, SCPH, SL, XSL, YKSL, "
                                       "XJE, YKJE, JE) values ('B1', 1, 'G1', ?, 10, 8, -2, 2.5, "
                                       "-5, 25)"),
                { batch });
    // 4 at 7.5 = 30 go out of 001 into inWarehouse; with inWarehouse "001" out and in are the same
    // warehouse.
    case TransferBill:
        return Db::exec(QStringLiteral("insert into DBD_ZB (ID, CKBM, DRCKBM, ZSL, ZJE, SH) values "
                                       "('B1', '001', ?, 4, 30, 'F')"),
                   { inWarehouse })
            && Db::exec(QStringLiteral("insert into DBD_MX (ID, DJXH, SPBM, SCPH, SL, DJ, JE) "
                                       "values ('B1', 1, 'G1', ?, 4, 7.5, 30)"),
                { batch });
    }
    return false;
}

// Posts B1 with the Kind's rule and cost decimals; refuseNegative changes only what happens when a
// row would go below zero, as negativeStock checks.
Posting::Result post(Kind kind, Posting::Action action, bool refuseNegative = false)
{
    Posting::Options o;
    o.costDecimals = costDecimalsOf(kind);
    o.refuseNegative = refuseNegative;
    return Posting::post(ruleOf(kind), QStringLiteral("B1"), action, o);
}

} // namespace

class tst_ReturnAndStockRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;

private slots:
    // Drops the database after every row, so each roundTrip, negativeStock or findGoods row starts
    // from its own TestEnv.
    void cleanup() { env.reset(); }

    // Each row names the backend, the bill kind, the line's batch, the transfer's in warehouse,
    // the stock rows after the audit and the account text; every row starts from 10 at 25 with
    // CBJJ 2.5 in 001, as in start below.
    void roundTrip_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("in"); // the transfer's in warehouse
        QTest::addColumn<QStringList>("audited"); // stock rows after the audit
        QTest::addColumn<QString>("account"); // supplier or member after the audit
        const QStringList start { QStringLiteral("001/G1/ 10 25 2.5") };
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const QString db
                = b == TestEnv::SQLite ? QStringLiteral("sqlite: ") : QStringLiteral("postgres: ");
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(db + QLatin1String(name)));
            };
            // 10 − 2 = 8 stay in stock, and KCJE 25 − 25 = 0 because the bill's line amount
            // leaves, not CBJJ × 2 = 5. The supplier ends at minus the bill's ZJE and QK, −25 and
            // −15.
            row("purchase return leaves at the line amount, supplier down")
                << b << int(PurchaseReturnBill) << " "
                << "" << QStringList { "001/G1/ 8 0 0" } << "-25 -15";
            // 3 come back at JJ 3.33, so KCJE 25 + 9.99 = 34.99 over 13 gives 2.6915…, kept as
            // 2.692. M1 goes from 100 50 30 to 73 23 23: LJXF and ZJF fall by the 27 of ZJE and
            // JF, and ZHQK falls by QK 7.
            row("sales return back at the purchase price, CBJJ at 3 decimals")
                << b << int(SalesReturnBill) << " "
                << "" << QStringList { "001/G1/ 13 34.99 2.692" } << "73 23 23";
            // The bill's YKSL −2 and YKJE −5 apply: 10 − 2 = 8, 25 − 5 = 20, CBJJ stays 2.5.
            row("stocktaking moves by its gain or loss")
                << b << int(StocktakingBill) << " "
                << "" << QStringList { "001/G1/ 8 20 2.5" } << "";
            // Out of 001: 10 − 4 = 6 and 25 − 30 = −5, with CBJJ −5 / 6 at 2 decimals, −0.83. Into
            // 002: a new row at the bill's 4, 30 and 7.5.
            row("transfer into a new row of another warehouse")
                << b << int(TransferBill) << " "
                << "002" << QStringList { "001/G1/ 6 -5 -0.83", "002/G1/ 4 30 7.5" } << "";
            // DRCKBM equals CKBM, so the rows after the audit are the start rows unchanged.
            row("transfer within one warehouse moves nothing") << b << int(TransferBill) << " "
                                                               << "001" << start << "";
            // A purchase return from batch P1, which has no row yet, creates one at −2 and −25
            // with CBJJ 0, while the blank-batch row keeps 10 25 2.5.
            row("a batch row keeps its batch")
                << b << int(PurchaseReturnBill) << "P1"
                << "" << QStringList { "001/G1/ 10 25 2.5", "001/G1/P1 -2 -25 0" } << "-25 -15";
        }
    }
    // Seeds the stock, snapshots the rows and both accounts, then stores and audits B1. It checks
    // the audited rows and the SH flag, un-audits, and expects the snapshot back.
    void roundTrip()
    {
        QFETCH(int, backend);
        QFETCH(int, kind);
        QFETCH(QString, batch);
        QFETCH(QString, in);
        QFETCH(QStringList, audited);
        QFETCH(QString, account);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        env = std::make_unique<TestEnv>(TestEnv::Backend(backend));
        QVERIFY(env->ok());
        // Warehouse 002 is the transfer's in warehouse; every row inserts it, so the setup is the
        // same for each kind.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')")));
        // The member starts at LJXF 100, ZJF 50 and ZHQK 30, which covers the sales return's 27
        // and 7.
        QVERIFY(Db::exec(
            QStringLiteral("insert into BM_KH (BM, MC, ZK, TSJ, LJXF, ZJF, SYJF, ZHQK, "
                           "ZHYE, DXJF) values ('M1', '张三', 1, 0, 100, 50, 50, 30, 0, 0)")));
        QVERIFY(addStock(
            QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" "), "10", "25", "2.5"));
        const QStringList before = stockRows();
        const QString supplierBefore = supplier();
        const QString memberBefore = member();
        QVERIFY(storeBill(Kind(kind), batch, in));

        Posting::Result r = post(Kind(kind), Posting::Action::Audit);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(stockRows(), audited);
        // Only the kind that touches an account is compared; the other rows carry an empty account
        // text.
        if (kind == PurchaseReturnBill)
            QCOMPARE(supplier(), account);
        if (kind == SalesReturnBill)
            QCOMPARE(member(), account);
        // The audit also sets the header's SH to "T", read from the rule's own header table.
        QCOMPARE(Db::scalar(QStringLiteral("select SH from %1 where ID = 'B1'")
                                .arg(ruleOf(Kind(kind)).headerTable))
                     .toString(),
            QStringLiteral("T"));

        r = post(Kind(kind), Posting::Action::Unaudit);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The quantities and amounts are back; a row the audit created stays, at zero.
        QStringList expected = before;
        // Un-audit returns the quantities and amounts but keeps the rows the audit created. The
        // transfer's 002 row stays with CBJJ 7.5 at zero stock, and the P1 row stays at 0 0 0.
        if (kind == TransferBill && in == QLatin1String("002"))
            expected << QStringLiteral("002/G1/ 0 0 7.5");
        if (batch == QLatin1String("P1"))
            expected << QStringLiteral("001/G1/P1 0 0 0");
        QCOMPARE(stockRows(), expected);
        // Both accounts come back, also for the kinds that never touched them.
        QCOMPARE(supplier(), supplierBefore);
        QCOMPARE(member(), memberBefore);
    }

    // Stock that moved between the audit and the un-audit stays moved: the un-audit takes back
    // only what the audit did.
    void unauditKeepsLaterMoves_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("unaudited");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const QString db
                = b == TestEnv::SQLite ? QStringLiteral("sqlite: ") : QStringLiteral("postgres: ");
            // The audit leaves 8 at 0, and the +5 and +15 make 13 at 15. The un-audit adds back
            // the 2 and 25 it took: 15 at 40, CBJJ 40 / 15 = 2.666… kept as 2.67.
            QTest::newRow(qPrintable(db + QStringLiteral("purchase return")))
                << b << int(PurchaseReturnBill) << "001/G1/ 15 40 2.67";
            // The audit leaves 13 at 34.99, and the receipt makes 18 at 49.99. The un-audit takes
            // 3 and 9.99 off: 15 at 40, CBJJ at 3 decimals 2.667.
            QTest::newRow(qPrintable(db + QStringLiteral("sales return")))
                << b << int(SalesReturnBill) << "001/G1/ 15 40 2.667";
            // 8 at 20 after the loss, 13 at 35 after the later receipt; the un-audit adds the 2
            // and 5 back: 15 at 40.
            QTest::newRow(qPrintable(db + QStringLiteral("stocktaking")))
                << b << int(StocktakingBill) << "001/G1/ 15 40 2.67";
            // 6 at −5 after the transfer out, 11 at 10 after the receipt; the un-audit returns 4
            // and 30: 15 at 40.
            QTest::newRow(qPrintable(db + QStringLiteral("transfer")))
                << b << int(TransferBill) << "001/G1/ 15 40 2.67";
        }
    }
    // Every kind is stored with in warehouse 002 and a blank batch. The check reads only the first
    // row, which order by CKBM makes the 001 row, so the transfer's 002 row is left out.
    void unauditKeepsLaterMoves()
    {
        QFETCH(int, backend);
        QFETCH(int, kind);
        QFETCH(QString, unaudited);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        env = std::make_unique<TestEnv>(TestEnv::Backend(backend));
        QVERIFY(env->ok());
        // The member has the points a sales return takes back.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZK, TSJ, ZJF, SYJF) values "
                                        "('M1', '张三', 1, 0, 50, 50)")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')")));
        QVERIFY(addStock(
            QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" "), "10", "25", "2.5"));
        QVERIFY(storeBill(Kind(kind), QStringLiteral(" "), QStringLiteral("002")));
        QVERIFY(post(Kind(kind), Posting::Action::Audit).ok);
        // Another PC receives 5 worth 15 meanwhile.
        QVERIFY(Db::exec(QStringLiteral("update KC_KCDTB set KCSL = KCSL + 5, KCJE = KCJE + 15 "
                                        "where CKBM = '001'")));
        // The un-audit reverses only its own audit's amounts on top of the later +5 and +15; it
        // does not reset the row to its state before the audit.
        QVERIFY(post(Kind(kind), Posting::Action::Unaudit).ok);
        QCOMPARE(stockRows().first(), unaudited);
    }

    // NOFKC "T": the returns to the supplier and the transfer warn and complete; the sales
    // return and the stocktaking refuse and leave everything as it was.
    void negativeStock_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<Posting::Action>("action");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("warnings");
        // Stock starts at 1 at 2, so the return of 2 would leave −1; this kind posts anyway with
        // the warning, though refuseNegative is set.
        QTest::newRow("purchase return warns")
            << int(PurchaseReturnBill) << Posting::Action::Audit << QString()
            << QStringList { Posting::negativeWarning };
        // Out of 001, 1 − 4 = −3 gives the one warning; the new 002 row at +4 gives none.
        QTest::newRow("transfer warns for the out row only")
            << int(TransferBill) << Posting::Action::Audit << QString()
            << QStringList { Posting::negativeWarning };
        // Audited first and then every row set to 0, so the un-audit's removal of 3 would go below
        // zero and is refused with negativeRefusal.
        QTest::newRow("sales return un-audit refuses")
            << int(SalesReturnBill) << Posting::Action::Unaudit << Posting::negativeRefusal
            << QStringList();
        // The loss of 2 from a stock of 1 would leave −1; the post fails and returns no warnings.
        QTest::newRow("stocktaking refuses") << int(StocktakingBill) << Posting::Action::Audit
                                             << Posting::negativeWarning << QStringList();
    }
    void negativeStock()
    {
        QFETCH(int, kind);
        QFETCH(Posting::Action, action);
        QFETCH(QString, error);
        QFETCH(QStringList, warnings);
        env = std::make_unique<TestEnv>();
        QVERIFY(env->ok());
        // The member has the points a sales return takes back.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZK, TSJ, ZJF, SYJF) values "
                                        "('M1', '张三', 1, 0, 50, 50)")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')")));
        // One unit at KCJE 2 and CBJJ 2, small enough that every bill here would take some row
        // below zero.
        QVERIFY(addStock(
            QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" "), "1", "2", "2"));
        QVERIFY(storeBill(Kind(kind), QStringLiteral(" "), QStringLiteral("002")));
        // The stocktaking's loss of 2 leaves -1 of the 1 in stock; the sales return's goods
        // are sold between its audit and its un-audit.
        if (action == Posting::Action::Unaudit) {
            // The audit adds stock, so it passes with refuseNegative set; the update then empties
            // every row, as if the goods had been sold meanwhile.
            QVERIFY(post(Kind(kind), Posting::Action::Audit, true).ok);
            QVERIFY(Db::exec(QStringLiteral("update KC_KCDTB set KCSL = 0, KCJE = 0")));
        }
        // The snapshot is taken right before the post under test, so after a refusal the rows must
        // equal it exactly.
        const QStringList before = stockRows();
        const Posting::Result r = post(Kind(kind), action, true);
        // ok exactly when no error is expected; warnings come back alongside a successful post.
        QCOMPARE(r.ok, error.isEmpty());
        QCOMPARE(r.error, error);
        QCOMPARE(r.warnings, warnings);
        if (!r.ok)
            QCOMPARE(stockRows(), before);
    }

    void difference_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        // −2 × 2.5 = −5.
        QTest::newRow("the example: loss of 2 at 2.5") << "10"
                                                       << "8"
                                                       << "2.5"
                                                       << "-2"
                                                       << "-5";
        // 4.5 − 3 = 1.5 gained; 1.5 × 1.333 = 1.9995 comes back with all four decimals.
        QTest::newRow("gain, amount not rounded") << "3"
                                                  << "4.5"
                                                  << "1.333"
                                                  << "1.5"
                                                  << "1.9995";
        // No difference: both results print as 0.
        QTest::newRow("counted as booked") << "7"
                                           << "7"
                                           << "9.99"
                                           << "0"
                                           << "0";
    }
    void difference()
    {
        QFETCH(QString, book);
        QFETCH(QString, counted);
        QFETCH(QString, cost);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        // Decimal::parse is dereferenced unchecked, so every data text must be a valid number.
        const auto d = Stocktaking::difference(
            *Decimal::parse(book), *Decimal::parse(counted), *Decimal::parse(cost));
        QCOMPARE(d.quantity.toString(), quantity);
        QCOMPARE(d.amount.toString(), amount);
    }

    // FillSP of the stock bills as NOFKC says, one row per batch, blank batch without a row.
    void findGoods_data()
    {
        QTest::addColumn<QString>("nofkc");
        QTest::addColumn<QStringList>("found");
        // With F every goods comes back. B1 has no row in 001, so its KCSL is null and it prints
        // without a number.
        QTest::newRow("F: every goods, each batch")
            << "F" << QStringList { "A1/ 3", "A1/P 0", "B1/" };
        // T keeps only rows with KCSL above 0, so A1's batch P at 0 drops out.
        QTest::newRow("T: stock above 0 only") << "T" << QStringList { "A1/ 3" };
        // A value other than F or T lists every 001 stock row, the one at 0 included, but not B1.
        QTest::newRow("other: any stock row") << "X" << QStringList { "A1/ 3", "A1/P 0" };
    }
    void findGoods()
    {
        QFETCH(QString, nofkc);
        QFETCH(QStringList, found);
        env = std::make_unique<TestEnv>();
        QVERIFY(env->ok());
        // Both goods share category 01 and use their code as name and as JP.
        for (const char *g : { "A1", "B1" })
            QVERIFY(Db::exec(
                QStringLiteral("insert into BM_SP (BM, MC, LB, JP) values (?, ?, '01', ?)"),
                { QString::fromLatin1(g), QString::fromLatin1(g), QString::fromLatin1(g) }));
        QVERIFY(addStock(
            QStringLiteral("001"), QStringLiteral("A1"), QStringLiteral(" "), "3", "3", "1"));
        QVERIFY(addStock(
            QStringLiteral("001"), QStringLiteral("A1"), QStringLiteral("P"), "0", "0", "1"));
        // B1's only stock is in warehouse 002, so a lookup in 001 finds no stock row for it.
        QVERIFY(addStock(
            QStringLiteral("002"), QStringLiteral("B1"), QStringLiteral(" "), "5", "5", "1"));
        QStringList rows;
        // Each record gives BM, its batch through StockLines::batchOf and KCSL. A null KCSL adds
        // no number, which is how goods without a stock row show.
        for (const QSqlRecord &r :
            StockLines::findGoods(QStringLiteral("1"), QStringLiteral("001"), nofkc)) {
            const QVariant q = r.value(QStringLiteral("KCSL"));
            rows << r.value(QStringLiteral("BM")).toString() + QLatin1Char('/')
                    + StockLines::batchOf(r).trimmed()
                    + (q.isNull() ? QString()
                                  : QLatin1Char(' ') + Decimal::fromVariant(q).toString());
        }
        QCOMPARE(rows, found);
    }
};

QTEST_MAIN(tst_ReturnAndStockRules)
#include "tst_returnandstockrules.moc"
