/*
 * Drives the purchase receipt window end to end through the main window, with real database
 * tables, and checks what each user step leaves in the grid, the header fields, the prompts and
 * the stock and supplier tables. The file-scope Script replaces the three interactive lookups
 * installed in initTestCase, so a test presets picker answers and later reads how often the match
 * chooser was shown or calls the captured quick-new hand-back itself. init clears Script before
 * every test and cleanup drops fault injection, then the main window, then the environment, so no
 * state carries from one test into the next. The addGoods, stockOf and supplierDebt helpers seed
 * and read rows directly.
 */
#include "actions.h"
#include "billno.h"
#include "billtest.h"
#include "billwindow.h"
#include "database.h"
#include "datagrid.h"
#include "inifile.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "purchasereceiptwindow.h"
#include "session.h"
#include "windowlayoutcheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

// The purchase receipt through its window, opened from the main menu.

namespace {

// Preset answers for the stubbed lookups: each lookup call consumes the front of its list, and an
// empty list behaves as a cancel.
struct Script
{
    // Front entry is the zero-based row picked when a code matches several goods; nullopt cancels
    // that entry without adding a line.
    QList<std::optional<int>> matchAnswers; // several matches: the row chosen, or cancel
    // Front entry is the goods code the picker returns; nullopt or an empty list means the picker
    // was cancelled.
    QList<std::optional<QString>> goodsAnswers; // the goods picker
    // Counts every call of the match chooser, including the cancelled ones, so a test can prove
    // the chooser was or was not shown.
    int matchesShown = 0;
    // The last hand-back the window passed to quick-new-goods; a test calls it to simulate the
    // dialog finishing with a code and a quantity.
    std::function<void(QString, QString)> quickHandback;
};
// Single instance shared by the lambdas in initTestCase, which capture nothing and so must reach
// it as a global.
Script script;

// Inserts a goods row in category '01' with JP set to the lowercased code; price and opening must
// be valid decimal literals because the parsed results are dereferenced directly.
void addGoods(
    const QString &code, const QString &name, const char *price, const char *opening = "0")
{
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP, QCKC) values (?, ?, ?, "
                                    "'01', ?, ?)"),
        { code, name, Decimal::parse(QString::fromLatin1(price))->toVariant(), code.toLower(),
            Decimal::parse(QString::fromLatin1(opening))->toVariant() }));
}

// Reads KCSL from KC_KCDTB for one SPBM and formats it without a fixed scale, so ten reads as "10"
// and a negative balance as "-1".
QString stockOf(const QString &goods)
{
    return Decimal::fromVariant(
        Db::scalar(QStringLiteral("select KCSL from KC_KCDTB where SPBM = ?"), { goods }))
        .toString();
}

// Reads ZHQK of supplier '001', the default supplier a new bill opens with, formatted the same way
// as stockOf.
QString supplierDebt()
{
    return Decimal::fromVariant(
        Db::scalar(QStringLiteral("select ZHQK from BM_GHS where BM = '001'")))
        .toString();
}

} // namespace

// Each slot opens a fresh main window and receipt through open, so every test starts on a new,
// empty bill.
class tst_PurchaseReceiptWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Owned here so cleanup can destroy the window before env, which is reset after it.
    std::unique_ptr<MainWindow> form;

    // Opens the receipt through the main menu entry CD_RKD on the chosen backend, SQLite unless a
    // data row asks otherwise, and returns null if it fails to appear.
    PurchaseReceiptWindow *open(TestEnv::Backend backend = TestEnv::SQLite)
    {
        return BillTest::openBill<PurchaseReceiptWindow>(
            env, form, QStringLiteral("CD_RKD"), backend);
    }
    // Thin forwards to BillTest so the test bodies stay short.
    template <class T> T *child(QWidget *w, const char *name)
    {
        return BillTest::child<T>(w, name);
    }
    void typeEntry(QWidget *w, const QString &text) { BillTest::typeEntry(w, text); }

