/*
 * Qt Test suite for the stock transfer bill window, opened from the main menu item "CD_DBD" after
 * a second warehouse "002" is created. It checks that both warehouses are required before save,
 * print and audit, and that right "16" governs the out warehouse. It checks how audit and un-audit
 * move the out and in stock rows on SQLite and Postgres, and that a negative typed amount is
 * refused. It also covers the NOFKC warning on the out row only and the amount in words on the
 * printout. The stubbed stock picker pops from the namespace-level stockAnswers, and the match
 * chooser always declines.
 */
#include "actions.h"
#include "billno.h"
#include "billwindow.h"
#include "database.h"
#include "inifile.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "session.h"
#include "stockbilltestsupport.h"
#include "stocktransferwindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>

// The stock transfer through its window, opened from the main menu.

using namespace StockBillTest;

namespace {

// Kept at namespace scope because the picker stub captures nothing. Only auditRoundTrip fills it,
// and init clears it before each test.
QList<std::optional<QSqlRecord>> stockAnswers;

// Every goods row here is in category "01", with JJ 1 and the lowercased code as JP.
void addGoods(const QString &code)
{
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP) values (?, ?, 1, '01', ?)"),
            { code, code, code.toLower() }));
}

// A stock row at its own average cost.
void addStock(const QString &warehouse, const QString &goods, const QString &batch,
    const char *quantity, const char *amount, const QDate &expiry = {})
{
    // The cost is amount / quantity at three decimals, rounded half away from zero: 64 / 8 = 8 and
    // 50 / 5 = 10. Both texts must parse, because the results are dereferenced unchecked.
    const Decimal q = *Decimal::parse(QString::fromLatin1(quantity));
    const Decimal a = *Decimal::parse(QString::fromLatin1(amount));
    const QByteArray cost
        = a.divided(q, 3, Decimal::Rounding::HalfAwayFromZero).toString().toLatin1();
    QVERIFY(StockBillTest::addStock(
        warehouse, goods, batch, quantity, amount, cost.constData(), expiry));
}

} // namespace

class tst_StockTransferWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    // Returns null if the main window, the warehouse insert or the menu click fails, or if the
    // opened window is not a StockTransferWindow.
    StockTransferWindow *open(TestEnv::Backend backend = TestEnv::SQLite)
    {
        if (!startMainWindow(env, form, backend))
            return nullptr;
        // The second warehouse exists before the window lists them.
        if (!Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')"))
            || !Actions::clickItem(QStringLiteral("CD_DBD"), form.get()))
            return nullptr;
        return qobject_cast<StockTransferWindow *>(Actions::openWindow(QStringLiteral("CD_DBD")));
    }
    // findData gives −1 for an unknown code, which would leave no in warehouse selected.
    void chooseIn(QWidget *w, const QString &code)
    {
        auto *box = child<QComboBox>(w, "DRCKedit");
        box->setCurrentIndex(box->findData(code));
    }

