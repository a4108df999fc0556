/*
 * Tests the goods rules, the delete guard and the barcode library without any window. Most cases
 * are data-driven. Many run once per backend through addBackendColumn, and
 * BRELNO_SKIP_WITHOUT_BACKEND skips a backend that is not available. Each test builds its own
 * TestEnv and seeds BM_SPLB, BM_SP or BM_YG with the helpers or direct inserts. It then calls a
 * single rule and checks either the returned value or the tables.
 */
#include "apppaths.h"
#include "barcodelibrary.h"
#include "database.h"
#include "deleteguard.h"
#include "goodsrules.h"
#include "login.h"
#include "session.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QTest>

// The goods rules without a window: code proposals, the delete guard, clearing, opening stock,
// the barcode library, row copies and pinyin regeneration.
class tst_GoodsRules : public QObject
{
    Q_OBJECT

private:
    // An empty rule is stored as Null in JFGZ, not as an empty string.
    static void addCategory(const QString &code, const QString &name, const QString &rule = {})
    {
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC, JFGZ) values (?,?,?)"),
            { code, name, rule.isEmpty() ? QVariant() : QVariant(rule) }));
    }
    // Every goods gets an opening stock QCKC of 5, so zeroOpeningStock has something to reset. The
    // name defaults to the code.
    static void addGoods(const QString &code, const QString &category, const QString &name = {})
    {
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, LB, MC, QCKC) values (?,?,?,5)"),
            { code, category, name.isEmpty() ? code : name }));
    }
    static int goodsCount()
    {
        return Db::scalar(QStringLiteral("select count(*) from BM_SP")).toInt();
    }

private Q_SLOTS:
    void nextCodeAfter_data();
    void nextCodeAfter();
    void proposalSkipsCodesInUse_data();
    void proposalSkipsCodesInUse();
    void deleteGuard_data();
    void deleteGuard();
    void clearAllNeedsRight13_data();
    void clearAllNeedsRight13();
    void zeroOpeningStock_data();
    void zeroOpeningStock();
    void barcodeFill_data();
    void barcodeFill();
    void closedLibraryFillsNothing();
    void copyableColumnsLeaveTheCode();
    void pinyinRegeneration_data();
    void pinyinRegeneration();
    void newGoodsDefaults_data();
    void newGoodsDefaults();
};

void tst_GoodsRules::nextCodeAfter_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("expected");
    // "105" starts with category "1", so only the suffix "05" is incremented, keeping its width:
    // "06", giving "106".
    QTest::newRow("suffix after the category code") << "1"
                                                    << "105"
                                                    << "106";
    // With no last code the proposal is the category followed by "0001".
    QTest::newRow("empty list: category + 0001") << "2"
                                                 << ""
                                                 << "20001";
    // "457" does not start with "5", so the whole code is incremented: 457 becomes 458.
    QTest::newRow("last code of another category: whole code") << "5"
                                                               << "457"
                                                               << "458";
    // Suffix "99" becomes 100, which no longer fits two digits, so it wraps to "00" and gives
    // "100".
    QTest::newRow("suffix of nines wraps") << "1"
                                           << "199"
                                           << "100";
    // Whole code 999 wraps the same way to "000", keeping three digits.
    QTest::newRow("whole code of nines wraps") << "5"
                                               << "999"
                                               << "000";
    // Suffix "0009" becomes "0010", and the zero padding is kept to the suffix width.
    QTest::newRow("leading zeros kept") << "01"
                                        << "010009"
                                        << "010010";
    // A suffix that is not all digits yields an empty string rather than a code.
    QTest::newRow("non-numeric suffix: no code") << "1"
                                                 << "1AB"
                                                 << "";
    QTest::newRow("non-numeric last code: no code") << "5"
                                                    << "X57"
                                                    << "";
    // When the last code equals the category there is no suffix, so the whole code 12 becomes 13.
    QTest::newRow("last code equal to the category: whole code") << "12"
                                                                 << "12"
                                                                 << "13";
    // With 21 digits the increment has to be digit-exact, because a double holds only about 15 to
    // 17 significant digits.
    QTest::newRow("longer than a double keeps every digit") << "9"
                                                            << "912345678901234567890"
                                                            << "912345678901234567891";
}

void tst_GoodsRules::nextCodeAfter()
{
    QFETCH(QString, category);
    QFETCH(QString, last);
    QFETCH(QString, expected);
    QCOMPARE(GoodsRules::nextCodeAfter(category, last), expected);
}

