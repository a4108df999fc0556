/*
 * Drives the data-set upgrade window through the main window's menu, as a user would, on SQLite
 * and, where one is available, on each server backend. Each test calls start() to build a fresh
 * environment and main window before open() clicks the menu item, and cleanup() passes both to
 * stopMainWindow() afterwards. makeOldDatabase() removes the tables and columns named by
 * Maintenance, so the upgrade script has real work to do. The tests then match the list's ticks
 * against the script's lines and read the prompts that the environment records.
 */
#include "actions.h"
#include "database.h"
#include "maintenance.h"
#include "maintenance_actions.h"
#include "testenv.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "databaseupgradewindow.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlQuery>
#include <QTest>

#include <memory>

// The data-set upgrade window, opened from its menu item and driven by its buttons.
class TestDatabaseUpgradeWindow : public QObject
{
    Q_OBJECT

private:
    // Both are filled by start() and handed to stopMainWindow() after every test, so no window or
    // database outlives its test.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;

    // The environment, and so the database, is built before the main window, and the main menu is
    // installed before any test clicks one of its items.
    void start(TestEnv::Backend backend)
    {
        m_env = std::make_unique<TestEnv>(backend);
        QVERIFY2(m_env->ok(), qPrintable(m_env->error()));
        m_form = std::make_unique<MainWindow>();
        Actions::installMainMenu(m_form.get());
        MaintenanceActions::registerMaintenanceCommands();
    }

    // Gives null if the menu item cannot be clicked or if the window opened under that item is not
    // a DatabaseUpgradeWindow; the same item name is used for the click and for the lookup.
    DatabaseUpgradeWindow *open()
    {
        if (!Actions::clickItem(QStringLiteral("CD_ZTSJ"), m_form.get()))
            return nullptr;
        return qobject_cast<DatabaseUpgradeWindow *>(Actions::openWindow(QStringLiteral("CD_ZTSJ")));
    }

