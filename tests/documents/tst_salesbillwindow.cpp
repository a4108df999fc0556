/*
 * Drives SalesBillWindow as a cashier would. BillTest::openBill opens it from menu item CD_XSD,
 * goods and customers are seeded straight into BM_SP, KC_KCDTB and BM_KH, and the tests reach
 * entries, keys, cells and the CheckoutWindow through object names. initTestCase replaces the
 * pickers and the match chooser once with lambdas that take answers from the global Script and
 * record what they were shown, and init empties Script before every row. Results are read back
 * from the bill model, the window's fields, the prompt log of TestEnv and the stored XSD_ZB,
 * XSD_MX, KC_KCDTB, BM_KH and JCD_ZB rows.
 */
#include "actions.h"
#include "billno.h"
#include "billtest.h"
#include "checkoutwindow.h"
#include "clock.h"
#include "comport.h"
#include "customerdisplay.h"
#include "database.h"
#include "datagrid.h"
#include "inifile.h"
#include "mainwindowfixture.h"
#include "posting.h"
#include "printsink.h"
#include "programwindows.h"
#include "ptypair.h"
#include "salesbillwindow.h"
#include "scaleweighingwindow.h"
#include "session.h"
#include "windowlayoutcheck.h"
#include "goodspicturewindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

// The sales bill through its window, opened from the main menu.

namespace {

// Holds the answers the replaced lookups give, one taken from the front per call, and a record of
// what they were shown. A nullopt at the front is consumed and means cancel. An empty queue also
// means cancel and stays empty.
struct Script
{
    // The row index the match chooser answers, counting from 0 in the order recorded in
    // matchCodes.
    QList<std::optional<int>> matchAnswers;
    // Counts every opening of the chooser; tests that check a later opening set it back to 0
    // first.
    int matchesShown = 0;
    QStringList matchColumns; // the columns the chooser was shown with
    QStringList matchCodes; // its rows' first column, in its order
    QList<std::optional<QString>> customerAnswers; // code picked, or cancel
    QStringList customerFilters; // the filter texts the picker was shown with
    // Each code is looked up with Sales::findSaleGoods in the picker's warehouse, and the first
    // row found is returned.
    QList<std::optional<QString>> stockAnswers; // goods code picked from the stock picker
};
// One global, because the lookup lambdas installed in initTestCase capture nothing and reach it
// directly.
Script script;

// Dereferences the parse result unchecked, so only valid number text may be passed.
Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromUtf8(text));
}

// Goods as addGoods stores them; the defaults give a discountable item that earns points, has no
// JFGZ and has 100 in stock.
struct Goods
{
    const char *code;
    const char *name;
    const char *cost; // JJ and the stock row's CBJJ
    const char *retail; // LSJ
    const char *price2 = "0"; // SJ2
    int discountable = 1; // TDZ
    int earnsPoints = 1; // TJF
    const char *rule = nullptr; // JFGZ
    const char *stock = "100"; // KCSL in warehouse 001; nullptr: no stock row
};

// Stores the goods under category 01 with JP set to the lower-case code and TXM to "69" plus the
// code, so "a1" and "69A1" both name A1. With stock, it adds a blank-batch 001 row at KCJE = KCSL
// × cost rounded to 2 decimals and CBJJ = cost, e.g. 10 × 3.50 = 35 for D1, with JCSL 0.
void addGoods(const Goods &g)
{
    const QString code = QString::fromUtf8(g.code);
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LSJ, SJ1, SJ2, TDZ, TJF, JFGZ, "
                                    "LB, JP, TXM) values (?, ?, ?, ?, 0, ?, ?, ?, ?, '01', ?, ?)"),
        { code, QString::fromUtf8(g.name), dec(g.cost).toVariant(), dec(g.retail).toVariant(),
            dec(g.price2).toVariant(), QVariant(g.discountable), QVariant(g.earnsPoints),
            g.rule ? QVariant(QString::fromUtf8(g.rule)) : QVariant(QMetaType(QMetaType::QString)),
            code.toLower(), QString(QStringLiteral("69") + code) }));
    if (g.stock) {
        const Decimal q = dec(g.stock);
        QVERIFY(Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, "
                                        "JCSL) values ('001', ?, ' ', ?, ?, ?, 0)"),
            { code, q.toVariant(), Money::round(q * dec(g.cost), 2).toVariant(),
                dec(g.cost).toVariant() }));
    }
}

// Adds a customer with every running total at 0 and the given balance in ZHYE. JP is the code and
// DH is "1380000" plus the code, which is how findCustomer finds A05 by phone. A null discount
// stores a null ZK, the case that falls back to TZK. A customer of warehouse 002 is not found from
// the window (C09).
void addCustomer(const QString &code, const QString &name, const QString &level,
    const QVariant &discount, const char *balance = "0",
    const QString &warehouse = QStringLiteral("001"))
{
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_KH (BM, MC, JG, ZK, ZHYE, ZHQK, LJXF, ZJF, "
                                "DXJF, SYJF, TSJ, CKBM, JP, DH) values (?, ?, ?, ?, ?, 0, 0, 0, "
                                "0, 0, 0, ?, ?, ?)"),
            { code, name, level, discount, dec(balance).toVariant(), QVariant(warehouse), code,
                QString(QStringLiteral("1380000") + code) }));
}

// Numbers come back as Decimal text, so stored amounts compare as "28" or "37.5" without trailing
// zeros.
QString num(const QVariant &v)
{
    return Decimal::fromVariant(v).toString();
}

// Reads one column of the blank-batch 001 row, the only row addGoods creates.
QString stockField(const QString &goods, const char *column)
{
    return num(Db::scalar(
        QStringLiteral("select %1 from KC_KCDTB where CKBM = '001' and SPBM = ? and SCPH = ' '")
            .arg(QLatin1String(column)),
        { goods }));
}

QString customerField(const QString &code, const char *column)
{
    return num(Db::scalar(
        QStringLiteral("select %1 from BM_KH where BM = ?").arg(QLatin1String(column)), { code }));
}

} // namespace

class tst_SalesBillWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // The main window the bill opens in; cleanup drops it before env.
    std::unique_ptr<MainWindow> form;

    // Opens the bill from menu item CD_XSD on the given backend and shows it; the result is
    // nullptr when nothing opened, which every caller checks with QVERIFY.
    SalesBillWindow *open(TestEnv::Backend backend = TestEnv::SQLite)
    {
        auto *w = BillTest::openBill<SalesBillWindow>(env, form, QStringLiteral("CD_XSD"), backend);
        if (w)
            w->show();
        return w;
    }
    template <class T> T *child(QWidget *w, const char *name)
    {
        return BillTest::child<T>(w, name);
    }
    void typeEntry(QWidget *w, const QString &text) { BillTest::typeEntry(w, text); }
    // Moves focus off KHBM after typing, processes the queued events and only then calls
    // partyCodeLeft, the order of a user tabbing out of the box.
    void leaveCustomer(SalesBillWindow *w, const QString &code)
    {
        auto *khbm = child<QLineEdit>(w, "KHBM");
        khbm->setFocus();
        khbm->setText(code);
        child<QLineEdit>(w, "TXMXZ")->setFocus();
        QCoreApplication::processEvents();
        w->partyCodeLeft();
    }
    // Checkout with the payment kind chosen and the fields typed; OK.
    bool pay(SalesBillWindow *w, CheckoutWindow::Kind kind = CheckoutWindow::Kind::Cash,
        const QString &cash = {})
    {
        // A disabled checkout button gives false without clicking, and so does a click that opened
        // no checkout.
        QPushButton *b = child<QPushButton>(w, "BitBtn2");
        if (!b->isEnabled())
            return false;
        b->click();
        CheckoutWindow *c = w->checkoutWindow();
        if (!c)
            return false;
        c->selectKind(kind);
        // Edit1 starts at the amount due (37.50 in memberPostingAndPayments); only a non-empty
        // cash text overwrites it.
        if (!cash.isEmpty())
            c->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(cash);
        // confirm() can be true while the audit is refused (refusedAuditsRollBack,
        // modesAndDeposits), so callers read SH themselves.
        return c->confirm();
    }
    // One XSD_ZB column of the bill the window shows now, as text; after a new bill this refers to
    // the new id.
    QString stored(SalesBillWindow *w, const char *column)
    {
        return Db::scalar(
            QStringLiteral("select %1 from XSD_ZB where ID = ?").arg(QLatin1String(column)),
            { w->bill()->id() })
            .toString();
    }