void tst_GoodsRules::proposalSkipsCodesInUse_data()
{
    TestEnv::addBackendColumn();
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("expected");
    // Every case is added once per backend, with the backend name as a row prefix.
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *sfx = b == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s: free proposal stays", sfx) << b << QStringList { "105" } << "1"
                                                      << "105"
                                                      << "106";
        // 199 wraps to 100, which is taken, then 101 is taken, so the proposal steps on to 102.
        QTest::addRow("%s: wrapped nines in use step on", sfx)
            << b << QStringList { "199", "100", "101" } << "1"
            << "199"
            << "102";
        QTest::addRow("%s: empty category's 0001 in use", sfx)
            << b << QStringList { "20001" } << "2"
            << ""
            << "20002";
        // "a11" collides with the stored "A11" because codes compare without case, so the proposal
        // moves on to "a12".
        QTest::addRow("%s: codes compare without case", sfx)
            << b << QStringList { "a10", "A11" } << "a"
            << "a10"
            << "a12";
        // Last "19" wraps to "10", and every code from 10 to 19 is in use. The proposal gives up
        // with an empty string instead of stepping forever.
        QTest::addRow("%s: no free code of that width", sfx)
            << b << QStringList { "10", "11", "12", "13", "14", "15", "16", "17", "18", "19" }
            << "1"
            << "19"
            << "";
    }
}

void tst_GoodsRules::proposalSkipsCodesInUse()
{
    QFETCH(int, backend);
    QFETCH(QStringList, existing);
    QFETCH(QString, category);
    QFETCH(QString, last);
    QFETCH(QString, expected);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    for (const QString &code : existing)
        addGoods(code, category);
    QCOMPARE(GoodsRules::proposeCode(category, last), expected);
}

void tst_GoodsRules::deleteGuard_data()
{
    TestEnv::addBackendColumn();
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("bill");
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *sfx = b == TestEnv::SQLite ? "sqlite" : "postgres";
        // Purchase receipt, sales bill and stocktaking detail rows block deletion, and the bill's
        // name is returned.
        QTest::addRow("%s: purchase receipt", sfx) << b << "RKD_MX"
                                                   << "入库单";
        QTest::addRow("%s: sales bill", sfx) << b << "XSD_MX"
                                             << "销售单";
        QTest::addRow("%s: stocktaking", sfx) << b << "PDD_MX"
                                              << "盘点单";
        // Return and transfer detail rows do not block deletion, so an empty name is expected.
        QTest::addRow("%s: sales return does not count", sfx) << b << "XTD_MX"
                                                              << "";
        QTest::addRow("%s: purchase return does not count", sfx) << b << "THD_MX"
                                                                 << "";
        QTest::addRow("%s: transfer does not count", sfx) << b << "DBD_MX"
                                                          << "";
    }
}

void tst_GoodsRules::deleteGuard()
{
    QFETCH(int, backend);
    QFETCH(QString, table);
    QFETCH(QString, bill);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addGoods(QStringLiteral("1001"), QStringLiteral("1"));
    // A detail row in the table under test references goods 1001 through SPBM.
    QVERIFY(
        Db::exec(QStringLiteral("insert into %1 (ID, DJXH, SPBM) values ('B1', 1, ?)").arg(table),
            { QStringLiteral("1001") }));
    QString error;
    const DeleteGuard::Rule &goods = DeleteGuard::goods();
    // The name of the first blocking bill is returned, or an empty string when none blocks. The
    // error text stays empty on success.
    QCOMPARE(DeleteGuard::billUsing(Db::main(), goods, QStringLiteral("1001"), &error), bill);
    QVERIFY(error.isEmpty());
    // Goods 1002 appears in no bill, so nothing blocks it.
    QCOMPARE(DeleteGuard::billUsing(Db::main(), goods, QStringLiteral("1002"), &error), QString());
    // The refusal text wraps the bill name in a fixed sentence, built from the rule's thing and
    // the bill.
    if (!bill.isEmpty())
        QCOMPARE(DeleteGuard::usedByBillText(goods.thing, bill),
            QStringLiteral("当前商品在") + bill + QStringLiteral("使用过，无法删除！"));
}

