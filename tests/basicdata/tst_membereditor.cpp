/*
 * Drives the member window, opened from menu code CD_KH, through its widgets while the tests seed
 * BM_KH, BM_CK and the user's rights with SQL before it opens. Each test starts the main window on
 * a fresh environment, often on both SQLite and Postgres. It then acts as a user would and checks
 * both the grid model and the rows in the database afterwards. Queued prompt answers stand in for
 * the user's replies to questions, and the recorded prompt messages show what the window said.
 * Clock fixes today's date for code proposals and the recent-members filter, and cleanup resets it
 * with the window and environment.
 */
#include "clock.h"
#include "database.h"
#include "editortest.h"
#include "mainwindowfixture.h"
#include "member.h"
#include "membereditor.h"
#include "pointschangewindow.h"
#include "programwindows.h"
#include "session.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using namespace EditorTest;

// The member editor through its window: warehouse scope by right "16", counts per level,
// code proposals, the price level and discount reset, recent members and the points change.
class tst_MemberEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Set by startMainWindow in each test; cleanup releases it before env.
    std::unique_ptr<MainWindow> form;

    // Every seeded member has price level 售价二 and discount 0.8, so a reset to 原价 and 1.0 is
    // visible. An empty level or a null join date is stored as given, the date converted by the
    // current dialect.
    static void addMember(const QString &code, const QString &warehouse, const QString &level = {},
        const QDate &joined = {}, const QString &name = QStringLiteral("会员"))
    {
        QString err;
        // Parameters are bound in column order, and the error text from Db::exec becomes the
        // failure message.
        QVERIFY2(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM, JB, RQ, JG, ZK) "
                                         "values (?, ?, ?, ?, ?, '售价二', 0.8)"),
                     { code, name, warehouse, level, Db::dialect().dateValue(joined) }, &err),
            qPrintable(err));
    }
    static void addWarehouse(const QString &code, const QString &name)
    {
        QVERIFY(
            Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values (?, ?)"), { code, name }));
    }
    // The user's other rights as the rights editor stores them.
    static void setRights(const QString &rights)
    {
        // Replaces the whole rights string of the logged-in user, so a list such as QX-10,15,21,
        // drops right 16 by leaving it out.
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = ? where BM = ?"),
            { rights, currentSession->CurrentUserCode }));
    }
    MemberEditorWindow *openEditor()
    {
        // Null when the menu code opens a window that is not a MemberEditorWindow.
        return qobject_cast<MemberEditorWindow *>(open(QStringLiteral("CD_KH"), form.get()));
    }
    static QComboBox *combo(QWidget *w, const char *name)
    {
        return w->findChild<QComboBox *>(QLatin1String(name));
    }
    // ComboBox1 shows the member count of the chosen scope as its current text; countItems lists
    // its entries per level.
    static QString countText(QWidget *w) { return combo(w, "ComboBox1")->currentText(); }
    static QStringList countItems(QWidget *w)
    {
        QStringList items;
        QComboBox *c = combo(w, "ComboBox1");
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items;
    }
    // Chooses a warehouse as the user does in the combo.
    static void chooseInCombo(QWidget *w, const QString &code)
    {
        QComboBox *c = combo(w, "DBLookupComboboxEh_CK");
        // Warehouses are found by the code stored as item data, not by the shown text.
        const int i = c->findData(code);
        QVERIFY(i >= 0);
        c->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction,
        // so it is emitted here as the user's choice would.
        Q_EMIT c->activated(i);
    }
    // Two warehouses; 001 holds A1 (金卡), A2 (金卡), A3 (no level), 002 holds B1 (银卡).
    void standardMembers()
    {
        // Warehouse 001, named 总仓库, already exists in the environment; only 002 is added.
        addWarehouse(QStringLiteral("002"), QStringLiteral("分店"));
        addMember(QStringLiteral("A1"), QStringLiteral("001"), QStringLiteral("金卡"));
        addMember(QStringLiteral("A2"), QStringLiteral("001"), QStringLiteral("金卡"));
        addMember(QStringLiteral("A3"), QStringLiteral("001"));
        addMember(QStringLiteral("B1"), QStringLiteral("002"), QStringLiteral("银卡"));
    }

