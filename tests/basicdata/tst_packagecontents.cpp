/*
 * GUI tests for the package contents window, opened from a full main window by its menu key
 * CD_TXMX. start builds the main window, seeds two packages in BM_TXLB and two goods in BM_SP, and
 * opens the window. Each test then picks a package and adds lines by double-click, by typed code
 * or through the goods chooser hook. Saved lines land in BM_TX with LB set to the package code,
 * and lines() reads them back from the database rather than the model. Other tests cover the
 * network edition's goods list being read again after a pause, and an older BM_TX gaining line ids
 * when the database is opened.
 */
#include "database.h"
#include "editortest.h"
#include "listrest.h"
#include "mainwindowfixture.h"
#include "packagecontentswindow.h"
#include "programwindows.h"
#include "schema.h"
#include "sqlresultmodel.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QtTest>

using namespace EditorTest;

// The package contents: choosing a package, lines from a double-click or a typed code, footer
// sums, unsaved lines dropped on switching, equal lines told apart, the save failure text.
class TstPackageContents : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Declared after env, so even without cleanup the window goes before the database it uses.
    std::unique_ptr<MainWindow> form;

    // Returns nullptr when the main window, a seed insert or the open fails, or when the opened
    // widget is not a PackageContentsWindow, so each caller only has to check the result.
    PackageContentsWindow *start(int backend = TestEnv::SQLite)
    {
        if (!startMainWindow(env, form, TestEnv::Backend(backend)))
            return nullptr;
        const QStringList setup = {
            QStringLiteral("insert into BM_TXLB (BM, MC) values ('T1', '早餐套餐')"),
            QStringLiteral("insert into BM_TXLB (BM, MC) values ('T2', '午餐套餐')"),
            QStringLiteral("insert into BM_SP (BM, MC, LSJ) values ('G1', '牛奶', 12.5)"),
            QStringLiteral("insert into BM_SP (BM, MC, LSJ) values ('G2', '面包', 3)"),
        };
        for (const QString &sql : setup) {
            if (!Db::exec(sql))
                return nullptr;
        }
        return qobject_cast<PackageContentsWindow *>(open(QStringLiteral("CD_TXMX"), form.get()));
    }
    // The grid must be shown: scrollTo brings the row into view so that visualRect gives a point
    // inside the viewport. A code that is not listed fails the test.
    static void doubleClickGoods(PackageContentsWindow *w, const QString &code)
    {
        DataGrid *goods = w->goodsGrid();
        const int column = DataSetInfo::fieldIndex(goods->dataSet(), QStringLiteral("BM"));
        for (int r = 0; r < goods->dataSet()->rowCount(); ++r) {
            const QModelIndex i = goods->dataSet()->index(r, column);
            if (i.data(Qt::EditRole).toString() == code) {
                goods->scrollTo(i);
                const QRect rect = goods->visualRect(i);
                // The view takes a double-click only on the row its last press was on.
                QTest::mouseClick(goods->viewport(), Qt::LeftButton, {}, rect.center());
                QTest::mouseDClick(goods->viewport(), Qt::LeftButton, {}, rect.center());
                return;
            }
        }
        QFAIL("goods not listed");
    }
    // Counts stored lines for a package; unsaved rows in the model are not counted.
    static int lines(const QString &package)
    {
        return Db::scalar(QStringLiteral("select count(*) from BM_TX where LB = ?"), { package })
            .toInt();
    }

