/*
 * Tests the code-table editor windows that the main window opens from menu items. Each test drives
 * an editor through the EditorTest helpers (open, click, type, close, shownCodes) and checks both
 * the editor's model and the database, which it reads through Db queries. Every test starts a
 * fresh environment and main window with start(), and cleanup() tears both down again. Answers to
 * questions are queued on env->prompt() before the action that asks, and the texts shown are read
 * back afterwards from its message list. Data-driven tests carry a backend column, SQLite or
 * Postgres, and pass it to BRELNO_SKIP_WITHOUT_BACKEND before starting.
 */
#include "codetableeditors.h"
#include "database.h"
#include "editortest.h"
#include "mainwindowfixture.h"
#include "password.h"
#include "programwindows.h"
#include "setpassworddialog.h"
#include "widgetprompt.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlQuery>
#include <QtTest>

using namespace EditorTest;

// The code tables' editors through their menu items: the close question, batch saves, the
// supplier accounts, the employee list without the administrator, the points-rule push, the
// filter box and new-row defaults.
class TstCodeTableEditors : public QObject
{
    Q_OBJECT

private:
    // Environment built by start() for the current test row; cleanup() resets it after the window.
    std::unique_ptr<TestEnv> env;
    // Main window the editors are opened from; cleanup() destroys it first, while the environment
    // it was started on still exists.
    std::unique_ptr<MainWindow> form;

    // Takes the backend as an int because the data columns carry it as an int; it is converted
    // back to TestEnv::Backend here. Returns false when the start fails, so every caller wraps it
    // in QVERIFY.
    bool start(int backend = TestEnv::SQLite)
    {
        return startMainWindow(env, form, TestEnv::Backend(backend));
    }
    static QVariant column(const QString &sql, const QVariantList &values = {})
    {
        return Db::scalar(sql, values);
    }

private Q_SLOTS:
    // Runs once before all test functions, so ProgramWindows::install() is not repeated for each
    // test.
    void initTestCase() { ProgramWindows::install(); }
    // Runs after every test row, the failed ones included, so the next row starts with no window
    // and no environment left over.
    void cleanup()
    {
        form.reset();
        env.reset();
    }

    void menuItemsOpenTheirEditors_data();
    void menuItemsOpenTheirEditors();
    void closeQuestion_data();
    void closeQuestion();
    void closeYesThatFailsKeepsTheWindow();
    void batchSaveWithDuplicateCode_data();
    void batchSaveWithDuplicateCode();
    void saveLeavesPostedAccountsAlone_data();
    void saveLeavesPostedAccountsAlone();
    void requeryAsksAboutPendingChanges_data();
    void requeryAsksAboutPendingChanges();
    void supplierCount();
    void employeeEditorNeverTouchesAdministrator_data();
    void employeeEditorNeverTouchesAdministrator();
    void employeePasswordIsSetHashed();
    void pointsRulePush_data();
    void pointsRulePush();
    void filterBox_data();
    void filterBox();
    void newItemIsAnExpense_data();
    void newItemIsAnExpense();
    void rowByRowEditorWritesOnLeavingTheRow();
    void rowByRowEditorWritesOnLeavingTheGrid();
    void otherSaveErrorsNameTheirCause();
    void exportWritesTheFilteredList();
    void supplierTheBooksHoldStays_data();
    void supplierTheBooksHoldStays();
    void exportDialogNamesTheFileTypeInChinese();
};

// Each row names a menu item, the objectName and caption its editor must have, and a few
// "field=title" pairs to check against the grid's headers.
void TstCodeTableEditors::menuItemsOpenTheirEditors_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("titles"); // field=title of some columns
    QTest::newRow("categories") << "CD_SPLB"
                                << "TBM_SPLB"
                                << "商品类别" << QStringList { "JFGZ=消费多少元积1分" };
    QTest::newRow("package names") << "CD_TX"
                                   << "TBM_TXLB"
                                   << "套系名称" << QStringList { "BM=编码", "MC=名称" };
    QTest::newRow("warehouses") << "N5"
                                << "TBMCK"
                                << "仓库资料" << QStringList { "DM=分店店名", "BM=仓库编码" };
    QTest::newRow("items") << "CD_SZXM"
                           << "TBMXM"
                           << "收支项目资料" << QStringList { "SZ=支出" };
    QTest::newRow("suppliers") << "CD_GHS"
                               << "TBM_GHS"
                               << "供货商信息" << QStringList { "LJJE=累计金额", "ZHQK=合计欠款" };
    QTest::newRow("gifts") << "CD_JFSP"
                           << "TJFSP"
                           << "积分兑换商品" << QStringList { "KCSL=库存数量", "JF=所需积分" };
    // These two titles span two lines, split by "\n"; section() after the first '=' keeps the
    // newline, so the header must contain it too.
    QTest::newRow("employees") << "CD_YG"
                               << "TBM_YG"
                               << "员工资料"
                               << QStringList { "SR=生日（只能输入任意一个）\n公历生日",
                                      "SRBZ=生日（只能输入任意一个）\n农历生日" };
}

