/*
 * Tests the window that adds a goods row quickly from a bill: the code it proposes for a chosen
 * category, the inputs it refuses, the BM_SP row it writes, and how it returns the new code and
 * quantity to the widget that opened it. Each test builds a fresh TestEnv database, seeds
 * categories (BM_SPLB) and goods (BM_SP), and opens the window through QuickNewGoodsWindow::open
 * with a caller widget and a callback. It then fills the named line edits and presses the add
 * button. cleanup deletes whatever window current() still returns, so no window carries over into
 * the next test.
 */
#include "database.h"
#include "mdichild.h"
#include "quicknewgoodswindow.h"
#include "testenv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

// The quick new-goods window: its code proposal, its refusals, the row it writes and the
// hand-back to the bill that opened it.
class tst_QuickNewGoods : public QObject
{
    Q_OBJECT

private:
    // Inserts a category; an empty rule is stored as NULL in JFGZ rather than as an empty string.
    static void addCategory(const QString &code, const QString &name, const QString &rule = {})
    {
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC, JFGZ) values (?,?,?)"),
            { code, name, rule.isEmpty() ? QVariant() : QVariant(rule) }));
    }
    // Inserts a goods row whose name is its code, enough to occupy that code in the category.
    static void addGoods(const QString &code, const QString &category)
    {
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, LB, MC) values (?,?,?)"),
            { code, category, code }));
    }
    // Looks up a line edit by object name; a missing name returns null and the caller's next
    // access crashes the test.
    static QLineEdit *edit(QWidget *w, const char *name)
    {
        return w->findChild<QLineEdit *>(QLatin1String(name));
    }
    // Selects a category by its visible text and calls chooseCategory directly. A failed QVERIFY
    // here only returns from this helper, so the calling test goes on and reports its own
    // mismatches.
    static void choose(QuickNewGoodsWindow *w, const QString &name)
    {
        auto *box = w->findChild<QComboBox *>(QStringLiteral("TJ_LB"));
        QVERIFY(box);
        const int i = box->findText(name);
        QVERIFY(i >= 0);
        w->chooseCategory(i);
    }
    // BitBtn1 is the add button; clicking it goes through the same path a user takes.
    static void clickAdd(QuickNewGoodsWindow *w)
    {
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    }

private Q_SLOTS:
    // Deleting null is harmless when a test already closed and freed the window.
    void cleanup() { delete QuickNewGoodsWindow::current(); }
    void proposal_data();
    void proposal();
    void typedCodeStaysWhenTheCategoryChanges();
    void refusals_data();
    void refusals();
    void writesTheRowWithDefaults();
    void handsBackToTheOpenCaller();
    void closedCallerIsNotTouched();
    void withoutCallerTheWindowStays();
    void plusKeyAdds();
};

// Rows seed category 3 with the listed codes and expect the code that choosing the category puts
// in TJ_BM.
void tst_QuickNewGoods::proposal_data()
{
    QTest::addColumn<QStringList>("existing"); // codes of category 3
    QTest::addColumn<QString>("expected");
    QTest::newRow("next after the highest") << QStringList { "301", "305" } << "306";
    // With no goods the proposal is the category code followed by 0001: "3" gives "30001".
    QTest::newRow("empty category: code + 0001") << QStringList {} << "30001";
    // A highest code that is not a number cannot be incremented, so the proposal falls back to
    // "30001".
    QTest::newRow("non-numeric highest: code + 0001") << QStringList { "3AB" } << "30001";
    // Existing codes 39 and 30 expect 31: a proposal that lands on a code already taken moves on
    // to the next free one.
    QTest::newRow("wrapped proposal in use: next free") << QStringList { "39", "30" } << "31";
}

void tst_QuickNewGoods::proposal()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"));
    for (const QString &c : existing)
        addGoods(c, QStringLiteral("3"));
    QWidget caller;
    // An empty callback; these tests only read the proposal.
    auto *w = QuickNewGoodsWindow::open(&caller, {});
    choose(w, QStringLiteral("饮料"));
    // Edit1 shows the chosen category's code.
    QCOMPARE(edit(w, "Edit1")->text(), QStringLiteral("3"));
    QCOMPARE(edit(w, "TJ_BM")->text(), expected);
}

