/*
 * Tests the add-member dialog by driving its widgets, found by object name, while the dialog runs
 * modally, then checking what reached the BM_KH table and what the prompt showed. Each test builds
 * a TestEnv database, seeds rows with addMember, and hands run() a script that fills fields and
 * clicks buttons from inside the dialog's own event loop. init fixes the clock so join dates can
 * be compared exactly, and cleanup clears the customer picker and the clock so no test inherits
 * another's setup. Tests with a _data table repeat against each backend TestEnv offers, skipping
 * any that is not available.
 */
#include "addmemberdialog.h"
#include "clock.h"
#include "database.h"
#include "partypickers.h"
#include "programwindows.h"
#include "session.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <functional>

// The add-member dialog through its fields and buttons, run modally as the sales bill runs it.
class tst_AddMemberDialog : public QObject
{
    Q_OBJECT

private:
    // Finds a line edit by object name; the assertion only fires in debug builds.
    static QLineEdit *edit(QWidget &w, const char *name)
    {
        auto *e = w.findChild<QLineEdit *>(QLatin1String(name));
        Q_ASSERT(e);
        return e;
    }
    // Clicks the push button with this object name, as a user click would, so the dialog's
    // handlers run synchronously.
    static void click(QWidget &w, const char *name)
    {
        w.findChild<QPushButton *>(QLatin1String(name))->click();
    }
    // Runs the dialog modally; `script` acts on it once it is on screen. `script` must close
    // it (a button), or the test would hang: a last resort closes it.
    static QString run(AddMemberDialog &d, std::function<void()> script,
        QObject *receiver = nullptr, AddMemberDialog::AddedCallback onAdded = {})
    {
        // The zero-delay timer fires only once addMember below has entered its modal loop, so the
        // script sees the dialog on screen; d is captured by reference and the script by copy.
        QTimer::singleShot(0, &d, [&d, script] {
            script();
            // Any exit from the script, including a failed QVERIFY that returns from the lambda
            // early, still leaves the dialog closable here, so the modal loop ends and the test
            // cannot hang.
            if (d.isVisible())
                d.reject();
        });
        // The returned string is whatever addMember reports for the row it added: the code on
        // success, empty after exit.
        return d.addMember(receiver, std::move(onAdded));
    }
    // Seeds a row directly with CKBM '001', bypassing the dialog; a failed insert fails the
    // calling test with the database's error text.
    static void addMember(const QString &code, const QString &name = QStringLiteral("老会员"))
    {
        QString err;
        QVERIFY2(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM) values (?, ?, '001')"),
                     { code, name }, &err),
            qPrintable(err));
    }
    static QSqlQuery member(const QString &code)
    {
        // next() moves to the first match; when no row has this BM the query stays invalid, which
        // callers can check with isValid().
        QSqlQuery q = Db::query(QStringLiteral("select * from BM_KH where BM = ?"), { code });
        q.next();
        return q;
    }
    static int memberCount()
    {
        return Db::scalar(QStringLiteral("select count(*) from BM_KH")).toInt();
    }

private Q_SLOTS:
    void init() { Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 30))); }
    void cleanup()
    {
        // A picker lambda captures the test's locals by reference, so it must not outlive the test
        // that set it.
        PartyPickers::setCustomerPicker({});
        Clock::reset();
    }
    void proposesTheNextCode();
    void fieldMapping_data();
    void fieldMapping();
    void referrerIsCredited_data();
    void referrerIsCredited();
    void nonNumericInputWritesNothing_data();
    void nonNumericInputWritesNothing();
    void referrerGoneWritesNothing();
    void codeInUseIsRefusedOnLeaving();
    void handsTheNewMemberBack();
    void goneCallerGetsNothing();
    void exitAddsNothing();
    void createdOnceAtStartUp();
};

