/*
 * Tests the bill model on the purchase receipt's descriptor without any window: price and amount
 * rounding, open amounts, line recalculation and change signals, saving, loading, the signed
 * quantity entry, stepping bill numbers, and deleting. Most tests build a TestEnv with a fresh
 * database, insert goods with addGoods, start a receipt with startReceipt, fill lines from
 * goodsRow, and then check both the model and the RKD_ZB header and RKD_MX line rows. Tests with a
 * backend column run once per backend and skip a backend that is not available. The fault hook set
 * in save() is cleared by cleanup after every test.
 */
#include "billmodel.h"
#include "billno.h"
#include "clock.h"
#include "database.h"
#include "moneyposting.h"
#include "purchasereceiptrules.h"
#include "session.h"
#include "testenv.h"

#include <QAbstractItemModelTester>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// The bill model without its window: rounding, save, load, quick entry, number keys and the
// purchase receipt's recalculation.

namespace {

// The text must be a valid number, because the parse result is dereferenced without a check.
Decimal dec(const QString &text)
{
    return *Decimal::parse(text);
}

// The goods row of `code`, with the columns selected here, in the form fillLine is given in these
// tests.
QSqlRecord goodsRow(const QString &code)
{
    QSqlQuery q = Db::query(
        QStringLiteral("select BM,MC,TXM,XH,DW,SCCJ,JJ,LSJ,TDZ,TJF from BM_SP where BM = ?"),
        { code });
    q.next();
    return q.record();
}

// The price goes through Decimal, so it is bound as the model's decimal variant; JP gets the
// lower-cased code.
void addGoods(const QString &code, const QString &name, const char *price)
{
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP) values (?, ?, ?, "
                                    "'01', ?)"),
        { code, name, dec(QString::fromLatin1(price)).toVariant(), code.toLower() }));
}

// A purchase receipt started under a new number, supplier and warehouse set.
void startReceipt(BillModel &bill, const QString &number)
{
    // A number that has no stored header loads as NewBill; the supplier and warehouse are set on
    // that empty header.
    QCOMPARE(bill.load(number), BillModel::LoadResult::NewBill);
    bill.setHeader(QStringLiteral("GHSBM"), QStringLiteral("001"));
    bill.setHeader(QStringLiteral("GHSMC"), QStringLiteral("通用供货商"));
    bill.setHeader(QStringLiteral("CKBM"), QStringLiteral("001"));
    bill.setHeader(QStringLiteral("CKMC"), QStringLiteral("总仓库"));
}

// Lines stored in RKD_MX for bill `id`; used to see what save and remove left in the database.
int storedLines(const QString &id)
{
    return Db::scalar(QStringLiteral("select count(*) from RKD_MX where ID = ?"), { id }).toInt();
}

} // namespace

class tst_BillModel : public QObject
{
    Q_OBJECT

private slots:
    // Clears the fault hook after every test, so the hook in save() that fails "save lines" cannot
    // reach the tests after it.
    void cleanup() { Posting::setFaultInjection({}); }

