/*
 * Checks which goods and batches a stock goods picker lists for warehouse W1, against a test
 * database that each test builds through TestEnv (SQLite, and Postgres when it is available).
 * Every test follows the same order: add categories, goods and stock with the PickerTest helpers,
 * set the xsd section's NOFKC value, create the picker, give it a warehouse code, call
 * showRows(0), and only then read the grid's data set. Rows are compared as strings that rowsOf
 * builds from chosen fields. The last test goes through pickStockGoods and uses a whenModal
 * handler to drive the dialog's grid with the keyboard.
 */
#include "categorytree.h"
#include "datagrid.h"
#include "goodspickers.h"
#include "pickertest.h"
#include "programwindows.h"
#include "session.h"
#include "stockgoodspicker.h"
#include "testenv.h"

#include <QLineEdit>
#include <QTest>

using namespace PickerTest;

// The stock picker's list: which goods and batches of a warehouse it shows for each NOFKC
// setting and stock situation, in which order, and how the category and the filter narrow it.
class TstStockGoodsPicker : public QObject
{
    Q_OBJECT

private:
    // Category 01: A001 no stock row, A002 zero, A003 negative, A004 one batch, A005 two
    // batches (the later expiry first in the table), A006 stock in another warehouse only.
    // Category 02: B001 one batch.
    static bool fillStock()
    {
        // P2 is inserted before P1 and gets the later date. Every expected list still puts P1
        // before P2, so these rows show that the picker's order does not follow the order of
        // insertion.
        const QDate early(2027, 1, 1), late(2027, 5, 1);
        // The && chain stops at the first helper that fails, and a false result fails the QVERIFY
        // in the caller. Goods without a batch are stored with a single space as the batch, so
        // they appear as "| |" in the expected rows.
        return addCategory("01", "食品") && addCategory("02", "日用")
            && addGoods("A001", "饼干", "01") && addGoods("A002", "面包", "01")
            && addGoods("A003", "牛奶", "01") && addGoods("A004", "酸奶", "01")
            && addGoods("A005", "果汁", "01") && addGoods("A006", "可乐", "01")
            && addGoods("B001", "牙刷", "02") && addStock("W1", "A002", " ", 0)
            && addStock("W1", "A003", " ", -2) && addStock("W1", "A004", " ", 5)
            && addStock("W1", "A005", "P2", 3, late) && addStock("W1", "A005", "P1", 4, early)
            && addStock("W2", "A006", " ", 7) && addStock("W1", "B001", " ", 1);
    }

    // Joins the code, batch and quantity of each grid row. For example, "A004| |5" is goods A004
    // with the space batch and 5 in stock, and "A001||" is goods that has no stock row in W1.
    static QStringList listed(StockGoodsPicker &picker)
    {
        return rowsOf(picker.grid()->dataSet(),
            { QStringLiteral("BM"), QStringLiteral("SCPH"), QStringLiteral("KCSL") });
    }

private Q_SLOTS:
    // initTestCase runs once before the first test function, so every picker below finds the
    // program's windows already installed.
    void initTestCase() { ProgramWindows::install(); }

    void rowsBySetting_data();
    void rowsBySetting();
    void categoryNarrowsTheList_data();
    void categoryNarrowsTheList();
    void filterRunsInTheDatabase_data();
    void filterRunsInTheDatabase();
    void savedColumnLayout();
    void noWarehouseShowsNothing();
    void pickHandsBackTheRow();
};