void tst_AddMemberDialog::proposesTheNextCode()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Codes 0001 to 0041 are padded to four digits, e.g. 7 becomes "0007"; the dialog should then
    // propose 0042, one past the highest.
    for (int i = 1; i <= 41; ++i)
        addMember(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
    // JSJF under section xsd is read back into the JF field, so points shows "10".
    env.setIni(QStringLiteral("xsd"), QStringLiteral("JSJF"), QStringLiteral("10"));

    AddMemberDialog d;
    QString proposed, points, discount, joined;
    bool nameHasFocus = false;
    run(d, [&] {
        proposed = edit(d, "Edit_BM")->text();
        points = edit(d, "JF")->text();
        discount = edit(d, "Edit_ZK")->text();
        joined = d.findChild<QDateEdit *>(QStringLiteral("DateTimePicker3"))
                     ->date()
                     .toString(Qt::ISODate);
        nameHasFocus = d.focusWidget() == edit(d, "Edit_MC");
        // BitBtn2 closes the dialog without adding, as exitAddsNothing confirms.
        click(d, "BitBtn2");
    });
    QCOMPARE(proposed, QStringLiteral("0042"));
    QCOMPARE(points, QStringLiteral("10"));
    QCOMPARE(discount, QStringLiteral("1"));
    // The join date picker starts at the clock's day set in init.
    QCOMPARE(joined, QStringLiteral("2026-12-14"));
    QVERIFY(nameHasFocus);
}

void tst_AddMemberDialog::fieldMapping_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_AddMemberDialog::fieldMapping()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The member belongs to the user's default warehouse whatever the bill's is.
    currentSession->DefaultWarehouse = QStringLiteral("002");

    AddMemberDialog d;
    const QString code = run(d, [&] {
        edit(d, "Edit_BM")->setText(QStringLiteral("M100"));
        edit(d, "Edit_MC")->setText(QStringLiteral("李四"));
        // An empty ZK field is accepted and stored as 1, checked below.
        edit(d, "Edit_ZK")->clear();
        edit(d, "Edit_KH")->setText(QStringLiteral("K-7"));
        d.findChild<QComboBox *>(QStringLiteral("ComboBox_JG"))
            ->setCurrentText(QStringLiteral("售价二"));
        d.findChild<QComboBox *>(QStringLiteral("ComboBox_XB"))
            ->setCurrentText(QStringLiteral("女"));
        edit(d, "Edit_LJ")->setText(QStringLiteral("35"));
        edit(d, "Edit_DH")->setText(QStringLiteral("13800000000"));
        edit(d, "T_SR")->setText(QStringLiteral("1990-08-15"));
        d.findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->setChecked(true);
        edit(d, "Edit_DZ")->setText(QStringLiteral("人民路1号"));
        // The apostrophe checks that text passes into the row unchanged by SQL quoting.
        edit(d, "Edit_BZ")->setText(QStringLiteral("O'Brien"));
        d.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        click(d, "BitBtn1");
    });
    QCOMPARE(code, QStringLiteral("M100"));
    QVERIFY(!d.isVisible());
    // A valid save shows no message at all.
    QCOMPARE(env.prompt().messages.size(), 0);

    QSqlQuery m = member(QStringLiteral("M100"));
    QVERIFY(m.isValid());
    QCOMPARE(m.value(QStringLiteral("MC")).toString(), QStringLiteral("李四"));
    QCOMPARE(m.value(QStringLiteral("ZK")).toDouble(), 1.0); // empty discount stores 1
    QCOMPARE(m.value(QStringLiteral("JG")).toString(), QStringLiteral("售价二"));
    QCOMPARE(m.value(QStringLiteral("XB")).toString(), QStringLiteral("女"));
    QCOMPARE(m.value(QStringLiteral("KH")).toString(), QStringLiteral("K-7"));
    QCOMPARE(m.value(QStringLiteral("LJ")).toString(), QStringLiteral("35"));
    QCOMPARE(m.value(QStringLiteral("BZ")).toString(), QStringLiteral("O'Brien"));
    // A lunar birthday goes into SRBAK and leaves SR empty.
    QVERIFY(m.value(QStringLiteral("SR")).isNull());
    QCOMPARE(m.value(QStringLiteral("SRBAK")).toDate(), QDate(1990, 8, 15));
    QCOMPARE(m.value(QStringLiteral("RQ")).toDate(), QDate(2026, 12, 14));
    QCOMPARE(m.value(QStringLiteral("CKBM")).toString(), QStringLiteral("002"));
    QCOMPARE(m.value(QStringLiteral("TSJ")).toInt(), 1);
    QCOMPARE(m.value(QStringLiteral("QF")).toInt(), 0);
    QCOMPARE(m.value(QStringLiteral("ZJF")).toDouble(), 0.0);
    QVERIFY(m.value(QStringLiteral("JSRBM")).toString().isEmpty());
}