void TstCodeTableEditors::menuItemsOpenTheirEditors()
{
    QFETCH(QString, item);
    QFETCH(QString, objectName);
    QFETCH(QString, caption);
    QFETCH(QStringList, titles);
    QVERIFY(start());
    // open() returns null when the item opens no editor; the QVERIFY below stops the row before
    // any dereference.
    EditorWindow *w = open(item, form.get());
    QVERIFY(w);
    QCOMPARE(w->objectName(), objectName);
    QCOMPARE(w->windowTitle(), caption);
    // One instance per kind.
    QCOMPARE(open(item, form.get()), w);
    for (const QString &t : titles) {
        // Splits at the first '='. For "JFGZ=消费多少元积1分" the field is "JFGZ" and the title is
        // everything after the '='.
        const QString field = t.section(QLatin1Char('='), 0, 0);
        // fieldIndex gives a negative index for an unknown column; QVERIFY2 prints the field name
        // so a failing row shows which one.
        const int c = w->model()->fieldIndex(field);
        QVERIFY2(c >= 0, qPrintable(field));
        // The header comes from the grid's data set, not from the model, so this checks what the
        // user sees.
        QCOMPARE(w->grid()->dataSet()->headerData(c, Qt::Horizontal).toString(),
            t.section(QLatin1Char('='), 1));
    }
}

// What closing an editor does after one change: asked or not, the change stored or not,
// the window gone or not.
void TstCodeTableEditors::closeQuestion_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("action"); // insert, edit or delete
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("closed");

    // Answers are stored as ints because the data column is an int; closeQuestion() turns them
    // back into Prompt::Answer.
    const int yes = int(Prompt::Answer::Yes), no = int(Prompt::Answer::No),
              cancel = int(Prompt::Answer::Cancel);
    // One expected outcome per case: whether the close question was asked, whether the change
    // reached the table, and whether the window went away.
    struct Case
    {
        const char *item, *table, *action;
        int answer;
        bool asked, stored, closed;
    };
    const Case cases[] = {
        // Batch editors ask; Yes saves, No drops, Cancel stays with the change pending.
        { "CD_GHS", "BM_GHS", "insert", yes, true, true, true },
        { "CD_GHS", "BM_GHS", "insert", no, true, false, true },
        { "CD_GHS", "BM_GHS", "insert", cancel, true, false, false },
        { "CD_GHS", "BM_GHS", "edit", yes, true, true, true },
        { "CD_GHS", "BM_GHS", "edit", no, true, false, true },
        { "CD_GHS", "BM_GHS", "delete", yes, true, true, true },
        { "CD_GHS", "BM_GHS", "delete", no, true, false, true },
        { "CD_GHS", "BM_GHS", "delete", cancel, true, false, false },
        { "CD_SZXM", "BM_XM", "insert", yes, true, true, true },
        { "CD_SZXM", "BM_XM", "edit", no, true, false, true },
        { "CD_SZXM", "BM_XM", "delete", cancel, true, false, false },
        // The employee editor writes rows as they are posted and still asks.
        { "CD_YG", "BM_YG", "insert", yes, true, true, true },
        { "CD_YG", "BM_YG", "insert", no, true, false, true },
        { "CD_YG", "BM_YG", "edit", cancel, true, false, false },
        { "CD_YG", "BM_YG", "delete", no, true, true, true },
        // So does the gift list.
        { "CD_JFSP", "BM_JFSP", "insert", yes, true, true, true },
        { "CD_JFSP", "BM_JFSP", "insert", no, true, false, true },
        { "CD_JFSP", "BM_JFSP", "edit", cancel, true, false, false },
        // Categories, package names and warehouses never ask: the row is posted on close.
        { "CD_SPLB", "BM_SPLB", "insert", cancel, false, true, true },
        { "CD_SPLB", "BM_SPLB", "edit", cancel, false, true, true },
        { "CD_TX", "BM_TXLB", "insert", cancel, false, true, true },
        { "N5", "BM_CK", "insert", cancel, false, true, true },
        { "N5", "BM_CK", "delete", cancel, false, true, true },
    };
    // Every case runs once for each backend: 23 cases give 46 rows.
    for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        for (const Case &c : cases) {
            const char *answerName = c.answer == yes ? "yes" : c.answer == no ? "no" : "cancel";
            // Row names such as "sqlite BM_GHS insert yes"; the case list holds no table, action
            // and answer twice, so the names stay unique.
            QTest::addRow("%s %s %s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres",
                c.table, c.action, answerName)
                << backend << c.item << c.table << c.action << c.answer << c.asked << c.stored
                << c.closed;
        }
    }
}