void tst_QuickNewGoods::typedCodeStaysWhenTheCategoryChanges()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"));
    addCategory(QStringLiteral("4"), QStringLiteral("零食"));
    addGoods(QStringLiteral("401"), QStringLiteral("4"));
    auto *w = QuickNewGoodsWindow::open(nullptr, {});
    choose(w, QStringLiteral("饮料"));
    QCOMPARE(edit(w, "TJ_BM")->text(), QStringLiteral("30001"));
    // A proposed code follows the category...
    choose(w, QStringLiteral("零食"));
    // Category 4 holds 401, so the proposal becomes 402.
    QCOMPARE(edit(w, "TJ_BM")->text(), QStringLiteral("402"));
    // ...a typed one stays.
    edit(w, "TJ_BM")->setText(QStringLiteral("X1"));
    // Switching back to the first category must leave a hand-typed code alone.
    choose(w, QStringLiteral("饮料"));
    QCOMPARE(edit(w, "TJ_BM")->text(), QStringLiteral("X1"));
}

// Each row must be refused with the given prompt text, leaving TJ_BM as codeAfter. Only the in-use
// code and the empty code leave it empty, so the user can type a new code.
void tst_QuickNewGoods::refusals_data()
{
    QTest::addColumn<bool>("chooseCategory");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("purchasePrice"); // TJ_JJ
    QTest::addColumn<QString>("retailPrice"); // TJ_LSJ
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("codeAfter");
    QTest::newRow("no category") << false << "999" << "" << ""
                                 << "请选择商品类别！"
                                 << "999";
    QTest::newRow("code in use") << true << "301" << "" << ""
                                 << "当行编码已存在，请换用别的编码后继续添加！"
                                 << "";
    // "x1" matches the stored "X1": the code check ignores letter case.
    QTest::newRow("code in use, other case") << true << "x1" << "" << ""
                                             << "当行编码已存在，请换用别的编码后继续添加！"
                                             << "";
    QTest::newRow("no code") << true << "" << "" << ""
                             << "请输入商品编码！"
                             << "";
    QTest::newRow("negative purchase price") << true << "302" << "-5" << "8"
                                             << "“进价”不能为负数，请重新输入！"
                                             << "302";
    QTest::newRow("negative retail price") << true << "302" << "5" << "-0.5"
                                           << "“零售价”不能为负数，请重新输入！"
                                           << "302";
}

void tst_QuickNewGoods::refusals()
{
    QFETCH(bool, chooseCategory);
    QFETCH(QString, code);
    QFETCH(QString, purchasePrice);
    QFETCH(QString, retailPrice);
    QFETCH(QString, message);
    QFETCH(QString, codeAfter);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"));
    // Two goods are seeded, so any write would raise the count above 2.
    addGoods(QStringLiteral("301"), QStringLiteral("3"));
    addGoods(QStringLiteral("X1"), QStringLiteral("3"));
    int calls = 0;
    QWidget caller;
    auto *w = QuickNewGoodsWindow::open(&caller, [&](const QuickNewGoods &) { ++calls; });
    if (chooseCategory)
        choose(w, QStringLiteral("饮料"));
    edit(w, "TJ_BM")->setText(code);
    edit(w, "TJ_MC")->setText(QStringLiteral("新商品"));
    edit(w, "TJ_JJ")->setText(purchasePrice);
    edit(w, "TJ_LSJ")->setText(retailPrice);
    clickAdd(w);
    // The prompt recorded by the test environment must show exactly this refusal.
    QCOMPARE(env.prompt().lastText(), message);
    QCOMPARE(edit(w, "TJ_BM")->text(), codeAfter);
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 2);
    // A refused add must not call back, write a row or close the window.
    QCOMPARE(calls, 0);
    QVERIFY(w->isVisible());
}

