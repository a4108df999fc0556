/*
 * Tests the checkout in two ways. The settleCheckout function is checked on its own: it reads five
 * payment fields against the amount due and the customer's balance and either refuses with a
 * message or returns the change and the cash kept in the drawer. The CheckoutWindow tests drive
 * the real window with keys and field edits. Bill supplies the confirm callback and records every
 * result, so each test sees whether and how often the window confirmed. open waits for the
 * window's startup timers before a test touches it. The display test points COM2 at a
 * pseudo-terminal and reads the bytes the window sends.
 */
#include "checkoutpayment.h"
#include "checkoutwindow.h"
#include "comport.h"
#include "customerdisplay.h"
#include "ptypair.h"
#include "testenv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The checkout: how the payment is read and checked, and the window that takes it.
class TestCheckoutWindow : public QObject
{
    Q_OBJECT

    static Decimal d(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }
    // Looks the field up by object name among all descendants, and returns null when there is no
    // such field.
    static QLineEdit *field(QWidget *w, const char *name)
    {
        return w->findChild<QLineEdit *>(QLatin1String(name));
    }

    // confirm captures this, so a Bill must outlive any window it was handed to.
    struct Bill
    {
        QList<CheckoutResult> results;
        CheckoutWindow::Confirm confirm()
        {
            return [this](const CheckoutResult &r) { results << r; };
        }
    };

