/*
 * Drives the member-level window, opened from menu code CD_KHJB, the way a user would, with a
 * fresh environment for each test function. startMainWindow fills env and form, open returns the
 * editor, and type, click and close act on its grid and buttons. The tests check the two-level
 * column titles and that assigning a code sets the discount back to 1.0, on SQLite and on
 * Postgres. They also check that closing with an unsaved new level asks first and writes nothing
 * when the answer is No.
 */
#include "database.h"
#include "editortest.h"
#include "mainwindowfixture.h"
#include "programwindows.h"

#include <QtTest>

using namespace EditorTest;

// The member-level editor: two-level titles, ZK reset when a code is assigned, batch save
// and the close question.
class TstLevelEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Set by startMainWindow in each test and released in cleanup: the window first, then the
    // environment it was started in.
    std::unique_ptr<MainWindow> form;

private Q_SLOTS:
    // Registers the program's windows once, before any test opens a menu code.
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        // The window goes before env so it never outlives the environment it was opened in.
        form.reset();
        env.reset();
    }

    void opensWithTitles()
    {
        QVERIFY(startMainWindow(env, form));
        EditorWindow *w = open(QStringLiteral("CD_KHJB"), form.get());
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TBM_KHJB"));
        QCOMPARE(w->windowTitle(), QStringLiteral("会员级别"));
        // Reads a field's horizontal header from the grid's data set. A newline in the text splits
        // the group title above from the column title below.
        const auto title = [w](const char *f) {
            return w->grid()
                ->dataSet()
                ->headerData(w->model()->fieldIndex(QLatin1String(f)), Qt::Horizontal)
                .toString();
        };
        QCOMPARE(title("QJF"), QStringLiteral("积分区间\n最低积分"));
        QCOMPARE(title("ZJF"), QStringLiteral("积分区间\n最高积分"));
        QCOMPARE(title("ZK"), QStringLiteral("折扣率（%）"));
        // No filter box; the navigator moves.
        QVERIFY(!w->filterBox()->isVisibleTo(w));
        QVERIFY(w->findChild<QAbstractButton *>(QStringLiteral("nbLast"))->isVisibleTo(w));
        QVERIFY(w->findChild<QAbstractButton *>(QStringLiteral("SpeedButton4"))->isVisibleTo(w));
    }

    void codeAssignedResetsDiscount_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("existing"); // change the code of the seeded level or type a new one
        // One pair of rows per backend. "new level" works on an inserted row, "changed code" on
        // the seeded level 02.
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *b = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s new level", b) << backend << false;
            QTest::addRow("%s changed code", b) << backend << true;
        }
    }

    void codeAssignedResetsDiscount()
    {
        QFETCH(int, backend);
        QFETCH(bool, existing);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        // Seeds level 02 with a discount of 0.85, so a reset to 1.0 can be told apart from the
        // stored value.
        QVERIFY(Db::exec(QStringLiteral(
            "insert into BM_KHJB (BM, MC, ZK, QJF, ZJF) values ('02', '金卡', 0.85, 1000, 0)")));
        EditorWindow *w = open(QStringLiteral("CD_KHJB"), form.get());
        int row = w->model()->findCode(QStringLiteral("02"));
        // A new level starts with a null discount and is given 0.5. Either way the row holds a
        // discount other than 1.0 before its code is typed.
        if (!existing) {
            click(w, "nbInsert");
            row = w->model()->rowCount() - 1;
            QVERIFY(w->model()->value(row, QStringLiteral("ZK")).isNull());
            QVERIFY(type(w, row, QStringLiteral("ZK"), 0.5));
        }
        // Only the inserted row leaves the window unsaved; the seeded level is still untouched
        // here.
        QVERIFY(w->isUnsaved() == !existing);
        QVERIFY(type(w, row, QStringLiteral("BM"), QStringLiteral("03")));
        // Typing code 03 turns the discount into 1.0, whether it held 0.85 or 0.5.
        QCOMPARE(w->model()->value(row, QStringLiteral("ZK")).toDouble(), 1.0);
        QVERIFY(w->isUnsaved());
        // The discount can be set again after the code.
        QVERIFY(type(w, row, QStringLiteral("ZK"), 0.9));
        QVERIFY(type(w, row, QStringLiteral("MC"), QStringLiteral("银卡")));
        QVERIFY(w->save());
        QCOMPARE(
            Db::scalar(QStringLiteral("select ZK from BM_KHJB where BM = '03'")).toDouble(), 0.9);
        // Renaming 02 to 03 leaves no 02 behind. A new level leaves the seeded 02 in place.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_KHJB where BM = '02'")).toInt(),
            existing ? 0 : 1);
    }

    void addingALevelAsksOnClose()
    {
        QVERIFY(startMainWindow(env, form));
        EditorWindow *w = open(QStringLiteral("CD_KHJB"), form.get());
        click(w, "nbInsert");
        QVERIFY(type(w, w->model()->rowCount() - 1, QStringLiteral("BM"), QStringLiteral("09")));
        // Queued before close so the save question finds it. No closes the window without writing
        // the new row.
        env->prompt().answers << Prompt::Answer::No;
        QVERIFY(EditorTest::close(w));
        QVERIFY(env->prompt().saw(QStringLiteral("当前还没有保存，是否现在保存？")));
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from BM_KHJB where BM = '09'")).toInt(), 0);
    }
};

QTEST_MAIN(TstLevelEditor)
#include "tst_leveleditor.moc"
