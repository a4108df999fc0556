/*
 * Drives the SQL tool window as a user would: statement text goes into Memo1, buttons are clicked
 * by object name through click, and results are read back from Memo2 and from the messages that
 * TestEnv's prompt records. Each test builds its own TestEnv. run and
 * longResultIsLaidOutAsItScrolls repeat for SQLite and PostgreSQL. File dialogs take their answers
 * from env.prompt().files, and a path must be queued before the click that opens the dialog. When
 * no path is queued, the dialog counts as cancelled.
 */
#include "apppaths.h"
#include "database.h"
#include "session.h"
#include "testenv.h"
#include "sqltoolwindow.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>

// The SQL tool: typed statements on the main connection, laid out as text, on both databases.
class TestSqlToolWindow : public QObject
{
    Q_OBJECT

private:
    // Buttons are found by object name (BitBtn1 to BitBtn5) and clicked, so each test goes through
    // the same clicked signal that a real click would.
    static void click(SqlToolWindow &w, const char *button)
    {
        w.findChild<QPushButton *>(QLatin1String(button))->click();
    }

private Q_SLOTS:
    void run_data();
    void run();
    void resultsFollowOneAnother();
    void enterRunsEscapeHides();
    void openSaveAndDelete();
    void oneToolForTheRun();
    void fileErrorsSayTheCause();
    void longResultIsLaidOutAsItScrolls_data();
    void longResultIsLaidOutAsItScrolls();
};

void TestSqlToolWindow::run_data()
{
    TestEnv::addBackendColumn();
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("output"); // the result box afterwards
    QTest::addColumn<QString>("message"); // empty: none shown

    // Columns are as wide as their widest text (CJK characters take two cells) plus a blank.
    // Labels are the database's own names: SQLite keeps the declared spelling, PostgreSQL
    // folds unquoted names to lower case.
    const QString rowLines = u'\n' + QString(15, u'=') + u'\n'
        + QStringLiteral("001 通用供货商 \n002 x") + QString(10, u' ');
    // Worked widths for the query rows: BM's widest text has three characters (BM, 001, 002), plus
    // a blank, for 4 cells. MC's widest is 通用供货商, five CJK characters at two cells each, so 10
    // plus a blank gives 11. The rule is 4 + 11 = 15 '=', and the 002 row pads x with 10 spaces to
    // reach 11. Only the header's letter case differs between the backends.
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        const QString rows
            = (backend == TestEnv::SQLite ? QStringLiteral("BM  MC") : QStringLiteral("bm  mc"))
            + QString(9, u' ') + rowLines;
        // Blank input produces neither output nor a message.
        QTest::addRow("%s empty", db) << backend << "  \n"
                                      << ""
                                      << "";
        // A bare expression is echoed as typed, with its line breaks kept, then a line holding =
        // and its value.
        QTest::addRow("%s expression", db) << backend << "1+2"
                                           << "1+2\n=3"
                                           << "";
        QTest::addRow("%s expression over lines", db) << backend << "1\n+2"
                                                      << "1\n+2\n=3"
                                                      << "";
        QTest::addRow("%s query with rows", db)
            << backend << "select bm, mc from bm_ghs order by bm" << rows << "";
        // Aliases become the labels and the null DH prints as blanks. code takes 4 + 1 = 5 cells
        // and phone takes 5 + 1 = 6, so the rule is 11 wide and the row is 001 padded to 5
        // followed by 6 blanks.
        QTest::addRow("%s query with a null and an alias", db)
            << backend << "Select BM as code, DH as phone from BM_GHS where bm = '001'"
            << "code phone \n"
               "===========\n"
               "001        "
            << "";
        // A query with no rows leaves Memo2 empty and reports through a message instead.
        QTest::addRow("%s query without rows", db)
            << backend << "select bm from bm_ghs where bm = 'none'"
            << ""
            << "无符合条件的数据！";
        // An update reports only through the message; run checks afterwards that row 002 carries
        // the new name.
        QTest::addRow("%s update", db)
            << backend << "update bm_ghs set mc = '新名' where bm = '002'"
            << ""
            << "操作成功！";
        // The keyword test looks at the whole text, quoted values included.
        QTest::addRow("%s keyword in a quoted value", db)
            << backend << "select mc from bm_ghs where mc = 'UPDATE'"
            << ""
            << "操作成功！";
        // A failing query and a create table both get the same error message, and nothing is
        // written to Memo2.
        QTest::addRow("%s unknown table", db) << backend << "select * from no_such_table"
                                              << ""
                                              << "命令有误！";
        QTest::addRow("%s not a statement", db) << backend << "create table t (a int)"
                                                << ""
                                                << "命令有误！";
        const QString oneOnly = QStringLiteral("一次只能执行一条语句，请去掉分号后面的语句后再执行！");
        // Each of these rows hides a second statement behind a semicolon. All are refused with
        // oneOnly, and the BM_KH count in run confirms that nothing ran.
        QTest::addRow("%s second statement behind an expression", db)
            << backend << "1; truncate BM_KH" << "" << oneOnly;
        QTest::addRow("%s second statement behind a query", db)
            << backend << "select bm from bm_ghs;\ndelete from BM_KH" << "" << oneOnly;
        // The semicolon inside the block comment is skipped, but the one after the comment still
        // ends the first statement.
        QTest::addRow("%s second statement behind a comment", db)
            << backend << "update bm_ghs set mc = 'y' where bm = '002' /* ; */; delete from BM_KH"
            << "" << oneOnly;
        // x$a$ is a name, not the start of a dollar-quoted string, so the semicolon after it
        // counts and the trailing --$a$ closes nothing.
        QTest::addRow("%s second statement behind a name with dollar signs", db)
            << backend << "1 as x$a$; truncate BM_KH; --$a$"
            << "" << oneOnly;
        QTest::addRow("%s drop behind a dollar sign", db)
            << backend << "1 as y$q$; drop table BM_KH; --$q$"
            << "" << oneOnly;
        // A carriage return ends the -- comment just as a newline would, so the semicolon after it
        // is live.
        QTest::addRow("%s drop behind a line comment ended by a carriage return", db)
            << backend << "1 -- x\r; drop table BM_KH"
            << "" << oneOnly;
        // Truncate on its own is refused as well, and the BM_KH check in run shows it did not
        // empty the table.
        QTest::addRow("%s truncate alone", db) << backend << "truncate BM_KH"
                                               << ""
                                               << "命令有误！";
        // Here $a$ does open a dollar quote: PostgreSQL reads everything up to the closing $a$ as
        // one literal, so there is a single statement, and the delete in its text draws the
        // whole-text keyword message. SQLite rejects the syntax.
        QTest::addRow("%s dollar quote hiding a second statement", db)
            << backend << "select $a$; delete from BM_KH; $a$"
            << "" << (backend == TestEnv::SQLite ? "命令有误！" : "操作成功！");
        // The semicolon inside the comment is ignored, and the one on the next line leaves an
        // empty statement, which is refused.
        QTest::addRow("%s only a comment", db) << backend << "-- select 1;\n;" << ""
                                               << "命令有误！";
        // Semicolons inside quotes do not split, and a trailing semicolon followed only by a
        // comment is allowed; the query then finds no rows.
        QTest::addRow("%s semicolons in quotes and a trailing one", db)
            << backend << "select mc from bm_ghs where mc = ';' or mc = 'a;b';  -- end;"
            << "" << "无符合条件的数据！";
    }
}

