/*
 * Drives the sales return bill window, opened from the main menu, through customer entry, line
 * pricing, totals, save and reload, audit and un-audit, rights, weighing and printing.
 * initTestCase replaces the customer picker, goods chooser and several-matches chooser with
 * lambdas. These lambdas answer from the shared Script queues and record what they were shown.
 * init empties the queues before each test. Each test opens its window through open(), which fills
 * env and form, and cleanup releases the form before the environment. The audit cases are
 * data-driven over SQLite and Postgres.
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
#include "salesreturnwindow.h"
#include "scaleweighingwindow.h"
#include "session.h"
#include "stockbilltestsupport.h"
#include "windowlayoutcheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>

// The sales return through its window, opened from the main menu.

using namespace StockBillTest;

namespace {

// Queued answers for the replaced lookups. Each call takes the first queued answer, and an empty
// queue answers nullopt, which is the cancel answer.
struct Script
{
    QList<std::optional<CustomerSupplierPickers::PartyChoice>> customers;
    QStringList filters; // what the customer picker was opened with
    QList<std::optional<QString>> goods;
    // Row indexes for the several-matches chooser. 0 picks the first row listed.
    QList<std::optional<int>> matches;
    QStringList matchColumns; // the columns the last several-matches chooser showed
};
// Kept at namespace scope so the capture-less lambdas installed in initTestCase can reach it.
Script script;

// Goods at a retail price LSJ and purchase price JJ; `discountable` is TDZ.
void addGoods(const QString &code, const char *lsj, const char *jj, bool discountable = true,
    const QString &pointsRule = {})
{
    // The code is also used as the name and, lowercased, as JP. TJF is always 1, and pointsRule,
    // empty by default, fills JFGZ.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, LSJ, JJ, LB, JP, TDZ, TJF, JFGZ) "
                                    "values (?, ?, ?, ?, '01', ?, ?, 1, ?)"),
        { code, code, Decimal::parse(QString::fromLatin1(lsj))->toVariant(),
            Decimal::parse(QString::fromLatin1(jj))->toVariant(), code.toLower(),
            discountable ? 1 : 0, pointsRule }));
}

void addMember(const QString &code, const QString &name, const char *discount)
{
    // Every member starts with LJXF 100, ZJF 50, ZHQK 30, price level 售价一 and warehouse 001. The
    // before value 100 50 30 in auditRoundTrip comes from these columns.
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZK, JG, TSJ, LJXF, ZJF, SYJF, "
                                "ZHQK, ZHYE, DXJF, CKBM) values (?, ?, ?, '售价一', 0, 100, 50, "
                                "50, 30, 0, 0, '001')"),
            { code, name, Decimal::parse(QString::fromLatin1(discount))->toVariant() }));
}

// "LJXF ZJF ZHQK" of a customer.
QString account(const QString &code)
{
    // Each value goes through Decimal::toString without places, so an LJXF of 80.00 reads 80. An
    // unknown code reads none.
    QSqlQuery q
        = Db::query(QStringLiteral("select LJXF, ZJF, ZHQK from BM_KH where BM = ?"), { code });
    if (!q.next())
        return QStringLiteral("none");
    return Decimal::fromVariant(q.value(0)).toString() + QLatin1Char(' ')
        + Decimal::fromVariant(q.value(1)).toString() + QLatin1Char(' ')
        + Decimal::fromVariant(q.value(2)).toString();
}

} // namespace

class tst_SalesReturnWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    SalesReturnWindow *open(TestEnv::Backend backend = TestEnv::SQLite)
    {
        // env and form are passed as the members themselves, so whatever openFromMenu sets up is
        // released by cleanup.
        return openFromMenu<SalesReturnWindow>(env, form, backend, "CD_XTD");
    }
    void typeCustomer(SalesReturnWindow *w, const QString &code)
    {
        child<QLineEdit>(w, "KHBM")->setText(code);
        // Setting the text alone does not look anything up. partyCodeLeft runs the code-box
        // handling that fills the name, price level and discount.
        w->partyCodeLeft();
    }
    QString lineText(BillWindow *w, int row, const char *field)
    {
        // Without places, 9.00 reads 9 and 0.90 reads 0.9, which is the form the comparisons below
        // use.
        return w->bill()->lineDecimal(row, QLatin1String(field)).toString();
    }

private slots:
    void initTestCase()
    {
        // Installed once for the whole run. The three lookups are swapped so that no dialog opens
        // in any test.
        ProgramWindows::install();
        SalesReturnLookups::current().pickCustomer
            = [](QWidget *, const QString &, const QString &filter) {
                  // The filter is recorded before answering so a test can check what text the
                  // picker was opened with.
                  script.filters << filter;
                  return script.customers.isEmpty() ? std::nullopt : script.customers.takeFirst();
              };
        BillLookups::current().chooseGoods = [](QWidget *, const QString &) {
            return script.goods.isEmpty() ? std::nullopt : script.goods.takeFirst();
        };
        BillLookups::current().chooseMatch = [](QWidget *, QAbstractItemModel *m) {
            // Cleared on each call so matchColumns holds only the headers of the last chooser.
            // Headers are upper-cased so checks ignore their case.
            script.matchColumns.clear();
            for (int c = 0; c < m->columnCount(); ++c)
                script.matchColumns << m->headerData(c, Qt::Horizontal).toString().toUpper();
            return script.matches.isEmpty() ? std::nullopt : script.matches.takeFirst();
        };
    }
    // Without this reset, answers left over from one test would feed the next test's lookups.
    void init() { script = Script(); }
    void cleanup()
    {
        // The form is released while env still exists.
        form.reset();
        env.reset();
    }

    void opensWithTheWalkInCustomer()
    {
        auto *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Txtd"));
        QCOMPARE(w->windowTitle(), QStringLiteral("销售退货单"));
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), NextBillNumber(QStringLiteral("XTD")));
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("999"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("普通客户"));
        // The walk-in customer's name may be typed.
        QVERIFY(!child<QLineEdit>(w, "KHMC")->isReadOnly());
        QCOMPARE(child<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("原价"));
        for (const char *name : { "SS", "YS", "WF", "JF", "zml", "zsl" })
            QVERIFY2(child<QLineEdit>(w, name), name);
        QVERIFY(child<QPushButton>(w, "Button4"));
        // A freshly opened bill is unmodified, and close() is expected to succeed.
        QVERIFY(!w->bill()->isModified());
        QVERIFY(w->close());
    }

    // On a 1024x768 screen every control shows its text and the window fits the main window.
    void fitsASmallScreen()
    {
        QVERIFY(startMainWindow(env, form));
        QVERIFY(showMainWindow(form.get()));
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XTD"), form.get()));
        QWidget *w = Actions::openWindow(QStringLiteral("CD_XTD"));
        QVERIFY(w);
        // Processing events lets the window lay out before its placement and controls are
        // measured.
        QCoreApplication::processEvents();
        QStringList problems = WindowLayoutCheck::placementProblems(w, form.get(), form->mdiArea());
        // Both kinds of problem are collected so one failure message lists all of them.
        problems << WindowLayoutCheck::controlProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void goodsAndLineRules()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("A01"), "10", "6");
        addGoods(QStringLiteral("A011"), "20", "12", false);
        addMember(QStringLiteral("M1"), QStringLiteral("张三"), "0.9");
        typeCustomer(w, QStringLiteral("M1"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("张三"));
        QVERIFY(child<QLineEdit>(w, "KHMC")->isReadOnly());
        QCOMPARE(child<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("售价一"));

        // The entry box matches any part: two goods, the first chosen.
        script.matches = { 0 };
        // A0 matches both A01 and A011. The chooser opens and the scripted 0 takes A01, as its
        // price of 10 shows.
        typeEntry(w, QStringLiteral("A0"));
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SCPH")).toString(), QStringLiteral(" "));
        QCOMPARE(lineText(w, 0, "ZQDJ"), QStringLiteral("10"));
        QCOMPARE(lineText(w, 0, "ZK"), QStringLiteral("0.9"));
        // The member discount 0.9 on LSJ 10 gives DJ 9. One unit makes JE 9, JJ 6 leaves ML 3, and
        // MXJF equals JE.
        QCOMPARE(lineText(w, 0, "DJ"), QStringLiteral("9"));
        QCOMPARE(lineText(w, 0, "JE"), QStringLiteral("9"));
        QCOMPARE(lineText(w, 0, "JJ"), QStringLiteral("6"));
        QCOMPARE(lineText(w, 0, "ML"), QStringLiteral("3"));
        QCOMPARE(lineText(w, 0, "MXJF"), QStringLiteral("9"));
        // A code typed into a line must match whole: "A01" is not "A011".
        auto *lines = w->bill()->lines();
        const int row = w->bill()->appendLine();
        // Setting SPBM through the model takes the same path as typing into the grid. The
        // lowercase a011 comes back as A011.
        QVERIFY(lines->setData(
            lines->index(row, lines->fieldIndex(QStringLiteral("SPBM"))), QStringLiteral("a011")));
        QCOMPARE(w->bill()->line(row, QStringLiteral("SPBM")).toString(), QStringLiteral("A011"));
        // Goods that may not be discounted keep the full price, and refuse a typed discount.
        QCOMPARE(lineText(w, row, "ZK"), QStringLiteral("1"));
        QCOMPARE(lineText(w, row, "DJ"), QStringLiteral("20"));
        // Setting ZK to 0.5 on non-discountable goods is answered with the prompt below, and ZK
        // stays 1.
        w->bill()->setLineValue(row, QStringLiteral("ZK"), 0.5);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("该商品不允许打折！"));
        QCOMPARE(lineText(w, row, "ZK"), QStringLiteral("1"));
        w->bill()->setLineValue(row, QStringLiteral("SL"), 2);
        w->bill()->postLine();
        // Totals: the return starts fully paid out.
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("49.00"));
        QCOMPARE(child<QLineEdit>(w, "SS")->text(), QStringLiteral("49.00"));
        QCOMPARE(child<QLineEdit>(w, "WF")->text(), QStringLiteral("0.00"));
        QCOMPARE(child<QLineEdit>(w, "JF")->text(), QStringLiteral("49"));
        // Paying out less leaves the rest open; more leaves nothing open.
        w->paidField()->entered();
        child<QLineEdit>(w, "SS")->setText(QStringLiteral("40"));
        // WF is YS minus SS: 49 - 40 gives 9.00. Paying 60 does not push WF below 0.00.
        QCOMPARE(child<QLineEdit>(w, "WF")->text(), QStringLiteral("9.00"));
        child<QLineEdit>(w, "SS")->setText(QStringLiteral("60"));
        QCOMPARE(child<QLineEdit>(w, "WF")->text(), QStringLiteral("0.00"));
        child<QLineEdit>(w, "SS")->setText(QStringLiteral("40"));
        // Saved and loaded again, the paid amount stays as typed.
        QVERIFY(w->saveClicked());
        const QString number = child<QLineEdit>(w, "Edit_id")->text();
        // newBill clears the window, and typing the saved number into Edit_id loads that bill
        // back.
        w->newBill();
        child<QLineEdit>(w, "Edit_id")->setText(number);
        QCOMPARE(w->bill()->lineCount(), 2);
        QCOMPARE(child<QLineEdit>(w, "SS")->text(), QStringLiteral("40.00"));
        QCOMPARE(child<QLineEdit>(w, "WF")->text(), QStringLiteral("9.00"));
        // The reloaded bill is unmodified even though SS differs from YS.
        QVERIFY(!w->bill()->isModified());
    }

    // The discount of new lines is the chosen customer's, lower or higher than before.
    void discountFollowsTheCustomer()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), "10", "6");
        addMember(QStringLiteral("M1"), QStringLiteral("低折扣"), "0.8");
        addMember(QStringLiteral("M2"), QStringLiteral("高折扣"), "0.95");
        typeCustomer(w, QStringLiteral("M1"));
        typeEntry(w, QStringLiteral("G1"));
        QCOMPARE(lineText(w, 0, "ZK"), QStringLiteral("0.8"));
        typeCustomer(w, QStringLiteral("M2"));
        typeEntry(w, QStringLiteral("G1"));
        QCOMPARE(lineText(w, 0, "ZK"), QStringLiteral("0.8"));
        QCOMPARE(lineText(w, 1, "ZK"), QStringLiteral("0.95"));
        // The walk-in customer: the company's discount (1), no bill points.
        typeCustomer(w, QStringLiteral("999"));
        typeEntry(w, QStringLiteral("G1"));
        QCOMPARE(lineText(w, 2, "ZK"), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>(w, "JF")->text(), QStringLiteral("0"));
    }

    void customerLookup()
    {
        auto *w = open();
        QVERIFY(w);
        addMember(QStringLiteral("M1"), QStringLiteral("王五"), "1");
        addMember(QStringLiteral("M2"), QStringLiteral("王六"), "1");
        // An unknown code is refused with a prompt and the code box is emptied.
        typeCustomer(w, QStringLiteral("nobody"));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("您所输入的编码不存在！"));
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QString());
        // Several matches: the picker with the typed text; cancelled, the code stays empty and
        // the save refuses.
        script.customers = { std::nullopt };
        // 王 is not a code but matches both members' names, so the picker opens with the typed text
        // as its filter. The scripted nullopt cancels it.
        typeCustomer(w, QStringLiteral("王"));
        QCOMPARE(script.filters, QStringList { QStringLiteral("王") });
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QString());
        addGoods(QStringLiteral("G1"), "10", "6");
        typeEntry(w, QStringLiteral("G1"));
        // The save is refused because the customer code is empty, even though the bill has a line.
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请输入客户编码和姓名!"));
        // F2: the picker, then the chosen code looked up exactly.
        script.customers = { CustomerSupplierPickers::PartyChoice {
            QStringLiteral("M2"), QStringLiteral("王六") } };
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_F2);
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("M2"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("王六"));
        QVERIFY(w->saveClicked());
    }

    // Goods back at their purchase price, CBJJ at 3 decimals, the sale off the member's account.
    void auditRoundTrip_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("audited"); // LJXF ZJF ZHQK after the audit
        QTest::addColumn<QString>("before");
        // Each backend gets a member row and a walk-in row, so the same figures are checked on
        // SQLite and Postgres.
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const QString db
                = b == TestEnv::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
            // Two units at 10 make 20 and 15 is paid out. M1 goes from 100 50 30 to 80 30 25: LJXF
            // and ZJF fall by 20, and ZHQK falls by the 5 left open.
            QTest::newRow(qPrintable(db + QStringLiteral(": member"))) << b << "M1"
                                                                       << "80 30 25"
                                                                       << "100 50 30";
            // The walk-in customer's row moves the same way except ZJF. 0 0 0 becomes -20 0 -5
            // because it earns no points.
            QTest::newRow(qPrintable(db + QStringLiteral(": walk-in customer, no points")))
                << b << "999"
                << "-20 0 -5"
                << "0 0 0";
        }
    }
    void auditRoundTrip()
    {
        QFETCH(int, backend);
        QFETCH(QString, customer);
        QFETCH(QString, audited);
        QFETCH(QString, before);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), "10", "6.5");
        addMember(QStringLiteral("M1"), QStringLiteral("张三"), "1");
        // Stock starts at one unit worth 1, so the averaged cost after the audit differs from both
        // prices.
        QVERIFY(Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, "
                                        "JCSL) values ('001', 'G1', ' ', 1, 1, 1, 0)")));
        typeCustomer(w, customer);
        typeEntry(w, QStringLiteral("G1"));
        w->bill()->setLineValue(0, QStringLiteral("SL"), 2);
        w->bill()->postLine();
        w->paidField()->entered();
        // SS 15 against 20 leaves 5 open, which is the drop in ZHQK expected after the audit.
        child<QLineEdit>(w, "SS")->setText(QStringLiteral("15"));
        // Saving and editing alone leave the account untouched. Only the audit moves it.
        QCOMPARE(account(customer), before);
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_F5);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        // 1 at 1 plus 2 at 6.50: 3 worth 14, 4.667 each.
        QCOMPARE(
            stockRow(QStringLiteral("001"), QStringLiteral("G1")), QStringLiteral("3 14 4.667"));
        QCOMPARE(account(customer), audited);
        QCOMPARE(
            Decimal::fromVariant(Db::scalar(QStringLiteral("select HK from XTD_ZB"))).toString(),
            QStringLiteral("0"));
        // After the audit the paid field and the audit button are disabled.
        QVERIFY(!child<QLineEdit>(w, "SS")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "BitBtn_sh")->isEnabled());
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        // The un-audit restores the row exactly, so CBJJ returns to 1 instead of staying at 4.667.
        QCOMPARE(stockRow(QStringLiteral("001"), QStringLiteral("G1")), QStringLiteral("1 1 1"));
        QCOMPARE(account(customer), before);
    }

    // A typed amount below 0 on goods coming back is refused with the column named and the line
    // keeps its amount; the audit then takes what the line says off the member's account.
    void typedAmountTakesTheQuantitySign_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::addColumn<QString>("amount"); // the line's JE afterwards
        QTest::addColumn<QString>("audited"); // LJXF ZJF ZHQK after the audit
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
            // -5 is refused and JE keeps 10, so M1 loses 10: 90 40 30. 8 is taken and M1 loses 8.
            // 0 is taken and leaves the account unchanged.
            QTest::addRow("%s -5 on one unit", db)
                << b << "-5" << QStringLiteral("“金额”不能为负数，请重新输入！") << "10.00"
                << "90 40 30";
            QTest::addRow("%s 8 on one unit", db) << b << "8" << QString() << "8.00"
                                                  << "92 42 30";
            QTest::addRow("%s 0 on one unit", db) << b << "0" << QString() << "0.00"
                                                  << "100 50 30";
        }
    }
    void typedAmountTakesTheQuantitySign()
    {
        QFETCH(int, backend);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, amount);
        QFETCH(QString, audited);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), "10", "6.5");
        addMember(QStringLiteral("M1"), QStringLiteral("张三"), "1");
        typeCustomer(w, QStringLiteral("M1"));
        typeEntry(w, QStringLiteral("G1"));
        BillTest::typeIntoLineExpecting(env->prompt(), w, 0, QStringLiteral("JE"), typed, refusal);
        // A failed check inside the helper does not return from this function, so the test stops
        // here itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(2), amount);
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), amount);
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_F5);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(account(QStringLiteral("M1")), audited);
        // The saved header's ZJE matches the line amount, including 0.00.
        QCOMPARE(
            Decimal::fromVariant(Db::scalar(QStringLiteral("select ZJE from XTD_ZB"))).toString(2),
            amount);
    }

    // NOFKC "T": an un-audit that would leave a row below zero is refused whole.
    void negativeStock_data()
    {
        QTest::addColumn<QString>("nofkc");
        QTest::addColumn<bool>("refused");
        QTest::newRow("NOFKC T refuses and rolls back") << "T" << true;
        QTest::newRow("NOFKC F completes") << "F" << false;
    }
    void negativeStock()
    {
        QFETCH(QString, nofkc);
        QFETCH(bool, refused);
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), "10", "4");
        addMember(QStringLiteral("M1"), QStringLiteral("张三"), "1");
        typeCustomer(w, QStringLiteral("M1"));
        typeEntry(w, QStringLiteral("G1"));
        // The audit adds the returned unit at purchase price 4 to warehouse 001.
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockRow(QStringLiteral("001"), QStringLiteral("G1")), QStringLiteral("1 4 4"));
        // Sold since.
        QVERIFY(Db::exec(QStringLiteral("update KC_KCDTB set KCSL = 0, KCJE = 0")));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("NOFKC"), nofkc);
        // Reloading makes the changed NOFKC setting take effect before the un-audit.
        currentSession->ini().reload();
        // The snapshot lets the refused case show the account did not move.
        const QString account = ::account(QStringLiteral("M1"));
        child<QPushButton>(w, "BitBtn_fsh")->click();
        if (refused) {
            QCOMPARE(env->prompt().lastText(),
                QStringLiteral("取消审核失败！当前行数量不足，操作后库存将为负！"));
            // The refusal leaves the stock row as it was, 0 0 4, and the bill stays audited.
            QCOMPARE(
                stockRow(QStringLiteral("001"), QStringLiteral("G1")), QStringLiteral("0 0 4"));
            QCOMPARE(::account(QStringLiteral("M1")), account);
            QVERIFY(w->bill()->isAudited());
        } else {
            QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
            // With F the row goes negative: -1 units worth -4, with the cost price still 4.
            QCOMPARE(
                stockRow(QStringLiteral("001"), QStringLiteral("G1")), QStringLiteral("-1 -4 4"));
        }
    }

    void drawerIsForTheAdministrator()
    {
        auto *w = open();
        QVERIFY(w);
        // F6 is refused for user 001 and allowed for user 000, as the prompts show.
        currentSession->CurrentUserCode = QStringLiteral("001");
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_F6);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("本功能仅管理员可用！"));
        // The administrator with no drawer set: nothing happens, nothing is said.
        currentSession->CurrentUserCode = QStringLiteral("000");
        // Comparing message counts, rather than reading the last message, shows that nothing new
        // was said.
        const int shown = env->prompt().messages.size();
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_F6);
        QCOMPARE(env->prompt().messages.size(), shown);
    }

    void weighing()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), "10", "6");
        child<QPushButton>(w, "Button4")->click();
        // Button4 with no line selected is refused before any scale window opens.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择要称重的商品！"));
        typeEntry(w, QStringLiteral("G1"));
        child<QPushButton>(w, "Button4")->click();
        ScaleWeighingWindow *scale = ScaleWeighingWindow::current();
        QVERIFY(scale);
        // The scale window carries XTD as the tag of the bill that opened it.
        QCOMPARE(scale->callerTag(), QStringLiteral("XTD"));
        scale->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("1.25"));
        scale->confirm();
        QCOMPARE(lineText(w, 0, "SL"), QStringLiteral("1.25"));
        QCOMPARE(lineText(w, 0, "JE"), QStringLiteral("12.5"));
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("12.50"));
    }

    // Without right "10" cost and margin are hidden; without "14" prices are read-only.
    void rights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("seesCost");
        QTest::addColumn<bool>("editsPrices");
        // The rights string lists granted numbers after QX-. QX-12, grants neither 10 nor 14.
        QTest::newRow("10 and 14") << "QX-10,14," << true << true;
        QTest::newRow("none") << "QX-12," << false << false;
    }
    void rights()
    {
        QFETCH(QString, rights);
        QFETCH(bool, seesCost);
        QFETCH(bool, editsPrices);
        QVERIFY(startMainWindow(env, form));
        // The rights are set before the bill window is opened from the menu.
        currentSession->UserRights = rights;
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XTD"), form.get()));
        auto *w = qobject_cast<SalesReturnWindow *>(Actions::openWindow(QStringLiteral("CD_XTD")));
        QVERIFY(w);
        auto *grid = child<DataGrid>(w, "DBGridEh1");
        QCOMPARE(!grid->isColumnHidden(grid->columnOf(QStringLiteral("JJ"))), seesCost);
        QCOMPARE(!grid->isColumnHidden(grid->columnOf(QStringLiteral("ML"))), seesCost);
        addGoods(QStringLiteral("G1"), "10", "6");
        addGoods(QStringLiteral("G11"), "10", "6");
        // G1 also matches G11, so the chooser opens and its headers are recorded. LSJ always
        // shows, while JJ shows only with right 10.
        script.matches = { 0 };
        typeEntry(w, QStringLiteral("G1"));
        QVERIFY(script.matchColumns.contains(QStringLiteral("LSJ")));
        QCOMPARE(script.matchColumns.contains(QStringLiteral("JJ")), seesCost);
        auto *lines = w->bill()->lines();
        for (const char *f : { "ZQDJ", "ZK", "DJ", "JE" })
            QCOMPARE(bool(lines->flags(lines->index(0, lines->fieldIndex(QLatin1String(f))))
                         & Qt::ItemIsEditable),
                editsPrices);
    }

    void printsTheSavedBill()
    {
        auto *w = open();
        QVERIFY(w);
        auto *sink = new report::RecordingPrintSink;
        // The sink is installed before printing. Whether the document lands in previewed or
        // printed is read from the sink afterwards.
        report::PrintSink::install(sink);
        addGoods(QStringLiteral("G1"), "30", "6");
        typeEntry(w, QStringLiteral("G1"));
        child<QToolButton>(w, "SpeedButton6")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("打印成功"));
        const report::ReportDocument doc
            = sink->previewed.isEmpty() ? sink->printed.first() : sink->previewed.first();
        // The document must contain the total of 30 written out in words.
        QVERIFY2(doc.allText().contains(QStringLiteral("叁拾元整")), qPrintable(doc.allText()));
        // Printing leaves exactly one XTD_MX row, the bill's single line.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from XTD_MX")).toInt(), 1);
        // Uninstalled so later tests do not print into this sink.
        report::PrintSink::install(nullptr);
    }
};

QTEST_MAIN(tst_SalesReturnWindow)
#include "tst_salesreturnwindow.moc"