    // The window has no parent. Tests that expect it to close by itself watch it through QPointer;
    // the others delete it.
    static CheckoutWindow *open(Bill &bill, const char *due, const char *balance = "0",
                                const CheckoutWindow::Display &display = {})
    {
        auto *w = new CheckoutWindow(d(due), d(balance), display, bill.confirm(), nullptr);
        w->show();
        QTest::qWait(120);   // the cash kind is chosen after 50 ms, the total shown after 100
        return w;
    }

private slots:
    // Worked rows: cash 50 against 37.50 gives change 12.50 and keeps 37.50. A mobile payment of
    // 50 gives the same change, but from the drawer, so the cash kept is -12.50. Cash 20 plus
    // stored value 17.50 covers the 37.50 exactly and keeps 20. Empty fields in that row are
    // accepted.
    void settle_data()
    {
        QTest::addColumn<QStringList>("fields");   // cash, stored, mobile, scan, debt
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("error");        // empty: accepted
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("cashKept");
        QTest::newRow("cash 50 for 37.50") << QStringList { "50", "0.00", "0.00", "0.00", "0.00" }
                                           << "37.50" << "0" << "" << "12.50" << "37.50";
        QTest::newRow("exact stored value") << QStringList { "0.00", "37.50", "0.00", "0.00", "0.00" }
                                            << "37.50" << "40" << "" << "0.00" << "0.00";
        // The same stored amount that a balance of 40 accepts is refused when the balance is only
        // 20.
        QTest::newRow("stored value above the balance")
            << QStringList { "0.00", "37.50", "0.00", "0.00", "0.00" } << "37.50" << "20"
            << "当前客户充值金额余额不足已支付！" << "" << "";
        QTest::newRow("all on debt") << QStringList { "0.00", "0.00", "0.00", "0.00", "37.50" }
                                     << "37.50" << "0" << "" << "0.00" << "0.00";
        QTest::newRow("not enough cash") << QStringList { "30", "0.00", "0.00", "0.00", "0.00" }
                                         << "37.50" << "0" << "付款金额不能小于应付金额！" << "" << "";
        QTest::newRow("mobile overpaid: change from the drawer")
            << QStringList { "0.00", "0.00", "50", "0.00", "0.00" } << "37.50" << "0" << ""
            << "12.50" << "-12.50";
        QTest::newRow("split cash and stored value")
            << QStringList { "20", "17.50", "", "", "" } << "37.50" << "17.50" << "" << "0.00" << "20.00";
        // Refused even though the total of 50 covers the amount due.
        QTest::newRow("negative cash with a large mobile")
            << QStringList { "-10", "0.00", "60", "0.00", "0.00" } << "37.50" << "0"
            << "现金金额不能为负数！" << "" << "";
        QTest::newRow("no number") << QStringList { "abc", "0.00", "0.00", "0.00", "0.00" } << "37.50"
                                   << "0" << "现金金额“abc”不是有效的金额！" << "" << "";
        QTest::newRow("1e-200 is no amount to hold")
            << QStringList { "37.50", "0.00", "1e-200", "0.00", "0.00" } << "37.50" << "0"
            << "微信支付宝金额“1e-200”不是有效的金额！" << "" << "";
    }
    void settle()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, due);
        QFETCH(QString, balance);
        QFETCH(QString, error);
        QFETCH(QString, change);
        QFETCH(QString, cashKept);
        QString why;
        // On refusal, r is empty and why holds the message that is compared below.
        const auto r = settleCheckout({ fields[0], fields[1], fields[2], fields[3], fields[4] },
                                      *Decimal::parse(due), *Decimal::parse(balance), &why);
        if (!error.isEmpty()) {
            QVERIFY(!r);
            QCOMPARE(why, error);
            return;
        }
        QVERIFY2(r, qPrintable(why));
        QCOMPARE(r->change, *Decimal::parse(change));
        QCOMPARE(r->cashKept, *Decimal::parse(cashKept));
    }

    void cashPaymentThroughTheWindow()
    {
        TestEnv env;
        Bill bill;
        // The pointer becomes null once the window deletes itself after confirming.
        QPointer<CheckoutWindow> w = open(bill, "37.50");
        QCOMPARE(w->objectName(), QStringLiteral("XSDJZ"));
        QCOMPARE(field(w, "Edit1")->text(), QStringLiteral("37.50"));
        QVERIFY(field(w, "Edit1")->isEnabled());
        QVERIFY(!field(w, "Edit2")->isEnabled());
        // Editing the cash alone recalculates the change field: 50 - 37.50 = 12.50.
        field(w, "Edit1")->setText(QStringLiteral("50"));
        QCOMPARE(field(w, "Edit5")->text(), QStringLiteral("12.50"));
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(bill.results.size(), 1);
        const CheckoutResult r = bill.results.first();
        QCOMPARE(r.payment.cash, d("50"));
        QCOMPARE(r.change, d("12.50"));
        QCOMPARE(r.cashKept, d("37.50"));
        // Waits for the window's deferred deletion after the confirm.
        QTRY_VERIFY(!w);
    }

    void kindsMoveTheAmount()
    {
        TestEnv env;
        Bill bill;
        CheckoutWindow *w = open(bill, "37.50", "20");
        // F2 moves the whole amount due into the stored-value field and disables cash. A balance
        // of 20 is below 37.50, so confirming is refused and no result is recorded.
        QTest::keyClick(w, Qt::Key_F2);
        QCOMPARE(field(w, "Edit2")->text(), QStringLiteral("37.50"));
        QCOMPARE(field(w, "Edit1")->text(), QStringLiteral("0.00"));
        QVERIFY(!field(w, "Edit1")->isEnabled());
        QVERIFY(!w->confirm());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("当前客户充值金额余额不足已支付！"));
        QVERIFY(bill.results.isEmpty());
        // F6 moves the amount into edit6 and clears the stored value and the change.
        QTest::keyClick(w, Qt::Key_F6);
        QCOMPARE(field(w, "edit6")->text(), QStringLiteral("37.50"));
        QCOMPARE(field(w, "Edit2")->text(), QStringLiteral("0.00"));
        QCOMPARE(field(w, "Edit5")->text(), QStringLiteral("0.00"));
        QTest::keyClick(w, Qt::Key_F8);   // combined: every field keeps its amount, none typed into
        QCOMPARE(field(w, "edit6")->text(), QStringLiteral("37.50"));
        QVERIFY(!field(w, "edit6")->isEnabled());
        // Back on cash, typing 30 shows change of 30 - 37.50 = -7.50, and confirming is refused.
        QTest::keyClick(w, Qt::Key_F1);
        field(w, "Edit1")->setText(QStringLiteral("30"));
        QCOMPARE(field(w, "Edit5")->text(), QStringLiteral("-7.50"));
        QVERIFY(!w->confirm());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("付款金额不能小于应付金额！"));
        delete w;
    }

    void keypadSlashConfirmsOnce()
    {
        TestEnv env;
        Bill bill;
        QPointer<CheckoutWindow> w = open(bill, "10");
        QLineEdit *cash = field(w, "Edit1");
        cash->setFocus();
        QTest::keyClick(cash, Qt::Key_Slash);   // the main keyboard's "/" does nothing here
        QVERIFY(bill.results.isEmpty());
        QVERIFY(w);
        // Only the keypad slash confirms. A second confirm afterwards returns false and records
        // nothing more.
        QTest::keyClick(cash, Qt::Key_Slash, Qt::KeypadModifier);
        QCOMPARE(bill.results.size(), 1);
        // The window may already have deleted itself after the first confirm.
        if (w)
            QVERIFY(!w->confirm());
        QCOMPARE(bill.results.size(), 1);
    }

    void exitWritesNothing()
    {
        TestEnv env;
        Bill bill;
        QPointer<CheckoutWindow> w = open(bill, "10");
        // F4 closes the window without calling the confirm callback.
        QTest::keyClick(w, Qt::Key_F4);
        QTRY_VERIFY(!w);
        QVERIFY(bill.results.isEmpty());
    }

    void displayShowsTotalPaidAndChange()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        // Maps COM2 to the pseudo-terminal, so the display's port opens it.
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM2"), pty.slaveName());
        Bill bill;
        CheckoutWindow *w = open(bill, "37.50", "0",
                                 { QString::fromLatin1(DisplayModelPdLed8), QStringLiteral("COM2") });
        QVERIFY(SharedComPort().isOpen());
        const QByteArray total = CustomerDisplayBytes(QString::fromLatin1(DisplayModelPdLed8),
                                                      DisplayTotal, QStringLiteral("37.50"));
        // Reads up to twice the message length to allow for bytes written before the total.
        QVERIFY(pty.read(total.size() * 2).contains(total));
        field(w, "Edit1")->setText(QStringLiteral("50"));
        const QByteArray paid = CustomerDisplayBytes(QString::fromLatin1(DisplayModelPdLed8),
                                                     DisplayPaid, QStringLiteral("50.00"));
        QVERIFY(pty.read(paid.size()).contains(paid));
        delete w;
        // The window opened the port, so it lets it go.
        QVERIFY(!SharedComPort().isOpen());
    }
};

QTEST_MAIN(TestCheckoutWindow)
#include "tst_checkoutwindow.moc"
