/*
 * Drives the rights editor through the main window as a user would. start builds a TestEnv for one
 * backend and a shown MainWindow with its menu, openEditor clicks the CD_QXSZ item, and the
 * helpers find the editor's controls by object name. Employees are written straight into BM_YG
 * with addEmployee and read back with row, whose five strings are QX1, QX2, QX3, QX4 and QXQT in
 * that order. The tests tick lists and boxes, press the named buttons, then compare the saved
 * columns and the prompt's last text. cleanup hands env and window to stopMainWindow after each
 * test function.
 */
#include "actions.h"
#include "database.h"
#include "session.h"
#include "mdichild.h"
#include "menurights.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "rightseditor.h"
#include "testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <memory>

// The rights editor driven through its window, on both databases.
class TestRightsEditor : public QObject
{
    Q_OBJECT

private:
    // Both are created in start, the environment first, and released together in cleanup.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;

    // Looks up a named child of type T; a missing one ends the whole run through qFatal instead of
    // failing one test, and the message names the control.
    template <typename T>
    static T *child(QWidget *w, const QString &name)
    {
        T *c = w->findChild<T *>(name);
        if (!c)
            qFatal("missing %s", qPrintable(name));
        return c;
    }

    // Returns false, with no window built, when the environment cannot be set up; callers turn
    // that into a failed QVERIFY.
    bool start(int backend)
    {
        m_env = std::make_unique<TestEnv>(TestEnv::Backend(backend));
        if (!m_env->ok())
            return false;
        m_form = std::make_unique<MainWindow>();
        Actions::installMainMenu(m_form.get());
        m_form->resize(1000, 700);
        m_form->show();
        return true;
    }

    // Writes QX1 "110,114,", an empty QX2, the given QX3, the text "null" in QX4 and qxqt in QXQT,
    // so one row shows how the editor reads a list of tokens, an empty column and "null".
    // editAndSave reads it back as list 1 ticked at positions 0 and 4, list 2 fully ticked and
    // list 4 empty.
    static bool addEmployee(const QString &code, const QString &name, const QVariant &qxqt,
                            const QString &qx3 = QString())
    {
        return Db::exec(QStringLiteral("insert into BM_YG (BM, MC, QX1, QX2, QX3, QX4, QXQT) "
                                       "values (?, ?, ?, ?, ?, ?, ?)"),
                        {code, name, QStringLiteral("110,114,"), QString(), qx3,
                         QStringLiteral("null"), qxqt});
    }

    // Gives an empty list when no row has that code, which failedSaveKeepsTicks relies on after
    // its delete.
    static QStringList row(const QString &code)
    {
        QSqlQuery q = Db::query(
            QStringLiteral("select QX1, QX2, QX3, QX4, QXQT from BM_YG where BM = ?"), {code});
        QStringList out;
        if (q.next()) {
            for (int i = 0; i < 5; ++i)
                out << q.value(i).toString();
        }
        return out;
    }

    // Opens the editor as the user does: the menu item.
    RightsEditor *openEditor()
    {
        if (!Actions::clickItem(QStringLiteral("CD_QXSZ"), m_form.get()))
            return nullptr;
        // Null when the click fails or no RightsEditor named GGQX lives under the main window.
        return m_form->findChild<RightsEditor *>(QStringLiteral("GGQX"));
    }

    static void chooseEmployee(RightsEditor *editor, const QString &code)
    {
        auto *yg = child<QComboBox>(editor, QStringLiteral("YG_1"));
        // Selects by item data, the employee code, not by the shown name, so two employees with
        // one name stay apart; an unknown code gives index -1 and clears the choice.
        yg->setCurrentIndex(yg->findData(code));
    }

    // The tick of each line that can be ticked (separators are lines without a box).
    static QList<bool> ticks(RightsEditor *editor, int list)
    {
        auto *w = child<QListWidget>(editor, QStringLiteral("CheckListBox%1").arg(list));
        QList<bool> out;
        for (int i = 0; i < w->count(); ++i) {
            // Separators carry no flags, so they are skipped and the returned list's indexes run
            // past them.
            if (w->item(i)->flags() & Qt::ItemIsUserCheckable)
                out << (w->item(i)->checkState() == Qt::Checked);
        }
        return out;
    }