private slots:
    // Runs once: registers the program windows and swaps the interactive lookups for stubs fed
    // from Script, so no dialog ever blocks a test.
    void initTestCase()
    {
        ProgramWindows::install();
        BillLookups &l = BillLookups::current();
        // Counts the call before answering, so a cancelled choice is counted as well.
        l.chooseMatch = [](QWidget *, QAbstractItemModel *) {
            ++script.matchesShown;
            return script.matchAnswers.isEmpty() ? std::nullopt : script.matchAnswers.takeFirst();
        };
        l.chooseGoods = [](QWidget *, const QString &) {
            return script.goodsAnswers.isEmpty() ? std::nullopt : script.goodsAnswers.takeFirst();
        };
        // Only stores the hand-back and never calls it; the test decides when, and whether, the
        // dialog completes.
        l.quickNewGoods = [](QWidget *, std::function<void(QString, QString)> handback) {
            script.quickHandback = handback;
        };
    }
    // Discards leftover answers and counters from the previous test.
    void init() { script = Script(); }
    // Clears fault injection first so a test that set it cannot make the teardown, or the next
    // test, fail.
    void cleanup()
    {
        Posting::setFaultInjection({});
        form.reset();
        env.reset();
    }

    // Checks the defaults of a new bill (next RKD number, default supplier and warehouse, current
    // user as handler and maker) and that the expected controls exist under their object names.
    void opensAsNewBill()
    {
        auto *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Trkd"));
        QCOMPARE(w->windowTitle(), QStringLiteral("采购入库单"));
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), NextBillNumber(QStringLiteral("RKD")));
        QVERIFY(w->bill()->isNewBill());
        QCOMPARE(child<QLineEdit>(w, "KHBM")->text(), QStringLiteral("001"));
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("通用供货商"));
        QCOMPARE(child<QLineEdit>(w, "DBEdit1")->text(), QStringLiteral("总仓库"));
        QCOMPARE(child<QComboBox>(w, "JBR")->currentText(), currentSession->CurrentUserName);
        QCOMPARE(child<QLineEdit>(w, "zdr")->text(), currentSession->CurrentUserName);
        // On a new bill only the audit button is enabled; un-audit stays disabled until an audit
        // succeeds.
        QVERIFY(child<QPushButton>(w, "BitBtn_sh")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "BitBtn_fsh")->isEnabled());
        for (const char *name : { "SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4",
                 "SpeedButton5", "SpeedButton6", "SpeedButton7", "khxz" })
            QVERIFY2(child<QToolButton>(w, name), name);
        for (const char *name : { "TXMXZ", "TJ_SL", "YS", "WF", "SF", "zsl", "DBEdit1" })
            QVERIFY2(child<QLineEdit>(w, name), name);
        QVERIFY(child<QPushButton>(w, "BitBtn1"));
        QVERIFY(child<QPushButton>(w, "Button1"));
        QVERIFY(child<DataGrid>(w, "DBGridEh1"));
        QVERIFY(child<QComboBox>(w, "DBLookupComboboxEh_CK"));
        // Nothing typed yet: closing asks nothing.
        QVERIFY(w->close());
        QCOMPARE(env->prompt().messages.size(), 0);
    }

    // Walks the barcode entry through its cases: no match, one match, several matches, a quantity
    // delta, an empty entry and a missing warehouse.
    void goodsLookup()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("A01"), QStringLiteral("苹果"), "3.5");
        addGoods(QStringLiteral("A011"), QStringLiteral("苹果汁"), "6");
        addGoods(QStringLiteral("B01"), QStringLiteral("香蕉"), "2.25");

        // An unknown code only shows the notice; no line is added.
        typeEntry(w, QStringLiteral("nothing"));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("该商品不存在或已销售完！"));
        QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示："));
        QCOMPARE(w->bill()->lineCount(), 0);

        // One match: a line at the purchase price, quantity 1.
        typeEntry(w, QStringLiteral("b01"));
        // The lowercase entry "b01" still found B01, so the lookup does not depend on the case of
        // the typed text.
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), QStringLiteral("B01"));
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPMC")).toString(), QStringLiteral("香蕉"));
        QCOMPARE(
            w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("2.25"));
        // The entry field is cleared after a successful add, ready for the next code.
        QCOMPARE(child<QLineEdit>(w, "TXMXZ")->text(), QString());

        // Several matches: cancelled adds nothing; the second row chosen is taken.
        script.matchAnswers = { std::nullopt, 1 };
        // A01 matches both A01 and A011; the first preset answer cancels, so the chooser is shown
        // once and the count stays at one line.
        typeEntry(w, QStringLiteral("A01"));
        QCOMPARE(script.matchesShown, 1);
        QCOMPARE(w->bill()->lineCount(), 1);
        // A quantity typed into TJ_SL applies to the next added line only: 4 units of A011 at 6
        // give 24, plus the 2.25 line makes YS 26.25, and TJ_SL is emptied afterwards.
        child<QLineEdit>(w, "TJ_SL")->setText(QStringLiteral("4"));
        typeEntry(w, QStringLiteral("A01"));
        QCOMPARE(w->bill()->lineCount(), 2);
        QCOMPARE(w->bill()->line(1, QStringLiteral("SPBM")).toString(), QStringLiteral("A011"));
        QCOMPARE(w->bill()->lineDecimal(1, QStringLiteral("SL")).toString(), QStringLiteral("4"));
        QCOMPARE(child<QLineEdit>(w, "TJ_SL")->text(), QString());
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("26.25"));

        // "+2" on the current line adds to its quantity.
        w->setCurrentLine(1);
        // A leading "+" adds to the current line instead of looking up goods: 4 + 2 = 6 units, and
        // 6 × 6 = 36.
        typeEntry(w, QStringLiteral("+2"));
        QCOMPARE(w->bill()->lineDecimal(1, QStringLiteral("SL")).toString(), QStringLiteral("6"));
        QCOMPARE(w->bill()->lineDecimal(1, QStringLiteral("JE")).toString(), QStringLiteral("36"));

        // An empty entry appends a line and opens the picker; cancelled, the empty line stays
        // and the save drops it.
        typeEntry(w, QString());
        // The picker stub returns nullopt because goodsAnswers is empty, so the third line stays
        // blank.
        QCOMPARE(w->bill()->lineCount(), 3);
        // A code typed into the grid's goods cell refills that line.
        auto *lines = w->bill()->lines();
        // Writing the code straight into the model's SPBM cell goes through the same lookup, so
        // the blank line becomes B01.
        QVERIFY(lines->setData(
            lines->index(2, lines->fieldIndex(QStringLiteral("SPBM"))), QStringLiteral("b01")));
        QCOMPARE(w->bill()->line(2, QStringLiteral("SPBM")).toString(), QStringLiteral("B01"));
        // A fourth, blank line is appended; after the save the count is back to 3, so blank lines
        // are dropped on save.
        w->bill()->appendLine();
        QVERIFY(w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(w->bill()->lineCount(), 3);

        // Without a warehouse nothing is looked up.
        w->bill()->setHeader(QStringLiteral("CKBM"), QVariant());
        // With CKBM cleared the entry is refused with a warning before any lookup runs.
        typeEntry(w, QStringLiteral("b01"));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择仓库！"));
        QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
    }

    // At the size it opens with, a line shows whole what it holds: a 13-digit barcode, a large
    // amount. A column the user narrows stays as narrow.
    void linesShowWhole()
    {
        auto *w = open();
        QVERIFY(w);
        // The main window is shown and exposed so column widths come from a real layout rather
        // than from an unshown widget.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QString barcode = QStringLiteral("6901234567892");
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP, TXM) "
                                        "values ('A01', '苹果', ?, '01', 'pg', ?)"),
            { Decimal::parse(QStringLiteral("99999.99"))->toVariant(), barcode }));
        // Quantity 9999 at price 99999.99 gives 999899900.01, the widest amount this test expects
        // a cell to show whole.
        child<QLineEdit>(w, "TJ_SL")->setText(QStringLiteral("9999"));
        typeEntry(w, barcode);
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("TXM")).toString(), barcode);
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(2),
            QStringLiteral("999899900.01"));
        // Lets pending layout events run before the grid is measured.
        QCoreApplication::processEvents();
        const QStringList problems = WindowLayoutCheck::gridProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        auto *grid = child<DataGrid>(w, "DBGridEh1");
        const int column = grid->columnOf(QStringLiteral("TXM"));
        // Narrows the barcode column by hand; adding a second line must not widen it back.
        grid->horizontalHeader()->resizeSection(column, 50);
        typeEntry(w, QStringLiteral("A01"));
        QCOMPARE(w->bill()->lineCount(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(grid->columnWidth(column), 50);
    }

    // One row per backend, added by TestEnv.
    void auditRoundTrip_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Audits with F12, checks stock, supplier debt and the locked controls, then un-audits with
    // and without the right.
    void auditRoundTrip()
    {
        QFETCH(int, backend);
        // Skips this row when its database backend is not available.
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2.5");
        typeEntry(w, QStringLiteral("G1"));
        // Sets quantity 10 and posts the line, so the total is 10 × 2.5 = 25.00.
        w->bill()->setLineValue(0, QStringLiteral("SL"), 10);
        w->bill()->postLine();
        auto *paid = child<QLineEdit>(w, "SF");
        w->findChild<PurchaseReceiptWindow *>();
        // Entering the paid field fills it with the whole total, 25.00, leaving WF at 0.00; typing
        // 5 then leaves 25 − 5 = 20.00 in WF.
        w->paidFieldEntered();
        QCOMPARE(paid->text(), QStringLiteral("25.00"));
        QCOMPARE(child<QLineEdit>(w, "WF")->text(), QStringLiteral("0.00"));
        paid->setText(QStringLiteral("5"));
        QCOMPARE(child<QLineEdit>(w, "WF")->text(), QStringLiteral("20.00"));

        // F12 pressed in the entry field audits the bill: stock of G1 goes to 10 and the unpaid 20
        // is added to the supplier's debt.
        QTest::keyClick(child<QLineEdit>(w, "TXMXZ"), Qt::Key_F12);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(stockOf(QStringLiteral("G1")), QStringLiteral("10"));
        QCOMPARE(supplierDebt(), QStringLiteral("20"));
        QVERIFY(!child<QPushButton>(w, "BitBtn_sh")->isEnabled());
        QVERIFY(child<QPushButton>(w, "BitBtn_fsh")->isEnabled());
        // Audited: lines, supplier, warehouse, import and paid field are locked.
        for (const char *name : { "TXMXZ", "KHBM", "SF" })
            QVERIFY2(!child<QLineEdit>(w, name)->isEnabled(), name);
        QVERIFY(!child<QComboBox>(w, "DBLookupComboboxEh_CK")->isEnabled());
        QVERIFY(!child<QPushButton>(w, "Button1")->isEnabled());
        QVERIFY(!(w->bill()->lines()->flags(w->bill()->lines()->index(0, 2)) & Qt::ItemIsEditable));
        // F12 again does nothing.
        const int shown = env->prompt().messages.size();
        // F12 on an audited bill shows no message at all, so the message count is unchanged.
        QTest::keyClick(child<QLineEdit>(w, "Edit_id"), Qt::Key_F12);
        QCOMPARE(env->prompt().messages.size(), shown);

        // The un-audit right is read at the click.
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = 'QX-10,' where BM = ?"),
            { currentSession->CurrentUserCode }));
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("您没有权限取消审核，请联系管理员！"));
        QCOMPARE(stockOf(QStringLiteral("G1")), QStringLiteral("10"));
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = 'QX-10,12,' where BM = ?"),
            { currentSession->CurrentUserCode }));
        child<QPushButton>(w, "BitBtn_fsh")->click();
        // The un-audit reverses both postings: stock back to 0, debt back to 0, and the entry
        // field unlocked again.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(stockOf(QStringLiteral("G1")), QStringLiteral("0"));
        QCOMPARE(supplierDebt(), QStringLiteral("0"));
        QVERIFY(child<QLineEdit>(w, "TXMXZ")->isEnabled());
    }

    // Forces the audit to fail at its "effects" step and checks that none of it remains.
    void failedAuditLeavesNothing()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2.5");
        typeEntry(w, QStringLiteral("G1"));
        // The injected hook returns a message only for the "effects" step; an empty string lets
        // every other step proceed.
        Posting::setFaultInjection([](const QString &step) {
            return step == QLatin1String("effects") ? QStringLiteral("网络中断") : QString();
        });
        child<QPushButton>(w, "BitBtn_sh")->click();
        // The injected text is appended to the failure message, shown as a warning.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过失败！网络中断"));
        QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
        // No stock row, no debt, and SH still 'F' in RKD_ZB: the failed audit changed none of
        // these.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 0);
        QCOMPARE(supplierDebt(), QStringLiteral("0"));
        QCOMPARE(
            Db::scalar(QStringLiteral("select SH from RKD_ZB")).toString(), QStringLiteral("F"));
        // The save before the audit stays done; the bill can be audited afterwards.
        QVERIFY(child<QPushButton>(w, "BitBtn_sh")->isEnabled());
    }

    // With NOFKC set to T in the xsd section, an un-audit that drives stock below zero warns for
    // the line but still completes.
    void negativeStockWarnsAfterCommit()
    {
        auto *w = open();
        QVERIFY(w);
        env->setIni(QStringLiteral("xsd"), QStringLiteral("NOFKC"), QStringLiteral("T"));
        // The session keeps its own copy of the settings, so it is reloaded for the new value to
        // take effect.
        currentSession->ini().reload();
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        typeEntry(w, QStringLiteral("G1"));
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        // Sold since: the un-audit warns for the line, then completes.
        QVERIFY(Db::exec(QStringLiteral("update KC_KCDTB set KCSL = 0, KCJE = 0")));
        const int before = env->prompt().messages.size();
        child<QPushButton>(w, "BitBtn_fsh")->click();
        const auto &m = env->prompt().messages;
        // Exactly two new messages: the per-line warning first, then the success notice.
        QCOMPARE(m.size(), before + 2);
        QCOMPARE(m.at(before).text, QStringLiteral("当前行数量不足，销售库存为负！"));
        QCOMPARE(m.at(before + 1).text, QStringLiteral("取消审核成功！"));
        QCOMPARE(stockOf(QStringLiteral("G1")), QStringLiteral("-1"));
    }

    // Ctrl+Up and Ctrl+Down step the bill number; stepping loads the stored bill, or starts a new
    // one when that number holds none.
    void numberKeysAndLoading()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        auto *number = child<QLineEdit>(w, "Edit_id");
        const QString first = number->text();
        typeEntry(w, QStringLiteral("G1"));
        QVERIFY(w->saveClicked());
        // After the save, Ctrl+Up gives a different number with no stored bill, so the window
        // shows a new, empty bill.
        QTest::keyClick(number, Qt::Key_Up, Qt::ControlModifier);
        QVERIFY(number->text() != first);
        QVERIFY(w->bill()->isNewBill());
        QCOMPARE(w->bill()->lineCount(), 0);
        // Stepping back reloads the saved bill with its one line and with nothing flagged as
        // changed.
        QTest::keyClick(number, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(number->text(), first);
        QVERIFY(!w->bill()->isNewBill());
        QCOMPARE(w->bill()->lineCount(), 1);
        QVERIFY(!w->bill()->isModified());

        // A header whose lines are gone stays what it is and says so.
        QVERIFY(Db::exec(QStringLiteral("update RKD_ZB set SH = 'T'")));
        QVERIFY(Db::exec(QStringLiteral("delete from RKD_MX")));
        // The number is cleared before it is set back, so the text really changes and the bill is
        // loaded again.
        number->setText(QString());
        number->setText(first);
        // The header now says audited but has no lines: the window warns and still shows it as
        // audited, with the audit button disabled.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("当前单据存在丢失明细风险！"));
        QVERIFY(w->bill()->isAudited());
        QVERIFY(!w->bill()->isNewBill());
        QVERIFY(!child<QPushButton>(w, "BitBtn_sh")->isEnabled());

        // Delete refuses the audited bill.
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("当前单据已“审核”不能删除！"));
    }

    // Deleting a saved, unaudited bill removes its header and line rows and empties the window.
    void deleteUnaudited()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        typeEntry(w, QStringLiteral("G1"));
        QVERIFY(w->saveClicked());
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("删除成功!"));
        QCOMPARE(child<QLineEdit>(w, "Edit_id")->text(), QString());
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QString());
        QCOMPARE(w->bill()->lineCount(), 0);
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_ZB")).toInt(), 0);
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_MX")).toInt(), 0);
        // Nothing left to lose: closing asks nothing.
        const int shown = env->prompt().messages.size();
        // After the delete nothing is unsaved, so closing shows no message.
        QVERIFY(w->close());
        QCOMPARE(env->prompt().messages.size(), shown);
    }

    // The preset No answer to the close question keeps the window open; once saved it closes
    // without asking.
    void closeQuestion()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        typeEntry(w, QStringLiteral("G1"));
        env->prompt().answers << Prompt::Answer::No;
        QVERIFY(!w->close());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("当前还没有保存，是否关闭当前窗口？"));
        QVERIFY(w->saveClicked());
        QVERIFY(w->close());
    }

    // Leaving KHBM with an unknown code clears it, and saving then fails until a valid code fills
    // KHMC again.
    void partyCheckAndLookup()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        typeEntry(w, QStringLiteral("G1"));
        auto *code = child<QLineEdit>(w, "KHBM");
        code->setText(QStringLiteral("nobody"));
        w->partyCodeLeft();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("您所输入的编码不存在！"));
        QCOMPARE(code->text(), QString());
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请输入客户编码和姓名!"));
        code->setText(QStringLiteral("001"));
        w->partyCodeLeft();
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("通用供货商"));
        QVERIFY(w->saveClicked());
    }

    // SpeedButton7 only hands over the callback; the goods row is inserted before the hand-back
    // runs, as it would exist by the time the dialog closes.
    void quickNewGoodsAddsTheLine()
    {
        auto *w = open();
        QVERIFY(w);
        child<QToolButton>(w, "SpeedButton7")->click();
        QVERIFY(script.quickHandback);
        addGoods(QStringLiteral("N1"), QStringLiteral("新品"), "1.2");
        // Hand-back with N1 and quantity 7 adds one line: 7 × 1.2 = 8.4.
        script.quickHandback(QStringLiteral("N1"), QStringLiteral("7"));
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("SL")).toString(), QStringLiteral("7"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("8.4"));
        // A hand-back after the bill closed does nothing.
        auto handback = script.quickHandback;
        QVERIFY(w->saveClicked());
        w->close();
        // Flushes deferred deletes so the window is actually destroyed before the stale hand-back
        // runs; the call must then have no effect.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        handback(QStringLiteral("N1"), QStringLiteral("1"));
    }

    void printsWithAmountInWords()
    {
        auto *w = open();
        QVERIFY(w);
        // Captures previews and printouts instead of sending them anywhere; installing null at the
        // end removes it for later tests.
        auto *sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "1001");
        typeEntry(w, QStringLiteral("G1"));
        child<QToolButton>(w, "SpeedButton6")->click();
        // Printing saves first; the preview shows the bill with its amount in capitals.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("打印成功"));
        // Either a preview or a printout is accepted, but exactly one document.
        QCOMPARE(sink->previewed.size() + sink->printed.size(), 1);
        const report::ReportDocument doc
            = sink->previewed.isEmpty() ? sink->printed.first() : sink->previewed.first();
        // One unit at 1001 gives the total 1001, expected in capital numerals; the RKD_MX count of
        // 1 shows printing saved the bill.
        QVERIFY2(doc.allText().contains(QStringLiteral("壹仟零壹元整")), qPrintable(doc.allText()));
        QVERIFY(doc.allText().contains(QStringLiteral("大米")));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_MX")).toInt(), 1);
        report::PrintSink::install(nullptr);
    }

    // F4 on the goods cell of a blank line opens the picker, whose answer fills that same line
    // without adding another.
    void goodsPickerFromTheGrid()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2");
        typeEntry(w, QString());
        QCOMPARE(w->bill()->lineCount(), 1);
        script.goodsAnswers = { QStringLiteral("G1") };
        auto *grid = child<DataGrid>(w, "DBGridEh1");
        grid->setCurrentIndex(grid->model()->index(0, grid->columnOf(QStringLiteral("SPBM"))));
        QTest::keyClick(grid, Qt::Key_F4);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), QStringLiteral("G1"));
        QCOMPARE(w->bill()->lineCount(), 1);
    }

    // Button1 imports every goods row with non-zero opening stock at its purchase price; A011 with
    // 0 is skipped.
    void importOpeningStock()
    {
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("A01"), QStringLiteral("苹果"), "3", "12");
        addGoods(QStringLiteral("A011"), QStringLiteral("苹果汁"), "5", "0");
        addGoods(QStringLiteral("A012"), QStringLiteral("苹果干"), "4", "-2");
        child<QPushButton>(w, "Button1")->click();
        // No chooser although "A01" is part of other codes.
        QCOMPARE(script.matchesShown, 0);
        QCOMPARE(w->bill()->lineCount(), 2);
        QCOMPARE(w->bill()->line(0, QStringLiteral("SPBM")).toString(), QStringLiteral("A01"));
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("SL")).toString(), QStringLiteral("12"));
        // 12 × 3 = 36 and −2 × 4 = −8, giving a total of 28.00.
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(), QStringLiteral("36"));
        QCOMPARE(w->bill()->lineDecimal(1, QStringLiteral("SL")).toString(), QStringLiteral("-2"));
        QCOMPARE(w->bill()->lineDecimal(1, QStringLiteral("JE")).toString(), QStringLiteral("-8"));
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("28.00"));
    }

    // A price or discount typed into a line is never negative: refused with the column's name,
    // the line keeps its value. A negative quantity (goods sent back) is taken.
    void typedLineNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // The expected refusal message; a row leaves it empty when the value must be accepted.
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::newRow("negative price") << "DJ" << "-5" << "“单价”不能为负数，请重新输入！";
        QTest::newRow("negative list price") << "ZQDJ" << "-5" << "“原价”不能为负数，请重新输入！";
        QTest::newRow("negative discount") << "ZK" << "-0.1" << "“折扣率”不能为负数，请重新输入！";
        QTest::newRow("price of 0") << "DJ" << "0" << "";
        QTest::newRow("negative quantity") << "SL" << "-2" << "";
    }
    // Types one value into the model cell of a fresh A01 line and checks it was accepted silently
    // or refused with its message.
    void typedLineNumbers()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        auto *w = open();
        QVERIFY(w);
        addGoods(QStringLiteral("A01"), QStringLiteral("苹果"), "3.5");
        typeEntry(w, QStringLiteral("A01"));
        QCOMPARE(w->bill()->lineCount(), 1);
        // Kept so a refused value can be shown to leave the cell unchanged.
        const Decimal before = w->bill()->lineDecimal(0, field);
        // Cleared so the accepted case can require that no message at all was shown.
        env->prompt().messages.clear();
        auto *lines = w->bill()->lines();
        const bool taken = lines->setData(lines->index(0, lines->fieldIndex(field)), typed);
        if (refusal.isEmpty()) {
            QVERIFY(taken);
            QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
            QCOMPARE(w->bill()->lineDecimal(0, field).toString(), typed);
            return;
        }
        QVERIFY(!taken);
        QCOMPARE(env->prompt().lastText(), refusal);
        QCOMPARE(w->bill()->lineDecimal(0, field), before);
        // The refused value did not reach the total either: one unit at 3.5 still gives 3.50.
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), QStringLiteral("3.50"));
    }

    // A typed amount takes the sign of its line's quantity; one that does not is refused with
    // the column named and the line keeps its amount. What the audit then posts: stock of 10
    // worth 30.00 before.
    void typedAmountTakesTheQuantitySign_data()
    {
        // Rows are generated for both backends here rather than through TestEnv, because each case
        // needs its own values.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        QTest::addColumn<QString>("amount"); // the line's JE afterwards
        QTest::addColumn<QStringList>("stock"); // KCSL, KCJE, CBJJ after the audit
        // Adds one row per backend for a case, named with the backend first.
        const auto rows = [](const char *name, const char *quantity, const char *typed,
                              const char *refusal, const char *amount, const QStringList &stock) {
            for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
                QTest::addRow("%s %s", b == TestEnv::SQLite ? "sqlite" : "postgres", name)
                    << b << QString::fromLatin1(quantity) << QString::fromLatin1(typed)
                    << QString::fromUtf8(refusal) << QString::fromLatin1(amount) << stock;
            }
        };
        // A refused amount keeps 3.00, so stock becomes 11 worth 33.00 at 3.00.
        rows("-5 on one unit", "1", "-5", "“金额”不能为负数，请重新输入！", "3.00",
            { "11.00", "33.00", "3.00" });
        // 35.00 over 11 units gives 3.18, and 30.00 over 11 gives 2.73, both rounded to two
        // places.
        rows("5 on one unit", "1", "5", "", "5.00", { "11.00", "35.00", "3.18" });
        rows("0 on one unit", "1", "0", "", "0.00", { "11.00", "30.00", "2.73" });
        // Sending one unit back for 5.00 leaves 9 worth 25.00, so 25 / 9 rounds to 2.78; the
        // refused +5 keeps −3.00, so 9 worth 27.00 at 3.00.
        rows("-5 on one unit sent back", "-1", "-5", "", "-5.00", { "9.00", "25.00", "2.78" });
        rows("5 on one unit sent back", "-1", "5", "数量为负数时，“金额”不能为正数，请重新输入！",
            "-3.00", { "9.00", "27.00", "3.00" });
    }
    void typedAmountTakesTheQuantitySign()
    {
        QFETCH(int, backend);
        QFETCH(QString, quantity);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, amount);
        QFETCH(QStringList, stock);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        addGoods(QStringLiteral("A01"), QStringLiteral("苹果"), "3");
        // Seeds the starting stock the expected values are computed from: 10 units worth 30 at 3.
        QVERIFY(Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ) "
                                        "values ('001', 'A01', ' ', 10, 30, 3)")));
        typeEntry(w, QStringLiteral("A01"));
        QVERIFY(BillTest::typeIntoLine(w, 0, QStringLiteral("SL"), quantity));
        BillTest::typeIntoLineExpecting(env->prompt(), w, 0, QStringLiteral("JE"), typed, refusal);
        // A failed check inside the helper only returns from the helper, so the test stops here
        // itself.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("JE")).toString(2), amount);
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), amount);

        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QSqlQuery q
            = Db::query(QStringLiteral("select KCSL, KCJE, CBJJ from KC_KCDTB where SPBM = 'A01'"));
        QVERIFY(q.next());
        QStringList after;
        // Reads the three columns in the order of the stock list, each to two places.
        for (int i = 0; i < 3; ++i)
            after << Decimal::fromVariant(q.value(i)).toString(2);
        QCOMPARE(after, stock);
        // LJJE of the supplier grows by exactly the line's amount, so it is compared with the same
        // expected value.
        QCOMPARE(Decimal::fromVariant(
                     Db::scalar(QStringLiteral("select LJJE from BM_GHS where BM = '001'")))
                     .toString(2),
            amount);
    }
};

// Builds the application object the widgets need and runs every private slot; the moc include is
// required because the test class is declared in this file.
QTEST_MAIN(tst_PurchaseReceiptWindow)
#include "tst_purchasereceiptwindow.moc"