private Q_SLOTS:
    void initTestCase() { ProgramWindows::install(); }
    // The main window is freed before the test environment, so windows still using the database go
    // first.
    void cleanup()
    {
        form.reset();
        env.reset();
    }

    // The package box holds the two seeded packages with none chosen, so it shows its placeholder.
    // The model starts with no rows.
    void opens()
    {
        PackageContentsWindow *w = start();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TBM_TX"));
        QCOMPARE(w->windowTitle(), QStringLiteral("套系明细"));
        QComboBox *box = w->findChild<QComboBox *>(QStringLiteral("xztx"));
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->placeholderText(), QStringLiteral("请选择套系"));
        QCOMPARE(w->model()->rowCount(), 0);
        // Without a package nothing can be added.
        click(w, "nbInsert");
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请选择套系"));
        QCOMPARE(w->model()->rowCount(), 0);
    }

    void doubleClickAddsALine_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }

    // The form is shown and exposed because doubleClickGoods clicks real viewport positions.
    void doubleClickAddsALine()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        PackageContentsWindow *w = start(backend);
        QVERIFY(w);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(w->choosePackage(QStringLiteral("早餐套餐")));
        doubleClickGoods(w, QStringLiteral("G1"));
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(w->model()->value(0, QStringLiteral("BM")).toString(), QStringLiteral("G1"));
        QCOMPARE(w->model()->value(0, QStringLiteral("MC")).toString(), QStringLiteral("牛奶"));
        QCOMPARE(w->model()->value(0, QStringLiteral("SL")).toDouble(), 1.0);
        QCOMPARE(w->model()->value(0, QStringLiteral("DJ")).toDouble(), 12.5);
        QCOMPARE(w->model()->value(0, QStringLiteral("LB")).toString(), QStringLiteral("T1"));
        // Both can be edited before saving.
        QVERIFY(type(w, 0, QStringLiteral("SL"), 2));
        QVERIFY(type(w, 0, QStringLiteral("DJ"), 11.8));
        doubleClickGoods(w, QStringLiteral("G2"));
        // The footers sum the rows: quantity 2 + 1 = 3.00, and price 11.8 + 3 = 14.80, both shown
        // with two decimals.
        QCOMPARE(w->grid()->footerText(w->model()->fieldIndex(QStringLiteral("SL"))),
            QStringLiteral("3.00"));
        QCOMPARE(w->grid()->footerText(w->model()->fieldIndex(QStringLiteral("DJ"))),
            QStringLiteral("14.80"));
        // A typed goods code fills the line too; an unknown one is refused.
        click(w, "nbInsert");
        // The inserted row is the last one, and it already carries the chosen package T1 before
        // any code is typed.
        const int typed = w->model()->rowCount() - 1;
        QCOMPARE(w->model()->value(typed, QStringLiteral("LB")).toString(), QStringLiteral("T1"));
        QVERIFY(!type(w, typed, QStringLiteral("BM"), QStringLiteral("NOPE")));
        QVERIFY(type(w, typed, QStringLiteral("BM"), QStringLiteral("G2")));
        QCOMPARE(w->model()->value(typed, QStringLiteral("MC")).toString(), QStringLiteral("面包"));

        QVERIFY(w->save());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        // Three lines are stored: G1 and G2 from double-clicks, and the typed G2.
        QCOMPARE(lines(QStringLiteral("T1")), 3);
        QCOMPARE(
            Db::scalar(QStringLiteral("select DJ from BM_TX where BM = 'G1'")).toDouble(), 11.8);
        QCOMPARE(
            Db::scalar(QStringLiteral("select SL from BM_TX where BM = 'G1'")).toDouble(), 2.0);
    }

    // The network edition: the goods list rests until its server transaction goes while another
    // PC deletes a goods shown. Scrolled on, the list is read again from the top, shows every
    // goods once and says so.
    void restedGoodsListReadAgainSaysSo()
    {
        // Needs PostgreSQL. The 300 ms rest object lives for the whole test, and 600 goods make
        // sure the list is only partly read at first.
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        const ShortListRest rest(std::chrono::milliseconds(300));
        QVERIFY(startMainWindow(env, form, TestEnv::Postgres));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC) select 'G' || lpad(n::text, "
                                        "4, '0'), '饼干' from generate_series(1, 600) n")));
        auto *w
            = qobject_cast<PackageContentsWindow *>(open(QStringLiteral("CD_TXMX"), form.get()));
        QVERIFY(w);
        QAbstractItemModel *goods = w->goodsGrid()->dataSet();
        QTRY_VERIFY(goods->rowCount() > 0);
        QVERIFY(goods->rowCount() < 600);
        auto *notice = w->findChild<QLabel *>(QStringLiteral("ListNotice"));
        QVERIFY(notice);
        QVERIFY(notice->isHidden());
        // Polls for up to five seconds until no session on this database is idle in a transaction,
        // so the list's server transaction is gone before the row is deleted.
        QTRY_COMPARE_WITH_TIMEOUT(
            Db::scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = "
                                      "current_database() and state = 'idle in transaction'"))
                .toInt(),
            0, 5000);
        QVERIFY(Db::exec(QStringLiteral("delete from BM_SP where BM = 'G0001'")));

        const int column = DataSetInfo::fieldIndex(goods, QStringLiteral("BM"));
        // Collects codes as a set, so a size equal to rowCount means no code is listed twice.
        const auto codes = [&] {
            QSet<QString> seen;
            for (int r = 0; r < goods->rowCount(); ++r)
                seen.insert(goods->index(r, column).data(Qt::EditRole).toString());
            return seen;
        };
        QScrollBar *bar = w->goodsGrid()->verticalScrollBar();
        // Fetches every remaining chunk, then scrolls to the end. This is the reading after the
        // deletion that the checks below test.
        while (goods->canFetchMore({}))
            goods->fetchMore({});
        bar->setValue(bar->maximum());
        // 600 seeded goods minus the deleted G0001 leaves 599.
        QCOMPARE(goods->rowCount(), 599);
        QCOMPARE(codes().size(), 599);
        QVERIFY(!codes().contains(QStringLiteral("G0001")));
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), QStringLiteral("查看期间数据有变动，列表已从头重新读取。"));
    }

    // T1 starts with one stored G2 line. G1 is then added without saving, so the switch back shows
    // whether unsaved lines survive.
    void switchingPackagesDropsUnsavedLines()
    {
        PackageContentsWindow *w = start();
        QVERIFY(w);
        QVERIFY(Db::exec(QStringLiteral(
            "insert into BM_TX (BM, MC, SL, DJ, LB) values ('G2', '面包', 1, 3, 'T1')")));
        QVERIFY(w->choosePackage(QStringLiteral("早餐套餐")));
        QCOMPARE(w->model()->rowCount(), 1);
        QVERIFY(w->addGoodsByCode(QStringLiteral("G1")) >= 0);
        QCOMPARE(w->model()->rowCount(), 2);
        // Messages are cleared first, so the check below sees only what the package switch shows.
        env->prompt().messages.clear();
        QVERIFY(w->choosePackage(QStringLiteral("午餐套餐")));
        QVERIFY(env->prompt().messages.isEmpty()); // no question
        QCOMPARE(w->model()->rowCount(), 0);
        QVERIFY(w->choosePackage(QStringLiteral("早餐套餐")));
        QCOMPARE(shownCodes(w), QStringList { QStringLiteral("G2") });
        // Closing with unsaved lines asks nothing and keeps nothing.
        QVERIFY(w->addGoodsByCode(QStringLiteral("G1")) >= 0);
        QVERIFY(EditorTest::close(w));
        QVERIFY(env->prompt().messages.isEmpty());
        QCOMPARE(lines(QStringLiteral("T1")), 1);
    }

    void equalLinesAreDeletedOneAtATime_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }

    // Two identical stored lines, so updates and deletes must reach one row, not every row that
    // matches.
    void equalLinesAreDeletedOneAtATime()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        PackageContentsWindow *w = start(backend);
        QVERIFY(w);
        for (int i = 0; i < 2; ++i)
            QVERIFY(Db::exec(QStringLiteral(
                "insert into BM_TX (BM, MC, SL, DJ, LB) values ('G1', '牛奶', 1, 12.5, 'T1')")));
        QVERIFY(w->choosePackage(QStringLiteral("早餐套餐")));
        QCOMPARE(w->model()->rowCount(), 2);
        // Editing one of two equal lines changes only that one.
        QVERIFY(type(w, 1, QStringLiteral("SL"), 4));
        QVERIFY(w->save());
        // A total of 1 + 4 = 5 shows only the edited line changed.
        QCOMPARE(Db::scalar(QStringLiteral("select sum(SL) from BM_TX where LB = 'T1'")).toDouble(),
            5.0);
        // After the save, row 0 is the unchanged line, so the one left over keeps quantity 4.
        w->setCurrentRow(0);
        click(w, "nbDelete");
        QVERIFY(w->save());
        QCOMPARE(lines(QStringLiteral("T1")), 1);
        QCOMPARE(
            Db::scalar(QStringLiteral("select SL from BM_TX where LB = 'T1'")).toDouble(), 4.0);
        w->setCurrentRow(0);
        click(w, "nbDelete");
        QVERIFY(w->save());
        QCOMPARE(lines(QStringLiteral("T1")), 0);
    }

    void longGoodsNameIsKept()
    {
        PackageContentsWindow *w = start();
        QVERIFY(w);
        const QString name
            = QString(90, QChar(0x725B)); // 90 characters, as wide as BM_SP.MC allows
        QVERIFY(Db::exec(QStringLiteral("update BM_SP set MC = ? where BM = 'G1'"), { name }));
        QVERIFY(w->choosePackage(QStringLiteral("早餐套餐")));
        QVERIFY(w->addGoodsByCode(QStringLiteral("G1")) >= 0);
        QVERIFY(w->save());
        QCOMPARE(
            Db::scalar(QStringLiteral("select MC from BM_TX where BM = 'G1'")).toString().size(),
            name.size());
    }

    void olderDatabaseGetsLineIds_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }

    // A database made before the lines had ids gets them when it is opened; equal lines stay
    // two lines.
    void olderDatabaseGetsLineIds()
    {
        // A local env shadows the member one, so this test's database lives only inside it. The
        // table is remade without an ID column, with its LB index, and the version is set back to
        // 2 before the database is closed and opened again.
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec(QStringLiteral("DROP TABLE BM_TX")));
        QVERIFY(Db::exec(QStringLiteral("CREATE TABLE BM_TX (BM VARCHAR(50), MC VARCHAR(100), "
                                        "SL NUMERIC(18,2), DJ NUMERIC(18,2), LB VARCHAR(50))")));
        QVERIFY(Db::exec(QStringLiteral("CREATE INDEX IX_BM_TX_1 ON BM_TX (LB)")));
        for (int i = 0; i < 2; ++i)
            QVERIFY(Db::exec(QStringLiteral(
                "insert into BM_TX (BM, MC, SL, DJ, LB) values ('G1', '牛奶', 1, 12.5, 'T1')")));
        QVERIFY(Db::exec(QStringLiteral("UPDATE GG_VERSION SET VERSION = 2")));
        const DbTarget target = Db::currentTarget();
        Db::close();
        QString error;
        QVERIFY2(Db::open(target, &error), qPrintable(error));
        QCOMPARE(Db::schemaVersion(Db::main()), schema::currentVersion);
        // Two distinct ids show that the two equal rows each got their own id.
        QCOMPARE(Db::scalar(QStringLiteral("select count(distinct ID) from BM_TX where LB = 'T1'"))
                     .toInt(),
            2);
        // This insert gives no ID, so a third distinct id shows that new rows get one by default.
        QVERIFY(Db::exec(QStringLiteral(
            "insert into BM_TX (BM, MC, SL, DJ, LB) values ('G2', 'x', 1, 1, 'T1')")));
        QCOMPARE(Db::scalar(QStringLiteral("select count(distinct ID) from BM_TX")).toInt(), 3);
    }

    void goodsChooserAddsTheChosenGoods()
    {
        // The chooser hook is static and returns G2 for any parent. It is cleared again before the
        // checks, so later tests get the default chooser.
        PackageContentsWindow::setGoodsChooser([](QWidget *) { return QStringLiteral("G2"); });
        PackageContentsWindow *w = start();
        QVERIFY(w);
        QVERIFY(w->choosePackage(QStringLiteral("午餐套餐")));
        click(w, "BitBtnSP");
        PackageContentsWindow::setGoodsChooser({});
        QCOMPARE(shownCodes(w), QStringList { QStringLiteral("G2") });
        QCOMPARE(w->model()->value(0, QStringLiteral("LB")).toString(), QStringLiteral("T2"));
    }
};

QTEST_MAIN(TstPackageContents)
#include "tst_packagecontents.moc"