void TestSqlToolWindow::run()
{
    QFETCH(int, backend);
    QFETCH(QString, statement);
    QFETCH(QString, output);
    QFETCH(QString, message);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QString err;
    // Adds a second BM_GHS row, 002 x, so the query rows have two lines and the update has a row
    // to rename.
    QVERIFY2(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values (?, ?)"),
                 { QStringLiteral("002"), QStringLiteral("x") }, &err),
        qPrintable(err));

    SqlToolWindow w;
    w.Memo1()->setPlainText(statement);
    // BitBtn5 is the 执 行 button.
    click(w, "BitBtn5");

    QCOMPARE(w.Memo2()->toPlainText(), output);
    // An empty expected message means no box was shown at all; otherwise exactly one box, carrying
    // this caption.
    if (message.isEmpty()) {
        QVERIFY(env.prompt().messages.isEmpty());
    } else {
        QCOMPARE(env.prompt().messages.size(), 1);
        QCOMPARE(env.prompt().lastText(), message);
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    }
    // A refused second statement never ran.
    QVERIFY(Db::scalar(QStringLiteral("select count(*) from BM_KH")).toInt() > 0);
    // Only the plain update row starts with update and has no semicolon. The refused update behind
    // a comment contains one, so it is left out of this check.
    if (statement.startsWith(QLatin1String("update")) && !statement.contains(u';')) {
        QCOMPARE(Db::scalar(QStringLiteral("select mc from bm_ghs where bm = '002'")).toString(),
            QStringLiteral("新名"));
    }
}