void TstCodeTableEditors::closeQuestion()
{
    QFETCH(int, backend);
    QFETCH(QString, item);
    QFETCH(QString, table);
    QFETCH(QString, action);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, stored);
    QFETCH(bool, closed);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    // Seeds row E1 straight into the table, so every table in the cases must have BM and MC
    // columns.
    QVERIFY(Db::exec(QStringLiteral("insert into %1 (BM, MC) values ('E1', 'old')").arg(table)));

    EditorWindow *w = open(item, form.get());
    QVERIFY(w);
    // findCode answers -1 for a code the model does not hold; the delete branch relies on this
    // below.
    const int existing = w->model()->findCode(QStringLiteral("E1"));
    QVERIFY(existing >= 0);
    if (action == QLatin1String("insert")) {
        // The new row is taken to be the last one, rowCount() - 1, right after nbInsert.
        click(w, "nbInsert");
        const int row = w->model()->rowCount() - 1;
        QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("T1")));
        QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("新的")));
    } else if (action == QLatin1String("edit")) {
        QVERIFY(type(w, existing, QStringLiteral("MC"), QStringLiteral("new")));
    } else {
        // The row to delete has to be current before nbDelete is clicked.
        w->setCurrentRow(existing);
        click(w, "nbDelete");
        // The deleted row leaves the model at once, whether or not it has reached the table yet.
        QCOMPARE(w->model()->findCode(QStringLiteral("E1")), -1);
    }

    // Clearing first makes saw() and messages.first() refer only to what the close shows. The
    // answer is queued before the close because the question is answered while close() runs.
    env->prompt().messages.clear();
    env->prompt().answers << Prompt::Answer(answer);
    const bool wentAway = EditorTest::close(w);
    const bool wasAsked = env->prompt().saw(EditorWindow::closeQuestion());
    QCOMPARE(wasAsked, asked);
    if (wasAsked)
        QCOMPARE(env->prompt().messages.first().buttons, Prompt::YesNoCancel);
    QCOMPARE(wentAway, closed);

    // inTable is true when the change reached the table: the inserted T1 exists, E1's MC reads
    // "new", or E1 is gone. For CD_YG delete with No it is true, because the employee editor has
    // already removed the row before the question is asked.
    bool inTable = false;
    if (action == QLatin1String("insert"))
        inTable
            = column(QStringLiteral("select count(*) from %1 where BM = 'T1'").arg(table)).toInt()
            == 1;
    else if (action == QLatin1String("edit"))
        inTable = column(QStringLiteral("select MC from %1 where BM = 'E1'").arg(table)).toString()
            == QLatin1String("new");
    else
        inTable
            = column(QStringLiteral("select count(*) from %1 where BM = 'E1'").arg(table)).toInt()
            == 0;
    QCOMPARE(inTable, stored);
    // Only a refused close leaves a window to inspect.
    if (!closed) {
        // Cancel keeps the change waiting in the window.
        QVERIFY(w->isUnsaved());
        QVERIFY(w->model()->hasPendingChanges());
    }
}

// Closing with Yes on a change that cannot be saved must keep the window open, together with its
// change.
void TstCodeTableEditors::closeYesThatFailsKeepsTheWindow()
{
    QVERIFY(start());
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    click(w, "nbInsert");
    const int row = w->model()->rowCount() - 1;
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("001"))); // the general supplier's
    QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("重复")));
    // Yes makes the close try to save; the duplicate makes that save fail, so close() returns
    // false after a warning.
    env->prompt().answers << Prompt::Answer::Yes;
    QVERIFY(!EditorTest::close(w));
    QVERIFY(env->prompt().saw(QStringLiteral("编码存在重复无法保存，请删除重复后重试")));
    QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
    QVERIFY(w->isUnsaved());
    // The typed value is still in the model, so the failed save did not roll the row back.
    QCOMPARE(w->model()->value(row, QStringLiteral("MC")).toString(), QStringLiteral("重复"));
}

void TstCodeTableEditors::batchSaveWithDuplicateCode_data()
{
    // Adds the backend column and one row per backend, as the hand-written data functions above
    // do.
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A duplicate code rolls the whole save back; rows and the flag stay; after a fix the same
// changes save.
void TstCodeTableEditors::batchSaveWithDuplicateCode()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    // The table then holds 001 and E1, which gives the count of 2 checked after the failed save.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('E1', 'old')")));
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    // The change to an existing row waits in the batch together with the insert below.
    QVERIFY(type(w, w->model()->findCode(QStringLiteral("E1")), QStringLiteral("MC"),
        QStringLiteral("changed")));
    click(w, "nbInsert");
    const int row = w->model()->rowCount() - 1;
    // Codes compare without case, as in the table.
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("e1")));
    QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("新供货商")));

    env->prompt().messages.clear();
    // SpeedButton1 saves the whole batch. Because of the duplicate it is rolled back, so E1's
    // edit, which has no duplicate of its own, is not written either.
    click(w, "SpeedButton1");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示"));
    QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
    QCOMPARE(column(QStringLiteral("select MC from BM_GHS where BM = 'E1'")).toString(),
        QStringLiteral("old"));
    // Only 001 and E1 are in the table; the new row was not written.
    QCOMPARE(column(QStringLiteral("select count(*) from BM_GHS")).toInt(), 2);
    QVERIFY(w->isUnsaved());
    // The model still lists 001, E1 and the new row, so nothing was dropped from the window.
    QCOMPARE(w->model()->rowCount(), 3);

    // The same duplicate against a row already in the table (not in the list twice).
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("001")));
    click(w, "SpeedButton1");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    QCOMPARE(column(QStringLiteral("select MC from BM_GHS where BM = 'E1'")).toString(),
        QStringLiteral("old"));

    // With a unique code the very same pending changes now save in one go.
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("E2")));
    click(w, "SpeedButton1");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
    QVERIFY(!w->isUnsaved());
    QCOMPARE(column(QStringLiteral("select MC from BM_GHS where BM = 'E1'")).toString(),
        QStringLiteral("changed"));
    QCOMPARE(column(QStringLiteral("select MC from BM_GHS where BM = 'E2'")).toString(),
        QStringLiteral("新供货商"));
    // Nothing left to save: closing asks nothing.
    env->prompt().messages.clear();
    // close() returns true and no message is recorded, because the save left nothing pending.
    QVERIFY(EditorTest::close(w));
    QVERIFY(env->prompt().messages.isEmpty());
}