void tst_AddMemberDialog::referrerIsCredited_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_AddMemberDialog::referrerIsCredited()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Each referral credits the referrer with JSJF points, here 10.
    env.setIni(QStringLiteral("xsd"), QStringLiteral("JSJF"), QStringLiteral("10"));
    addMember(QStringLiteral("R1"), QStringLiteral("王五"));
    // SYJF was set wrong by hand before: the credit sets it from ZJF - DXJF again.
    QVERIFY(Db::exec(QStringLiteral(
        "update BM_KH set JSRJF = 2.5, ZJF = 100.25, DXJF = 30, SYJF = 999 where BM = 'R1'")));
    QString pickedTag;
    // Records the tag the dialog passes when asking for a customer; it is the dialog's object
    // name, TTJKH, as createdOnceAtStartUp shows.
    PartyPickers::setCustomerPicker([&](QWidget *, const QString &tag) {
        pickedTag = tag;
        return std::optional<PartyPickers::Choice>(
            PartyPickers::Choice { QStringLiteral("R1"), QStringLiteral("王五") });
    });

    AddMemberDialog d;
    run(d, [&] {
        edit(d, "Edit_BM")->setText(QStringLiteral("N1"));
        edit(d, "Edit_MC")->setText(QStringLiteral("新会员"));
        click(d, "khxz");
        click(d, "BitBtn1");
    });
    QCOMPARE(pickedTag, QStringLiteral("TTJKH"));
    QSqlQuery r = member(QStringLiteral("R1"));
    // Traced: JSRJF 2.5 + 10 = 12.5 and ZJF 100.25 + 10 = 110.25; then SYJF = ZJF - DXJF = 110.25
    // - 30 = 80.25, replacing the 999, while DXJF stays 30.
    QCOMPARE(r.value(QStringLiteral("JSRJF")).toDouble(), 12.5);
    QCOMPARE(r.value(QStringLiteral("ZJF")).toDouble(), 110.25);
    QCOMPARE(r.value(QStringLiteral("SYJF")).toDouble(), 80.25);
    QCOMPARE(r.value(QStringLiteral("DXJF")).toDouble(), 30.0);
    QSqlQuery n = member(QStringLiteral("N1"));
    // The new row names its referrer by both BM and MC of the picked customer.
    QCOMPARE(n.value(QStringLiteral("JSRBM")).toString(), QStringLiteral("R1"));
    QCOMPARE(n.value(QStringLiteral("JSR")).toString(), QStringLiteral("王五"));
}

void tst_AddMemberDialog::nonNumericInputWritesNothing_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("birthday");
    QTest::addColumn<QString>("message");
    // Six rows, three per backend; each row has exactly one bad input, and the other fields hold
    // valid values, including an empty birthday, which is allowed.
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s referral points not a number", db) << backend << "1"
                                                             << "十"
                                                             << ""
                                                             << "介绍积分“十”不是有效的数字！";
        // Two decimal points make the text no number even though each part is numeric.
        QTest::addRow("%s discount not a number", db) << backend << "0.9.5"
                                                      << "10"
                                                      << ""
                                                      << "折扣率“0.9.5”不是有效的数字！";
        // A day that does not exist in that month, so parsing fails even though the format is
        // right.
        QTest::addRow("%s birthday no date", db) << backend << "1"
                                                 << "10"
                                                 << "1990-02-30"
                                                 << "生日不是有效的日期！";
    }
}

