/*
 * Checks the points-exchange bill both from its window and through the posting engine, on SQLite
 * and on Postgres unless the skip macro drops that row. Tests seed member K1 and gifts G1 and G2
 * with addMemberAndGifts, open the CD_DXJF window into env and form, and set the member and lines
 * through the helpers. They then press the window's buttons and read BM_KH, BM_JFSP, DJF_ZB and
 * DJF_MX by SQL to see what moved. Some tests write bills straight into the tables and post them
 * without a window. Started with --worker, the same executable confirms one bill and exits;
 * twoPcsOneMember runs two such workers at once against one member.
 */
#include "actions.h"
#include "billtest.h"
#include "database.h"
#include "datagrid.h"
#include "editormodel.h"
#include "giftpicker.h"
#include "mainwindowfixture.h"
#include "pointsexchangerules.h"
#include "pointsexchangewindow.h"
#include "posting.h"
#include "programwindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>

// The points exchange through its window on both databases, and two PCs exchanging for one
// member at once. The same executable is the worker:
//   tst_pointsexchange --worker TARGET ID START_MS   confirms exchange bill ID at START_MS

using BillTest::child;

namespace {

// Worker mode: argv[1] is "--worker", argv[2] the target, argv[3] the bill ID and argv[4] the
// start time in milliseconds since the epoch. It exits with 2 when an argument is missing and 1
// when the database cannot be opened. Otherwise the exit code is whatever BillTest::auditAt
// returns for confirming that bill with the points-exchange posting rule. twoPcsOneMember judges a
// worker by its standard output, not by this code.
int runWorker(int argc, char **argv)
{
    // A core application without widgets is enough here, since the worker only posts; main builds
    // a QApplication only for the test run.
    QCoreApplication app(argc, argv);
    if (argc < 5)
        return 2;
    if (!BillTest::openWorkerDatabase(argv))
        return 1;
    // toLongLong gives 0 for text that is not a number, so a malformed start time still reaches
    // auditAt.
    return BillTest::auditAt(PointsExchange::postingRule(), QString::fromLocal8Bit(argv[3]),
        QByteArray(argv[4]).toLongLong());
}

// Reads one scalar and always formats it with two decimals, so checks compare against text such as
// "100.00" whatever numeric type the backend returns.
QString value(const QString &sql)
{
    return Decimal::fromVariant(Db::scalar(sql)).toString(2);
}

// A member K1 with `points` remaining (and as many earned), gifts G1 (100 points) and G2 (30).
void addMemberAndGifts(int points)
{
    // ZJF (earned) and SYJF (remaining) both start at points and DXJF (redeemed) at 0, which keeps
    // SYJF = ZJF - DXJF until a test rewrites one of them.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZJF, SYJF, DXJF, CKBM) values "
                                    "('K1', '张三', ?, ?, 0, '001')"),
        { points, points }));
    // G1 has 5 in stock at 100 points a unit and G2 has 1 at 30. The later stock checks, such as
    // 5.00 going to 4.00 and 1.00 going to -4.00, start from these figures.
    QVERIFY(
        Db::exec(QStringLiteral("insert into BM_JFSP (BM, MC, DW, KCSL, JF) values "
                                "('G1', '保温杯', '个', 5, 100), ('G2', '毛巾', '条', 1, 30)")));
}

} // namespace