void tst_GoodsRules::clearAllNeedsRight13_data()
{
    TestEnv::addBackendColumn();
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("cleared");
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *sfx = b == TestEnv::SQLite ? "sqlite" : "postgres";
        // Rights are a "QX-" prefix followed by comma-terminated numbers.
        QTest::addRow("%s: with 13", sfx) << b << "QX-10,13," << true;
        QTest::addRow("%s: without 13", sfx) << b << "QX-10,12,14," << false;
        // Right 113 must not count as 13, so a plain substring match would fail this row.
        QTest::addRow("%s: 113 is not 13", sfx) << b << "QX-113," << false;
        QTest::addRow("%s: no rights", sfx) << b << "" << false;
    }
}

void tst_GoodsRules::clearAllNeedsRight13()
{
    QFETCH(int, backend);
    QFETCH(QString, rights);
    QFETCH(bool, cleared);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Two users of the same name: the right is read by the user's code, not the name.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_YG (BM, MC, QXQT) values ('007', '张三', ?), "
                                    "('008', '张三', 'QX-13,')"),
        { rights }));
    addGoods(QStringLiteral("1001"), QStringLiteral("1"));
    addGoods(QStringLiteral("1002"), QStringLiteral("1"));
    QString error;
    // The rule gets the user code, not the name.
    const auto outcome = GoodsRules::clearAllGoods(QStringLiteral("007"), &error);
    QCOMPARE(outcome, cleared ? GoodsRules::Outcome::Done : GoodsRules::Outcome::NoRight);
    // Without the right the outcome is NoRight and both goods rows stay.
    QCOMPARE(goodsCount(), cleared ? 0 : 2);
}

void tst_GoodsRules::zeroOpeningStock_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_GoodsRules::zeroOpeningStock()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addGoods(QStringLiteral("1001"), QStringLiteral("1"));
    addGoods(QStringLiteral("2001"), QStringLiteral("2"));
    // Goods in two categories are seeded, and the sum over all rows must reach 0, so the reset is
    // not limited to one category.
    QVERIFY(GoodsRules::zeroOpeningStock());
    QCOMPARE(Db::scalar(QStringLiteral("select sum(QCKC) from BM_SP")).toDouble(), 0.0);
}

namespace {
// A barcode library in the program folder, opened the way the login opens it.
void makeLibrary()
{
    // Uses its own connection name so the application's default connection is left alone.
    const QString name = QStringLiteral("make-library");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(AppPaths::barcodeLibraryFile());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table bm_sp (TXM text, MC text, XH text, DW text, "
                                      "SCCJ text, LSJ real)")));
        QVERIFY(q.exec(QStringLiteral("insert into bm_sp values ('6901234567892', '可口可乐', "
                                      "'500ml', '瓶', '中粮', 3.5)")));
        // The inner scope drops every QSqlDatabase and QSqlQuery handle before removeDatabase, as
        // Qt requires.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The file is then opened again through Login::openBarcodeLibrary, from
    // AppPaths::barcodeLibraryFile.
    QVERIFY(Login::openBarcodeLibrary());
}
} // namespace

void tst_GoodsRules::barcodeFill_data()
{
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QVariantMap>("changes");
    // The single library entry's fields. fillFrom returns only the fields it would change in the
    // row.
    const QVariantMap all { { "MC", "可口可乐" }, { "XH", "500ml" }, { "DW", "瓶" },
        { "SCCJ", "中粮" }, { "LSJ", 3.5 } };
    QTest::newRow("empty row takes everything") << QVariantMap {} << all;
    QVariantMap named = all;
    named.remove("MC");
    // A field the row already holds is left out of the changes.
    QTest::newRow("typed name stays") << QVariantMap { { "MC", "可乐" } } << named;
    QVariantMap priced = all;
    priced.remove("LSJ");
    QTest::newRow("a price stays") << QVariantMap { { "LSJ", 4.0 } } << priced;
    // A price of 0 counts as unset, so the library's 3.5 is taken.
    QTest::newRow("price 0 takes the library's") << QVariantMap { { "LSJ", 0 } } << all;
    QTest::newRow("every field filled: nothing") << QVariantMap { { "MC", "a" }, { "XH", "b" },
        { "DW", "c" }, { "SCCJ", "d" }, { "LSJ", 1 } }
                                                 << QVariantMap {};
}