    void rounding_data()
    {
        QTest::addColumn<int>("txsw");
        QTest::addColumn<QString>("listPrice");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        // Worked example: 10 x 0.9 gives a price of 9, and 9 x 3 gives 27.
        QTest::newRow("0.9 of 10 x 3 (TXSW 2)") << 2 << "10"
                                                << "0.9"
                                                << "3"
                                                << "9"
                                                << "27";
        // 1.2345 rounded half up at three decimals gives 1.235.
        QTest::newRow("half up at the third decimal (TXSW 3)") << 3 << "1.2345"
                                                               << "1"
                                                               << "1"
                                                               << "1.235"
                                                               << "1.235";
        // 2.675 becomes 2.68, so the rounding is exact decimal half up at the second place.
        QTest::newRow("half up at the second decimal (TXSW 2)") << 2 << "2.675"
                                                                << "1"
                                                                << "1"
                                                                << "2.68"
                                                                << "2.68";
        // 0.335 becomes 0.34, and quantity -1 gives -0.34: the negative amount is the positive one
        // with its sign.
        QTest::newRow("negative amount mirrors the positive one (TXSW 2)") << 2 << "0.335"
                                                                           << "1"
                                                                           << "-1"
                                                                           << "0.34"
                                                                           << "-0.34";
        // The amount comes from the rounded price: 1.001 x -3 = -3.003. The unrounded -3.0015
        // would have been rounded at the third decimal instead.
        QTest::newRow("negative amount at three decimals (TXSW 3)") << 3 << "1.0005"
                                                                    << "1"
                                                                    << "-3"
                                                                    << "1.001"
                                                                    << "-3.003";
        // 3.33 x 0.333 = 1.10889, which rounds to 1.11; then 1.11 x 2 = 2.22.
        QTest::newRow("discount to a third of a cent (TXSW 2)") << 2 << "3.33"
                                                                << "0.333"
                                                                << "2"
                                                                << "1.11"
                                                                << "2.22";
    }
    void rounding()
    {
        QFETCH(int, txsw);
        QFETCH(QString, listPrice);
        QFETCH(QString, discount);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        // The price is the list price times the discount, rounded at txsw decimals; the amount is
        // that rounded price times the quantity.
        const auto r
            = PurchaseReceipt::afterDiscount(dec(listPrice), dec(discount), dec(quantity), txsw);
        QCOMPARE(r.price.toString(), price);
        QCOMPARE(r.amount.toString(), amount);
    }

