#include "../core/otherpc.h"
#include "actions.h"
#include "billmodel.h"
#include "billno.h"
#include "billtest.h"
#include "billwindow.h"
#include "clock.h"
#include "database.h"
#include "mainwindowfixture.h"
#include "programwindows.h"
#include "purchasereceiptwindow.h"
#include "session.h"
#include "topupwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSqlQuery>
#include <QTest>

// Bills that another PC saves under the same number, or saves while this one edits them,
// through the bill window: a new bill never becomes another's, a stale edit is never written.

namespace {

const QDate today(2026, 12, 14);

void addGoods(const QString &code)
{
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP) values (?, ?, 2, "
                                    "'01', ?)"),
        { code, QString(QStringLiteral("商品") + code), code.toLower() }));
}

// The goods codes of a stored receipt's lines, in line order.
QStringList storedGoods(const QString &id)
{
    QStringList goods;
    QSqlQuery q = Db::query(
        QStringLiteral("select SPBM from RKD_MX where ID = ? order by DJXH, SPBM"), { id });
    while (q.next())
        goods << q.value(0).toString();
    return goods;
}

QStringList shownGoods(BillWindow *w)
{
    QStringList goods;
    for (int r = 0; r < w->bill()->lineCount(); ++r)
        goods << w->bill()->line(r, QStringLiteral("SPBM")).toString();
    return goods;
}

// A receipt stored as another PC leaves it: header and lines under `id`.
void storeReceipt(const QString &id, const QStringList &goods, const QDate &day, bool audited)
{
    QVERIFY(Db::exec(QStringLiteral("insert into RKD_ZB (ID, RQ, GHSBM, GHSMC, CKBM, CKMC, ZSL, "
                                    "ZJE, SH) values (?, ?, '001', 'x', '001', 'x', ?, 0, ?)"),
        { id, Db::dialect().dateValue(day), int(goods.size()),
            audited ? QStringLiteral("T") : QStringLiteral("F") }));
    for (int i = 0; i < goods.size(); ++i) {
        QVERIFY(Db::exec(QStringLiteral("insert into RKD_MX (ID, DJXH, SPBM, SL, DJ, JE) values "
                                        "(?, ?, ?, 1, 2, 2)"),
            { id, i + 1, goods.at(i) }));
    }
}

} // namespace

class tst_BillSaveConflict : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    // A fresh database with goods G1..G3, today's clock and the main window.
    bool start(TestEnv::Backend backend)
    {
        if (!startMainWindow(env, form, backend))
            return false;
        Clock::setNow(QDateTime(today, QTime(10, 0)));
        for (const char *code : { "G1", "G2", "G3" })
            addGoods(QString::fromLatin1(code));
        return true;
    }
    // The purchase receipt from the main menu, as a new bill.
    PurchaseReceiptWindow *openReceipt()
    {
        if (!Actions::clickItem(QStringLiteral("CD_RKD"), form.get()))
            return nullptr;
        return qobject_cast<PurchaseReceiptWindow *>(Actions::openWindow(QStringLiteral("CD_RKD")));
    }
    PurchaseReceiptWindow *open(TestEnv::Backend backend)
    {
        return start(backend) ? openReceipt() : nullptr;
    }
    QLineEdit *number(QWidget *w) { return BillTest::child<QLineEdit>(w, "Edit_id"); }

