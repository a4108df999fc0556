/*
 * Checks that audits and un-audits refuse bills whose referenced rows are gone, or whose stored
 * lines break the lines grid's sign rules, and that nothing moves when they do. addBooks seeds a
 * fixed set of parties, warehouses, goods, stock and gifts, and storeBill stores one unaudited
 * bill B1 of a given kind. books renders every figure a posting can move as text. Each test takes
 * that snapshot just before the posting and compares it afterwards, together with the prompt text
 * and the bill's SH flag. The window tests open B1 through its menu item and post through the
 * window's own buttons. deleteRacingTheAudit calls the posting directly on a second connection
 * while another connection holds an uncommitted delete.
 */
#include "../core/otherpc.h"
#include "billtest.h"
#include "billwindow.h"
#include "checkoutwindow.h"
#include "database.h"
#include "mainwindowfixture.h"
#include "posting.h"
#include "programwindows.h"
#include "purchasereceiptrules.h"
#include "salesbillwindow.h"
#include "topupwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <atomic>

// What an audit refuses although its bill was saved: a party, warehouse or goods that is no
// longer there (deleted on another PC, or by an import), and a stored line whose numbers break
// the rules the lines grid holds as they are typed (written by an earlier version or through
// the SQL tool). Through the bill windows on both databases: the refusal names what is wrong
// and nothing moves.

using BillTest::child;

