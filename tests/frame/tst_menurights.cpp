/*
 * Tests how stored menu rights enable or disable the main menu's actions for the current user, on
 * SQLite and on PostgreSQL. Each test builds a TestEnv, adds an employee to BM_YG with rights
 * texts in QX1 to QX4, sets the session's user code, installs the main menu and applies the
 * rights. It then reads back which positions of each menu are enabled. MenuRights' helpers that
 * build and read the rights texts are checked on their own.
 */
#include "actions.h"
#include "database.h"
#include "session.h"
#include "menurights.h"
#include "mainwindow.h"
#include "testenv.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <memory>

using Positions = QList<int>;

// The menu rights as the main window applies them, on both databases.
class TestMenuRights : public QObject
{
    Q_OBJECT

private:
    static QList<QAction *> menuActions(MainWindow &form, const char *menu)
    {
        return form.findChild<QMenuBar *>(QStringLiteral("MainMenu1"))
            ->findChild<QMenu *>(QString::fromLatin1(menu))
            ->actions();
    }

    // Returns the indexes of the enabled actions. Separators are actions in this list, so
    // positions count them, as the row for 313 shows.
    static Positions enabledPositions(MainWindow &form, const char *menu)
    {
        Positions out;
        const QList<QAction *> actions = menuActions(form, menu);
        for (int p = 0; p < actions.size(); ++p) {
            if (actions[p]->isEnabled())
                out << p;
        }
        return out;
    }

    // all(n) is the list 0 to n-1, the expectation for a menu with n actions that are all enabled.
    static Positions all(int count)
    {
        Positions out;
        for (int p = 0; p < count; ++p)
            out << p;
        return out;
    }

    static bool addEmployee(const QString &code, const QString &name, const QVariant &qx1,
                            const QVariant &qx3)
    {
        // QX2 is always the text "null", QX4 the empty text and QXQT the bare prefix QX-; only QX1
        // and QX3 vary by caller.
        return Db::exec(QStringLiteral("insert into BM_YG (BM, MC, QX1, QX2, QX3, QX4, QXQT) "
                                       "values (?, ?, ?, ?, ?, ?, ?)"),
                        {code, name, qx1, QStringLiteral("null"), qx3, QString(),
                         QStringLiteral("QX-")});
    }

private Q_SLOTS:
    void tokensDecide_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QVariant>("qx1");
        QTest::addColumn<QVariant>("qx3");
        QTest::addColumn<Positions>("menu1");
        QTest::addColumn<Positions>("menu2");
        QTest::addColumn<Positions>("menu3");
        QTest::addColumn<Positions>("menu4");

