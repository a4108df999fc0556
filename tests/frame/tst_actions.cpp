/*
 * Checks the main menu against a fixed table and the ways its items get run. Each test function
 * gets a fresh environment and main window from init and gives them back in cleanup. The data
 * table feeds itemAtPosition one row per menu entry, with each position counted from the row
 * order, and the same stored positions feed the rights tokens. Counters kept in the test object
 * record every run of an item registered through countRunsOf, so clicks on buttons, timer ticks
 * and direct calls can be checked against the enabled state of the item's action.
 */
#include "actions.h"
#include "session.h"
#include "mdichild.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "testenv.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

// The main menu as a user sees it: every item at its place, separators counted, and the
// buttons and registrations that click the items.
class tst_Actions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;
    QHash<QString, int> m_runs;   // lives for the whole run: registered commands count here

    // Finds a top-level menu by object name under the menu bar named MainMenu1; findChild yields
    // null when no menu has that name, which itemAtPosition checks with QVERIFY.
    QMenu *topMenu(const char *name)
    {
        return m_form->findChild<QMenuBar *>(QStringLiteral("MainMenu1"))
            ->findChild<QMenu *>(QString::fromLatin1(name));
    }

    // Zeroes the item's counter first, so a count left by an earlier test function does not leak
    // in, then registers a closure that bumps it; the closure holds this and its own copy of the
    // name.
    void countRunsOf(const QString &item)
    {
        m_runs[item] = 0;
        Actions::registerAction(item, [this, item] { ++m_runs[item]; });
    }