private Q_SLOTS:
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        // Clock::reset undoes setNow, so a fixed date cannot leak into the next test.
        form.reset();
        env.reset();
        Clock::reset();
    }
    void opensWithItsColumnsAndControls();
    void warehouseScope_data();
    void warehouseScope();
    void codeProposal_data();
    void codeProposal();
    void codeChangeResetsPriceAndDiscount_data();
    void codeChangeResetsPriceAndDiscount();
    void countsFollowSaves();
    void recentMembers_data();
    void recentMembers();
    void warehouseChangeAsksAboutPendingChanges_data();
    void warehouseChangeAsksAboutPendingChanges();
    void pointsChangeNeedsRight15();
    void pointsChangeShowsInTheList_data();
    void pointsChangeShowsInTheList();
    void accountsAreReadOnlyAndNeverWritten_data();
    void accountsAreReadOnlyAndNeverWritten();
    void filterAndPinyin();
    void pointsChangeBelowZeroIsRefused_data();
    void pointsChangeBelowZeroIsRefused();
    void deletingWhatTheBooksHold_data();
    void deletingWhatTheBooksHold();
    void deletionPostedToBeforeTheSaveIsRefused_data();
    void deletionPostedToBeforeTheSaveIsRefused();
};

void tst_MemberEditor::opensWithItsColumnsAndControls()
{
    QVERIFY(startMainWindow(env, form));
    standardMembers();
    MemberEditorWindow *w = openEditor();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("TBM_KH"));
    QCOMPARE(w->windowTitle(), QStringLiteral("会员资料"));
    const auto title = [w](const char *f) {
        return w->grid()
            ->dataSet()
            ->headerData(w->model()->fieldIndex(QLatin1String(f)), Qt::Horizontal)
            .toString();
    };
    QCOMPARE(title("SR"), QStringLiteral("生日（只能输入任意一个）\n公历生日"));
    QCOMPARE(title("SRBAK"), QStringLiteral("生日（只能输入任意一个）\n农历生日"));
    QCOMPARE(title("ZK"), QStringLiteral("折扣率（%）"));
    // Columns in their order; the code of the referrer and the SMS flag are not shown.
    QHeaderView *header = w->grid()->horizontalHeader();
    // logicalIndex maps a visual position to a model column, so this checks the order the user
    // sees rather than the model's field order.
    const QStringList leading { "BM", "MC", "CKBM", "KH", "LJ", "XB", "DH" };
    for (int i = 0; i < leading.size(); ++i)
        QCOMPARE(w->model()->field(header->logicalIndex(i)).name.toUpper(), leading.at(i));
    QVERIFY(w->grid()->isColumnHidden(w->model()->fieldIndex(QStringLiteral("JSRBM"))));
    QVERIFY(w->grid()->isColumnHidden(w->model()->fieldIndex(QStringLiteral("QF"))));
    QVERIFY(w->filterBox()->isVisibleTo(w));
    QVERIFY(w->findChild<QAbstractButton *>(QStringLiteral("SpeedButton4"))->isVisibleTo(w));
    QVERIFY(w->findChild<QAbstractButton *>(QStringLiteral("SpeedButton2"))->isVisibleTo(w));

    // The warehouse choice: the warehouses and "全部", at the user's default warehouse.
    QComboBox *ck = combo(w, "DBLookupComboboxEh_CK");
    QStringList choices;
    for (int i = 0; i < ck->count(); ++i)
        choices << ck->itemText(i);
    // The warehouse codes come first, followed by 全部, which stands for every warehouse.
    QCOMPARE(choices, (QStringList { "001", "002", "全部" }));
    QCOMPARE(ck->currentText(), QStringLiteral("001"));
    QVERIFY(ck->isEnabled());
    QCOMPARE(
        w->findChild<QLineEdit *>(QStringLiteral("EDIT_CKMC"))->text(), QStringLiteral("总仓库"));
    // The recent-days box Edit2 starts at 0.
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("Edit2"))->text(), QStringLiteral("0"));
    // 001 holds A1, A2 and A3, so the count is 3. Its entries are one member without a level and
    // two 金卡; B1 of 002 is not counted.
    QCOMPARE(countText(w), QStringLiteral("3"));
    QCOMPARE(countItems(w), (QStringList { "有1个", "有2个金卡" }));

    // The price level is a pick list.
    const QModelIndex jg = cell(w, 0, QStringLiteral("JG"));
    // The grid must be editing the price cell for its JG_PickList editor to exist.
    w->grid()->setCurrentIndex(jg);
    w->grid()->edit(jg);
    auto *pick = w->grid()->findChild<QComboBox *>(QStringLiteral("JG_PickList"));
    QVERIFY(pick);
    QCOMPARE(pick->count(), 6);
    QCOMPARE(pick->currentText(), QStringLiteral("售价二"));
    pick->setCurrentText(QStringLiteral("售价五"));
    // Moving the current cell commits the pick list's text to the model.
    w->grid()->setCurrentIndex(cell(w, 0, QStringLiteral("MC")));
    QCOMPARE(w->model()->value(0, QStringLiteral("JG")).toString(), QStringLiteral("售价五"));
}