    void amountAtTwoDecimals_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        // Here the amount is always at two decimals, whatever the price's decimals: 1.005 becomes
        // 1.01, 3 x 1.235 = 3.705 becomes 3.71, -3 x 1.005 = -3.015 becomes -3.02, and zero prints
        // as "0".
        QTest::newRow("1.005 x 1") << "1"
                                   << "1.005"
                                   << "1.01";
        QTest::newRow("three-decimal price x 3") << "3"
                                                 << "1.235"
                                                 << "3.71";
        QTest::newRow("return line -3 x 1.005") << "-3"
                                                << "1.005"
                                                << "-3.02";
        QTest::newRow("zero") << "0"
                              << "9.99"
                              << "0";
    }
    void amountAtTwoDecimals()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        QCOMPARE(PurchaseReceipt::amountAfterQuantityOrPrice(dec(quantity), dec(price)).toString(),
            amount);
    }

    void openAmount_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("paid"); // empty: nothing paid
        QTest::addColumn<QString>("settled"); // HK
        QTest::addColumn<QString>("open");
        // Open amount = total - paid - settled, never below 0. For example, 100 - 30 - 50 = 20,
        // while 100 - 120 gives 0. Nothing paid counts as 0.
        QTest::newRow("nothing paid") << "100" << "" << "0" << "100";
        QTest::newRow("part paid") << "100" << "30" << "0" << "70";
        QTest::newRow("all paid") << "100" << "100" << "0" << "0";
        QTest::newRow("overpaid is 0, never negative") << "100" << "120" << "0" << "0";
        QTest::newRow("empty total") << "0" << "" << "0" << "0";
        QTest::newRow("settled later by payments") << "80" << "0" << "80" << "0";
        QTest::newRow("paid in part, the rest settled in part") << "100" << "30" << "50" << "20";
        QTest::newRow("nothing paid, settled in part") << "100" << "" << "40" << "60";
    }
    void openAmount()
    {
        QFETCH(QString, total);
        QFETCH(QString, paid);
        QFETCH(QString, settled);
        QFETCH(QString, open);
        // Empty text in the paid column becomes std::nullopt here, and a null QVariant in the
        // header overload below.
        QCOMPARE(MoneyPosting::openAmount(dec(total),
                     paid.isEmpty() ? std::nullopt : std::optional<Decimal>(dec(paid)), dec(settled))
                     .toString(),
            open);
        // The same from a header's values, where nothing paid is Null.
        QCOMPARE(MoneyPosting::openAmount(dec(total).toVariant(),
                     paid.isEmpty() ? QVariant() : dec(paid).toVariant(), dec(settled).toVariant())
                     .toString(),
            open);
    }

    void lineRecalculation_data()
    {
        QTest::addColumn<int>("txsw");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        // The goods cost 10 and the line starts with quantity 3.
        QTest::newRow("ZK 0.9") << 2 << "ZK"
                                << "0.9"
                                << "9"
                                << "27";
        QTest::newRow("SL 2.5") << 2 << "SL"
                                << "2.5"
                                << "10"
                                << "25";
        QTest::newRow("DJ 3.333") << 3 << "DJ"
                                  << "3.333"
                                  << "3.333"
                                  << "10";
        QTest::newRow("ZK 0.3333 at TXSW 3") << 3 << "ZK"
                                             << "0.3333"
                                             << "3.333"
                                             << "9.999";
        QTest::newRow("negative SL") << 2 << "SL"
                                     << "-1.5"
                                     << "10"
                                     << "-15";
    }
    void lineRecalculation()
    {
        QFETCH(int, txsw);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        TestEnv env;
        QVERIFY(env.ok());
        // The session's price decimals stand in for this row's TXSW, read by the model when it
        // recalculates.
        currentSession->PriceDecimals = txsw;
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "10");
        BillModel bill(PurchaseReceipt::descriptor());
        startReceipt(bill, QStringLiteral("R1"));
        const int row = bill.appendLine();
        bill.fillLine(row, goodsRow(QStringLiteral("G1")), QStringLiteral("3"));
        // Filled: prices from JJ, batch blank, amount at the price decimals.
        QCOMPARE(bill.lineDecimal(row, QStringLiteral("DJ")).toString(), QStringLiteral("10"));
        QCOMPARE(bill.lineDecimal(row, QStringLiteral("ZQDJ")).toString(), QStringLiteral("10"));
        QCOMPARE(bill.lineDecimal(row, QStringLiteral("ZK")).toString(), QStringLiteral("1"));
        QCOMPARE(bill.line(row, QStringLiteral("SCPH")).toString(), QStringLiteral(" "));
        QCOMPARE(bill.lineDecimal(row, QStringLiteral("JE")).toString(), QStringLiteral("30"));
        // The typed value only changes the line; postLine afterwards is followed by the checks on
        // the totals ZJE and QK.
        bill.setLineDecimal(row, field, dec(value));
        bill.postLine();
        QCOMPARE(bill.lineDecimal(row, QStringLiteral("DJ")).toString(), price);
        QCOMPARE(bill.lineDecimal(row, QStringLiteral("JE")).toString(), amount);
        QCOMPARE(bill.headerDecimal(QStringLiteral("ZJE")).toString(), amount);
        // QK follows the amount but is 0 for a negative amount.
        QCOMPARE(bill.headerDecimal(QStringLiteral("QK")).toString(),
            dec(amount).isNegative() ? QStringLiteral("0") : amount);
    }

    // A filled line or a typed value reaches the views once, as one range, after every
    // column the change recalculated holds its final value.
    void viewsHearOfAChangeOnceWhenItIsWhole()
    {
        TestEnv env;
        QVERIFY(env.ok());
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "10");
        BillModel bill(PurchaseReceipt::descriptor());
        startReceipt(bill, QStringLiteral("R1"));
        // Checks the lines model's own rules at every change for the life of the test.
        QAbstractItemModelTester tester(
            bill.lines(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int row = bill.appendLine();
        BillLinesModel *lines = bill.lines();
        struct Heard
        {
            QModelIndex from, to;
            QString amount;
        };
        QList<Heard> heard;
        // The amount is read at the moment of each signal. A signal sent before JE was
        // recalculated would therefore record the old amount.
        connect(lines, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to) {
                heard << Heard { from, to, bill.lineDecimal(row, QStringLiteral("JE")).toString() };
            });
        // True when the range of `h` includes `field`'s column in row `r`.
        auto covers = [lines](const Heard &h, int r, const char *field) {
            const int c = lines->fieldIndex(QString::fromLatin1(field));
            return r >= h.from.row() && r <= h.to.row() && c >= h.from.column()
                && c <= h.to.column();
        };

        // Filling sets every listed column, yet exactly one signal arrives, and by then JE already
        // reads 3 x 10 = 30.
        bill.fillLine(row, goodsRow(QStringLiteral("G1")), QStringLiteral("3"));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.at(0).amount, QStringLiteral("30"));
        for (const char *f : { "ID", "SPBM", "SPMC", "SL", "DJ", "ZQDJ", "JE" })
            QVERIFY2(covers(heard.at(0), row, f), f);

        heard.clear();
        // A quantity of 4 at price 10: one signal, JE already 40.
        bill.setLineDecimal(row, QStringLiteral("SL"), dec(QStringLiteral("4")));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.at(0).amount, QStringLiteral("40"));
        QVERIFY(covers(heard.at(0), row, "SL"));
        QVERIFY(covers(heard.at(0), row, "JE"));

        // Typed into the grid: the same.
        heard.clear();
        // setData on the lines model, as a grid's editor would call it; 2.5 x 4 = 10.
        QVERIFY(lines->setData(
            lines->index(row, lines->fieldIndex(QStringLiteral("DJ"))), QStringLiteral("2.5")));
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.at(0).amount, QStringLiteral("10"));
        QVERIFY(covers(heard.at(0), row, "JE"));
    }

    void save_data()
    {
        // One row per backend.
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void save()
    {
        QFETCH(int, backend);
        // Skips this row when its backend is not available.
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2.5");
        addGoods(QStringLiteral("G2"), QStringLiteral("面粉"), "4");
        BillModel bill(PurchaseReceipt::descriptor());
        QAbstractItemModelTester tester(
            bill.lines(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString number = NextBillNumber(QStringLiteral("RKD"));
        startReceipt(bill, number);
        // Three lines are appended and the middle one stays empty, so only two are saved. ZJE = 2
        // x 2.5 + 1 x 4 = 9, with G2 filled without a quantity.
        bill.fillLine(bill.appendLine(), goodsRow(QStringLiteral("G1")), QStringLiteral("2"));
        bill.appendLine(); // picker cancelled: an empty line
        bill.fillLine(bill.appendLine(), goodsRow(QStringLiteral("G2")));
        QString error;
        QVERIFY2(bill.save(&error), qPrintable(error));
        QCOMPARE(bill.lineCount(), 2);
        QCOMPARE(storedLines(number), 2);
        QCOMPARE(Decimal::fromVariant(
                     Db::scalar(QStringLiteral("select ZJE from RKD_ZB where ID = ?"), { number }))
                     .toString(),
            QStringLiteral("9"));
        // A saved, not yet audited bill has SH 'F'.
        QCOMPARE(
            Db::scalar(QStringLiteral("select SH from RKD_ZB where ID = ?"), { number }).toString(),
            QStringLiteral("F"));
        // Paid and settled amounts are stored as 0, not Null.
        QCOMPARE(
            Db::scalar(QStringLiteral("select SF from RKD_ZB where ID = ?"), { number }).isNull(),
            false);
        // The counter moved once: the next proposal is a new number, and a second save of
        // the same bill does not move it again.
        const QString next = NextBillNumber(QStringLiteral("RKD"));
        // Saving took a number from the counter. A second save of the same bill leaves the next
        // proposal as it is and stores no second header.
        QVERIFY(next != number);
        QVERIFY(bill.save(&error));
        QCOMPARE(NextBillNumber(QStringLiteral("RKD")), next);
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_ZB")).toInt(), 1);

        // A failure while the lines are written leaves nothing of a new bill.
        BillModel other(PurchaseReceipt::descriptor());
        startReceipt(other, next);
        other.fillLine(other.appendLine(), goodsRow(QStringLiteral("G1")));
        // The hook fails only the step "save lines", with this message; an empty string lets every
        // other step go on.
        Posting::setFaultInjection([](const QString &step) {
            return step == QLatin1String("save lines") ? QStringLiteral("写入失败") : QString();
        });
        QVERIFY(!other.save(&error));
        QCOMPARE(error, QStringLiteral("写入失败"));
        // Neither the header nor the lines of the failed new bill remain, and the counter still
        // proposes the same number.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_ZB where ID = ?"), { next })
                     .toInt(),
            0);
        QCOMPARE(storedLines(next), 0);
        QCOMPARE(NextBillNumber(QStringLiteral("RKD")), next);
        // ... and of an existing bill its stored lines stay as they were.
        bill.fillLine(bill.appendLine(), goodsRow(QStringLiteral("G2")));
        QVERIFY(!bill.save(&error));
        QCOMPARE(storedLines(number), 2);
    }

    void numberTakenMeanwhile_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Two models start under the same proposed number. `other` saves first with 5 x 2 = 10, and
    // `bill` then saves under the proposal stepped by one.
    void numberTakenMeanwhile()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        BillModel bill(PurchaseReceipt::descriptor());
        const QString proposed = NextBillNumber(QStringLiteral("RKD"));
        startReceipt(bill, proposed);
        bill.fillLine(bill.appendLine(), goodsRow(QStringLiteral("G1")));
        // Another PC saves its bill under the same proposal first.
        BillModel other(PurchaseReceipt::descriptor());
        startReceipt(other, proposed);
        other.fillLine(other.appendLine(), goodsRow(QStringLiteral("G1")), QStringLiteral("5"));
        QString error;
        QVERIFY(other.save(&error));
        QVERIFY2(bill.save(&error), qPrintable(error));
        QCOMPARE(bill.id(), *BillModel::steppedNumber(proposed, 1));
        // Nothing of the other bill was written over.
        QCOMPARE(
            Decimal::fromVariant(
                Db::scalar(QStringLiteral("select ZJE from RKD_ZB where ID = ?"), { proposed }))
                .toString(),
            QStringLiteral("10"));
        QCOMPARE(storedLines(proposed), 1);
        QCOMPARE(storedLines(bill.id()), 1);
        // The counter moved past the stepped number, so it is not proposed again.
        QVERIFY(NextBillNumber(QStringLiteral("RKD")) != bill.id());
    }

    // ZJE is 5 x 2 = 10, posted by the audit.
    void savingAnAuditedBillKeepsWhatWasPosted()
    {
        TestEnv env;
        QVERIFY(env.ok());
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        BillModel bill(PurchaseReceipt::descriptor());
        const QString id = NextBillNumber(QStringLiteral("RKD"));
        startReceipt(bill, id);
        bill.fillLine(bill.appendLine(), goodsRow(QStringLiteral("G1")), QStringLiteral("5"));
        QString error;
        QVERIFY(bill.save(&error));
        QVERIFY(bill.post(Posting::Action::Audit).ok);
        // Memo and handler may change on an audited bill; what the posting used may not.
        bill.setHeader(QStringLiteral("BZ"), QStringLiteral("补记"));
        // SF and CKBM are changed in the model, but the save stores 0 and '001'; only BZ is taken.
        bill.setHeader(QStringLiteral("SF"), 10);
        bill.setHeader(QStringLiteral("CKBM"), QStringLiteral("002"));
        QVERIFY2(bill.save(&error), qPrintable(error));
        QSqlQuery q = Db::query(
            QStringLiteral("select BZ, SF, CKBM, ZJE from RKD_ZB where ID = ?"), { id });
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("补记"));
        QCOMPARE(Decimal::fromVariant(q.value(1)).toString(), QStringLiteral("0"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("001"));
        QCOMPARE(Decimal::fromVariant(q.value(3)).toString(), QStringLiteral("10"));
        QCOMPARE(storedLines(id), 1);
        // The un-audit takes back exactly the audit's supplier amounts.
        QVERIFY(bill.post(Posting::Action::Unaudit).ok);
        // After the un-audit, supplier 001's ZHQK is back to 0.
        QCOMPARE(Decimal::fromVariant(
                     Db::scalar(QStringLiteral("select ZHQK from BM_GHS where BM = '001'")))
                     .toString(),
            QStringLiteral("0"));
    }

    // Each case runs on both backends. A line count of -1 inserts no header at all. SH Null and
    // 'F' load as not audited; 'T' and empty text load as audited.
    void load_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<int>("lines");
        QTest::addColumn<QVariant>("sh");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("audited");
        for (const auto &[name, b] : { std::pair { "sqlite", TestEnv::SQLite },
                 std::pair { "postgres", TestEnv::Postgres } }) {
            const int backend = int(b);
            QTest::addRow("%s: lines, SH Null", name)
                << backend << 2 << QVariant() << int(BillModel::LoadResult::Loaded) << false;
            QTest::addRow("%s: lines, SH F", name) << backend << 2 << QVariant(QStringLiteral("F"))
                                                   << int(BillModel::LoadResult::Loaded) << false;
            QTest::addRow("%s: lines, SH T", name) << backend << 1 << QVariant(QStringLiteral("T"))
                                                   << int(BillModel::LoadResult::Loaded) << true;
            QTest::addRow("%s: SH empty text counts as audited", name)
                << backend << 1 << QVariant(QString(QLatin1String("")))
                << int(BillModel::LoadResult::Loaded) << true;
            QTest::addRow("%s: audited without lines stays audited", name)
                << backend << 0 << QVariant(QStringLiteral("T"))
                << int(BillModel::LoadResult::LostLines) << true;
            QTest::addRow("%s: no header is a new bill", name)
                << backend << -1 << QVariant() << int(BillModel::LoadResult::NewBill) << false;
        }
    }
    void load()
    {
        QFETCH(int, backend);
        QFETCH(int, lines);
        QFETCH(QVariant, sh);
        QFETCH(int, result);
        QFETCH(bool, audited);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        const QString id = QStringLiteral("20261201000");
        if (lines >= 0) {
            QVERIFY(Db::exec(QStringLiteral("insert into RKD_ZB (ID, RQ, GHSBM, GHSMC, ZJE, SH, "
                                            "CKBM) values (?, ?, '001', 'x', 5, ?, '001')"),
                { id, Db::dialect().dateValue(QDate(2026, 1, 2)),
                    sh.isNull() ? QVariant(QMetaType(QMetaType::QString)) : sh }));
            for (int i = 0; i < lines; ++i)
                QVERIFY(Db::exec(QStringLiteral("insert into RKD_MX (ID, DJXH, SPBM, SL, JE) "
                                                "values (?, ?, 'G1', 1, 2.5)"),
                    { id, i }));
        }
        BillModel bill(PurchaseReceipt::descriptor());
        QCOMPARE(int(bill.load(id)), result);
        QCOMPARE(bill.isAudited(), audited);
        // No header gives no lines, hence qMax.
        QCOMPARE(bill.lineCount(), qMax(lines, 0));
        QCOMPARE(bill.isNewBill(), lines < 0);
        // A new bill takes Clock::today(); a loaded one keeps its stored date.
        QCOMPARE(bill.header(QStringLiteral("RQ")).toDate(),
            lines < 0 ? Clock::today() : QDate(2026, 1, 2));
        // Column 2 of the first line is editable only when a line exists and the bill is not
        // audited.
        QCOMPARE(bill.lines()->flags(bill.lines()->index(0, 2)).testFlag(Qt::ItemIsEditable),
            lines > 0 && !audited);
    }

    void quickEntry_data()
    {
        QTest::addColumn<bool>("goodsOnLine");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("quantity");
        // Each case starts from quantity 3: +2 gives 5, -1 gives 2, +0.5 gives 3.5. With the text
        // cut to ten digits, +000000000012 adds 0 and leaves 3.
        QTest::newRow("+2 adds") << true << "+2" << true << "5";
        QTest::newRow("-1 subtracts") << true << "-1" << true << "2";
        QTest::newRow("+0.5 adds a half") << true << "+0.5" << true << "3.5";
        QTest::newRow("more than ten digits are cut") << true << "+000000000012" << true << "3";
        // Only a sign followed by a number on a line with goods is handled; anything else returns
        // false and leaves SL alone.
        QTest::newRow("+2 on a line without goods is a look-up") << false << "+2" << false << "";
        QTest::newRow("+abc is a look-up") << true << "+abc" << false << "3";
        QTest::newRow("a lone + is a look-up") << true << "+" << false << "3";
        QTest::newRow("2 without sign is a look-up") << true << "2" << false << "3";
    }
    void quickEntry()
    {
        QFETCH(bool, goodsOnLine);
        QFETCH(QString, text);
        QFETCH(bool, handled);
        QFETCH(QString, quantity);
        TestEnv env;
        QVERIFY(env.ok());
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        BillModel bill(PurchaseReceipt::descriptor());
        startReceipt(bill, QStringLiteral("R1"));
        const int row = bill.appendLine();
        if (goodsOnLine)
            bill.fillLine(row, goodsRow(QStringLiteral("G1")), QStringLiteral("3"));
        QCOMPARE(bill.applyQuantityEntry(row, text), handled);
        // SL is only checked on a line with goods, and ZSL only when the entry was handled.
        if (goodsOnLine)
            QCOMPARE(bill.lineDecimal(row, QStringLiteral("SL")).toString(), quantity);
        if (handled)
            QCOMPARE(bill.headerDecimal(QStringLiteral("ZSL")).toString(), quantity);
    }

    void steppedNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected"); // empty: unchanged
        // Only the last five digits step. 00009 + 1 gives 00010, and 99999 + 1 wraps to 00000
        // without touching the prefix.
        QTest::newRow("up") << "2026120100000009" << 1 << "2026120100000010";
        QTest::newRow("down") << "2026120100000010" << -1 << "2026120100000009";
        QTest::newRow("up over a carry") << "2026120100099999" << 1 << "2026120100000000";
        // Below 00000, a non-digit tail, or an empty number all give no value. "12" steps to 13
        // and is padded to five digits, 00013.
        QTest::newRow("down below 00000 stays") << "2026120100000000" << -1 << "";
        QTest::newRow("tail no number stays") << "20261201000abcde" << 1 << "";
        QTest::newRow("short number") << "12" << 1 << "00013";
        QTest::newRow("empty stays") << "" << 1 << "";
    }
    void steppedNumber()
    {
        QFETCH(QString, number);
        QFETCH(int, step);
        QFETCH(QString, expected);
        const auto r = BillModel::steppedNumber(number, step);
        QCOMPARE(r.has_value(), !expected.isEmpty());
        if (r)
            QCOMPARE(*r, expected);
    }

    void deleteRefusesAudited_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // `here` is loaded before `bill` is audited, so it still holds the state from before the
    // audit.
    void deleteRefusesAudited()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY(env.ok());
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        BillModel bill(PurchaseReceipt::descriptor());
        const QString id = NextBillNumber(QStringLiteral("RKD"));
        startReceipt(bill, id);
        bill.fillLine(bill.appendLine(), goodsRow(QStringLiteral("G1")));
        QString error;
        QVERIFY(bill.save(&error));
        // Another PC audits it after it was loaded here: neither a delete nor a save of lines
        // may change it under its posting.
        BillModel here(PurchaseReceipt::descriptor());
        here.load(id);
        QVERIFY(bill.post(Posting::Action::Audit).ok);
        // The delete is refused with this message, and a save with an added line is refused too,
        // so one stored line remains.
        QVERIFY(!here.remove(&error));
        QCOMPARE(error, QStringLiteral("当前单据已“审核”不能删除！"));
        here.fillLine(here.appendLine(), goodsRow(QStringLiteral("G1")));
        QVERIFY(!here.save(&error));
        QCOMPARE(storedLines(id), 1);
        QVERIFY(!bill.remove(&error));
        // Once un-audited, the bill can be removed, and both its header and its lines are deleted.
        QVERIFY(bill.post(Posting::Action::Unaudit).ok);
        QVERIFY2(bill.remove(&error), qPrintable(error));
        QCOMPARE(storedLines(id), 0);
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_ZB")).toInt(), 0);
    }
};

QTEST_MAIN(tst_BillModel)
#include "tst_billmodel.moc"