void TstStockGoodsPicker::rowsBySetting_data()
{
    // The backend is stored as an int because the QFETCH in the test reads an int and casts it
    // back to TestEnv::Backend.
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("nofkc");
    QTest::addColumn<QStringList>("rows");
    // All eight goods are listed. A001 has no stock row, and A006 has stock only in W2, so both
    // come with an empty batch and an empty quantity.
    const QStringList all = { "A001||", "A002| |0", "A003| |-2", "A004| |5", "A005|P1|4",
        "A005|P2|3", "A006||", "B001| |1" };
    // A002 (zero) and A003 (minus two) are left out, which leaves only the rows whose quantity is
    // above zero.
    const QStringList positive = { "A004| |5", "A005|P1|4", "A005|P2|3", "B001| |1" };
    // A002 and A003 are kept, but A001 and A006 drop out because W1 has no stock row for them.
    const QStringList withRow
        = { "A002| |0", "A003| |-2", "A004| |5", "A005|P1|4", "A005|P2|3", "B001| |1" };
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s: F lists every goods, one row per batch, empty stock when none", db)
            << backend << "F" << all;
        QTest::addRow("%s: T lists positive stock only", db) << backend << "T" << positive;
        QTest::addRow("%s: another value lists the goods with a stock row", db)
            << backend << "X" << withRow;
        // Lower-case "t" expects the withRow list and not the positive list, so the comparison of
        // the setting with "T" is case-sensitive.
        QTest::addRow("%s: lower-case t is another value", db) << backend << "t" << withRow;
    }
}

void TstStockGoodsPicker::rowsBySetting()
{
    QFETCH(int, backend);
    QFETCH(QString, nofkc);
    QFETCH(QStringList, rows);
    // Skips this data row when the test machine has no such backend, so a missing Postgres does
    // not fail the run.
    BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Backend(backend));
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(fillStock());
    // The setting is written after the data and before the picker is created, so it is already in
    // place when showRows reads the stock.
    env.setIni("xsd", "NOFKC", nofkc);

    StockGoodsPicker picker;
    picker.setWarehouseCode("W1");
    // showRows must come after setWarehouseCode. noWarehouseShowsNothing shows that without a
    // warehouse code the list stays empty.
    picker.showRows(0);
    QCOMPARE(listed(picker), rows);
    // No prompt message may appear, so the query ran without raising an error on either backend.
    QVERIFY(env.prompt().messages.isEmpty());
}

void TstStockGoodsPicker::categoryNarrowsTheList_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("codes");
    // The empty category selects the tree's root. E1 has no category and is missing from the list.
    // The order follows the category codes compared without case: '%' (0x25) < '_' (0x5F) < 'a'
    // (0x61) < 'b' (0x62), which gives C1, A1, B1, D1.
    QTest::newRow("root: every goods with a category, by category then code")
        << "" << QStringList { "C1", "A1", "B1", "D1" };
    // "0A" matches only the category code "0A1". D1's category "0b1" does not match because its
    // second character differs.
    QTest::newRow("a code prefix") << "0A" << QStringList { "B1" };
    // If "_" acted as a LIKE wildcard, "0_" would also match "0A1", "0%1" and "0b1". The single
    // result A1 shows that it is taken literally.
    QTest::newRow("_ in a code is a plain character") << "0_" << QStringList { "A1" };
    // A "%" wildcard would match every category code that starts with "0". The single result C1
    // shows that it is matched as itself.
    QTest::newRow("% in a code is a plain character") << "0%" << QStringList { "C1" };
    // "0B" finds the lower-case "0b1", so the prefix test ignores case in the same way code
    // matching does.
    QTest::newRow("without case, like codes") << "0B" << QStringList { "D1" };
}