void tst_MemberEditor::warehouseScope_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("right16");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("insertAllowed");

    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        // Each row gives the choice, the codes listed, the count and whether insert adds a row.
        // Without right 16 the choice is refused and the list stays on default warehouse 001.
        QTest::addRow("%s with 16, default warehouse", db)
            << backend << true << "001" << QStringList { "A1", "A2", "A3" } << "3" << true;
        QTest::addRow("%s with 16, other warehouse", db)
            << backend << true << "002" << QStringList { "B1" } << "1" << true;
        // 全部 lists all four members but refuses an insert, since a new member needs one warehouse.
        QTest::addRow("%s with 16, 全部", db)
            << backend << true << "全部" << QStringList { "A1", "A2", "A3", "B1" } << "4" << false;
        QTest::addRow("%s without 16, other warehouse", db)
            << backend << false << "002" << QStringList { "A1", "A2", "A3" } << "3" << true;
        QTest::addRow("%s without 16, 全部", db)
            << backend << false << "全部" << QStringList { "A1", "A2", "A3" } << "3" << true;
    }
}

void tst_MemberEditor::warehouseScope()
{
    QFETCH(int, backend);
    QFETCH(bool, right16);
    QFETCH(QString, choice);
    QFETCH(QStringList, listed);
    QFETCH(QString, count);
    QFETCH(bool, insertAllowed);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
    standardMembers();
    if (!right16)
        setRights(QStringLiteral("QX-10,15,21,"));
    MemberEditorWindow *w = openEditor();
    QVERIFY(w);
    // Without right 16 the combo is disabled and chooseWarehouse returns false, so the scope
    // cannot move.
    QCOMPARE(combo(w, "DBLookupComboboxEh_CK")->isEnabled(), right16);
    if (right16)
        chooseInCombo(w, choice);
    else
        QVERIFY(!w->chooseWarehouse(choice));

    QCOMPARE(shownCodes(w), listed);
    QCOMPARE(countText(w), count);

    const int rows = w->model()->rowCount();
    click(w, "nbInsert");
    if (insertAllowed) {
        QCOMPARE(w->model()->rowCount(), rows + 1);
        // A new member belongs to the chosen warehouse. Without right 16 it belongs to 001
        // whatever was asked.
        QCOMPARE(w->model()->value(rows, QStringLiteral("CKBM")).toString(),
            right16 ? choice : QStringLiteral("001"));
        QVERIFY(w->isUnsaved());
    } else {
        // A refused insert adds no row and leaves the window saved.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请选择仓库！"));
        QCOMPARE(w->model()->rowCount(), rows);
        QVERIFY(!w->isUnsaved());
    }
}

void tst_MemberEditor::codeProposal_data()
{
    QTest::addColumn<QStringList>("inWarehouse");
    QTest::addColumn<QStringList>("elsewhere");
    // Each row traces the code proposed by two inserts. 099 becomes 100, then 101. 0041 gives
    // 0042, but 002 holds it, so 0043, then 0044. After ABC, with 001 elsewhere, the proposals are
    // 002 and 003. A warehouse with no members proposes nothing, even though 0042 exists in 002.
    QTest::addColumn<QStringList>("proposed"); // two inserts in a row

    QTest::newRow("099 gives 100")
        << QStringList { "001", "099" } << QStringList() << QStringList { "100", "101" };
    QTest::newRow("a code of another warehouse is skipped") << QStringList { "0040",
        "0041" } << QStringList { "0042" } << QStringList { "0043", "0044" };
    QTest::newRow("last code not a number")
        << QStringList { "ABC" } << QStringList { "001" } << QStringList { "002", "003" };
    QTest::newRow("no member: the user types the code")
        << QStringList() << QStringList { "0042" } << QStringList { "", "" };
}

void tst_MemberEditor::codeProposal()
{
    QFETCH(QStringList, inWarehouse);
    QFETCH(QStringList, elsewhere);
    QFETCH(QStringList, proposed);
    QVERIFY(startMainWindow(env, form));
    addWarehouse(QStringLiteral("002"), QStringLiteral("分店"));
    for (const QString &c : inWarehouse)
        addMember(c, QStringLiteral("001"));
    for (const QString &c : elsewhere)
        addMember(c, QStringLiteral("002"));
    // Fixes today so the join date of a new member can be compared.
    Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    MemberEditorWindow *w = openEditor();
    QVERIFY(w);
    for (const QString &code : proposed) {
        click(w, "nbInsert");
        // The second insert proposes past the first, unsaved, one.
        const int row = w->model()->rowCount() - 1;
        QCOMPARE(w->model()->value(row, QStringLiteral("BM")).toString(), code);
        QCOMPARE(w->model()->value(row, QStringLiteral("JG")).toString(), QStringLiteral("原价"));
        QCOMPARE(w->model()->value(row, QStringLiteral("ZK")).toDouble(), 1.0);
        QCOMPARE(w->model()->value(row, QStringLiteral("CKBM")).toString(), QStringLiteral("001"));
        QCOMPARE(w->model()->value(row, QStringLiteral("RQ")).toDate(), QDate(2026, 12, 14));
    }
    // The save is only checked when codes were proposed; empty codes are left to the user.
    if (!proposed.first().isEmpty()) {
        QVERIFY(w->save());
        for (const QString &code : proposed)
            QCOMPARE(Db::scalar(QStringLiteral("select CKBM from BM_KH where BM = ?"), { code })
                         .toString(),
                QStringLiteral("001"));
    }
}

