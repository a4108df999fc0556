/*
 * GUI tests for the points change window. For one member it shows the stored total (ZJF), redeemed
 * (DXJF) and remaining (SYJF) points beside editable new values X_ZJF, X_DXJF and X_SYJF. Leaving
 * a field recomputes the others so that remaining equals total minus redeemed, and a save refuses
 * values that break this or that are not numbers. A successful save writes a JF_XG record under
 * the window's bill number, updates BM_KH, emits pointsChanged and closes the window. A save is
 * refused, and the window reloaded, when the stored points moved after they were shown. init fixes
 * the clock and cleanup resets it, so bill numbers and dates are predictable. A sale posted from
 * another connection (OtherPc, on its own thread) checks that the save waits for a locked member
 * row.
 */
#include "../core/otherpc.h"

#include "billno.h"
#include "clock.h"
#include "database.h"
#include "member.h"
#include "pointschangewindow.h"
#include "testenv.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <atomic>

// The points change window: the three new values kept consistent as fields are left, the
// JF_XG record and the member row written together, the number used up on close, and a sale
// posting to the same member in between never lost.
class tst_PointsChangeWindow : public QObject
{
    Q_OBJECT

private:
    static QLineEdit *edit(QWidget &w, const QString &name)
    {
        auto *e = w.findChild<QLineEdit *>(name);
        Q_ASSERT(e);
        return e;
    }
    static void click(QWidget &w, const char *name)
    {
        w.findChild<QPushButton *>(QLatin1String(name))->click();
    }
    // Binds a point value as a Decimal rather than a double. Callers pass only valid literals,
    // since the parse result is used without a check.
    static QVariant number(const char *text)
    {
        return Decimal::parse(QString::fromLatin1(text))->toVariant();
    }
    // Every member goes to warehouse 001 with the same name, which the saved JF_XG record is
    // checked against.
    static void addMember(const QString &code, const char *zjf, const char *dxjf, const char *syjf)
    {
        QString err;
        QVERIFY2(
            Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM, ZJF, DXJF, SYJF) "
                                    "values (?, ?, '001', ?, ?, ?)"),
                { code, QStringLiteral("张三"), number(zjf), number(dxjf), number(syjf) }, &err),
            qPrintable(err));
    }
    // Reads the stored points back as Decimal text, or an empty list when the member is missing,
    // so the checks do not depend on the backend's numeric types.
    static QStringList points(const QString &code)
    {
        QSqlQuery q
            = Db::query(QStringLiteral("select ZJF, DXJF, SYJF from BM_KH where BM = ?"), { code });
        if (!q.next())
            return {};
        return { Decimal::fromVariant(q.value(0)).toString(),
            Decimal::fromVariant(q.value(1)).toString(),
            Decimal::fromVariant(q.value(2)).toString() };
    }
    static int changeRecords()
    {
        return Db::scalar(QStringLiteral("select count(*) from JF_XG")).toInt();
    }
    // Opens the window for the member and waits until it shows the member's points.
    static void open(PointsChangeWindow &w)
    {
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(edit(w, QStringLiteral("KHBM"))->text(), w.memberCode());
    }
    // In the order total, redeemed, remaining, matching the expected lists in the tests.
    static QStringList newValues(PointsChangeWindow &w)
    {
        return { edit(w, QStringLiteral("X_ZJF"))->text(),
            edit(w, QStringLiteral("X_DXJF"))->text(), edit(w, QStringLiteral("X_SYJF"))->text() };
    }

private Q_SLOTS:
    // Every test sees the same day, so the bill number and RQ are known in advance.
    void init() { Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 30))); }
    void cleanup() { Clock::reset(); }
    void opensWithTheMembersPoints();
    void leavingAField_data();
    void leavingAField();
    void inconsistentValuesAreRefused();
    void clearAndSave_data();
    void clearAndSave();
    void pointsCompareAsDecimals();
    void listThatFailsToReadAgainIsNoFailedChange();
    void numberIsUsedUpOnClose();
    void changeInBetweenIsNotOverwritten_data();
    void changeInBetweenIsNotOverwritten();
    void raceWithASalePostingOnTwoConnections();
    void numberTakenMeanwhileMovesOn_data();
    void numberTakenMeanwhileMovesOn();
};

