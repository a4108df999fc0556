/*
 * Drives the purchase return window, opened from the main menu entry "CD_THD", through Qt Test
 * slots. The slots cover the new bill's defaults, goods lookup under each NOFKC setting, the stock
 * picker, the audit and un-audit effects on stock and supplier rows, validation of typed amounts,
 * returns that drive stock negative, supplier checks and printing. A file-scope Script answers the
 * two BillLookups hooks. initTestCase installs lambdas that pop queued answers and log each call,
 * and init resets the script before every test. Helpers insert goods and stock rows and read stock
 * and supplier columns back as decimal strings.
 */
#include "actions.h"
#include "billno.h"
#include "billwindow.h"
#include "database.h"
#include "datagrid.h"
#include "inifile.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "purchasereturnwindow.h"
#include "session.h"
#include "stockbilltestsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>

// The purchase return through its window, opened from the main menu.

using namespace StockBillTest;

namespace {

// Queued answers for the two lookup hooks and a log of how they were called; init replaces it with
// a fresh one before each test so leftovers never carry over.
struct Script
{
    // Answers for chooseMatch, taken front first; once the list is empty the hook returns nullopt,
    // meaning nothing was chosen.
    QList<std::optional<int>> matchAnswers;
    // Answers for pickStockRow, consumed the same way: front first, nullopt when exhausted.
    QList<std::optional<QSqlRecord>> stockAnswers;
    QStringList stockWarehouses; // the warehouse each stock pick was opened for
    // Incremented on every chooseMatch call, including calls that find no queued answer.
    int matchesShown = 0;
};
// A single global, because the capture-less lambdas installed in initTestCase must reach it.
Script script;

// Inserts goods with JJ 1 and category '01', and JP set to the lowercased code. QVERIFY in a void
// helper only returns from the helper, so a failed insert marks the test failed while the caller
// carries on.
void addGoods(const QString &code, const QString &name)
{
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP) values (?, ?, 1, '01', ?)"),
            { code, name, code.toLower() }));
}

// Adds a stock row for goods and batch in the given warehouse, "001" by default; quantity, amount
// and cost are passed as decimal text.
void addStock(const QString &goods, const QString &batch, const char *quantity, const char *amount,
    const char *cost, const QString &warehouse = QStringLiteral("001"))
{
    QVERIFY(StockBillTest::addStock(warehouse, goods, batch, quantity, amount, cost));
}

// Reads one KC_KCDTB column for goods and batch as a decimal string. The batch defaults to a
// single space, the batch these tests use for unbatched rows. The column name is spliced into the
// SQL text, so callers pass only literal column names.
QString stockValue(
    const char *column, const QString &goods, const QString &batch = QStringLiteral(" "))
{
    return Decimal::fromVariant(
        Db::scalar(QStringLiteral("select %1 from KC_KCDTB where SPBM = ? and SCPH = ?")
                       .arg(QLatin1String(column)),
            { goods, batch }))
        .toString();
}

// Reads one column of supplier '001' from BM_GHS as a decimal string; the column name is spliced
// in the same way as in stockValue.
QString supplierValue(const char *column)
{
    return Decimal::fromVariant(
        Db::scalar(
            QStringLiteral("select %1 from BM_GHS where BM = '001'").arg(QLatin1String(column))))
        .toString();
}

} // namespace

class tst_PurchaseReturnWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Declared after env, so that on destruction the window goes before the environment; cleanup
    // resets them in that same order explicitly.
    std::unique_ptr<MainWindow> form;

    // Opens the window through the main menu entry "CD_THD" on the chosen backend, SQLite unless
    // one is given.
    PurchaseReturnWindow *open(TestEnv::Backend backend = TestEnv::SQLite)
    {
        return openFromMenu<PurchaseReturnWindow>(env, form, backend, "CD_THD");
    }
    void setNofkc(const QString &value) { StockBillTest::setNofkc(*env, value); }

