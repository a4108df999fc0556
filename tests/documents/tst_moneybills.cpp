/*
 * Tests the money bills end to end through their windows, each opened from its main-menu item by
 * BillTest::openBill into the env and form members. The covered items are receipts (CD_SKD),
 * payments (CD_FKD), top-ups (CD_CZD), income (CD_SRD) and expenses (CD_ZCD). Each test opens its
 * window first and only then inserts rows through the anonymous-namespace helpers, which seed
 * parties, audited open bills and unaudited goods bills. The test then clicks buttons by object
 * name and compares prompt texts and stored columns, read back as two-decimal strings. Most
 * data-driven cases run once on SQLite and once on Postgres and are skipped when that backend is
 * absent. cleanup queues Yes answers and drops the window before the environment.
 */
#include "actions.h"
#include "billno.h"
#include "billtest.h"
#include "billwindow.h"
#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "incomeexpensewindow.h"
#include "itempicker.h"
#include "mainwindowfixture.h"
#include "moneyposting.h"
#include "printsink.h"
#include "programwindows.h"
#include "session.h"
#include "settlementwindow.h"
#include "topupwindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

// Receipts, payments, top-ups and the income and expense bills through their windows, opened
// from the main menu, on both databases.

using BillTest::child;

namespace {

// The text must be a valid decimal, since the parse result is dereferenced unchecked; the value is
// bound as the decimal's variant.
QVariant number(const QString &text)
{
    return Decimal::parse(text)->toVariant();
}

QString value(const QString &sql, const QVariantList &values = {})
{
    // Every amount read back is formatted with two decimals, so expectations are written like
    // "100.00" whatever the backend returns.
    return Decimal::fromVariant(Db::scalar(sql, values)).toString(2);
}

// A customer K1 (debt 500, stored value 200) and a supplier S1 (debt 500).
void addParties(const QString &storedValue = QStringLiteral("200"))
{
    // K1 is the customer used by receipts and top-ups; its stored value ZHYE comes from the
    // argument, 200 unless a test asks for another balance.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZHQK, ZHYE, TSJ, QF, CKBM) "
                                    "values ('K1', '张三', 500, ?, 0, 0, '001')"),
        { number(storedValue) }));
    // S1 is the supplier used by payments; it has only a debt ZHQK and no stored value.
    QVERIFY(Db::exec(
        QStringLiteral("insert into BM_GHS (BM, MC, ZHQK) values ('S1', '某供货商', 500)")));
}

// An audited bill of `table` with open amount `open` for `party`.
void addOpenBill(const QString &table, const QString &id, const QString &party, const QString &open,
    const QString &state = QStringLiteral("T"))
{
    // Sales bills (XSD_ZB) and sales returns (XTD_ZB) belong to a customer through KHBM; every
    // other table is keyed to a supplier through GHSBM.
    const bool customer = table == QLatin1String("XSD_ZB") || table == QLatin1String("XTD_ZB");
    // ZJE and QK are both set to `open` and HK to 0, so the bill starts wholly unsettled. The date
    // goes through the dialect so each backend gets its own date form.
    QVERIFY(Db::exec(QStringLiteral("insert into %1 (ID, %2, RQ, ZSL, ZJE, QK, HK, SH) values "
                                    "(?, ?, ?, 1, ?, ?, 0, ?)")
                         .arg(table, customer ? QStringLiteral("KHBM") : QStringLiteral("GHSBM")),
        { id, party, Db::dialect().dateValue(QDate(2026, 12, 1)), number(open), number(open),
            state }));
}

// The goods G1 that the goods bills below carry.
void addGoods()
{
    // G1 is the one good every goods bill line below refers to.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LSJ, LB) values "
                                    "('G1', '苹果', 80, 80, '01')")));
}

// A goods bill of `table` (one line of goods G1, total `total`), not audited yet, for
// `party`; what was paid with it is `paid` and what receipts or payments settled `settled`.
void storeGoodsBill(const QString &table, const QString &id, const QString &party,
    const QString &total, const QString &paid = QStringLiteral("0"),
    const QString &settled = QStringLiteral("0"))
{
    // The header stores both the party code and its name, so the party name is chosen along with
    // the code column.
    const bool customer = table == QLatin1String("XSD_ZB") || table == QLatin1String("XTD_ZB");
    // The column holding what was paid with the bill is SS for XSD_ZB and THD_ZB and SF for the
    // other tables.
    const QString paidColumn = table == QLatin1String("XSD_ZB") || table == QLatin1String("THD_ZB")
        ? QStringLiteral("SS")
        : QStringLiteral("SF");
    // The open amount is total less paid less settled; for 80, 20 and 30 it is 30.
    const Decimal open = *Decimal::parse(total) - *Decimal::parse(paid) - *Decimal::parse(settled);
    QVERIFY(Db::exec(QStringLiteral("insert into %1 (ID, RQ, %2, %3, CKBM, CKMC, ZSL, ZJE, %4, "
                                    "QK, HK, SH) values (?, ?, ?, ?, '001', '总仓库', 1, ?, ?, ?, "
                                    "?, 'F')")
                         .arg(table, customer ? QStringLiteral("KHBM") : QStringLiteral("GHSBM"),
                             customer ? QStringLiteral("KHMC") : QStringLiteral("GHSMC"),
                             paidColumn),
        { id, Db::dialect().dateValue(QDate(2026, 12, 1)), party,
            customer ? QStringLiteral("张三") : QStringLiteral("某供货商"), number(total),
            number(paid), open.toVariant(), number(settled) }));
    // The lines table shares the header's prefix: RKD_ZB becomes RKD_MX.
    QString lines = table;
    lines.replace(QStringLiteral("_ZB"), QStringLiteral("_MX"));
    // One line of quantity 1 whose price and amount both equal the total, so lines and header
    // agree.
    QVERIFY(Db::exec(QStringLiteral("insert into %1 (ID, DJXH, SPBM, SPMC, SCPH, SL, DJ, JE) "
                                    "values (?, 1, 'G1', '苹果', ' ', 1, ?, ?)")
                         .arg(lines),
        { id, number(total), number(total) }));
}

QString billQk(const QString &table, const QString &id)
{
    return value(QStringLiteral("select QK from %1 where ID = ?").arg(table), { id });
}
QString billHk(const QString &table, const QString &id)
{
    return value(QStringLiteral("select HK from %1 where ID = ?").arg(table), { id });
}

} // namespace