private slots:
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        form.reset();
        env.reset();
    }

    void numberTakenWhileTheBillIsOpen_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void numberTakenWhileTheBillIsOpen()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = open(TestEnv::Backend(backend));
        QVERIFY(w);
        const QString proposed = number(w)->text();
        QCOMPARE(proposed, QStringLiteral("2026121400000001"));
        // Another PC of the same user saves its bill under that number and the next one.
        storeReceipt(proposed, { QStringLiteral("G3"), QStringLiteral("G3") }, today, false);
        storeReceipt(QStringLiteral("2026121400000002"), { QStringLiteral("G3") }, today, false);

        BillTest::typeEntry(w, QStringLiteral("G1"));
        QVERIFY(w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        // Saved as a bill of its own under the next free number, which the window shows.
        QCOMPARE(number(w)->text(), QStringLiteral("2026121400000003"));
        QCOMPARE(w->bill()->id(), QStringLiteral("2026121400000003"));
        QCOMPARE(storedGoods(QStringLiteral("2026121400000003")), { QStringLiteral("G1") });
        QCOMPARE(
            storedGoods(proposed), QStringList({ QStringLiteral("G3"), QStringLiteral("G3") }));
        QCOMPARE(storedGoods(QStringLiteral("2026121400000002")), { QStringLiteral("G3") });
        // The counter follows the number saved.
        QCOMPARE(NextBillNumber(QStringLiteral("RKD")), QStringLiteral("2026121400000004"));
    }

    void storedBillsOfTodayAreNeverProposed_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void storedBillsOfTodayAreNeverProposed()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        // The clock was set back: the database holds bills numbered today but dated tomorrow,
        // and the counter is tomorrow's.
        QVERIFY(start(TestEnv::Backend(backend)));
        storeReceipt(QStringLiteral("2026121400000001"),
            { QStringLiteral("G1"), QStringLiteral("G2") }, today.addDays(1), true);
        storeReceipt(
            QStringLiteral("2026121400000002"), { QStringLiteral("G2") }, today.addDays(1), false);
        QVERIFY(Db::exec(QStringLiteral("insert into GG_XZ (YGBM, DJLX, RQ, DJSL) values ('000', "
                                        "'RKD', '20261215', 7)")));
        auto *w = openReceipt();
        QVERIFY(w);
        QCOMPARE(number(w)->text(), QStringLiteral("2026121400000003"));
        QVERIFY(w->bill()->isNewBill());
        QVERIFY(!w->bill()->isAudited());
        QCOMPARE(w->bill()->lineCount(), 0);

        BillTest::typeEntry(w, QStringLiteral("G3"));
        QVERIFY(w->saveClicked());
        QCOMPARE(number(w)->text(), QStringLiteral("2026121400000003"));
        QCOMPARE(storedGoods(QStringLiteral("2026121400000003")), { QStringLiteral("G3") });
        QCOMPARE(storedGoods(QStringLiteral("2026121400000001")),
            QStringList({ QStringLiteral("G1"), QStringLiteral("G2") }));
        QCOMPARE(storedGoods(QStringLiteral("2026121400000002")), { QStringLiteral("G2") });
        QCOMPARE(NextBillNumber(QStringLiteral("RKD")), QStringLiteral("2026121400000004"));
    }

    void secondWindowsSaveIsRefused_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void secondWindowsSaveIsRefused()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *first = open(TestEnv::Backend(backend));
        QVERIFY(first);
        BillTest::typeEntry(first, QStringLiteral("G1"));
        QVERIFY(first->saveClicked());
        const QString id = number(first)->text();

        // A second window (another PC's) opens the same unaudited bill.
        PurchaseReceiptWindow second;
        number(&second)->setText(id);
        QCOMPARE(shownGoods(&second), { QStringLiteral("G1") });

        // The first saves a change; then the second saves its own.
        BillTest::typeEntry(first, QStringLiteral("G2"));
        QVERIFY(first->saveClicked());
        BillTest::typeEntry(&second, QStringLiteral("G3"));
        const int shownBefore = int(env->prompt().messages.size());
        env->prompt().answers << Prompt::Answer::No;
        QVERIFY(!second.saveClicked());
        QCOMPARE(env->prompt().messages.size(), shownBefore + 1);
        const auto &asked = env->prompt().messages.last();
        QVERIFY(asked.question);
        QVERIFY2(
            asked.text.contains(QStringLiteral("已被其他电脑修改并保存")), qPrintable(asked.text));
        QVERIFY2(asked.text.contains(QStringLiteral("是否重新打开该单据")), qPrintable(asked.text));
        QVERIFY(!asked.text.contains(QStringLiteral("ERROR")));
        // Refused and kept: the second window still shows what was typed there; the stored bill
        // is the first window's.
        QCOMPARE(shownGoods(&second), QStringList({ QStringLiteral("G1"), QStringLiteral("G3") }));
        QCOMPARE(storedGoods(id), QStringList({ QStringLiteral("G1"), QStringLiteral("G2") }));

        // Asked again, the reload shows the stored bill.
        env->prompt().answers << Prompt::Answer::Yes;
        QVERIFY(!second.saveClicked());
        QCOMPARE(shownGoods(&second), QStringList({ QStringLiteral("G1"), QStringLiteral("G2") }));
        QCOMPARE(number(&second)->text(), id);
        QCOMPARE(storedGoods(id), QStringList({ QStringLiteral("G1"), QStringLiteral("G2") }));

        // Reloaded, its next change is saved; now the first window is the stale one.
        BillTest::typeEntry(&second, QStringLiteral("G3"));
        QVERIFY(second.saveClicked());
        QCOMPARE(storedGoods(id),
            QStringList({ QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3") }));
        env->prompt().answers << Prompt::Answer::Yes;
        BillTest::typeEntry(first, QStringLiteral("G1"));
        QVERIFY(!first->saveClicked());
        QCOMPARE(shownGoods(first),
            QStringList({ QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3") }));
    }

    // Another program holds the local database's write lock for longer than this one waits:
    // a save and a posting say why in words, the driver's text only on the line under it, and
    // nothing is written.
    void writeLockHeldElsewhere_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("heading");
        QTest::newRow("goods bill: save") << QStringLiteral("save") << QStringLiteral("保存失败！");
        // The audit saves the bill first: that is where it stops.
        QTest::newRow("goods bill: audit") << QStringLiteral("audit") << QStringLiteral("保存失败！");
        // Cancelling a top-up is a posting alone.
        QTest::newRow("top-up: cancel")
            << QStringLiteral("cancel") << QStringLiteral("取消审核失败！");
    }
    void writeLockHeldElsewhere()
    {
        QFETCH(QString, action);
        QFETCH(QString, heading);
        QVERIFY(start(TestEnv::SQLite));
        QWidget *w = nullptr;
        if (action == QLatin1String("cancel")) {
            QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZHYE, CKBM) "
                                            "values ('K1', '张三', 0, '001')")));
            QVERIFY(Actions::clickItem(QStringLiteral("CD_CZD"), form.get()));
            auto *topUp = qobject_cast<TopUpWindow *>(Actions::openWindow(QStringLiteral("CD_CZD")));
            QVERIFY(topUp);
            BillTest::child<QToolButton>(topUp, "SpeedButton2")->click();
            BillTest::child<QLineEdit>(topUp, "KHBM")->setText(QStringLiteral("K1"));
            topUp->memberLeft();
            BillTest::child<QLineEdit>(topUp, "SRD_JE")->setText(QStringLiteral("100"));
            BillTest::child<QPushButton>(topUp, "BitBtn1")->click();
            QVERIFY2(env->prompt().saw(QStringLiteral("成功")), qPrintable(env->prompt().lastText()));
            w = topUp;
        } else {
            auto *receipt = openReceipt();
            QVERIFY(receipt);
            BillTest::typeEntry(receipt, QStringLiteral("G1"));
            if (action == QLatin1String("audit"))
                QVERIFY(receipt->saveClicked());
            w = receipt;
        }
        const auto stored = [] {
            return Db::scalar(QStringLiteral("select count(*) from RKD_ZB where SH = 'T'")).toInt()
                + Db::scalar(QStringLiteral("select ZHYE from BM_KH where BM = 'K1'")).toInt()
                + Db::scalar(QStringLiteral("select count(*) from RKD_MX")).toInt();
        };
        const int before = stored();
        // Waits no time for the lock: the other one keeps it until the end of the test.
        QVERIFY(Db::exec(QStringLiteral("PRAGMA busy_timeout = 0")));
        HeldPc other(QStringLiteral("other-program"), env->target());
        QVERIFY2(other.ok(), qPrintable(other.error()));

        const auto shownBefore = env->prompt().messages.size();
        if (action == QLatin1String("save"))
            QVERIFY(!qobject_cast<PurchaseReceiptWindow *>(w)->saveClicked());
        else if (action == QLatin1String("audit"))
            BillTest::child<QPushButton>(w, "BitBtn_sh")->click();
        else
            BillTest::child<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(env->prompt().messages.size(), shownBefore + 1);
        const QStringList lines = env->prompt().lastText().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), heading);
        QCOMPARE(lines.value(1), QStringLiteral("数据库正被另一个程序或另一台电脑使用，请稍后再试。"));
        QVERIFY2(lines.size() <= 3, qPrintable(env->prompt().lastText()));
        QCOMPARE(stored(), before);
    }
};

QTEST_MAIN(tst_BillSaveConflict)
#include "tst_billsaveconflict.moc"