void tst_AddMemberDialog::nonNumericInputWritesNothing()
{
    QFETCH(int, backend);
    QFETCH(QString, discount);
    QFETCH(QString, points);
    QFETCH(QString, birthday);
    QFETCH(QString, message);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("R1"), QStringLiteral("王五"));
    PartyPickers::setCustomerPicker([](QWidget *, const QString &) {
        return std::optional<PartyPickers::Choice>(
            PartyPickers::Choice { QStringLiteral("R1"), QStringLiteral("王五") });
    });
    const int before = memberCount();

    AddMemberDialog d;
    bool stayedOpen = false;
    run(d, [&] {
        edit(d, "Edit_BM")->setText(QStringLiteral("N1"));
        edit(d, "Edit_ZK")->setText(discount);
        edit(d, "T_SR")->setText(birthday);
        click(d, "khxz");
        // Points are typed after the referrer is picked, so the invalid text is what the save
        // sees.
        edit(d, "JF")->setText(points);
        click(d, "BitBtn1");
        // A refused save keeps the dialog open; BitBtn2 then closes it so the modal loop ends.
        stayedOpen = d.isVisible();
        click(d, "BitBtn2");
    });
    QVERIFY(stayedOpen);
    QCOMPARE(env.prompt().lastText(), message);
    // Neither the new member nor the referrer's credit was written: the count is unchanged and
    // R1's ZJF still reads 0.0.
    QCOMPARE(memberCount(), before);
    QCOMPARE(member(QStringLiteral("R1")).value(QStringLiteral("ZJF")).toDouble(), 0.0);
}

void tst_AddMemberDialog::referrerGoneWritesNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    env.setIni(QStringLiteral("xsd"), QStringLiteral("JSJF"), QStringLiteral("10"));
    addMember(QStringLiteral("R1"), QStringLiteral("王五"));
    PartyPickers::setCustomerPicker([](QWidget *, const QString &) {
        return std::optional<PartyPickers::Choice>(
            PartyPickers::Choice { QStringLiteral("R1"), QStringLiteral("王五") });
    });
    AddMemberDialog d;
    run(d, [&] {
        edit(d, "Edit_BM")->setText(QStringLiteral("N1"));
        click(d, "khxz");
        // Another PC deletes the referrer before "确 定".
        QVERIFY(Db::exec(QStringLiteral("delete from BM_KH where BM = 'R1'")));
        click(d, "BitBtn1");
        click(d, "BitBtn2");
    });
    QCOMPARE(env.prompt().lastText(), QStringLiteral("介绍人“R1”不存在！"));
    // The new member went back with the credit.
    QCOMPARE(memberCount(), 1);
}

void tst_AddMemberDialog::codeInUseIsRefusedOnLeaving()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addMember(QStringLiteral("0007"));
    // Moving the clock a day later than init's lets the test tell the reset join date from the
    // earlier one.
    Clock::setNow(QDateTime(QDate(2026, 12, 15), QTime(8, 0)));

    AddMemberDialog d;
    QString codeAfter;
    bool codeHasFocus = false;
    QDate joined;
    run(d, [&] {
        d.activateWindow();
        // Focus changes only take effect in an active window; without this, leaving the code field
        // would never trigger its check.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // An earlier date is set first, so the assertion below can see it replaced by the clock's
        // day.
        d.findChild<QDateEdit *>(QStringLiteral("DateTimePicker3"))->setDate(QDate(2026, 1, 1));
        QLineEdit *code = edit(d, "Edit_BM");
        code->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(code->hasFocus());
        code->setText(QStringLiteral("0007"));
        // Moving focus away from the code field runs its check: a BM already in BM_KH is refused,
        // the field cleared and focus sent back.
        edit(d, "Edit_MC")->setFocus(Qt::TabFocusReason);
        codeAfter = code->text();
        codeHasFocus = code->hasFocus();
        joined = d.findChild<QDateEdit *>(QStringLiteral("DateTimePicker3"))->date();
        click(d, "BitBtn2");
    });
    QCOMPARE(env.prompt().lastText(), QStringLiteral("当行会员卡号已存在，请换用别的卡号！"));
    QCOMPARE(codeAfter, QString());
    QVERIFY(codeHasFocus);
    QCOMPARE(joined, QDate(2026, 12, 15)); // leaving the code sets the join date to today
}