void TstStockGoodsPicker::categoryNarrowsTheList()
{
    QFETCH(QString, category);
    QFETCH(QStringList, codes);
    TestEnv env;
    QVERIFY(env.ok());
    // These categories exist so that the tree can select them. The goods point at longer codes
    // ("0_1" and so on), which the prefix has to match.
    QVERIFY(addCategory("0_", "下划线") && addCategory("0A", "字母") && addCategory("0%", "百分")
        && addCategory("0B", "大写"));
    QVERIFY(addGoods("A1", "一", "0_1") && addGoods("B1", "二", "0A1")
        && addGoods("C1", "三", "0%1") && addGoods("D1", "四", "0b1")
        && addGoods("E1", "无类别", QString()));
    // NOFKC "F" lists goods that have no stock row. None of these goods has stock, so without this
    // setting the list would be empty.
    env.setIni("xsd", "NOFKC", "F");

    StockGoodsPicker picker;
    picker.setWarehouseCode("W1");
    // selectCode must find the code in the tree. The picker's categoryPrefix then has to equal the
    // selected code, which is empty for the root.
    QVERIFY(picker.categoryTree()->selectCode(category));
    QCOMPARE(picker.categoryPrefix(), category);
    picker.showRows(0);
    QCOMPARE(rowsOf(picker.grid()->dataSet(), { QStringLiteral("BM") }), codes);
}

void TstStockGoodsPicker::filterRunsInTheDatabase_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("codes");
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        // An empty filter narrows nothing, so all three goods remain.
        QTest::addRow("%s: empty: all", db) << backend << "" << QStringList { "A_1", "AB1", "X9" };
        // Lower-case "ab" finds AB1 and does not find A_1, so the match ignores case and "_" in
        // the code is not a wildcard.
        QTest::addRow("%s: part of a code, without case", db)
            << backend << "ab" << QStringList { "AB1" };
        // Both apple names contain the searched text, so the filter also matches on names.
        QTest::addRow("%s: part of a name", db)
            << backend << "苹果" << QStringList { "A_1", "AB1" };
        // "xj" is the fourth argument given to X9's addGoods, which is the value the filter
        // matches here.
        QTest::addRow("%s: pinyin initials", db) << backend << "xj" << QStringList { "X9" };
        QTest::addRow("%s: _ is plain", db) << backend << "A_" << QStringList { "A_1" };
        // "*" stands for any run of characters, so "A*1" covers both the "_" and the "B" between A
        // and 1.
        QTest::addRow("%s: * matches any run", db)
            << backend << "A*1" << QStringList { "A_1", "AB1" };
        // "%" works like "*", and together with the lower-case "a" this also checks that the
        // wildcard match ignores case.
        QTest::addRow("%s: % matches any run", db)
            << backend << "a%1" << QStringList { "A_1", "AB1" };
        // A backslash and a quote must give an empty list while the prompt stays silent. The check
        // after the comparison confirms that no query error was reported.
        QTest::addRow("%s: a backslash is only text", db) << backend << "\\" << QStringList {};
        QTest::addRow("%s: a quote is only text", db) << backend << "'" << QStringList {};
        QTest::addRow("%s: nothing matches", db) << backend << "zz" << QStringList {};
    }
}

void TstStockGoodsPicker::filterRunsInTheDatabase()
{
    QFETCH(int, backend);
    QFETCH(QString, filter);
    QFETCH(QStringList, codes);
    BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Backend(backend));
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(addCategory("01", "水果"));
    QVERIFY(addGoods("A_1", "红苹果", "01", "hpg") && addGoods("AB1", "青苹果", "01", "qpg")
        && addGoods("X9", "香蕉", "01", "xj"));
    env.setIni("xsd", "NOFKC", "F");

    StockGoodsPicker picker;
    picker.setWarehouseCode("W1");
    picker.showRows(0);
    // The filter is set after showRows, and the list changes without another call to showRows.
    picker.filterBox()->setText(filter); // the list follows at once
    QCOMPARE(rowsOf(picker.grid()->dataSet(), { QStringLiteral("BM") }), codes);
    QVERIFY(env.prompt().messages.isEmpty());
}