void tst_MemberEditor::codeChangeResetsPriceAndDiscount_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_MemberEditor::codeChangeResetsPriceAndDiscount()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
    standardMembers();
    MemberEditorWindow *w = openEditor();
    const int row = w->model()->findCode(QStringLiteral("A2"));
    QCOMPARE(w->model()->value(row, QStringLiteral("JG")).toString(), QStringLiteral("售价二"));

    // A code in use (of another warehouse too) is refused and the cell keeps its code.
    type(w, row, QStringLiteral("BM"), QStringLiteral("b1"));
    QCOMPARE(env->prompt().lastText(), QStringLiteral("您输入的编码已存在，请更改编码!"));
    QCOMPARE(w->model()->value(row, QStringLiteral("BM")).toString(), QStringLiteral("A2"));
    QCOMPARE(w->model()->value(row, QStringLiteral("JG")).toString(), QStringLiteral("售价二"));

    // An accepted code sets the price level to 原价 and the discount to 1.0, replacing 售价二 and 0.8.
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("A9")));
    QCOMPARE(w->model()->value(row, QStringLiteral("JG")).toString(), QStringLiteral("原价"));
    QCOMPARE(w->model()->value(row, QStringLiteral("ZK")).toDouble(), 1.0);
    QVERIFY(w->save());
    QSqlQuery q = Db::query(QStringLiteral("select JG, ZK from BM_KH where BM = 'A9'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("原价"));
    QCOMPARE(q.value(1).toDouble(), 1.0);
    // The save renames A2 to A9; no A2 row is left.
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_KH where BM = 'A2'")).toInt(), 0);
}

void tst_MemberEditor::countsFollowSaves()
{
    QVERIFY(startMainWindow(env, form));
    standardMembers();
    MemberEditorWindow *w = openEditor();
    QCOMPARE(countText(w), QStringLiteral("3"));
    // A save without new members leaves the count.
    QVERIFY(type(w, 0, QStringLiteral("MC"), QStringLiteral("改名")));
    QVERIFY(w->save());
    QCOMPARE(countText(w), QStringLiteral("3"));
    click(w, "nbInsert");
    const int row = w->model()->rowCount() - 1;
    // A new 金卡 member raises the total to 4 and the 金卡 entry to 3; the entry without a level stays
    // at 1.
    QVERIFY(type(w, row, QStringLiteral("JB"), QStringLiteral("金卡")));
    QVERIFY(w->save());
    QCOMPARE(countText(w), QStringLiteral("4"));
    QCOMPARE(countItems(w), (QStringList { "有1个", "有3个金卡" }));
}

void tst_MemberEditor::recentMembers_data()
{
    QTest::addColumn<QString>("days");
    QTest::addColumn<bool>("right16");
    QTest::addColumn<QStringList>("listed");
    // Member 999 exists in the environment and is dated today here. Each row traces the days box
    // against join dates: today for A1 and B1, six days back for A2, seven for A3. 1 day keeps
    // only today, 7 days reaches back six days and misses A3, and text that is not a number lists
    // every member but 999.
    QTest::newRow("0 days: nobody") << "0" << true << QStringList();
    QTest::newRow("1 day: today's of every warehouse, 999 too")
        << "1" << true << QStringList { "999", "A1", "B1" };
    QTest::newRow("7 days") << "7" << true << QStringList { "999", "A1", "A2", "B1" };
    QTest::newRow("not a number: every member but 999")
        << "七" << true << QStringList { "A1", "A2", "A3", "B1" };
    // Without right 16 only warehouse 001 is searched, so B1 and 999 drop out.
    QTest::newRow("without 16 only the default warehouse") << "1" << false << QStringList { "A1" };
}

void tst_MemberEditor::recentMembers()
{
    QFETCH(QString, days);
    QFETCH(bool, right16);
    QFETCH(QStringList, listed);
    QVERIFY(startMainWindow(env, form));
    const QDate today(2026, 12, 14);
    Clock::setNow(QDateTime(today, QTime(9, 0)));
    addWarehouse(QStringLiteral("002"), QStringLiteral("分店"));
    addMember(QStringLiteral("A1"), QStringLiteral("001"), {}, today);
    addMember(QStringLiteral("A2"), QStringLiteral("001"), {}, today.addDays(-6));
    addMember(QStringLiteral("A3"), QStringLiteral("001"), {}, today.addDays(-7));
    addMember(QStringLiteral("B1"), QStringLiteral("002"), {}, today);
    // Gives 999 today's join date so it falls inside the 1- and 7-day windows.
    QVERIFY(Db::exec(QStringLiteral("update BM_KH set RQ = ? where BM = '999'"),
        { Db::dialect().dateValue(today) }));
    if (!right16)
        setRights(QStringLiteral("QX-15,"));
    MemberEditorWindow *w = openEditor();
    w->findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(days);
    // BitBtn1 applies the number typed into Edit2.
    click(w, "BitBtn1");
    QCOMPARE(shownCodes(w), listed);
}

void tst_MemberEditor::warehouseChangeAsksAboutPendingChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("warehouseAfter");
    QTest::addColumn<int>("savedRows");
    QTest::newRow("cancel keeps the choice and the new row")
        << int(Prompt::Answer::Cancel) << "001" << 0;
    QTest::newRow("no drops the new row") << int(Prompt::Answer::No) << "002" << 0;
    QTest::newRow("yes saves it first") << int(Prompt::Answer::Yes) << "002" << 1;
}