    static void makeOldDatabase()
    {
        // Every table the upgrade creates is dropped, so the run must create each one again; the
        // table name is the failure text.
        for (const QString &t : Maintenance::upgradeTables())
            QVERIFY2(Db::exec("DROP TABLE " + t), qPrintable(t));
        for (const QString &tc : Maintenance::upgradeColumns()) {
            // Each entry is table.column, so an entry such as "BM_KH.jsrjf" gives p[0] = "BM_KH"
            // and p[1] = "jsrjf".
            const QStringList p = tc.split('.');
            // An older database had no index on the column (PostgreSQL drops it with the
            // column; SQLite refuses to drop an indexed column).
            if (!Db::dialect().isServer()) {
                // Finds each SQLite index on the table, matched case-insensitively, whose SQL text
                // contains the column name anywhere; the % on both sides of the pattern allows
                // that.
                QSqlQuery q = Db::query(QStringLiteral("select name from sqlite_master where "
                                                       "type = 'index' and tbl_name = ? collate "
                                                       "nocase and sql like ?"),
                    { p[0], QString(u'%' + p[1] + u'%') });
                // The names are collected first and the indexes dropped only after the select has
                // been read to its end, so no DROP runs while the query is still being stepped
                // through.
                QStringList indexes;
                while (q.next())
                    indexes << q.value(0).toString();
                for (const QString &index : indexes)
                    QVERIFY(Db::exec(QStringLiteral("DROP INDEX ") + index));
            }
            QVERIFY2(Db::exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(p[0], p[1])),
                qPrintable(tc));
        }
    }

    // Counts ticked rows; a list of three rows, one of them a comment left unticked, gives 2.
    static int checked(QListWidget *list)
    {
        int n = 0;
        for (int i = 0; i < list->count(); ++i)
            n += list->item(i)->checkState() == Qt::Checked ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void cleanup()
    {
        stopMainWindow(m_env, m_form);
    }

    void opensSmallWithTheScriptHidden()
    {
        start(TestEnv::SQLite);
        DatabaseUpgradeWindow *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QString("up"));
        QCOMPARE(w->windowTitle(), QString("账套升级"));
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(w->isVisible());
        QCOMPARE(w->height(), 135);
        auto *memo = w->findChild<QPlainTextEdit *>("Memo1");
        QVERIFY(memo);
        QVERIFY(!memo->isVisible());
        QVERIFY(memo->toPlainText().contains("//充值单加仓库名"));

        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Ctrl+F12 unfolds the window to show the script and the result list; the key only reaches
        // it once it is the active window, hence the wait above.
        QTest::keyClick(w, Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(memo->isVisible());
        QVERIFY(w->findChild<QListWidget *>("CheckListBox1")->isVisible());
        QVERIFY(w->height() > 135);

        // Closing only hides it; the menu item brings the same window back.
        w->close();
        QVERIFY(!w->isVisible());
        // open() returns the very same object, not a new window.
        QCOMPARE(open(), w);
        QVERIFY(w->isVisible());
    }

    void upgradesAnOldDatabaseAndRunsAgainHarmlessly_data()
    {
        // One row per backend; backends that are not set up are skipped by the test itself.
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void upgradesAnOldDatabaseAndRunsAgainHarmlessly()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        start(TestEnv::Backend(backend));
        makeOldDatabase();
        // A QVERIFY that fails inside makeOldDatabase() returns only from that helper, so the test
        // checks for a recorded failure itself before going on with a half-built database.
        if (QTest::currentTestFailed())
            return;
        DatabaseUpgradeWindow *w = open();
        QVERIFY(w);
        auto *list = w->findChild<QListWidget *>("CheckListBox1");
        const QStringList script
            = w->findChild<QPlainTextEdit *>("Memo1")->toPlainText().split('\n');
        const int lines = script.size();
        // Comment rows are never run, so they stay unticked; every other row is ticked.
        const int comments = script.filter(QRegularExpression("^//")).size();
        QVERIFY(comments > 0);

        // The second pass runs on a database that is already upgraded, and it must tick the same
        // rows and report success again, so every statement in the script can be run twice.
        for (int run = 0; run < 2; ++run) {
            // Emptied per pass so that messages.last() is this pass's message.
            m_env->prompt().messages.clear();
            QTest::mouseClick(w->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
            QCOMPARE(list->count(), lines);
            QCOMPARE(checked(list), lines - comments);
            for (int i = 0; i < lines; ++i) {
                const bool comment = script.at(i).startsWith("//");
                QVERIFY2((list->item(i)->checkState() == Qt::Checked) != comment,
                    qPrintable(script.at(i)));
            }
            QCOMPARE(m_env->prompt().lastText(), QString("帐套升级成功！"));
            QCOMPARE(m_env->prompt().messages.last().caption, QString("提示："));
        }
        // Upgrade tables are compared in lower case against the names the dialect reports.
        const QStringList tables = Db::dialect().existingTables(Db::main());
        for (const QString &t : Maintenance::upgradeTables())
            QVERIFY2(tables.contains(t.toLower()), qPrintable(t));
        QVERIFY(Db::dialect().existingColumns(Db::main(), "BM_KH").contains("jsrjf"));
    }

    void aFailingLineIsUntickedAndNamed()
    {
        start(TestEnv::SQLite);
        DatabaseUpgradeWindow *w = open();
        QVERIFY(w);
        // Three rows: a statement on a missing table, an empty line and a valid UPDATE.
        w->findChild<QPlainTextEdit *>("Memo1")->setPlainText(
            "ALTER TABLE NO_SUCH ADD COLUMN X INTEGER\n\nUPDATE BM_KH SET JSRJF = 0 WHERE JSRJF IS "
            "NULL");
        QTest::mouseClick(w->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
        auto *list = w->findChild<QListWidget *>("CheckListBox1");
        // The failing first row stays unticked while the empty row and the later UPDATE are
        // ticked, so one failure does not stop the rest of the script, and the failure message
        // names the table.
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);
        QCOMPARE(list->item(2)->checkState(), Qt::Checked);
        QVERIFY(m_env->prompt().lastText().contains("NO_SUCH"));
        QVERIFY(!m_env->prompt().saw("帐套升级成功！"));
    }
};

QTEST_MAIN(TestDatabaseUpgradeWindow)
#include "tst_databaseupgradewindow.moc"