void TstCodeTableEditors::saveLeavesPostedAccountsAlone_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// Bills post to the supplier's accounts while the editor is open; saving the editor's
// change of the name keeps what they posted.
void TstCodeTableEditors::saveLeavesPostedAccountsAlone()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    const int row = w->model()->findCode(QStringLiteral("001"));
    // LJJE is not editable in the model, and typing into ZHQK is refused by type().
    QVERIFY(!(w->model()->flags(cell(w, row, QStringLiteral("LJJE"))) & Qt::ItemIsEditable));
    QVERIFY(!type(w, row, QStringLiteral("ZHQK"), 5));
    QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("总供货商")));
    // Stands in for bills posting to supplier 001 while the editor is open. Starting from 0, LJJE
    // becomes 120.5 and ZHQK 80.25; a save that wrote back the editor's stale zeros would
    // overwrite them.
    QVERIFY(Db::exec(QStringLiteral(
        "update bm_ghs set ljje = round(ljje + 120.5, 2), zhqk = round(zhqk + 80.25, 2) "
        "where bm = '001'")));
    // Only the MC change may reach the table; the checks below show LJJE and ZHQK keep the posted
    // 120.5 and 80.25.
    QVERIFY(w->save());
    QCOMPARE(column(QStringLiteral("select MC from BM_GHS where BM = '001'")).toString(),
        QStringLiteral("总供货商"));
    QCOMPARE(column(QStringLiteral("select LJJE from BM_GHS where BM = '001'")).toDouble(), 120.5);
    QCOMPARE(column(QStringLiteral("select ZHQK from BM_GHS where BM = '001'")).toDouble(), 80.25);
    // A new supplier starts with empty accounts.
    click(w, "nbInsert");
    const int added = w->model()->rowCount() - 1;
    // Only BM is typed, so the accounts get whatever the editor or the table gives a new row.
    QVERIFY(type(w, added, QStringLiteral("BM"), QStringLiteral("002")));
    QVERIFY(w->save());
    QCOMPARE(column(QStringLiteral("select LJJE from BM_GHS where BM = '002'")).toDouble(), 0.0);
    QCOMPARE(column(QStringLiteral("select ZHQK from BM_GHS where BM = '002'")).toDouble(), 0.0);
}

void TstCodeTableEditors::requeryAsksAboutPendingChanges_data()
{
    // refreshed is what refresh() returns, stored whether N1 reached the table, and stillListed
    // whether the model still holds N1 afterwards.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("stillListed");
    QTest::newRow("yes saves first") << int(Prompt::Answer::Yes) << true << true << true;
    QTest::newRow("no drops the change") << int(Prompt::Answer::No) << true << false << false;
    QTest::newRow("cancel keeps it") << int(Prompt::Answer::Cancel) << false << false << true;
}

void TstCodeTableEditors::requeryAsksAboutPendingChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, refreshed);
    QFETCH(bool, stored);
    QFETCH(bool, stillListed);
    QVERIFY(start());
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    click(w, "nbInsert");
    QVERIFY(type(w, w->model()->rowCount() - 1, QStringLiteral("BM"), QStringLiteral("N1")));
    // Moves away from the new row so that the check at the end can see the current row being
    // restored after the refresh.
    w->setCurrentRow(w->model()->findCode(QStringLiteral("001")));
    env->prompt().answers << Prompt::Answer(answer);
    // Cancel makes refresh() return false and skip the reload; Yes and No reload after saving or
    // dropping.
    QCOMPARE(w->refresh(), refreshed);
    // Refresh asks with the same question text as closing.
    QVERIFY(env->prompt().saw(EditorWindow::closeQuestion()));
    QCOMPARE(
        column(QStringLiteral("select count(*) from BM_GHS where BM = 'N1'")).toInt() == 1, stored);
    QCOMPARE(w->model()->findCode(QStringLiteral("N1")) >= 0, stillListed);
    // Back on the row it was on.
    QCOMPARE(w->model()->codeOf(w->currentRow()), QStringLiteral("001"));
}

void TstCodeTableEditors::supplierCount()
{
    QVERIFY(start());
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('002', 'b')")));
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    // Edit2 shows the supplier count and is read-only.
    auto *count = w->findChild<QLineEdit *>(QStringLiteral("Edit2"));
    QVERIFY(count);
    QVERIFY(count->isReadOnly());
    QCOMPARE(count->text(), QStringLiteral("2")); // "001" counts
    click(w, "nbInsert");
    QVERIFY(type(w, w->model()->rowCount() - 1, QStringLiteral("BM"), QStringLiteral("003")));
    // The unsaved new row is not counted; the count only moves once the save has written it.
    QCOMPARE(count->text(), QStringLiteral("2"));
    QVERIFY(w->save());
    QCOMPARE(count->text(), QStringLiteral("3"));
}

