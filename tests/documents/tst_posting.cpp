/*
 * Exercises the posting engine with the purchase-receipt rule on SQLite and Postgres. storeReceipt
 * writes unaudited receipts straight into RKD_ZB and RKD_MX, and post() runs Posting::post with
 * options for refusing negative stock and for cost decimals. stock(), supplier() and state() then
 * read the KC_KCDTB rows of warehouse 001, the BM_GHS totals of supplier 001 and the receipt's SH
 * flag. Several tests wrap the rule's moves or otherEffects, or inject a fault, to see how
 * failures roll back and in which order the steps fail. Fault injection is global, so cleanup
 * clears it after every test.
 */
#include "database.h"
#include "posting.h"
#include "purchasereceiptrules.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QTest>

// The posting engine on stored purchase receipts, on both databases.

namespace {

// Parses literal text into a Decimal. The result is dereferenced without a check, so only valid
// numbers may be passed.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromUtf8(text));
}

// One receipt line as text: goods code, batch, expiry in yyyy-MM-dd form, and quantity and amount
// as decimals.
struct Line
{
    const char *goods;
    const char *batch; // nullptr: Null
    const char *expiry; // nullptr: none
    const char *quantity;
    const char *amount;
};

// Writes an unaudited receipt (SH 'F') for supplier 001 with ZJE as total and HK 0. SF is paid, or
// Null when paid is nullptr. The warehouse defaults to 001, and an empty one gives a bill the
// audit refuses. Lines are numbered from 1 in DJXH, in list order.
void storeReceipt(const QString &id, const QList<Line> &lines, const char *total, const char *paid,
    const QString &warehouse = QStringLiteral("001"))
{
    QVERIFY(Db::exec(QStringLiteral("insert into RKD_ZB (ID, RQ, GHSBM, GHSMC, ZJE, SF, SH, CKBM, "
                                    "CKMC, HK) values (?, ?, '001', '通用供货商', ?, ?, 'F', ?, "
                                    "'总仓库', 0)"),
        { id, Db::dialect().dateValue(QDate(2026, 12, 1)), dec(total).toVariant(),
            paid ? dec(paid).toVariant() : QVariant(), warehouse }));
    int n = 0;
    // Goods repeated across lines or receipts are inserted only once, because on conflict do
    // nothing skips a code already stored, on both backends.
    for (const Line &l : lines) {
        // The goods the line names (an audit refuses goods that are not there).
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC) values (?, ?) on conflict "
                                        "do nothing"),
            { QString::fromUtf8(l.goods), QString::fromUtf8(l.goods) }));
        // Batch and expiry go in as Null when the Line leaves them nullptr; the expiry goes
        // through the dialect's dateValue, as the header date does.
        QVERIFY(Db::exec(QStringLiteral("insert into RKD_MX (ID, DJXH, SPBM, SCPH, YXQZ, SL, JE) "
                                        "values (?, ?, ?, ?, ?, ?, ?)"),
            { id, ++n, QString::fromUtf8(l.goods),
                l.batch ? QVariant(QString::fromUtf8(l.batch)) : QVariant(),
                l.expiry ? Db::dialect().dateValue(
                    QDate::fromString(QString::fromLatin1(l.expiry), QStringLiteral("yyyy-MM-dd")))
                         : QVariant(),
                dec(l.quantity).toVariant(), dec(l.amount).toVariant() }));
    }
}

// rows counts the matching KC_KCDTB rows; the other fields hold the last row read and stay empty
// when none matched.
struct Stock
{
    int rows = 0;
    QString quantity, amount, cost, expiry;
};

// Reads stock for one goods code and batch in warehouse 001; the default batch is a single space,
// the blank batch. Decimals print without trailing zeros, such as "5" or "19.5".
Stock stock(const QString &goods, const QString &batch = QStringLiteral(" "))
{
    QSqlQuery q = Db::query(QStringLiteral("select KCSL, KCJE, CBJJ, YXQZ from KC_KCDTB where "
                                           "CKBM = '001' and SPBM = ? and SCPH = ?"),
        { goods, batch });
    Stock s;
    while (q.next()) {
        ++s.rows;
        s.quantity = Decimal::fromVariant(q.value(0)).toString();
        s.amount = Decimal::fromVariant(q.value(1)).toString();
        s.cost = Decimal::fromVariant(q.value(2)).toString();
        // Returns the expiry as ISO text; the checks expect empty text for a row without an
        // expiry.
        s.expiry = Posting::storedDate(q.value(3)).toString(Qt::ISODate);
    }
    return s;
}