class tst_MoneyBills : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    // The backend arrives as an int from the test data and is cast back to the environment's enum;
    // the menu item name is Latin-1.
    template <class W> W *openWindow(int backend, const char *item)
    {
        return BillTest::openBill<W>(env, form, QString::fromLatin1(item), TestEnv::Backend(backend));
    }

    // New bill, party typed and looked up: its open bills are the lines.
    void startSettlement(SettlementWindow *w, const QString &party)
    {
        // SpeedButton2 starts the new bill. partyCodeLeft is called directly because it is the
        // step that looks the party up and loads its open bills; setting the text alone does not
        // show that it runs.
        QVERIFY(w);
        child<QToolButton>(w, "SpeedButton2")->click();
        child<QLineEdit>(w, "KHBM")->setText(party);
        w->partyCodeLeft();
    }
    void typeSettled(SettlementWindow *w, int row, const QString &amount)
    {
        // BCSK is the amount settled on a line; it is set through the lines model.
        BillLinesModel *lines = w->bill()->lines();
        QVERIFY(lines->setData(lines->index(row, lines->fieldIndex(QStringLiteral("BCSK"))), amount));
        // The edit is posted so that the line sums and the amount boxes follow the new value.
        w->bill()->postLine();
    }

private slots:
    // Installs the program's windows once, so that menu items can open them.
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        // Only when a window exists are three Yes answers queued, so that questions asked while it
        // closes are answered instead of waiting.
        if (form) {
            env->prompt().answers = { Prompt::Answer::Yes, Prompt::Answer::Yes,
                Prompt::Answer::Yes };
        }
        // The window is destroyed first, while the environment it was opened in still exists.
        form.reset();
        env.reset();
    }

    void opensOnToday_data()
    {
        QTest::addColumn<QString>("item");
        // One row for each of the five money-bill menu items.
        for (const char *item : { "CD_SKD", "CD_FKD", "CD_CZD", "CD_SRD", "CD_ZCD" })
            QTest::addRow("%s", item) << QString::fromLatin1(item);
    }
    // Before the first new bill the date box already shows today.
    void opensOnToday()
    {
        // Fixing the clock makes "today" a known date to compare the date box against.
        QFETCH(QString, item);
        Clock::setNow(QDateTime(QDate(2026, 5, 17), QTime(9, 0)));
        auto *w = openWindow<QWidget>(TestEnv::SQLite, item.toLatin1().constData());
        QVERIFY(w);
        auto *date = w->findChild<QDateEdit *>();
        QVERIFY(date);
        QCOMPARE(date->date(), QDate(2026, 5, 17));
    }

    void noBillTakesNoInput_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("nameBox"); // the member or the item
        QTest::addColumn<QString>("amountBox");
        QTest::addRow("top-up") << "CD_CZD"
                                << "CZD_ZB"
                                << "KHBM"
                                << "SRD_JE";
        QTest::addRow("income") << "CD_SRD"
                                << "SRD_ZB"
                                << "SRD_XM"
                                << "SRD_JE";
        QTest::addRow("expense") << "CD_ZCD"
                                 << "ZCD_ZB"
                                 << "ZCD_XM"
                                 << "ZCD_JE";
    }
    // The one-record money bills open without a bill: until 新增 (or a number) their boxes take
    // no typing and 保存 says there is no bill instead of storing nothing silently. A bill that
    // is saved says so, and once deleted the boxes wait for the next bill again.
    void noBillTakesNoInput()
    {
        // The name box is the member code box for top-ups and the item box for income and expense.
        QFETCH(QString, item);
        QFETCH(QString, table);
        QFETCH(QString, nameBox);
        QFETCH(QString, amountBox);
        auto *w = openWindow<MoneyRecordWindow>(TestEnv::SQLite, item.toLatin1().constData());
        QVERIFY(w);
        addParties();
        auto box = [w](const QString &name) { return w->findChild<QLineEdit *>(name); };
        QVERIFY(box(nameBox) && box(amountBox));
        auto *memo = child<QPlainTextEdit>(w, "DBMemo1");
        auto typeAll = [&] {
            // Key clicks carry Latin-1 letters only.
            QTest::keyClicks(box(nameBox), item == QLatin1String("CD_CZD") ? "K1" : "rent");
            QTest::keyClicks(box(amountBox), "100");
            QTest::keyClicks(memo, "note");
        };
        auto count = [&table] {
            return Db::scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt();
        };

        // Before 新增 every keystroke is dropped: the boxes and memo stay empty and the date and
        // item buttons are disabled.
        typeAll();
        QCOMPARE(box(nameBox)->text(), QString());
        QCOMPARE(box(amountBox)->text(), QString());
        QCOMPARE(memo->toPlainText(), QString());
        QVERIFY(!child<QDateEdit>(w, "RQ")->isEnabled());
        QVERIFY(!child<QToolButton>(w, "xmxz")->isEnabled());
        // SpeedButton1 is 保存; with no bill it answers with BillModel::noBillMessage and inserts no
        // row.
        child<QToolButton>(w, "SpeedButton1")->click();
        QCOMPARE(env->prompt().lastText(), BillModel::noBillMessage());
        QCOMPARE(count(), 0);

        child<QToolButton>(w, "SpeedButton2")->click();
        typeAll();
        // The member must be looked up on leaving the box before a top-up can be saved.
        if (item == QLatin1String("CD_CZD"))
            static_cast<TopUpWindow *>(w)->memberLeft();
        QCOMPARE(box(amountBox)->text(), QStringLiteral("100"));
        child<QToolButton>(w, "SpeedButton1")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(count(), 1);
        QCOMPARE(value(QStringLiteral("select JE from %1").arg(table)), QStringLiteral("100.00"));

        // One Yes answers the delete question.
        env->prompt().answers = { Prompt::Answer::Yes };
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("删除成功!"));
        QCOMPARE(count(), 0);
        // After the delete the window is back to having no bill, so typing is dropped again and 保存
        // refuses.
        typeAll();
        QCOMPARE(box(amountBox)->text(), QString());
        child<QToolButton>(w, "SpeedButton1")->click();
        QCOMPARE(env->prompt().lastText(), BillModel::noBillMessage());
        QCOMPARE(count(), 0);
    }

    // ---- Receipts and payments ---------------------------------------------------------------

    void confirmAndCancel_data()
    {
        // backend is the TestEnv backend as an int, so one row list serves both databases.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("item"); // CD_SKD or CD_FKD
        QTest::addColumn<QString>("table"); // the settled bill's table
        QTest::addColumn<QString>("open"); // its QK
        QTest::addColumn<QString>("typed"); // BCSK typed; empty: as loaded
        QTest::addColumn<bool>("storedValue");
        QTest::addColumn<QString>("lineOpen"); // the line's QK as loaded
        QTest::addColumn<QString>("qk"); // after the confirm
        QTest::addColumn<QString>("hk");
        QTest::addColumn<QString>("partyDebt"); // ZHQK after the confirm (500 before)
        QTest::addColumn<QString>("storedAfter"); // ZHYE after (200 before; receipts)
        QTest::addColumn<QString>("refusal"); // part of the message of a refused confirm
        struct Row
        {
            const char *name, *item, *table, *open, *typed;
            bool stored;
            const char *lineOpen, *qk, *hk, *debt, *zhye, *refusal;
        };
        // Returns carry a negative line QK. The sales return with open 30 loads as -30.00, and its
        // confirm raises the debt from 500 to 530. In the part-paid payment, 30.5 of 80 leaves QK
        // 49.50 and a debt of 469.50. Paying from stored value takes ZHYE from 200 to 100, and a
        // refused confirm leaves QK, HK and the debt as they were.
        const Row rows[] = {
            { "sales bill settled whole", "CD_SKD", "XSD_ZB", "100", "", false, "100.00", "0.00",
                "100.00", "400.00", "200.00", "" },
            { "sales bill settled in part", "CD_SKD", "XSD_ZB", "100", "40", false, "100.00",
                "60.00", "40.00", "460.00", "200.00", "" },
            { "sales return of open 30", "CD_SKD", "XTD_ZB", "30", "", false, "-30.00", "0.00",
                "30.00", "530.00", "200.00", "" },
            { "overpaid sales bill (negative open)", "CD_SKD", "XSD_ZB", "-10", "", false,
                "-10.00", "0.00", "-10.00", "510.00", "200.00", "" },
            { "stored value pays", "CD_SKD", "XSD_ZB", "100", "", true, "100.00", "0.00",
                "100.00", "400.00", "100.00", "" },
            { "stored value short", "CD_SKD", "XSD_ZB", "300", "", true, "300.00", "300.00",
                "0.00", "500.00", "200.00", "预存款余额不足" },
            { "beyond the open amount", "CD_SKD", "XSD_ZB", "100", "150", false, "100.00",
                "100.00", "0.00", "500.00", "200.00", "超出了欠款" },
            { "against the open amount's sign", "CD_SKD", "XSD_ZB", "100", "-5", false, "100.00",
                "100.00", "0.00", "500.00", "200.00", "超出了欠款" },
            { "purchase receipt paid", "CD_FKD", "RKD_ZB", "80", "", false, "80.00", "0.00",
                "80.00", "420.00", "", "" },
            { "purchase receipt paid in part", "CD_FKD", "RKD_ZB", "80", "30.5", false, "80.00",
                "49.50", "30.50", "469.50", "", "" },
            { "purchase return", "CD_FKD", "THD_ZB", "20", "", false, "-20.00", "0.00", "20.00",
                "520.00", "", "" },
        };
        // Every row runs on SQLite and on Postgres, each named with its backend prefix.
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const Row &r : rows) {
                QTest::addRow("%s, %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", r.name)
                    << backend << r.item << r.table << r.open << r.typed << r.stored << r.lineOpen
                    << r.qk << r.hk << r.debt << r.zhye << r.refusal;
            }
        }
    }
    void confirmAndCancel()
    {
        QFETCH(int, backend);
        QFETCH(QString, item);
        QFETCH(QString, table);
        QFETCH(QString, open);
        QFETCH(QString, typed);
        QFETCH(bool, storedValue);
        QFETCH(QString, lineOpen);
        QFETCH(QString, qk);
        QFETCH(QString, hk);
        QFETCH(QString, partyDebt);
        QFETCH(QString, storedAfter);
        QFETCH(QString, refusal);
        // The case is skipped when the backend's database is not available.
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow<SettlementWindow>(backend, qPrintable(item));
        QVERIFY(w);
        const bool receipt = item == QLatin1String("CD_SKD");
        const QString party = receipt ? QStringLiteral("K1") : QStringLiteral("S1");
        const QString partyTable = receipt ? QStringLiteral("BM_KH") : QStringLiteral("BM_GHS");
        addParties();
        // B1 is the only bill that qualifies; B2 to B4 each fail exactly one condition.
        addOpenBill(table, QStringLiteral("B1"), party, open);
        // Neither another party's bill, nor a settled one, nor an unaudited one is offered.
        addOpenBill(table, QStringLiteral("B2"), QStringLiteral("other"), open);
        addOpenBill(table, QStringLiteral("B3"), party, QStringLiteral("0"));
        addOpenBill(table, QStringLiteral("B4"), party, open, QStringLiteral("F"));
        startSettlement(w, party);
        QCOMPARE(w->bill()->lineCount(), 1);
        QCOMPARE(w->bill()->line(0, QStringLiteral("DJ_ID")).toString(), QStringLiteral("B1"));
        // The line's open amount is loaded signed, negative for returns.
        QCOMPARE(w->bill()->lineDecimal(0, QStringLiteral("QK")).toString(2), lineOpen);
        // An empty text leaves BCSK as loaded, which settles the whole open amount in these rows.
        if (!typed.isEmpty())
            typeSettled(w, 0, typed);
        // CheckBox3 pays from the customer's stored value instead of cash.
        if (storedValue)
            child<QCheckBox>(w, "CheckBox3")->setChecked(true);
        const QString sum = w->bill()->lineSum(QStringLiteral("BCSK")).toString(2);
        // The BCSK total is shown in CS when stored value pays and in SS otherwise.
        QCOMPARE(child<QLineEdit>(w, storedValue ? "CS" : "SS")->text(), sum);

        // BitBtn_sh is the confirm.
        child<QPushButton>(w, "BitBtn_sh")->click();
        auto check = [&](const QString &q, const QString &h, const QString &debt,
                         const QString &zhye) {
            QCOMPARE(billQk(table, QStringLiteral("B1")), q);
            QCOMPARE(billHk(table, QStringLiteral("B1")), h);
            QCOMPARE(value(QStringLiteral("select ZHQK from %1 where BM = ?").arg(partyTable),
                         { party }),
                debt);
            // Only receipts touch the stored value, so ZHYE is checked only for them.
            if (receipt)
                QCOMPARE(value(QStringLiteral("select ZHYE from BM_KH where BM = 'K1'")), zhye);
            // Nothing else moved.
            QCOMPARE(billQk(table, QStringLiteral("B2")), Decimal::parse(open)->toString(2));
            QCOMPARE(billQk(table, QStringLiteral("B4")), Decimal::parse(open)->toString(2));
        };
        // A refused confirm shows both the reason and the general failure, leaves the bill
        // unconfirmed with the button usable, and moves no amount.
        if (!refusal.isEmpty()) {
            QVERIFY2(env->prompt().saw(refusal), qPrintable(env->prompt().lastText()));
            QVERIFY(env->prompt().saw(QStringLiteral("审核通过失败！")));
            QVERIFY(!w->bill()->isAudited());
            QVERIFY(child<QPushButton>(w, "BitBtn_sh")->isEnabled());
            const QString header = receipt ? QStringLiteral("SKD_ZB") : QStringLiteral("FKD_ZB");
            // The header row is stored by the attempt but keeps SH F.
            const QString stored
                = Db::scalar(QStringLiteral("select SH from %1 where ID = ?").arg(header),
                      { w->bill()->id() })
                      .toString();
            QCOMPARE(stored, QStringLiteral("F"));
            check(qk, hk, partyDebt, storedAfter);
            return;
        }
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QVERIFY(w->bill()->isAudited());
        // Once confirmed, the party can no longer be changed.
        QVERIFY(!child<QLineEdit>(w, "KHBM")->isEnabled());
        check(qk, hk, partyDebt, storedAfter);

        // A confirmed bill is not deleted.
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("当前单据已“收款确认”不能删除！"));

        // Cancel gives everything back; confirming again equals one confirm.
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        check(Decimal::parse(open)->toString(2), QStringLiteral("0.00"), QStringLiteral("500.00"),
            QStringLiteral("200.00"));
        // Confirming after a cancel gives the same amounts as the first confirm, so the cancel
        // left nothing behind.
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        check(qk, hk, partyDebt, storedAfter);
    }

    // A goods bill that a confirmed receipt or payment has settled keeps its audit until that
    // money bill is cancelled: un-auditing it would take back a debt already paid off and leave
    // the money bill unable to cancel. Once cancelled, the un-audit gives everything back.
    void settledGoodsBillKeepsItsAudit_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("billItem");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("moneyItem");
        QTest::addColumn<QString>("auditedDebt"); // the party's ZHQK while the bill is open
        struct Row
        {
            const char *name, *billItem, *table, *moneyItem, *debt;
        };
        // The audit of an 80 bill moves the party's debt from 500 to 580 for purchase receipts and
        // sales bills, and to 420 for returns.
        const Row rows[] = {
            { "purchase receipt paid", "CD_RKD", "RKD_ZB", "CD_FKD", "580.00" },
            { "purchase return settled", "CD_THD", "THD_ZB", "CD_FKD", "420.00" },
            { "sales bill received", "CD_XSD", "XSD_ZB", "CD_SKD", "580.00" },
            { "sales return settled", "CD_XTD", "XTD_ZB", "CD_SKD", "420.00" },
        };
        // Each row runs on both backends.
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const Row &r : rows) {
                QTest::addRow("%s, %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", r.name)
                    << backend << r.billItem << r.table << r.moneyItem << r.debt;
            }
        }
    }
    void settledGoodsBillKeepsItsAudit()
    {
        QFETCH(int, backend);
        QFETCH(QString, billItem);
        QFETCH(QString, table);
        QFETCH(QString, moneyItem);
        QFETCH(QString, auditedDebt);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        // The money window is opened first; the goods bill window is opened later from the menu.
        auto *money = openWindow<SettlementWindow>(backend, qPrintable(moneyItem));
        QVERIFY(money);
        addParties();
        addGoods();
        const bool receipt = moneyItem == QLatin1String("CD_SKD");
        const QString party = receipt ? QStringLiteral("K1") : QStringLiteral("S1");
        const QString partyTable = receipt ? QStringLiteral("BM_KH") : QStringLiteral("BM_GHS");
        auto debt = [&] {
            return value(QStringLiteral("select ZHQK from %1 where BM = ?").arg(partyTable), { party });
        };
        auto state = [&] {
            return Db::scalar(QStringLiteral("select SH from %1 where ID = 'G-1'").arg(table))
                .toString();
        };
        // G-1 is stored unaudited with total 80 and nothing paid, so its audit owes the full 80.
        storeGoodsBill(table, QStringLiteral("G-1"), party, QStringLiteral("80"));

        // The goods bill, audited in its window.
        QVERIFY(Actions::clickItem(billItem, form.get()));
        auto *bill = qobject_cast<BillWindow *>(Actions::openWindow(billItem));
        QVERIFY(bill);
        // Typing the number loads G-1 into the window.
        child<QLineEdit>(bill, "Edit_id")->setText(QStringLiteral("G-1"));
        bill->post(Posting::Action::Audit);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(debt(), auditedDebt);
        QCOMPARE(billQk(table, QStringLiteral("G-1")), QStringLiteral("80.00"));

        // Settled in full by a receipt or payment.
        startSettlement(money, party);
        QCOMPARE(money->bill()->lineCount(), 1);
        child<QPushButton>(money, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        const QString moneyBill = money->bill()->id();
        QCOMPARE(debt(), QStringLiteral("500.00"));
        QCOMPARE(billQk(table, QStringLiteral("G-1")), QStringLiteral("0.00"));

        // The goods bill's un-audit is refused, naming the money bill; nothing moves.
        child<QPushButton>(bill, "BitBtn_fsh")->click();
        const QString refusal = env->prompt().lastText();
        QVERIFY2(refusal.startsWith(QStringLiteral("取消审核失败！")), qPrintable(refusal));
        QVERIFY2(refusal.contains(moneyBill), qPrintable(refusal));
        QCOMPARE(state(), QStringLiteral("T"));
        QVERIFY(bill->bill()->isAudited());
        QCOMPARE(debt(), QStringLiteral("500.00"));
        QCOMPARE(billQk(table, QStringLiteral("G-1")), QStringLiteral("0.00"));
        QCOMPARE(billHk(table, QStringLiteral("G-1")), QStringLiteral("80.00"));

        // The money bill cancels as it should, and then the goods bill un-audits cleanly.
        child<QPushButton>(money, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(debt(), auditedDebt);
        QCOMPARE(billQk(table, QStringLiteral("G-1")), QStringLiteral("80.00"));
        // With nothing settled any more, the un-audit goes through and restores SH F, debt 500 and
        // HK 0.
        child<QPushButton>(bill, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(state(), QStringLiteral("F"));
        QCOMPARE(debt(), QStringLiteral("500.00"));
        QCOMPARE(billQk(table, QStringLiteral("G-1")), QStringLiteral("80.00"));
        QCOMPARE(billHk(table, QStringLiteral("G-1")), QStringLiteral("0.00"));
    }

    // A bill that still carries a settled amount while not audited (left so by an earlier
    // version) opens with the open amount less what was settled, and its audit owes only that.
    void openAmountLeavesOutWhatWasSettled_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("billItem");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("auditedDebt"); // the supplier's ZHQK after the audit (500 before)
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            // Audit of the 30 still open moves S1's debt to 500 + 30 = 530 for a receipt and 500 -
            // 30 = 470 for a return.
            QTest::addRow("%s, purchase receipt", db) << backend << "CD_RKD" << "RKD_ZB" << "530.00";
            QTest::addRow("%s, purchase return", db) << backend << "CD_THD" << "THD_ZB" << "470.00";
        }
    }
    void openAmountLeavesOutWhatWasSettled()
    {
        QFETCH(int, backend);
        QFETCH(QString, billItem);
        QFETCH(QString, table);
        QFETCH(QString, auditedDebt);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *bill = openWindow<BillWindow>(backend, qPrintable(billItem));
        QVERIFY(bill);
        addParties();
        addGoods();
        // 80 in all, 20 paid with it, 30 settled later.
        storeGoodsBill(table, QStringLiteral("G-2"), QStringLiteral("S1"), QStringLiteral("80"),
            QStringLiteral("20"), QStringLiteral("30"));
        // QK is overwritten with 80 - 20 = 60, an open amount that ignores the 30 already settled.
        QVERIFY(Db::exec(QStringLiteral("update %1 set QK = 60 where ID = 'G-2'").arg(table)));
        child<QLineEdit>(bill, "Edit_id")->setText(QStringLiteral("G-2"));
        // Saving recomputes the open amount: WF and QK both become 80 - 20 - 30 = 30.
        QVERIFY(bill->saveClicked());
        QCOMPARE(child<QLineEdit>(bill, "WF")->text(), QStringLiteral("30.00"));
        QCOMPARE(billQk(table, QStringLiteral("G-2")), QStringLiteral("30.00"));
        bill->post(Posting::Action::Audit);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        QCOMPARE(value(QStringLiteral("select ZHQK from BM_GHS where BM = 'S1'")), auditedDebt);
    }

    void billNoLongerAuditedIsRefused_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void billNoLongerAuditedIsRefused()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow<SettlementWindow>(backend, "CD_SKD");
        QVERIFY(w);
        addParties();
        // Two open bills for K1 of 50 and 70 become the two lines.
        addOpenBill(QStringLiteral("XSD_ZB"), QStringLiteral("B1"), QStringLiteral("K1"),
            QStringLiteral("50"));
        addOpenBill(QStringLiteral("XSD_ZB"), QStringLiteral("B2"), QStringLiteral("K1"),
            QStringLiteral("70"));
        startSettlement(w, QStringLiteral("K1"));
        QCOMPARE(w->bill()->lineCount(), 2);
        // Another PC cancels the audit of B2 meanwhile.
        QVERIFY(Db::exec(QStringLiteral("update XSD_ZB set SH = 'F' where ID = 'B2'")));
        // The confirm checks each settled bill's state when it runs and refuses the whole confirm,
        // naming B2.
        child<QPushButton>(w, "BitBtn_sh")->click();
        QVERIFY2(env->prompt().saw(QStringLiteral("B2 已不是审核状态")),
            qPrintable(env->prompt().lastText()));
        // All or nothing: B1 is not settled either, nor the customer.
        QCOMPARE(billQk(QStringLiteral("XSD_ZB"), QStringLiteral("B1")), QStringLiteral("50.00"));
        QCOMPARE(value(QStringLiteral("select ZHQK from BM_KH where BM = 'K1'")),
            QStringLiteral("500.00"));
        QVERIFY(!w->bill()->isAudited());
    }

    void reloadingNeverDuplicates_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void reloadingNeverDuplicates()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow<SettlementWindow>(backend, "CD_SKD");
        QVERIFY(w);
        addParties();
        // K2 is a second customer with a single open bill, B9.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC) values ('K2', '李四')")));
        addOpenBill(QStringLiteral("XSD_ZB"), QStringLiteral("B1"), QStringLiteral("K1"),
            QStringLiteral("50"));
        addOpenBill(QStringLiteral("XTD_ZB"), QStringLiteral("R1"), QStringLiteral("K1"),
            QStringLiteral("20"));
        addOpenBill(QStringLiteral("XSD_ZB"), QStringLiteral("B9"), QStringLiteral("K2"),
            QStringLiteral("9"));
        startSettlement(w, QStringLiteral("K2"));
        QCOMPARE(w->bill()->lineCount(), 1);
        // Another party on the unsaved bill: its lines replace the first party's.
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
        w->partyCodeLeft();
        QCOMPARE(w->bill()->lineCount(), 2);
        QCOMPARE(child<QLineEdit>(w, "SS")->text(), QStringLiteral("30.00"));
        QCOMPARE(child<QLineEdit>(w, "TYE")->text(), QStringLiteral("200.00"));
        // The first save stores the two lines under the bill's number.
        QVERIFY(w->saveClicked());
        // The same party again on the stored bill adds nothing.
        w->partyCodeLeft();
        QCOMPARE(w->bill()->lineCount(), 2);
        QVERIFY(w->saveClicked());
        // Two stored lines after two saves show that neither the reload nor the second save
        // duplicated rows.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from SKD_MX where ID = ?"),
                     { w->bill()->id() })
                     .toInt(),
            2);
        // Loaded again by number, it shows its stored lines and amounts.
        const QString id = w->bill()->id();
        // The box is cleared first so that setting the same number is a real change of text, which
        // loads the bill again.
        child<QLineEdit>(w, "Edit_id")->clear();
        child<QLineEdit>(w, "Edit_id")->setText(id);
        QCOMPARE(w->bill()->lineCount(), 2);
        QCOMPARE(child<QLineEdit>(w, "SS")->text(), QStringLiteral("30.00"));
        // Delete asks first; No keeps it.
        env->prompt().answers = { Prompt::Answer::No };
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from SKD_ZB where ID = ?"), { id }).toInt(), 1);
        env->prompt().answers = { Prompt::Answer::Yes };
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("删除成功!"));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from SKD_ZB where ID = ?"), { id }).toInt(), 0);
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from SKD_MX where ID = ?"), { id }).toInt(), 0);
    }

    void saveChecks()
    {
        // Runs on SQLite only.
        auto *w = openWindow<SettlementWindow>(TestEnv::SQLite, "CD_SKD");
        QVERIFY(w);
        addParties();
        // K1 has no open bills here, so there are no lines and the save asks for a bill to be
        // chosen.
        startSettlement(w, QStringLiteral("K1"));
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请先选择单据！"));
        // An unknown code is reported on leaving the box, and the save then asks for the customer
        // code and name.
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("nobody"));
        w->partyCodeLeft();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("您所输入的编码不存在！"));
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请输入客户编码和姓名!"));
    }

    // A receipt window opens without a bill too: a party typed before 新增 brings its open
    // bills, but 保存 stores no bill without a number and says why.
    void receiptWithoutBillStoresNothing()
    {
        // Runs on SQLite only.
        auto *w = openWindow<SettlementWindow>(TestEnv::SQLite, "CD_SKD");
        QVERIFY(w);
        addParties();
        addOpenBill(QStringLiteral("XSD_ZB"), QStringLiteral("XS-0001"), QStringLiteral("K1"),
            QStringLiteral("20"));
        // The party is typed without 新增, yet leaving the box still loads XS-0001.
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
        w->partyCodeLeft();
        // The save refuses with the no-bill message and writes neither header nor lines.
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), BillModel::noBillMessage());
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from SKD_ZB")).toInt(), 0);
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from SKD_MX")).toInt(), 0);
    }

    void cancelNeedsTheRight()
    {
        // Runs on SQLite only.
        auto *w = openWindow<SettlementWindow>(TestEnv::SQLite, "CD_FKD");
        QVERIFY(w);
        addParties();
        addOpenBill(QStringLiteral("RKD_ZB"), QStringLiteral("P1"), QStringLiteral("S1"),
            QStringLiteral("10"));
        // P1 is settled whole by the confirm, leaving its QK at 0.
        startSettlement(w, QStringLiteral("S1"));
        child<QPushButton>(w, "BitBtn_sh")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
        // The current user's rights in BM_YG are replaced after the confirm, so the cancel that
        // follows is refused with Posting::noUnauditRight.
        QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = 'QX-10,11,' where BM = ?"),
            { currentSession->CurrentUserCode }));
        child<QPushButton>(w, "BitBtn_fsh")->click();
        QCOMPARE(env->prompt().lastText(), Posting::noUnauditRight);
        // The refused cancel leaves P1 settled.
        QCOMPARE(billQk(QStringLiteral("RKD_ZB"), QStringLiteral("P1")), QStringLiteral("0.00"));
    }

    // The print key's template prints the bill's own fields and the amount in words.
    void printsTheBill_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addRow("receipt") << "CD_SKD";
        QTest::addRow("top-up") << "CD_CZD";
        QTest::addRow("expense") << "CD_ZCD";
    }
    void printsTheBill()
    {
        QFETCH(QString, item);
        // The recording sink keeps the documents instead of printing; it is installed after the
        // window opens and removed at the end.
        auto *sink = new report::RecordingPrintSink;
        QStringList texts;
        if (item == QLatin1String("CD_SKD")) {
            auto *w = openWindow<SettlementWindow>(TestEnv::SQLite, "CD_SKD");
            QVERIFY(w);
            report::PrintSink::install(sink);
            addParties();
            addOpenBill(QStringLiteral("XSD_ZB"), QStringLiteral("XS-0001"), QStringLiteral("K1"),
                QStringLiteral("20"));
            startSettlement(w, QStringLiteral("K1"));
            // SpeedButton6 is the print key.
            child<QToolButton>(w, "SpeedButton6")->click();
            // The receipt prints the settled bill's number, the customer's name and 20 in words.
            texts << QStringLiteral("XS-0001") << QStringLiteral("张三") << QStringLiteral("贰拾元整");
        } else if (item == QLatin1String("CD_CZD")) {
            auto *w = openWindow<TopUpWindow>(TestEnv::SQLite, "CD_CZD");
            QVERIFY(w);
            report::PrintSink::install(sink);
            addParties();
            child<QToolButton>(w, "SpeedButton2")->click();
            child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
            w->memberLeft();
            child<QLineEdit>(w, "SRD_JE")->setText(QStringLiteral("100"));
            child<QLineEdit>(w, "ZS_JE")->setText(QStringLiteral("20"));
            child<QToolButton>(w, "SpeedButton6")->click();
            // 100 plus the 20 given makes 120.00; the amount in words is for 120.
            texts << QStringLiteral("张三") << QStringLiteral("120.00") << QStringLiteral("壹佰贰拾元整");
        } else {
            auto *w = openWindow<IncomeExpenseWindow>(TestEnv::SQLite, "CD_ZCD");
            QVERIFY(w);
            report::PrintSink::install(sink);
            child<QToolButton>(w, "SpeedButton2")->click();
            child<QLineEdit>(w, "ZCD_XM")->setText(QStringLiteral("房租"));
            child<QLineEdit>(w, "ZCD_JE")->setText(QStringLiteral("3000"));
            child<QToolButton>(w, "SpeedButton6")->click();
            texts << QStringLiteral("房租") << QStringLiteral("3000.00") << QStringLiteral("叁仟元整");
        }
        // Either a preview or a print counts; the first previewed document is used if there is
        // one.
        QVERIFY(!sink->previewed.isEmpty() || !sink->printed.isEmpty());
        const report::ReportDocument doc
            = sink->previewed.isEmpty() ? sink->printed.first() : sink->previewed.first();
        for (const QString &t : texts)
            QVERIFY2(doc.allText().contains(t), qPrintable(t + QStringLiteral(" in ") + doc.allText()));
        // Removing the sink stops later tests from recording into it.
        report::PrintSink::install(nullptr);
    }

    // ---- Top-up ------------------------------------------------------------------------------

    void stockDetailKey_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("runs");
        // The keypad 0 sends KeypadModifier along with Ctrl; the main keyboard's 0 sends Ctrl
        // alone and must not open anything.
        const int ctrlPad = int(Qt::ControlModifier | Qt::KeypadModifier);
        for (const char *item : { "CD_CZD", "CD_SRD", "CD_ZCD" }) {
            QTest::addRow("%s ctrl + keypad 0", item) << QString::fromLatin1(item) << ctrlPad << 1;
            QTest::addRow("%s ctrl + main keyboard 0", item)
                << QString::fromLatin1(item) << int(Qt::ControlModifier) << 0;
        }
    }
    // Ctrl with the keypad's 0 opens the stock detail from a box of the top-up, income and
    // expense windows.
    void stockDetailKey()
    {
        QFETCH(QString, item);
        QFETCH(int, modifiers);
        QFETCH(int, runs);
        auto *w = openWindow<MoneyRecordWindow>(TestEnv::SQLite, item.toLatin1().constData());
        QVERIFY(w);
        int opened = 0;
        // CD_KCMX is replaced with a counter so the test sees whether the key reached the stock
        // detail.
        Actions::registerAction(QStringLiteral("CD_KCMX"), [&opened] { ++opened; });
        QTest::keyClick(child<QLineEdit>(w, "Edit_ID"), Qt::Key_0, Qt::KeyboardModifiers(modifiers));
        // The counter captures a local variable, so the action is reset before the test returns.
        Actions::registerAction(QStringLiteral("CD_KCMX"), [] {});
        QCOMPARE(opened, runs);
    }

    void topUp_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void topUp()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow<TopUpWindow>(backend, "CD_CZD");
        QVERIFY(w);
        // The top-up window is checked to carry the object name TCZD.
        QCOMPARE(w->objectName(), QStringLiteral("TCZD"));
        // K1 starts with no stored value, so every balance afterwards comes from this top-up.
        addParties(QStringLiteral("0"));
        // Levels by points; the member moves up on its own.
        QVERIFY(Db::exec(QStringLiteral("delete from BM_KHJB")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KHJB (BM, MC, ZK, QJF, ZJF) values "
                                        "('1', '普通', 1, 0, 100), ('2', '金卡', 0.9, 100, 0)")));
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set TSJ = ?, ZJF = 95, SYJF = 95 where BM = 'K1'"),
            { 1 }));
        // BitBtn1, the confirm, stays disabled until 新增 gives the bill a number.
        QVERIFY(!child<QPushButton>(w, "BitBtn1")->isEnabled());
        child<QToolButton>(w, "SpeedButton2")->click();
        QVERIFY(!child<QLineEdit>(w, "Edit_ID")->text().isEmpty());
        QVERIFY(child<QPushButton>(w, "BitBtn1")->isEnabled());
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
        w->memberLeft();
        QCOMPARE(child<QLineEdit>(w, "KHMC")->text(), QStringLiteral("张三"));
        child<QLineEdit>(w, "SRD_JE")->setText(QStringLiteral("100"));
        child<QLineEdit>(w, "ZS_JE")->setText(QStringLiteral("20.1"));
        // ZJE is the amount plus the gift: 100 + 20.1 = 120.1.
        QCOMPARE(child<QLineEdit>(w, "ZJE")->text(), QStringLiteral("120.1"));
        // Cleared boxes count as nothing.
        child<QLineEdit>(w, "SRD_JE")->clear();
        QCOMPARE(child<QLineEdit>(w, "ZJE")->text(), QStringLiteral("20.1"));
        child<QLineEdit>(w, "SRD_JE")->setText(QStringLiteral("100"));
        child<QLineEdit>(w, "ZS_JF")->setText(QStringLiteral("12.9"));

        // The confirm adds 120.10 to ZHYE. With 107 points K1's level JB reads 金卡.
        child<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核成功！"));
        auto member = [](const char *column) {
            return value(QStringLiteral("select %1 from BM_KH where BM = 'K1'").arg(QLatin1String(column)));
        };
        QCOMPARE(member("ZHYE"), QStringLiteral("120.10"));
        QCOMPARE(member("ZJF"), QStringLiteral("107.00"));
        QCOMPARE(Db::scalar(QStringLiteral("select JB from BM_KH where BM = 'K1'")).toString(),
            QStringLiteral("金卡"));
        QCOMPARE(value(QStringLiteral("select ZJE from CZD_ZB")), QStringLiteral("120.10"));
        // Confirmed: neither edited nor deleted.
        QVERIFY(!child<QLineEdit>(w, "SRD_JE")->isEnabled());
        QVERIFY(!child<QLineEdit>(w, "KHBM")->isEnabled());
        env->prompt().answers = { Prompt::Answer::Yes };
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from CZD_ZB")).toInt(), 1);

        // Cancel takes balance and points off again.
        child<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(member("ZHYE"), QStringLiteral("0.00"));
        QCOMPARE(member("ZJF"), QStringLiteral("95.00"));
        QCOMPARE(Db::scalar(QStringLiteral("select JB from BM_KH where BM = 'K1'")).toString(),
            QStringLiteral("普通"));

        // Confirmed again and partly spent: the cancel is refused and nothing moves.
        child<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核成功！"));
        // 30 of the 120.10 is spent straight in the database, leaving 90.10.
        QVERIFY(Db::exec(QStringLiteral("update BM_KH set ZHYE = ZHYE - 30 where BM = 'K1'")));
        // The cancel would take more than is left, so it is refused with MoneyPosting::spentTopUp
        // and every balance stays.
        child<QPushButton>(w, "BitBtn2")->click();
        QVERIFY2(env->prompt().saw(MoneyPosting::spentTopUp), qPrintable(env->prompt().lastText()));
        QCOMPARE(member("ZHYE"), QStringLiteral("90.10"));
        QCOMPARE(member("ZJF"), QStringLiteral("107.00"));
        QCOMPARE(Db::scalar(QStringLiteral("select SH from CZD_ZB")).toString(), QStringLiteral("T"));
        QVERIFY(child<QPushButton>(w, "BitBtn2")->isEnabled());
    }

    // A top-up never takes the stored value or the points below 0: neither a negative top-up
    // beyond the balance, nor the cancel of one whose gift points were exchanged since.
    void topUpKeepsBalancesAboveZero_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("amount"); // JE typed
        QTest::addColumn<QString>("giftPoints"); // ZS_JF typed
        QTest::addColumn<bool>("exchangeFirst"); // the member exchanges the gift points
        QTest::addColumn<QString>("refusal"); // part of the refusal; of the cancel when exchanged
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            // A top-up of -80 on a balance of 50 would leave -30, so the confirm is refused.
            QTest::addRow("%s, -80 on a balance of 50", db)
                << backend << "-80" << "0" << false << "预存款余额只有 50.00 元";
            // 100 with 200 gift points is confirmed, then the 200 points are exchanged, so the
            // cancel would take SYJF to -200.
            QTest::addRow("%s, cancel after the gift points were exchanged", db)
                << backend << "100" << "200" << true << "剩余积分只有 0.00";
        }
    }
    void topUpKeepsBalancesAboveZero()
    {
        QFETCH(int, backend);
        QFETCH(QString, amount);
        QFETCH(QString, giftPoints);
        QFETCH(bool, exchangeFirst);
        QFETCH(QString, refusal);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow<TopUpWindow>(backend, "CD_CZD");
        QVERIFY(w);
        // K1 starts with a stored value of 50.
        addParties(QStringLiteral("50"));
        auto member = [](const char *column) {
            return value(QStringLiteral("select %1 from BM_KH where BM = 'K1'").arg(QLatin1String(column)));
        };
        child<QToolButton>(w, "SpeedButton2")->click();
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
        w->memberLeft();
        child<QLineEdit>(w, "SRD_JE")->setText(amount);
        child<QLineEdit>(w, "ZS_JF")->setText(giftPoints);
        child<QPushButton>(w, "BitBtn1")->click();
        // For the refused confirm, the balance stays 50 and the confirm button stays usable.
        if (!exchangeFirst) {
            QVERIFY2(env->prompt().lastText().startsWith(QStringLiteral("审核失败！")),
                qPrintable(env->prompt().lastText()));
            QVERIFY2(env->prompt().lastText().contains(refusal), qPrintable(env->prompt().lastText()));
            QCOMPARE(member("ZHYE"), QStringLiteral("50.00"));
            QVERIFY(child<QPushButton>(w, "BitBtn1")->isEnabled());
            return;
        }
        // The confirm adds 100 to 50 and gives 200 remaining points.
        QCOMPARE(env->prompt().lastText(), QStringLiteral("审核成功！"));
        QCOMPARE(member("SYJF"), QStringLiteral("200.00"));
        // The gift points go on a points exchange.
        QVERIFY(Db::exec(QStringLiteral(
            "update BM_KH set SYJF = SYJF - 200, DXJF = DXJF + 200 where BM = 'K1'")));
        // The refused cancel leaves ZJF 200 and ZHYE 150, and the bill stays confirmed.
        child<QPushButton>(w, "BitBtn2")->click();
        QVERIFY2(env->prompt().lastText().startsWith(QStringLiteral("取消审核失败！")),
            qPrintable(env->prompt().lastText()));
        QVERIFY2(env->prompt().lastText().contains(refusal), qPrintable(env->prompt().lastText()));
        QCOMPARE(member("SYJF"), QStringLiteral("0.00"));
        QCOMPARE(member("ZJF"), QStringLiteral("200.00"));
        QCOMPARE(member("ZHYE"), QStringLiteral("150.00"));
        QCOMPARE(Db::scalar(QStringLiteral("select SH from CZD_ZB")).toString(), QStringLiteral("T"));
    }

    // The member stored on the bill is debited, whatever the box shows.
    void cancelDebitsTheStoredMember()
    {
        // Runs on SQLite only.
        auto *w = openWindow<TopUpWindow>(TestEnv::SQLite, "CD_CZD");
        QVERIFY(w);
        addParties(QStringLiteral("0"));
        // K2 has 50 of its own stored value, which must stay untouched.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZHYE, CKBM) values ('K2', '李四', 50, '001')")));
        child<QToolButton>(w, "SpeedButton2")->click();
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
        w->memberLeft();
        child<QLineEdit>(w, "SRD_JE")->setText(QStringLiteral("40"));
        // The confirm credits 40 to K1, the member looked up before it.
        child<QPushButton>(w, "BitBtn1")->click();
        // The box now shows K2, but the cancel takes the 40 from K1, the member stored on the
        // bill.
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K2"));
        child<QPushButton>(w, "BitBtn2")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("取消审核成功！"));
        QCOMPARE(value(QStringLiteral("select ZHYE from BM_KH where BM = 'K1'")), QStringLiteral("0.00"));
        QCOMPARE(value(QStringLiteral("select ZHYE from BM_KH where BM = 'K2'")), QStringLiteral("50.00"));
    }

    // ---- Income and expense ------------------------------------------------------------------

    void incomeAndExpense_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("expense");
        // Income and expense each run on both backends.
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s, income", db) << backend << false;
            QTest::addRow("%s, expense", db) << backend << true;
        }
    }
    void incomeAndExpense()
    {
        QFETCH(int, backend);
        QFETCH(bool, expense);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = openWindow<IncomeExpenseWindow>(backend, expense ? "CD_ZCD" : "CD_SRD");
        QVERIFY(w);
        // SZ is 1 for the expense item 房租 and 0 for the income item 废品收入.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_XM (BM, MC, SZ) values ('01', '房租', ?), "
                                        "('02', '废品收入', ?)"),
            { 1, 0 }));
        const QString table = expense ? QStringLiteral("ZCD_ZB") : QStringLiteral("SRD_ZB");
        const char *itemBox = expense ? "ZCD_XM" : "SRD_XM";
        const char *amountBox = expense ? "ZCD_JE" : "SRD_JE";
        child<QToolButton>(w, "SpeedButton2")->click();
        // Saving a new bill with no item is refused with 请输入项目名称!.
        QVERIFY(!w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("请输入项目名称!"));
        // Starts as the opposite of the expected flag, so the later check proves the chooser was
        // called with the right one.
        bool askedExpense = !expense;
        // The program's chooser is kept so it can be put back after the test.
        const ItemPicker::Chooser programChooser = ItemPicker::chooser();
        ItemPicker::chooser() = [&askedExpense](QWidget *, bool e) -> std::optional<QString> {
            askedExpense = e;
            return e ? QStringLiteral("房租") : QStringLiteral("废品收入");
        };
        child<QToolButton>(w, "xmxz")->click();
        QCOMPARE(askedExpense, expense);
        // A negative amount is accepted, and the box turns red to mark it.
        child<QLineEdit>(w, amountBox)->setText(QStringLiteral("-12.5"));
        QVERIFY(child<QLineEdit>(w, amountBox)->styleSheet().contains(QStringLiteral("red")));
        QVERIFY(w->saveClicked());
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        const QString id = child<QLineEdit>(w, "Edit_ID")->text();
        // The stored item XM equals what the item box shows.
        QCOMPARE(Db::scalar(QStringLiteral("select XM from %1 where ID = ?").arg(table), { id }).toString(),
            child<QLineEdit>(w, itemBox)->text());
        QCOMPARE(value(QStringLiteral("select JE from %1 where ID = ?").arg(table), { id }),
            QStringLiteral("-12.50"));
        // The next new bill takes the next number.
        child<QToolButton>(w, "SpeedButton2")->click();
        QVERIFY(child<QLineEdit>(w, "Edit_ID")->text() != id);
        QVERIFY(child<QLineEdit>(w, itemBox)->text().isEmpty());
        // Typing the saved number loads it again, amount included.
        child<QLineEdit>(w, "Edit_ID")->setText(id);
        QCOMPARE(Decimal::parse(child<QLineEdit>(w, amountBox)->text())->toString(2),
            QStringLiteral("-12.50"));
        // One Yes answers the delete question, after which the table is empty.
        env->prompt().answers = { Prompt::Answer::Yes };
        child<QToolButton>(w, "SpeedButton3")->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("删除成功!"));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from %1").arg(table)).toInt(), 0);
        // The program's chooser is put back so later tests use it.
        ItemPicker::chooser() = programChooser;
    }
};

QTEST_MAIN(tst_MoneyBills)
#include "tst_moneybills.moc"