void TstCodeTableEditors::employeeEditorNeverTouchesAdministrator_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void TstCodeTableEditors::employeeEditorNeverTouchesAdministrator()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    // A second employee with a rights string, so that the list has something besides the
    // administrator, code 000.
    QVERIFY(Db::exec(QStringLiteral(
        "insert into BM_YG (BM, MC, DLMC, QXQT) values ('001', '张三', 'zs', 'QX-13,')")));
    // Reads the administrator's ten columns as strings; an empty list means there is no 000 row,
    // which the next QVERIFY rules out so the later comparison means something.
    const auto adminRow = [] {
        QSqlQuery q = Db::query(QStringLiteral(
            "select BM, MC, DLMC, MM, MRCK, QX1, QX2, QX3, QX4, QXQT from BM_YG where BM = '000'"));
        QStringList out;
        if (q.next()) {
            for (int i = 0; i < 10; ++i)
                out << q.value(i).toString();
        }
        return out;
    };
    const QStringList before = adminRow();
    QVERIFY(!before.isEmpty());

    EditorWindow *w = open(QStringLiteral("CD_YG"), form.get());
    // The administrator is filtered out of the list, so only 001 shows.
    QCOMPARE(shownCodes(w), QStringList { QStringLiteral("001") });
    QCOMPARE(w->model()->findCode(QStringLiteral("000")), -1);
    // The password column is never shown nor exported; rights are not in the list either.
    for (const char *hidden : { "MM", "QX1", "QXQT" }) {
        const int c = w->model()->fieldIndex(QLatin1String(hidden));
        QVERIFY(c >= 0);
        QVERIFY2(!w->grid()->isColumnVisible(c), hidden);
        // Checked both in the grid and through DataSetInfo, which the comment above ties to
        // export.
        QVERIFY(!DataSetInfo::fieldVisible(w->model(), c));
    }

    // A typed "000" is refused and the cell keeps its code.
    env->prompt().messages.clear();
    QVERIFY(!type(w, 0, QStringLiteral("BM"), QStringLiteral("000")));
    QCOMPARE(w->model()->codeOf(0), QStringLiteral("001"));
    // The refusal's message mentions the code 000.
    QVERIFY(env->prompt().saw(QStringLiteral("000")));

    // Changing, adding and deleting others leave the administrator as it was.
    QVERIFY(type(w, 0, QStringLiteral("MC"), QStringLiteral("张三丰")));
    click(w, "nbInsert");
    const int added = w->model()->rowCount() - 1;
    QVERIFY(type(w, added, QStringLiteral("BM"), QStringLiteral("002")));
    QVERIFY(type(w, added, QStringLiteral("MC"), QStringLiteral("李四")));
    // Saves the renamed 001 and the new 002 before the delete.
    QVERIFY(w->save());
    w->setCurrentRow(w->model()->findCode(QStringLiteral("001")));
    // The delete reaches the table at once, with no save, as this editor writes rows as they are
    // posted.
    click(w, "nbDelete");
    QCOMPARE(column(QStringLiteral("select count(*) from BM_YG where BM = '001'")).toInt(), 0);
    // After an edit, an insert, a save and a delete, all ten administrator columns are unchanged.
    QCOMPARE(adminRow(), before);
    // The new employee has no password and no rights until they are set elsewhere.
    QVERIFY(column(QStringLiteral("select MM from BM_YG where BM = '002'")).toString().isEmpty());
    QVERIFY(column(QStringLiteral("select QXQT from BM_YG where BM = '002'")).toString().isEmpty());
    // With 001 deleted and the administrator hidden, only 002 is left in the list.
    QCOMPARE(shownCodes(w), QStringList { QStringLiteral("002") });
}

void TstCodeTableEditors::employeePasswordIsSetHashed()
{
    QVERIFY(start());
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_YG (BM, MC, DLMC) values ('001', '张三', 'zs')")));
    EditorWindow *w = open(QStringLiteral("CD_YG"), form.get());
    w->setCurrentRow(0);
    // BitBtnMM opens a SetPasswordDialog as a child of the editor, so findChild can find it.
    click(w, "BitBtnMM");
    auto *dialog = w->findChild<SetPasswordDialog *>();
    QVERIFY(dialog);
    // The two entries differ by one character; BitBtn1 then warns and leaves MM empty.
    dialog->firstEntry()->setText(QStringLiteral("abc123"));
    dialog->secondEntry()->setText(QStringLiteral("abc124"));
    click(dialog, "BitBtn1");
    QVERIFY(env->prompt().saw(QStringLiteral("不一致")));
    QVERIFY(column(QStringLiteral("select MM from BM_YG where BM = '001'")).toString().isEmpty());
    dialog->secondEntry()->setText(QStringLiteral("abc123"));
    click(dialog, "BitBtn1");
    const QString stored
        = column(QStringLiteral("select MM from BM_YG where BM = '001'")).toString();
    // What is stored is a hash, not the text: it verifies against abc123 and not against abc124.
    QVERIFY(Password::isHash(stored));
    QVERIFY(Password::verify(QStringLiteral("abc123"), stored));
    QVERIFY(!Password::verify(QStringLiteral("abc124"), stored));
    // Saving the list afterwards never writes the password back.
    QVERIFY(type(w, 0, QStringLiteral("ZW"), QStringLiteral("收银")));
    // The list save after an unrelated ZW change leaves MM exactly as the dialog wrote it.
    QVERIFY(w->save());
    QCOMPARE(column(QStringLiteral("select MM from BM_YG where BM = '001'")).toString(), stored);
    QString error;
    // Setting a password for the administrator through CodeTables is refused and returns false,
    // with any reason given in error.
    QVERIFY(!CodeTables::setEmployeePassword(
        Db::main(), QStringLiteral("000"), QStringLiteral("x"), &error));
}