namespace {

QVariant number(const char *text)
{
    // Callers pass only literal decimal text such as "500" or "-3". The parsed value is turned
    // into the form the database binds.
    return Decimal::parse(QString::fromLatin1(text))->toVariant();
}

// A row of `table` from column names and values.
void insert(const QString &table, const QList<QPair<const char *, QVariant>> &columns)
{
    // Builds one placeholder per column, in the order given. For columns BM and MC of BM_CK the
    // statement reads "insert into BM_CK (BM,MC) values (?,?)". A failed insert fails the test and
    // names the table.
    QStringList names, marks;
    QVariantList values;
    for (const auto &[name, value] : columns) {
        names << QString::fromLatin1(name);
        marks << QStringLiteral("?");
        values << value;
    }
    QVERIFY2(Db::exec(QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                 values),
        qPrintable(table));
}

QVariant billDate()
{
    // Goes through the dialect so each backend receives the date in its own form.
    return Db::dialect().dateValue(QDate(2026, 12, 1));
}

// The rows bills name: supplier S1, member K1, warehouses W2 and W3, goods G1 with stock in
// W2 and 001 (10 at 3.00), gift J1.
void addBooks()
{
    // S1 starts with a running total of 0 and a limit of 500. K1 starts with a balance of 200 and
    // 300 points.
    insert(QStringLiteral("BM_GHS"),
        { { "BM", QStringLiteral("S1") }, { "MC", QStringLiteral("某供货商") },
            { "LJJE", number("0") }, { "ZHQK", number("500") } });
    insert(QStringLiteral("BM_KH"),
        { { "BM", QStringLiteral("K1") }, { "MC", QStringLiteral("张三") },
            { "ZHYE", number("200") }, { "ZHQK", number("500") }, { "LJXF", number("0") },
            { "ZJF", number("300") }, { "DXJF", number("0") }, { "SYJF", number("300") },
            { "TSJ", 0 }, { "CKBM", QStringLiteral("001") } });
    // W3 gets no stock row; only 001 and W2 hold G1. A transfer into W3 therefore starts from
    // nothing there.
    for (const char *warehouse : { "W2", "W3" })
        insert(QStringLiteral("BM_CK"),
            { { "BM", QString::fromLatin1(warehouse) }, { "MC", QStringLiteral("分仓") } });
    insert(QStringLiteral("BM_SP"),
        { { "BM", QStringLiteral("G1") }, { "MC", QStringLiteral("苹果") }, { "JJ", number("3") },
            { "LSJ", number("5") }, { "LB", QStringLiteral("01") } });
    // KCJE 30 is KCSL 10 at the cost price 3.00.
    for (const char *warehouse : { "001", "W2" })
        insert(QStringLiteral("KC_KCDTB"),
            { { "CKBM", QString::fromLatin1(warehouse) }, { "SPBM", QStringLiteral("G1") },
                { "SCPH", QStringLiteral(" ") }, { "KCSL", number("10") }, { "KCJE", number("30") },
                { "CBJJ", number("3") }, { "JCSL", number("0") } });
    insert(QStringLiteral("BM_JFSP"),
        { { "BM", QStringLiteral("J1") }, { "MC", QStringLiteral("保温杯") },
            { "DW", QStringLiteral("个") }, { "KCSL", number("5") }, { "JF", number("100") } });
}

// Every figure a posting may move: stock, parties, gifts, and the open amounts of the bill that
// receipts and payments settle.
QString books()
{
    // Each row becomes one line, and the lines of all queries are joined with newlines. Numbers
    // after the first column are rendered at two places, so the two backends' formats compare
    // equal. The first column is the code and stays as text, so "001" is not turned into "1.00".
    // For example, "001 G1   10.00 30.00 3.00 0.00", where the batch " " is not a number and stays
    // a space. The two O1 queries return rows only for the receipt and payment kinds.
    QStringList out;
    const char *queries[] = {
        "select CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, JCSL from KC_KCDTB order by CKBM, SPBM, SCPH",
        "select BM, LJJE, ZHQK from BM_GHS order by BM",
        "select BM, LJXF, ZJF, DXJF, SYJF, ZHQK, ZHYE from BM_KH order by BM",
        "select BM, KCSL from BM_JFSP order by BM",
        "select ID, QK, HK from XSD_ZB where ID = 'O1'",
        "select ID, QK, HK from RKD_ZB where ID = 'O1'",
    };
    for (const char *sql : queries) {
        QSqlQuery q = Db::query(QString::fromLatin1(sql));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                bool isNumber = false;
                v.toString().toDouble(&isNumber);
                row << (isNumber && i > 0 ? Decimal::fromVariant(v).toString(2) : v.toString());
            }
            out << row.join(QLatin1Char(' '));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Bill B1 of `kind`, saved and not audited: one line of 2 G1 at 3.00 (a gift J1 on an
// exchange; a settlement of 30 of the audited bill O1).
void storeBill(const QString &kind)
{
    // Every kind gets a header with SH 'F' and one line at DJXH 1, and names W2 and S1 or K1 where
    // it has such fields. An unknown kind fails the test.
    const QVariant id = QStringLiteral("B1");
    const QVariant g1 = QStringLiteral("G1");
    const QVariant name = QStringLiteral("苹果");
    const QVariant noBatch = QStringLiteral(" ");
    const QVariant w2 = QStringLiteral("W2");
    const QVariant k1 = QStringLiteral("K1");
    const QVariant s1 = QStringLiteral("S1");
    const QVariant f = QStringLiteral("F");
    if (kind == QLatin1String("RKD")) {
        insert(QStringLiteral("RKD_ZB"),
            { { "ID", id }, { "RQ", billDate() }, { "GHSBM", s1 },
                { "GHSMC", QStringLiteral("某供货商") }, { "CKBM", w2 },
                { "CKMC", QStringLiteral("分仓") }, { "ZSL", number("2") }, { "ZJE", number("6") },
                { "SF", number("0") }, { "QK", number("6") }, { "HK", number("0") }, { "SH", f } });
        insert(QStringLiteral("RKD_MX"),
            { { "ID", id }, { "DJXH", 1 }, { "SPBM", g1 }, { "SPMC", name }, { "SCPH", noBatch },
                { "ZQDJ", number("3") }, { "ZK", number("1") }, { "DJ", number("3") },
                { "SL", number("2") }, { "JE", number("6") } });
    } else if (kind == QLatin1String("THD")) {
        insert(QStringLiteral("THD_ZB"),
            { { "ID", id }, { "RQ", billDate() }, { "GHSBM", s1 },
                { "GHSMC", QStringLiteral("某供货商") }, { "CKBM", w2 },
                { "CKMC", QStringLiteral("分仓") }, { "ZSL", number("2") }, { "ZJE", number("6") },
                { "SS", number("0") }, { "QK", number("6") }, { "HK", number("0") }, { "SH", f } });
        insert(QStringLiteral("THD_MX"),
            { { "ID", id }, { "DJXH", 1 }, { "SPBM", g1 }, { "SPMC", name }, { "SCPH", noBatch },
                { "SL", number("2") }, { "DJ", number("3") }, { "JE", number("6") } });
    } else if (kind == QLatin1String("XSD") || kind == QLatin1String("XTD")) {
        // The sale and the sales return share the same header and line, at a price of 5.00: 2 × 5
        // = 10.
        const bool sale = kind == QLatin1String("XSD");
        QList<QPair<const char *, QVariant>> header { { "ID", id }, { "RQ", billDate() },
            { "KHBM", k1 }, { "KHMC", QStringLiteral("张三") }, { "CKBM", w2 },
            { "CKMC", QStringLiteral("分仓") }, { "ZSL", number("2") }, { "ZJE", number("10") },
            { "QK", number("0") }, { "HK", number("0") }, { "JF", number("0") }, { "SH", f } };
        // The sale records its 10 received in SS, and the return its 10 paid out in SF.
        header << QPair<const char *, QVariant>(sale ? "SS" : "SF", number("10"));
        insert(sale ? QStringLiteral("XSD_ZB") : QStringLiteral("XTD_ZB"), header);
        insert(sale ? QStringLiteral("XSD_MX") : QStringLiteral("XTD_MX"),
            { { "ID", id }, { "DJXH", 1 }, { "SPBM", g1 }, { "SPMC", name }, { "SCPH", noBatch },
                { "ZQDJ", number("5") }, { "ZK", number("1") }, { "DJ", number("5") },
                { "SL", number("2") }, { "JE", number("10") }, { "JJ", number("3") } });
    } else if (kind == QLatin1String("PDD")) {
        insert(QStringLiteral("PDD_ZB"),
            { { "ID", id }, { "RQ", billDate() }, { "CKBM", w2 },
                { "CKMC", QStringLiteral("分仓") }, { "ZSL", number("2") }, { "ZJE", number("6") },
                { "SH", f } });
        // Stocktaking: book quantity 10, counted 12, a gain of 2 at 3.00 = 6, against a book value
        // of 30.
        insert(QStringLiteral("PDD_MX"),
            { { "ID", id }, { "DJXH", 1 }, { "SPBM", g1 }, { "SPMC", name }, { "SCPH", noBatch },
                { "SL", number("10") }, { "XSL", number("12") }, { "YKSL", number("2") },
                { "XJE", number("3") }, { "YKJE", number("6") }, { "JE", number("30") } });
    } else if (kind == QLatin1String("DBD")) {
        // The transfer goes out of W2 (CKBM) into W3 (DRCKBM).
        insert(QStringLiteral("DBD_ZB"),
            { { "ID", id }, { "RQ", billDate() }, { "CKBM", w2 },
                { "CKMC", QStringLiteral("分仓") }, { "DRCKBM", QStringLiteral("W3") },
                { "DRCKMC", QStringLiteral("分仓") }, { "ZSL", number("2") },
                { "ZJE", number("6") }, { "SH", f } });
        insert(QStringLiteral("DBD_MX"),
            { { "ID", id }, { "DJXH", 1 }, { "SPBM", g1 }, { "SPMC", name }, { "SCPH", noBatch },
                { "SL", number("2") }, { "DJ", number("3") }, { "JE", number("6") } });
    } else if (kind == QLatin1String("DJF")) {
        insert(QStringLiteral("DJF_ZB"),
            { { "ID", id }, { "RQ", billDate() }, { "KHBM", k1 }, { "KH", QStringLiteral("张三") },
                { "BCJF", number("100") }, { "ZSL", number("1") }, { "SH", f } });
        insert(QStringLiteral("DJF_MX"),
            { { "ID", id }, { "DJXH", 1 }, { "SPBM", QStringLiteral("J1") },
                { "SPMC", QStringLiteral("保温杯") }, { "DW", QStringLiteral("个") },
                { "SL", number("1") }, { "JF", number("100") } });
    } else if (kind == QLatin1String("SKD") || kind == QLatin1String("FKD")) {
        const bool receipt = kind == QLatin1String("SKD");
        // O1 is stored audited with 30 still open, in the sales or purchase header table. That is
        // where books() reads its QK and HK, so a settlement that moved them would show.
        insert(receipt ? QStringLiteral("XSD_ZB") : QStringLiteral("RKD_ZB"),
            { { "ID", QStringLiteral("O1") }, { "RQ", billDate() },
                { receipt ? "KHBM" : "GHSBM", receipt ? k1 : s1 }, { "ZSL", number("1") },
                { "ZJE", number("30") }, { "QK", number("30") }, { "HK", number("0") },
                { "SH", QStringLiteral("T") } });
        insert(receipt ? QStringLiteral("SKD_ZB") : QStringLiteral("FKD_ZB"),
            { { "ID", id }, { "RQ", billDate() }, { receipt ? "KHBM" : "GHSBM", receipt ? k1 : s1 },
                { receipt ? "KHMC" : "GHSMC", QStringLiteral("某") }, { "SS", number("30") },
                { "SH", f } });
        // The single settlement line pays off all 30 still owed on O1.
        insert(receipt ? QStringLiteral("SKD_MX") : QStringLiteral("FKD_MX"),
            { { "ID", id },
                { "DJLX", receipt ? QStringLiteral("销售出库单") : QStringLiteral("采购入库单") },
                { "DJ_ID", QStringLiteral("O1") }, { "ZJE", number("30") }, { "QK", number("30") },
                { "BCSK", number("30") } });
    } else {
        QFAIL(qPrintable(QStringLiteral("no bill kind ") + kind));
    }
}

QString headerTable(const QString &kind)
{
    // The header table is the kind plus _ZB, for example RKD_ZB.
    return kind + QStringLiteral("_ZB");
}

// The menu item of each bill kind.
QString menuItem(const QString &kind)
{
    // Every kind opens as CD_ plus its kind, except the exchange DJF, whose menu item is CD_DXJF.
    return kind == QLatin1String("DJF") ? QStringLiteral("CD_DXJF") : QStringLiteral("CD_") + kind;
}

// A bill of `kind` whose row `code` of `table` another PC (or an import) deleted, and what the
// posting says of it.
struct Gone
{
    // code is the BM value deleted from table, and refusal is the exact UTF-8 text the posting
    // must show.
    const char *name, *kind, *table, *code, *refusal;
    bool unaudit = false; // gone after the audit: the un-audit is refused
};

// One row a database for each of `rows`.
void addGoneRows(std::initializer_list<Gone> rows)
{
    // Each row is added once for SQLite and once for Postgres. Un-audit rows get an "un-audit, "
    // prefix, which keeps names distinct when the same case appears for both actions: "postgres,
    // un-audit, purchase receipt, supplier".
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("unaudit");
    for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        for (const Gone &r : rows)
            QTest::addRow("%s, %s%s", db, r.unaudit ? "un-audit, " : "", r.name)
                << backend << QString::fromLatin1(r.kind) << QString::fromLatin1(r.table)
                << QString::fromLatin1(r.code) << QString::fromUtf8(r.refusal) << r.unaudit;
    }
}

} // namespace

class tst_PostingRefusals : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // env and form live across test functions. openBill fills them, and cleanup stops the main
    // window after each test.
    std::unique_ptr<MainWindow> form;