void tst_PointsChangeWindow::opensWithTheMembersPoints()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    PointsChangeWindow w(QStringLiteral("M1"));
    QCOMPARE(w.objectName(), QStringLiteral("TJFXG"));
    QCOMPARE(w.windowTitle(), QStringLiteral("积分修改"));
    QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
    open(w);
    QCOMPARE(edit(w, QStringLiteral("KHMC"))->text(), QStringLiteral("张三"));
    QCOMPARE(edit(w, QStringLiteral("ZJF"))->text(), QStringLiteral("100"));
    QCOMPARE(edit(w, QStringLiteral("DXJF"))->text(), QStringLiteral("30"));
    QCOMPARE(edit(w, QStringLiteral("SYJF"))->text(), QStringLiteral("70"));
    QCOMPARE(newValues(w), (QStringList { "100", "30", "70" }));
    QVERIFY(edit(w, QStringLiteral("X_ZJF"))->hasFocus());
    QCOMPARE(w.findChild<QDateEdit *>(QStringLiteral("RQ"))->date(), QDate(2026, 12, 14));
    // The first number of the fixed day for JFXG, with "000" and sequence 1, because no other
    // window took one before.
    QCOMPARE(edit(w, QStringLiteral("Edit_ID"))->text(),
        BillNumbers::longNumber(QDate(2026, 12, 14), QStringLiteral("000"), 1));
    QVERIFY(!edit(w, QStringLiteral("Edit_ID"))->isVisible());
    w.close();
}

// Traces with stored 100/30/70: a total of 150 gives 150 − 30 = 120 remaining, and 100.5 gives
// 70.5. A total that is not a number leaves the others alone. An emptied redeemed field gets back
// its old 30. Redeemed 40 gives 100 − 40 = 60. Remaining 50 gives redeemed 100 − 50 = 50. An
// emptied remaining gives 100 − 30 = 70. Remaining −20 gives redeemed 100 + 20 = 120, with no
// clamping.
void tst_PointsChangeWindow::leavingAField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("new total 150 gives 120 remaining")
        << "X_ZJF"
        << "150" << QStringList { "150", "30", "120" };
    QTest::newRow("decimal total") << "X_ZJF"
                                   << "100.5" << QStringList { "100.5", "30", "70.5" };
    QTest::newRow("total that is no number leaves the rest")
        << "X_ZJF"
        << "abc" << QStringList { "abc", "30", "70" };
    QTest::newRow("emptied redeemed gets the old 30 back")
        << "X_DXJF"
        << "" << QStringList { "100", "30", "70" };
    QTest::newRow("redeemed 40 gives 60 remaining") << "X_DXJF"
                                                    << "40" << QStringList { "100", "40", "60" };
    QTest::newRow("remaining 50 gives 50 redeemed") << "X_SYJF"
                                                    << "50" << QStringList { "100", "50", "50" };
    QTest::newRow("emptied remaining is total minus redeemed")
        << "X_SYJF"
        << "" << QStringList { "100", "30", "70" };
    QTest::newRow("negative remaining is taken as typed")
        << "X_SYJF"
        << "-20" << QStringList { "100", "120", "-20" };
}

void tst_PointsChangeWindow::leavingAField()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    PointsChangeWindow w(QStringLiteral("M1"));
    open(w);
    QLineEdit *e = edit(w, field);
    e->setFocus(Qt::OtherFocusReason);
    // Focus can arrive late, so the test waits for it; otherwise the focus move below would not
    // count as leaving this field.
    QTRY_VERIFY(e->hasFocus());
    e->setText(typed);
    // Leave it for the field that is not it.
    edit(w, field == QLatin1String("X_ZJF") ? QStringLiteral("X_DXJF") : QStringLiteral("X_ZJF"))
        ->setFocus(Qt::TabFocusReason);
    QCOMPARE(newValues(w), after);
    w.close();
}