void TstCodeTableEditors::pointsRulePush_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("lb"); // the goods' category code
    QTest::addColumn<QString>("expected");
    struct Case
    {
        const char *name, *lb, *expected;
    };
    // Categories A1 (rule 10) and B (rule 3) exist and the goods start with rule 5. The match
    // ignores case (a1 gets 10), but A11 is no prefix match and keeps 5, as do an unknown code and
    // a NULL category.
    const Case cases[] = {
        { "exact code", "A1", "10" },
        { "exact code in other case", "a1", "10" },
        { "second category", "B", "3" },
        { "sub-category code (prefix)", "A11", "5" },
        { "unknown code", "ZZ", "5" },
        { "no category", "", "5" },
    };
    // Six cases for each backend give 12 rows.
    for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        for (const Case &c : cases)
            QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", c.name)
                << backend << QString::fromLatin1(c.lb) << QString::fromLatin1(c.expected);
    }
}

void TstCodeTableEditors::pointsRulePush()
{
    QFETCH(int, backend);
    QFETCH(QString, lb);
    QFETCH(QString, expected);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC, JFGZ) values ('A1', 'a', '10')")));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC, JFGZ) values ('B', 'b', '3')")));
    // An empty lb is bound as a null QString, so the goods' LB is NULL rather than an empty
    // string.
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_SP (BM, MC, LB, JFGZ) values ('G1', 'g', ?, '5')"),
            { lb.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(lb) }));
    EditorWindow *w = open(QStringLiteral("CD_SPLB"), form.get());
    // Button1 pushes each category's JFGZ onto the goods in that category.
    click(w, "Button1");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("修改成功！"));
    QCOMPARE(column(QStringLiteral("select JFGZ from BM_SP where BM = 'G1'")).toString(), expected);
}

void TstCodeTableEditors::filterBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    // Five codes are in play: 001, the seeded S1 to S3 and the unsaved new row S4.
    QTest::newRow("empty shows all") << "" << QStringList { "001", "S1", "S2", "S3", "S4" };
    // A single quote matches O'Brien and the unsaved 新'店, so the quote reaches the match as a
    // character.
    QTest::newRow("a quote") << "'" << QStringList { "S1", "S4" };
    QTest::newRow("quote and text") << "O'B" << QStringList { "S1" };
    // "%" works as a run of any characters: it shows every row, and "O%n" matches O'Brien, whose
    // name does not hold that literal text.
    QTest::newRow("percent matches anything")
        << "%" << QStringList { "001", "S1", "S2", "S3", "S4" };
    QTest::newRow("percent inside") << "O%n" << QStringList { "S1" };
    QTest::newRow("percent and digits") << "50%" << QStringList { "S2" };
    // Matching ignores case and looks at both the code ("s3" finds S3) and the name ("ABC" finds
    // abc).
    QTest::newRow("code part") << "s3" << QStringList { "S3" };
    QTest::newRow("name part without case") << "ABC" << QStringList { "S3" };
    QTest::newRow("nothing") << "xyz" << QStringList {};
}

// Typed text filters the loaded rows, an unsaved new row included; quotes and "%" never
// break it.
void TstCodeTableEditors::filterBox()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    QVERIFY(start());
    // Names holding a quote and a percent sign, so that the filter is tried against both.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('S1', 'O''Brien')")));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('S2', '50%折扣')")));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('S3', 'abc')")));
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    click(w, "nbInsert");
    const int row = w->model()->rowCount() - 1;
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("S4")));
    // The new row stays unsaved; the filter has to work on the model's rows, not only on the
    // table's.
    QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("新'店")));
    QLineEdit *box = w->filterBox();
    QCOMPARE(box->objectName(), QStringLiteral("Edit1"));
    // The text is typed key by key, as a user would, rather than set with setText.
    QTest::keyClicks(box, text);
    QCOMPARE(shownCodes(w), shown);
    box->clear();
    // Clearing the box shows all five rows again, the unsaved one included.
    QCOMPARE(shownCodes(w).size(), 5);
}

void TstCodeTableEditors::newItemIsAnExpense_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void TstCodeTableEditors::newItemIsAnExpense()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    EditorWindow *w = open(QStringLiteral("CD_SZXM"), form.get());
    click(w, "nbInsert");
    int row = w->model()->rowCount() - 1;
    // A new row starts with SZ true before anything is typed.
    QVERIFY(w->model()->value(row, QStringLiteral("SZ")).toBool());
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("01")));
    QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("房租")));
    click(w, "nbInsert");
    row = w->model()->rowCount() - 1;
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("02")));
    // The second row turns SZ off, so the save must write both values.
    QVERIFY(type(w, row, QStringLiteral("SZ"), false));
    QVERIFY(w->save());
    // The flag is stored as 1 and 0.
    QCOMPARE(column(QStringLiteral("select SZ from BM_XM where BM = '01'")).toInt(), 1);
    QCOMPARE(column(QStringLiteral("select SZ from BM_XM where BM = '02'")).toInt(), 0);
}