// LJJE and ZHQK of supplier 001. In roundTrip, LJJE grows by the receipt total and ZHQK by the
// total less the amount paid.
QPair<QString, QString> supplier()
{
    QSqlQuery q = Db::query(QStringLiteral("select LJJE, ZHQK from BM_GHS where BM = '001'"));
    q.next();
    return { Decimal::fromVariant(q.value(0)).toString(),
        Decimal::fromVariant(q.value(1)).toString() };
}

// The receipt's SH: 'T' once audited and 'F' otherwise, as the tests check.
QString state(const QString &id)
{
    return Db::scalar(QStringLiteral("select SH from RKD_ZB where ID = ?"), { id }).toString();
}

// nofkc sets Options::refuseNegative and decimals sets costDecimals. By default, negative stock is
// not refused and cost has two decimals.
Posting::Result post(
    const QString &id, Posting::Action action, bool nofkc = false, int decimals = 2)
{
    Posting::Options o;
    o.refuseNegative = nofkc;
    o.costDecimals = decimals;
    return Posting::post(PurchaseReceipt::postingRule(), id, action, o);
}

} // namespace

class tst_Posting : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test, including one that failed before clearing its fault.
    void cleanup() { Posting::setFaultInjection({}); }

    void roundTrip_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void roundTrip()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));

        // Stock that was there before, so the round trip must land back on it exactly.
        QVERIFY(Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, "
                                        "CBJJ, JCSL) values ('001', 'G1', ' ', 2, 7, 3.5, 0)")));
        // The supplier starts with LJJE 10 and ZHQK 5.
        QVERIFY(Db::exec(QStringLiteral("update BM_GHS set LJJE = 10, ZHQK = 5 where BM = '001'")));
        // G1 3 for 12.5 goes onto the existing blank batch and G2 1.5 for 3.33 has a Null batch;
        // the total is 15.83, of which 5 is paid.
        storeReceipt(QStringLiteral("R1"),
            { { "G1", " ", nullptr, "3", "12.5" }, { "G2", nullptr, nullptr, "1.5", "3.33" } },
            "15.83", "5");

        const Posting::Result r = post(QStringLiteral("R1"), Posting::Action::Audit);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.message(), QStringLiteral("审核通过成功！"));
        QCOMPARE(state(QStringLiteral("R1")), QStringLiteral("T"));
        Stock g1 = stock(QStringLiteral("G1"));
        // G1: 2 + 3 = 5 units, 7 + 12.5 = 19.5 in amount, cost 19.5 / 5 = 3.9.
        QCOMPARE(g1.quantity, QStringLiteral("5"));
        QCOMPARE(g1.amount, QStringLiteral("19.5"));
        QCOMPARE(g1.cost, QStringLiteral("3.9"));
        // A Null batch posts to the blank batch: one row per goods.
        Stock g2 = stock(QStringLiteral("G2"));
        QCOMPARE(g2.rows, 1);
        QCOMPARE(g2.quantity, QStringLiteral("1.5"));
        // G2's cost is 3.33 / 1.5 = 2.22.
        QCOMPARE(g2.cost, QStringLiteral("2.22"));
        // LJJE 10 + 15.83 = 25.83; ZHQK 5 + (15.83 - 5) = 15.83.
        QCOMPARE(supplier(), qMakePair(QStringLiteral("25.83"), QStringLiteral("15.83")));

        // A later payment settles it: the un-audit is refused and nothing moves ...
        QVERIFY(Db::exec(QStringLiteral("update RKD_ZB set QK = 0, HK = 10.83 where ID = 'R1'")));
        const Posting::Result refused = post(QStringLiteral("R1"), Posting::Action::Unaudit);
        QVERIFY(!refused.ok);
        // The refusal names the 10.83 paid since.
        QVERIFY2(refused.error.contains(QStringLiteral("10.83")), qPrintable(refused.error));
        QCOMPARE(state(QStringLiteral("R1")), QStringLiteral("T"));
        QCOMPARE(stock(QStringLiteral("G1")).quantity, QStringLiteral("5"));
        QCOMPARE(supplier(), qMakePair(QStringLiteral("25.83"), QStringLiteral("15.83")));
        // ... until the payment is cancelled; then it takes back what the audit posted.
        QVERIFY(Db::exec(QStringLiteral("update RKD_ZB set QK = 10.83, HK = 0 where ID = 'R1'")));
        const Posting::Result u = post(QStringLiteral("R1"), Posting::Action::Unaudit);
        QVERIFY2(u.ok, qPrintable(u.error));
        QCOMPARE(u.message(), QStringLiteral("取消审核成功！"));
        QCOMPARE(state(QStringLiteral("R1")), QStringLiteral("F"));
        g1 = stock(QStringLiteral("G1"));
        // G1 is back to exactly 2 units, 7 in amount and a cost of 3.5.
        QCOMPARE(g1.quantity, QStringLiteral("2"));
        QCOMPARE(g1.amount, QStringLiteral("7"));
        QCOMPARE(g1.cost, QStringLiteral("3.5"));
        g2 = stock(QStringLiteral("G2"));
        QCOMPARE(g2.quantity, QStringLiteral("0"));
        QCOMPARE(g2.amount, QStringLiteral("0"));
        // Quantity 0 keeps the last average cost.
        QCOMPARE(g2.cost, QStringLiteral("2.22"));
        // The supplier is back to 10 and 5.
        QCOMPARE(supplier(), qMakePair(QStringLiteral("10"), QStringLiteral("5")));
    }

    void claimOnlyFromShownState_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void claimOnlyFromShownState()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        storeReceipt(QStringLiteral("R1"), { { "G1", " ", nullptr, "1", "2" } }, "2", nullptr);
        // The audit moves 1 unit of G1.
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Audit).ok);
        // Another PC audited it already: nothing moves twice.
        const Posting::Result again = post(QStringLiteral("R1"), Posting::Action::Audit);
        QVERIFY(!again.ok);
        // A bill whose stored state is not the one the action starts from is reported as claimed
        // elsewhere, and stock stays at 1.
        QVERIFY(again.claimedElsewhere);
        QVERIFY(again.message().startsWith(QStringLiteral("审核通过失败！该单据已经审核")));
        QCOMPARE(stock(QStringLiteral("G1")).quantity, QStringLiteral("1"));
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Unaudit).ok);
        const Posting::Result twice = post(QStringLiteral("R1"), Posting::Action::Unaudit);
        // A second unaudit is refused the same way; stock stays at the 0 the first one left.
        QVERIFY(twice.claimedElsewhere);
        QCOMPARE(stock(QStringLiteral("G1")).quantity, QStringLiteral("0"));
        // An ID with no stored receipt fails.
        QVERIFY(!post(QStringLiteral("nobill"), Posting::Action::Audit).ok);
        // A bill without a warehouse posts nothing.
        storeReceipt(
            QStringLiteral("R2"), { { "G1", " ", nullptr, "1", "2" } }, "2", nullptr, QString());
        // A receipt without a warehouse is refused with its own message and left unaudited.
        const Posting::Result noWarehouse = post(QStringLiteral("R2"), Posting::Action::Audit);
        QCOMPARE(noWarehouse.message(), QStringLiteral("审核通过失败！请先选择仓库！"));
        QCOMPARE(state(QStringLiteral("R2")), QStringLiteral("F"));
    }

    void failureLeavesNothing_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<QString>("step");
        for (const auto &[name, backend] : { std::pair { "sqlite", TestEnv::SQLite },
                 std::pair { "postgres", TestEnv::Postgres } }) {
            // One row per step name the engine hands to the fault hook: claim, stock and effects.
            for (const char *step : { "claim", "stock", "effects" }) {
                QTest::addRow("%s %s", name, step) << int(backend) << QString::fromLatin1(step);
            }
        }
    }
    void failureLeavesNothing()
    {
        QFETCH(int, backend);
        QFETCH(QString, step);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        storeReceipt(QStringLiteral("R1"), { { "G1", " ", nullptr, "4", "8" } }, "8", nullptr);
        // The hook receives each step's name and returns error text only for the chosen step; an
        // empty string lets a step go on.
        Posting::setFaultInjection([step](const QString &s) {
            return s == step ? QStringLiteral("磁盘已满") : QString();
        });
        const Posting::Result r = post(QStringLiteral("R1"), Posting::Action::Audit);
        QVERIFY(!r.ok);
        // The injected text follows the audit failure prefix.
        QCOMPARE(r.message(), QStringLiteral("审核通过失败！磁盘已满"));
        // Whichever step fails, nothing earlier survives: the receipt is unaudited, there is no
        // stock row and the supplier is at 0 and 0.
        QCOMPARE(state(QStringLiteral("R1")), QStringLiteral("F"));
        QCOMPARE(stock(QStringLiteral("G1")).rows, 0);
        QCOMPARE(supplier(), qMakePair(QStringLiteral("0"), QStringLiteral("0")));
        // The connection is usable afterwards and the audit goes through without the fault.
        Posting::setFaultInjection({});
        // A plain audit afterwards moves all 4 units.
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Audit).ok);
        QCOMPARE(stock(QStringLiteral("G1")).quantity, QStringLiteral("4"));
    }

    void keyMatching_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void keyMatching()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        // Four lines in two pairs that differ in letter case: a01 on the blank batch with A01 on
        // an empty batch, and B01 on P1 with b01 on p1.
        storeReceipt(QStringLiteral("R1"),
            { { "a01", " ", "2027-01-31", "1", "1" }, { "A01", "", "2027-02-28", "2", "2" },
                { "B01", "P1", "2027-03-31", "1", "5" }, { "b01", "p1", nullptr, "1", "5" } },
            "13", nullptr);
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Audit).ok);
        // Only two stock rows: codes and batches match whatever their letter case, and the empty
        // batch lands on the blank one.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 2);
        const Stock a = stock(QStringLiteral("A01"));
        // 1 + 2 = 3 on the blank batch, which keeps no expiry although both lines carried one.
        QCOMPARE(a.quantity, QStringLiteral("3"));
        // The blank batch never takes an expiry date; a real batch does.
        QCOMPARE(a.expiry, QString());
        // The row is found as b01 with P1 here and as B01 with p1 below. 1 + 1 = 2, and the dated
        // line's expiry stays although the other line has none.
        const Stock b = stock(QStringLiteral("b01"), QStringLiteral("P1"));
        QCOMPARE(b.quantity, QStringLiteral("2"));
        QCOMPARE(b.expiry, QStringLiteral("2027-03-31"));
        // The un-audit copies the expiry too.
        QVERIFY(Db::exec(QStringLiteral("update KC_KCDTB set YXQZ = null")));
        // With the expiry cleared by hand, the unaudit writes the line's date back onto the P1
        // row.
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Unaudit).ok);
        QCOMPARE(stock(QStringLiteral("B01"), QStringLiteral("p1")).expiry,
            QStringLiteral("2027-03-31"));
    }

    void negativeStock_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<bool>("nofkc");
        QTest::addColumn<int>("warnings");
        for (const auto &[name, backend] : { std::pair { "sqlite", TestEnv::SQLite },
                 std::pair { "postgres", TestEnv::Postgres } }) {
            // With refuseNegative off, the unaudit goes below zero silently; with it on, it warns
            // once and still completes.
            QTest::addRow("%s NOFKC F: silent", name) << int(backend) << false << 0;
            QTest::addRow("%s NOFKC T: warns and completes", name) << int(backend) << true << 1;
        }
    }
    void negativeStock()
    {
        QFETCH(int, backend);
        QFETCH(bool, nofkc);
        QFETCH(int, warnings);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        storeReceipt(QStringLiteral("R1"),
            { { "G1", " ", nullptr, "5", "10" }, { "G2", " ", nullptr, "1", "1" } }, "11", nullptr);
        // The audit adds G1 5 for 10 and G2 1 for 1.
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Audit, nofkc).ok);
        // Goods sold since: the un-audit takes G1 below zero.
        QVERIFY(
            Db::exec(QStringLiteral("update KC_KCDTB set KCSL = 2, KCJE = 4 where SPBM = 'G1'")));
        // The unaudit takes 5 from the 2 left: 2 - 5 = -3 units, and 4 - 10 = -6 in amount.
        const Posting::Result r = post(QStringLiteral("R1"), Posting::Action::Unaudit, nofkc);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.warnings.size(), warnings);
        if (warnings)
            QCOMPARE(r.warnings.first(), QStringLiteral("当前行数量不足，销售库存为负！"));
        const Stock g1 = stock(QStringLiteral("G1"));
        QCOMPARE(g1.quantity, QStringLiteral("-3"));
        // The cost reads 2, which is both the audit's 10 / 5 and -6 / -3.
        QCOMPARE(g1.cost, QStringLiteral("2"));

        // A bill kind that refuses rolls everything back with its text.
        Posting::PostingRule refusing = PurchaseReceipt::postingRule();
        // Wraps a copy of the rule's move function: every move is negated and marked to refuse
        // negative stock with the engine's refusal text.
        const auto moves = refusing.moves;
        refusing.moves = [moves](const Posting::StoredBill &b) {
            auto m = moves(b);
            for (auto &x : m) {
                x.quantity = -x.quantity;
                x.negative = Posting::NegativeStock::Refuse;
                x.negativeMessage = Posting::negativeRefusal;
            }
            return m;
        };
        Posting::Options o;
        o.refuseNegative = nofkc;
        // Audits R1, now unaudited, with negated moves: G1 -3 - 5 = -8 and G2 0 - 1 = -1. The
        // result follows refuseNegative: with it off the audit passes anyway, with it on it fails.
        const Posting::Result s
            = Posting::post(refusing, QStringLiteral("R1"), Posting::Action::Audit, o);
        QCOMPARE(s.ok, !nofkc);
        // On refusal, G1 stays at -3 and R1 stays unaudited.
        if (nofkc) {
            QCOMPARE(
                s.message(), QStringLiteral("审核通过失败！当前行数量不足，操作后库存将为负！"));
            QCOMPARE(stock(QStringLiteral("G1")).quantity, QStringLiteral("-3"));
            QCOMPARE(state(QStringLiteral("R1")), QStringLiteral("F"));
        }
    }

    void costDecimals_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("cost");
        for (const auto &[name, backend] : { std::pair { "sqlite", TestEnv::SQLite },
                 std::pair { "postgres", TestEnv::Postgres } }) {
            // G1 is 3 for 10, so the cost is 10 / 3 rounded to the option's decimals.
            QTest::addRow("%s TXSW 2", name) << int(backend) << 2 << QStringLiteral("3.33");
            QTest::addRow("%s TXSW 3", name) << int(backend) << 3 << QStringLiteral("3.333");
        }
    }
    void costDecimals()
    {
        QFETCH(int, backend);
        QFETCH(int, decimals);
        QFETCH(QString, cost);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        // Two lines: the server moves both rows in one statement.
        storeReceipt(QStringLiteral("R1"),
            { { "G1", " ", nullptr, "3", "10" }, { "G2", " ", nullptr, "3", "20" } }, "30",
            nullptr);
        // The audit runs with the row's decimals passed as costDecimals.
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Audit, false, decimals).ok);
        QCOMPARE(stock(QStringLiteral("G1")).cost, cost);
        // G2 is 3 for 20: 20 / 3 = 6.666..., rounded up in the last place.
        QCOMPARE(stock(QStringLiteral("G2")).cost,
            decimals == 2 ? QStringLiteral("6.67") : QStringLiteral("6.667"));
    }

    // Many rows at once, some there before and some new, batches with expiry dates: each row
    // ends as the lines say, and the un-audit lands exactly back.
    void manyRowsInOneAudit_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void manyRowsInOneAudit()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        QList<QByteArray> goods;
        QList<Line> lines;
        for (int i = 0; i < 20; ++i)
            goods << QStringLiteral("G%1").arg(19 - i, 2, 10, QLatin1Char('0')).toUtf8();
        for (int i = 0; i < 20; ++i) {
            // Even indexes have stock before, 1 unit at 2.5. Every fourth index (i % 4 == 0) uses
            // batch B1 with an expiry; the rest use the blank batch.
            if (i % 2 == 0) {
                QVERIFY(Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, "
                                                "KCJE, CBJJ, JCSL) values ('001', ?, ?, 1, 2.5, "
                                                "2.5, 0)"),
                    { QString::fromUtf8(goods.at(i)),
                        i % 4 == 0 ? QStringLiteral("B1") : QStringLiteral(" ") }));
            }
            // Each goods gets one line of 2 for 3.01. Blank-batch lines pass Null, which must land
            // on the blank rows above.
            lines << Line { goods.at(i).constData(), i % 4 == 0 ? "B1" : nullptr,
                i % 4 == 0 ? "2027-05-31" : nullptr, "2", "3.01" };
        }
        // The total is 20 x 3.01 = 60.2.
        storeReceipt(QStringLiteral("R1"), lines, "60.2", nullptr);
        const Posting::Result r = post(QStringLiteral("R1"), Posting::Action::Audit);
        QVERIFY2(r.ok, qPrintable(r.error));
        // 10 rows existed before and 10 are new.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 20);
        for (int i = 0; i < 20; ++i) {
            const QString batch = i % 4 == 0 ? QStringLiteral("B1") : QStringLiteral(" ");
            const Stock s = stock(QString::fromUtf8(goods.at(i)), batch);
            QCOMPARE(s.rows, 1);
            // Even rows: 1 + 2 = 3, 2.5 + 3.01 = 5.51, and 5.51 / 3 = 1.8366... gives 1.84. Odd
            // rows: 2, 3.01, and 3.01 / 2 = 1.505 gives 1.51.
            QCOMPARE(s.quantity, i % 2 == 0 ? QStringLiteral("3") : QStringLiteral("2"));
            QCOMPARE(s.amount, i % 2 == 0 ? QStringLiteral("5.51") : QStringLiteral("3.01"));
            QCOMPARE(s.cost, i % 2 == 0 ? QStringLiteral("1.84") : QStringLiteral("1.51"));
            QCOMPARE(s.expiry, i % 4 == 0 ? QStringLiteral("2027-05-31") : QString());
        }
        const Posting::Result u = post(QStringLiteral("R1"), Posting::Action::Unaudit);
        QVERIFY2(u.ok, qPrintable(u.error));
        for (int i = 0; i < 20; ++i) {
            const QString batch = i % 4 == 0 ? QStringLiteral("B1") : QStringLiteral(" ");
            const Stock s = stock(QString::fromUtf8(goods.at(i)), batch);
            // The unaudit brings even rows back to 1, 2.5 and a cost of 2.5, and odd rows to 0
            // with their cost kept at 1.51.
            QCOMPARE(s.quantity, i % 2 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
            QCOMPARE(s.amount, i % 2 == 0 ? QStringLiteral("2.5") : QStringLiteral("0"));
            QCOMPARE(s.cost, i % 2 == 0 ? QStringLiteral("2.5") : QStringLiteral("1.51"));
        }
    }

    // The rule's effects come after the stock moves, also where the server sends them later:
    // a hook that reads through the connection sees the moved rows, and a statement a hook
    // leaves to be sent later fails the audit with the database's words when it fails, and
    // leaves nothing behind.
    void effectsAfterTheStock_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<bool>("failing");
        for (const auto &[name, backend] : { std::pair { "sqlite", TestEnv::SQLite },
                 std::pair { "postgres", TestEnv::Postgres } }) {
            QTest::addRow("%s reads the moved stock", name) << int(backend) << false;
            QTest::addRow("%s failing statement", name) << int(backend) << true;
        }
    }
    void effectsAfterTheStock()
    {
        QFETCH(int, backend);
        QFETCH(bool, failing);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        storeReceipt(QStringLiteral("R1"),
            { { "G1", " ", nullptr, "4", "8" }, { "G2", " ", nullptr, "1", "2" } }, "10", nullptr);
        Posting::PostingRule rule = PurchaseReceipt::postingRule();
        // The rule's own effects, called first inside the wrapper so the supplier figures still
        // change.
        const auto accounts = rule.otherEffects;
        QString seen;
        // Captures by reference; failing, accounts and seen all outlive the post call below.
        rule.otherEffects = [&](Posting::Context &context, const Posting::StoredBill &bill,
                                QString *error) {
            if (!accounts(context, bill, error))
                return false;
            // In the failing case the statement goes through context.exec, whose result and error
            // text become the hook's.
            if (failing) {
                // The supplier is there already: the key refuses a second one.
                return context.exec(QStringLiteral("insert into BM_GHS (BM, MC) values (?, ?)"),
                    { QStringLiteral("001"), QStringLiteral("重复") }, error);
            }
            // Reads through context.db(), the connection the posting runs on, so the rows the
            // stock step moved are visible.
            QSqlQuery q = Db::query(context.db(),
                QStringLiteral("select KCSL from KC_KCDTB where SPBM = ?"),
                { QStringLiteral("G1") });
            // Gives "none" when no G1 row is visible.
            seen = q.next() ? Decimal::fromVariant(q.value(0)).toString() : QStringLiteral("none");
            return true;
        };
        const Posting::Result r = Posting::post(rule, QStringLiteral("R1"), Posting::Action::Audit);
        if (!failing) {
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(seen, QStringLiteral("4"));
            // Total 10 with nothing paid, so LJJE and ZHQK both become 10.
            QCOMPARE(supplier(), qMakePair(QStringLiteral("10"), QStringLiteral("10")));
            return;
        }
        QVERIFY(!r.ok);
        // The error text comes from the database, so the test only checks that it is not empty.
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.warnings.isEmpty());
        // Everything is rolled back: unaudited, no stock rows and the supplier at 0.
        QCOMPARE(state(QStringLiteral("R1")), QStringLiteral("F"));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 0);
        QCOMPARE(supplier(), qMakePair(QStringLiteral("0"), QStringLiteral("0")));
        // The connection is usable afterwards: the plain rule audits the bill.
        QVERIFY(post(QStringLiteral("R1"), Posting::Action::Audit).ok);
        QCOMPARE(stock(QStringLiteral("G1")).quantity, QStringLiteral("4"));
    }

    // A refused stock row is the audit's failure even where the server answers it only after
    // the rule's effects ran and failed on their own: the steps fail in their order.
    void refusedStockBeforeFailedEffects_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void refusedStockBeforeFailedEffects()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        storeReceipt(QStringLiteral("R1"), { { "G1", " ", nullptr, "4", "8" } }, "8", nullptr);
        Posting::PostingRule rule = PurchaseReceipt::postingRule();
        const auto moves = rule.moves;
        // Negated moves with refusal: G1 0 - 4 = -4 is refused.
        rule.moves = [moves](const Posting::StoredBill &bill) {
            QList<Posting::StockMove> out = moves(bill);
            for (Posting::StockMove &m : out) {
                m.quantity = -m.quantity;
                m.negative = Posting::NegativeStock::Refuse;
                m.negativeMessage = Posting::negativeRefusal;
            }
            return out;
        };
        // Effects that always fail with their own text.
        rule.otherEffects = [](Posting::Context &, const Posting::StoredBill &, QString *error) {
            *error = QStringLiteral("请输入客户编码和姓名!");
            return false;
        };
        Posting::Options o;
        o.refuseNegative = true;
        const Posting::Result r
            = Posting::post(rule, QStringLiteral("R1"), Posting::Action::Audit, o);
        QVERIFY(!r.ok);
        // The stock refusal is reported, not the effects' text.
        QCOMPARE(r.error, Posting::negativeRefusal);
        QCOMPARE(state(QStringLiteral("R1")), QStringLiteral("F"));
        // Nothing is left behind.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 0);
    }

    void unauditRight_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("allowed");
        // Holding 12 allows the unaudit and 10 alone does not; 112 does not count as 12, and no
        // rights at all refuse it.
        QTest::newRow("10 and 12") << QStringLiteral("QX-10,12,") << true;
        QTest::newRow("only 10") << QStringLiteral("QX-10,") << false;
        QTest::newRow("112 is not 12") << QStringLiteral("QX-112,") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void unauditRight()
    {
        QFETCH(QString, rights);
        QFETCH(bool, allowed);
        // Uses the default TestEnv; this test has no backend column.
        TestEnv env;
        QVERIFY(env.ok());
        // The administrator "000" needs the code like everyone else; the row is read now.
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = ? where BM = '000'"), { rights }));
        // mayUnaudit takes employee 000's QXQT as just written to the database.
        QCOMPARE(Posting::mayUnaudit(QStringLiteral("000")), allowed);
    }
};

// No widgets are needed, so the engine tests run without a GUI application.
QTEST_GUILESS_MAIN(tst_Posting)
#include "tst_posting.moc"