private Q_SLOTS:
    // Runs before every test function, so each one starts with a new main window; if the start
    // fails, the environment's error text becomes the failure message.
    void init()
    {
        QVERIFY2(startMainWindow(m_env, m_form), qPrintable(m_env->error()));
    }

    // Runs after each test function even when it failed, releasing the window and environment that
    // init made.
    void cleanup()
    {
        stopMainWindow(m_env, m_form);
    }

    void topMenusInOrder()
    {
        // The menu bar's actions, in order, are the top menus; caption and object name are
        // compared pairwise, so the menu captioned 系统维护 must carry the name "xt", 帮助 the name
        // "BZ", and so on.
        const QList<QAction *> tops = m_form->menuBar()->actions();
        const QStringList expected = {QStringLiteral("系统维护"), QStringLiteral("基础资料"),
                                      QStringLiteral("业务管理"), QStringLiteral("业务报表"),
                                      QStringLiteral("帮助")};
        // Compare the counts first so the loop below never indexes past either list.
        QCOMPARE(tops.size(), expected.size());
        const char *names[] = {"xt", "JC", "YW", "BB", "BZ"};
        for (int i = 0; i < tops.size(); ++i) {
            QCOMPARE(tops[i]->text(), expected[i]);
            QCOMPARE(tops[i]->menu()->objectName(), QString::fromLatin1(names[i]));
        }
    }

    // The expected menus, kept here on their own: a moved line would change stored rights.
    void itemAtPosition_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // Rows hold narrow strings: names are read as Latin-1 and captions as UTF-8 when the loop
        // turns them into QString.
        struct Row {
            const char *menu;
            const char *name;
            const char *caption;
        };
        const Row rows[] = {
            {"xt", "CD_CSH", "初始化"}, {"xt", "CD_RJSJ", "软件升级"},
            {"xt", "CD_ZTSJ", "账套升级"}, {"xt", "N24", "-"},
            {"xt", "CD_ZTBF", "账套备份"}, {"xt", "CD_ZTHF", "账套恢复"},
            {"xt", "CD_YSXF", "压缩修复"}, {"xt", "CD_DRDC", "导入导出"},
            {"xt", "CD_QXSZ", "权限设置"}, {"xt", "CD_XTSZ", "系统设置"},
            {"xt", "N4", "电子称设置"}, {"xt", "N27", "-"},
            {"xt", "CD_MM", "修改密码"}, {"xt", "CD_PB", "屏幕保护"},
            {"xt", "CD_AZML", "打开安装目录"}, {"xt", "CD_DHZK", "导航窗口"},
            {"xt", "CD_DWCL", "断网重连"},
            {"JC", "CD_GSXX", "公司信息"}, {"JC", "CD_YG", "员工资料"},
            {"JC", "N5", "仓库资料"}, {"JC", "N16", "-"},
            {"JC", "CD_GHS", "供货商"}, {"JC", "CD_KHJB", "会员级别"},
            {"JC", "CD_KH", "会员资料"}, {"JC", "CD_SRTX", "生日提醒"},
            {"JC", "N7", "-"}, {"JC", "CD_SPLB", "商品类别"},
            {"JC", "CD_SP", "商品资料"}, {"JC", "CD_JFSP", "积分商品"},
            {"JC", "CD_TX", "套餐名称"}, {"JC", "CD_TXMX", "套餐明细"},
            {"JC", "N46", "-"}, {"JC", "CD_SZXM", "收支项目资料"},
            {"JC", "CD_CZD", "充值单"}, {"JC", "CD_DXJF", "兑现积分"},
            {"YW", "CD_RKD", "采购入库单"}, {"YW", "CD_THD", "采购退货单"},
            {"YW", "N15", "-"}, {"YW", "CD_XSD", "销售出库单"},
            {"YW", "CD_XTD", "销售退货单"}, {"YW", "N60", "-"},
            {"YW", "CD_PDD", "盘点单"}, {"YW", "CD_DBD", "调拨单"},
            {"YW", "N37", "-"}, {"YW", "CD_SKD", "收款单"},
            {"YW", "CD_FKD", "付款单"}, {"YW", "N43", "-"},
            {"YW", "CD_SRD", "其它收入单"}, {"YW", "CD_ZCD", "费用支出单"},
            {"YW", "N11", "-"}, {"YW", "CD_POS", "前台销售POS"},
            {"YW", "CD_DXQF", "短信群发"}, {"YW", "CD_TMDY", "条码打印"},
            {"YW", "N6", "标签打印"},
            {"BB", "CD_KCMX", "库存明细"}, {"BB", "CD_LR", "利润查询"},
            {"BB", "CD_RB", "现金日报"}, {"BB", "N1", "流水账报表"},
            {"BB", "N30", "-"}, {"BB", "CD_RKDCX", "采购入库单查询"},
            {"BB", "CD_THDCX", "采购退货单查询"}, {"BB", "CD_XSDCX", "销售出库单查询"},
            {"BB", "CD_XTDCX", "销售退货单查询"}, {"BB", "CD_DBDCX", "调拨单查询"},
            {"BB", "CD_PDDCX", "盘点单查询"}, {"BB", "CD_FKDCX", "付款单查询"},
            {"BB", "CD_SKDCX", "收款单查询"}, {"BB", "CD_SRDCX", "其它收入单查询"},
            {"BB", "CD_ZCDCX", "费用支出单查询"}, {"BB", "N32", "-"},
            {"BB", "CD_RKDMXCX", "采购入库明细"}, {"BB", "CD_THDMXCX", "采购退货明细"},
            {"BB", "CD_XSDMXCX", "销售出库明细"}, {"BB", "CD_XTDMXCX", "销售退货明细"},
            {"BB", "CD_DBDMXCX", "调拨单明细"}, {"BB", "CD_FKDMXCX", "付款明细"},
            {"BB", "CD_SKDMXCX", "收款明细"}, {"BB", "CD_CZDCX", "充值单查询"},
            {"BB", "CD_DXJFCX", "兑现积分单查询"}, {"BB", "N9", "-"},
            {"BB", "N3", "进销存汇总"}, {"BB", "CD_XSDYJCX", "销售出库单业绩汇总"},
            {"BB", "CD_XSPH", "销售排行"}, {"BB", "N2", "库存下限报警"},
            {"BB", "CD_XQBJ", "有效期报警"}, {"BB", "CD_KHLS", "客户流失提醒"},
            {"BZ", "CD_SC", "操作手册"}, {"BZ", "CD_GY", "关于"},
            {"BZ", "CD_TC", "退出"},
        };
        // Per-menu counter: QHash gives 0 for a menu seen the first time, and the post-increment
        // hands out 0, 1, 2, ... in row order. CD_ZTBF is the fifth "xt" row, so it gets position
        // 4, with the separator N24 counted at 3.
        QHash<QString, int> next;
        for (const Row &r : rows) {
            const QString menu = QString::fromLatin1(r.menu);
            const int position = next[menu]++;
            // The row tag joins menu, position and name, for example "xt 4 CD_ZTBF", so a failure
            // names the exact slot.
            QTest::addRow("%s %d %s", r.menu, position, r.name)
                << menu << position << QString::fromLatin1(r.name) << QString::fromUtf8(r.caption);
        }
    }

    void itemAtPosition()
    {
        QFETCH(QString, menu);
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QMenu *m = topMenu(qPrintable(menu));
        QVERIFY(m);
        const QList<QAction *> actions = m->actions();
        // Guard the index so a shorter menu fails here instead of reading past the end in at().
        QVERIFY(position < actions.size());
        QAction *a = actions.at(position);
        QCOMPARE(a->objectName(), name);
        // Rows captioned "-" are separators, which carry no text to compare, so only their kind is
        // checked.
        if (caption == QLatin1String("-"))
            QVERIFY(a->isSeparator());
        else
            QCOMPARE(a->text(), caption);
        // The item table must agree with the built menu: the position it stores for the name has
        // to equal the index where the action actually sits.
        const Actions::MenuItem *row = Actions::findItem(name);
        QVERIFY(row);
        QCOMPARE(row->position, position);
    }

    // The counts equal the number of table rows per menu (17, 18, 19, 32 and 3), so together with
    // itemAtPosition every action of each menu is accounted for.
    void menuSizes()
    {
        // Nothing extra hides at the end of a menu.
        QCOMPARE(topMenu("xt")->actions().size(), 17);
        QCOMPARE(topMenu("JC")->actions().size(), 18);
        QCOMPARE(topMenu("YW")->actions().size(), 19);
        QCOMPARE(topMenu("BB")->actions().size(), 32);
        QCOMPARE(topMenu("BZ")->actions().size(), 3);
    }

    void rightsTokens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("token");
        // The expected tokens are the menu number times 100, plus 10, plus the position, with a
        // trailing comma: CD_CSH at position 0 of menu 1 gives "110,"; CD_XSD at position 3 of
        // menu 3 gives "313,"; CD_KHLS at position 31 of menu 4 gives "441,".
        QTest::newRow("first item of menu 1") << "CD_CSH" << "110,";
        QTest::newRow("separators counted: backup at 4") << "CD_ZTBF" << "114,";
        QTest::newRow("sales bill") << "CD_XSD" << "313,";
        QTest::newRow("stock detail") << "CD_KCMX" << "410,";
        QTest::newRow("last report") << "CD_KHLS" << "441,";
        QTest::newRow("a separator has one too") << "N24" << "113,";
    }

    void rightsTokens()
    {
        QFETCH(QString, item);
        QFETCH(QString, token);
        const Actions::MenuItem *row = Actions::findItem(item);
        QVERIFY(row);
        // The token is built from the menu and position stored in the item table, so it also ties
        // the stored rights to the row order of the table above.
        QCOMPARE(Actions::rightsToken(row->menu, row->position), token);
    }

    void quickButtonsClickTheirItems_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("item");
        // Each row ties a toolbar button to the caption it shows and to the menu item its click
        // must run.
        QTest::newRow("入库") << "SpeedButton2" << "入库" << "CD_RKD";
        QTest::newRow("销售") << "SpeedButton3" << "销售" << "CD_XSD";
        QTest::newRow("库存") << "SpeedButton4" << "库存" << "CD_KCMX";
        QTest::newRow("商品") << "SpeedButton5" << "商品" << "CD_SP";
        QTest::newRow("群发") << "SpeedButton6" << "群发" << "CD_DXQF";
    }

    void quickButtonsClickTheirItems()
    {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, item);
        // The counter is registered before the click so the run lands in m_runs.
        countRunsOf(item);
        auto *b = m_form->findChild<QToolButton *>(button);
        QVERIFY(b);
        QCOMPARE(b->text(), caption);
        b->click();
        QCOMPARE(m_runs[item], 1);

        // Disabled by rights: the button inherits the item's state and does nothing.
        Actions::menuAction(item, m_form.get())->setEnabled(false);
        // After the item's action is disabled, a second click must leave the count at 1.
        b->click();
        QCOMPARE(m_runs[item], 1);
    }

    void hiddenStockButtonClicksStockDetail()
    {
        // Both BitBtn4 and Actions::openStockDetail go through the CD_KCMX item: each adds one run
        // while it is enabled, and neither adds any once the action is disabled, so the count
        // stays at 2.
        countRunsOf(QStringLiteral("CD_KCMX"));
        auto *b = m_form->findChild<QPushButton *>(QStringLiteral("BitBtn4"));
        QVERIFY(b);
        QCOMPARE(b->text(), QStringLiteral("库存明细"));
        b->click();
        QCOMPARE(m_runs[QStringLiteral("CD_KCMX")], 1);
        Actions::openStockDetail();   // what other windows do on Ctrl+Numpad0
        QCOMPARE(m_runs[QStringLiteral("CD_KCMX")], 2);
        Actions::menuAction(QStringLiteral("CD_KCMX"), m_form.get())->setEnabled(false);
        b->click();
        Actions::openStockDetail();
        QCOMPARE(m_runs[QStringLiteral("CD_KCMX")], 2);
    }

    void navigationButtonIgnoresRights()
    {
        // With the navigation item disabled, clickItem reports false and no FORM_Navigator widget
        // appears; the timer path below still opens it.
        Actions::menuAction(QStringLiteral("CD_DHZK"), m_form.get())->setEnabled(false);
        QVERIFY(!Actions::clickItem(QStringLiteral("CD_DHZK"), m_form.get()));
        QVERIFY(!m_form->findChild<QWidget *>(QStringLiteral("FORM_Navigator")));

        // The navigation timer clicks BitBtn8 once after the login.
        auto *timer2 = m_form->findChild<QTimer *>(QStringLiteral("Timer2"));
        QVERIFY(timer2);
        // QTRY_VERIFY polls the event loop until the timer has fired; the timer being inactive
        // afterwards shows it ran once and stopped.
        timer2->start();
        QTRY_VERIFY(m_form->findChild<QWidget *>(QStringLiteral("FORM_Navigator")));
        QVERIFY(!timer2->isActive());

        // Clicking BitBtn8 again reuses the open navigator: exactly one FORM_Navigator child
        // remains.
        m_form->findChild<QPushButton *>(QStringLiteral("BitBtn8"))->click();
        QCOMPARE(m_form->findChildren<QWidget *>(QStringLiteral("FORM_Navigator")).size(), 1);
    }

    void unregisteredItemDoesNothing()
    {
        // A window of a later module: present, enabled, silent.
        QAction *a = Actions::menuAction(QStringLiteral("CD_LR"), m_form.get());
        QVERIFY(a && a->isEnabled());
        // The action exists and is enabled but has no registration, so triggering it must add no
        // MDI sub-window.
        QVERIFY(!Actions::isRegistered(QStringLiteral("CD_LR")));
        a->trigger();
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), 0);
    }

    void registeredWindowOpensOnce()
    {
        // created counts factory calls; the factory captures it by reference, which is why the
        // registration is cleared before this function returns.
        int created = 0;
        Actions::registerWindow(QStringLiteral("CD_XSD"), [&created] {
            ++created;
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("xsd"));
            w->setWindowTitle(QStringLiteral("销售出库单"));
            return w;
        });
        QTabBar *pc = m_form->Pc();
        // The second click must bring the open window forward rather than build another, so the
        // factory runs once and one sub-window exists.
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XSD"), m_form.get()));
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XSD"), m_form.get()));
        QCOMPARE(created, 1);
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), 1);
        // A tab is added beside the one already in the bar, taking index 1 with the window's
        // title, and it becomes current.
        QCOMPARE(pc->count(), 2);
        QCOMPARE(pc->tabText(1), QStringLiteral("销售出库单"));
        QCOMPARE(pc->currentIndex(), 1);

        // openWindow hands back the window open for the item; closing it removes its tab, and from
        // then on openWindow reports none even before the widget is freed.
        QWidget *w = Actions::openWindow(QStringLiteral("CD_XSD"));
        QVERIFY(w);
        QVERIFY(w->close());
        QCOMPARE(pc->count(), 1);
        QVERIFY(!Actions::openWindow(QStringLiteral("CD_XSD")));

        // A click before the closed window is freed already makes a new one.
        QVERIFY(Actions::clickItem(QStringLiteral("CD_XSD"), m_form.get()));
        QCOMPARE(created, 2);
        QCOMPARE(pc->count(), 2);
        // Flushing the deferred deletes frees the closed window, leaving only the one the last
        // click made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), 1);
        // Replacing the factory with nullptr keeps later tests from calling this lambda, which
        // refers to the local counter.
        Actions::registerWindow(QStringLiteral("CD_XSD"), nullptr);
    }

    void navigationCodesNameItems()
    {
        // Every navigation link must name an item that both the item table and the built menu
        // know.
        for (const Actions::NavigationLink &link : Actions::navigationLinks()) {
            QVERIFY2(Actions::findItem(QString::fromLatin1(link.item)), link.item);
            QVERIFY(Actions::menuAction(QString::fromLatin1(link.item), m_form.get()));
        }
        QCOMPARE(Actions::itemForNavigationCode(2001), QStringLiteral("CD_XSD"));
        // Two different codes may lead to the same item; unknown codes such as 9998 and 8888 yield
        // an empty name rather than a default item.
        QCOMPARE(Actions::itemForNavigationCode(5001), Actions::itemForNavigationCode(5004));
        QVERIFY(Actions::itemForNavigationCode(9998).isEmpty());
        QVERIFY(Actions::itemForNavigationCode(8888).isEmpty());
    }
};

QTEST_MAIN(tst_Actions)
#include "tst_actions.moc"