private slots:
    // Runs once, so the lookups and the print sink set here stay in place for every test.
    void initTestCase()
    {
        ProgramWindows::install();
        BillLookups &l = BillLookups::current();
        // Records the offered column titles upper-cased, so rights can look for CBJJ, JJ and LSJ
        // whatever case the headers use, and the first column of every row as matchCodes.
        l.chooseMatch = [](QWidget *, QAbstractItemModel *matches) {
            ++script.matchesShown;
            script.matchColumns.clear();
            for (int c = 0; c < matches->columnCount(); ++c)
                script.matchColumns << matches->headerData(c, Qt::Horizontal).toString().toUpper();
            script.matchCodes.clear();
            for (int r = 0; r < matches->rowCount(); ++r)
                script.matchCodes << matches->index(r, 0).data().toString();
            // With no queued answer nothing is chosen, so an unplanned chooser adds no line.
            return script.matchAnswers.isEmpty() ? std::nullopt : script.matchAnswers.takeFirst();
        };
        SalesLookups &s = SalesLookups::current();
        s.pickCustomer
            = [](QWidget *, const QString &,
                  const QString &filter) -> std::optional<CustomerSupplierPickers::PartyChoice> {
            // Every call records its filter, so tests count picker openings from customerFilters;
            // keys expects one after F2.
            script.customerFilters << filter;
            if (script.customerAnswers.isEmpty() || !script.customerAnswers.first()) {
                if (!script.customerAnswers.isEmpty())
                    script.customerAnswers.removeFirst();
                return std::nullopt;
            }
            // A chosen code takes its name from BM_KH, so the queued code must exist there.
            CustomerSupplierPickers::PartyChoice c;
            c.code = *script.customerAnswers.takeFirst();
            c.name = Db::scalar(QStringLiteral("select MC from BM_KH where BM = ?"), { c.code })
                         .toString();
            return c;
        };
        // Answers the stock picker opened by an empty entry. The queued code is looked up in the
        // given warehouse, the first row becomes the picked goods, and no rows means cancel.
        s.pickStockGoods = [](QWidget *, const QString &warehouse) -> std::optional<PickedGoods> {
            if (script.stockAnswers.isEmpty() || !script.stockAnswers.first()) {
                if (!script.stockAnswers.isEmpty())
                    script.stockAnswers.removeFirst();
                return std::nullopt;
            }
            const QList<QSqlRecord> rows
                = Sales::findSaleGoods(*script.stockAnswers.takeFirst(), warehouse, false);
            if (rows.isEmpty())
                return std::nullopt;
            PickedGoods p;
            p.row = rows.first();
            return p;
        };
        // Adds N01 at level 售价二 with discount 1 and hands its code to added;
        // customerDisplayAndAddMember expects N01 to become the bill's customer.
        s.addMember = [](QWidget *, std::function<void(const QString &)> added) {
            addCustomer(
                QStringLiteral("N01"), QStringLiteral("新会员"), QStringLiteral("售价二"), 1);
            added(QStringLiteral("N01"));
        };
        // A recording sink from the start; tests that count prints install their own and put a
        // fresh one back.
        report::PrintSink::install(new report::RecordingPrintSink);
    }
    // Runs before every data row, so answers queued by one row never reach the next.
    void init() { script = Script(); }
    // Fault injection and the clock are global and reset here; the main window goes before the
    // environment it was opened in.
    void cleanup()
    {
        Posting::setFaultInjection({});
        Clock::reset();
        form.reset();
        env.reset();
    }

    // A fresh window shows the next XSD number, the walk-in customer 999 and sale mode (MS 1 with
    // RadioButton1). The checkout button stays disabled until a line exists.
    void opensAsNewBill()
    {
        auto *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Txsd"));
        QCOMPARE(w->windowTitle(), QStringLiteral("销售出库单"));
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), NextBillNumber(QStringLiteral("XSD")));
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("999"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("普通客户"));
        // The walk-in's name may be typed.
        QVERIFY(!child<QLineEdit>(w, "KHMC")->isReadOnly());
        // The price box names the level.
        QCOMPARE(child<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("原价"));
        // BitBtn_sh is hidden and BitBtn_fsh is not; later tests click BitBtn_fsh to un-audit.
        QVERIFY(child<QPushButton>(w, "BitBtn_sh")->isHidden());
        QVERIFY(!child<QPushButton>(w, "BitBtn_fsh")->isHidden());
        QVERIFY(!child<QPushButton>(w, "BitBtn2")->isEnabled());
        QVERIFY(child<QRadioButton>(w, "RadioButton1")->isChecked());
        QCOMPARE(child<QLineEdit>(w, "E_zhye")->text(), QStringLiteral("0.00"));
        QCOMPARE(w->bill()->header(QStringLiteral("MS")).toInt(), 1);
        // Each name is printed in the failure message when its lookup fails.
        for (const char *name : { "E_zhqk", "DBEdit3", "DBEdit2", "JF" })
            QVERIFY2(child<QLineEdit>(w, name), name);
        for (const char *name : { "TTJKH", "Button4", "Button1", "Button2", "BitBtn3", "TJEML" })
            QVERIFY2(child<QPushButton>(w, name), name);
        QVERIFY(child<QComboBox>(w, "TXXZ"));
        QVERIFY(child<DataGrid>(w, "DBGridEh2"));
        QVERIFY(!child<QPushButton>(w, "Button1")->isEnabled());
        // The owed label is found by its text alone; any QLabel of the window may carry it.
        bool owedLabel = false;
        for (QLabel *l : w->findChildren<QLabel *>())
            owedLabel = owedLabel || l->text() == QStringLiteral("应收：");
        QVERIFY(owedLabel);
        QVERIFY(w->close());
    }

    // level is the index into Sales::priceLevelNames of the customer's JG as findCustomer seeds
    // them: 售价一 1, 售价二 2, 售价三 3, 售价四 4, and 0 for the walk-in's level. discount is the window
    // discount afterwards.
    void findCustomer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("picked"); // code the picker answers; empty: cancel
        QTest::addColumn<QString>("code"); // KHBM afterwards
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("discount"); // window discount afterwards
        QTest::addColumn<bool>("pickerShown");
        // A05 typed exactly is found without the picker, at level 2 and its own 0.9.
        QTest::newRow("exact code") << "A05"
                                    << ""
                                    << "A05"
                                    << "2"
                                    << "0.9" << false;
        // The DH that addCustomer stores for A05 finds it as well.
        QTest::newRow("by phone") << "1380000A05"
                                  << ""
                                  << "A05"
                                  << "2"
                                  << "0.9" << false;
        // "13" fits more than one customer, so the picker opens with "13" as its filter; choosing
        // 130 gives its level 1 and discount 0.8.
        QTest::newRow("several: the chosen one's level and discount") << "13"
                                                                      << "130"
                                                                      << "130"
                                                                      << "1"
                                                                      << "0.8" << true;
        // The same picker answered with 013 gives level 3 and 0.95.
        QTest::newRow("several: the first one's own values") << "13"
                                                             << "013"
                                                             << "013"
                                                             << "3"
                                                             << "0.95" << true;
        // B07's ZK is null, so the window takes the TZK of 0.98 that findCustomer sets.
        QTest::newRow("no own discount: the company's") << "B07"
                                                        << ""
                                                        << "B07"
                                                        << "4"
                                                        << "0.98" << false;
        // The walk-in customer's own discount stays until another customer is taken.
        QTest::newRow("picker cancelled") << "13"
                                          << ""
                                          << ""
                                          << "0"
                                          << "1" << true;
        // No match and no picker: KHBM ends empty and the not-found prompt is the last text.
        QTest::newRow("unknown") << "zzz"
                                 << ""
                                 << ""
                                 << "0"
                                 << "1" << false;
        // C09 belongs to warehouse 002 and is treated exactly like an unknown code, prompt
        // included.
        QTest::newRow("other warehouse's member") << "C09"
                                                  << ""
                                                  << ""
                                                  << "0"
                                                  << "1" << false;
    }
    void findCustomer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, picked);
        QFETCH(QString, code);
        QFETCH(QString, level);
        QFETCH(QString, discount);
        QFETCH(bool, pickerShown);
        auto *w = open();
        QVERIFY(w);
        // TZK is set before any customer is read, so B07 can fall back to 0.98.
        QVERIFY(Db::exec(QStringLiteral("update BM_GSXX set TZK = 0.98")));
        addCustomer(QStringLiteral("A05"), QStringLiteral("张三"), QStringLiteral("售价二"), 0.9);
        addCustomer(QStringLiteral("013"), QStringLiteral("李四"), QStringLiteral("售价三"), 0.95);
        addCustomer(QStringLiteral("130"), QStringLiteral("王五"), QStringLiteral("售价一"), 0.8);
        addCustomer(
            QStringLiteral("B07"), QStringLiteral("赵六"), QStringLiteral("售价四"), QVariant());
        addCustomer(QStringLiteral("C09"), QStringLiteral("外店"), QStringLiteral("售价一"), 0.7,
            "0", QStringLiteral("002"));
        w->newBill();
        // One queued answer; an empty picked queues nullopt, which cancels the picker.
        script.customerAnswers
            = { picked.isEmpty() ? std::nullopt : std::optional<QString>(picked) };
        leaveCustomer(w, typed);
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), code);
        QCOMPARE(w->bill()->header(QStringLiteral("KHBM")).toString(), code);
        QCOMPARE(child<QComboBox>(w, "ComboBox1")->currentIndex(), level.toInt());
        QCOMPARE(child<QComboBox>(w, "ComboBox1")->currentText(),
            Sales::priceLevelNames().at(level.toInt()));
        QCOMPARE(w->lineContext().windowDiscount.toString(), discount);
        // The picker opened only for the ambiguous "13", and then with the typed text as filter.
        QCOMPARE(script.customerFilters.size(), pickerShown ? 1 : 0);
        if (pickerShown)
            QCOMPARE(script.customerFilters.first(), typed);
        // The not-found prompt appears only when nothing was found without asking.
        if (code.isEmpty() && !pickerShown)
            QCOMPARE(env->prompt().lastText(), QStringLiteral("您所输入的编码不存在！"));
        // A found customer locks KHMC, which stays typeable for the walk-in (opensAsNewBill).
        if (!code.isEmpty())
            QVERIFY(child<QLineEdit>(w, "KHMC")->isReadOnly());
    }

    // Each row edits one cell of a G1 line and checks DJ, JE, ML and MXJF. ML is JE − SL × 2.105
    // at 2 decimals, half to even. MXJF is JE divided by a numeric JFGZ, or by XJF when JFGZ is
    // empty or no number; a zero divisor or TJF 0 gives 0. The "quantity" row: 3 × 3.35 = 10.05,
    // ML 10.05 − 6.315 = 3.735 → 3.74, MXJF 10.05 / 1.
    void lineRecalculation_data()
    {
        QTest::addColumn<QString>("field"); // the column typed
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rule"); // JFGZ
        QTest::addColumn<int>("earnsPoints");
        QTest::addColumn<QString>("spendPerPoint"); // bm_gsxx.xjf
        QTest::addColumn<QString>("price"); // DJ afterwards
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("margin");
        QTest::addColumn<QString>("points");
        // Goods at 3.35 retail, cost 2.105.
        QTest::newRow("quantity") << "SL"
                                  << "3"
                                  << "" << 1 << "1"
                                  << "3.35"
                                  << "10.05"
                                  << "3.74"
                                  << "10.05";
        // DJ typed as 2.5 on one unit: JE 2.5, ML 2.5 − 2.105 = 0.395 → 0.4, MXJF 2.5 / 2 = 1.25.
        QTest::newRow("price") << "DJ"
                               << "2.5"
                               << "" << 1 << "2"
                               << "2.5"
                               << "2.5"
                               << "0.4"
                               << "1.25";
        // 3.35 × 0.9 = 3.015 gives DJ and JE 3.02; ML 3.02 − 2.105 = 0.915 → 0.92.
        QTest::newRow("discount") << "ZK"
                                  << "0.9"
                                  << "" << 1 << "1"
                                  << "3.02"
                                  << "3.02"
                                  << "0.92"
                                  << "3.02";
        // Only JE changes and DJ stays 3.35; ML 4 − 2.105 = 1.895 → 1.9, MXJF 4.
        QTest::newRow("amount only: margin and points") << "JE"
                                                        << "4"
                                                        << "" << 1 << "1"
                                                        << "3.35"
                                                        << "4"
                                                        << "1.9"
                                                        << "4";
        // 2.13 − 2.105 = 0.025 ends at 0.02, where rounding half up would give 0.03.
        QTest::newRow("margin half to even") << "JE"
                                             << "2.13"
                                             << "" << 1 << "1"
                                             << "3.35"
                                             << "2.13"
                                             << "0.02"
                                             << "2.13";
        // JFGZ 5 is the divisor: 6.7 / 5 = 1.34; ML 6.7 − 4.21 = 2.49.
        QTest::newRow("numeric rule") << "SL"
                                      << "2"
                                      << "5" << 1 << "1"
                                      << "3.35"
                                      << "6.7"
                                      << "2.49"
                                      << "1.34";
        // A JFGZ that is no number falls back to XJF 2: 6.7 / 2 = 3.35.
        QTest::newRow("non-numeric rule: spending per point") << "SL"
                                                              << "2"
                                                              << "abc" << 1 << "2"
                                                              << "3.35"
                                                              << "6.7"
                                                              << "2.49"
                                                              << "3.35";
        // JFGZ 0 gives no points.
        QTest::newRow("zero rule: no points") << "SL"
                                              << "2"
                                              << "0" << 1 << "1"
                                              << "3.35"
                                              << "6.7"
                                              << "2.49"
                                              << "0";
        // XJF 0 with no rule gives 0 points rather than a division by zero.
        QTest::newRow("zero spending per point: no points") << "SL"
                                                            << "2"
                                                            << "" << 1 << "0"
                                                            << "3.35"
                                                            << "6.7"
                                                            << "2.49"
                                                            << "0";
        // Goods with TJF 0 earn nothing.
        QTest::newRow("no points goods") << "SL"
                                         << "2"
                                         << "" << 0 << "1"
                                         << "3.35"
                                         << "6.7"
                                         << "2.49"
                                         << "0";
        // −1 × 3.35 = −3.35; ML −3.35 + 2.105 = −1.245 → −1.24, half to even; the points turn
        // negative as well.
        QTest::newRow("negative quantity") << "SL"
                                           << "-1"
                                           << "" << 1 << "1"
                                           << "3.35"
                                           << "-3.35"
                                           << "-1.24"
                                           << "-3.35";
    }
    void lineRecalculation()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, rule);
        QFETCH(int, earnsPoints);
        QFETCH(QString, spendPerPoint);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        QFETCH(QString, margin);
        QFETCH(QString, points);
        auto *w = open();
        QVERIFY(w);
        // spendPerPoint goes through dec, so every row must give valid number text.
        QVERIFY(Db::exec(QStringLiteral("update BM_GSXX set XJF = ?"),
            { dec(spendPerPoint.toLatin1().constData()).toVariant() }));
        // Keeps the UTF-8 bytes alive while Goods holds a pointer into them.
        const QByteArray r = rule.toUtf8();
        addGoods({ "G1", "测试", "2.105", "3.35", "0", 1, earnsPoints,
            rule.isEmpty() ? nullptr : r.constData() });
        w->newBill(); // the spending per point as it is now
        typeEntry(w, QStringLiteral("G1"));
        QCOMPARE(w->bill()->lineCount(), 1);
        auto *lines = w->bill()->lines();
        // Setting the cell on the lines model starts the recalculation without going through the
        // grid.
        QVERIFY(lines->setData(lines->index(0, lines->fieldIndex(field)), value));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("DJ"))), price);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("JE"))), amount);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("ML"))), margin);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("MXJF"))), points);
    }

    // A typed amount takes the sign of its line's quantity (negative on goods taken back);
    // one that does not is refused with the column named and the line keeps its amount. What
    // the member's account then gets from the sale.
    void typedAmountTakesTheQuantitySign_data()
    {
        // Goods V1 sells at 37.50. A typed JE must share the quantity's sign; a refused one leaves
        // JE at ±37.50 and the refusal names the column.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::addColumn<QString>("amount"); // the line's JE afterwards
        // Adds each case once per backend, with the backend name first in the row name.
        const auto rows = [](const char *name, const char *quantity, const char *typed,
                              const char *refusal, const char *amount) {
            for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
                QTest::addRow("%s %s", b == TestEnv::SQLite ? "sqlite" : "postgres", name)
                    << b << QString::fromLatin1(quantity) << QString::fromLatin1(typed)
                    << QString::fromUtf8(refusal) << QString::fromLatin1(amount);
            }
        };
        // −5 against a positive quantity is refused, and JE stays 1 × 37.50.
        rows("-5 on one unit", "1", "-5", "“金额”不能为负数，请重新输入！", "37.50");
        rows("30 on one unit", "1", "30", "", "30.00");
        rows("-30 on one unit taken back", "-1", "-30", "", "-30.00");
        // 5 against quantity −1 is refused, and JE stays −37.50.
        rows("5 on one unit taken back", "-1", "5", "数量为负数时，“金额”不能为正数，请重新输入！",
            "-37.50");
    }
    void typedAmountTakesTheQuantitySign()
    {
        QFETCH(int, backend);
        QFETCH(QString, quantity);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, amount);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods({ "V1", "甲", "10", "37.50" });
        addCustomer(QStringLiteral("M1"), QStringLiteral("会员"), QStringLiteral("原价"), 1);
        w->newBill();
        leaveCustomer(w, QStringLiteral("M1"));
        typeEntry(w, QStringLiteral("V1"));
        QVERIFY(BillTest::typeIntoLine(w, 0, QStringLiteral("SL"), quantity));
        // Types JE and expects the given refusal text, or none when refusal is empty.
        BillTest::typeIntoLineExpecting(env->prompt(), w, 0, QStringLiteral("JE"), typed, refusal);
        // A failed check inside the helper returns only from the helper, so the test has to stop
        // here itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(2), amount);
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), amount);
        const Decimal total = *Decimal::parse(amount);
        // A bill that gives goods back is only saved. A positive one is paid in cash so that the
        // member's totals can be read.
        if (total.isNegative()) {
            QVERIFY(w->saveClicked());
        } else {
            QVERIFY(pay(w));
            // The sale as the member's account has it: spending and whole points.
            QCOMPARE(customerField(QStringLiteral("M1"), "LJXF"), total.toString());
            // 30 and 37.50 earn 30 points each time: only the integer part counts.
            QCOMPARE(customerField(QStringLiteral("M1"), "ZJF"), total.integerPart().toString());
        }
        // In both branches the stored line and header agree with the window's JE.
        QCOMPARE(num(Db::scalar(
                     QStringLiteral("select JE from XSD_MX where ID = ?"), { w->bill()->id() })),
            total.toString());
        QCOMPARE(num(stored(w, "ZJE")), total.toString());
    }

    // Goods N1 has TDZ 0. A discount typed on its line is refused with a prompt, and the line
    // stays at ZK 1 and JE 5.
    void discountRefusedOnGoodsThatMayNotBeDiscounted()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "N1", "不打折", "1", "5", "0", 0 });
        typeEntry(w, QStringLiteral("N1"));
        auto *lines = w->bill()->lines();
        QVERIFY(lines->setData(
            lines->index(0, lines->fieldIndex(QStringLiteral("ZK"))), QStringLiteral("0.5")));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("该商品不允许打折！"));
        QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示："));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("ZK"))), QStringLiteral("1"));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("JE"))), QStringLiteral("5"));
    }

    // P1, P2 and P3 sell at 10, 20 and 30 with SJ2 8, 16 and 24, and P3 has TDZ 0. Member M1
    // prices at 售价二 with discount 0.9.
    void repricing()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "P1", "甲", "1", "10", "8" });
        addGoods({ "P2", "乙", "1", "20", "16" });
        addGoods({ "P3", "丙", "1", "30", "24", 0 });
        addCustomer(QStringLiteral("M1"), QStringLiteral("会员"), QStringLiteral("售价二"), 0.9);
        for (const char *g : { "P1", "P2", "P3" })
            typeEntry(w, QString::fromLatin1(g));
        auto *lines = w->bill()->lines();
        const int zk = lines->fieldIndex(QStringLiteral("ZK"));
        QVERIFY(lines->setData(lines->index(0, zk), QStringLiteral("0.5")));
        QVERIFY(lines->setData(lines->index(1, zk), QStringLiteral("0.95")));
        // Leaving KHBM only lowers discounts above the member's.
        leaveCustomer(w, QStringLiteral("M1"));
        // ZQDJ follows the member's level, 8, but ZK 0.5 is already below 0.9 and is kept.
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("ZQDJ"))), QStringLiteral("8"));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("ZK"))), QStringLiteral("0.5"));
        // Not re-discounted: the old price stays with the new list price.
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("DJ"))), QStringLiteral("5"));
        // 0.95 is above 0.9 and drops to it: 16 × 0.9 = 14.4.
        QCOMPARE(num(w->bill()->line(1, QStringLiteral("ZK"))), QStringLiteral("0.9"));
        QCOMPARE(num(w->bill()->line(1, QStringLiteral("DJ"))), QStringLiteral("14.4"));
        // TDZ 0 keeps P3 at ZK 1 and DJ 30.
        QCOMPARE(num(w->bill()->line(2, QStringLiteral("ZK"))), QStringLiteral("1"));
        QCOMPARE(num(w->bill()->line(2, QStringLiteral("DJ"))), QStringLiteral("30"));
        // The picker sets every discountable line to the member's discount.
        script.customerAnswers = { QStringLiteral("M1") };
        child<QToolButton>(w, "khxz")->click();
        // The picked member's 0.9 also replaces the lower 0.5: 8 × 0.9 = 7.2.
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("ZK"))), QStringLiteral("0.9"));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("DJ"))), QStringLiteral("7.2"));
        QCOMPARE(num(w->bill()->line(2, QStringLiteral("ZK"))), QStringLiteral("1"));
        // 7.2 + 14.4 + 30 = 51.60.
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("51.60"));
        // New lines take the member's level.
        typeEntry(w, QStringLiteral("P2"));
        QCOMPARE(num(w->bill()->line(3, QStringLiteral("ZQDJ"))), QStringLiteral("16"));
        QCOMPARE(num(w->bill()->line(3, QStringLiteral("DJ"))), QStringLiteral("14.4"));
    }

    // The rights text lists codes after "QX-". By these rows, 10 brings the cost columns, 14 opens
    // the price cells and 17 enables printing. 18 appears only in "all", the only row with
    // editsNumber.
    void rights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("seesCost");
        QTest::addColumn<bool>("editsPrices");
        QTest::addColumn<bool>("prints");
        QTest::addColumn<bool>("editsNumber");
        QTest::newRow("none") << "QX-" << false << false << false << false;
        QTest::newRow("all") << "QX-10,14,17,18," << true << true << true << true;
        QTest::newRow("cost only") << "QX-10," << true << false << false << false;
        QTest::newRow("prices and print") << "QX-14,17," << false << true << true << false;
    }
    void rights()
    {
        QFETCH(QString, rights);
        QFETCH(bool, seesCost);
        QFETCH(bool, editsPrices);
        QFETCH(bool, prints);
        QFETCH(bool, editsNumber);
        // Starts the main window without a bill, so the rights are in place before the window is
        // built.
        QVERIFY(startMainWindow(env, form));
        // The stored rights of employee 000 and the session's UserRights are both set, to the same
        // text.
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = ? where BM = '000'"), { rights }));
        currentSession->UserRights = rights;
        // Built directly instead of through the menu.
        auto *w = new SalesBillWindow;
        w->newBill();
        w->show();
        DataGrid *g = w->grid();
        QCOMPARE(g->isColumnVisible(g->columnOf(QStringLiteral("JJ"))), seesCost);
        QCOMPARE(g->isColumnVisible(g->columnOf(QStringLiteral("ML"))), seesCost);
        // TJFJE is hidden whatever the rights.
        QVERIFY(!g->isColumnVisible(g->columnOf(QStringLiteral("TJFJE"))));
        QCOMPARE(child<QToolButton>(w, "SpeedButton6")->isEnabled(), prints);
        QCOMPARE(!child<QLineEdit>(w, "Edit_id")->isReadOnly(), editsNumber);
        addGoods({ "R1", "甲", "1", "10" });
        typeEntry(w, QStringLiteral("R1"));
        auto *lines = w->bill()->lines();
        for (const char *f : { "ZQDJ", "ZK", "DJ", "JE" }) {
            const QModelIndex i = lines->index(0, lines->fieldIndex(QString::fromLatin1(f)));
            QCOMPARE(bool(lines->flags(i) & Qt::ItemIsEditable), editsPrices);
        }
        // SL stays editable even with no rights at all.
        QVERIFY(lines->flags(lines->index(0, lines->fieldIndex(QStringLiteral("SL"))))
            & Qt::ItemIsEditable);
        // The chooser of several matches shows no cost without right "10".
        addGoods({ "R2", "乙", "1", "10" });
        // "R" matches R1 and R2, so the chooser opens, and answer 0 takes the first.
        script.matchAnswers = { 0 };
        typeEntry(w, QStringLiteral("R"));
        QCOMPARE(script.matchesShown, 1);
        // The chooser offers cost columns only with right 10, as the grid does, while LSJ is
        // always there.
        QCOMPARE(script.matchColumns.contains(QStringLiteral("CBJJ")), seesCost);
        QCOMPARE(script.matchColumns.contains(QStringLiteral("JJ")), seesCost);
        QVERIFY(script.matchColumns.contains(QStringLiteral("LSJ")));
        w->bill()->setModified(false);
        delete w;
    }

    void totalsPointsAndTheCheckoutButton()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "T1", "甲", "1", "2.60" });
        addCustomer(QStringLiteral("M1"), QStringLiteral("会员"), QStringLiteral("原价"), 1);
        auto *checkoutButton = child<QPushButton>(w, "BitBtn2");
        QVERIFY(!checkoutButton->isEnabled());
        typeEntry(w, QStringLiteral("T1"));
        QVERIFY(checkoutButton->isEnabled());
        // The walk-in customer earns no bill points.
        QCOMPARE(child<QLineEdit>(w, "JF")->text(), QStringLiteral("0"));
        leaveCustomer(w, QStringLiteral("M1"));
        // TJ_SL sets the quantity of the next scan to 2, so the bill holds 1 + 2 = 3: YS 7.80 and
        // ZML 7.80 − 3 × 1 = 4.8.
        child<QLineEdit>(w, "TJ_SL")->setText(QStringLiteral("2"));
        typeEntry(w, QStringLiteral("T1"));
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("7.80"));
        QCOMPARE(num(w->bill()->header(QStringLiteral("ZSL"))), QStringLiteral("3"));
        QCOMPARE(num(w->bill()->header(QStringLiteral("ZML"))), QStringLiteral("4.8"));
        // M1's bill points are the whole part of 7.80.
        QCOMPARE(child<QLineEdit>(w, "JF")->text(), QStringLiteral("7"));
        QVERIFY(child<QPushButton>(w, "Button1")->isEnabled());
        // Button1 doubles the points to 14 and Button2 returns them to 7.
        child<QPushButton>(w, "Button1")->click();
        QCOMPARE(child<QLineEdit>(w, "JF")->text(), QStringLiteral("14"));
        child<QPushButton>(w, "Button2")->click();
        QCOMPARE(child<QLineEdit>(w, "JF")->text(), QStringLiteral("7"));
        child<QPushButton>(w, "Button1")->click();
        // The next change of the lines sets the points anew.
        w->bill()->removeLine(0);
        // Removing the single T1 line leaves 2 × 2.60 = 5.20, so JF becomes 5 and the doubling is
        // gone.
        QCOMPARE(child<QLineEdit>(w, "JF")->text(), QStringLiteral("5"));
        w->bill()->removeLine(0);
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("0.00"));
    }

    // The CZ settings give each part of a scan as "start,length", counted from 1. With "3,5" the
    // goods code of "cz004560125000980" is characters 3 to 7, 00456. As the rows show, quantity
    // parts carry 3 decimals and amount and price parts 2.
    void weighedBarcode_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("discount"); // the window's
        QTest::addColumn<QString>("goods"); // empty: refused
        QTest::addColumn<QString>("sl");
        QTest::addColumn<QString>("listPrice");
        QTest::addColumn<QString>("je");
        // 01250 gives SL 1.25 and 00980 gives JE 9.80, with the goods' own 8 as list price.
        QTest::newRow("quantity and amount") << "cz"
                                             << "3,5"
                                             << "8,5"
                                             << ""
                                             << "13,5"
                                             << "cz004560125000980"
                                             << "1"
                                             << "00456"
                                             << "1.25"
                                             << "8"
                                             << "9.8";
        // The same scan with a window discount of 0.9: 9.8 × 0.9 = 8.82.
        QTest::newRow("quantity and amount, discounted") << "cz"
                                                         << "3,5"
                                                         << "8,5"
                                                         << ""
                                                         << "13,5"
                                                         << "cz004560125000980"
                                                         << "0.9"
                                                         << "00456"
                                                         << "1.25"
                                                         << "8"
                                                         << "8.82";
        // Amount 9.80 only: SL = 9.80 / 8 = 1.225, kept as 1.23.
        QTest::newRow("amount only: quantity from the price") << "cz"
                                                              << "3,5"
                                                              << ""
                                                              << ""
                                                              << "8,5"
                                                              << "cz0045600980"
                                                              << "1"
                                                              << "00456"
                                                              << "1.23"
                                                              << "8"
                                                              << "9.8";
        // 01234 gives SL 1.234; JE 1.234 × 3.3 = 4.0722 is kept at one decimal, 4.1.
        QTest::newRow("quantity only: one decimal") << "cz"
                                                    << "3,5"
                                                    << "8,5"
                                                    << ""
                                                    << ""
                                                    << "cz0045701234"
                                                    << "1"
                                                    << "00457"
                                                    << "1.234"
                                                    << "3.3"
                                                    << "4.1";
        // 01000 gives SL 1 and 00750 gives ZQDJ 7.5 from the price part; JE comes out 8.
        QTest::newRow("price part is the list price") << "cz"
                                                      << "3,5"
                                                      << "8,5"
                                                      << "13,5"
                                                      << ""
                                                      << "cz004560100000750"
                                                      << "1"
                                                      << "00456"
                                                      << "1"
                                                      << "7.5"
                                                      << "8";
        // Flag "8" moves every part one character left: code 2 to 6, quantity 7 to 11 → 1.5,
        // amount 12 to 16 → 12.
        QTest::newRow("one-character flag") << "8"
                                            << "2,5"
                                            << "7,5"
                                            << ""
                                            << "12,5"
                                            << "8004560150001200"
                                            << "1"
                                            << "00456"
                                            << "1.5"
                                            << "8"
                                            << "12";
        // 00458 sells at 0, so the amount cannot give a quantity and the scan is refused.
        QTest::newRow("zero price refused") << "cz"
                                            << "3,5"
                                            << ""
                                            << ""
                                            << "8,5"
                                            << "cz0045800980"
                                            << "1"
                                            << ""
                                            << ""
                                            << ""
                                            << "";
        // A three-character flag finds no goods at all.
        QTest::newRow("three-character flag never matches") << "czx"
                                                            << "4,5"
                                                            << "9,5"
                                                            << ""
                                                            << "14,5"
                                                            << "czx00456012500098"
                                                            << "1"
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "";
    }
    void weighedBarcode()
    {
        QFETCH(QString, flag);
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        QFETCH(QString, scanned);
        QFETCH(QString, discount);
        QFETCH(QString, goods);
        QFETCH(QString, sl);
        QFETCH(QString, listPrice);
        QFETCH(QString, je);
        auto *w = open();
        QVERIFY(w);
        addGoods({ "00456", "散装米", "5", "8" });
        addGoods({ "00457", "散装豆", "2", "3.3" });
        addGoods({ "00458", "赠品", "0", "0" });
        // Each setting goes under ini section CZ; an empty text leaves that part out of the scan.
        env->setIni(QStringLiteral("CZ"), QStringLiteral("BZ"), flag);
        env->setIni(QStringLiteral("CZ"), QStringLiteral("TM"), code);
        env->setIni(QStringLiteral("CZ"), QStringLiteral("SL"), quantity);
        env->setIni(QStringLiteral("CZ"), QStringLiteral("DJ"), price);
        env->setIni(QStringLiteral("CZ"), QStringLiteral("JE"), amount);
        // The walk-in customer without a discount of its own takes the store-wide one.
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set ZK = null where BM = '999'")));
        // The row's discount becomes TZK, which the walk-in now takes.
        QVERIFY(Db::exec(QStringLiteral("update BM_GSXX set TZK = ?"),
            { dec(discount.toLatin1().constData()).toVariant() }));
        w->newBill();
        typeEntry(w, scanned);
        // A refused scan adds no line and leaves some prompt.
        if (goods.isEmpty()) {
            QCOMPARE(w->bill()->lineCount(), 0);
            QVERIFY(!env->prompt().messages.isEmpty());
            return;
        }
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), goods);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("SL"))), sl);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("ZQDJ"))), listPrice);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("JE"))), je);
        // YS shows the line's JE at 2 decimals, e.g. 8.82 or 4.10.
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), dec(je.toLatin1().constData()).toString(2));
    }

    // S1 has two stock rows (blank batch at 100 and B2 at 5), S2 has none and S3 has 0; NOFKC
    // comes from ini section xsd.
    void goodsLookupByStockSetting_data()
    {
        QTest::addColumn<QString>("nofkc");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("matches"); // rows offered (1: no chooser)
        QTest::addColumn<int>("lines");
        QTest::newRow("F: goods without stock found") << "F"
                                                      << "S2" << 1 << 1;
        // T hides goods without a stock row.
        QTest::newRow("T: goods without stock not found") << "T"
                                                          << "S2" << 0 << 0;
        // S1's two batch rows open the chooser, and answer 1 takes B2.
        QTest::newRow("T: one row per batch brings the chooser") << "T"
                                                                 << "S1" << 2 << 1;
        // "S" is part of all three codes, so the chooser opens with 3 rows.
        QTest::newRow("F: contained text matches several goods") << "F"
                                                                 << "S" << 3 << 1;
        // T also hides a row at 0.
        QTest::newRow("T: stock of 0 is not found") << "T"
                                                    << "S3" << 0 << 0;
    }
    void goodsLookupByStockSetting()
    {
        QFETCH(QString, nofkc);
        QFETCH(QString, typed);
        QFETCH(int, matches);
        QFETCH(int, lines);
        auto *w = open();
        QVERIFY(w);
        env->setIni(QStringLiteral("xsd"), QStringLiteral("NOFKC"), nofkc);
        addGoods({ "S1", "有货", "1", "2" });
        // B2 holds 5 at CBJJ 1.2, beside the blank-batch row addGoods creates.
        QVERIFY(Db::exec(
            QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, JCSL) "
                           "values ('001', 'S1', 'B2', 5, 6, 1.2, 0)")));
        addGoods({ "S2", "无货", "1", "2", "0", 1, 1, nullptr, nullptr });
        addGoods({ "S3", "卖完", "1", "2", "0", 1, 1, nullptr, "0" });
        script.matchAnswers = { 1 };
        typeEntry(w, typed);
        QCOMPARE(w->bill()->lineCount(), lines);
        QCOMPARE(script.matchesShown, matches > 1 ? 1 : 0);
        // With no line added, the not-found prompt was the last text.
        if (lines == 0)
            QCOMPARE(env->prompt().lastText(), QStringLiteral("该商品不存在或已销售完！"));
        if (typed == QLatin1String("S1")) {
            // The second batch row, at its own average cost.
            QCOMPARE(w->bill()->line(0, QStringLiteral("SCPH")).toString(), QStringLiteral("B2"));
            QCOMPARE(num(w->bill()->line(0, QStringLiteral("JJ"))), QStringLiteral("1.2"));
        }
        // A code typed into the grid matches only equal codes.
        w->bill()->appendLine();
        auto *model = w->bill()->lines();
        const int row = w->bill()->lineCount() - 1;
        script.matchesShown = 0;
        // Typed into the SPBM cell, "S" matches no code exactly and the cell stays empty, unlike
        // the entry box above.
        QVERIFY(model->setData(
            model->index(row, model->fieldIndex(QStringLiteral("SPBM"))), QStringLiteral("S")));
        QCOMPARE(w->bill()->line(row, QStringLiteral("SPBM")).toString(), QString());
    }

    void scanTakesItsGoods()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "A1", "甲", "1", "2" });
        addGoods({ "A11", "乙", "1", "3" });
        // A code or barcode of one goods takes it, though another goods' code contains it.
        typeEntry(w, QStringLiteral("a1"));
        // "a1" is A1's JP and "69A1" its barcode; neither is taken as a part of A11.
        typeEntry(w, QStringLiteral("69A1"));
        QCOMPARE(script.matchesShown, 0);
        QCOMPARE(w->bill()->lineCount(), 2);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), QStringLiteral("A1"));
        QCOMPARE(w->bill()->line(1, QStringLiteral("SPBM")).toString(), QStringLiteral("A1"));
        // A part of codes is searched in all goods.
        script.matchAnswers = { 1 };
        // "9A" is part of both barcodes, 69A1 and 69A11, and answer 1 takes A11.
        typeEntry(w, QStringLiteral("9A"));
        QCOMPARE(script.matchesShown, 1);
        QCOMPARE(w->bill()->line(2, QStringLiteral("SPBM")).toString(), QStringLiteral("A11"));

        // One goods' code is another's barcode: both are offered, by category, then code.
        addGoods({ "B9", "丙", "1", "2" }); // barcode 69B9
        addGoods({ "69B9", "丁", "1", "2" });
        script.matchesShown = 0;
        script.matchAnswers = { 1 };
        // Both matches share LB 01, so code order puts 69B9 first and answer 1 picks B9.
        typeEntry(w, QStringLiteral("69B9"));
        QCOMPARE(script.matchesShown, 1);
        QCOMPARE(script.matchCodes, QStringList({ QStringLiteral("69B9"), QStringLiteral("B9") }));
        QCOMPARE(w->bill()->line(3, QStringLiteral("SPBM")).toString(), QStringLiteral("B9"));
        // With 69B9 moved to LB 02 it comes after B9, and answer 1 now picks it.
        QVERIFY(Db::exec(QStringLiteral("update BM_SP set LB = '02' where BM = '69B9'")));
        script.matchAnswers = { 1 };
        typeEntry(w, QStringLiteral("69B9"));
        QCOMPARE(script.matchCodes, QStringList({ QStringLiteral("B9"), QStringLiteral("69B9") }));
        QCOMPARE(w->bill()->line(4, QStringLiteral("SPBM")).toString(), QStringLiteral("69B9"));
    }

    // K1 sells at 4.5 and costs 1.5; the picked row sets ZQYJ 4.5, SL 1 and JJ 1.5.
    void stockPicker()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "K1", "库存品", "1.5", "4.5" });
        script.stockAnswers = { QStringLiteral("K1") };
        typeEntry(w, QString()); // an empty entry: a new line and the stock picker
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), QStringLiteral("K1"));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("ZQYJ"))), QStringLiteral("4.5"));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("SL"))), QStringLiteral("1"));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("JJ"))), QStringLiteral("1.5"));
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("4.50"));
    }

    // Package category 01 lists X1, X2 and X3 with their own SL and DJ; choosing it from TXXZ adds
    // one line for each.
    void packages()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "X1", "甲", "1", "10" });
        addGoods({ "X2", "乙", "1", "20" });
        addGoods({ "X3", "丙", "1", "30" });
        QVERIFY(Db::exec(QStringLiteral("insert into BM_TXLB (BM, MC) values ('01', '早餐套餐')")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_TX (BM, MC, SL, DJ, LB) values "
                                        "('X1', '甲', 2, 9, '01'), ('X2', '乙', 1, 18.5, '01'), "
                                        "('X3', '丙', 3, 25, '01')")));
        w->newBill();
        auto *box = child<QComboBox>(w, "TXXZ");
        QCOMPARE(box->count(), 1);
        w->choosePackage(box->itemText(0));
        QCOMPARE(w->bill()->lineCount(), 3);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("SL"))), QStringLiteral("2"));
        // 2 × 9 = 18, and X3 gives 3 × 25 = 75; the total is 18 + 18.5 + 75 = 111.50.
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("JE"))), QStringLiteral("18"));
        QCOMPARE(num(w->bill()->line(1, QStringLiteral("DJ"))), QStringLiteral("18.5"));
        QCOMPARE(num(w->bill()->line(2, QStringLiteral("JE"))), QStringLiteral("75"));
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("111.50"));
        // DBEdit2 shows the chosen package's name.
        QCOMPARE(child<QLineEdit>(w, "DBEdit2")->text(), QStringLiteral("早餐套餐"));
    }

    // Y1 at 5 and Y2 at 10. F10 takes the typed amount off the last line and notes it in BZ. It
    // refuses text that is no number, a value below 0, or more than the last line's 10.
    void roundOff_data()
    {
        QTest::addColumn<QStringList>("answers"); // texts typed into the box; empty: cancelled
        QTest::addColumn<QString>("amount"); // last line's JE afterwards
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("refused");
        QTest::newRow("0.30 off") << QStringList { "0.3" } << "9.7"
                                  << "本单抹零0.3" << false;
        QTest::newRow("cancelled: nothing") << QStringList {} << "10"
                                            << "" << false;
        QTest::newRow("not a number") << QStringList { "abc" } << "10"
                                      << "" << true;
        QTest::newRow("negative") << QStringList { "-1" } << "10"
                                  << "" << true;
        QTest::newRow("above the last line") << QStringList { "10.01" } << "10"
                                             << "" << true;
        // Up to the whole 10 is allowed, leaving JE 0.
        QTest::newRow("the whole last line") << QStringList { "10" } << "0"
                                             << "本单抹零10" << false;
    }
    void roundOff()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, amount);
        QFETCH(QString, note);
        QFETCH(bool, refused);
        auto *w = open();
        QVERIFY(w);
        addGoods({ "Y1", "甲", "1", "5" });
        addGoods({ "Y2", "乙", "1", "10" });
        typeEntry(w, QStringLiteral("Y1"));
        typeEntry(w, QStringLiteral("Y2"));
        // The prompt's input box returns these texts in order; an empty list cancels it.
        env->prompt().files = answers;
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_F10);
        QCOMPARE(num(w->bill()->line(1, QStringLiteral("JE"))), amount);
        QCOMPARE(w->bill()->line(1, QStringLiteral("BZ")).toString(), note);
        if (refused)
            QVERIFY(env->prompt().lastText().startsWith(QStringLiteral("抹零金额")));
        // Saved when taken off.
        const bool saved = !note.isEmpty();
        // A taken-off amount also saves the bill; its ZJE is the last line plus Y1's 5, e.g. 9.7 +
        // 5 = 14.7.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from XSD_ZB where ID = ?"),
                     { w->bill()->id() })
                     .toInt(),
            saved ? 1 : 0);
        if (saved)
            QCOMPARE(num(Db::scalar(QStringLiteral("select ZJE from XSD_ZB where ID = ?"),
                         { w->bill()->id() })),
                (dec(amount.toLatin1().constData()) + dec("5")).toString());
    }

    void modesAndDeposits_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void modesAndDeposits()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        // D1 costs 3.50, sells at 6 and has 10 in stock, so KCJE starts at 35.
        addGoods({ "D1", "寄存品", "3.50", "6", "0", 1, 1, nullptr, "10" });
        addCustomer(QStringLiteral("M1"), QStringLiteral("会员"), QStringLiteral("原价"), 1);

        // A sale of 2 at cost 3.50: KCSL -2, KCJE -7.00 whatever the price.
        typeEntry(w, QStringLiteral("D1"));
        // "+1" with Return adds one to the current line, making SL 2.
        child<QLineEdit>(w, "TXMXZ")->setText(QStringLiteral("+1"));
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_Return);
        QVERIFY(pay(w));
        QCOMPARE(stored(w, "SH"), QStringLiteral("T"));
        // Stock leaves at cost: 10 − 2 = 8 and 35 − 7 = 28.
        QCOMPARE(stockField(QStringLiteral("D1"), "KCSL"), QStringLiteral("8"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCJE"), QStringLiteral("28"));
        QVERIFY(env->prompt().saw(QStringLiteral("审核通过成功！")));
        // Un-audit gives it back.
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCSL"), QStringLiteral("10"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCJE"), QStringLiteral("35"));

        // A deposit of 2: KCSL unchanged, JCSL +2, KCJE -7; a deposit record.
        w->newBill();
        leaveCustomer(w, QStringLiteral("M1"));
        // RadioButton2 is the deposit mode; the stored MS becomes 2.
        child<QRadioButton>(w, "RadioButton2")->click();
        typeEntry(w, QStringLiteral("D1"));
        typeEntry(w, QStringLiteral("D1"));
        // Two lines in deposit mode stop the checkout with a prompt before it opens.
        child<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("寄存商品时一张单据只能有一个商品！"));
        QVERIFY(!w->checkoutWindow());
        w->bill()->removeLine(1);
        w->setCurrentLine(0);
        child<QLineEdit>(w, "TXMXZ")->setText(QStringLiteral("+1"));
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_Return);
        QVERIFY(pay(w));
        const QString depositBill = w->bill()->id();
        QCOMPARE(stored(w, "MS"), QStringLiteral("2"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCSL"), QStringLiteral("10"));
        QCOMPARE(stockField(QStringLiteral("D1"), "JCSL"), QStringLiteral("2"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCJE"), QStringLiteral("28"));
        QSqlQuery d = Db::query(
            QStringLiteral("select KHBM, SPBM, JCSL, TQSL, SYSL from JCD_ZB where ID = ?"),
            { depositBill });
        QVERIFY(d.next());
        QCOMPARE(d.value(0).toString(), QStringLiteral("M1"));
        QCOMPARE(d.value(1).toString(), QStringLiteral("D1"));
        // JCSL, TQSL and SYSL are joined as text: 2, 0 and 2 read "202".
        QCOMPARE(num(d.value(2)) + num(d.value(3)) + num(d.value(4)), QStringLiteral("202"));

        // A pick-up of 1 from that deposit.
        w->newBill();
        leaveCustomer(w, QStringLiteral("M1"));
        // RadioButton3 is the pick-up mode: the deposit list is shown and the entry box's
        // container is hidden.
        child<QRadioButton>(w, "RadioButton3")->click();
        auto *list = child<DataGrid>(w, "DBGridEh2");
        QVERIFY(!list->isHidden());
        QVERIFY(child<QLineEdit>(w, "TXMXZ")->parentWidget()->isHidden());
        QCOMPARE(list->sourceDataSet()->rowCount(), 1);
        // The line points at the deposit through BZ and is priced at 0.
        w->takeDeposit(0);
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("BZ")).toString(), depositBill);
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("DJ"))), QStringLiteral("0"));
        // The note cannot move the pick-up to another deposit.
        auto *lines = w->bill()->lines();
        QVERIFY(lines->setData(
            lines->index(0, lines->fieldIndex(QStringLiteral("BZ"))), QStringLiteral("XSD999")));
        QCOMPARE(w->bill()->line(0, QStringLiteral("BZ")).toString(), depositBill);
        // More than is left on deposit is refused and nothing moves.
        QVERIFY(lines->setData(
            lines->index(0, lines->fieldIndex(QStringLiteral("SL"))), QStringLiteral("3")));
        // pay() returns false on a disabled button, so the button is enabled first.
        child<QPushButton>(w, "BitBtn2")->setEnabled(true);
        QVERIFY(pay(w));
        // 3 exceeds the 2 left, so the audit is refused while the checkout itself confirms.
        QVERIFY(env->prompt().lastText().contains(QStringLiteral("提取数量超过寄存剩余数量！")));
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCSL"), QStringLiteral("10"));
        QVERIFY(lines->setData(
            lines->index(0, lines->fieldIndex(QStringLiteral("SL"))), QStringLiteral("1")));
        QVERIFY(pay(w));
        const QString pickUpBill = w->bill()->id();
        QCOMPARE(stored(w, "SH"), QStringLiteral("T"));
        // The pick-up moves KCSL and JCSL down by 1 but leaves KCJE at 28, which the deposit
        // already took.
        QCOMPARE(stockField(QStringLiteral("D1"), "KCSL"), QStringLiteral("9"));
        QCOMPARE(stockField(QStringLiteral("D1"), "JCSL"), QStringLiteral("1"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCJE"), QStringLiteral("28"));
        QCOMPARE(num(Db::scalar(
                     QStringLiteral("select SYSL from JCD_ZB where ID = ?"), { depositBill })),
            QStringLiteral("1"));
        QCOMPARE(num(Db::scalar(
                     QStringLiteral("select TQSL from JCD_ZB where ID = ?"), { depositBill })),
            QStringLiteral("1"));

        // The deposit cannot be un-audited while its pick-up stands.
        child<QLineEdit>(w, "Edit_id")->setText(depositBill);
        // Typing a number into Edit_id loads that bill into the window.
        QCOMPARE(w->bill()->id(), depositBill);
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QVERIFY(env->prompt().lastText().contains(QStringLiteral("请先取消相关提取单的审核")));
        QCOMPARE(stored(w, "SH"), QStringLiteral("T"));
        // Un-auditing the pick-up gives the quantity back; then the deposit goes.
        child<QLineEdit>(w, "Edit_id")->setText(pickUpBill);
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(num(Db::scalar(
                     QStringLiteral("select SYSL from JCD_ZB where ID = ?"), { depositBill })),
            QStringLiteral("2"));
        QCOMPARE(num(Db::scalar(
                     QStringLiteral("select TQSL from JCD_ZB where ID = ?"), { depositBill })),
            QStringLiteral("0"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCSL"), QStringLiteral("10"));
        child<QLineEdit>(w, "Edit_id")->setText(depositBill);
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
        // The un-audited deposit's JCD_ZB row is gone and its KCJE is back at 35.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from JCD_ZB")).toInt(), 0);
        QCOMPARE(stockField(QStringLiteral("D1"), "JCSL"), QStringLiteral("0"));
        QCOMPARE(stockField(QStringLiteral("D1"), "KCJE"), QStringLiteral("35"));
    }

    void refusedAuditsRollBack_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void refusedAuditsRollBack()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        // F1 has 1 in stock, costs 2 and sells at 5.
        addGoods({ "F1", "甲", "2", "5", "0", 1, 1, nullptr, "1" });
        // A pick-up whose deposit does not exist.
        child<QRadioButton>(w, "RadioButton3")->click();
        // The entry box is hidden in pick-up mode, so the line is typed in sale mode and the mode
        // switched back afterwards.
        child<QRadioButton>(w, "RadioButton1")->click();
        typeEntry(w, QStringLiteral("F1"));
        child<QRadioButton>(w, "RadioButton3")->click();
        // BZ names a deposit that does not exist.
        w->bill()->setLineValue(0, QStringLiteral("BZ"), QStringLiteral("XSD-NONE"));
        const bool paid = pay(w);
        QVERIFY2(paid, qPrintable(env->prompt().lastText()));
        // The checkout confirms but the audit fails and nothing stays: SH F, stock 1, and LJXF 0
        // for the walk-in 999.
        QVERIFY(env->prompt().saw(QStringLiteral("审核通过失败！")));
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
        QCOMPARE(stockField(QStringLiteral("F1"), "KCSL"), QStringLiteral("1"));
        QCOMPARE(customerField(QStringLiteral("999"), "LJXF"), QStringLiteral("0"));

        // A sale below zero with NOFKC "T".
        env->setIni(QStringLiteral("xsd"), QStringLiteral("NOFKC"), QStringLiteral("T"));
        w->newBill();
        typeEntry(w, QStringLiteral("F1"));
        auto *lines = w->bill()->lines();
        // 2 out of a stock of 1 with NOFKC T is refused inside the audit.
        QVERIFY(lines->setData(
            lines->index(0, lines->fieldIndex(QStringLiteral("SL"))), QStringLiteral("2")));
        QVERIFY(pay(w));
        QVERIFY(env->prompt().lastText().contains(Posting::negativeRefusal));
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
        QCOMPARE(stockField(QStringLiteral("F1"), "KCSL"), QStringLiteral("1"));
        QCOMPARE(customerField(QStringLiteral("999"), "LJXF"), QStringLiteral("0"));
        // ZJRQ is still null, so the refused audit wrote no date either.
        QVERIFY(Db::scalar(QStringLiteral("select ZJRQ from BM_KH where BM = '999'")).isNull());
    }

    // The points a sale earned and the member has exchanged since cannot be taken back by its
    // un-audit: it is refused with the points the member has, and nothing moves.
    void unauditAfterPointsExchanged_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void unauditAfterPointsExchanged()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        // V2 uses the Goods defaults beyond these fields: 100 in stock, earns points.
        Goods g;
        g.code = "V2";
        g.name = "电饭煲";
        g.cost = "300";
        g.retail = "440";
        addGoods(g);
        addCustomer(QStringLiteral("M2"), QStringLiteral("会员"), QStringLiteral("原价"), 1);
        // M2 holds 9 points before the sale.
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set ZJF = 9, SYJF = 9 where BM = 'M2'")));
        w->newBill();
        leaveCustomer(w, QStringLiteral("M2"));
        typeEntry(w, QStringLiteral("V2"));
        QVERIFY(pay(w, CheckoutWindow::Kind::Cash, QStringLiteral("440")));
        QCOMPARE(stored(w, "SH"), QStringLiteral("T"));
        // The cash sale of 440 adds 440 points: 9 + 440 = 449.
        QCOMPARE(customerField(QStringLiteral("M2"), "SYJF"), QStringLiteral("449"));
        // The member exchanges 440 points for a gift.
        QVERIFY(Db::exec(
            QStringLiteral("update BM_KH set SYJF = SYJF - 440, DXJF = DXJF + 440 where BM = 'M2'")));
        child<QPushButton>(w, "BitBtn_fsh")->click();
        const QString refusal = env->prompt().lastText();
        // Taking back 440 points needs more than the 9 left, and the refusal gives that figure
        // with two decimals.
        QVERIFY2(refusal.startsWith(QStringLiteral("取消审核失败！")), qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("剩余积分只有 9.00")), qPrintable(refusal));
        QCOMPARE(stored(w, "SH"), QStringLiteral("T"));
        QCOMPARE(customerField(QStringLiteral("M2"), "SYJF"), QStringLiteral("9"));
        QCOMPARE(customerField(QStringLiteral("M2"), "ZJF"), QStringLiteral("449"));
        QCOMPARE(customerField(QStringLiteral("M2"), "LJXF"), QStringLiteral("440"));
        // Stock stays at 100 − 1 = 99, so the refused un-audit moved nothing.
        QCOMPARE(stockField(QStringLiteral("V2"), "KCSL"), QStringLiteral("99"));
    }

    void memberPostingAndPayments_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void memberPostingAndPayments()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        // A fixed clock, so the stored SJ and ZJRQ can be compared.
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        addGoods({ "V1", "甲", "10", "37.50" });
        // M1 has a stored-value balance ZHYE of 20.
        addCustomer(QStringLiteral("M1"), QStringLiteral("会员"), QStringLiteral("原价"), 1, "20");
        w->newBill();
        leaveCustomer(w, QStringLiteral("M1"));
        QCOMPARE(child<QLineEdit>(w, "E_zhye")->text(), QStringLiteral("20.00"));
        typeEntry(w, QStringLiteral("V1"));
        // Stored value above the balance shown: the checkout refuses and stays.
        child<QPushButton>(w, "BitBtn2")->click();
        CheckoutWindow *c = w->checkoutWindow();
        QVERIFY(c);
        QCOMPARE(
            c->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("37.50"));
        c->selectKind(CheckoutWindow::Kind::StoredValue);
        // 37.50 of stored value against the 20 shown: confirm returns false and the checkout stays
        // open.
        QVERIFY(!c->confirm());
        QCOMPARE(env->prompt().lastText(), Sales::notEnoughStoredValue);
        c->close();
        // QTRY retries until checkoutWindow() returns null after the close.
        QTRY_VERIFY(!w->checkoutWindow());
        // Cash 50 for 37.50.
        QVERIFY(pay(w, CheckoutWindow::Kind::Cash, QStringLiteral("50")));
        // Cash 50 for 37.50: SS 50, ZL 12.5, SK 37.5.
        QCOMPARE(num(stored(w, "SS")), QStringLiteral("50"));
        QCOMPARE(num(stored(w, "ZL")), QStringLiteral("12.5"));
        QCOMPARE(num(stored(w, "SK")), QStringLiteral("37.5"));
        QCOMPARE(num(stored(w, "QK")), QStringLiteral("0"));
        QCOMPARE(customerField(QStringLiteral("M1"), "LJXF"), QStringLiteral("37.5"));
        // 37.5 of spending earns 37 whole points, and the stored value is untouched.
        QCOMPARE(customerField(QStringLiteral("M1"), "ZJF"), QStringLiteral("37"));
        QCOMPARE(customerField(QStringLiteral("M1"), "ZHYE"), QStringLiteral("20"));
        QCOMPARE(Posting::storedDate(
                     Db::scalar(QStringLiteral("select ZJRQ from BM_KH where BM = 'M1'"))),
            QDate(2026, 12, 14));
        QCOMPARE(stored(w, "SJ"), QStringLiteral("09:30"));

        // On debt: the whole amount as debt, change 0.
        w->newBill();
        leaveCustomer(w, QStringLiteral("M1"));
        typeEntry(w, QStringLiteral("V1"));
        QVERIFY(pay(w, CheckoutWindow::Kind::Debt));
        QCOMPARE(num(stored(w, "QK")), QStringLiteral("37.5"));
        QCOMPARE(num(stored(w, "ZL")), QStringLiteral("0"));
        // On debt the whole 37.5 goes to ZHQK, and LJXF reaches 37.5 + 37.5 = 75.
        QCOMPARE(customerField(QStringLiteral("M1"), "ZHQK"), QStringLiteral("37.5"));
        QCOMPARE(customerField(QStringLiteral("M1"), "LJXF"), QStringLiteral("75"));
        // Un-audit takes all of it back.
        child<QPushButton>(w, "BitBtn_fsh")->click();
        // The un-audit takes back the debt, the spending and the second sale's points.
        QCOMPARE(customerField(QStringLiteral("M1"), "ZHQK"), QStringLiteral("0"));
        QCOMPARE(customerField(QStringLiteral("M1"), "LJXF"), QStringLiteral("37.5"));
        QCOMPARE(customerField(QStringLiteral("M1"), "ZJF"), QStringLiteral("37"));

        // Stored value within the balance shown, but spent meanwhile on another till: the
        // audit re-checks inside its transaction and refuses.
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set ZHYE = 100 where BM = 'M1'")));
        w->newBill();
        leaveCustomer(w, QStringLiteral("M1"));
        typeEntry(w, QStringLiteral("V1"));
        QCOMPARE(child<QLineEdit>(w, "E_zhye")->text(), QStringLiteral("100.00"));
        // The balance drops to 30 after the window showed 100, so only the audit's own check can
        // catch it.
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set ZHYE = 30 where BM = 'M1'")));
        QVERIFY(pay(w, CheckoutWindow::Kind::StoredValue));
        QVERIFY(env->prompt().lastText().contains(Sales::notEnoughStoredValue));
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
        QCOMPARE(customerField(QStringLiteral("M1"), "ZHYE"), QStringLiteral("30"));
        // 40 is enough; refreshAuditState lets the window try the audit again after the refusal.
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set ZHYE = 40 where BM = 'M1'")));
        w->refreshAuditState();
        QVERIFY(pay(w, CheckoutWindow::Kind::StoredValue));
        QCOMPARE(stored(w, "SH"), QStringLiteral("T"));
        // 40 − 37.5 = 2.5; the payment is booked in SS_CZ, with none in SS.
        QCOMPARE(customerField(QStringLiteral("M1"), "ZHYE"), QStringLiteral("2.5"));
        QCOMPARE(num(stored(w, "SS_CZ")), QStringLiteral("37.5"));
        QCOMPARE(num(stored(w, "SS")), QStringLiteral("0"));
    }

    void numberTakenByAnotherTill()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "A1", "甲", "1", "5" });
        // The number the window proposed for its new bill.
        const QString proposed = w->bill()->id();
        // Another till saves a bill under the same number first.
        QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID, KHBM, KHMC, ZJE, SH, MS) values "
                                        "(?, '999', 'x', 99, 'F', 1)"),
            { proposed }));
        QVERIFY(Db::exec(QStringLiteral("insert into XSD_MX (ID, DJXH, SPBM, SL, JE) values "
                                        "(?, 1, 'A1', 1, 99)"),
            { proposed }));
        typeEntry(w, QStringLiteral("A1"));
        // Saving finds the number taken and stores the bill under another one, which Edit_id then
        // shows.
        QVERIFY(w->saveClicked());
        QVERIFY(w->bill()->id() != proposed);
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), w->bill()->id());
        // The other till's bill keeps its ZJE of 99 and its single line.
        QCOMPARE(
            num(Db::scalar(QStringLiteral("select ZJE from XSD_ZB where ID = ?"), { proposed })),
            QStringLiteral("99"));
        QCOMPARE(num(Db::scalar(
                     QStringLiteral("select ZJE from XSD_ZB where ID = ?"), { w->bill()->id() })),
            QStringLiteral("5"));
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from XSD_MX where ID = ?"), { proposed })
                .toInt(),
            1);
    }

    void storedTotalRecheck()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "W1", "甲", "1", "5" });
        typeEntry(w, QStringLiteral("W1"));
        // A line amount changed behind the bill's back as it is stored.
        QVERIFY(Db::exec(QStringLiteral("create trigger xsd_mx_bump after insert on XSD_MX begin "
                                        "update XSD_MX set JE = JE + 1 where ID = new.ID; end")));
        // The trigger uses SQLite syntax, the backend open() takes by default.
        child<QPushButton>(w, "BitBtn2")->click();
        // The stored total of 6 differs from the 5 the window computed. The checkout stays closed,
        // YS shows the stored 6.00 and SH stays F.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("本单总价出错，请重开此单！"));
        QVERIFY(!w->checkoutWindow());
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("6.00"));
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
    }

    void afterAuditAsTheSettingsShow_data()
    {
        QTest::addColumn<int>("choice"); // -1: as a fresh install has it; 0, 1: saved so
        QTest::newRow("fresh install") << -1;
        QTest::newRow("unticked and saved") << 0;
        QTest::newRow("ticked and saved") << 1;
    }
    // "审核后自动新增" and "收款确认后打印" as the settings window shows them are what the
    // checkout's confirm does.
    void afterAuditAsTheSettingsShow()
    {
        QFETCH(int, choice);
        auto *w = open();
        QVERIFY(w);
        auto *sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
        // The settings window opens from menu item CD_XTSZ and is then fetched through that item.
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XTSZ"), form.get()));
        QWidget *settings = Actions::openWindow(QStringLiteral("CD_XTSZ"));
        QVERIFY(settings);
        auto *newBill = child<QCheckBox>(settings, "CheckBox3");
        auto *print = child<QCheckBox>(settings, "CheckBox2");
        QVERIFY(newBill && print);
        // Only choices 0 and 1 set and save both boxes; -1 reads them as a fresh install shows
        // them.
        if (choice >= 0) {
            newBill->setChecked(choice == 1);
            print->setChecked(choice == 1);
            child<QPushButton>(settings, "SpeedButton2")->click();
            QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        }
        const bool shownNewBill = newBill->isChecked();
        const bool shownPrint = print->isChecked();
        settings->close();

        addGoods({ "Z1", "甲", "1", "5" });
        typeEntry(w, QStringLiteral("Z1"));
        const QString sold = w->bill()->id();
        QVERIFY(pay(w));
        QCOMPARE(Db::scalar(QStringLiteral("select SH from XSD_ZB where ID = ?"), { sold })
                     .toString(),
            QStringLiteral("T"));
        // A new bill number after paying exactly when CheckBox3 was shown ticked.
        QCOMPARE(w->bill()->id() != sold, shownNewBill);
        // Some print or preview happened exactly when CheckBox2 was shown ticked.
        QCOMPARE(sink->printed.size() + sink->previewed.size() > 0, shownPrint);
        report::PrintSink::install(nullptr);
    }

    void afterAuditActions()
    {
        auto *w = open();
        QVERIFY(w);
        // The drawer is driven through a pseudo-terminal, whose slave name is put under COM3
        // below.
        PtyPair drawer;
        QVERIFY(drawer.ok());
        QTemporaryDir pdfs;
        auto *sink = new report::RecordingPrintSink;
        sink->pdfFolder = pdfs.path();
        report::PrintSink::install(sink);
        env->setIni(QStringLiteral("ports"), QStringLiteral("COM3"), drawer.slaveName());
        // tcqx turns the drawer on, with port COM3, 9600 and the command in tcqx3. skdy, yl and
        // zdkd are switched on too.
        env->setIni(QStringLiteral("xsd"), QStringLiteral("tcqx"), QStringLiteral("T"));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("tcqx1"), QStringLiteral("COM3"));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("tcqx2"), QStringLiteral("9600"));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("tcqx3"),
            QStringLiteral("01:chr(27)+'p'+chr(7)"));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("skdy"), QStringLiteral("T"));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("T"));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("zdkd"), QStringLiteral("T"));
        addGoods({ "Z1", "甲", "1", "5" });
        typeEntry(w, QStringLiteral("Z1"));
        const QString sold = w->bill()->id();
        QVERIFY(pay(w));
        QCOMPARE(
            Db::scalar(QStringLiteral("select SH from XSD_ZB where ID = ?"), { sold }).toString(),
            QStringLiteral("T"));
        // Bytes reached the drawer after paying.
        QVERIFY(!drawer.read(3).isEmpty());
        // One print, written as a non-empty PDF in the temporary folder.
        QCOMPARE(sink->printed.size(), 1);
        QVERIFY(QFile::exists(sink->lastPdf()));
        QVERIFY(QFile(sink->lastPdf()).size() > 0);
        QVERIFY(env->prompt().saw(QStringLiteral("打印成功")));
        // A new bill is started.
        QVERIFY(w->bill()->id() != sold);
        QCOMPARE(w->bill()->lineCount(), 0);
        // Un-auditing opens the drawer again and prints again.
        env->setIni(QStringLiteral("xsd"), QStringLiteral("zdkd"), QStringLiteral("F"));
        // zdkd F keeps the un-audited bill in the window for the checks below.
        child<QLineEdit>(w, "Edit_id")->setText(sold);
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(
            Db::scalar(QStringLiteral("select SH from XSD_ZB where ID = ?"), { sold }).toString(),
            QStringLiteral("F"));
        // The un-audit drives the drawer and prints once more, two prints in all.
        QVERIFY(!drawer.read(3).isEmpty());
        QCOMPARE(sink->printed.size(), 2);
        QCOMPARE(w->bill()->id(), sold);
        QVERIFY(pay(w));
        // Drains what the drawer got from the second payment.
        drawer.readAll(100);

        // Printed from a preview: no "打印成功" for what may not have been printed.
        env->setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("F"));
        // With yl F the print button only previews, so the success prompt must not appear.
        env->setIni(QStringLiteral("xsd"), QStringLiteral("tcqx"), QStringLiteral("F"));
        child<QLineEdit>(w, "Edit_id")->setText(sold);
        env->prompt().messages.clear();
        child<QToolButton>(w, "SpeedButton6")->click();
        QCOMPARE(sink->previewed.size(), 1);
        QVERIFY(!env->prompt().saw(QStringLiteral("打印成功")));
        // A fresh sink, so no later test counts into this one.
        report::PrintSink::install(new report::RecordingPrintSink);
    }

    void printSettingsButton()
    {
        auto *w = open();
        QVERIFY(w);
        // BitBtn3 opens the system settings window of menu item CD_XTSZ.
        child<QPushButton>(w, "BitBtn3")->click();
        QWidget *settings = Actions::openWindow(QStringLiteral("CD_XTSZ"));
        QVERIFY(settings);
        QCOMPARE(settings->windowTitle(), QStringLiteral("系统设置"));
    }

    void unauditedBillMayNotPrint()
    {
        auto *w = open();
        QVERIFY(w);
        // dyqx T makes the print button refuse a bill not yet audited.
        env->setIni(QStringLiteral("xsd"), QStringLiteral("dyqx"), QStringLiteral("T"));
        addGoods({ "Z1", "甲", "1", "5" });
        typeEntry(w, QStringLiteral("Z1"));
        child<QToolButton>(w, "SpeedButton6")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("本单据未审核，不能打印！"));
    }

    void textReceipt()
    {
        auto *w = open();
        QVERIFY(w);
        // The layout has Title, Data and Footer sections, each with a Count and numbered lines. A
        // [field] or [field,width] in them is replaced by the bill's value.
        QFile layout(env->home() + QStringLiteral("/PrintFormat/xpjlt.piv"));
        QVERIFY(QDir().mkpath(env->home() + QStringLiteral("/PrintFormat")));
        QVERIFY(layout.open(QIODevice::WriteOnly));
        layout.write(
            "[Title]\nCount=1\nT0=[id] [khmc,8]|\n[Data]\nCount=1\nD0=[spmc,10][sl,6][je,8]\n"
            "[Footer]\nCount=2\nF0=[zje,8] [ss]\nF1=[xyz,4][JF]\n");
        layout.close();
        // LPT1 is mapped to a file, so the printed bytes can be read back.
        const QString out = env->home() + QStringLiteral("/lpt1.out");
        env->setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), out);
        env->setIni(QStringLiteral("xsd"), QStringLiteral("gdxp"), QStringLiteral("T"));
        env->setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("T"));
        // The layout is read when the window is made.
        delete w;
        // Reopened from the menu, so the new window reads the layout and settings just written.
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XSD"), form.get()));
        w = qobject_cast<SalesBillWindow *>(Actions::openWindow(QStringLiteral("CD_XSD")));
        QVERIFY(w);
        addGoods({ "Q1", "大白菜", "1", "6.25" });
        typeEntry(w, QStringLiteral("Q1"));
        // Q1 at 6.25 twice makes 12.50.
        child<QLineEdit>(w, "TXMXZ")->setText(QStringLiteral("+1"));
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_Return);
        QVERIFY(pay(w));
        // Removed before the print button is pressed, so the file holds only that print's output.
        QFile::remove(out);
        env->prompt().messages.clear();
        child<QToolButton>(w, "SpeedButton6")->click();
        QVERIFY(env->prompt().saw(QStringLiteral("打印成功")));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray expected;
        // The expected output starts and ends with fixed two-byte sequences around the layout's
        // lines, and each line ends in CR LF.
        expected += "\x1C\x26";
        // Title: the id, a space, the walk-in's name in the receipt's byte encoding for [khmc,8],
        // then the literal "|".
        expected += w->bill()->id().toLatin1() + " "
            + QByteArray("\xC6\xD5\xCD\xA8\xBF\xCD\xBB\xA7") + "|\r\n";
        // Data: the name's 6 bytes padded with 4 spaces to width 10, then SL right-aligned in 6
        // and JE in 8.
        expected
            += QByteArray("\xB4\xF3\xB0\xD7\xB2\xCB") + "    " + "     2" + "   12.50" + "\r\n";
        // Footer: ZJE right-aligned in 8, then SS printed with no width.
        expected += "   12.50 12.50\r\n";
        // The second footer line is expected as "xyz0".
        expected += "xyz0\r\n";
        expected += "\x1C\x2E";
        // Compared as hex, so a mismatch shows the differing bytes.
        QCOMPARE(f.readAll().toHex(' '), expected.toHex(' '));
    }

    // While its checkout is open, the bill stays as the checkout showed it.
    void checkoutHoldsItsBill()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "H1", "甲", "1", "8" });
        auto *entry = child<QLineEdit>(w, "TXMXZ");
        typeEntry(w, QStringLiteral("H1"));
        const QString number = w->bill()->id();
        child<QPushButton>(w, "BitBtn2")->click();
        CheckoutWindow *c = w->checkoutWindow();
        QVERIFY(c);
        // It stays above its bill.
        QCOMPARE(c->windowModality(), Qt::WindowModal);
        // A scan, F1, Delete, a typed cell, a new bill, closing: none reaches the bill.
        typeEntry(w, QStringLiteral("H1"));
        QCOMPARE(w->bill()->lineCount(), 1);
        QTest::keyClick(entry, Qt::Key_F1);
        w->grid()->setFocus();
        w->setCurrentLine(0);
        QTest::keyClick(w->grid(), Qt::Key_Delete);
        QCOMPARE(w->bill()->lineCount(), 1);
        const int sl = w->bill()->lines()->fieldIndex(QStringLiteral("SL"));
        QVERIFY(!w->bill()->lines()->setData(
            w->bill()->lines()->index(0, sl), QStringLiteral("2")));
        w->newBill();
        QCOMPARE(w->bill()->id(), number);
        QVERIFY(!w->close());
        // Typing another number into Edit_id is undone, and the field shows the held number again.
        child<QLineEdit>(w, "Edit_id")->setText(QStringLiteral("XSD-other"));
        QCOMPARE(w->bill()->id(), number);
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), number);
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("8.00"));
        QVERIFY(c->isVisible());
        // The checkout's own keys still work.
        QTest::keyClick(c, Qt::Key_F6);
        // F6 in the checkout fills edit6 with the whole 8.00.
        QCOMPARE(c->findChild<QLineEdit *>(QStringLiteral("edit6"))->text(), QStringLiteral("8.00"));
        QTest::keyClick(c, Qt::Key_F1);
        QTest::keyClick(c, Qt::Key_F5);
        QTRY_VERIFY(!w->checkoutWindow());
        // After F1 and F5 the bill is audited with ZJE 8 and SS 8.
        QCOMPARE(stored(w, "SH"), QStringLiteral("T"));
        QCOMPARE(num(Db::scalar(QStringLiteral("select ZJE from XSD_ZB where ID = ?"), { number })),
            QStringLiteral("8"));
        QCOMPARE(num(Db::scalar(QStringLiteral("select SS from XSD_ZB where ID = ?"), { number })),
            QStringLiteral("8"));
        // Free again once it closed.
        w->newBill();
        QVERIFY(w->bill()->id() != number);
        // The entry box takes input again.
        QVERIFY(entry->isEnabled());
        typeEntry(w, QStringLiteral("H1"));
        QCOMPARE(w->bill()->lineCount(), 1);
    }

    // A bill whose stored total is no longer what the checkout showed is not audited.
    void checkoutRefusesAChangedTotal()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "H2", "甲", "1", "8" });
        typeEntry(w, QStringLiteral("H2"));
        child<QPushButton>(w, "BitBtn2")->click();
        CheckoutWindow *c = w->checkoutWindow();
        QVERIFY(c);
        // Another till adds a line to the stored bill while the checkout is open.
        QVERIFY(Db::exec(QStringLiteral("create trigger xsd_zb_grows after update of SH on XSD_ZB "
                                        "begin update XSD_ZB set ZJE = 16 where ID = new.ID; "
                                        "insert into XSD_MX (ID, DJXH, SPBM, SL, JE) values "
                                        "(new.ID, 99, 'H2', 1, 8); end")));
        // confirm succeeds, but the trigger fired by the SH update grows the stored bill to 16.
        // The audit is refused with a prompt to pay again, and SH stays F.
        QVERIFY(c->confirm());
        QVERIFY2(env->prompt().lastText().contains(QStringLiteral("请重新结账")),
            qPrintable(env->prompt().lastText()));
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
    }

    // 应收 follows a committed cell edit at once.
    void totalsFollowCellEdits()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "T1", "甲", "1", "8" });
        typeEntry(w, QStringLiteral("T1"));
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("8.00"));
        QAbstractItemModel *m = w->grid()->model();
        // The cell is addressed through the grid's dataSet proxy, as an edit made in the grid
        // would be.
        const QModelIndex cell = w->grid()->dataSet()->mapFromSource(w->bill()->lines()->index(
            0, w->bill()->lines()->fieldIndex(QStringLiteral("SL"))));
        QVERIFY(m->setData(cell, QStringLiteral("3")));
        // 3 × 8 = 24.00, right after the edit.
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("24.00"));
    }

    // Every shown column is at least as wide as its title; the checkout shows all it has.
    void titlesAndCheckoutFit()
    {
        auto *w = open();
        QVERIFY(w);
        // A fixed main-window size, so the checkout's placement is judged in a known frame.
        form->setGeometry(QRect(0, 0, 800, 560));
        form->show();
        QHeaderView *hh = w->grid()->horizontalHeader();
        for (int col = 0; col < hh->count(); ++col) {
            if (hh->isSectionHidden(col))
                continue;
            // Hidden columns are skipped; a failing column is named by its field.
            QVERIFY2(hh->sectionSize(col) >= hh->sectionSizeHint(col),
                qPrintable(w->grid()->fieldOf(col)));
        }
        addGoods({ "F1", "甲", "1", "8" });
        typeEntry(w, QStringLiteral("F1"));
        child<QPushButton>(w, "BitBtn2")->click();
        CheckoutWindow *c = w->checkoutWindow();
        QVERIFY(c);
        // Gives the checkout time to finish showing before its layout is measured.
        QTest::qWait(120);
        // Control, overlap and placement problems, the last relative to the main window and its
        // MDI area, are gathered into one list.
        QStringList problems = WindowLayoutCheck::controlProblems(c);
        problems << WindowLayoutCheck::overlapProblems(c)
                 << WindowLayoutCheck::placementProblems(c, form.get(), form->mdiArea());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        c->close();
    }

    // The goods picture of a line covers no control of the bill, takes no typing and closes
    // with the bill.
    void goodsPicturePreview()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "P1", "甲", "1", "8" });
        typeEntry(w, QStringLiteral("P1"));
        auto *entry = child<QLineEdit>(w, "TXMXZ");
        entry->setFocus();
        const QModelIndex cell = w->grid()->dataSet()->mapFromSource(w->bill()->lines()->index(
            0, w->bill()->lines()->fieldIndex(QStringLiteral("SPMC"))));
        // A double click on the SPMC cell opens the goods picture for that line.
        Q_EMIT w->grid()->doubleClicked(cell);
        QPointer<GoodsPictureWindow> p = GoodsPictureWindow::current();
        QVERIFY(p && p->isVisible());
        QCOMPARE(p->goodsCode(), QStringLiteral("P1"));
        // Shown without activating and not taking focus, so typing stays in the bill.
        QVERIFY(p->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(p->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        const QRect shown = p->frameGeometry();
        // Every visible line edit, combo box or button in the bill's window must lie outside the
        // picture's frame.
        for (QWidget *c : w->findChildren<QWidget *>()) {
            const bool input = qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c)
                || qobject_cast<QAbstractButton *>(c);
            if (!input || !c->isVisible() || c->window() != w->window())
                continue;
            const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
            QVERIFY2(!r.intersects(shown), qPrintable(c->objectName()));
        }
        // The line's cells are not covered either.
        for (int col = 0; col < w->grid()->model()->columnCount(); ++col) {
            // The part of the cell the list shows.
            const QRect cellRect = w->grid()->visualRect(w->grid()->model()->index(0, col))
                                       .intersected(w->grid()->viewport()->rect());
            // Cells scrolled out of the viewport are skipped.
            if (cellRect.isEmpty())
                continue;
            // The visible part of the cell in global coordinates, cut to the bill window's
            // rectangle.
            const QRect r = QRect(w->grid()->viewport()->mapToGlobal(cellRect.topLeft()), cellRect.size())
                                .intersected(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
            QVERIFY2(!r.intersects(shown),
                qPrintable(QStringLiteral("%1 %2,%3 %4x%5 over %6,%7")
                        .arg(w->grid()->fieldOf(col))
                        .arg(shown.x())
                        .arg(shown.y())
                        .arg(shown.width())
                        .arg(shown.height())
                        .arg(r.x())
                        .arg(r.y())));
        }
        // Marked unmodified, so close() returns true as checked.
        w->bill()->setModified(false);
        QVERIFY(w->close());
        form.reset();
        // The picture is either deleted, leaving the QPointer null, or hidden.
        QTRY_VERIFY(!p || !p->isVisible());
    }

    void keys()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "K1", "甲", "1", "5" });
        auto *entry = child<QLineEdit>(w, "TXMXZ");
        typeEntry(w, QStringLiteral("K1"));
        // F6: the drawer for "000" only.
        currentSession->CurrentUserCode = QStringLiteral("001");
        // User 001 is refused the drawer key, with a prompt.
        QTest::keyClick(entry, Qt::Key_F6);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("本功能仅管理员可用！"));
        currentSession->CurrentUserCode = QStringLiteral("000");
        env->prompt().messages.clear();
        QTest::keyClick(entry, Qt::Key_F6); // no drawer set: nothing shown
        QVERIFY(env->prompt().messages.isEmpty());
        // F12 and F11 move to the amount and discount columns.
        QTest::keyClick(entry, Qt::Key_F12);
        QCOMPARE(w->grid()->fieldOf(w->grid()->currentIndex().column()), QStringLiteral("JE"));
        QTest::keyClick(w->grid(), Qt::Key_F11);
        QCOMPARE(w->grid()->fieldOf(w->grid()->currentIndex().column()), QStringLiteral("ZK"));
        // F3 back to the entry box.
        // "/" is never typed: it starts the checkout; F5 as well.
        QTest::keyClick(entry, Qt::Key_Slash, Qt::KeypadModifier);
        QCOMPARE(entry->text(), QString());
        QVERIFY(w->checkoutWindow());
        w->checkoutWindow()->close();
        QTRY_VERIFY(!w->checkoutWindow());
        QTest::keyClick(entry, Qt::Key_F5);
        QVERIFY(w->checkoutWindow());
        // The checkout's own keys: F6 debt, F8 combined, F4 leaves.
        CheckoutWindow *c = w->checkoutWindow();
        QTest::keyClick(c, Qt::Key_F6);
        // F6 puts the whole 5.00 into edit6 and leaves Edit1 at 0.00.
        QCOMPARE(
            c->findChild<QLineEdit *>(QStringLiteral("edit6"))->text(), QStringLiteral("5.00"));
        QCOMPARE(
            c->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QStringLiteral("0.00"));
        QTest::keyClick(c, Qt::Key_F4);
        QTRY_VERIFY(!w->checkoutWindow());
        // F4 left the checkout without auditing.
        QCOMPARE(stored(w, "SH"), QStringLiteral("F"));
        // Delete in the grid removes the line.
        typeEntry(w, QStringLiteral("K1"));
        // A second line is added, since the first K1 line is still there.
        QCOMPARE(w->bill()->lineCount(), 2);
        w->grid()->setFocus();
        w->setCurrentLine(1);
        QTest::keyClick(w->grid(), Qt::Key_Delete);
        QCOMPARE(w->bill()->lineCount(), 1);
        // F1: a new bill.
        const QString before = w->bill()->id();
        QTest::keyClick(entry, Qt::Key_F1);
        QVERIFY(w->bill()->id() != before);
        // F2: the customer picker.
        QTest::keyClick(entry, Qt::Key_F2);
        QCOMPARE(script.customerFilters.size(), 1);
    }

    void serialWeighing()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods({ "W1", "散称苹果", "3", "6.8" });
        auto *button = child<QPushButton>(w, "Button4");
        button->click();
        // With no line, the scale window does not open and a prompt is shown instead.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择要称重的商品！"));
        typeEntry(w, QStringLiteral("W1"));
        w->setCurrentLine(0);
        button->click();
        ScaleWeighingWindow *scale = ScaleWeighingWindow::current();
        QVERIFY(scale);
        // The scale window carries caller tag XSD and shows the goods name of the current line.
        QCOMPARE(scale->callerTag(), QStringLiteral("XSD"));
        QCOMPARE(scale->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(),
            QStringLiteral("散称苹果"));
        scale->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("1.250"));
        scale->confirm();
        // 1.250 gives SL 1.25 and JE 1.25 × 6.8 = 8.5.
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("SL"))), QStringLiteral("1.25"));
        QCOMPARE(num(w->bill()->line(0, QStringLiteral("JE"))), QStringLiteral("8.5"));
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("8.50"));
        // The line weighed is gone: the weight goes nowhere.
        button->click();
        scale = ScaleWeighingWindow::current();
        QVERIFY(scale);
        // The line goes while the scale window is open, so confirming adds nothing.
        w->bill()->removeLine(0);
        scale->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("2"));
        scale->confirm();
        QCOMPARE(w->bill()->lineCount(), 0);
        w->bill()->setModified(false);
    }

    void customerDisplayAndAddMember_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("PD-LED8") << QString::fromLatin1(DisplayModelPdLed8);
        QTest::newRow("IC-851") << QString::fromLatin1(DisplayModelIc851);
    }
    void customerDisplayAndAddMember()
    {
        QFETCH(QString, model);
        // The checks on the shared port apply only to the PD-LED8 row.
        const bool ledOwnsPort = model == QLatin1String(DisplayModelPdLed8);
        PtyPair display;
        QVERIFY(display.ok());
        QVERIFY(startMainWindow(env, form));
        // COM1 is the pseudo-terminal's slave; the session names the model and the port.
        env->setIni(QStringLiteral("ports"), QStringLiteral("COM1"), display.slaveName());
        currentSession->DisplayModel = model;
        currentSession->DisplayPort = QStringLiteral("COM1");
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XSD"), form.get()));
        auto *w = qobject_cast<SalesBillWindow *>(Actions::openWindow(QStringLiteral("CD_XSD")));
        QVERIFY(w);
        form->show();
        // The PD-LED8 listens on the port the bill opens when it is shown.
        if (ledOwnsPort)
            QVERIFY(SharedComPort().isOpen());
        addGoods({ "C1", "甲", "1", "12.5" });
        // Drains whatever the display received before the scan.
        display.readAll(100);
        typeEntry(w, QStringLiteral("C1"));
        const QByteArray total = CustomerDisplayBytes(model, DisplayTotal, QStringLiteral("12.50"));
        // The total 12.50, encoded for the model, ends what the display last received.
        QVERIFY(display.read(int(total.size())).endsWith(total));
        // The checkout shares the port and leaves it open.
        QVERIFY(pay(w));
        if (ledOwnsPort)
            QVERIFY(SharedComPort().isOpen());
        // Add member: the new member becomes the customer at its level.
        w->newBill();
        // TTJKH runs the addMember lambda, so N01 becomes KHBM at its level.
        child<QPushButton>(w, "TTJKH")->click();
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("N01"));
        QCOMPARE(child<QComboBox>(w, "ComboBox1")->currentText(), QStringLiteral("售价二"));
        w->bill()->setModified(false);
        w->close();
        form.reset();
        // With the bill and the main window gone, the shared port is closed.
        if (ledOwnsPort)
            QVERIFY(!SharedComPort().isOpen());
        com_rest();
        // The session outlives the test, so the model is cleared for the next one.
        currentSession->DisplayModel.clear();
    }
};

QTEST_MAIN(tst_SalesBillWindow)
#include "tst_salesbillwindow.moc"