    // Menu positions whose lines are ticked.
    static QList<int> tickedPositions(RightsEditor *editor, int list)
    {
        auto *w = child<QListWidget>(editor, QStringLiteral("CheckListBox%1").arg(list));
        QList<int> out;
        for (int i = 0; i < w->count(); ++i) {
            // Indexes count every line, separators included, so they are menu positions; a
            // separator has no check state and never reads as Checked.
            if (w->item(i)->checkState() == Qt::Checked)
                out << i;
        }
        return out;
    }

    // The tokens of every item of a menu that is not a separator.
    static QString allTokens(int menu)
    {
        QString out;
        // Joins Actions::rightsToken for each non-separator item in menu order, which is the text
        // a column holds when every line of that menu is ticked.
        for (const Actions::MenuItem &item : Actions::itemsOfMenu(menu)) {
            if (!item.isSeparator())
                out += Actions::rightsToken(menu, item.position);
        }
        return out;
    }

    static QCheckBox *box(RightsEditor *editor, int n)
    {
        return child<QCheckBox>(editor, QStringLiteral("C5_%1").arg(n));
    }

    static void click(RightsEditor *editor, const char *button)
    {
        // A real mouse click, so the button's clicked handling runs as it would for a user.
        QTest::mouseClick(child<QPushButton>(editor, QString::fromLatin1(button)), Qt::LeftButton);
    }

private Q_SLOTS:
    void cleanup()
    {
        // Runs after each test function, so every test starts from a new environment and window.
        stopMainWindow(m_env, m_form);
    }

    void layout()
    {
        QVERIFY(start(TestEnv::SQLite));
        RightsEditor *editor = openEditor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("权限设置"));
        QCOMPARE(m_form->Pc()->tabText(1), QStringLiteral("权限设置"));
        // Its planned size, grown where the controls need more room.
        const QRect frame = MdiChild::subWindowOf(editor)->geometry();
        QCOMPARE(frame.topLeft(), QPoint(0, 0));
        // The width is fixed, while the height is only a lower bound because controls may need
        // more room.
        QCOMPARE(frame.width(), 761);
        QVERIFY(frame.height() >= 379);
        QCOMPARE(child<QPushButton>(editor, QStringLiteral("SpeedButton2"))->text(),
                 QStringLiteral("保存[&S]"));
        QCOMPARE(child<QPushButton>(editor, QStringLiteral("Button1"))->text(), QStringLiteral("全选"));
        QCOMPARE(box(editor, 12)->text(), QStringLiteral("导出权"));
        QCOMPARE(box(editor, 1)->text(), QStringLiteral("成本查看、管理权"));