void tst_AddMemberDialog::handsTheNewMemberBack()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // A stand-in for the sales bill: it takes the code and looks the member up.
    QObject salesBill;
    QString handedBack;
    QString foundName;
    bool dialogOpenAtHandBack = false;
    AddMemberDialog d;
    run(
        d,
        [&] {
            edit(d, "Edit_BM")->setText(QStringLiteral("C01"));
            edit(d, "Edit_MC")->setText(QStringLiteral("赵六"));
            click(d, "BitBtn1");
        },
        &salesBill,
        [&](const QString &code) {
            handedBack = code;
            // The callback runs while the dialog is still visible, before it closes.
            dialogOpenAtHandBack = d.isVisible();
            // The member is committed before the caller hears of it.
            foundName = Db::scalar(QStringLiteral("select MC from BM_KH where BM = ?"), { code })
                            .toString();
        });
    QCOMPARE(handedBack, QStringLiteral("C01"));
    QCOMPARE(foundName, QStringLiteral("赵六"));
    QVERIFY(dialogOpenAtHandBack);
    QVERIFY(!d.isVisible());
}

void tst_AddMemberDialog::goneCallerGetsNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    auto *salesBill = new QObject;
    bool called = false;
    AddMemberDialog d;
    const QString code = run(
        d,
        [&] {
            // Deleting the receiver while the dialog is open must suppress the callback without
            // stopping the save.
            delete salesBill; // the bill closed while the dialog was open
            edit(d, "Edit_BM")->setText(QStringLiteral("C02"));
            click(d, "BitBtn1");
        },
        salesBill, [&](const QString &) { called = true; });
    QVERIFY(!called);
    QCOMPARE(code, QStringLiteral("C02"));
    // The starting row plus C02: the member was added although nobody was told.
    QCOMPARE(memberCount(), 2);
}

void tst_AddMemberDialog::exitAddsNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    bool called = false;
    AddMemberDialog d;
    const QString code = run(
        d,
        [&] {
            edit(d, "Edit_BM")->setText(QStringLiteral("C03"));
            edit(d, "Edit_MC")->setText(QStringLiteral("某人"));
            // BitBtn3 empties the fields but restores the ZK default of 1, as the next two checks
            // show.
            click(d, "BitBtn3"); // 清 空
            QCOMPARE(edit(d, "Edit_MC")->text(), QString());
            QCOMPARE(edit(d, "Edit_ZK")->text(), QStringLiteral("1"));
            click(d, "BitBtn2");
        },
        nullptr, [&](const QString &) { called = true; });
    // Exit after clearing returns an empty code, calls no callback and leaves only the starting
    // row.
    QVERIFY(code.isEmpty());
    QVERIFY(!called);
    QCOMPARE(memberCount(), 1);
}

void tst_AddMemberDialog::createdOnceAtStartUp()
{
    // The long-lived windows made here hold no handle to the test's database.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QWidget owner;
    // No instance exists until the long-lived windows are created.
    QVERIFY(!AddMemberDialog::instance());
    ProgramWindows::createLongLivedWindows();
    AddMemberDialog *first = AddMemberDialog::instance();
    QVERIFY(first);
    QVERIFY(first->isModal());
    QCOMPARE(first->objectName(), QStringLiteral("TTJKH"));
    QCOMPARE(first->windowTitle(), QStringLiteral("添加会员"));
    // A second call must reuse the existing dialog rather than make another.
    ProgramWindows::createLongLivedWindows();
    QCOMPARE(AddMemberDialog::instance(), first);
    delete first;
    // Deleting the dialog also clears what instance() reports, so later tests start without one.
    QVERIFY(!AddMemberDialog::instance());
}

QTEST_MAIN(tst_AddMemberDialog)
#include "tst_addmemberdialog.moc"