void tst_MemberEditor::warehouseChangeAsksAboutPendingChanges()
{
    QFETCH(int, answer);
    QFETCH(QString, warehouseAfter);
    QFETCH(int, savedRows);
    QVERIFY(startMainWindow(env, form));
    standardMembers();
    MemberEditorWindow *w = openEditor();
    // Inserts a row proposed as A4; it stays unsaved while the warehouse is changed.
    click(w, "nbInsert"); // A4
    // Queued before the combo change, because the question is asked while the choice is being
    // handled.
    env->prompt().answers << Prompt::Answer(answer);
    chooseInCombo(w, QStringLiteral("002"));
    QVERIFY(env->prompt().saw(QStringLiteral("当前还没有保存，是否现在保存？")));
    QCOMPARE(w->warehouseChoice(), warehouseAfter);
    QCOMPARE(combo(w, "DBLookupComboboxEh_CK")->currentText(), warehouseAfter);
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_KH where BM = 'A4'")).toInt(),
        savedRows);
    if (warehouseAfter == QLatin1String("001")) {
        // The kept row follows A1, A2 and A3 at index 3.
        QCOMPARE(w->model()->findCode(QStringLiteral("A4")), 3);
        QVERIFY(w->isUnsaved());
    } else {
        QCOMPARE(shownCodes(w), (QStringList { "B1" }));
        QCOMPARE(
            w->findChild<QLineEdit *>(QStringLiteral("EDIT_CKMC"))->text(), QStringLiteral("分店"));
        // After the move the list, the warehouse name and the count all show 002, which holds only
        // B1.
        QCOMPARE(countText(w), QStringLiteral("1"));
    }
}

void tst_MemberEditor::pointsChangeNeedsRight15()
{
    QVERIFY(startMainWindow(env, form));
    standardMembers();
    // Rights with 16 but not 15, so points change is refused with a warning and no
    // PointsChangeWindow is created.
    setRights(QStringLiteral("QX-16,"));
    MemberEditorWindow *w = openEditor();
    w->setCurrentRow(0);
    click(w, "BitBtn2");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("您没有权操作，请联系管理员！"));
    QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示："));
    QVERIFY(!w->findChild<PointsChangeWindow *>());
}

void tst_MemberEditor::pointsChangeShowsInTheList_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("pendingEdit");
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        // "list read again" has no other edits. "pending edit kept" renames row 0 first, to check
        // that the points change does not throw that edit away.
        QTest::addRow("%s list read again", db) << backend << false;
        QTest::addRow("%s pending edit kept", db) << backend << true;
    }
}