void tst_QuickNewGoods::writesTheRowWithDefaults()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The category's rule "10" is expected to be copied into the new goods' JFGZ.
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"), QStringLiteral("10"));
    QWidget caller;
    auto *w = QuickNewGoodsWindow::open(&caller, {});
    choose(w, QStringLiteral("饮料"));
    edit(w, "TJ_MC")->setText(QStringLiteral("矿泉水"));
    edit(w, "TJ_TXM")->setText(QStringLiteral("6920000000001"));
    edit(w, "TJ_XH")->setText(QStringLiteral("550ml"));
    edit(w, "TJ_DW")->setText(QStringLiteral("瓶"));
    edit(w, "TJ_SCCJ")->setText(QStringLiteral("农夫"));
    edit(w, "TJ_BZ")->setText(QStringLiteral("备注"));
    // A purchase price that is not a number is stored as 0, not refused.
    edit(w, "TJ_JJ")->setText(QStringLiteral("一块"));
    edit(w, "TJ_LSJ")->setText(QStringLiteral("2.5"));
    clickAdd(w);
    // With no goods in category 3 the proposal is 30001, which is the row to read back.
    QSqlQuery q = Db::query(QStringLiteral("select MC, TXM, XH, DW, SCCJ, BZ, JJ, LSJ, TDZ, TJF, "
                                           "LB, JP, JFGZ from BM_SP where BM='30001'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("矿泉水"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("6920000000001"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("550ml"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("瓶"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("农夫"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("备注"));
    QCOMPARE(q.value(6).toDouble(), 0.0); // not a number
    QCOMPARE(q.value(7).toDouble(), 2.5);
    // TDZ and TJF are not set by any field here; both are expected to default to 1.
    QCOMPARE(q.value(8).toInt(), 1);
    QCOMPARE(q.value(9).toInt(), 1);
    QCOMPARE(q.value(10).toString(), QStringLiteral("3"));
    // JP is derived from the name, here giving KQS.
    QCOMPARE(q.value(11).toString(), QStringLiteral("KQS"));
    QCOMPARE(q.value(12).toString(), QStringLiteral("10"));
}

void tst_QuickNewGoods::handsBackToTheOpenCaller()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"));
    // A stand-in for the sales bill: it receives the code and quantity once the window closed.
    QWidget bill;
    QList<QuickNewGoods> got;
    bool windowGoneFirst = false;
    auto *w = QuickNewGoodsWindow::open(&bill, [&](const QuickNewGoods &g) {
        got << g;
        windowGoneFirst
            = !QuickNewGoodsWindow::current() || !QuickNewGoodsWindow::current()->isVisible();
    });
    // QPointer becomes null when the window is deleted, which shows it was freed after closing.
    QPointer<QuickNewGoodsWindow> guard(w);
    choose(w, QStringLiteral("饮料"));
    edit(w, "TJ_MC")->setText(QStringLiteral("矿泉水"));
    edit(w, "TJ_SL")->setText(QStringLiteral("3"));
    clickAdd(w);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().code, QStringLiteral("30001"));
    // The quantity is handed back as the text typed in TJ_SL.
    QCOMPARE(got.first().quantity, QStringLiteral("3"));
    QVERIFY(windowGoneFirst);
    // QTRY_VERIFY waits, because the window is deleted later through the event loop.
    QTRY_VERIFY(!guard); // freed when closed
    // A successful add shows no prompt at all.
    QVERIFY(env.prompt().messages.isEmpty());
}

void tst_QuickNewGoods::closedCallerIsNotTouched()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"));
    int calls = 0;
    auto *bill = new QWidget;
    // The bill is deleted before adding, so the callback must not reach it.
    auto *w = QuickNewGoodsWindow::open(bill, [&](const QuickNewGoods &) { ++calls; });
    delete bill; // the bill closed while the window was open
    choose(w, QStringLiteral("饮料"));
    clickAdd(w);
    // The goods is written; no bill waits for it, so the window stays for the next goods.
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_SP where BM='30001'")).toInt(), 1);
    QCOMPARE(calls, 0);
}

void tst_QuickNewGoods::withoutCallerTheWindowStays()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"));
    auto *w = QuickNewGoodsWindow::open(nullptr, {});
    choose(w, QStringLiteral("饮料"));
    // addGoods reports success; with no caller the window stays open for the next goods.
    QVERIFY(w->addGoods());
    QVERIFY(w->isVisible());
    // "清空退出" empties and closes it.
    QPointer<QuickNewGoodsWindow> guard(w);
    // BitBtn2 is the button that clears the fields and closes the window.
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
    QTRY_VERIFY(!guard);
}

void tst_QuickNewGoods::plusKeyAdds()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"));
    QWidget bill;
    QString code;
    auto *w = QuickNewGoodsWindow::open(&bill, [&](const QuickNewGoods &g) { code = g.code; });
    choose(w, QStringLiteral("饮料"));
    // Plus in the quantity field performs the add, handing back the proposed code.
    QTest::keyClick(edit(w, "TJ_SL"), Qt::Key_Plus);
    QCOMPARE(code, QStringLiteral("30001"));
}

QTEST_MAIN(tst_QuickNewGoods)
#include "tst_quicknewgoods.moc"