        // The logged-in administrator is shown: empty columns tick every line.
        QCOMPARE(editor->currentCode(), QStringLiteral("000"));
        auto *list1 = child<QListWidget>(editor, QStringLiteral("CheckListBox1"));
        QCOMPARE(list1->count(), 17);
        // A separator is a line, not a row to tick.
        QCOMPARE(list1->item(3)->text(), QString());
        QCOMPARE(list1->item(3)->flags(), Qt::NoItemFlags);
        // A separator is a QFrame set as the item's widget, with no text, no flags and no
        // check-state data at all.
        QVERIFY(qobject_cast<QFrame *>(list1->itemWidget(list1->item(3))));
        QVERIFY(!list1->item(3)->data(Qt::CheckStateRole).isValid());
        QCOMPARE(list1->item(4)->text(), QStringLiteral("账套备份"));
        QCOMPARE(child<QListWidget>(editor, QStringLiteral("CheckListBox4"))->count(), 32);
        // The administrator's empty columns tick every checkable line of list 1 and all twelve
        // boxes.
        QVERIFY(!ticks(editor, 1).contains(false));
        for (int n = 1; n <= 12; ++n)
            QVERIFY(box(editor, n)->isChecked());
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // Object names and captions of the twelve boxes of 其他权限, turned into one data row each.
        const char *boxes[][2] = {
            {"C5_1", "成本查看、管理权"}, {"C5_2", "查看库存明细中库存金额"},
            {"C5_3", "单据反审核权"}, {"C5_4", "清空商品资料权"},
            {"C5_5", "修改商品价格权"}, {"C5_6", "修改积分权"},
            {"C5_7", "更换仓库权"}, {"C5_8", "销售单重复打印权"},
            {"C5_9", "修改单号权"}, {"C5_10", "前台显示进价"},
            {"C5_11", "前台查询单据权"}, {"C5_12", "导出权"},
        };
        for (const auto &b : boxes)
            QTest::newRow(b[0]) << QString::fromLatin1(b[0]) << QString::fromUtf8(b[1]);
        QTest::newRow("group") << "GroupBox1" << "其他权限";
        QTest::newRow("tick all") << "Button1" << "全选";
        QTest::newRow("clear all") << "Button2" << "全否";
        QTest::newRow("save") << "SpeedButton2" << "保存[&S]";
        QTest::newRow("quit") << "SpeedButton3" << "退出[&E]";
        QTest::newRow("list 1") << "Label1" << "系统维护";
        QTest::newRow("list 2") << "Label2" << "基础资料";
        QTest::newRow("list 3") << "Label3" << "业务管理";
        QTest::newRow("list 4") << "Label4" << "业务报表";
    }

    void captions()
    {
        QFETCH(QString, name);
        QVERIFY(start(TestEnv::SQLite));
        RightsEditor *editor = openEditor();
        QVERIFY(editor);
        QObject *o = editor->findChild<QObject *>(name);
        QVERIFY2(o, qPrintable(name));
        // A group box has a title property and no text, so the fallback reads title for GroupBox1;
        // the buttons, labels and boxes all have text.
        const QString text = o->property("text").isValid() ? o->property("text").toString()
                                                           : o->property("title").toString();
        QTEST(text, "text");
        // The code of box C5_n is 9 + n, in that order.
        if (name.startsWith(QLatin1String("C5_"))) {
            const int n = name.mid(3).toInt();
            // Example: C5_1 is otherRights()[0] with code 10 and C5_12 is code 21, the numbers
            // that appear in QXQT strings such as "QX-10,".
            QCOMPARE(otherRights().at(n - 1).code, 9 + n);
        }
        // These combo checks repeat for every row, though they do not depend on its data.
        auto *yg = child<QComboBox>(editor, QStringLiteral("YG_1"));
        QCOMPARE(yg->placeholderText(), QStringLiteral("请选择员工"));
        auto *menu = child<QComboBox>(editor, QStringLiteral("ComboBox1"));
        QCOMPARE(menu->placeholderText(), QStringLiteral("按菜单选择"));
        QStringList items;
        for (int i = 0; i < menu->count(); ++i)
            items << menu->itemText(i);
        QCOMPARE(items, QStringList({QStringLiteral("系统维护"), QStringLiteral("基础资料"),
                                     QStringLiteral("业务管理"), QStringLiteral("业务报表")}));
    }

    void editAndSave_data()
    {
        // One row per backend; BRELNO_SKIP_WITHOUT_BACKEND skips a row whose backend is
        // unavailable.
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }

    void editAndSave()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        // QXQT "QX-12,16," holds codes 12 and 16, which are boxes 3 and 7 by the 9 + n rule.
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"),
                            QStringLiteral("QX-12,16,"), QStringLiteral("313,")));
        RightsEditor *editor = openEditor();
        QVERIFY(editor);
        chooseEmployee(editor, QStringLiteral("101"));

        // QX1 "110,114," ticks positions 0 and 4 of list 1.
        QCOMPARE(tickedPositions(editor, 1), QList<int>({ 0, 4 }));
        QVERIFY(!ticks(editor, 2).contains(false)); // empty column
        QVERIFY(!ticks(editor, 4).contains(true)); // "null"
        QVERIFY(box(editor, 3)->isChecked());
        QVERIFY(box(editor, 7)->isChecked());
        QVERIFY(!box(editor, 1)->isChecked());

        // 全选 without a menu chosen does nothing.
        click(editor, "Button1");
        QVERIFY(!ticks(editor, 4).contains(true));

        auto *menu = child<QComboBox>(editor, QStringLiteral("ComboBox1"));
        // The menu combo picks which list 全选 and 全否 act on: 业务报表 is list 4 and 业务管理 list 3, in the
        // order of Label1 to Label4.
        menu->setCurrentIndex(menu->findText(QStringLiteral("业务报表")));
        click(editor, "Button1");
        QVERIFY(!ticks(editor, 4).contains(false));
        menu->setCurrentIndex(menu->findText(QStringLiteral("业务管理")));
        click(editor, "Button2");
        QVERIFY(!ticks(editor, 3).contains(true));
        // Ticking position 5 of list 1 adds token 115, so QX1 is saved as "110,114,115,".
        child<QListWidget>(editor, QStringLiteral("CheckListBox1"))->item(5)->setCheckState(Qt::Checked);
        box(editor, 7)->setChecked(false);
        // Box 7 off and box 12 on turn QXQT from "QX-12,16," into "QX-12,21,": codes follow box
        // order, each ended by a comma.
        box(editor, 12)->setChecked(true);

        click(editor, "SpeedButton2");
        QCOMPARE(m_env->prompt().lastText(), QStringLiteral("保存成功！"));
        // Separators carry no token.
        const QString all4 = allTokens(4);
        const QString all2 = allTokens(2);
        // QX2, empty before, is saved as every token of menu 2; QX3 with nothing ticked becomes
        // the text "null"; QX4 with all ticked holds every token of menu 4.
        QCOMPARE(row(QStringLiteral("101")),
                 QStringList({QStringLiteral("110,114,115,"), all2, QStringLiteral("null"), all4,
                              QStringLiteral("QX-12,21,")}));

        // Reloaded from the row: what was saved is what is shown.
        chooseEmployee(editor, QStringLiteral("000"));
        // Switching away and back makes the editor reload from the database instead of showing the
        // controls as they were left.
        chooseEmployee(editor, QStringLiteral("101"));
        QVERIFY(!ticks(editor, 3).contains(true));
        QVERIFY(box(editor, 12)->isChecked());
        QVERIFY(!box(editor, 7)->isChecked());

        // Nothing of 其他权限 ticked is "QX-".
        for (int n = 1; n <= 12; ++n)
            box(editor, n)->setChecked(false);
        click(editor, "SpeedButton2");
        // With no box ticked QXQT keeps the bare prefix "QX-", neither empty nor "null".
        QCOMPARE(row(QStringLiteral("101")).at(4), QStringLiteral("QX-"));
    }

    void sameNameKeepsSeparateRights_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }

    void sameNameKeepsSeparateRights()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        // Same name, different codes and rights: code 10 is box 1, code 11 box 2.
        QVERIFY(addEmployee(QStringLiteral("201"), QStringLiteral("张三"), QStringLiteral("QX-10,")));
        QVERIFY(addEmployee(QStringLiteral("202"), QStringLiteral("张三"), QStringLiteral("QX-11,")));
        RightsEditor *editor = openEditor();
        QVERIFY(editor);
        auto *yg = child<QComboBox>(editor, QStringLiteral("YG_1"));
        // Only checks that the name is listed; choosing still goes by code.
        QCOMPARE(yg->findText(QStringLiteral("张三")) >= 0, true);

        chooseEmployee(editor, QStringLiteral("202"));
        QVERIFY(box(editor, 2)->isChecked());
        QVERIFY(!box(editor, 1)->isChecked());
        box(editor, 3)->setChecked(true);
        click(editor, "SpeedButton2");

        // Box 3 adds code 12 after 11, while employee 201's QXQT and QX1 keep their values.
        QCOMPARE(row(QStringLiteral("202")).at(4), QStringLiteral("QX-11,12,"));
        QCOMPARE(row(QStringLiteral("201")).at(4), QStringLiteral("QX-10,"));
        QCOMPARE(row(QStringLiteral("201")).at(0), QStringLiteral("110,114,"));
    }

    void nullOtherRightsTickNothing()
    {
        QVERIFY(start(TestEnv::SQLite));
        // A null QString variant stores SQL NULL in QXQT, unlike the text "null"; it ticks no box,
        // and QX1 still loads as before.
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"), QVariant(QMetaType::fromType<QString>())));
        RightsEditor *editor = openEditor();
        chooseEmployee(editor, QStringLiteral("101"));
        for (int n = 1; n <= 12; ++n)
            QVERIFY(!box(editor, n)->isChecked());
        QCOMPARE(tickedPositions(editor, 1), QList<int>({ 0, 4 }));
    }

    // Choosing the administrator says that "000" has every right whatever is ticked.
    void administratorNote()
    {
        QVERIFY(start(TestEnv::SQLite));
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"), QStringLiteral("QX-")));
        RightsEditor *editor = openEditor();
        auto *note = child<QLabel>(editor, QStringLiteral("Label_Admin"));
        QCOMPARE(editor->currentCode(), QStringLiteral("000"));
        QVERIFY(note->isVisible());
        QVERIFY(note->text().contains(QStringLiteral("000")));
        QVERIFY(note->text().contains(QStringLiteral("全部权限")));
        chooseEmployee(editor, QStringLiteral("101"));
        QVERIFY(!note->isVisible());
        chooseEmployee(editor, QStringLiteral("000"));
        QVERIFY(note->isVisible());
    }

    void failedSaveKeepsTicks()
    {
        QVERIFY(start(TestEnv::SQLite));
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"), QStringLiteral("QX-")));
        RightsEditor *editor = openEditor();
        chooseEmployee(editor, QStringLiteral("101"));
        box(editor, 5)->setChecked(true);
        // Someone else removes the employee meanwhile.
        QVERIFY(Db::exec(QStringLiteral("delete from BM_YG where BM = ?"), {QStringLiteral("101")}));
        click(editor, "SpeedButton2");
        // The failure text may carry a cause after its start; the ticks stay for another try, and
        // the row is not recreated.
        QVERIFY(m_env->prompt().lastText().startsWith(QStringLiteral("保存失败！")));
        QVERIFY(box(editor, 5)->isChecked());
        QVERIFY(row(QStringLiteral("101")).isEmpty());
    }

    void noNamedEmployee()
    {
        QVERIFY(start(TestEnv::SQLite));
        // Blanks MC of every employee; the editor still opens, but the prompt asks for a named
        // employee.
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set MC = ?"), {QString()}));
        QVERIFY(openEditor());
        QCOMPARE(m_env->prompt().lastText(),
                 QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工"));
    }

    void ownRightsApplyOnClose_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }

    void ownRightsApplyOnClose()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        // A manager who may set rights, logged in.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_YG (BM, MC, QX1, QXQT) values (?, ?, ?, ?)"),
                         {QStringLiteral("102"), QStringLiteral("店长"), QString(),
                          QStringLiteral("QX-")}));
        // The session user is set by hand, and applyMenuRights then reapplies rights to the menu
        // actions.
        currentSession->CurrentUserCode = QStringLiteral("102");
        currentSession->CurrentUserName = QStringLiteral("店长");
        applyMenuRights(m_form.get());   // as the show after the login does
        QVERIFY(Actions::menuAction(QStringLiteral("CD_XSD"), m_form.get())->isEnabled());

        RightsEditor *editor = openEditor();
        QVERIFY(editor);
        QCOMPARE(editor->currentCode(), QStringLiteral("102"));
        auto *menu = child<QComboBox>(editor, QStringLiteral("ComboBox1"));
        menu->setCurrentIndex(menu->findText(QStringLiteral("业务管理")));
        click(editor, "Button2");
        click(editor, "SpeedButton2");
        // Clearing list 3 saves QX3 as "null", which must not yet touch the menu while the editor
        // is open.
        QCOMPARE(row(QStringLiteral("102")).at(2), QStringLiteral("null"));

        // Still enabled until the editor closes.
        QVERIFY(Actions::menuAction(QStringLiteral("CD_XSD"), m_form.get())->isEnabled());
        // Closing through 退出 reapplies the logged-in user's rights: items of 业务管理 are disabled,
        // CD_QXSZ stays enabled, and the editor's tab is gone.
        click(editor, "SpeedButton3");
        QVERIFY(!Actions::menuAction(QStringLiteral("CD_XSD"), m_form.get())->isEnabled());
        QVERIFY(!Actions::menuAction(QStringLiteral("CD_RKD"), m_form.get())->isEnabled());
        QVERIFY(Actions::menuAction(QStringLiteral("CD_QXSZ"), m_form.get())->isEnabled());
        QCOMPARE(m_form->Pc()->count(), 1);
        // clickItem reports false for a disabled action.
        QVERIFY(!Actions::clickItem(QStringLiteral("CD_XSD"), m_form.get()));
    }
};

QTEST_MAIN(TestRightsEditor)
#include "tst_rightseditor.moc"