void tst_MemberEditor::pointsChangeShowsInTheList()
{
    QFETCH(int, backend);
    QFETCH(bool, pendingEdit);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
    standardMembers();
    QVERIFY(Db::exec(
        QStringLiteral("update BM_KH set ZJF = 100, DXJF = 30, SYJF = 70 where BM = 'A2'")));
    MemberEditorWindow *w = openEditor();
    if (pendingEdit)
        QVERIFY(type(w, 0, QStringLiteral("MC"), QStringLiteral("未保存的名字")));
    w->setCurrentRow(w->model()->findCode(QStringLiteral("A2")));
    click(w, "BitBtn2");
    PointsChangeWindow *p = w->findChild<PointsChangeWindow *>();
    QVERIFY(p);
    QCOMPARE(p->memberCode(), QStringLiteral("A2"));
    p->activateWindow();
    // The points window must be active before its fields are used.
    QVERIFY(QTest::qWaitForWindowActive(p));
    // QTRY_COMPARE polls until the form shows the stored total of 100.
    QTRY_COMPARE(p->findChild<QLineEdit *>(QStringLiteral("X_ZJF"))->text(), QStringLiteral("100"));
    p->findChild<QLineEdit *>(QStringLiteral("X_ZJF"))->setText(QStringLiteral("150"));
    // Total 150 and remaining 120 keep redeemed at 30.
    p->findChild<QLineEdit *>(QStringLiteral("X_SYJF"))->setText(QStringLiteral("120"));
    p->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
    QCOMPARE(env->prompt().lastText(), QStringLiteral("修改成功！"));

    const int row = w->model()->findCode(QStringLiteral("A2"));
    // The list shows the new points for A2 and keeps it as the current row.
    QCOMPARE(w->model()->value(row, QStringLiteral("ZJF")).toDouble(), 150.0);
    QCOMPARE(w->model()->value(row, QStringLiteral("SYJF")).toDouble(), 120.0);
    QCOMPARE(w->currentRow(), row);
    QCOMPARE(w->model()->value(0, QStringLiteral("MC")).toString(),
        pendingEdit ? QStringLiteral("未保存的名字") : QStringLiteral("会员"));
    // The points change alone leaves the window saved. A pending edit keeps it unsaved, and saving
    // it does not write the old points back over 150.
    QCOMPARE(w->isUnsaved(), pendingEdit);
    if (pendingEdit) {
        QVERIFY(w->save());
        QCOMPARE(
            Db::scalar(QStringLiteral("select ZJF from BM_KH where BM = 'A2'")).toDouble(), 150.0);
    }
}

void tst_MemberEditor::accountsAreReadOnlyAndNeverWritten_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_MemberEditor::accountsAreReadOnlyAndNeverWritten()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
    standardMembers();
    MemberEditorWindow *w = openEditor();
    const int row = w->model()->findCode(QStringLiteral("A1"));
    // The points and account figures are shown but none of them can be edited in the grid.
    for (const char *f : { "ZJF", "DXJF", "SYJF", "LJXF", "ZHYE", "ZHQK" })
        QVERIFY2(!(cell(w, row, QLatin1String(f)).flags() & Qt::ItemIsEditable), f);
    // A sale posts to the member while the list is open; saving the list keeps the posting.
    QVERIFY(type(w, row, QStringLiteral("DH"), QStringLiteral("13900000000")));
    QString error;
    // Posts to A1 outside the editor while the list holds an unsaved phone change. The save below
    // keeps 88 spent, 88 points and 5 owed alongside the new phone.
    QVERIFY2(UpdateMemberAccount(QStringLiteral("A1"), true, Decimal(88), Decimal(5), Decimal(0),
                 Decimal(88), &error),
        qPrintable(error));
    QVERIFY(w->save());
    QSqlQuery q
        = Db::query(QStringLiteral("select DH, LJXF, ZJF, ZHQK from BM_KH where BM = 'A1'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("13900000000"));
    QCOMPARE(q.value(1).toDouble(), 88.0);
    QCOMPARE(q.value(2).toDouble(), 88.0);
    QCOMPARE(q.value(3).toDouble(), 5.0);
}

void tst_MemberEditor::filterAndPinyin()
{
    QVERIFY(startMainWindow(env, form));
    addMember(QStringLiteral("A1"), QStringLiteral("001"), {}, {}, QStringLiteral("张三"));
    addMember(QStringLiteral("A2"), QStringLiteral("001"), {}, {}, QStringLiteral("李四"));
    QVERIFY(Db::exec(QStringLiteral("update BM_KH set DH = '13712345678' where BM = 'A2'")));
    MemberEditorWindow *w = openEditor();
    // The Yes answer is queued for the question SpeedButton2 asks before it fills the initials
    // column JP.
    env->prompt().answers << Prompt::Answer::Yes;
    click(w, "SpeedButton2");
    QVERIFY(w->save());
    // 张三 gets the initials ZS.
    QCOMPARE(Db::scalar(QStringLiteral("select JP from BM_KH where BM = 'A1'")).toString(),
        QStringLiteral("ZS"));
    // The filter matches initials typed in lower case and any part of the phone number; clearing
    // it shows both members again.
    w->filterBox()->setText(QStringLiteral("zs"));
    QCOMPARE(shownCodes(w), (QStringList { "A1" }));
    w->filterBox()->setText(QStringLiteral("1234"));
    QCOMPARE(shownCodes(w), (QStringList { "A2" }));
    w->filterBox()->clear();
    QCOMPARE(shownCodes(w), (QStringList { "A1", "A2" }));
}

QTEST_MAIN(tst_MemberEditor)
#include "tst_membereditor.moc"

void tst_MemberEditor::deletingWhatTheBooksHold_data()
{
    QTest::addColumn<int>("backend");
    // Each setup puts A2 in one state: a balance, a debt, points, or a bill of a given table with
    // state T or F.
    QTest::addColumn<QStringList>("setup"); // statements that make member A2 what the row says
    QTest::addColumn<QString>("refusal"); // empty: A2 is deleted
    // Adds one row per backend with the same setup and expected refusal.
    const auto rows = [](const char *name, const QStringList &setup, const char *refusal) {
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", name)
                << backend << setup << QString::fromUtf8(refusal);
        }
    };
    // Builds a bill row for A2 in the given table, with SH set to the given state.
    const auto bill = [](const char *table, const char *state) {
        return QStringLiteral("insert into %1 (ID, KHBM, SH) values ('B1', 'A2', %2)")
            .arg(QLatin1String(table), QLatin1String(state));
    };
    // With balance, debt and an audited sale all present, only the balance is named, so it is
    // checked before the others.
    rows("stored value, debt and an audited sale",
        { QStringLiteral("update BM_KH set ZHYE = 120, ZHQK = 44 where BM = 'A2'"),
            bill("XSD_ZB", "'T'") },
        "当前会员的账户余额为120.00，无法删除！");
    rows("debt", { QStringLiteral("update BM_KH set ZHQK = 44 where BM = 'A2'") },
        "当前会员的账户欠款为44.00，无法删除！");
    // A negative debt also blocks deletion; the amount is shown with two decimals, as -0.50.
    rows("a debt the member is owed",
        { QStringLiteral("update BM_KH set ZHQK = -0.5 where BM = 'A2'") },
        "当前会员的账户欠款为-0.50，无法删除！");
    rows("points left",
        { QStringLiteral("update BM_KH set ZJF = 30, DXJF = 10, SYJF = 20 where BM = 'A2'") },
        "当前会员的剩余积分为20.00，无法删除！");
    rows("an audited sale", { bill("XSD_ZB", "'T'") }, "当前会员在销售单使用过，无法删除！");
    rows("an audited return", { bill("XTD_ZB", "'T'") }, "当前会员在销售退货单使用过，无法删除！");
    rows("a confirmed receipt", { bill("SKD_ZB", "'T'") }, "当前会员在收款单使用过，无法删除！");
    rows("a confirmed top-up", { bill("CZD_ZB", "'T'") }, "当前会员在客户充值单使用过，无法删除！");
    rows("a confirmed exchange", { bill("DJF_ZB", "'T'") },
        "当前会员在兑换积分单使用过，无法删除！");
    // A bill in state F does not hold the member, and neither do points that are fully redeemed.
    rows("only an unaudited sale", { bill("XSD_ZB", "'F'") }, "");
    rows("every point exchanged",
        { QStringLiteral("update BM_KH set ZJF = 30, DXJF = 30, SYJF = 0 where BM = 'A2'") }, "");
    rows("nothing", {}, "");
}