void TestSqlToolWindow::resultsFollowOneAnother()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SqlToolWindow w;
    // Each run appends to Memo2 after an empty line rather than replacing it. The bm_ck column is
    // BM padded to 4 cells, the width of 001 plus a blank.
    w.Memo1()->setPlainText(QStringLiteral("2*3"));
    click(w, "BitBtn5");
    w.Memo1()->setPlainText(QStringLiteral("select bm from bm_ck"));
    click(w, "BitBtn5");
    w.Memo1()->setPlainText(QStringLiteral("'a' || 'b'"));
    click(w, "BitBtn5");
    QCOMPARE(
        w.Memo2()->toPlainText(), QStringLiteral("2*3\n=6\n\nBM  \n====\n001 \n\n'a' || 'b'\n=ab"));
}

void TestSqlToolWindow::enterRunsEscapeHides()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SqlToolWindow w;
    w.show();
    w.Memo1()->setPlainText(QStringLiteral("10-4"));
    QTest::keyClick(w.Memo1(), Qt::Key_Return);
    QCOMPARE(w.Memo1()->toPlainText(), QStringLiteral("10-4")); // no line break typed
    QCOMPARE(w.Memo2()->toPlainText(), QStringLiteral("10-4\n=6"));
    // Escape in the result box hides the whole window.
    QTest::keyClick(w.Memo2(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
    // The texts stay for the next showing.
    w.show();
    QCOMPARE(w.Memo2()->toPlainText(), QStringLiteral("10-4\n=6"));
}

void TestSqlToolWindow::openSaveAndDelete()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SqlToolWindow w;
    w.Memo1()->setPlainText(QStringLiteral("select mc from bm_ck\n-- 仓库"));

    // The first save asks for a name; without a suffix it becomes a .txt file.
    env.prompt().files << env.home() + QStringLiteral("/query");
    // BitBtn2 saves; the queued path answers the name dialog of the first save.
    click(w, "BitBtn2");
    const QString saved = env.home() + QStringLiteral("/query.txt");
    QCOMPARE(w.fileName(), saved);
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The text is written as UTF-8, so the Chinese comment reads back unchanged.
    QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("select mc from bm_ck\n-- 仓库"));
    f.close();

    // Later saves go to the remembered file without asking.
    w.Memo1()->setPlainText(QStringLiteral("select 1"));
    click(w, "BitBtn2");
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The text is written as is, with no line break added at the end.
    QCOMPARE(f.readAll(), QByteArray("select 1"));
    f.close();

    // A cancelled open changes nothing; an .sql file loads.
    click(w, "BitBtn1");
    QCOMPARE(w.Memo1()->toPlainText(), QStringLiteral("select 1"));
    const QString script = env.home() + QStringLiteral("/fix.sql");
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("update bm_ck set mc = '总仓'\n");
    s.close();
    // Queued before the click, this path answers the open dialog, and the loaded file becomes the
    // remembered fileName().
    env.prompt().files << script;
    click(w, "BitBtn1");
    QCOMPARE(w.Memo1()->toPlainText(), QStringLiteral("update bm_ck set mc = '总仓'\n"));
    QCOMPARE(w.fileName(), script);
    // The loaded update runs like typed text and reports through the message.
    click(w, "BitBtn5");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("操作成功！"));

    // "删 除" clears the box that has the focus, else the result box.
    w.Memo2()->setPlainText(QStringLiteral("old results"));
    // Focus decides which box BitBtn3 clears, so setFocus must come before the click.
    w.Memo2()->setFocus();
    click(w, "BitBtn3");
    QVERIFY(w.Memo2()->toPlainText().isEmpty());
    QVERIFY(!w.Memo1()->toPlainText().isEmpty());
    w.Memo2()->setPlainText(QStringLiteral("old results"));
    w.Memo1()->setFocus();
    click(w, "BitBtn3");
    QVERIFY(w.Memo1()->toPlainText().isEmpty());
    QCOMPARE(w.Memo2()->toPlainText(), QStringLiteral("old results"));
}