void TstCodeTableEditors::rowByRowEditorWritesOnLeavingTheRow()
{
    QVERIFY(start());
    // N5 opens the warehouse editor, which writes a row when the current row leaves it.
    EditorWindow *w = open(QStringLiteral("N5"), form.get());
    click(w, "nbInsert");
    const int row = w->model()->rowCount() - 1;
    QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("002")));
    QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("分店")));
    // Nothing is written while the new row is still current.
    QCOMPARE(column(QStringLiteral("select count(*) from BM_CK where BM = '002'")).toInt(), 0);
    // Leaving the row posts it, so 002 is in the table without a save.
    w->setCurrentRow(w->model()->findCode(QStringLiteral("001")));
    QCOMPARE(column(QStringLiteral("select MC from BM_CK where BM = '002'")).toString(),
        QStringLiteral("分店"));
    // A duplicate is refused when the row is posted, and the row stays to be mended.
    click(w, "nbInsert");
    const int dup = w->model()->rowCount() - 1;
    QVERIFY(type(w, dup, QStringLiteral("BM"), QStringLiteral("001")));
    // Leaving the duplicate row tries to post it; the post is refused with the duplicate warning.
    w->setCurrentRow(0);
    QCOMPARE(env->prompt().lastText(), QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    // The refused row is still dirty in the model, waiting to be mended.
    QVERIFY(w->model()->isRowDirty(dup));
    // Closing posts the row, which fails again, so the window stays; this editor never asks first.
    QVERIFY(!EditorTest::close(w));
    QVERIFY(type(w, dup, QStringLiteral("BM"), QStringLiteral("003")));
    // After the code is mended the close posts 003, leaving 001, 002 and 003 in the table.
    QVERIFY(EditorTest::close(w));
    QCOMPARE(column(QStringLiteral("select count(*) from BM_CK")).toInt(), 3);
}

void TstCodeTableEditors::rowByRowEditorWritesOnLeavingTheGrid()
{
    QVERIFY(start());
    // The window is shown and waited on until active, because focus changes only take effect in an
    // active window.
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    EditorWindow *w = open(QStringLiteral("CD_SPLB"), form.get());
    click(w, "nbInsert");
    // The category table starts empty, so the inserted row is row 0.
    QVERIFY(type(w, 0, QStringLiteral("BM"), QStringLiteral("01")));
    w->grid()->setFocus();
    QTRY_VERIFY(w->grid()->hasFocus());
    // While focus stays in the grid nothing has been written yet.
    QCOMPARE(column(QStringLiteral("select count(*) from BM_SPLB")).toInt(), 0);
    // Moving focus out of the grid posts the row; QTRY_COMPARE waits because the focus change is
    // handled through the event loop.
    w->findChild<QWidget *>(QStringLiteral("Button1"))->setFocus();
    QTRY_COMPARE(column(QStringLiteral("select count(*) from BM_SPLB where BM = '01'")).toInt(), 1);
}

// A failure that is no duplicate names its own cause, never a duplicate, with the database's
// text under it, and the changes wait for a second try.
void TstCodeTableEditors::otherSaveErrorsNameTheirCause()
{
    QVERIFY(start());
    EditorWindow *w = open(QStringLiteral("CD_SZXM"), form.get());
    click(w, "nbInsert");
    QVERIFY(type(w, 0, QStringLiteral("BM"), QStringLiteral("01")));
    // Renaming the table makes the save fail for a reason other than a duplicate.
    QVERIFY(Db::exec(QStringLiteral("ALTER TABLE BM_XM RENAME TO BM_XM_AWAY")));
    QVERIFY(!w->save());
    const QString shown = env->prompt().lastText();
    // The message begins with the upgrade hint and a newline, and the database's text follows,
    // naming BM_XM in any case.
    QVERIFY2(shown.startsWith(QStringLiteral("数据库缺少程序需要的表或列，请先做账套升级。\n")),
        qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("BM_XM"), Qt::CaseInsensitive), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("编码存在重复")));
    QVERIFY(w->isUnsaved());
    // Once the table is back, the pending row saves on the second try, without being typed again.
    QVERIFY(Db::exec(QStringLiteral("ALTER TABLE BM_XM_AWAY RENAME TO BM_XM")));
    QVERIFY(w->save());
    QCOMPARE(column(QStringLiteral("select count(*) from BM_XM where BM = '01'")).toInt(), 1);
}

void TstCodeTableEditors::exportWritesTheFilteredList()
{
    QVERIFY(start());
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('002', '第二')")));
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    // SpeedButton4 is the export button; it must be visible inside the editor.
    auto *exportButton = w->findChild<QAbstractButton *>(QStringLiteral("SpeedButton4"));
    QVERIFY(exportButton && exportButton->isVisibleTo(w));
    QCOMPARE(exportButton->text(), QStringLiteral("导出[&O]"));
    // The filter narrows the list to 002 before the export.
    w->filterBox()->setText(QStringLiteral("第二"));
    const QString file = env->home() + QStringLiteral("/suppliers.xlsx");
    // The scripted prompt hands out this path when the export asks for a file name.
    env->prompt().files << file;
    click(w, "SpeedButton4");
    // Only checks that a non-empty file was written at the path.
    QVERIFY(QFileInfo(file).size() > 0);
}