// A member the books still hold stays, and the editor says why; one nothing holds goes with
// the save.
void tst_MemberEditor::deletingWhatTheBooksHold()
{
    QFETCH(int, backend);
    QFETCH(QStringList, setup);
    QFETCH(QString, refusal);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
    standardMembers();
    for (const QString &sql : setup)
        QVERIFY2(Db::exec(sql), qPrintable(sql));
    MemberEditorWindow *w = openEditor();
    QVERIFY(w);
    w->setCurrentRow(w->model()->findCode(QStringLiteral("A2")));
    // Cleared so that any message counted below comes from the delete.
    env->prompt().messages.clear();
    click(w, "nbDelete");
    const auto stored = [] {
        return Db::scalar(QStringLiteral("select count(*) from BM_KH where BM = 'A2'")).toInt();
    };
    // A permitted delete says nothing, removes the row from the list, and removes it from the
    // table only when the save succeeds.
    if (refusal.isEmpty()) {
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QCOMPARE(w->model()->findCode(QStringLiteral("A2")), -1);
        QVERIFY(w->save());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(stored(), 0);
        return;
    }
    // A refusal is one warning. The row stays listed, the window stays saved, and a save keeps the
    // member.
    QCOMPARE(env->prompt().messages.size(), 1);
    QCOMPARE(env->prompt().lastText(), refusal);
    QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示："));
    QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
    QVERIFY(shownCodes(w).contains(QStringLiteral("A2")));
    QVERIFY(!w->isUnsaved());
    QVERIFY(w->save());
    QCOMPARE(stored(), 1);
}