// Window tests get env and form from openWindow, while the direct posting tests build their own
// local TestEnv. cleanup destroys env and form after every test, so no window outlives its test.
class tst_PointsExchange : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // The main window that bill windows open in; the gift picker is looked up among its children.
    std::unique_ptr<MainWindow> form;

    // Opens the points-exchange bill CD_DXJF on the chosen backend, creating env and form through
    // BillTest::openBill. Callers check the returned pointer before using it.
    PointsExchangeWindow *openWindow(int backend)
    {
        auto *w = BillTest::openBill<PointsExchangeWindow>(
            env, form, QStringLiteral("CD_DXJF"), TestEnv::Backend(backend));
        return w;
    }
    // Typing the code alone is not enough. partyCodeLeft runs what leaving the field does, after
    // which TYE shows K1's remaining points, as threshold checks.
    void setMember(PointsExchangeWindow *w)
    {
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
        w->partyCodeLeft();
    }
    // A gift code typed into a new line's code cell, then its quantity.
    void addLine(PointsExchangeWindow *w, const QString &code, const QString &quantity = {})
    {
        BillLinesModel *lines = w->bill()->lines();
        // appendLine returns the new row, and it becomes the current line so the edits below go to
        // it.
        const int row = w->bill()->appendLine();
        w->setCurrentLine(row);
        lines->setData(lines->index(row, lines->fieldIndex(QStringLiteral("SPBM"))), code);
        // An unknown code removes the line (the "an unknown code" row expects 0 lines), so the
        // quantity is written only while the row still exists. An empty quantity leaves whatever
        // the code gave the line, which is one unit in lineFill's first row.
        if (!quantity.isEmpty() && row < w->bill()->lineCount())
            lines->setData(lines->index(row, lines->fieldIndex(QStringLiteral("SL"))), quantity);
        // postLine commits the line's edits; the tests read the header's BCJF total after this.
        w->bill()->postLine();
    }

    // A bill for the member with an empty line, and the gift picker opened from it for that
    // line; the line's row.
    int openGiftPicker(PointsExchangeWindow **w, GiftPicker **picker)
    {
        *w = openWindow(TestEnv::SQLite);
        // Returns -1 with *picker untouched when the window does not open. Callers start the
        // picker at nullptr, so QVERIFY(picker) then fails.
        if (!*w)
            return -1;
        // 500 points cover any single gift the picker tests pick.
        addMemberAndGifts(500);
        setMember(*w);
        // An empty line for the picker to fill; its row is returned so the tests can read what the
        // pick wrote.
        const int row = (*w)->bill()->appendLine();
        (*w)->setCurrentLine(row);
        (*w)->showGoodsPicker();
        *picker = form->findChild<GiftPicker *>(QStringLiteral("TXZJFSP"));
        return row;
    }

