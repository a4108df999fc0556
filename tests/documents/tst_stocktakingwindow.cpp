/*
 * Qt Test suite that drives the stocktaking bill window end to end. Each test opens the window
 * from the main menu item "CD_PDD" on a fresh TestEnv, seeds goods and stock rows straight into
 * the database, then works the widgets and the bill model and checks prompts, lines, totals and
 * the stock table. initTestCase replaces the bill lookups once for the whole run: the stock picker
 * pops answers from stockAnswers, and a choice among matches always takes the first row. init
 * empties that queue, and cleanup destroys the main window before the environment. The helpers
 * below fix this file's warehouse as "001".
 */
#include "actions.h"
#include "billno.h"
#include "billwindow.h"
#include "database.h"
#include "inifile.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "purchasereceiptrules.h"
#include "session.h"
#include "stockbilltestsupport.h"
#include "stocktakingwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>

// The stocktaking through its window, opened from the main menu.

using namespace StockBillTest;

namespace {

// Adds a goods row whose code is also its name, with JJ 1, the given category and the lowercased
// code as JP. generate depends on the category for the order of its lines. A failed QVERIFY here
// returns only from this helper, so the calling test goes on.
void addGoods(const QString &code, const char *category = "01")
{
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP) values (?, ?, 1, ?, ?)"),
            { code, code, QString::fromLatin1(category), code.toLower() }));
}

// Forwards to the shared helper with warehouse "001" unless told otherwise. Quantity, amount and
// cost are passed as text, for example "10", "25", "2.5".
void addStock(const QString &goods, const QString &batch, const char *quantity, const char *amount,
    const char *cost, const QString &warehouse = QStringLiteral("001"))
{
    QVERIFY(StockBillTest::addStock(warehouse, goods, batch, quantity, amount, cost));
}

// Reads the stock row of warehouse "001" as "quantity amount cost", for example "10 25 2.5". The
// default batch is a single space, the same batch the tests store for goods without a batch.
QString stockRow(const QString &goods, const QString &batch = QStringLiteral(" "))
{
    return StockBillTest::stockRow(QStringLiteral("001"), goods, batch);
}

// A purchase receipt of `quantity` at `amount`, audited through its own rule (another PC's).
void receive(const QString &goods, const char *quantity, const char *amount)
{
    // The parsed value is dereferenced without a check, so both arguments must be valid decimal
    // text.
    const QVariant q = Decimal::parse(QString::fromLatin1(quantity))->toVariant();
    const QVariant a = Decimal::parse(QString::fromLatin1(amount))->toVariant();
    // Header of receipt 'R1' into warehouse '001', with ZJE and SF both set to the amount and SH
    // 'F', so it is still open for the audit below. The fixed ID allows only one such receipt per
    // test.
    QVERIFY(Db::exec(QStringLiteral("insert into RKD_ZB (ID, GHSBM, ZJE, SF, QK, CKBM, SH) values "
                                    "('R1', '001', ?, ?, 0, '001', 'F')"),
        { a, a }));
    QVERIFY(Db::exec(QStringLiteral("insert into RKD_MX (ID, DJXH, SPBM, SCPH, SL, JE) values "
                                    "('R1', 1, ?, ' ', ?, ?)"),
        { goods, q, a }));
    // Audits the receipt through the purchase receipt's posting rule, not through any window. In
    // auditRoundTrip this adds 5 at 15 to G1's row in warehouse 001.
    const Posting::Result r = Posting::post(
        PurchaseReceipt::postingRule(), QStringLiteral("R1"), Posting::Action::Audit);
    QVERIFY2(r.ok, qPrintable(r.error));
}

} // namespace

// Per-test state lives in env and form, which are created by open() and dropped by cleanup().
class tst_StocktakingWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    // Answers the stubbed stock picker hands out, one per call. An empty queue means the pick is
    // cancelled, and no test in this file fills it.
    QList<std::optional<QSqlRecord>> stockAnswers;

    // Returns null when the menu item does not open a StocktakingWindow, which every test checks
    // with QVERIFY.
    StocktakingWindow *open(TestEnv::Backend backend = TestEnv::SQLite)
    {
        return openFromMenu<StocktakingWindow>(env, form, backend, "CD_PDD");
    }
    void setNofkc(const QString &value) { StockBillTest::setNofkc(*env, value); }
    // Keys each line as "SPBM/SCPH" with the batch trimmed, so a row without a batch shows as
    // "A1/" and one with batch P9 as "A1/P9".
    QStringList lineKeys(BillWindow *w)
    {
        QStringList keys;
        for (int r = 0; r < w->bill()->lineCount(); ++r)
            keys << w->bill()->line(r, QStringLiteral("SPBM")).toString() + QLatin1Char('/')
                    + w->bill()->line(r, QStringLiteral("SCPH")).toString().trimmed();
        return keys;
    }