void tst_PointsChangeWindow::inconsistentValuesAreRefused()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    PointsChangeWindow w(QStringLiteral("M1"));
    open(w);
    // setText alone does not leave the field, so nothing is recomputed and 100 − 30 = 70 against
    // 60 reaches the save check.
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("60"));
    click(w, "BitBtn2");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("总积分减去兑现积分应该等于剩余积分！"));
    QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    QVERIFY(w.isVisible());
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "100", "30", "70" }));
    QCOMPARE(changeRecords(), 0);

    // A remaining value that is not a number is refused by name, before the sum is checked.
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("七十"));
    click(w, "BitBtn2");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("剩余积分“七十”不是有效的数字！"));
    QCOMPARE(changeRecords(), 0);
    w.close();
}

void tst_PointsChangeWindow::clearAndSave_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_PointsChangeWindow::clearAndSave()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    // Held in a QPointer because a successful save closes the window and frees it; the pointer
    // turns null.
    QPointer<PointsChangeWindow> w = new PointsChangeWindow(QStringLiteral("M1"));
    QSignalSpy changed(w.data(), &PointsChangeWindow::pointsChanged);
    open(*w);
    // The number is read before saving, since the window is gone afterwards.
    const QString number = w->billNumber();
    click(*w, "BitBtn1"); // 清空积分
    QCOMPARE(newValues(*w), (QStringList { "0", "0", "0" }));
    click(*w, "BitBtn2");

    QCOMPARE(env.prompt().lastText(), QStringLiteral("修改成功！"));
    QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("M1"));
    QTRY_VERIFY(!w); // freed on close
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "0", "0", "0" }));

    // The single JF_XG record holds the bill number, the day, the member's code and name, then the
    // old and new points in that order.
    QSqlQuery r = Db::query(QStringLiteral("select ID, RQ, KHBM, KHMC, ZJF, DXJF, SYJF, X_ZJF, "
                                           "X_DXJF, X_SYJF from JF_XG"));
    QVERIFY(r.next());
    QCOMPARE(r.value(0).toString(), number);
    QCOMPARE(r.value(1).toDate(), QDate(2026, 12, 14));
    QCOMPARE(r.value(2).toString(), QStringLiteral("M1"));
    QCOMPARE(r.value(3).toString(), QStringLiteral("张三"));
    QStringList values;
    for (int i = 4; i < 10; ++i)
        values << Decimal::fromVariant(r.value(i)).toString();
    QCOMPARE(values, (QStringList { "100", "30", "70", "0", "0", "0" }));
    QVERIFY(!r.next());
}

void tst_PointsChangeWindow::pointsCompareAsDecimals()
{
    // 100.1 - 30.2 is 69.89999999999999 in floating point: the values must still count as
    // consistent and as unchanged since they were shown.
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Stored 100.1/30.2/69.9, then new 100.3 and 70.1: 100.3 − 30.2 = 70.1 exactly as decimals.
    addMember(QStringLiteral("M1"), "100.1", "30.2", "69.9");
    PointsChangeWindow w(QStringLiteral("M1"));
    open(w);
    edit(w, QStringLiteral("X_ZJF"))->setText(QStringLiteral("100.3"));
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("70.1"));
    click(w, "BitBtn2");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("修改成功！"));
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "100.3", "30.2", "70.1" }));
}

