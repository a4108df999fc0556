/*
 * Exercises the list editor frame against the BM_KH member table, built by hand the way the
 * program's own editors build it. A shared helper configures one EditorWindow with a combo box
 * whose text becomes the query's LIKE pattern, a counter callback and hooks that log their calls
 * in order. Each test function seeds three members A1, A2 and B1 through start(), drives the
 * window by inserting, typing, deleting, saving and requerying, then checks the model, the prompts
 * the test environment recorded and the stored rows. Data-driven cases repeat a check for batch
 * saving and row-by-row saving.
 */
#include "database.h"
#include "editortest.h"
#include "mainwindowfixture.h"
#include "packagecontentswindow.h"
#include "programwindows.h"
#include "progresswindow.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

using namespace EditorTest;

// The editor frame itself, configured as the goods and member editors configure it: hooks,
// a side selector that re-runs the query, counters, pinyin regeneration, model contract.
class TstEditorWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    // Members with a side selector over their first letter and a counter of shown rows.
    struct Editor
    {
        // The QPointer is null if the window was already destroyed, and deleting null does
        // nothing. The hooks capture this Editor by reference, so the window must go before the
        // Editor does.
        ~Editor() { delete window; }
        QPointer<EditorWindow> window;
        // Parented to the window, so it is destroyed with it.
        QComboBox *side = nullptr;
        // Raised by the counters callback: one at open and one more for each requery, as
        // sideSelectorAsksBeforeDroppingChanges expects.
        int counted = 0;
        // The hook calls in the order they ran, so tests can compare sequences such as "code A3"
        // before "edit BM".
        QStringList log;
    };

    // Index 0 of the side selector is "%", which shows every member and makes beforeInsert veto.
    // Index 1 "A%" shows A1 and A2, and index 2 "B%" shows only B1.
    void makeEditor(Editor &e, EditorTable::SaveMode mode)
    {
        e.window = new EditorWindow;
        e.side = new QComboBox(e.window);
        e.side->addItems({ QStringLiteral("%"), QStringLiteral("A%"), QStringLiteral("B%") });
        EditorConfig c;
        c.objectName = QStringLiteral("TestEditor");
        c.caption = QStringLiteral("测试");
        c.table.table = QStringLiteral("BM_KH");
        c.table.saveMode = mode;
        c.table.protectedColumns = { QStringLiteral("LJXF"), QStringLiteral("ZHQK") };
        // The query lambda reads the combo's text each time it runs, so a requery after a change
        // of selection uses the new pattern.
        QComboBox *side = e.side;
        c.query = [side] {
            return EditorQuery { QStringLiteral("select * from bm_kh where bm like ? order by bm"),
                { side->currentText() } };
        };
        c.filterFields = { QStringLiteral("BM"), QStringLiteral("MC") };
        c.pinyinButton = true;
        c.counters = [&e] { ++e.counted; };
        // Returning false vetoes the insert. With "%" selected, insertRow gives -1 and initRow
        // never runs.
        c.hooks.beforeInsert = [&e](EditorModel &) {
            e.log << QStringLiteral("beforeInsert");
            return e.side->currentIndex() != 0;
        };
        // Every new row starts with BZ = "新", which the hooks test reads back.
        c.hooks.initRow = [&e](EditorModel &m, int row) {
            m.setValue(row, QStringLiteral("BZ"), QStringLiteral("新"));
            e.log << QStringLiteral("initRow");
        };
        // Refuses to delete A2 only, so deleteCurrentRow on that row returns false and the row
        // stays.
        c.hooks.beforeDelete
            = [](EditorModel &m, int row) { return m.codeOf(row) != QLatin1String("A2"); };
        // A typed code starting with X is refused and the cell keeps its old value, as "X9" shows
        // in the hooks test.
        c.hooks.acceptTypedCode = [](EditorModel &, int, const QString &code) {
            return !code.startsWith(QLatin1Char('X'));
        };
        // Runs for codes typed by the user and for codes set from code. It overwrites DW so a test
        // can see that the hook reached the saved row.
        c.hooks.afterCodeAssigned = [&e](EditorModel &m, int row) {
            e.log << QStringLiteral("code ") + m.codeOf(row);
            m.setValue(row, QStringLiteral("DW"), QStringLiteral("reset"));
        };
        // Runs only for user edits. Setting BM through setValue logs "code A0" with no "edit"
        // entry.
        c.hooks.afterUserEdit = [&e](EditorModel &, int, const QString &field) {
            e.log << QStringLiteral("edit ") + field;
        };
        e.window->configure(c);
        e.window->setSidePanel(e.side);
        // The side selector works only through this connection. Changing the index calls requery,
        // which re-runs the query lambda and the counter.
        connect(
            e.side, &QComboBox::currentIndexChanged, e.window, [w = e.window] { w->requery(); });
        e.window->open();
    }

    // Returns false on any failed step, so QVERIFY(start()) stops the test before an editor is
    // built on missing rows.
    bool start()
    {
        if (!startMainWindow(env, form))
            return false;
        for (const char *sql : { "insert into BM_KH (BM, MC) values ('A1', '阿里')",
                 "insert into BM_KH (BM, MC) values ('A2', '安徽商行')",
                 "insert into BM_KH (BM, MC) values ('B1', '北京')" }) {
            // fromUtf8 because the names in the literals are Chinese text.
            if (!Db::exec(QString::fromUtf8(sql)))
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase() { ProgramWindows::install(); }
    // Destroys the main window before the environment it was started in, so each test function
    // starts its own.
    void cleanup()
    {
        form.reset();
        env.reset();
    }

    // Prices and discount rates typed into the list editors are never negative: the value is
    // refused with the column's name and the cell keeps its own (0 is taken).
    void pricesAndRatesNeverNegative_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("code"); // the row typed into
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal"); // empty: taken
        // Each seeded row holds 0.9 in the checked column; a refused value must leave exactly
        // that.
        QTest::newRow("level discount") << "CD_KHJB" << "L9" << "ZK" << "-0.5"
                                        << "“折扣率（%）”不能为负数，请重新输入！";
        QTest::newRow("level discount of 0") << "CD_KHJB" << "L9" << "ZK" << "0" << "";
        QTest::newRow("member discount") << "CD_KH" << "M9" << "ZK" << "-1"
                                         << "“折扣率（%）”不能为负数，请重新输入！";
        QTest::newRow("gift points") << "CD_JFSP" << "G9" << "JF" << "-100"
                                     << "“所需积分”不能为负数，请重新输入！";
        QTest::newRow("package price") << "CD_TXMX" << "P9" << "DJ" << "-2"
                                       << "“单价”不能为负数，请重新输入！";
    }
    void pricesAndRatesNeverNegative()
    {
        QFETCH(QString, item);
        QFETCH(QString, code);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QVERIFY(startMainWindow(env, form));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KHJB (BM, MC, ZK, QJF, ZJF) values "
                                        "('L9', '银卡', 0.9, 5000, 6000)")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM, JG, ZK) values "
                                        "('M9', '会员', '001', '原价', 0.9)")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_JFSP (BM, MC, KCSL, JF) values "
                                        "('G9', '雨伞', 3, 0.9)")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_TXLB (BM, MC) values ('T9', '早餐')")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_TX (BM, MC, SL, DJ, LB) values "
                                        "('P9', '牛奶', 1, 0.9, 'T9')")));
        EditorWindow *w = open(item, form.get());
        QVERIFY(w);
        // Only the package-contents editor lists rows per package, and it must pick 早餐 (T9, P9's
        // package) before P9 can be found. For the other editors the cast is null.
        if (auto *contents = qobject_cast<PackageContentsWindow *>(w))
            QVERIFY(contents->choosePackage(QStringLiteral("早餐")));
        const int row = w->model()->findCode(code);
        QVERIFY(row >= 0);
        env->prompt().messages.clear();
        // type returns whether the editor took the value. A refusal also leaves its text as the
        // last prompt.
        const bool taken = type(w, row, field, typed);
        const Decimal now = Decimal::fromVariant(w->model()->value(row, field));
        if (refusal.isEmpty()) {
            QVERIFY(taken);
            QCOMPARE(now.toString(), typed);
            return;
        }
        QVERIFY(!taken);
        QCOMPARE(env->prompt().lastText(), refusal);
        // Refused: the cell still holds the seeded 0.9, compared at two decimals as "0.90".
        QCOMPARE(now.toString(2), QStringLiteral("0.90"));
    }

    void modelContract()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::Batch);
        // The tester watches every signal the model emits through the selector change, the insert,
        // the edit, the delete, the save and the requery below. It reports any broken model rule
        // as a QtTest failure.
        QAbstractItemModelTester tester(
            e.window->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // "A%" lets beforeInsert allow the insert.
        e.side->setCurrentIndex(1);
        QVERIFY(e.window->insertRow() >= 0);
        QVERIFY(type(e.window, e.window->model()->rowCount() - 1, QStringLiteral("BM"),
            QStringLiteral("A3")));
        e.window->setCurrentRow(0);
        QVERIFY(e.window->deleteCurrentRow());
        QVERIFY(e.window->save());
        QVERIFY(e.window->requery());
    }

    void hooks()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::Batch);
        EditorWindow *w = e.window;
        // The veto adds nothing.
        QCOMPARE(w->insertRow(), -1);
        QCOMPARE(w->model()->rowCount(), 4);
        QCOMPARE(e.log, QStringList { QStringLiteral("beforeInsert") });
        e.side->setCurrentIndex(1);
        QCOMPARE(shownCodes(w), (QStringList { QStringLiteral("A1"), QStringLiteral("A2") }));
        e.log.clear();
        // Under "A%" the list holds A1 and A2 at rows 0 and 1, so the new row is appended at 2.
        const int row = w->insertRow();
        QCOMPARE(row, 2);
        QCOMPARE(w->model()->value(row, QStringLiteral("BZ")).toString(), QStringLiteral("新"));
        QCOMPARE(
            e.log, (QStringList { QStringLiteral("beforeInsert"), QStringLiteral("initRow") }));
        // Typed codes: a refused one and an empty one keep the cell; a good one runs the
        // code hook before the edit hook.
        e.log.clear();
        QVERIFY(!type(w, row, QStringLiteral("BM"), QStringLiteral("X9")));
        // Blanks count as no code and are refused like a vetoed one. " A3 " below is trimmed to
        // "A3".
        QVERIFY(!type(w, row, QStringLiteral("BM"), QStringLiteral("  ")));
        QVERIFY(w->model()->codeOf(row).isEmpty());
        QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral(" A3 ")));
        QCOMPARE(w->model()->codeOf(row), QStringLiteral("A3"));
        QCOMPARE(w->model()->value(row, QStringLiteral("DW")).toString(), QStringLiteral("reset"));
        QCOMPARE(e.log, (QStringList { QStringLiteral("code A3"), QStringLiteral("edit BM") }));
        // Code assigned from code runs the code hook, not the edit hook.
        e.log.clear();
        // Row 0 is A1 (ordered by bm), so after the save no A1 remains and A0 carries DW =
        // "reset".
        QVERIFY(w->model()->setValue(0, QStringLiteral("BM"), QStringLiteral("A0")));
        QCOMPARE(e.log, QStringList { QStringLiteral("code A0") });
        // The delete veto keeps the row.
        w->setCurrentRow(w->model()->findCode(QStringLiteral("A2")));
        QVERIFY(!w->deleteCurrentRow());
        QVERIFY(w->model()->findCode(QStringLiteral("A2")) >= 0);
        QVERIFY(w->save());
        QCOMPARE(Db::scalar(QStringLiteral("select DW from BM_KH where BM = 'A0'")).toString(),
            QStringLiteral("reset"));
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from BM_KH where BM = 'A1'")).toInt(), 0);
    }

    void sideSelectorAsksBeforeDroppingChanges()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::Batch);
        const int countedAtOpen = e.counted;
        QCOMPARE(countedAtOpen, 1);
        e.side->setCurrentIndex(1);
        QCOMPARE(e.counted, 2);
        QVERIFY(type(e.window, 0, QStringLiteral("MC"), QStringLiteral("改")));
        // Queued answer to the discard question. Cancel makes requery fail and keeps the typed
        // name in the model.
        env->prompt().answers << Prompt::Answer::Cancel;
        QVERIFY(!e.window->requery());
        QCOMPARE(
            e.window->model()->value(0, QStringLiteral("MC")).toString(), QStringLiteral("改"));
        // Yes saves the pending edit before the switch to "B%", so A1's new name is stored and
        // nothing is left unsaved.
        env->prompt().answers << Prompt::Answer::Yes;
        e.side->setCurrentIndex(2);
        QCOMPARE(shownCodes(e.window), QStringList { QStringLiteral("B1") });
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_KH where BM = 'A1'")).toString(),
            QStringLiteral("改"));
        QVERIFY(!e.window->isUnsaved());
    }

    void perRowEditorPostsBeforeRequery()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::PerRow);
        QVERIFY(type(e.window, e.window->model()->findCode(QStringLiteral("A1")),
            QStringLiteral("MC"), QStringLiteral("改")));
        env->prompt().messages.clear();
        // Row by row, the edit was already written when the row was left, so switching shows no
        // question.
        e.side->setCurrentIndex(2);
        QVERIFY(env->prompt().messages.isEmpty());
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_KH where BM = 'A1'")).toString(),
            QStringLiteral("改"));
    }

    void protectedValuesFromCodeAreNothingToSave()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::Batch);
        // LJXF is a protected column: a value set from code shows in the model but is not a change
        // to save.
        QVERIFY(e.window->model()->setValue(0, QStringLiteral("LJXF"), 12.5));
        QCOMPARE(e.window->model()->value(0, QStringLiteral("LJXF")).toDouble(), 12.5);
        QVERIFY(!e.window->model()->hasPendingChanges());
        QVERIFY(!e.window->isUnsaved());
    }

    // A row deleted on another PC while the list is open: the change of it fails loudly and
    // nothing of the save lands.
    void changeOfARowGoneElsewhereFails()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::Batch);
        EditorModel *m = e.window->model();
        QVERIFY(type(e.window, m->findCode(QStringLiteral("A1")), QStringLiteral("MC"),
            QStringLiteral("改一")));
        QVERIFY(type(e.window, m->findCode(QStringLiteral("B1")), QStringLiteral("MC"),
            QStringLiteral("改二")));
        // Removes B1 behind the open list, so the batch save's update of B1 finds no row.
        QVERIFY(Db::exec(QStringLiteral("delete from BM_KH where BM = 'B1'")));
        QVERIFY(!e.window->save());
        QVERIFY(env->prompt().saw(QStringLiteral("“B1”已被删除或修改")));
        // A1's edit from the same batch was not stored either: the save lands whole or not at all.
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_KH where BM = 'A1'")).toString(),
            QStringLiteral("阿里"));
        // Deleting it in the list too lets the rest be saved.
        e.window->setCurrentRow(m->findCode(QStringLiteral("B1")));
        QVERIFY(e.window->deleteCurrentRow());
        QVERIFY(e.window->save());
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_KH where BM = 'A1'")).toString(),
            QStringLiteral("改一"));
    }

    void insertShowsTheNewRowWhateverTheFilter()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::Batch);
        e.side->setCurrentIndex(1);
        // The filter narrows "A%" to A1; insertRow must clear it so the new row is visible and
        // current.
        e.window->filterBox()->setText(QStringLiteral("A1"));
        QCOMPARE(shownCodes(e.window).size(), 1);
        const int row = e.window->insertRow();
        QVERIFY(e.window->filterBox()->text().isEmpty());
        QCOMPARE(e.window->currentRow(), row);
    }

    void pinyin_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("answer");
        // Batch keeps the new initials in the model until a save. PerRow writes them at once.
        // Answering No changes neither.
        QTest::addColumn<QString>("stored"); // JP of A2 in the table right after
        QTest::addColumn<QString>("shown");
        QTest::newRow("batch waits for the save")
            << int(EditorTable::SaveMode::Batch) << int(Prompt::Answer::Yes) << ""
            << "AHSX";
        QTest::newRow("row by row writes each row")
            << int(EditorTable::SaveMode::PerRow) << int(Prompt::Answer::Yes) << "AHSX"
            << "AHSX";
        QTest::newRow("no changes nothing")
            << int(EditorTable::SaveMode::Batch) << int(Prompt::Answer::No) << ""
            << "";
    }

    void pinyin()
    {
        QFETCH(int, mode);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode(mode));
        // Queued before the click, because the confirmation is asked during it.
        env->prompt().answers << Prompt::Answer(answer);
        click(e.window, "SpeedButton2");
        QVERIFY(env->prompt().saw(QStringLiteral("您确定要重新生成简拼吗？")));
        QCOMPARE(env->prompt().messages.first().buttons, Prompt::YesNo);
        const int row = e.window->model()->findCode(QStringLiteral("A2"));
        QCOMPARE(e.window->model()->value(row, QStringLiteral("JP")).toString(), shown);
        QCOMPARE(
            Db::scalar(QStringLiteral("select JP from BM_KH where BM = 'A2'")).toString(), stored);
        if (answer == int(Prompt::Answer::Yes))
            QCOMPARE(e.window->currentRow(), 0);
    }

    // Only the rows the filter shows take new initials; a hidden row keeps what it has, and
    // every editor shows the progress window while it works.
    void pinyinRewritesOnlyTheShownRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("batch") << int(EditorTable::SaveMode::Batch);
        QTest::newRow("row by row") << int(EditorTable::SaveMode::PerRow);
    }
    void pinyinRewritesOnlyTheShownRows()
    {
        QFETCH(int, mode);
        QVERIFY(start());
        // Marks B1, which the filter below hides, so its untouched initials can be told from new
        // ones.
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set JP = 'MINE' where BM = 'B1'")));
        Editor e;
        makeEditor(e, EditorTable::SaveMode(mode));
        e.window->filterBox()->setText(QStringLiteral("A"));
        QCOMPARE(shownCodes(e.window).size(), 2);
        auto *bar = progressWindow()->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        QVERIFY(bar);
        // Set to 0 beforehand, so a maximum of 2 afterwards shows the progress window was set up
        // for exactly the two shown rows.
        bar->setMaximum(0);
        env->prompt().answers << Prompt::Answer::Yes;
        click(e.window, "SpeedButton2");
        QCOMPARE(bar->maximum(), 2);
        EditorModel *m = e.window->model();
        QCOMPARE(m->value(m->findCode(QStringLiteral("A2")), QStringLiteral("JP")).toString(),
            QStringLiteral("AHSX"));
        QCOMPARE(m->value(m->findCode(QStringLiteral("B1")), QStringLiteral("JP")).toString(),
            QStringLiteral("MINE"));
        QVERIFY(e.window->save());
        QCOMPARE(Db::scalar(QStringLiteral("select JP from BM_KH where BM = 'B1'")).toString(),
            QStringLiteral("MINE"));
        QCOMPARE(Db::scalar(QStringLiteral("select JP from BM_KH where BM = 'A2'")).toString(),
            QStringLiteral("AHSX"));
    }

    // After 「+」 the new row starts in its first column, not where the last row's cursor was.
    void newRowStartsInItsFirstColumn()
    {
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode::Batch);
        EditorWindow *w = e.window;
        e.side->setCurrentIndex(1);
        // Puts the cursor on A2's name column, away from the first column, before the insert.
        w->grid()->setCurrentIndex(cell(w, w->model()->findCode(QStringLiteral("A2")), QStringLiteral("MC")));
        click(w, "nbInsert");
        const QModelIndex current = w->grid()->currentIndex();
        // The grid shows rows through its dataSet proxy; mapping back to the source gives the
        // model row, which must be the appended one.
        QCOMPARE(w->grid()->dataSet()->mapToSource(current).row(), w->model()->rowCount() - 1);
        // logicalIndex(0) is the column shown first, so the current column must be at visual
        // position 0 whatever the column order.
        QCOMPARE(w->grid()->horizontalHeader()->visualIndex(current.column()),
            w->grid()->horizontalHeader()->visualIndex(w->grid()->horizontalHeader()->logicalIndex(0)));
    }

    // A row without a code is reported as such, never as a repeated code.
    void emptyCodesAreNamedAsEmpty_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("code"); // typed into the new rows
        QTest::newRow("batch, one row") << int(EditorTable::SaveMode::Batch) << 1 << "";
        QTest::newRow("batch, two rows") << int(EditorTable::SaveMode::Batch) << 2 << "";
        QTest::newRow("batch, blanks") << int(EditorTable::SaveMode::Batch) << 2 << "  ";
        QTest::newRow("row by row") << int(EditorTable::SaveMode::PerRow) << 1 << "";
    }
    void emptyCodesAreNamedAsEmpty()
    {
        QFETCH(int, mode);
        QFETCH(int, rows);
        QFETCH(QString, code);
        QVERIFY(start());
        Editor e;
        makeEditor(e, EditorTable::SaveMode(mode));
        e.side->setCurrentIndex(1);
        for (int i = 0; i < rows; ++i) {
            const int row = e.window->insertRow();
            QVERIFY(row >= 0);
            // Not checked: an empty or blank code is refused and the cell stays empty, which is
            // the state under test.
            type(e.window, row, QStringLiteral("BM"), code);
            QVERIFY(type(e.window, row, QStringLiteral("MC"), QStringLiteral("无编码")));
        }
        env->prompt().messages.clear();
        // Its result is not checked. What matters is the message: it must call the codes empty and
        // not treat the empty codes as repeats of each other.
        e.window->save();
        QVERIFY(!env->prompt().messages.isEmpty());
        QVERIFY2(!env->prompt().lastText().contains(QStringLiteral("重复")), qPrintable(env->prompt().lastText()));
        QVERIFY2(env->prompt().lastText().contains(QStringLiteral("编码为空")), qPrintable(env->prompt().lastText()));
    }

    // Row by row, the initials land in one transaction: one refused row leaves every row as
    // it was, and the user is told.
    void pinyinFailureWritesNothing()
    {
        QVERIFY(start());
        // Makes SQLite abort any change of B1's initials, so regeneration fails partway through.
        QVERIFY(Db::exec(QStringLiteral(
            "create trigger refuse_b1 before update of JP on BM_KH when NEW.BM = 'B1' "
            "begin select raise(abort, 'refused'); end")));
        Editor e;
        makeEditor(e, EditorTable::SaveMode::PerRow);
        env->prompt().answers << Prompt::Answer::Yes;
        click(e.window, "SpeedButton2");
        QVERIFY(env->prompt().saw(QStringLiteral("生成简拼失败：")));
        // Neither A1 nor A2 kept initials in the table, and the model row for A2 was put back to
        // empty too.
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from BM_KH where JP <> ''")).toInt(), 0);
        const int row = e.window->model()->findCode(QStringLiteral("A2"));
        QCOMPARE(e.window->model()->value(row, QStringLiteral("JP")).toString(), QString());
    }
};

QTEST_MAIN(TstEditorWindow)
#include "tst_editorwindow.moc"