private slots:
    // Runs once for the whole test case, before the first window is opened.
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        // Queues two Yes answers for prompts that come while the window is torn down. form is
        // reset before env, so the window goes before the environment it was opened in.
        if (env)
            env->prompt().answers = { Prompt::Answer::Yes, Prompt::Answer::Yes };
        form.reset();
        env.reset();
    }

    // Each row types one code and quantity into a fresh line. lines is the expected line count,
    // points is both the BCJF total and the YS text, and message is the last prompt text, which is
    // not checked when empty.
    void lineFill_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("message");
        // With no quantity, the gift comes in at one unit: 1 x 100 = 100.00.
        QTest::newRow("a gift: one unit at its points") << "G1"
                                                        << "" << 1 << "100.00"
                                                        << "";
        QTest::newRow("three units") << "G1"
                                     << "3" << 1 << "300.00"
                                     << "";
        QTest::newRow("two units") << "G1"
                                   << "2" << 1 << "200.00"
                                   << "";
        // The lower-case "g2" finds G2, and 2 x 30 = 60.00.
        QTest::newRow("found by code whatever its letter case") << "g2"
                                                                << "2" << 1 << "60.00"
                                                                << "";
        // Said, and the line goes.
        QTest::newRow("an unknown code") << "NONE"
                                         << "" << 0 << "0.00" << PointsExchange::unknownGift;
        // Said, and the line keeps its quantity.
        QTest::newRow("a quantity of 0") << "G1"
                                         << "0" << 1 << "100.00"
                                         << "“数量”必须大于0，请重新输入！";
        QTest::newRow("a negative quantity") << "G1"
                                             << "-2" << 1 << "100.00"
                                             << "“数量”必须大于0，请重新输入！";
        // A single space counts as no quantity and is refused like 0 and -2. In all three rows the
        // line stays at one unit, so BCJF stays 100.00.
        QTest::newRow("an emptied quantity") << "G1"
                                             << " " << 1 << "100.00"
                                             << "“数量”必须大于0，请重新输入！";
    }
    void lineFill()
    {
        QFETCH(QString, code);
        QFETCH(QString, quantity);
        QFETCH(int, lines);
        QFETCH(QString, points);
        QFETCH(QString, message);
        auto *w = openWindow(TestEnv::SQLite);
        QVERIFY(w);
        addMemberAndGifts(500);
        setMember(w);
        addLine(w, code, quantity);
        // Posted events are delivered before anything is read, so whatever the edits queued
        // through the event loop has run before the line count and totals are taken.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(w->bill()->lineCount(), lines);
        QCOMPARE(w->bill()->headerDecimal(QStringLiteral("BCJF")).toString(2), points);
        // YS must show the same two-decimal figure as BCJF.
        QCOMPARE(child<QLineEdit>(w, "YS")->text(), points);
        // An empty message means the row expects no particular prompt.
        if (!message.isEmpty())
            QCOMPARE(env->prompt().lastText(), message);
    }

    // The gift picker stays beside the bill and hands the picked gift to the current line.
    void giftPickerFillsTheLine()
    {
        PointsExchangeWindow *w = nullptr;
        GiftPicker *picker = nullptr;
        const int row = openGiftPicker(&w, &picker);
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        // Non-modal, so the bill stays usable while the picker is shown.
        QVERIFY(!picker->isModal());
        // Filtering on G2's name puts it in row 0 of the grid, which is then selected and picked.
        picker->setFilterText(QStringLiteral("毛巾"));
        picker->grid()->selectRow(0);
        picker->pick();
        // Picking hides the picker and writes the code into the row the picker was opened for. One
        // unit of G2 gives a BCJF of 30.00.
        QVERIFY(!picker->isVisible());
        QCOMPARE(w->bill()->line(row, QStringLiteral("SPBM")).toString(), QStringLiteral("G2"));
        QCOMPARE(
            w->bill()->headerDecimal(QStringLiteral("BCJF")).toString(2), QStringLiteral("30.00"));
    }

    // The picker edits the gifts as the gift list does: insert, save, delete, typed values
    // checked; a gift added there is picked at once.
    void giftPickerEditsTheList()
    {
        PointsExchangeWindow *w = nullptr;
        GiftPicker *picker = nullptr;
        const int row = openGiftPicker(&w, &picker);
        QVERIFY(picker);
        QCOMPARE(picker->windowTitle(), QStringLiteral("积分兑换商品选择"));
        EditorModel *gifts = picker->model();
        // The picker's model holds the two seeded gifts.
        QCOMPARE(gifts->rowCount(), 2);
        // cell maps a row number and a column name to a model index for setData.
        auto cell = [&](int r, const char *field) {
            return gifts->index(r, gifts->fieldIndex(QString::fromLatin1(field)));
        };

        // Inserted at the end and saved.
        child<QToolButton>(picker, "nbInsert")->click();
        // The inserted row is row 2, after G1 and G2.
        QCOMPARE(gifts->rowCount(), 3);
        QVERIFY(gifts->setData(cell(2, "BM"), QStringLiteral("G3")));
        QVERIFY(gifts->setData(cell(2, "MC"), QStringLiteral("雨伞")));
        QVERIFY(gifts->setData(cell(2, "KCSL"), QStringLiteral("4")));
        QVERIFY(gifts->setData(cell(2, "JF"), QStringLiteral("50")));
        // Negative points per unit are refused; the cell keeps its value.
        QVERIFY(!gifts->setData(cell(2, "JF"), QStringLiteral("-50")));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("“所需积分”不能为负数，请重新输入！"));
        QCOMPARE(Decimal::fromVariant(gifts->value(2, QStringLiteral("JF"))).toString(2),
            QStringLiteral("50.00"));
        // SpeedButton1 saves the model; the new row is then in BM_JFSP with JF 50.00.
        child<QToolButton>(picker, "SpeedButton1")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(value(QStringLiteral("select JF from BM_JFSP where BM = 'G3'")),
            QStringLiteral("50.00"));

        // A second gift of the same code is not stored.
        child<QToolButton>(picker, "nbInsert")->click();
        // Row 3 first gets a free code and then G3 again, so the save meets a duplicate of the row
        // just stored.
        QVERIFY(gifts->setData(cell(3, "BM"), QStringLiteral("G4")));
        QVERIFY(gifts->setData(cell(3, "MC"), QStringLiteral("水杯")));
        QVERIFY(gifts->setData(cell(3, "BM"), QStringLiteral("G3")));
        child<QToolButton>(picker, "SpeedButton1")->click();
        QCOMPARE(env->prompt().lastText(), EditorMessages::duplicateCode());
        // Still three rows, so the save stored nothing.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_JFSP")).toInt(), 3);
        // Back to G4, in the model only; it reaches the table when row 3 is left below.
        QVERIFY(gifts->setData(cell(3, "BM"), QStringLiteral("G4")));

        // Deleted from the table at once, without a question.
        const int before = int(env->prompt().messages.size());
        // Selecting row 0 (G1) leaves row 3, which writes G4 to the table. The delete then removes
        // G1 from BM_JFSP straight away.
        picker->setCurrentRow(0);
        child<QToolButton>(picker, "nbDelete")->click();
        QCOMPARE(int(env->prompt().messages.size()), before);
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from BM_JFSP where BM = 'G1'")).toInt(), 0);
        // Leaving the row wrote the corrected one.
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from BM_JFSP where BM = 'G4'")).toInt(), 1);

        // The new gift is picked into the bill's line.
        picker->setFilterText(QStringLiteral("雨伞"));
        picker->grid()->selectRow(0);
        picker->pick();
        QVERIFY(!picker->isVisible());
        QCOMPARE(w->bill()->line(row, QStringLiteral("SPBM")).toString(), QStringLiteral("G3"));
        QCOMPARE(
            w->bill()->headerDecimal(QStringLiteral("BCJF")).toString(2), QStringLiteral("50.00"));

        // Shown again, it leaves with Esc and picks nothing.
        w->showGoodsPicker();
        QVERIFY(picker->isVisible());
        // Esc closes without picking, so the line keeps G3.
        QTest::keyClick(picker, Qt::Key_Escape);
        QVERIFY(!picker->isVisible());
        QCOMPARE(w->bill()->line(row, QStringLiteral("SPBM")).toString(), QStringLiteral("G3"));
    }

    // 250 points against 200 are refused, against 250 confirmed; confirm, cancel and confirm
    // again equal one confirm.
    void threshold_data()
    {
        // addBackendColumn supplies the int backend column the test fetches; each case runs once
        // per backend.
        TestEnv::addBackendColumn();
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("confirmed");
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            // The lines come to 250 points. Against 200 remaining the confirm is refused, and
            // against exactly 250 it passes, so equal points are enough.
            QTest::addRow("%s, 250 against 200", db) << backend << 200 << false;
            QTest::addRow("%s, 250 against 250", db) << backend << 250 << true;
        }
    }
    void threshold()
    {
        QFETCH(int, backend);
        QFETCH(int, remaining);
        QFETCH(bool, confirmed);
        // Skips the row when its database is not available.
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow(backend);
        QVERIFY(w);
        addMemberAndGifts(remaining);
        setMember(w);
        // After setMember, TYE shows the remaining points with two decimals, such as 200.00.
        QCOMPARE(
            child<QLineEdit>(w, "TYE")->text(), QString::number(remaining) + QStringLiteral(".00"));
        // Two G1 and five G2: 2 x 100 + 5 x 30 = 350, above both remaining figures.
        addLine(w, QStringLiteral("G1"), QStringLiteral("2"));
        addLine(w, QStringLiteral("G2"), QStringLiteral("5.0"));
        QCOMPARE(
            w->bill()->headerDecimal(QStringLiteral("BCJF")).toString(2), QStringLiteral("350.00"));
        // One cup less: 100 + 5 x 30 = 250.
        BillLinesModel *lines = w->bill()->lines();
        // Row 1's quantity "5.0" is set again as plain "5", and row 0 drops from 2 to 1. setData
        // on the lines model must accept both.
        QVERIFY(lines->setData(
            lines->index(1, lines->fieldIndex(QStringLiteral("SL"))), QStringLiteral("5")));
        QVERIFY(lines->setData(
            lines->index(0, lines->fieldIndex(QStringLiteral("SL"))), QStringLiteral("1")));
        w->bill()->postLine();
        QCOMPARE(
            w->bill()->headerDecimal(QStringLiteral("BCJF")).toString(2), QStringLiteral("250.00"));
        // BitBtn_sh confirms the bill.
        child<QPushButton>(w, "BitBtn_sh")->click();
        // member reads one column of K1 and gift reads the stock of one gift, both with two
        // decimals.
        auto member = [](const char *column) {
            return value(
                QStringLiteral("select %1 from BM_KH where BM = 'K1'").arg(QLatin1String(column)));
        };
        auto gift = [](const char *code) {
            return value(QStringLiteral("select KCSL from BM_JFSP where BM = '%1'")
                             .arg(QLatin1String(code)));
        };
        // left is the starting remaining and earned figure as two-decimal text.
        const QString left = QString::number(remaining) + QStringLiteral(".00");
        if (!confirmed) {
            // Said on its own, before anything is saved.
            QCOMPARE(env->prompt().lastText(), PointsExchange::notEnoughPoints);
            // The refusal comes before saving: neither DJF_ZB nor DJF_MX has a row, and the member
            // and stock are as seeded.
            QCOMPARE(Db::scalar(QStringLiteral("select count(*) from DJF_ZB")).toInt(), 0);
            QCOMPARE(Db::scalar(QStringLiteral("select count(*) from DJF_MX")).toInt(), 0);
            QVERIFY(!w->bill()->isAudited());
            QCOMPARE(member("SYJF"), left);
            QCOMPARE(member("DXJF"), QStringLiteral("0.00"));
            QCOMPARE(gift("G1"), QStringLiteral("5.00"));
            return;
        }
        // The state after confirming 250 points against 250: SYJF 250 - 250 = 0, DXJF 250 and ZJF
        // untouched; G1 5 - 1 = 4 and G2 1 - 5 = -4. It is checked after the first confirm and
        // again after the second.
        auto confirmedState = [&] {
            QCOMPARE(member("SYJF"), QStringLiteral("0.00"));
            QCOMPARE(member("DXJF"), QStringLiteral("250.00"));
            QCOMPARE(member("ZJF"), left);
            QCOMPARE(gift("G1"), QStringLiteral("4.00"));
            // Gift stock may go below zero.
            QCOMPARE(gift("G2"), QStringLiteral("-4.00"));
        };
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        confirmedState();
        // TYE follows the confirm and shows the new remaining figure.
        QCOMPARE(child<QLineEdit>(w, "TYE")->text(), QStringLiteral("0.00"));
        // SpeedButton3 deletes, which is refused for a confirmed bill.
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("当前单据已“审核”不能删除！"));
        // BitBtn_fsh cancels the confirmation and puts points and stock back to their seeded
        // figures.
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(member("SYJF"), left);
        QCOMPARE(member("DXJF"), QStringLiteral("0.00"));
        QCOMPARE(gift("G1"), QStringLiteral("5.00"));
        QCOMPARE(gift("G2"), QStringLiteral("1.00"));
        // A second confirm after the cancel must reach the same state, not twice the movement.
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        confirmedState();
    }

    // A stored bill whose line takes none or fewer than none of a gift is refused by the
    // confirmation itself: no points come back and no gift goes into stock.
    void quantityAboveZeroToConfirm_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("quantity");
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s, -2 cups", db) << backend << "-2";
            QTest::addRow("%s, no cup", db) << backend << "0";
        }
    }
    void quantityAboveZeroToConfirm()
    {
        QFETCH(int, backend);
        QFETCH(QString, quantity);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow(backend);
        QVERIFY(w);
        addMemberAndGifts(100);
        // The parse result is dereferenced unchecked; the data rows only give "0" and "-2".
        const Decimal sl = *Decimal::parse(quantity);
        // Bill D9 is written straight into the tables, unconfirmed (SH 'F'), with BCJF = quantity
        // x 100: 0 for no cup and -200 for -2 cups. Neither total exceeds the 100 points K1 has,
        // so the refusal has to come from the quantity check.
        QVERIFY(Db::exec(QStringLiteral("insert into DJF_ZB (ID, KHBM, KH, BCJF, ZSL, SH) "
                                        "values ('D9', 'K1', '张三', ?, ?, 'F')"),
            { (sl * Decimal(100)).toVariant(), sl.toVariant() }));
        QVERIFY(Db::exec(QStringLiteral("insert into DJF_MX (ID, DJXH, SPBM, SPMC, DW, SL, JF) "
                                        "values ('D9', 1, 'G1', '保温杯', '个', ?, ?)"),
            { sl.toVariant(), (sl * Decimal(100)).toVariant() }));
        // Putting D9 into Edit_id selects the stored bill; the member is then set and the bill
        // confirmed.
        child<QLineEdit>(w, "Edit_id")->setText(QStringLiteral("D9"));
        setMember(w);
        child<QPushButton>(w, "BitBtn_sh")->click();
        // On failure, QVERIFY2 prints the prompt actually shown.
        QVERIFY2(env->prompt().lastText().contains(QStringLiteral("“数量”必须大于0")),
            qPrintable(env->prompt().lastText()));
        QVERIFY(!w->bill()->isAudited());
        // Nothing moved: remaining, redeemed and stock are as seeded, and D9 is still unconfirmed.
        QCOMPARE(value(QStringLiteral("select SYJF from BM_KH where BM = 'K1'")),
            QStringLiteral("100.00"));
        QCOMPARE(value(QStringLiteral("select DXJF from BM_KH where BM = 'K1'")),
            QStringLiteral("0.00"));
        QCOMPARE(value(QStringLiteral("select KCSL from BM_JFSP where BM = 'G1'")),
            QStringLiteral("5.00"));
        QCOMPARE(Db::scalar(QStringLiteral("select SH from DJF_ZB where ID = 'D9'")).toString(),
            QStringLiteral("F"));
    }

    // A bill stored with a total that is not its lines' (only a bill written outside the
    // window is) moves the points of its lines, as its gifts move by its lines' quantities.
    void pointsComeFromTheLines_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("header"); // BCJF as stored; the line is 3 cups, 300 points
        QTest::addColumn<int>("remaining");
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            // With total 0 and 500 left, the bill passes on the lines' 300. With total 0 and 250
            // left, it is refused although the stored total would fit. With total 900 and 500
            // left, it passes although the stored total would not.
            QTest::addRow("%s, total 0, 500 left", db) << backend << 0 << 500;
            QTest::addRow("%s, total 0, 250 left", db) << backend << 0 << 250;
            QTest::addRow("%s, total 900, 500 left", db) << backend << 900 << 500;
        }
    }
    void pointsComeFromTheLines()
    {
        QFETCH(int, backend);
        QFETCH(int, header);
        QFETCH(int, remaining);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        // No window here: the bill is posted straight through Posting::post on a local TestEnv.
        TestEnv e { TestEnv::Backend(backend) };
        QVERIFY2(e.ok(), qPrintable(e.error()));
        addMemberAndGifts(remaining);
        // The header's ZSL of 3 matches the line; only BCJF disagrees with the line's JF of 300.
        QVERIFY(Db::exec(QStringLiteral("insert into DJF_ZB (ID, KHBM, KH, BCJF, ZSL, SH) "
                                        "values ('D9', 'K1', '张三', ?, 3, 'F')"),
            { header }));
        QVERIFY(Db::exec(QStringLiteral("insert into DJF_MX (ID, DJXH, SPBM, SPMC, DW, SL, JF) "
                                        "values ('D9', 1, 'G1', '保温杯', '个', 3, 300)")));
        const auto member = [](const char *column) {
            return value(
                QStringLiteral("select %1 from BM_KH where BM = 'K1'").arg(QLatin1String(column)));
        };
        const auto cups
            = [] { return value(QStringLiteral("select KCSL from BM_JFSP where BM = 'G1'")); };
        const QString all = QString::number(remaining) + QStringLiteral(".00");
        // Audits with the points-exchange rule and default options.
        Posting::Result r = Posting::post(
            PointsExchange::postingRule(), QStringLiteral("D9"), Posting::Action::Audit);
        // Only the 250-left row gets here. The error is the shortage text followed by the
        // remaining figure, and nothing moves.
        if (remaining < 300) {
            QVERIFY(!r.ok);
            QCOMPARE(r.error, PointsExchange::notEnoughPoints + QStringLiteral("剩余积分：250.00"));
            QCOMPARE(member("SYJF"), all);
            QCOMPARE(member("DXJF"), QStringLiteral("0.00"));
            QCOMPARE(cups(), QStringLiteral("5.00"));
            QCOMPARE(Db::scalar(QStringLiteral("select SH from DJF_ZB")).toString(),
                QStringLiteral("F"));
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.error));
        // 500 - 300 = 200 left, 300 redeemed, earned 500 unchanged, and 5 - 3 = 2 cups in stock.
        QCOMPARE(member("SYJF"), QStringLiteral("200.00"));
        QCOMPARE(member("DXJF"), QStringLiteral("300.00"));
        QCOMPARE(member("ZJF"), QStringLiteral("500.00"));
        QCOMPARE(cups(), QStringLiteral("2.00"));
        // The unaudit restores remaining, redeemed and stock.
        r = Posting::post(
            PointsExchange::postingRule(), QStringLiteral("D9"), Posting::Action::Unaudit);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(member("SYJF"), QStringLiteral("500.00"));
        QCOMPARE(member("DXJF"), QStringLiteral("0.00"));
        QCOMPARE(cups(), QStringLiteral("5.00"));
    }

    // What a member has left is earned less redeemed: a remaining figure that says more
    // (written by hand before) does not pay for an exchange, and a confirmed exchange leaves
    // SYJF = ZJF - DXJF.
    void remainingIsEarnedLessRedeemed_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("earned"); // ZJF; DXJF is 80 and SYJF 500
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("redeemed"); // DXJF afterwards
        QTest::addColumn<QString>("left"); // SYJF afterwards
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            // Earned 100 less redeemed 80 leaves 20, short of G1's 100. The confirm is refused and
            // the stored SYJF of 500 is left as it was.
            QTest::addRow("%s, 20 left", db) << backend << 100
                                             << QStringLiteral("审核通过失败！")
                    + PointsExchange::notEnoughPoints + QStringLiteral("剩余积分：20.00")
                                             << "80.00"
                                             << "500.00";
            // Earned 200 less 80 leaves 120, enough for 100. DXJF becomes 180 and SYJF 200 - 180 =
            // 20, not 500 - 100.
            QTest::addRow("%s, 120 left", db)
                << backend << 200 << QStringLiteral("审核通过成功！") << "180.00"
                << "20.00";
        }
    }
    void remainingIsEarnedLessRedeemed()
    {
        QFETCH(int, backend);
        QFETCH(int, earned);
        QFETCH(QString, message);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow(backend);
        QVERIFY(w);
        addMemberAndGifts(500);
        // SYJF stays at 500 from addMemberAndGifts, now above ZJF - DXJF.
        QVERIFY(Db::exec(
            QStringLiteral("update BM_KH set ZJF = ?, DXJF = 80 where BM = 'K1'"), { earned }));
        setMember(w);
        // One G1, at 100 points.
        addLine(w, QStringLiteral("G1"));
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), message);
        // QTEST compares against the row's redeemed and left columns by name, without a QFETCH.
        QTEST(value(QStringLiteral("select DXJF from BM_KH where BM = 'K1'")), "redeemed");
        QTEST(value(QStringLiteral("select SYJF from BM_KH where BM = 'K1'")), "left");
    }

    // A gift a confirmed exchange used stays in the picker's list, so that the exchange can
    // still be cancelled; one only an unconfirmed bill names goes at once.
    void giftAConfirmedExchangeUsedStays_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("confirmed");
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s, confirmed", db) << backend << true;
            QTest::addRow("%s, not confirmed", db) << backend << false;
        }
    }
    void giftAConfirmedExchangeUsedStays()
    {
        QFETCH(int, backend);
        QFETCH(bool, confirmed);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow(backend);
        QVERIFY(w);
        addMemberAndGifts(500);
        setMember(w);
        // Two G1 on the first bill.
        addLine(w, QStringLiteral("G1"), QStringLiteral("2"));
        if (confirmed) {
            child<QPushButton>(w, "BitBtn_sh")->click();
            QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        } else {
            // When not confirmed, the bill is only saved: DJF_ZB names G1 but nothing has moved.
            QVERIFY(w->saveClicked());
        }
        // A new bill's empty line opens the picker.
        child<QToolButton>(w, "SpeedButton2")->click();
        setMember(w);
        w->setCurrentLine(w->bill()->appendLine());
        w->showGoodsPicker();
        auto *picker = form->findChild<GiftPicker *>(QStringLiteral("TXZJFSP"));
        QVERIFY(picker);
        // Makes the row with G1's code the picker's current row.
        picker->setCurrentRow(picker->model()->findCode(QStringLiteral("G1")));
        // Earlier prompts are dropped so only the delete's own prompts are counted.
        env->prompt().messages.clear();
        child<QToolButton>(picker, "nbDelete")->click();
        const int stored
            = Db::scalar(QStringLiteral("select count(*) from BM_JFSP where BM = 'G1'")).toInt();
        // When only an unconfirmed bill names it, G1 goes without any prompt.
        if (!confirmed) {
            QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
            QCOMPARE(stored, 0);
            return;
        }
        // Exactly one refusal, and G1 stays in both the table and the picker's list.
        QCOMPARE(env->prompt().messages.size(), 1);
        QCOMPARE(
            env->prompt().lastText(), QStringLiteral("当前积分商品在兑换积分单使用过，无法删除！"));
        QCOMPARE(stored, 1);
        QVERIFY(picker->model()->findCode(QStringLiteral("G1")) >= 0);
        picker->close();
        // The exchange is cancelled as it was confirmed.
        child<QLineEdit>(w, "Edit_id")
            ->setText(Db::scalar(QStringLiteral("select ID from DJF_ZB")).toString());
        QVERIFY(w->bill()->isAudited());
        // Cancelling works with G1 kept: remaining goes back to 500 and G1 stock to 5 - 2 + 2 = 5.
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(value(QStringLiteral("select SYJF from BM_KH where BM = 'K1'")),
            QStringLiteral("500.00"));
        QCOMPARE(value(QStringLiteral("select KCSL from BM_JFSP where BM = 'G1'")),
            QStringLiteral("5.00"));
    }

    // Two PCs confirm two bills of 200 points for a member with 300: one of them is refused
    // and the points never go below zero.
    void twoPcsOneMember_data()
    {
        TestEnv::addBackendColumn();
        // addBackendRows adds one row per backend.
        TestEnv::addBackendRows();
    }
    void twoPcsOneMember()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv e { TestEnv::Backend(backend) };
        QVERIFY2(e.ok(), qPrintable(e.error()));
        addMemberAndGifts(300);
        // Two unconfirmed bills of 2 G1 for 200 points each. Together, 400 exceed the member's
        // 300; one alone fits.
        for (const char *id : { "D1", "D2" }) {
            QVERIFY(Db::exec(QStringLiteral("insert into DJF_ZB (ID, KHBM, KH, BCJF, ZSL, SH) "
                                            "values (?, 'K1', '张三', 200, 2, 'F')"),
                { QString::fromLatin1(id) }));
            QVERIFY(Db::exec(QStringLiteral("insert into DJF_MX (ID, DJXH, SPBM, SPMC, SL, JF) "
                                            "values (?, 1, 'G1', '保温杯', 2, 200)"),
                { QString::fromLatin1(id) }));
        }
        // Passed to startWorker as the owner of the worker processes.
        QObject owner;
        // Four rounds of the same race, each starting from reset figures.
        for (int round = 0; round < 4; ++round) {
            // Resets to 300 remaining, none redeemed, 5 G1 in stock and both bills unconfirmed.
            // ZJF keeps its seeded 300.
            QVERIFY(Db::exec(QStringLiteral("update BM_KH set SYJF = 300, DXJF = 0")));
            QVERIFY(Db::exec(QStringLiteral("update BM_JFSP set KCSL = 5 where BM = 'G1'")));
            QVERIFY(Db::exec(QStringLiteral("update DJF_ZB set SH = 'F'")));
            // One start time, 700 ms ahead, for both workers, so they confirm at about the same
            // moment.
            const QString start = QString::number(QDateTime::currentMSecsSinceEpoch() + 700);
            QList<QProcess *> pcs;
            // Each worker confirms one bill against e.target(), this test's database.
            for (const char *id : { "D1", "D2" })
                pcs << BillTest::startWorker(
                    e.target(), { QString::fromLatin1(id), start }, &owner);
            int ok = 0;
            QString refusal;
            for (QProcess *p : pcs) {
                // The round fails if a worker runs longer than 60 seconds.
                QVERIFY(p->waitForFinished(60000));
                const QString out = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
                // A worker whose output starts with "ok" confirmed its bill; any other output is
                // kept as the refusal.
                if (out.startsWith(QLatin1String("ok")))
                    ++ok;
                else
                    refusal = out;
                // Each process is deleted once read, so the next round starts new ones.
                delete p;
            }
            // Exactly one wins: 300 - 200 = 100 left, 200 redeemed and 5 - 2 = 3 G1. The other is
            // refused for points.
            QCOMPARE(ok, 1);
            QVERIFY2(refusal.contains(PointsExchange::notEnoughPoints), qPrintable(refusal));
            QCOMPARE(value(QStringLiteral("select SYJF from BM_KH where BM = 'K1'")),
                QStringLiteral("100.00"));
            QCOMPARE(value(QStringLiteral("select DXJF from BM_KH where BM = 'K1'")),
                QStringLiteral("200.00"));
            QCOMPARE(value(QStringLiteral("select KCSL from BM_JFSP where BM = 'G1'")),
                QStringLiteral("3.00"));
        }
    }
};

int main(int argc, char **argv)
{
    // Worker mode is chosen before any application object exists; runWorker builds its own.
    if (argc > 1 && qstrcmp(argv[1], "--worker") == 0)
        return runWorker(argc, argv);
    // The tests open windows, so they need a QApplication.
    QApplication app(argc, argv);
    tst_PointsExchange test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pointsexchange.moc"