void tst_MemberEditor::deletionPostedToBeforeTheSaveIsRefused_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// The list deletes at its save: a sale posted to the member after its row was deleted from
// the list keeps the member, and the save, an edit of another member included, writes nothing.
void tst_MemberEditor::deletionPostedToBeforeTheSaveIsRefused()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
    standardMembers();
    MemberEditorWindow *w = openEditor();
    QVERIFY(w);
    // The pending phone edit of A1 shows that a failed save writes nothing at all, not only the
    // deletion.
    QVERIFY(type(w, w->model()->findCode(QStringLiteral("A1")), QStringLiteral("DH"),
        QStringLiteral("13900000000")));
    w->setCurrentRow(w->model()->findCode(QStringLiteral("A2")));
    click(w, "nbDelete");
    // The row leaves the list at once, but the table still holds it until the save.
    QCOMPARE(w->model()->findCode(QStringLiteral("A2")), -1);
    QString error;
    // Posts a sale leaving A2 with a debt of 8 after its row was deleted from the list.
    QVERIFY2(UpdateMemberAccount(QStringLiteral("A2"), true, Decimal(88), Decimal(8), Decimal(0),
                 Decimal(0), &error),
        qPrintable(error));
    // At save time the delete is checked again and refused with the new debt. The debt stays 8.00,
    // A1's phone stays empty and the window stays unsaved.
    QVERIFY(!w->save());
    QCOMPARE(env->prompt().lastText(), QStringLiteral("当前会员的账户欠款为8.00，无法删除！"));
    QCOMPARE(
        Decimal::fromVariant(Db::scalar(QStringLiteral("select ZHQK from BM_KH where BM = 'A2'")))
            .toString(2),
        QStringLiteral("8.00"));
    QCOMPARE(
        Db::scalar(QStringLiteral("select DH from BM_KH where BM = 'A1'")).toString(), QString());
    QVERIFY(w->isUnsaved());
}

void tst_MemberEditor::pointsChangeBelowZeroIsRefused_data()
{
    QTest::addColumn<int>("backend");
    // Each row types a new total, redeemed and remaining figure. The message names the first
    // figure checked that is below 0: total, then redeemed, then remaining. So -50, 0, -50 names
    // the total.
    QTest::addColumn<QStringList>("typed"); // new total, redeemed, remaining
    QTest::addColumn<QString>("message");
    const auto rows = [](const char *name, const QStringList &typed, const char *message) {
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", name)
                << backend << typed << QString::fromUtf8(message);
        }
    };
    rows("more redeemed than earned", { "100", "300", "-200" },
        "“剩余积分”不能为负数，请重新输入！");
    rows("a total below 0", { "-50", "0", "-50" }, "“总积分”不能为负数，请重新输入！");
    rows("redeemed below 0", { "100", "-20", "120" }, "“兑现积分”不能为负数，请重新输入！");
    // A hundredth below zero is refused too.
    rows("a hundredth below 0", { "0", "0.01", "-0.01" }, "“剩余积分”不能为负数，请重新输入！");
    // All zeros pass and are written.
    rows("everything 0", { "0", "0", "0" }, "修改成功！");
}

// 积分修改 from the member list never sets points below 0: the figure is named and nothing
// is written, neither the member nor the change record.
void tst_MemberEditor::pointsChangeBelowZeroIsRefused()
{
    QFETCH(int, backend);
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
    standardMembers();
    QVERIFY(Db::exec(
        QStringLiteral("update BM_KH set ZJF = 100, DXJF = 30, SYJF = 70 where BM = 'A2'")));
    MemberEditorWindow *w = openEditor();
    w->setCurrentRow(w->model()->findCode(QStringLiteral("A2")));
    click(w, "BitBtn2");
    PointsChangeWindow *p = w->findChild<PointsChangeWindow *>();
    QVERIFY(p);
    p->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(p));
    QTRY_COMPARE(p->findChild<QLineEdit *>(QStringLiteral("X_ZJF"))->text(), QStringLiteral("100"));
    // Sets total, redeemed and remaining in that order from the typed row.
    const char *fields[] = { "X_ZJF", "X_DXJF", "X_SYJF" };
    for (int i = 0; i < 3; ++i)
        p->findChild<QLineEdit *>(QLatin1String(fields[i]))->setText(typed.at(i));
    p->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
    QCOMPARE(env->prompt().lastText(), message);
    QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示："));
    QSqlQuery q = Db::query(QStringLiteral("select ZJF, DXJF, SYJF from BM_KH where BM = 'A2'"));
    QVERIFY(q.next());
    QStringList stored;
    for (int i = 0; i < 3; ++i)
        stored << Decimal::fromVariant(q.value(i)).toString();
    // JF_XG counts the change records; one is written only with an accepted change.
    const int records = Db::scalar(QStringLiteral("select count(*) from JF_XG")).toInt();
    if (message == QStringLiteral("修改成功！")) {
        QCOMPARE(stored, typed);
        QCOMPARE(records, 1);
        return;
    }
    // A refused change leaves A2 at 100, 30 and 70, writes no record, and keeps the points window
    // open for new input.
    QCOMPARE(stored, (QStringList { "100", "30", "70" }));
    QCOMPARE(records, 0);
    QVERIFY(p->isVisible());
    p->close();
}