    // Bill B1 of `kind` shown in its window, as the user opens it by number.
    BillWindow *openStoredBill(int backend, const QString &kind)
    {
        // The window is opened before the rows exist. The books and B1 are stored afterwards, and
        // typing B1 into Edit_id loads the stored bill, as a user opening it by number would.
        auto *w
            = BillTest::openBill<BillWindow>(env, form, menuItem(kind), TestEnv::Backend(backend));
        // Callers check for null with QVERIFY before using the window.
        if (!w)
            return nullptr;
        w->show();
        addBooks();
        storeBill(kind);
        child<QLineEdit>(w, "Edit_id")->setText(QStringLiteral("B1"));
        if (kind == QLatin1String("DJF")) {
            // The exchange looks its member's points up first.
            child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
            // Simulates focus leaving the member field, which loads K1's points before any audit.
            w->partyCodeLeft();
        }
        return w;
    }

    // The audit through the window's own door: the sales bill's checkout (paid in cash), the
    // audit button of the others.
    void audit(BillWindow *w, const QString &kind)
    {
        // Only the sale goes through checkout instead of the audit button.
        if (kind != QLatin1String("XSD")) {
            child<QPushButton>(w, "BitBtn_sh")->click();
            return;
        }
        auto *sale = qobject_cast<SalesBillWindow *>(w);
        QVERIFY(sale);
        child<QPushButton>(w, "BitBtn2")->click();
        CheckoutWindow *c = sale->checkoutWindow();
        QVERIFY(c);
        c->selectKind(CheckoutWindow::Kind::Cash);
        c->findChild<QLineEdit *>(QStringLiteral("Edit1"))
            ->setText(sale->bill()->headerDecimal(QStringLiteral("ZJE")).toString(2));
        c->confirm();
    }

