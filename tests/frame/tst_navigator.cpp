/*
 * Tests the navigation window, an HTML page in a QTextBrowser whose links of the form #FormNNNN
 * click main menu items. init builds a fresh environment and main window with the menu installed.
 * openNavigator clicks BitBtn8, which writes the page if it is absent and shows it in a frameless
 * sub-window with no tab. clickLink emits the browser's anchorClicked signal, so each test drives
 * the link handler directly and counts through Actions which item ran. Disabled actions, stored
 * rights, unknown codes and the close code are checked, and so is which sub-window stays in front
 * after message boxes.
 */
#include "actions.h"
#include "apppaths.h"
#include "database.h"
#include "session.h"
#include "mdichild.h"
#include "menurights.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "navigatorwindow.h"
#include "testenv.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>
#include <QTextBrowser>

#include <memory>

// The navigation page: its links click menu items, so the rights apply to them.
class tst_Navigator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;
    // Runs per menu item, counted by the actions that countRunsOf registers.
    QHash<QString, int> m_runs;

    NavigatorWindow *openNavigator()
    {
        m_form->findChild<QPushButton *>(QStringLiteral("BitBtn8"))->click();
        // Gives null if no navigator exists; after the close code, the next click makes a new one.
        return m_form->findChild<NavigatorWindow *>(QStringLiteral("FORM_Navigator"));
    }

    void countRunsOf(const QString &item)
    {
        m_runs[item] = 0;
        // Starts the item's count at 0 and registers an action that raises it on each run.
        Actions::registerAction(item, [this, item] { ++m_runs[item]; });
    }

    // What the browser reports when the user clicks a link of the page.
    static void clickLink(NavigatorWindow *nav, const QString &href)
    {
        QTextBrowser *browser = nav->browser();
        // Resolving against the page's source turns a fragment such as #Form2001 into the page's
        // file URL ending in #Form2001.
        Q_EMIT browser->anchorClicked(browser->source().resolved(QUrl(href)));
    }

    static QStringList pageLinks()
    {
        QFile page(navigatorPagePath());
        // An unreadable page gives no links, which fails the caller's non-empty check.
        if (!page.open(QIODevice::ReadOnly))
            return {};
        const QString html = QString::fromUtf8(page.readAll());
        QStringList out;
        // Collects each double-quoted href value in page order; single-quoted or unquoted values
        // are not matched.
        static const QRegularExpression href(QStringLiteral("<a href=\"([^\"]*)\""));
        for (auto it = href.globalMatch(html); it.hasNext();)
            out << it.next().captured(1);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // Built by hand so Label1 gets a known text before the navigator opens, to be compared
        // with the navigator's own Label1.
        m_env = std::make_unique<TestEnv>();
        QVERIFY2(m_env->ok(), qPrintable(m_env->error()));
        m_form = std::make_unique<MainWindow>();
        m_form->Label1()->setText(QStringLiteral("幸福超市"));
        Actions::installMainMenu(m_form.get());
        m_form->resize(1000, 700);
        m_form->show();
    }

    void cleanup()
    {
        stopMainWindow(m_env, m_form);
    }

    void installsAndShowsPage()
    {
        // The page does not exist until the navigator is first opened; opening writes it together
        // with style.css.
        QVERIFY(!QFile::exists(navigatorPagePath()));
        NavigatorWindow *nav = openNavigator();
        QVERIFY(nav);
        QVERIFY(QFile::exists(navigatorPagePath()));
        QVERIFY(QFile::exists(AppPaths::navigatorDir() + QStringLiteral("/style.css")));
        QCOMPARE(nav->browser()->source(), QUrl::fromLocalFile(navigatorPagePath()));
        QVERIFY(nav->browser()->toPlainText().contains(QStringLiteral("销售出库单")));
        QCOMPARE(nav->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("幸福超市"));
        // It carries the hint 导航窗, adds no tab, and its frameless sub-window covers the viewport
        // exactly.
        QCOMPARE(MdiChild::hint(nav), QStringLiteral("导航窗"));
        QCOMPARE(m_form->Pc()->count(), 1);   // no tab
        QVERIFY(MdiChild::subWindowOf(nav)->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(MdiChild::subWindowOf(nav)->geometry(),
                 m_form->mdiArea()->viewport()->rect());

        // It follows the main window's size.
        m_form->resize(1200, 800);
        // The geometry only follows once the resize events have been processed.
        QCoreApplication::processEvents();
        QCOMPARE(MdiChild::subWindowOf(nav)->geometry(),
                 m_form->mdiArea()->viewport()->rect());
    }

    void keepsAnEditedPage()
    {
        QDir().mkpath(AppPaths::navigatorDir());
        QFile page(navigatorPagePath());
        QVERIFY(page.open(QIODevice::WriteOnly));
        // A page already on disk is kept as written; only style.css is still put beside it.
        page.write("<html><body><a href=\"#Form2001\">本店首页</a></body></html>");
        page.close();
        NavigatorWindow *nav = openNavigator();
        QVERIFY(nav->browser()->toPlainText().contains(QStringLiteral("本店首页")));
        QVERIFY(QFile::exists(AppPaths::navigatorDir() + QStringLiteral("/style.css")));
    }

    void everyLinkCarriesAKnownCode()
    {
        QVERIFY(openNavigator());
        const QStringList links = pageLinks();
        QVERIFY(!links.isEmpty());
        QSet<int> codes;
        for (const QString &link : links) {
            QVERIFY2(link.contains(QLatin1String("Form")), qPrintable(link));
            bool ok = false;
            // The code is the last four characters, so #Form2001 gives 2001; each code must be the
            // close code or map to an item.
            const int code = link.right(4).toInt(&ok);
            QVERIFY2(ok, qPrintable(link));
            QVERIFY2(code == Actions::navigationCloseCode
                         || !Actions::itemForNavigationCode(code).isEmpty(),
                     qPrintable(link));
            codes << code;
        }
        // Every window the codes name is reachable from the page.
        for (const Actions::NavigationLink &link : Actions::navigationLinks())
            QVERIFY2(codes.contains(link.code), qPrintable(QString::number(link.code)));
    }

    void linkClicksItem_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("item");
        QTest::newRow("sales bill") << "#Form2001" << "CD_XSD";
        QTest::newRow("stock detail") << "#Form1000" << "CD_KCMX";
        QTest::newRow("5001 barcode printing") << "#Form5001" << "CD_TMDY";
        // Two codes can name one item: 5001 and 5004 both click CD_TMDY.
        QTest::newRow("5004 barcode printing too") << "#Form5004" << "CD_TMDY";
        QTest::newRow("program folder") << "#Form9999" << "CD_AZML";
    }

    void linkClicksItem()
    {
        QFETCH(QString, href);
        QFETCH(QString, item);
        countRunsOf(item);
        NavigatorWindow *nav = openNavigator();
        const QUrl page = nav->browser()->source();

        clickLink(nav, href);
        QCOMPARE(m_runs[item], 1);
        // A link runs its item but does not navigate the browser: the source stays the page.
        QCOMPARE(nav->browser()->source(), page);

        // Disabled by the user's rights: the link does nothing, the page stays.
        Actions::menuAction(item, m_form.get())->setEnabled(false);
        clickLink(nav, href);
        QCOMPARE(m_runs[item], 1);
        QCOMPARE(nav->browser()->source(), page);
    }

    // The codes of the page and the items they click, kept here on their own.
    void everyCodeClicksItsItem_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("item");
        struct Row {
            int code;
            const char *item;
        };
        // Some codes share an item: 5001 and 5004 map to CD_TMDY, and 5005 and 7006 map to CD_SP.
        const Row rows[] = {
            {1000, "CD_KCMX"}, {1001, "CD_RKD"}, {1002, "CD_THD"}, {1101, "CD_RKDCX"},
            {1102, "CD_RKDMXCX"}, {1103, "CD_THDCX"}, {1104, "CD_THDMXCX"}, {2001, "CD_XSD"},
            {2002, "CD_XTD"}, {2003, "CD_DXJF"}, {2004, "CD_CZD"}, {2005, "CD_SRTX"},
            {2101, "CD_XSDCX"}, {2102, "CD_XSDMXCX"}, {2103, "CD_XTDCX"}, {2104, "CD_XTDMXCX"},
            {2106, "CD_XSDYJCX"}, {2107, "CD_XSPH"}, {2108, "CD_KHLS"}, {2109, "CD_DXJFCX"},
            {2110, "CD_CZDCX"}, {3001, "CD_PDD"}, {3101, "CD_XQBJ"}, {3102, "CD_PDDCX"},
            {4001, "CD_LR"}, {4002, "CD_SKD"}, {4003, "CD_FKD"}, {4004, "CD_SRD"},
            {4005, "CD_ZCD"}, {4101, "CD_SKDCX"}, {4102, "CD_FKDCX"}, {4103, "CD_SRDCX"},
            {4104, "CD_ZCDCX"}, {5001, "CD_TMDY"}, {5002, "CD_DXQF"}, {5003, "CD_POS"},
            {5004, "CD_TMDY"}, {5005, "CD_SP"}, {5006, "CD_SC"}, {6001, "CD_CSH"},
            {6002, "CD_ZTBF"}, {6003, "CD_ZTHF"}, {6004, "CD_MM"}, {6005, "CD_QXSZ"},
            {6006, "CD_XTSZ"}, {6007, "CD_RJSJ"}, {6008, "CD_ZTSJ"}, {7001, "CD_GSXX"},
            {7002, "CD_YG"}, {7003, "CD_GHS"}, {7004, "CD_KH"}, {7005, "CD_SPLB"},
            {7006, "CD_SP"}, {7007, "CD_JFSP"}, {7008, "CD_SZXM"}, {7009, "CD_KHJB"},
            {9999, "CD_AZML"},
        };
        for (const Row &r : rows)
            QTest::addRow("%d %s", r.code, r.item) << r.code << QString::fromLatin1(r.item);
    }

    void everyCodeClicksItsItem()
    {
        QFETCH(int, code);
        QFETCH(QString, item);
        // The table lookup is checked first, then the real click path through the page.
        QCOMPARE(Actions::itemForNavigationCode(code), item);
        countRunsOf(item);
        NavigatorWindow *nav = openNavigator();
        clickLink(nav, QStringLiteral("#Form%1").arg(code));
        QCOMPARE(m_runs[item], 1);
    }

    void linkObeysStoredRights()
    {
        // A cashier allowed only the purchase receipt of the business menu.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_YG (BM, MC, QX1, QX2, QX3, QX4, QXQT) "
                                        "values (?, ?, ?, ?, ?, ?, ?)"),
                         {QStringLiteral("101"), QStringLiteral("收银员"), QString(), QString(),
                          QStringLiteral("310,"), QString(), QStringLiteral("QX-")}));
        // Only QX3 is restricted, to "310,", which by the token pattern of tst_menurights is menu
        // 3 position 0; the empty texts leave the other menus open.
        currentSession->CurrentUserCode = QStringLiteral("101");
        applyMenuRights(m_form.get());
        countRunsOf(QStringLiteral("CD_RKD"));
        countRunsOf(QStringLiteral("CD_XSD"));
        NavigatorWindow *nav = openNavigator();
        const QUrl page = nav->browser()->source();
        clickLink(nav, QStringLiteral("#Form2001"));
        clickLink(nav, QStringLiteral("#Form1001"));
        // The rights refuse the sales bill link, while the purchase receipt link runs once;
        // neither one moves the page.
        QCOMPARE(m_runs[QStringLiteral("CD_XSD")], 0);
        QCOMPARE(m_runs[QStringLiteral("CD_RKD")], 1);
        QCOMPARE(nav->browser()->source(), page);
    }

    void linkOpensRegisteredWindow()
    {
        NavigatorWindow *nav = openNavigator();
        // This item is not counted, so 6005 opens the real window GGQX in a tab titled 权限设置.
        clickLink(nav, QStringLiteral("#Form6005"));
        QVERIFY(m_form->findChild<QWidget *>(QStringLiteral("GGQX")));
        QCOMPARE(m_form->Pc()->tabText(1), QStringLiteral("权限设置"));
    }

    void unknownCodeAndShowMenuDoNothing()
    {
        NavigatorWindow *nav = openNavigator();
        const QUrl page = nav->browser()->source();
        const int windows = m_form->mdiArea()->subWindowList().size();
        // 8888 maps to no item and #ShowMenu1 is no Form link; both are dropped silently, with no
        // prompt message and no new sub-window.
        clickLink(nav, QStringLiteral("#Form8888"));
        clickLink(nav, QStringLiteral("#ShowMenu1"));
        QCOMPARE(nav->browser()->source(), page);
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), windows);
        QVERIFY(m_env->prompt().messages.isEmpty());

        // A code that is no number is reported, and the page stays.
        clickLink(nav, QStringLiteral("#FormABCD"));
        QVERIFY(m_env->prompt().saw(QStringLiteral("ABCD")));
        QCOMPARE(nav->browser()->source(), page);
    }

    void closeCodeClosesNavigator()
    {
        QPointer<NavigatorWindow> nav = openNavigator();
        // 9998 closes the navigator, which is freed by deferred deletion, so the posted deletions
        // run before the pointer is checked.
        clickLink(nav, QStringLiteral("#Form9998"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(nav.isNull());

        // The next request makes a new one.
        QVERIFY(openNavigator());
    }

    // A message box over an open window: when it closes, the window whose tab is selected is
    // still the one in front, not the navigation page.
    void messageBoxLeavesTheSelectedWindowInFront()
    {
        NavigatorWindow *nav = openNavigator();
        QApplication::setActiveWindow(m_form.get());
        clickLink(nav, QStringLiteral("#Form6005"));
        QWidget *rights = m_form->findChild<QWidget *>(QStringLiteral("GGQX"));
        QVERIFY(rights);
        QCOMPARE(m_form->Pc()->currentIndex(), 1);
        // The window in front is the last entry of the stacking order.
        auto inFront = [this] {
            const QList<QMdiSubWindow *> order
                = m_form->mdiArea()->subWindowList(QMdiArea::StackingOrder);
            return order.isEmpty() ? nullptr : order.last()->widget();
        };
        QCOMPARE(inFront(), rights);
        for (int i = 0; i < 2; ++i) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("保存成功！"),
                QMessageBox::Ok, m_form.get());
            // The timer accepts the box 50 ms after exec has started its loop, so exec returns
            // without input; the check runs twice.
            QTimer::singleShot(50, &box, &QMessageBox::accept);
            box.exec();
            // Activating the main window again and waiting lets any focus change settle before the
            // checks.
            QApplication::setActiveWindow(m_form.get());
            QCoreApplication::processEvents();
            QTest::qWait(50);
            QCOMPARE(m_form->Pc()->currentIndex(), 1);
            QCOMPARE(inFront(), rights);
            QCOMPARE(m_form->mdiArea()->activeSubWindow(), MdiChild::subWindowOf(rights));
        }
        // On a desktop the focus goes back to the page's browser when the box closes, which
        // makes the page the active child: the window of the selected tab comes back in front.
        m_form->mdiArea()->setActiveSubWindow(MdiChild::subWindowOf(nav));
        // QTRY_COMPARE waits, because the reordering happens through events after the activation.
        QTRY_COMPARE(inFront(), rights);
        QCOMPARE(m_form->Pc()->currentIndex(), 1);
        QCOMPARE(m_form->mdiArea()->activeSubWindow(), MdiChild::subWindowOf(rights));

        // Asked for from the menu, the page comes as under the tab "主窗口"; the window stays
        // open behind its tab.
        QVERIFY(Actions::clickItem(QStringLiteral("CD_DHZK"), m_form.get()));
        QCoreApplication::processEvents();
        QCOMPARE(inFront(), nav);
        QCOMPARE(m_form->Pc()->currentIndex(), 0);
        QVERIFY(m_form->findChild<QWidget *>(QStringLiteral("GGQX")));
        // Its tab brings it back.
        m_form->Pc()->setCurrentIndex(1);
        QTRY_COMPARE(inFront(), rights);
    }

    void menuItemOpensNavigatorOnce()
    {
        QVERIFY(Actions::clickItem(QStringLiteral("CD_DHZK"), m_form.get()));
        // The second click finds the open navigator instead of making another one.
        QVERIFY(Actions::clickItem(QStringLiteral("CD_DHZK"), m_form.get()));
        QCOMPARE(m_form->findChildren<NavigatorWindow *>().size(), 1);
    }
};

QTEST_MAIN(tst_Navigator)
#include "tst_navigator.moc"