void TstStockGoodsPicker::savedColumnLayout()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillStock());
    // The session's rights are replaced so that the user lacks right 10, which the column check
    // below depends on.
    currentSession->UserRights = QStringLiteral("QX-12,");
    // Positions as the grid shows them: 2 TXM, 5 BZ, 10 JJ.
    const auto layoutRow = [](int position, int width, const char *shown) {
        // Each call stores one saved column row for the layout name 'ChoiceKCSP': XH is the grid
        // position, T_KD the width and T_XS the shown flag ("T" or "F"). T_Name is left empty.
        return Db::exec(QStringLiteral("insert into GG_BD (BBName,XH,T_Name,T_KD,T_XS) "
                                       "values ('ChoiceKCSP',?,'',?,?)"),
            { position, width, QString::fromLatin1(shown) });
    };
    // This stores TXM hidden with width 0, BZ shown at 222, and JJ marked as shown, which the
    // picker must still override.
    QVERIFY(layoutRow(2, 0, "F") && layoutRow(5, 222, "T") && layoutRow(10, 80, "T"));

    StockGoodsPicker picker;
    picker.setWarehouseCode("W1");
    picker.showRows(0);
    DataGrid *grid = picker.grid();
    // The field at position 2 is still TXM, so applying the layout did not move any columns.
    QCOMPARE(grid->fieldOf(2), QStringLiteral("TXM"));
    QVERIFY(!grid->isColumnVisible(2));
    // The saved width of 222 reaches the grid unchanged.
    QCOMPARE(grid->columnWidthOf(5), 222);
    // A layout never shows a cost column to a user without right 10.
    QCOMPARE(grid->fieldOf(10), QStringLiteral("JJ"));
    QVERIFY(!grid->isColumnVisible(10));
    // KCSL has no saved row and stays visible, so columns outside the layout keep their default
    // visibility.
    QVERIFY(grid->isColumnVisible(grid->columnOf("KCSL")));
}

void TstStockGoodsPicker::noWarehouseShowsNothing()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillStock());
    StockGoodsPicker picker;
    picker.showRows(0);
    // W1 and W2 both have stock, yet no warehouse code leads to zero rows and not to all stock.
    QCOMPARE(picker.grid()->dataSet()->rowCount(), 0);
}

void TstStockGoodsPicker::pickHandsBackTheRow()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillStock());
    // With "T", only the four positive rows are listed: A004, A005 P1, A005 P2 and B001. Index 2
    // is therefore A005 batch P2.
    env.setIni("xsd", "NOFKC", "T");
    // The handler runs when the modal dialog opens. It finds the grid by its object name
    // "DBGridEh1" and chooses the row.
    whenModal([](QDialog *dialog) {
        auto *grid = dialog->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
        QCOMPARE(grid->dataSet()->rowCount(), 4);
        grid->setCurrentIndex(grid->dataSet()->index(2, 0)); // A005, batch P2
        // The Plus key picks the current row and ends the dialog, which returns that row to
        // pickStockGoods.
        QTest::keyClick(grid, Qt::Key_Plus);
    });
    // The result tests as true only when a row was picked, and it carries that row's fields.
    const auto picked = pickStockGoods(nullptr, "W1");
    QVERIFY(picked);
    QCOMPARE(picked->code(), QStringLiteral("A005"));
    // The batch field is read with a lower-case name here, while KCSL and YXQZ are read in upper
    // case.
    QCOMPARE(picked->text("scph"), QStringLiteral("P2"));
    QCOMPARE(picked->value("KCSL").toDouble(), 3.0);
    // The batch's expiry date comes back as well. P2 was stored with the later date in fillStock.
    QCOMPARE(picked->value("YXQZ").toDate(), QDate(2027, 5, 1));
    QCOMPARE(picked->text("MC"), QStringLiteral("果汁"));
    // The returned row also holds JFGZ, TDZ and DW, fields that the comparisons above do not read.
    QVERIFY(
        picked->row.contains("JFGZ") && picked->row.contains("TDZ") && picked->row.contains("DW"));

    // Escape closes the dialog without a pick, so pickStockGoods returns a false result.
    whenModal([](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QVERIFY(!pickStockGoods(nullptr, "W1"));
}

QTEST_MAIN(TstStockGoodsPicker)
#include "tst_stockgoodspicker.moc"