private slots:
    void initTestCase()
    {
        ProgramWindows::install();
        // Captures this so the stub reads the test object's stockAnswers.
        BillLookups::current().pickStockRow = [this](QWidget *, const QString &) {
            return stockAnswers.isEmpty() ? std::nullopt : stockAnswers.takeFirst();
        };
        // Whenever several entries match, index 0 is always chosen.
        BillLookups::current().chooseMatch
            = [](QWidget *, QAbstractItemModel *) { return std::optional<int>(0); };
    }
    void init() { stockAnswers.clear(); }
    void cleanup()
    {
        // The main window is reset before the environment it was started in.
        form.reset();
        env.reset();
    }

    // A fresh window shows the next PDD number and the default warehouse "总仓库". Saving it with no
    // lines is refused with a prompt.
    void opensAsNewBill()
    {
        auto *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Tpdd"));
        QCOMPARE(w->windowTitle(), QStringLiteral("盘点单"));
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), NextBillNumber(QStringLiteral("PDD")));
        QCOMPARE(child<QLineEdit>(w, "DBEdit1")->text(), QStringLiteral("总仓库"));
        QCOMPARE(child<QPushButton>(w, "BitBtn2")->text(), QStringLiteral("生 成"));
        QCOMPARE(child<QCheckBox>(w, "CheckBox3")->text(), QStringLiteral("含库存为零商品"));
        QCOMPARE(child<QPushButton>(w, "BitBtn1")->text(), QStringLiteral("选 择"));
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择您要盘点的商品！"));
        // No stepping through the numbers here.
        auto *number = child<QLineEdit>(w, "Edit_id");
        const QString first = number->text();
        // Ctrl+Up on the number field leaves the number as it was.
        QTest::keyClick(number, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(number->text(), first);
    }

    // "生 成": the warehouse's stock rows by category, code and batch; pressed again it adds
    // only rows not yet on the bill.
    void generate_data()
    {
        // Expected order is category, then code, then batch: B2 (01), A1 (02) without and with
        // batch P9, then C3 (03). C3's row below zero is still listed. Z0, at zero, is listed only
        // when the checkbox is ticked. B2's row in warehouse 002 is never listed.
        QTest::addColumn<bool>("withZero");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("without zero rows") << false << QStringList { "B2/", "A1/", "A1/P9", "C3/" };
        QTest::newRow("with zero rows")
            << true << QStringList { "B2/", "A1/", "A1/P9", "C3/", "Z0/" };
    }
    void generate()
    {
        QFETCH(bool, withZero);
        QFETCH(QStringList, lines);
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("A1"), "02");
        addGoods(QStringLiteral("B2"), "01");
        addGoods(QStringLiteral("C3"), "03");
        addGoods(QStringLiteral("Z0"), "04");
        addStock(QStringLiteral("A1"), QStringLiteral("P9"), "2", "4", "2");
        addStock(QStringLiteral("A1"), QStringLiteral(" "), "3", "6", "2");
        addStock(QStringLiteral("B2"), QStringLiteral(" "), "10", "25", "2.5");
        addStock(QStringLiteral("C3"), QStringLiteral(" "), "-1", "-3", "3");
        addStock(QStringLiteral("Z0"), QStringLiteral(" "), "0", "0", "1");
        QVERIFY(Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')")));
        addStock(QStringLiteral("B2"), QStringLiteral(" "), "7", "7", "1", QStringLiteral("002"));
        child<QCheckBox>(w, "CheckBox3")->setChecked(withZero);
        child<QPushButton>(w, "BitBtn2")->click();
        // The first line is B2 from warehouse 001 (10 at 25), not its row of 7 in warehouse 002.
        QCOMPARE(lineKeys(w), lines);
        // A line: book quantity and amount, counted = book, no difference yet.
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("SL")).toString(), QStringLiteral("10"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("XSL")).toString(), QStringLiteral("10"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("25"));
        QCOMPARE(
            w->bill()->lineDecimal(0, QStringLiteral("XJE")).toString(), QStringLiteral("2.5"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("YKSL")).toString(), QStringLiteral("0"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("YKJE")).toString(), QStringLiteral("0"));
        // Pressed again, nothing is appended twice; a row at zero is added when ticked now.
        child<QCheckBox>(w, "CheckBox3")->setChecked(true);
        // Without zero rows the first press gave four lines; this press appends only Z0. With zero
        // rows nothing is appended. Either way the bill ends with five lines.
        child<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(
            lineKeys(w), QStringList(lines) << (withZero ? QStringList() : QStringList { "Z0/" }));
        QVERIFY(w->saveClicked());
        // All five lines are stored on save.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from PDD_MX")).toInt(), 5);
    }

    // The example: book 10, counted 8 at 2.5 -> -2 / -5; the audit moves the row by exactly
    // that, also when a receipt moved it after the line was made.
    void auditRoundTrip_data()
    {
        // Each stock string is "quantity amount cost". Example row: 10 - 2 = 8 and 25 - 5 = 20 at
        // 2.5, back to 10 25 on un-audit. With the receipt the row is 15/40 before the audit, so
        // the audit gives 13/35 (35/13 = 2.69) and the un-audit gives 15/40 (40/15 = 2.67). Both
        // costs are at two decimals.
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("receiptBetween");
        QTest::addColumn<QString>("audited");
        QTest::addColumn<QString>("unaudited");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const QString db
                = b == TestEnv::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
            QTest::newRow(qPrintable(db + QStringLiteral(": the example")))
                << b << false << "8 20 2.5"
                << "10 25 2.5";
            QTest::newRow(qPrintable(db + QStringLiteral(": a receipt moved the row since")))
                << b << true << "13 35 2.69"
                << "15 40 2.67";
        }
    }
    void auditRoundTrip()
    {
        QFETCH(int, backend);
        QFETCH(bool, receiptBetween);
        QFETCH(QString, audited);
        QFETCH(QString, unaudited);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        // CBJJ at 2 decimals whatever the price decimals.
        currentSession->PriceDecimals = 3;
        addGoods(QStringLiteral("G1"));
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "10", "25", "2.5");
        typeEntry(w, QStringLiteral("G1"));
        QCOMPARE(w->bill()->lineCount(), 1);
        // Counted 8 against book 10, so after posting the line YKSL = 8 − 10 = −2 and YKJE = −2 ×
        // 2.5 = −5. The header totals ZSL and ZJE follow.
        w->bill()->setLineValue(0, QStringLiteral("XSL"), 8);
        w->bill()->postLine();
        QCOMPARE(
            w->bill()->lineDecimal(0, QStringLiteral("YKSL")).toString(), QStringLiteral("-2"));
        QCOMPARE(
            w->bill()->lineDecimal(0, QStringLiteral("YKJE")).toString(), QStringLiteral("-5"));
        QCOMPARE(w->bill()->headerDecimal(QStringLiteral("ZSL")).toString(), QStringLiteral("-2"));
        QCOMPARE(w->bill()->headerDecimal(QStringLiteral("ZJE")).toString(), QStringLiteral("-5"));
        // Changing only the price keeps the quantity difference.
        w->bill()->setLineValue(0, QStringLiteral("XJE"), 3);
        QCOMPARE(
            w->bill()->lineDecimal(0, QStringLiteral("YKJE")).toString(), QStringLiteral("-6"));
        // The price goes back to 2.5 before saving, so the audit posts −2 / −5.
        w->bill()->setLineValue(0, QStringLiteral("XJE"), 2.5);
        QVERIFY(w->saveClicked());
        // The receipt lands after the bill is saved, so the audit applies the bill's differences
        // to a row that has moved since.
        if (receiptBetween)
            receive(QStringLiteral("G1"), "5", "15");
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(QStringLiteral("G1")), audited);
        QCOMPARE(
            Db::scalar(QStringLiteral("select SH from PDD_ZB")).toString(), QStringLiteral("T"));
        // Once audited, both the generate button and the goods entry field TXMXZ are disabled. The
        // un-audit below re-enables the button.
        QVERIFY(!child<QPushButton>(w, "BitBtn2")->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "TXMXZ")->isEnabled());
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(stockRow(QStringLiteral("G1")), unaudited);
        QVERIFY(child<QPushButton>(w, "BitBtn2")->isEnabled());
    }

    // NOFKC "T" refuses a count that would leave a row below zero and rolls everything back.
    void negativeStock_data()
    {
        // refused says whether the audit must fail for that NOFKC value.
        QTest::addColumn<QString>("nofkc");
        QTest::addColumn<bool>("refused");
        QTest::newRow("NOFKC T refuses") << "T" << true;
        QTest::newRow("NOFKC F completes") << "F" << false;
    }
    void negativeStock()
    {
        QFETCH(QString, nofkc);
        QFETCH(bool, refused);
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"));
        addGoods(QStringLiteral("G2"));
        // G1 10 worth 20 at 2 and G2 1 worth 1 at 1. The counts below give differences of −10 and
        // +2.
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "10", "20", "2");
        addStock(QStringLiteral("G2"), QStringLiteral(" "), "1", "1", "1");
        child<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(w->bill()->lineCount(), 2);
        w->bill()->setLineValue(0, QStringLiteral("XSL"), 0); // G1: -10
        w->bill()->setLineValue(1, QStringLiteral("XSL"), 3); // G2: +2
        QVERIFY(w->saveClicked());
        // Sold since the count: 4 left, the loss of 10 would leave -6.
        QVERIFY(
            Db::exec(QStringLiteral("update KC_KCDTB set KCSL = 4, KCJE = 8 where SPBM = 'G1'")));
        // NOFKC is set only after the save, just before the audit.
        setNofkc(nofkc);
        child<QPushButton>(w, "BitBtn_sh")->click();
        if (refused) {
            // With "T" the whole audit is undone. G2's +2 is not applied either, SH stays F, and
            // the audit button stays enabled.
            QCOMPARE(env->prompt().lastText(),
                QStringLiteral("审核通过失败！当前行数量不足，销售库存为负！"));
            QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
            QCOMPARE(stockRow(QStringLiteral("G1")), QStringLiteral("4 8 2"));
            QCOMPARE(stockRow(QStringLiteral("G2")), QStringLiteral("1 1 1"));
            QCOMPARE(Db::scalar(QStringLiteral("select SH from PDD_ZB")).toString(),
                QStringLiteral("F"));
            QVERIFY(child<QPushButton>(w, "BitBtn_sh")->isEnabled());
        } else {
            QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
            // With "F": G1 goes to 4 − 10 = −6 and 8 − 10 × 2 = −12, and G2 to 1 + 2 = 3 and 1 + 2
            // × 1 = 3.
            QCOMPARE(stockRow(QStringLiteral("G1")), QStringLiteral("-6 -12 2"));
            QCOMPARE(stockRow(QStringLiteral("G2")), QStringLiteral("3 3 1"));
        }
    }

    // Shows how the goods entry reacts to a known code, a "+N" text, an unknown code set on a
    // line, and an empty entry.
    void goodsEntry()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"));
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "3", "6", "2");
        typeEntry(w, QStringLiteral("G1"));
        QCOMPARE(w->bill()->lineCount(), 1);
        // "+2" is no quantity entry here: it is looked up like any text.
        typeEntry(w, QStringLiteral("+2"));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("该商品不存在或已销售完！"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("SL")).toString(), QStringLiteral("3"));
        // A code typed into a line that matches nothing removes the line.
        auto *lines = w->bill()->lines();
        // The code is written straight into the lines model, so the window's lookup runs on a
        // model change, not on typed input.
        QVERIFY(lines->setData(
            lines->index(0, lines->fieldIndex(QStringLiteral("SPBM"))), QStringLiteral("nothing")));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("该商品不存在或已销售完！"));
        QCOMPARE(w->bill()->lineCount(), 0);
        // The stock picker from an empty entry; cancelled, the empty line is dropped at save.
        typeEntry(w, QString());
        QCOMPARE(w->bill()->lineCount(), 1);
        typeEntry(w, QStringLiteral("G1"));
        QVERIFY(w->saveClicked());
        // Only one detail row is stored, so the empty line was not saved.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from PDD_MX")).toInt(), 1);
    }

    // Prints a generated bill that was never saved explicitly.
    void printsTheSavedBill()
    {
        auto *w = open();
        QVERIFY(w);
        auto *sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
        addGoods(QStringLiteral("G1"));
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "3", "6", "2");
        child<QPushButton>(w, "BitBtn2")->click();
        child<QToolButton>(w, "SpeedButton6")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("打印成功"));
        // Exactly one document reaches the sink, either as a preview or as a print.
        QCOMPARE(sink->previewed.size() + sink->printed.size(), 1);
        // The detail row exists after printing, so the print saved the bill first.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from PDD_MX")).toInt(), 1);
        // Uninstalled so that later tests do not record into this sink.
        report::PrintSink::install(nullptr);
    }
};

// QTEST_MAIN builds a full application object, which these widget tests need.
QTEST_MAIN(tst_StocktakingWindow)
#include "tst_stocktakingwindow.moc"