void TestSqlToolWindow::oneToolForTheRun()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // showTool makes and shows the tool. The checks below show that later calls return the same
    // window, even after it has been hidden or closed.
    SqlToolWindow *tool = SqlToolWindow::showTool();
    QVERIFY(tool->isVisible());
    QCOMPARE(tool->objectName(), QStringLiteral("SQL_YJ"));
    QCOMPARE(tool->windowTitle(), QStringLiteral("数据分析工具"));
    QVERIFY(tool->windowFlags() & Qt::WindowStaysOnTopHint);
    const QList<QPair<const char *, const char *>> buttons = {
        { "BitBtn1", "打 开" },
        { "BitBtn2", "保 存" },
        { "BitBtn3", "删 除" },
        { "BitBtn4", "退 出" },
        { "BitBtn5", "执 行" },
    };
    for (const auto &[name, caption] : buttons)
        QCOMPARE(tool->findChild<QPushButton *>(QLatin1String(name))->text(),
            QString::fromUtf8(caption));
    click(*tool, "BitBtn4"); // "退 出" hides it
    QVERIFY(!tool->isVisible());
    tool->show();
    // close only hides the tool without destroying it, so showTool hands back the same pointer.
    tool->close();
    QVERIFY(!tool->isVisible());
    QCOMPARE(SqlToolWindow::showTool(), tool);
    // Deleting the window sets SQL_YJ back to null.
    delete tool;
    QVERIFY(!SQL_YJ);
}

void TestSqlToolWindow::fileErrorsSayTheCause()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SqlToolWindow w;
    // A script that is not there, and a save into a folder that is not there: the cause in
    // words, the system's text on the next line.
    env.prompt().files << env.home() + QStringLiteral("/nothing.sql");
    click(w, "BitBtn1");
    QVERIFY2(env.prompt().lastText().startsWith(QStringLiteral("文件“")), qPrintable(env.prompt().lastText()));
    QVERIFY(env.prompt().lastText().section(u'\n', 0, 0).endsWith(QStringLiteral("不存在。")));
    w.Memo1()->setPlainText(QStringLiteral("select 1"));
    env.prompt().files << env.home() + QStringLiteral("/no/such/folder/q.txt");
    click(w, "BitBtn2");
    // A save into a folder that does not exist names the folder, not the file.
    QVERIFY2(env.prompt().lastText().startsWith(QStringLiteral("文件夹“")), qPrintable(env.prompt().lastText()));
}

void TestSqlToolWindow::longResultIsLaidOutAsItScrolls_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// A result of many rows: its first rows at once, the rest as the box is scrolled down, in the
// widths of the first rows; a later result closes the rest.
void TestSqlToolWindow::longResultIsLaidOutAsItScrolls()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // IDs run from X0000 to X1233, four digits zero padded, so they sort in insert order and the
    // column is 5 cells plus a blank.
    constexpr int rows = 1234;
    for (int i = 0; i < rows; ++i) {
        QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID) values (?)"),
            { QStringLiteral("X%1").arg(i, 4, 10, QLatin1Char('0')) }));
    }
    SqlToolWindow w;
    w.resize(640, 480);
    w.show();
    // The window is shown and exposed so that Memo2 has a real viewport and its scroll bar a
    // maximum to scroll to.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Memo1()->setPlainText(QStringLiteral("select ID from XSD_ZB order by ID"));
    click(w, "BitBtn5");
    QPlainTextEdit *box = w.Memo2();
    // Header, rule and the first rows, shown from the header.
    QCOMPARE(box->blockCount(), 2 + 500);
    QCOMPARE(box->document()->findBlockByNumber(2).text(), QStringLiteral("X0000 "));
    QCOMPARE(box->verticalScrollBar()->value(), 0);
    // Each jump to the bottom lets more rows be laid out once events run. The loop stops as soon
    // as all 1234 rows are there, or after ten tries.
    for (int step = 0; step < 10 && box->blockCount() < 2 + rows; ++step) {
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    QCOMPARE(box->blockCount(), 2 + rows);
    // X1233 is padded to the width set by the first rows: 6 cells.
    QCOMPARE(box->document()->lastBlock().text(), QStringLiteral("X1233 "));

    // A second long result starts after an empty line; a short one after it closes its rest.
    click(w, "BitBtn5");
    // The same statement runs again and adds one empty line, then its header, rule and first 500
    // rows; the first result is already complete.
    QCOMPARE(box->blockCount(), 2 + rows + 1 + 2 + 500);
    w.Memo1()->setPlainText(QStringLiteral("1+1"));
    // The short result is appended at once. Scrolling to the bottom afterwards lays out none of
    // the second result's remaining rows, so =2 stays last.
    click(w, "BitBtn5");
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(box->document()->lastBlock().text(), QStringLiteral("=2"));
}

QTEST_MAIN(TestSqlToolWindow)
#include "tst_sqltoolwindow.moc"