    // The audit (or un-audit) was refused with `refusal`, and nothing moved: the figures are
    // `before` and the bill stays as it was.
    void checkRefused(BillWindow *w, const QString &kind, const QString &refusal,
        const QString &before, bool unaudit = false)
    {
        // Expects the action text followed by the failure mark and then the refusal, and never the
        // success mark. The books must equal the snapshot. SH stays 'F' for a refused audit and
        // 'T' for a refused un-audit, and the window's audited state agrees.
        const QString action
            = Posting::actionText(unaudit ? Posting::Action::Unaudit : Posting::Action::Audit);
        QVERIFY2(env->prompt().saw(action + QStringLiteral("失败！") + refusal),
            qPrintable(env->prompt().lastText()));
        QVERIFY(!env->prompt().saw(action + QStringLiteral("成功！")));
        QCOMPARE(books(), before);
        QCOMPARE(
            Db::scalar(QStringLiteral("select SH from %1 where ID = 'B1'").arg(headerTable(kind)))
                .toString(),
            unaudit ? QStringLiteral("T") : QStringLiteral("F"));
        QCOMPARE(w->bill()->isAudited(), unaudit);
    }

private slots:
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        // Queues two Yes answers again, so confirmation prompts in the next test are answered.
        if (env)
            env->prompt().answers = { Prompt::Answer::Yes, Prompt::Answer::Yes };
        stopMainWindow(env, form);
    }

    // Saved while its party, warehouse, goods or gift was there, audited once it has gone; or
    // audited while it was there, un-audited once it has gone (which would move figures back
    // onto nothing).
    void goneRowRefusesThePosting_data()
    {
        // There are 19 audit cases and 4 un-audit cases, 46 rows in all across the two backends.
        addGoneRows({
            { "purchase receipt, supplier", "RKD", "BM_GHS", "S1", "供货商“S1”不存在" },
            { "purchase receipt, warehouse", "RKD", "BM_CK", "W2", "仓库“W2”不存在" },
            { "purchase receipt, goods", "RKD", "BM_SP", "G1", "商品“G1”不存在" },
            { "purchase return, supplier", "THD", "BM_GHS", "S1", "供货商“S1”不存在" },
            { "purchase return, warehouse", "THD", "BM_CK", "W2", "仓库“W2”不存在" },
            { "sale, member", "XSD", "BM_KH", "K1", "会员“K1”不存在" },
            { "sale, warehouse", "XSD", "BM_CK", "W2", "仓库“W2”不存在" },
            { "sale, goods", "XSD", "BM_SP", "G1", "商品“G1”不存在" },
            { "sales return, member", "XTD", "BM_KH", "K1", "会员“K1”不存在" },
            { "sales return, warehouse", "XTD", "BM_CK", "W2", "仓库“W2”不存在" },
            { "stocktaking, warehouse", "PDD", "BM_CK", "W2", "仓库“W2”不存在" },
            { "stocktaking, goods", "PDD", "BM_SP", "G1", "商品“G1”不存在" },
            { "transfer, out of", "DBD", "BM_CK", "W2", "仓库“W2”不存在" },
            { "transfer, into", "DBD", "BM_CK", "W3", "仓库“W3”不存在" },
            { "transfer, goods", "DBD", "BM_SP", "G1", "商品“G1”不存在" },
            { "exchange, member", "DJF", "BM_KH", "K1", "会员“K1”不存在" },
            { "exchange, gift", "DJF", "BM_JFSP", "J1", "积分商品“J1”不存在" },
            { "receipt, customer", "SKD", "BM_KH", "K1", "会员“K1”不存在" },
            { "payment, supplier", "FKD", "BM_GHS", "S1", "供货商“S1”不存在" },
            { "purchase receipt, supplier", "RKD", "BM_GHS", "S1", "供货商“S1”不存在", true },
            { "purchase receipt, goods", "RKD", "BM_SP", "G1", "商品“G1”不存在", true },
            { "sales return, member", "XTD", "BM_KH", "K1", "会员“K1”不存在", true },
            { "transfer, into", "DBD", "BM_CK", "W3", "仓库“W3”不存在", true },
        });
    }
    // For an un-audit case the bill is first audited while every row exists, and its success is
    // checked. The prompt messages are then cleared, so checkRefused sees only the un-audit's
    // prompts.
    void goneRowRefusesThePosting()
    {
        QFETCH(int, backend);
        QFETCH(QString, kind);
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        QFETCH(bool, unaudit);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        BillWindow *w = openStoredBill(backend, kind);
        QVERIFY(w);
        QCOMPARE(w->bill()->lineCount(), 1);
        if (unaudit) {
            audit(w, kind);
            QCOMPARE(env->prompt().lastText(), QStringLiteral("审核通过成功！"));
            env->prompt().messages.clear();
        }
        QVERIFY(Db::exec(QStringLiteral("delete from %1 where BM = ?").arg(table), { code }));
        // The snapshot is taken after the delete, so the deleted row itself does not count as a
        // movement.
        const QString before = books();
        if (unaudit) {
            // A single Yes answers the un-audit's confirmation before the button is pressed.
            env->prompt().answers = { Prompt::Answer::Yes };
            child<QPushButton>(w, "BitBtn_fsh")->click();
        } else {
            audit(w, kind);
        }
        checkRefused(w, kind, refusal, before, unaudit);
    }

    // A top-up confirmed for a member deleted since it was typed.
    void goneMemberRefusesTheTopUp_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // The member is looked up while present and 100 is typed as the amount. K1 is deleted only
    // then, before the confirm button, so the refusal comes at audit time. No top-up header may be
    // left audited.
    void goneMemberRefusesTheTopUp()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        auto *w = BillTest::openBill<TopUpWindow>(
            env, form, QStringLiteral("CD_CZD"), TestEnv::Backend(backend));
        QVERIFY(w);
        addBooks();
        child<QToolButton>(w, "SpeedButton2")->click();
        child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
        w->memberLeft();
        child<QLineEdit>(w, "SRD_JE")->setText(QStringLiteral("100"));
        QVERIFY(Db::exec(QStringLiteral("delete from BM_KH where BM = 'K1'")));
        const QString before = books();
        child<QPushButton>(w, "BitBtn1")->click();
        QVERIFY2(env->prompt().saw(QStringLiteral("会员“K1”不存在")),
            qPrintable(env->prompt().lastText()));
        // The refusal is checked as a substring, and the last prompt must begin with the
        // audit-failure text.
        QVERIFY(env->prompt().lastText().startsWith(QStringLiteral("审核失败！")));
        QCOMPARE(books(), before);
        QCOMPARE(
            Db::scalar(QStringLiteral("select count(*) from CZD_ZB where SH = 'T'")).toInt(), 0);
    }

    // Another PC deletes the supplier, warehouse or goods of a receipt while this one audits
    // it: whichever comes first, the books stay whole. Here the delete holds its rows when
    // the audit starts, and commits once the audit waits for it (at once locally, where the
    // audit cannot begin before).
    void deleteRacingTheAudit_data()
    {
        addGoneRows({
            { "supplier", "RKD", "BM_GHS", "S1", "供货商“S1”不存在" },
            { "warehouse", "RKD", "BM_CK", "W2", "仓库“W2”不存在" },
            { "goods", "RKD", "BM_SP", "G1", "商品“G1”不存在" },
        });
    }
    // No window is involved. The deleting connection runs the delete in a transaction it keeps
    // open, and the auditing side calls Posting::post with the connection OtherPc hands to it.
    void deleteRacingTheAudit()
    {
        QFETCH(int, backend);
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        addBooks();
        storeBill(QStringLiteral("RKD"));
        const QString before = books();

        HeldPc deleting(QStringLiteral("deleting"), env.target());
        QVERIFY2(deleting.ok(), qPrintable(deleting.error()));
        QString error;
        QVERIFY2(Db::exec(deleting.db(), QStringLiteral("delete from %1 where BM = ?").arg(table),
                     { code }, &error),
            qPrintable(error));

        // done is read here while the auditing side writes it.
        std::atomic<bool> done = false;
        Posting::Result result;
        OtherPc auditing(QStringLiteral("auditing"), env.target(), [&](QSqlDatabase db) {
            Posting::Options o;
            o.db = db;
            result = Posting::post(
                PurchaseReceipt::postingRule(), QStringLiteral("B1"), Posting::Action::Audit, o);
            done = true;
        });
        // On Postgres the test waits up to 120 seconds until the audit has either finished or
        // shows as a lock wait in this database. Only then does it commit, so the delete commits
        // while the audit is blocked on its rows. On SQLite the commit follows at once.
        if (backend == TestEnv::Postgres) {
            // The audit reaches the row the delete holds, and waits for it.
            QTRY_VERIFY_WITH_TIMEOUT(done
                    || Db::scalar(QStringLiteral("select count(*) from pg_stat_activity where "
                                                 "wait_event_type = 'Lock' and datname = "
                                                 "current_database()"))
                            .toInt()
                        > 0,
                120000);
        }
        QVERIFY(deleting.commit());
        // join ensures result and done are final before they are read.
        auditing.join();
        QVERIFY2(auditing.connectError().isEmpty(), qPrintable(auditing.connectError()));

        // The audit must fail with exactly the refusal text, not a lock or driver error.
        QVERIFY2(!result.ok, "the audit went through");
        QCOMPARE(result.error, refusal);
        // The books as they were, less the row the other PC deleted.
        QStringList left;
        // The expected books are the snapshot minus the deleted supplier's line, found as the code
        // followed by a space at the start of the line ("S1 0.00 500.00"). Deleted warehouses and
        // goods have no line in books(), so for them the snapshot stays whole.
        for (const QString &line : before.split(QLatin1Char('\n'))) {
            const bool deletedSupplier
                = table == QLatin1String("BM_GHS") && line.startsWith(code + QLatin1Char(' '));
            if (!deletedSupplier)
                left << line;
        }
        QCOMPARE(books(), left.join(QLatin1Char('\n')));
        QCOMPARE(Db::scalar(QStringLiteral("select SH from RKD_ZB where ID = 'B1'")).toString(),
            QStringLiteral("F"));
    }

    // A stored line that breaks a sign rule of the lines grid is refused by the audit, named
    // by its line, whatever wrote it; nothing moves.
    void storedLineBreakingASignRule_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("refusal");
        struct Row
        {
            const char *name, *kind, *field, *value, *quantity, *refusal;
        };
        const Row rows[] = {
            { "receipt, -5 on one unit", "RKD", "JE", "-5", "1", "第2行（G1）：“金额”不能为负数" },
            { "receipt, 5 on one unit sent back", "RKD", "JE", "5", "-1",
                "第2行（G1）：数量为负数时，“金额”不能为正数" },
            { "receipt, negative price", "RKD", "DJ", "-3", "1", "第2行（G1）：“单价”不能为负数" },
            { "receipt, negative discount", "RKD", "ZK", "-1", "1",
                "第2行（G1）：“折扣率”不能为负数" },
            { "purchase return, -5 on one unit", "THD", "JE", "-5", "1",
                "第2行（G1）：“金额”不能为负数" },
            { "sale, -5 on one unit", "XSD", "JE", "-5", "1", "第2行（G1）：“金额”不能为负数" },
            { "sale, negative list price", "XSD", "ZQDJ", "-5", "1",
                "第2行（G1）：“原价”不能为负数" },
            { "sales return, -5 on one unit", "XTD", "JE", "-5", "1",
                "第2行（G1）：“金额”不能为负数" },
            { "stocktaking, negative price", "PDD", "XJE", "-3", "10",
                "第2行（G1）：“单价”不能为负数" },
            { "transfer, -5 on one unit", "DBD", "JE", "-5", "1", "第2行（G1）：“金额”不能为负数" },
            { "exchange, no cup", "DJF", "SL", "0", "0", "第2行（J1）：“数量”必须大于0" },
            { "exchange, negative points", "DJF", "JF", "-100", "1",
                "第2行（J1）：“积分”不能为负数" },
        };
        for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            for (const Row &r : rows)
                QTest::addRow("%s, %s", db, r.name)
                    << backend << QString::fromLatin1(r.kind) << QString::fromLatin1(r.field)
                    << QString::fromLatin1(r.value) << QString::fromLatin1(r.quantity)
                    << QString::fromUtf8(r.refusal);
        }
    }
    void storedLineBreakingASignRule()
    {
        QFETCH(int, backend);
        QFETCH(QString, kind);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, quantity);
        QFETCH(QString, refusal);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        BillWindow *w
            = BillTest::openBill<BillWindow>(env, form, menuItem(kind), TestEnv::Backend(backend));
        QVERIFY(w);
        w->show();
        addBooks();
        storeBill(kind);
        // A second line as the SQL tool or an earlier version wrote it: a copy of the first
        // with one figure changed. The stocktaking's quantity is its gain.
        const QString lines = kind + QStringLiteral("_MX");
        QSqlQuery first = Db::query(QStringLiteral("select * from %1 where ID = 'B1'").arg(lines));
        QVERIFY(first.next());
        QSqlRecord line = first.record();
        // Releases the result set before the insert into the same table on the same connection.
        first.finish();
        line.setValue(QStringLiteral("DJXH"), 2);
        // Stocktaking takes its gain in YKSL; every other kind takes its quantity in SL.
        line.setValue(kind == QLatin1String("PDD") ? QStringLiteral("YKSL") : QStringLiteral("SL"),
            number(quantity.toLatin1().constData()));
        line.setValue(field, number(value.toLatin1().constData()));
        QList<QPair<const char *, QVariant>> columns;
        // The names are kept in their own list because each QPair holds a raw pointer into these
        // byte arrays, which must outlive the insert. They are upper-cased because Postgres
        // returns unquoted column names in lower case.
        QList<QByteArray> names;
        for (int i = 0; i < line.count(); ++i)
            names << line.fieldName(i).toUpper().toLatin1();
        for (int i = 0; i < line.count(); ++i)
            columns << QPair<const char *, QVariant>(names.at(i).constData(), line.value(i));
        insert(lines, columns);
        // The sale's total follows its lines, as the checkout compares them.
        if (kind == QLatin1String("XSD"))
            QVERIFY(Db::exec(QStringLiteral("update XSD_ZB set ZJE = (select sum(JE) from XSD_MX "
                                            "where ID = 'B1') where ID = 'B1'")));
        child<QLineEdit>(w, "Edit_id")->setText(QStringLiteral("B1"));
        // Two lines in the grid confirm that the copied line was read back from the database.
        QCOMPARE(w->bill()->lineCount(), 2);
        if (kind == QLatin1String("DJF")) {
            child<QLineEdit>(w, "KHBM")->setText(QStringLiteral("K1"));
            w->partyCodeLeft();
        }
        // The snapshot is taken after the bad line and any total update are stored, so only the
        // audit's own effects would differ.
        const QString before = books();
        audit(w, kind);
        checkRefused(w, kind, refusal, before);
    }
};

QTEST_MAIN(tst_PostingRefusals)
#include "tst_postingrefusals.moc"