private slots:
    void initTestCase()
    {
        ProgramWindows::install();
        BillLookups::current().pickStockRow = [](QWidget *, const QString &) {
            return stockAnswers.isEmpty() ? std::nullopt : stockAnswers.takeFirst();
        };
        // An empty optional: no candidate is chosen whenever several entries match.
        BillLookups::current().chooseMatch
            = [](QWidget *, QAbstractItemModel *) { return std::optional<int>(); };
    }
    void init() { stockAnswers.clear(); }
    void cleanup()
    {
        form.reset();
        env.reset();
    }

    // A new bill shows the next DBD number and out warehouse "总仓库". It has no in warehouse yet
    // (index −1), and the KHBM and YS fields are hidden.
    void opensAsNewBill()
    {
        auto *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TDBD"));
        QCOMPARE(w->windowTitle(), QStringLiteral("调拨单"));
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), NextBillNumber(QStringLiteral("DBD")));
        QCOMPARE(child<QLineEdit>(w, "DBEdit1")->text(), QStringLiteral("总仓库"));
        QCOMPARE(child<QComboBox>(w, "DRCKedit")->currentIndex(), -1);
        QVERIFY(!child<QLineEdit>(w, "KHBM")->isVisibleTo(w));
        QVERIFY(!child<QLineEdit>(w, "YS")->isVisibleTo(w));
        // The in warehouse may be chosen first; its name follows.
        chooseIn(w, QStringLiteral("002"));
        QCOMPARE(child<QLineEdit>(w, "DRCKMC")->text(), QStringLiteral("分店"));
        QCOMPARE(w->bill()->header(QStringLiteral("DRCKMC")).toString(), QStringLiteral("分店"));
    }

    // Both warehouses are needed; the save, the print and the audit say so.
    void warehouseChecks()
    {
        // The refusals come in order. With no lines the save asks for goods. With a line but no in
        // warehouse the save shows an information prompt, and print and audit show the same text
        // with "!". No header row is written meanwhile.
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"));
        addStock(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" "), "5", "50");
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择商品！"));
        typeEntry(w, QStringLiteral("G1"));
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请选择调出调入仓库"));
        QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Information);
        child<QToolButton>(w, "SpeedButton6")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请选择调出调入仓库!"));
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请选择调出调入仓库!"));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from DBD_ZB")).toInt(), 0);
        chooseIn(w, QStringLiteral("002"));
        QVERIFY(w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        // ZJE of 10 is the one line at G1's row cost of 10.
        QCOMPARE(Db::scalar(QStringLiteral("select DRCKBM from DBD_ZB")).toString(),
            QStringLiteral("002"));
        // ZJE is stored although not shown.
        QCOMPARE(
            Decimal::fromVariant(Db::scalar(QStringLiteral("select ZJE from DBD_ZB"))).toString(),
            QStringLiteral("10"));
        // Loaded again, the in warehouse shows.
        const QString number = child<QLineEdit>(w, "Edit_id")->text();
        // newBill clears the in warehouse, and setting the stored number into Edit_id reloads that
        // bill with 002 and its name.
        w->newBill();
        QCOMPARE(child<QComboBox>(w, "DRCKedit")->currentIndex(), -1);
        child<QLineEdit>(w, "Edit_id")->setText(number);
        QCOMPARE(child<QComboBox>(w, "DRCKedit")->currentData().toString(), QStringLiteral("002"));
        QCOMPARE(child<QLineEdit>(w, "DRCKMC")->text(), QStringLiteral("分店"));
    }

    // Without right "16" the out warehouse is the user's own; the in warehouse stays free.
    void rightSixteen_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("outFree");
        QTest::newRow("with 16") << "QX-12,16," << true;
        QTest::newRow("without 16") << "QX-12," << false;
    }
    void rightSixteen()
    {
        QFETCH(QString, rights);
        QFETCH(bool, outFree);
        auto *w = open();
        QVERIFY(w);
        // The rights are set after the window opened, and the combo state is checked after newBill
        // has run with them.
        currentSession->UserRights = rights;
        w->newBill();
        QCOMPARE(child<QComboBox>(w, "DBLookupComboboxEh_CK")->isEnabled(), outFree);
        QVERIFY(child<QComboBox>(w, "DRCKedit")->isEnabled());
    }

    // Out and in rows at the line amount; the same warehouse on both sides moves nothing.
    void auditRoundTrip_data()
    {
        // Stock strings are "quantity amount cost". The line is 3 at 7 = 21 from batch B1 of 8
        // worth 64. Out: 8 − 3 = 5 and 64 − 21 = 43, so 43 / 5 = 8.6. In: a new row 3 21 at 7.
        // With 001 on both sides the out and in movements cancel, leaving 8 64 8.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("outAudited");
        QTest::addColumn<QString>("inAudited");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const QString db
                = b == TestEnv::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
            QTest::newRow(qPrintable(db + QStringLiteral(": into a new row of another warehouse")))
                << b << "002"
                << "5 43 8.6"
                << "3 21 7";
            QTest::newRow(qPrintable(db + QStringLiteral(": same warehouse on both sides")))
                << b << "001"
                << "8 64 8"
                << "8 64 8";
        }
    }
    void auditRoundTrip()
    {
        QFETCH(int, backend);
        QFETCH(QString, in);
        QFETCH(QString, outAudited);
        QFETCH(QString, inAudited);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods(QStringLiteral("G1"));
        // The expiry is stored on the out row and must reach the new row in warehouse 002.
        const QDate expiry(2027, 5, 1);
        addStock(
            QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral("B1"), "8", "64", expiry);
        // One answer for the picker, which the empty entry below consumes, giving batch B1 and the
        // unit price 8 from its cost.
        stockAnswers
            = { stockRecord(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral("B1")) };
        typeEntry(w, QString());
        QCOMPARE(w->bill()->line(0, QStringLiteral("SCPH")).toString(), QStringLiteral("B1"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("DJ")).toString(), QStringLiteral("8"));
        // "+2" adds to the quantity of the current line: 3 at 7 = 21.
        typeEntry(w, QStringLiteral("+2"));
        w->bill()->setLineValue(0, QStringLiteral("DJ"), 7);
        w->bill()->postLine();
        // 3 × 7 = 21, after postLine commits the price.
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("21"));
        chooseIn(w, in);
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral("B1")),
            outAudited);
        QCOMPARE(stockRow(in, QStringLiteral("G1"), QStringLiteral("B1")), inAudited);
        if (in != QLatin1String("001"))
            QCOMPARE(
                Posting::storedDate(Db::scalar(QStringLiteral("select YXQZ from KC_KCDTB where "
                                                              "CKBM = '002'"))),
                expiry);
        // After the audit both warehouse combos are disabled. The un-audit below re-enables the in
        // warehouse.
        QVERIFY(!child<QComboBox>(w, "DRCKedit")->isEnabled());
        QVERIFY(!child<QComboBox>(w, "DBLookupComboboxEh_CK")->isEnabled());

        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(stockRow(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral("B1")),
            QStringLiteral("8 64 8"));
        if (in != QLatin1String("001"))
            QCOMPARE(
                stockRow(in, QStringLiteral("G1"), QStringLiteral("B1")), QStringLiteral("0 0 7"));
        QVERIFY(child<QComboBox>(w, "DRCKedit")->isEnabled());
    }

    // A typed amount below 0 on goods moved is refused with the column named and the line keeps
    // its amount: 8 worth 64 move one unit to warehouse 002.
    void typedAmountTakesTheQuantitySign_data()
    {
        // Each row says whether the typed amount is refused and the stock rows after the audit.
        // One unit moves from 8 worth 64 (unit 8).
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::addColumn<QString>("outAudited");
        QTest::addColumn<QString>("inAudited");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s -5 on one unit", db)
                << b << "-5" << QStringLiteral("“金额”不能为负数，请重新输入！") << "7 56 8"
                << "1 8 8";
            QTest::addRow("%s 5 on one unit", db) << b << "5" << QString() << "7 59 8.43"
                                                  << "1 5 5";
        }
    }
    void typedAmountTakesTheQuantitySign()
    {
        QFETCH(int, backend);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, outAudited);
        QFETCH(QString, inAudited);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods(QStringLiteral("G1"));
        addStock(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" "), "8", "64");
        typeEntry(w, QStringLiteral("G1"));
        BillTest::typeIntoLineExpecting(env->prompt(), w, 0, QStringLiteral("JE"), typed, refusal);
        // A failed typing check ends the test here, so no audit runs on a wrong line.
        if (QTest::currentTestFailed())
            return;
        chooseIn(w, QStringLiteral("002"));
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(QStringLiteral("001"), QStringLiteral("G1")), outAudited);
        QCOMPARE(stockRow(QStringLiteral("002"), QStringLiteral("G1")), inAudited);
    }

    // NOFKC "T": the out row warns and the audit completes; the in row never warns.
    void negativeStock_data()
    {
        // warnings is the number of extra prompts expected before the success message.
        QTest::addColumn<QString>("nofkc");
        QTest::addColumn<int>("warnings");
        QTest::newRow("NOFKC T: out row warns") << "T" << 1;
        QTest::newRow("NOFKC F: silent") << "F" << 0;
    }
    void negativeStock()
    {
        QFETCH(QString, nofkc);
        QFETCH(int, warnings);
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"));
        addStock(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" "), "1", "10");
        typeEntry(w, QStringLiteral("G1"));
        // 3 out of a row holding 1 at 10, so the audit leaves −2 −20 at cost 10.
        w->bill()->setLineValue(0, QStringLiteral("SL"), 3);
        chooseIn(w, QStringLiteral("002"));
        // Here NOFKC is written to the "xsd" section and the session's ini is reloaded before the
        // audit reads it.
        env->setIni(QStringLiteral("xsd"), QStringLiteral("NOFKC"), nofkc);
        currentSession->ini().reload();
        int before = env->prompt().messages.size();
        child<QPushButton>(w, "BitBtn_sh")->click();
        // One success prompt, preceded by the out-row warning when NOFKC is "T".
        QCOMPARE(env->prompt().messages.size(), before + 1 + warnings);
        if (warnings)
            QCOMPARE(env->prompt().messages.at(before).text,
                QStringLiteral("当前行数量不足，销售库存为负！"));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" ")),
            QStringLiteral("-2 -20 10"));
        // The in row sold since: the un-audit takes it below zero without a word.
        QVERIFY(
            Db::exec(QStringLiteral("update KC_KCDTB set KCSL = 0, KCJE = 0 where CKBM = '002'")));
        before = env->prompt().messages.size();
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().messages.size(), before + 1);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(stockRow(QStringLiteral("002"), QStringLiteral("G1"), QStringLiteral(" ")),
            QStringLiteral("-3 -30 10"));
    }

    // One unit at cost 10 is printed, and the report text must carry that amount in words.
    void printsWithAmountInWords()
    {
        auto *w = open();
        QVERIFY(w);
        auto *sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
        addGoods(QStringLiteral("G1"));
        addStock(QStringLiteral("001"), QStringLiteral("G1"), QStringLiteral(" "), "5", "50");
        typeEntry(w, QStringLiteral("G1"));
        chooseIn(w, QStringLiteral("002"));
        child<QToolButton>(w, "SpeedButton6")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("打印成功"));
        // Takes the previewed document if there is one, else the printed one.
        const report::ReportDocument doc
            = sink->previewed.isEmpty() ? sink->printed.first() : sink->previewed.first();
        QVERIFY2(doc.allText().contains(QStringLiteral("拾元整")), qPrintable(doc.allText()));
        // Uninstalled so later tests print through no recording sink.
        report::PrintSink::install(nullptr);
    }
};

QTEST_MAIN(tst_StockTransferWindow)
#include "tst_stocktransferwindow.moc"