void tst_GoodsRules::barcodeFill()
{
    QFETCH(QVariantMap, row);
    QFETCH(QVariantMap, changes);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    makeLibrary();
    QVERIFY(BarcodeLibrary::isOpen());
    const auto entry = BarcodeLibrary::lookUp(QStringLiteral("6901234567892"));
    QVERIFY(entry);
    const QVariantMap got = BarcodeLibrary::fillFrom(*entry, row);
    // Keys must match exactly, so fillFrom may add no extra fields.
    QCOMPARE(got.keys(), changes.keys());
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        QCOMPARE(got.value(it.key()).toString(), it.value().toString());
    // A barcode that is not in the library gives no entry.
    QVERIFY(!BarcodeLibrary::lookUp(QStringLiteral("123")));
}

void tst_GoodsRules::closedLibraryFillsNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Without a library file the open fails and the session records it as closed.
    QVERIFY(!Login::openBarcodeLibrary()); // no file
    QVERIFY(!BarcodeLibrary::isOpen());
    QVERIFY(!BarcodeLibrary::lookUp(QStringLiteral("6901234567892")));
    makeLibrary();
    // After a successful open, clearing the session flag alone makes lookUp find nothing, even
    // though the file and the row exist.
    currentSession->BarcodeLibraryOpen.clear();
    QVERIFY(!BarcodeLibrary::lookUp(QStringLiteral("6901234567892")));
}

void tst_GoodsRules::copyableColumnsLeaveTheCode()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, LSJ, TXM) values "
                                    "('1001', '可乐', 3.5, '690')")));
    // The copy holds the row's columns except the code BM. An unknown code gives an empty map.
    const QVariantMap c = GoodsRules::copyableColumns(QStringLiteral("1001"));
    QVERIFY(!c.contains(QStringLiteral("BM")));
    QCOMPARE(c.value(QStringLiteral("MC")).toString(), QStringLiteral("可乐"));
    QCOMPARE(c.value(QStringLiteral("TXM")).toString(), QStringLiteral("690"));
    QVERIFY(GoodsRules::copyableColumns(QStringLiteral("9999")).isEmpty());
}

void tst_GoodsRules::pinyinRegeneration_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_GoodsRules::pinyinRegeneration()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addGoods(QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("可口可乐"));
    addGoods(QStringLiteral("1002"), QStringLiteral("1"), QStringLiteral("百事 Cola"));
    QList<int> steps;
    // The rule takes (code, name) pairs and calls the progress callback with the running count
    // after each one, giving 1 then 2.
    QVERIFY(GoodsRules::regeneratePinyin(
        { { "1001", "可口可乐" }, { "1002", "百事 Cola" } }, [&](int n) { steps << n; }));
    QCOMPARE(steps, (QList<int> { 1, 2 }));
    // Chinese characters become their initials.
    QCOMPARE(Db::scalar(QStringLiteral("select JP from BM_SP where BM='1001'")).toString(),
        QStringLiteral("KKKL"));
    // The space and the Latin letters pass through unchanged.
    QCOMPARE(Db::scalar(QStringLiteral("select JP from BM_SP where BM='1002'")).toString(),
        QStringLiteral("BS Cola"));
}

void tst_GoodsRules::newGoodsDefaults_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_GoodsRules::newGoodsDefaults()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The category's rule "10" must be copied into the new goods' JFGZ.
    addCategory(QStringLiteral("3"), QStringLiteral("饮料"), QStringLiteral("10"));
    GoodsRules::NewGoods g;
    g.category = QStringLiteral("3");
    g.code = QStringLiteral("30001");
    g.name = QStringLiteral("矿泉水");
    // A purchase price that does not parse is stored as 0 and does not fail the insert.
    g.purchasePrice = QStringLiteral("abc");
    g.retailPrice = QStringLiteral("1.5");
    QString error;
    QVERIFY2(GoodsRules::insertNewGoods(g, &error), qPrintable(error));
    QSqlQuery q = Db::query(QStringLiteral("select TDZ, TJF, JP, JFGZ, JJ, LSJ, LB from BM_SP "
                                           "where BM='30001'"));
    QVERIFY(q.next());
    // TDZ and TJF default to 1.
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 1);
    // JP is built from the name's initials.
    QCOMPARE(q.value(2).toString(), QStringLiteral("KQS"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("10"));
    QCOMPARE(q.value(4).toDouble(), 0.0);
    QCOMPARE(q.value(5).toDouble(), 1.5);
    QCOMPARE(q.value(6).toString(), QStringLiteral("3"));
}

QTEST_MAIN(tst_GoodsRules)
#include "tst_goodsrules.moc"