void tst_PointsChangeWindow::listThatFailsToReadAgainIsNoFailedChange()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    QPointer<PointsChangeWindow> w = new PointsChangeWindow(QStringLiteral("M1"));
    // A stand-in member list whose reading fails after the change is committed.
    connect(w.data(), &PointsChangeWindow::pointsChanged, this, [] {
        ShowMsg(QStringLiteral("会员列表读取失败"), QStringLiteral("提示"), Prompt::Icon::Warning);
    });
    open(*w);
    click(*w, "BitBtn1");
    click(*w, "BitBtn2");
    QStringList texts;
    for (const auto &m : env.prompt().messages)
        texts << m.text;
    QCOMPARE(texts, (QStringList { "修改成功！", "会员列表读取失败" }));
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "0", "0", "0" }));
    QCOMPARE(changeRecords(), 1);
    QTRY_VERIFY(!w);
}

void tst_PointsChangeWindow::numberIsUsedUpOnClose()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    QString first;
    {
        PointsChangeWindow w(QStringLiteral("M1"));
        open(w);
        first = w.billNumber();
        // Quits without saving; closing alone must use the shown number up.
        click(w, "BitBtn3"); // 退 出 without saving
    }
    QCOMPARE(changeRecords(), 0);
    // NextBillNumber only looks ahead: the next window is expected to get the same sequence 2.
    const QString next = NextBillNumber(QStringLiteral("JFXG"));
    QVERIFY(next != first);
    QCOMPARE(next, BillNumbers::longNumber(QDate(2026, 12, 14), QStringLiteral("000"), 2));

    // A window that goes with its owner uses its number up too.
    {
        // Only the owner is held. When it is destroyed at the end of the block it deletes the
        // window, and that close must use number 2 up, so 3 is next.
        auto owner = std::make_unique<QWidget>();
        auto *w = new PointsChangeWindow(QStringLiteral("M1"), owner.get());
        open(*w);
        QCOMPARE(w->billNumber(), next);
    }
    QCOMPARE(NextBillNumber(QStringLiteral("JFXG")),
        BillNumbers::longNumber(QDate(2026, 12, 14), QStringLiteral("000"), 3));
}

void tst_PointsChangeWindow::numberTakenMeanwhileMovesOn_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_PointsChangeWindow::numberTakenMeanwhileMovesOn()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    PointsChangeWindow w(QStringLiteral("M1"));
    open(w);
    // Another PC of the same user saves a change under the number this window shows.
    const QString shown = w.billNumber();
    QVERIFY(Db::exec(QStringLiteral("insert into JF_XG (ID, KHBM) values (?, 'M9')"), { shown }));
    // 200 − 30 = 170 keeps the values consistent, so only the taken number stands in the way.
    edit(w, QStringLiteral("X_ZJF"))->setText(QStringLiteral("200"));
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("170"));
    click(w, "BitBtn2");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("修改成功！"));
    // The record that took the number is left untouched, and the change goes under sequence 2.
    QCOMPARE(
        Db::scalar(QStringLiteral("select KHBM from JF_XG where ID = ?"), { shown }).toString(),
        QStringLiteral("M9"));
    const QString next = BillNumbers::longNumber(QDate(2026, 12, 14), QStringLiteral("000"), 2);
    QCOMPARE(
        Db::scalar(QStringLiteral("select X_ZJF from JF_XG where ID = ?"), { next }).toInt(), 200);
}