        // The text "null" blocks a whole menu. The empty text and a QString-typed QVariant with no
        // value, bound as a database Null, both allow it, as the rows expect.
        const QVariant null = QStringLiteral("null");
        const QVariant empty = QString();
        const QVariant dbNull = QVariant(QMetaType::fromType<QString>());
        for (int backend : {int(TestEnv::SQLite), int(TestEnv::Postgres)}) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            // Menu 2 is "null" and menu 4 empty in every row.
            QTest::addRow("%s: tokens 110 and 114 allow just those", db)
                << backend << "101" << QVariant(QStringLiteral("110,114,")) << null
                << Positions{0, 4} << Positions{} << Positions{} << all(32);
            // Each token is the menu digit followed by the position plus ten: 110 and 114 above
            // are menu 1 positions 0 and 4, and here 313 and 318 are menu 3 positions 3 and 8.
            QTest::addRow("%s: separators count, sales bill at 313", db)
                << backend << "101" << null << QVariant(QStringLiteral("313,318,"))
                << Positions{} << Positions{} << Positions{3, 8} << all(32);
            QTest::addRow("%s: empty column allows all", db)
                << backend << "101" << empty << empty << all(17) << Positions{} << all(19)
                << all(32);
            QTest::addRow("%s: Null column allows all", db)
                << backend << "101" << dbNull << dbNull << all(17) << Positions{} << all(19)
                << all(32);
            // User 000 is enabled everywhere, even with "null" in every column.
            QTest::addRow("%s: 000 gets everything", db)
                << backend << "000" << null << null << all(17) << all(18) << all(19) << all(32);
        }
    }

    void tokensDecide()
    {
        QFETCH(int, backend);
        QFETCH(QString, user);
        QFETCH(QVariant, qx1);
        QFETCH(QVariant, qx3);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"), qx1, qx3));
        // The row's texts, with QX2 and QX4 as "null", are also written to BM 000, so the
        // expectation shows that this user ignores them.
        if (user == QLatin1String("000")) {
            QVERIFY(Db::exec(QStringLiteral("update BM_YG set QX1 = ?, QX2 = ?, QX3 = ?, QX4 = ? "
                                            "where BM = ?"),
                             {qx1, QStringLiteral("null"), qx3, QStringLiteral("null"), user}));
        }
        currentSession->CurrentUserCode = user;

        MainWindow form;
        Actions::installMainMenu(&form);
        // Called directly here; showAppliesRights checks that show() applies the rights as well.
        applyMenuRights(&form);

        QTEST(enabledPositions(form, "xt"), "menu1");
        QTEST(enabledPositions(form, "JC"), "menu2");
        QTEST(enabledPositions(form, "YW"), "menu3");
        QTEST(enabledPositions(form, "BB"), "menu4");
        // The help menu is never gated.
        QCOMPARE(enabledPositions(form, "BZ"), all(3));
    }

    void showAppliesRights()
    {
        TestEnv env;
        QVERIFY(env.ok());
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"),
                            QStringLiteral("null"), QStringLiteral("null")));
        currentSession->CurrentUserCode = QStringLiteral("101");
        MainWindow form;
        Actions::installMainMenu(&form);
        form.show();
        // With QX3 "null", the sales bill item is disabled and clickItem refuses to run it,
        // returning false.
        QVERIFY(!Actions::menuAction(QStringLiteral("CD_XSD"), &form)->isEnabled());
        QVERIFY(!Actions::clickItem(QStringLiteral("CD_XSD"), &form));
        QVERIFY(Actions::menuAction(QStringLiteral("CD_GY"), &form)->isEnabled());
    }

    void quickButtonsFollowTheRights_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("runs");
        // The user may open only the sales bill (313) of the business menu, and every report.
        QTest::newRow("入库: purchase receipt not allowed") << "SpeedButton2" << "CD_RKD" << false;
        QTest::newRow("销售: sales bill allowed") << "SpeedButton3" << "CD_XSD" << true;
        QTest::newRow("库存: reports allowed") << "SpeedButton4" << "CD_KCMX" << true;
        QTest::newRow("商品: basic data is null") << "SpeedButton5" << "CD_SP" << false;
        QTest::newRow("群发: not allowed") << "SpeedButton6" << "CD_DXQF" << false;
    }

    void quickButtonsFollowTheRights()
    {
        QFETCH(QString, button);
        QFETCH(QString, item);
        QFETCH(bool, runs);
        TestEnv env;
        QVERIFY(env.ok());
        // With QX1 empty and QX3 "313,", plus QX2 "null" and QX4 empty from addEmployee, the first
        // menu and the reports are open, basic data is closed, and only position 3 of the business
        // menu is allowed.
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"), QString(),
                            QStringLiteral("313,")));
        currentSession->CurrentUserCode = QStringLiteral("101");
        MainWindow form;
        form.show();   // applies the rights
        int count = 0;
        // Counts runs of the item the button should trigger. It is unregistered right after the
        // click, so the lambda that refers to the local count does not outlive the test.
        Actions::registerAction(item, [&count] { ++count; });
        form.findChild<QToolButton *>(button)->click();
        Actions::registerAction(item, nullptr);
        QCOMPARE(count > 0, runs);
    }

    void unknownUserGetsNothing()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // No row is added for 404, so every gated menu ends up empty while the help menu keeps its
        // three items.
        currentSession->CurrentUserCode = QStringLiteral("404");
        MainWindow form;
        Actions::installMainMenu(&form);
        applyMenuRights(&form);
        QCOMPARE(enabledPositions(form, "xt"), Positions{});
        QCOMPARE(enabledPositions(form, "BB"), Positions{});
        QCOMPARE(enabledPositions(form, "BZ"), all(3));
    }

    void loadsOtherRightsForExport()
    {
        TestEnv env;
        QVERIFY(env.ok());
        QVERIFY(addEmployee(QStringLiteral("101"), QStringLiteral("收银员"), QString(), QString()));
        // QXQT holds the other rights: the prefix QX- followed by comma-terminated numbers.
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = ? where BM = ?"),
                         {QStringLiteral("QX-12,21,"), QStringLiteral("101")}));
        currentSession->CurrentUserCode = QStringLiteral("101");
        MainWindow form;
        Actions::installMainMenu(&form);
        applyMenuRights(&form);
        // applyMenuRights also loads QXQT; otherRightGranted finds 21 in it but not 10.
        QCOMPARE(MenuRights::loadedOtherRights(), QStringLiteral("QX-12,21,"));
        QVERIFY(MenuRights::otherRightGranted(MenuRights::loadedOtherRights(), 21));
        QVERIFY(!MenuRights::otherRightGranted(MenuRights::loadedOtherRights(), 10));
    }

    void rightsTexts_data()
    {
        QTest::addColumn<int>("menu");
        QTest::addColumn<Positions>("ticked");
        QTest::addColumn<QString>("text");
        // With no ticked position the text is "null", the same text that blocks a whole menu.
        QTest::newRow("nothing ticked") << 3 << Positions{} << "null";
        // Ticks {4, 0} in menu 1 come out sorted as 110,114, with each token ending in a comma.
        QTest::newRow("in position order") << 1 << Positions{4, 0} << "110,114,";
        // Position 31 of menu 4 makes 441: the digit 4, then 31 plus 10.
        QTest::newRow("two-digit positions") << 4 << Positions{31} << "441,";
    }

    void rightsTexts()
    {
        QFETCH(int, menu);
        QFETCH(Positions, ticked);
        QFETCH(QString, text);
        QCOMPARE(MenuRights::columnText(menu, ticked), text);
        // Each ticked position must then read as allowed from the text just built.
        for (int p : ticked)
            QVERIFY(MenuRights::allowed(QStringLiteral("101"), text, menu, p));
    }

    void otherRightsText()
    {
        QCOMPARE(MenuRights::otherRightsText({}), QStringLiteral("QX-"));
        // The numbers are sorted and each one ends with a comma; an empty set leaves only the
        // prefix.
        QCOMPARE(MenuRights::otherRightsText({16, 10, 12}), QStringLiteral("QX-10,12,16,"));
    }
};

QTEST_MAIN(TestMenuRights)
#include "tst_menurights.moc"