// The save dialog of an export names the file type in Chinese, as every text the program puts
// on screen; the real dialog of the program's prompt is looked at.
void TstCodeTableEditors::exportDialogNamesTheFileTypeInChinese()
{
    QVERIFY(start());
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    const QString file = env->home() + QStringLiteral("/suppliers.xlsx");
    QStringList fileTypes;
    // click() blocks while the save dialog is open, so this timer, firing every 50 ms inside the
    // dialog's event loop, finds the dialog and answers it.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(top);
            if (!dialog || !dialog->isVisible())
                continue;
            // Stopped as soon as a visible dialog is found, so it is handled only once.
            poll.stop();
            // The combo box and the name edit are looked up by object name; if they are not found,
            // fileTypes stays empty and the comparison below fails.
            if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < types->count(); ++i)
                    fileTypes << types->itemText(i);
            }
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            // Accepts through a queued-free direct call; if the dialog is still showing afterwards
            // it is rejected, so click() can return and the test does not hang.
            QMetaObject::invokeMethod(dialog, "accept");
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    poll.start(50);
    // The program's own prompt; the test's scripted one goes with it.
    Prompt::install(new WidgetPrompt);
    click(w, "SpeedButton4");
    // Exactly one file type is offered, and its label is in Chinese.
    QCOMPARE(fileTypes, QStringList { QStringLiteral("Excel 文件 (*.xlsx)") });
    QVERIFY(QFileInfo(file).size() > 0);
}

// The moc output is included here because TstCodeTableEditors is declared with Q_OBJECT in this
// .cpp file; the functions defined below are still part of the class.
QTEST_MAIN(TstCodeTableEditors)
#include "tst_codetableeditors.moc"

void TstCodeTableEditors::supplierTheBooksHoldStays_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("setup"); // makes supplier 002 what the row says; empty: nothing
    QTest::addColumn<QString>("refusal"); // empty: 002 is deleted
    // Adds each named case once for each backend, with the setup SQL and the expected refusal
    // text.
    const auto rows = [](const char *name, const char *setup, const char *refusal) {
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", name)
                << backend << QString::fromUtf8(setup) << QString::fromUtf8(refusal);
        }
    };
    // A debt of 30 is refused, and the message shows the amount with two decimals.
    rows("debt", "update BM_GHS set ZHQK = 30 where BM = '002'",
        "当前供货商的合计欠款为30.00，无法删除！");
    rows("an audited receipt", "insert into RKD_ZB (ID, GHSBM, SH) values ('R1', '002', 'T')",
        "当前供货商在入库单使用过，无法删除！");
    rows("an audited return", "insert into THD_ZB (ID, GHSBM, SH) values ('R1', '002', 'T')",
        "当前供货商在采购退货单使用过，无法删除！");
    rows("a confirmed payment", "insert into FKD_ZB (ID, GHSBM, SH) values ('R1', '002', 'T')",
        "当前供货商在付款单使用过，无法删除！");
    // A receipt with SH 'F' does not hold the supplier, unlike one with 'T'.
    rows("only an unaudited receipt",
        "insert into RKD_ZB (ID, GHSBM, SH) values ('R1', '002', 'F')", "");
    // A purchase total alone, without debt or any bill, does not block the delete.
    rows("purchases but no debt and no bill", "update BM_GHS set LJJE = 50 where BM = '002'", "");
}

// A supplier the books still hold stays, and the editor says why; one nothing holds goes with
// the save.
void TstCodeTableEditors::supplierTheBooksHoldStays()
{
    QFETCH(int, backend);
    QFETCH(QString, setup);
    QFETCH(QString, refusal);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('002', '粮油公司')")));
    // Runs the row's setup; on failure QVERIFY2 prints the statement.
    QVERIFY2(Db::exec(setup), qPrintable(setup));
    EditorWindow *w = open(QStringLiteral("CD_GHS"), form.get());
    QVERIFY(w);
    w->setCurrentRow(w->model()->findCode(QStringLiteral("002")));
    env->prompt().messages.clear();
    // The delete checks the books first; a refusal keeps the row in the list.
    click(w, "nbDelete");
    // Counts supplier 002 in the table; both outcomes below compare against it after a save.
    const auto stored = [] {
        return column(QStringLiteral("select count(*) from BM_GHS where BM = '002'")).toInt();
    };
    // With nothing holding 002, no message is shown and the save removes it from the table.
    if (refusal.isEmpty()) {
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QVERIFY(w->save());
        QCOMPARE(stored(), 0);
        return;
    }
    // Exactly one warning, carrying the refusal text; the save after it still succeeds and leaves
    // 002 in the table.
    QCOMPARE(env->prompt().messages.size(), 1);
    QCOMPARE(env->prompt().lastText(), refusal);
    QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
    QVERIFY(shownCodes(w).contains(QStringLiteral("002")));
    QVERIFY(w->save());
    QCOMPARE(stored(), 1);
}