void tst_PointsChangeWindow::changeInBetweenIsNotOverwritten_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_PointsChangeWindow::changeInBetweenIsNotOverwritten()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    PointsChangeWindow w(QStringLiteral("M1"));
    open(w);
    edit(w, QStringLiteral("X_ZJF"))->setText(QStringLiteral("200"));
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("170"));
    // A sale is audited for the member while the window is open.
    QString error;
    // The posting adds 12 to the total and the remaining points, giving 112/30/82, after the
    // window showed 100/30/70.
    QVERIFY2(UpdateMemberAccount(QStringLiteral("M1"), true, Decimal(50), Decimal(0), Decimal(0),
                 Decimal(12), &error),
        qPrintable(error));
    click(w, "BitBtn2");

    // The save finds the stored points moved since they were shown: nothing is written and the
    // window stays open.
    QVERIFY(env.prompt().lastText().contains(QStringLiteral("本次修改没有保存")));
    QVERIFY(w.isVisible());
    QCOMPARE(changeRecords(), 0);
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "112", "30", "82" }));
    // The window now shows what the member has, ready for the change to be typed again.
    QCOMPARE(edit(w, QStringLiteral("ZJF"))->text(), QStringLiteral("112"));
    QCOMPARE(newValues(w), (QStringList { "112", "30", "82" }));
    // Typing the same change again against the reloaded values succeeds, because 200 − 30 = 170.
    edit(w, QStringLiteral("X_ZJF"))->setText(QStringLiteral("200"));
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("170"));
    click(w, "BitBtn2");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("修改成功！"));
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "200", "30", "170" }));
}

// Needs a PostgreSQL server, because the test relies on a second connection blocking on the member
// row.
void tst_PointsChangeWindow::raceWithASalePostingOnTwoConnections()
{
    if (!TestEnv::postgresAvailable())
        QSKIP("no PostgreSQL test server (BRELNO_TEST_PG)");
    TestEnv env(TestEnv::Postgres);
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("M1"), "100", "30", "70");
    PointsChangeWindow w(QStringLiteral("M1"));
    open(w);
    // The total stays 100, so 100 − 0 = 100 is consistent and only the moved points can refuse the
    // save.
    edit(w, QStringLiteral("X_DXJF"))->setText(QStringLiteral("0"));
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("100"));

    // Another PC audits a sale of the member and holds its transaction while the change is
    // saved here: the save waits for it, then finds the points moved and writes nothing.
    std::atomic<bool> posted { false };
    bool otherOk = false;
    QString otherError;
    // The sale adds 20 to the total and the remaining points, taking them to 120 and 90, and holds
    // the transaction for 300 ms before committing.
    OtherPc other(QStringLiteral("pc2"), env.target(), [&](QSqlDatabase pc2) {
        TransactionGuard tx(pc2);
        otherOk = UpdateMemberAccount(pc2, QStringLiteral("M1"), true, Decimal(80), Decimal(0),
            Decimal(0), Decimal(20), &otherError);
        posted = true;
        QThread::msleep(300); // the change below is now waiting for the row
        otherOk = otherOk && tx.commit();
    });
    QTRY_VERIFY(posted);
    // The save starts only once the posting holds the row.
    click(w, "BitBtn2");
    other.join();
    QVERIFY2(other.connectError().isEmpty(), qPrintable(other.connectError()));
    QVERIFY2(otherOk, qPrintable(otherError));

    QVERIFY(env.prompt().lastText().contains(QStringLiteral("本次修改没有保存")));
    QCOMPARE(changeRecords(), 0);
    // The sale's 20 points are there: nothing was lost.
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "120", "30", "90" }));

    // A change saved first and a sale after it: the sale adds to the changed points.
    edit(w, QStringLiteral("X_DXJF"))->setText(QStringLiteral("0"));
    edit(w, QStringLiteral("X_SYJF"))->setText(QStringLiteral("120"));
    click(w, "BitBtn2");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("修改成功！"));
    // A later sale adds 5 to the saved 120/0/120, giving 125/0/125.
    OtherPc after(QStringLiteral("pc3"), env.target(), [&](QSqlDatabase pc3) {
        otherOk = UpdateMemberAccount(pc3, QStringLiteral("M1"), true, Decimal(10), Decimal(0),
            Decimal(0), Decimal(5), &otherError);
    });
    after.join();
    QVERIFY2(otherOk, qPrintable(otherError));
    QCOMPARE(points(QStringLiteral("M1")), (QStringList { "125", "0", "125" }));
}

QTEST_MAIN(tst_PointsChangeWindow)
#include "tst_pointschangewindow.moc"