private slots:
    // Runs once for the whole class: registers the program windows and replaces both lookup hooks
    // on BillLookups::current(), so no test ever shows a real dialog.
    void initTestCase()
    {
        ProgramWindows::install();
        BillLookups &l = BillLookups::current();
        // Counts the call, then hands out the next queued match or nullopt.
        l.chooseMatch = [](QWidget *, QAbstractItemModel *) {
            ++script.matchesShown;
            return script.matchAnswers.isEmpty() ? std::nullopt : script.matchAnswers.takeFirst();
        };
        // Logs the warehouse the picker was opened for, so tests can check both that it opened and
        // where.
        l.pickStockRow = [](QWidget *, const QString &warehouse) {
            script.stockWarehouses << warehouse;
            return script.stockAnswers.isEmpty() ? std::nullopt : script.stockAnswers.takeFirst();
        };
    }
    void init() { script = Script(); }
    // Drops the window before the environment it was opened in, so each test starts from a new
    // database.
    void cleanup()
    {
        form.reset();
        env.reset();
    }

    // A new bill gets the next THD number, supplier 001, the default warehouse name and all the
    // total fields, with SpeedButton7 hidden.
    void opensAsNewBill()
    {
        auto *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Tthd"));
        QCOMPARE(w->windowTitle(), QStringLiteral("采购退货单"));
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), NextBillNumber(QStringLiteral("THD")));
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("001"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("通用供货商"));
        QCOMPARE(child<QLineEdit>(w, "DBEdit1")->text(), QStringLiteral("总仓库"));
        for (const char *name : { "ss", "YS", "WF", "zsl", "TXMXZ" })
            QVERIFY2(child<QLineEdit>(w, name), name);
        // isVisibleTo(w) checks the button's own visibility relative to the window, whether or not
        // the window is shown on screen.
        QVERIFY(!child<QToolButton>(w, "SpeedButton7")->isVisibleTo(w));
        QVERIFY(w->close());
    }

    // FillSP over the warehouse's stock as NOFKC says.
    void goodsLookupFollowsNofkc_data()
    {
        QTest::addColumn<QString>("nofkc");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("price");
        // The rows cover each NOFKC case. With F, any goods are found, priced at their stock cost
        // or 0. With T, only goods with positive stock in the warehouse are found. With any other
        // value, goods are found when they have a stock row, even one at zero.
        QTest::newRow("F: goods without stock, blank batch, price 0") << "F"
                                                                      << "N1" << true << " "
                                                                      << "0";
        QTest::newRow("F: goods in stock at its cost") << "F"
                                                       << "P1" << true << " "
                                                       << "2.5";
        QTest::newRow("T: goods without stock not found") << "T"
                                                          << "N1" << false << ""
                                                          << "";
        QTest::newRow("T: goods at zero not found") << "T"
                                                    << "Z1" << false << ""
                                                    << "";
        QTest::newRow("T: goods in stock") << "T"
                                           << "P1" << true << " "
                                           << "2.5";
        QTest::newRow("other: goods at zero found") << "X"
                                                    << "Z1" << true << " "
                                                    << "4";
        QTest::newRow("other: goods without stock row not found") << "X"
                                                                  << "N1" << false << ""
                                                                  << "";
        // W1 has stock only in warehouse 002, so from the window's warehouse 001 it is treated as
        // goods without stock.
        QTest::newRow("F: stock elsewhere only counts as none") << "F"
                                                                << "W1" << true << " "
                                                                << "0";
    }
    // The setup has P1 with 4 in stock at cost 2.5, Z1 at zero quantity with cost 4, W1 stocked
    // only in 002, and N1 with no stock. A found line has quantity 1, so JE always equals DJ.
    void goodsLookupFollowsNofkc()
    {
        QFETCH(QString, nofkc);
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, batch);
        QFETCH(QString, price);
        auto *w = open();
        QVERIFY(w);
        QVERIFY(Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')")));
        for (const char *g : { "N1", "P1", "Z1", "W1" })
            addGoods(QLatin1String(g), QLatin1String(g));
        addStock(QStringLiteral("P1"), QStringLiteral(" "), "4", "10", "2.5");
        addStock(QStringLiteral("Z1"), QStringLiteral(" "), "0", "0", "4");
        addStock(QStringLiteral("W1"), QStringLiteral(" "), "9", "9", "1", QStringLiteral("002"));
        // NOFKC is set after the window opens, so the lookup must read the setting when the entry
        // is typed.
        setNofkc(nofkc);
        typeEntry(w, text);
        // A refused lookup prompts and adds no line.
        if (!found) {
            QCOMPARE(env->prompt().lastText(), QStringLiteral("该商品不存在或已销售完！"));
            QCOMPARE(w->bill()->lineCount(), 0);
            return;
        }
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), text);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SCPH")).toString(), batch);
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("SL")).toString(), QStringLiteral("1"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("DJ")).toString(), price);
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), price);
    }

    void stockPickerFillsTheLineWithItsBatch()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("药品"));
        // Batch B7 holds 10 units worth 25, at a cost of 2.5.
        addStock(QStringLiteral("G1"), QStringLiteral("B7"), "10", "25", "2.5");
        // Sets the expiry date on every stock row, so the picked record carries YXQZ onto the
        // line.
        QVERIFY(Db::exec(QStringLiteral("update KC_KCDTB set YXQZ = ?"),
            { Db::dialect().dateValue(QDate(2027, 3, 1)) }));
        // One queued stock record; typing an empty entry opens the stock picker rather than the
        // goods lookup.
        script.stockAnswers
            = { stockRecord(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral("B7")) };
        typeEntry(w, QString());
        QCOMPARE(script.stockWarehouses, QStringList { QStringLiteral("001") });
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SCPH")).toString(), QStringLiteral("B7"));
        QCOMPARE(w->bill()->line(0, QStringLiteral("YXQZ")).toDate(), QDate(2027, 3, 1));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("DJ")).toString(), QStringLiteral("2.5"));
        // Three units at 2.5 give a receivable of 7.50.
        w->bill()->setLineValue(0, QStringLiteral("SL"), 3);
        w->bill()->postLine();
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("7.50"));
        // The audit takes exactly that batch out.
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        // The audit takes 3 from batch B7, leaving 10 − 3 = 7 units and 25 − 7.5 = 17.5 in value.
        QCOMPARE(
            stockValue("KCSL", QStringLiteral("G1"), QStringLiteral("B7")), QStringLiteral("7"));
        QCOMPARE(
            stockValue("KCJE", QStringLiteral("G1"), QStringLiteral("B7")), QStringLiteral("17.5"));

        // Without a warehouse the picker does not open.
        w->newBill();
        // With the warehouse cleared, the empty entry prompts instead of opening the picker, so
        // the picker log stays at one entry.
        w->bill()->setHeader(QStringLiteral("CKBM"), QVariant());
        typeEntry(w, QString());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择仓库！"));
        QCOMPARE(script.stockWarehouses.size(), 1);
    }

    // The audit and un-audit: stock row, supplier account, CBJJ at the price decimals.
    void auditRoundTrip_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("paid"); // typed into ss; empty: never entered
        QTest::addColumn<QString>("cost"); // CBJJ after the audit
        QTest::addColumn<QString>("debt"); // ZHQK after the audit
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
            // Returning 2 at 50 leaves 7 units worth 80, so CBJJ = 80 / 7 = 11.428…, rounded to
            // the price decimals: 11.43 or 11.429. ZHQK drops by the 100 owed less the amount
            // received: 30 received gives −70, nothing typed gives −100, and 150 received stops at
            // 0 rather than going positive.
            QTest::newRow(
                qPrintable(QStringLiteral("%1: 2 decimals, part received").arg(QLatin1String(db))))
                << b << 2 << "30"
                << "11.43"
                << "-70";
            QTest::newRow(
                qPrintable(QStringLiteral("%1: 3 decimals, nothing typed").arg(QLatin1String(db))))
                << b << 3 << ""
                << "11.429"
                << "-100";
            QTest::newRow(
                qPrintable(QStringLiteral("%1: more received than owed").arg(QLatin1String(db))))
                << b << 2 << "150"
                << "11.43"
                << "0";
        }
    }
    void auditRoundTrip()
    {
        QFETCH(int, backend);
        QFETCH(int, decimals);
        QFETCH(QString, paid);
        QFETCH(QString, cost);
        QFETCH(QString, debt);
        // Skips the row when its database backend is not available.
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        // PriceDecimals is set before the audit, which rounds CBJJ to it.
        currentSession->PriceDecimals = decimals;
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"));
        // 9 in stock worth 180; 2 go back at 50 each: 7 worth 80 remain.
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "9", "180", "20");
        typeEntry(w, QStringLiteral("G1"));
        w->bill()->setLineValue(0, QStringLiteral("SL"), 2);
        w->bill()->setLineValue(0, QStringLiteral("DJ"), 50);
        w->bill()->postLine();
        // 2 × 50 = 100.00.
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("100.00"));
        if (!paid.isEmpty()) {
            // Entering the paid field fills it with the full 100.00 first; the typed value then
            // replaces it.
            w->paidField()->entered();
            QCOMPARE(child<QLineEdit>(w, "ss")->text(), QStringLiteral("100.00"));
            child<QLineEdit>(w, "ss")->setText(paid);
        }
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockValue("KCSL", QStringLiteral("G1")), QStringLiteral("7"));
        QCOMPARE(stockValue("KCJE", QStringLiteral("G1")), QStringLiteral("80"));
        QCOMPARE(stockValue("CBJJ", QStringLiteral("G1")), cost);
        // LJJE moves by the full −100 whatever was received.
        QCOMPARE(supplierValue("LJJE"), QStringLiteral("-100"));
        QCOMPARE(supplierValue("ZHQK"), debt);
        QCOMPARE(
            Decimal::fromVariant(Db::scalar(QStringLiteral("select HK from THD_ZB"))).toString(),
            QStringLiteral("0"));
        // After the audit, the paid field and TXMXZ are locked.
        QVERIFY(!child<QLineEdit>(w, "ss")->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "TXMXZ")->isEnabled());

        // The un-audit restores the stock to 9 worth 180 and returns both supplier totals to 0,
        // and the paid field becomes editable again.
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(stockValue("KCSL", QStringLiteral("G1")), QStringLiteral("9"));
        QCOMPARE(stockValue("KCJE", QStringLiteral("G1")), QStringLiteral("180"));
        QCOMPARE(supplierValue("LJJE"), QStringLiteral("0"));
        QCOMPARE(supplierValue("ZHQK"), QStringLiteral("0"));
        QVERIFY(child<QLineEdit>(w, "ss")->isEnabled());
    }

    // A typed amount below 0 on goods sent back is refused with the column named and the line
    // keeps its amount: 9 in stock worth 180.00, one goes back.
    void typedAmountTakesTheQuantitySign_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::addColumn<QString>("amount"); // the line's JE afterwards
        QTest::addColumn<QString>("stock"); // KCJE after the audit
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
            // With −5 refused, the line keeps 1 × 20 = 20.00 and the audit takes 180 − 20 = 160.
            // With 25 accepted, the audit takes 180 − 25 = 155.
            QTest::addRow("%s -5 on one unit", db)
                << b << "-5" << QStringLiteral("“金额”不能为负数，请重新输入！") << "20.00"
                << "160";
            QTest::addRow("%s 25 on one unit", db) << b << "25" << QString() << "25.00"
                                                   << "155";
        }
    }
    void typedAmountTakesTheQuantitySign()
    {
        QFETCH(int, backend);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, amount);
        QFETCH(QString, stock);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"));
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "9", "180", "20");
        typeEntry(w, QStringLiteral("G1"));
        BillTest::typeIntoLineExpecting(env->prompt(), w, 0, QStringLiteral("JE"), typed, refusal);
        // Stops when the typing helper already failed, since the checks below rely on its outcome.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(2), amount);
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockValue("KCSL", QStringLiteral("G1")), QStringLiteral("8"));
        QCOMPARE(stockValue("KCJE", QStringLiteral("G1")), stock);
        // LJJE is the line amount with a minus sign, formatted through Decimal the same way as
        // supplierValue.
        QCOMPARE(supplierValue("LJJE"), QStringLiteral("-") + Decimal::parse(amount)->toString());
    }

    // Returning more than the stock holds: NOFKC "T" warns after the commit and completes.
    void negativeStock_data()
    {
        QTest::addColumn<QString>("nofkc");
        QTest::addColumn<bool>("warns");
        QTest::newRow("NOFKC T warns and completes") << "T" << true;
        QTest::newRow("NOFKC F completes silently") << "F" << false;
    }
    void negativeStock()
    {
        QFETCH(QString, nofkc);
        QFETCH(bool, warns);
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"));
        // One unit worth 2 at cost 2; returning 3 leaves 1 − 3 = −2.
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "1", "2", "2");
        typeEntry(w, QStringLiteral("G1"));
        w->bill()->setLineValue(0, QStringLiteral("SL"), 3);
        w->bill()->postLine();
        // NOFKC is set after the line is posted, so it affects only the audit.
        setNofkc(nofkc);
        // Messages are counted from here on. With T, the warning comes first and the success
        // message comes last.
        const int before = env->prompt().messages.size();
        child<QPushButton>(w, "BitBtn_sh")->click();
        const auto &m = env->prompt().messages;
        QCOMPARE(m.size(), before + (warns ? 2 : 1));
        if (warns)
            QCOMPARE(m.at(before).text, QStringLiteral("当前行数量不足，销售库存为负！"));
        QCOMPARE(m.last().text, QStringLiteral("审核通过成功！"));
        QCOMPARE(stockValue("KCSL", QStringLiteral("G1")), QStringLiteral("-2"));
        // A row at or below zero keeps its last average cost.
        QCOMPARE(stockValue("CBJJ", QStringLiteral("G1")), QStringLiteral("2"));
    }

    // Saving with no goods is refused, as is an unknown supplier code. The audit is refused while
    // the code is invalid, and no THD_ZB row is written. After a valid code the save succeeds.
    void supplierLookupAndChecks()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"));
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择商品！"));
        typeEntry(w, QStringLiteral("G1"));
        auto *code = child<QLineEdit>(w, "KHBM");
        code->setText(QStringLiteral("nobody"));
        // Simulates leaving the supplier code field, which triggers the code lookup.
        w->partyCodeLeft();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("您所输入的编码不存在！"));
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请输入客户编码和姓名!"));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from THD_ZB")).toInt(), 0);
        code->setText(QStringLiteral("001"));
        w->partyCodeLeft();
        QVERIFY(w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        // An empty received amount stays empty; HK starts at 0.
        QVERIFY(Db::scalar(QStringLiteral("select SS from THD_ZB")).isNull());
        QCOMPARE(
            Decimal::fromVariant(Db::scalar(QStringLiteral("select HK from THD_ZB"))).toString(),
            QStringLiteral("0"));
    }

    // Prints through a recording sink. One unit at cost 20 is expected to appear as the total in
    // words, along with the goods name.
    void printsTheSavedBill()
    {
        auto *w = open();
        QVERIFY(w);
        auto *sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"));
        addStock(QStringLiteral("G1"), QStringLiteral(" "), "5", "100", "20");
        typeEntry(w, QStringLiteral("G1"));
        // Printing also stores the bill, so THD_MX holds its one line afterwards.
        child<QToolButton>(w, "SpeedButton6")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("打印成功"));
        // The document is taken from the preview when the sink recorded one, otherwise from the
        // printed list.
        const report::ReportDocument doc
            = sink->previewed.isEmpty() ? sink->printed.first() : sink->previewed.first();
        QVERIFY2(doc.allText().contains(QStringLiteral("贰拾元整")), qPrintable(doc.allText()));
        QVERIFY(doc.allText().contains(QStringLiteral("大米")));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from THD_MX")).toInt(), 1);
        // Uninstalls the sink so that later tests print through the default path.
        report::PrintSink::install(nullptr);
    }
};

// Expands to a main() that creates the application and runs every private slot of the class.
QTEST_MAIN(tst_PurchaseReturnWindow)
#include "tst_purchasereturnwindow.moc"
