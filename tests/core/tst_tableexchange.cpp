/*
 * Exercises TableExchange, which exports and imports whole tables. The tests cover name checks,
 * listing of exchangeable tables, file naming, the .dat format and its refusal of broken or
 * out-of-range files, and conversion of spreadsheet values. They also cover imports that roll back
 * the whole table on any failure, and Replace imports that refuse to remove rows other data still
 * references while keeping posted figures on replaced rows. Most tests build a TestEnv per
 * backend, seed rows with the namespace helpers, and compare TableData snapshots taken with read()
 * before and after an import or export.
 */
#include "apppaths.h"
#include "database.h"
#include "money.h"
#include "otherpc.h"
#include "tableexchange.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <atomic>

using namespace TableExchange;

namespace {

// Returns the first value of the query as an int; every count(*) check goes through it.
int count(const QString &sql, const QVariantList &values = {})
{
    return Db::scalar(sql, values).toInt();
}

// Goods and members with every kind of value an exchange must keep.
void fillSampleRows()
{
    // The dialect converts the dates into the form the backend stores. K2's invalid QDate is
    // expected to end up as a null SR, as the round trip checks.
    const Dialect d = Db::dialect();
    // Row 001 holds quote marks in MC, an empty BZ, decimals passed as text (one negative) and a
    // null DW. Row A-2 has a null BZ instead, so a round trip must keep null and empty apart.
    QVERIFY(Db::exec("insert into BM_SP (BM, MC, BZ, LSJ, JJ, KCXX, TDZ, DW) "
                     "values (?, ?, ?, ?, ?, ?, ?, ?)",
        { "001", "红富士苹果 \"特级\"", QString(""), "12.3456", "-3.5", "0.1", 1, QVariant() }));
    // The apostrophe, comma and newline in MC are the characters a text file format must escape.
    QVERIFY(Db::exec("insert into BM_SP (BM, MC, BZ, LSJ, JJ, TDZ) values (?, ?, ?, ?, ?, ?)",
        { "A-2", "It's 梨,\n第二行", QVariant(), "0", "1234567.25", 0 }));
    QVERIFY(Db::exec("insert into BM_KH (BM, MC, SR, ZHYE, JSRJF, QF) values (?, ?, ?, ?, ?, ?)",
        { "K1", "张三", d.dateValue(QDate(1990, 2, 28)), "99.99", "0", 1 }));
    QVERIFY(Db::exec(
        "insert into BM_KH (BM, MC, SR) values (?, ?, ?)", { "K2", "", d.dateValue(QDate()) }));
}

// On failure this only warns and returns an empty TableData, so the caller's comparison is what
// fails.
TableData read(const QString &table)
{
    TableData t;
    QString err;
    if (!readTable(Db::main(), table, &t, &err))
        qWarning("%s", qPrintable(err));
    return t;
}

// One row of each guarded table that a case makes the books hold, beside rows nothing holds.
void guardedRows()
{
    // Rows A1, J1 and G1 are never referenced by any case. A1 serves as the member on exchange
    // documents in the gift cases. Warehouse 002 lets a run of files include a warehouse file that
    // drops it.
    for (const char *sql : {
             "insert into BM_KH (BM, MC) values ('A1', '李四')",
             "insert into BM_KH (BM, MC) values ('A2', '张三')",
             "insert into BM_GHS (BM, MC) values ('002', '粮油公司')",
             "insert into BM_JFSP (BM, MC) values ('J1', '雨伞')",
             "insert into BM_JFSP (BM, MC) values ('J2', '保温杯')",
             "insert into BM_SP (BM, MC) values ('G1', '食盐')",
             "insert into BM_SP (BM, MC) values ('G2', '酱油')",
             "insert into BM_CK (BM, MC) values ('002', '分仓')",
         })
        QVERIFY2(Db::exec(QString::fromUtf8(sql)), sql);
}

// The table's rows without the one of `code`.
TableData without(const TableData &table, const QString &code)
{
    // Copies columns and rows, then removes every row whose BM equals code exactly as a string.
    TableData out = table;
    const int bm = table.columnIndex("BM");
    out.rows.removeIf([&](const QVariantList &row) { return row.at(bm).toString() == code; });
    return out;
}

// Backends of the server that wait for a lock held by another transaction.
int waitingForALock()
{
    // This view exists only on PostgreSQL; the concurrency test uses it to see the import blocked
    // on the poster's lock.
    return count("select count(*) from pg_stat_activity where datname = current_database() "
                 "and wait_event_type = 'Lock'");
}

} // namespace

// Export and import of whole tables in the program's own file format.
class tst_TableExchange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlySchemaTablesButNeverEmployeesAreExchanged_data()
    {
        // An empty canonical value means the name is refused. Otherwise it is the stored spelling,
        // so "bm_sp" maps to "BM_SP".
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("listed table in other case") << "bm_sp"
                                                    << "BM_SP";
        QTest::newRow("stock") << "KC_KCDTB"
                               << "KC_KCDTB";
        QTest::newRow("employees") << "BM_YG"
                                   << "";
        QTest::newRow("employees lower case") << "bm_yg"
                                              << "";
        QTest::newRow("unknown") << "NO_SUCH"
                                 << "";
        QTest::newRow("injection") << "BM_SP; drop table BM_KH"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void onlySchemaTablesButNeverEmployeesAreExchanged()
    {
        QFETCH(QString, name);
        QFETCH(QString, canonical);
        QCOMPARE(canonicalTableName(name), canonical);
        // isExchangeable must agree exactly with canonicalTableName returning a non-empty name.
        QCOMPARE(isExchangeable(name), !canonical.isEmpty());
    }

    void listedTablesComeFromTheListThatNameRealTables()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // GG_XTB now lists the employee table in lower case and a table that does not exist, and
        // listedTables must drop both despite the listing.
        QVERIFY(Db::exec("insert into GG_XTB (MC, SM, XZ) values ('bm_yg', '员工', 'F')"));
        QVERIFY(Db::exec("insert into GG_XTB (MC, SM, XZ) values ('NO_SUCH', '无', 'F')"));
        const QStringList tables = listedTables(Db::main());
        QVERIFY(tables.contains("BM_SP"));
        QVERIFY(tables.contains("KC_KCDTB"));
        QVERIFY(!tables.contains("BM_YG", Qt::CaseInsensitive));
        QVERIFY(!tables.contains("NO_SUCH", Qt::CaseInsensitive));
    }

    void fileNamesDoNotDependOnATrailingSeparator_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("no separator") << "/tmp/dc";
        QTest::newRow("slash") << "/tmp/dc/";
        // A trailing backslash counts as a separator too, so all three rows give the same stem.
        QTest::newRow("backslash") << "/tmp/dc\\";
    }
    void fileNamesDoNotDependOnATrailingSeparator()
    {
        QFETCH(QString, folder);
        // The stem is the folder, a slash and the table name, with no extension added.
        QCOMPARE(fileStem(folder, "BM_SP"), QString("/tmp/dc/BM_SP"));
    }

    void datRoundTripKeepsEveryValue_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Exports both tables, disturbs them by deleting 001, adding X and renaming every member, then
    // imports with Replace. The read rows must equal the snapshot exactly, so Replace both drops X
    // and restores 001.
    void datRoundTripKeepsEveryValue()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        fillSampleRows();
        // A QVERIFY failing inside the helper only returns from the helper, so the test must stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        const TableData goods = read("BM_SP");
        const TableData members = read("BM_KH");
        QCOMPARE(goods.rows.size(), 2);

        const QString folder = env.home() + "/dc";
        QString err;
        QVERIFY2(exportTables(Db::main(), { "BM_SP", "BM_KH" }, folder, datFormat(), {}, &err),
            qPrintable(err));
        QVERIFY(QFile::exists(folder + "/BM_SP.dat"));

        QVERIFY(Db::exec("delete from BM_SP where BM = '001'"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('X', '多余')"));
        QVERIFY(Db::exec("update BM_KH set MC = '李四'"));
        QVERIFY2(importTables(Db::main(), { "BM_SP", "BM_KH" }, folder, datFormat(),
                     ImportMode::Replace, {}, &err),
            qPrintable(err));

        QCOMPARE(read("BM_SP").rows, goods.rows);
        QCOMPARE(read("BM_KH").rows, members.rows);
        QCOMPARE(count("select count(*) from BM_SP where BZ is null"), 1);
        // Together with the previous check, this shows that the null BZ of A-2 and the empty BZ of
        // 001 stay distinct.
        QCOMPARE(count("select count(*) from BM_SP where BZ = ''"), 1);
        QCOMPARE(
            Db::scalar("select MC from BM_SP where BM = 'A-2'").toString(), "It's 梨,\n第二行");
        QCOMPARE(count("select count(*) from BM_SP where LSJ = 12.3456 and KCXX = 0.1"), 1);
        // dateText renders the date column as text in the backend's own syntax, so both backends
        // compare against "1990-02-28".
        QCOMPARE(
            Db::scalar("select " + Db::dialect().dateText("SR") + " from BM_KH where BM = 'K1'")
                .toString(),
            "1990-02-28");
        QCOMPARE(count("select count(*) from BM_KH where BM = 'K2' and SR is null and MC = ''"), 1);
    }

    // Inspects the raw bytes: the header line comes first, and decimals are written as quoted
    // strings so they keep their digits. The name appears as its own bytes, and reading the file
    // back gives the same rows and table name.
    void datFileKeepsDecimalsAsText()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        fillSampleRows();
        if (QTest::currentTestFailed())
            return;
        const QString file = env.home() + "/BM_SP.dat";
        QString err;
        QVERIFY2(writeDat(file, read("BM_SP"), &err), qPrintable(err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY(all.startsWith("BRELNO-DAT 1\n"));
        QVERIFY(all.contains("\"12.3456\""));
        QVERIFY(all.contains("\"0.1\""));
        QVERIFY(all.contains("红富士苹果"));
        TableData back;
        QVERIFY2(readDat(file, &back, &err), qPrintable(err));
        QCOMPARE(back.rows, read("BM_SP").rows);
        QCOMPARE(back.table, QString("BM_SP"));
    }

    void brokenDatFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The header declares two text columns and two rows. Each case below breaks one rule:
        // foreign magic bytes, fewer rows than declared, a number where text is declared, a row
        // short of a column, or a header cut off.
        const QByteArray head
            = "BRELNO-DAT 1\n{\"table\":\"BM_CK\",\"columns\":[{\"name\":\"BM\","
              "\"type\":\"text\"},{\"name\":\"MC\",\"type\":\"text\"}],\"rows\":2}\n";
        QTest::newRow("other file") << QByteArray("PK\x03\x04 not ours");
        QTest::newRow("missing rows") << head + "[\"1\",\"一\"]\n";
        QTest::newRow("wrong value type") << head + "[\"1\",\"一\"]\n[2,\"二\"]\n";
        QTest::newRow("short row") << head + "[\"1\",\"一\"]\n[\"2\"]\n";
        QTest::newRow("broken header") << QByteArray("BRELNO-DAT 1\n{\"table\":\n");
    }
    void brokenDatFilesAreRefused()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString file = dir.path() + "/BM_CK.dat";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        TableData data;
        QString err;
        // A refusal must come with a message as well as the false result.
        QVERIFY(!readDat(file, &data, &err));
        QVERIFY(!err.isEmpty());
    }

    void failedImportLeavesTheTableAsItWas_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("mode");
        // Both modes run on both backends, and each case is skipped where its backend is missing.
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *bn = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s add stops at a duplicate key", bn) << b << int(ImportMode::Add);
            QTest::addRow("%s replace with a duplicate in the file", bn)
                << b << int(ImportMode::Replace);
        }
    }
    void failedImportLeavesTheTableAsItWas()
    {
        QFETCH(int, backend);
        QFETCH(int, mode);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        fillSampleRows();
        if (QTest::currentTestFailed())
            return;
        const TableData before = read("BM_SP");

        // The file holds a new row, then one whose key is in the table (add) or twice in the
        // file itself (replace).
        TableData file = before;
        // The copy keyed NEW goes first, so one row would be inserted before the failing one; this
        // lets the test see that the whole import rolls back.
        file.rows.prepend(QVariantList(before.rows.first()));
        const int bm = file.columnIndex("BM");
        file.rows.first()[bm] = QString("NEW");
        if (ImportMode(mode) == ImportMode::Replace)
            file.rows << file.rows.first();
        QString err;
        QVERIFY(!importTable(Db::main(), "BM_SP", file, ImportMode(mode), &err));
        // The message must mention a row, so the user can find the bad line.
        QVERIFY(err.contains("行"));
        QCOMPARE(read("BM_SP").rows, before.rows);
        // NEW would have been written before the failure, so its absence shows the rollback
        // covered it.
        QCOMPARE(count("select count(*) from BM_SP where BM = 'NEW'"), 0);
        // The connection is usable after the rollback.
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('OK', '好')"));
    }

    void importConvertsSpreadsheetValuesToTheColumnTypes()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        TableData file;
        file.table = "BM_KH";
        // Every column is declared as text, so conversion must follow the target column types.
        // NOT_A_COLUMN has no match, and the import still succeeds.
        for (const char *n : { "BM", "MC", "SR", "ZHYE", "QF", "NOT_A_COLUMN" })
            file.columns << ColumnInfo { n, ValueType::Text, 0 };
        // A code typed as a number, an Excel date serial, a number, a flag.
        file.rows << QVariantList { 1001.0, "王五", 45292.0, 12.5, true, "x" };
        QString err;
        QVERIFY2(importTable(Db::main(), "BM_KH", file, ImportMode::Add, &err), qPrintable(err));
        // The code typed as 1001.0 is stored as the text 1001, without the fraction.
        QCOMPARE(Db::scalar("select MC from BM_KH where BM = '1001'").toString(), "王五");
        // The date serial 45292 is expected to become 2024-01-01.
        QCOMPARE(
            Db::scalar("select " + Db::dialect().dateText("SR") + " from BM_KH where BM = '1001'")
                .toString(),
            "2024-01-01");
        QCOMPARE(Db::scalar("select ZHYE from BM_KH where BM = '1001'").toDouble(), 12.5);

        // SR and ZHYE both hold text that is not a date or a number; the check needs only ZHYE
        // named and nothing inserted.
        file.rows = { QVariantList { "1002", "赵六", "not a date", "abc", 0, "" } };
        QVERIFY(!importTable(Db::main(), "BM_KH", file, ImportMode::Add, &err));
        QVERIFY(err.contains("ZHYE"));
        QCOMPARE(count("select count(*) from BM_KH where BM = '1002'"), 0);
    }

    void emptyValuesOfAccountColumnsTakeTheirDefault_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void emptyValuesOfAccountColumnsTakeTheirDefault()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        TableData file;
        file.table = "KC_KCDTB";
        for (const char *n : { "CKBM", "SPBM", "SCPH", "KCSL", "KCJE" })
            file.columns << ColumnInfo { n, ValueType::Text, 0 };
        // SCPH is empty, KCSL is null and JCSL is absent from the file. All three numeric columns
        // must come out as 0, while KCJE converts "5" from text.
        file.rows << QVariantList { "001", "S1", "", QVariant(), "5" };
        QString err;
        QVERIFY2(
            importTable(Db::main(), "KC_KCDTB", file, ImportMode::Replace, &err), qPrintable(err));
        QCOMPARE(
            count("select count(*) from KC_KCDTB where KCSL = 0 and KCJE = 5 and JCSL = 0"), 1);
    }

    void missingImportFilesAreSkipped()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S1', '苹果')"));
        QString err;
        // The folder holds no file for BM_SP. Replace still succeeds and leaves the existing row,
        // so a missing file is skipped rather than read as an empty table.
        QVERIFY2(importTables(Db::main(), { "BM_SP" }, env.home() + "/empty", datFormat(),
                     ImportMode::Replace, {}, &err),
            qPrintable(err));
        QCOMPARE(count("select count(*) from BM_SP"), 1);
    }

    void hostileDatValuesAreRefusedNamingTableRowAndColumn_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("columns");
        QTest::addColumn<QByteArray>("badRow");
        QTest::addColumn<QString>("column");
        // The sales header declares MS as an integer. The goods header declares TDZ as a flag and
        // LSJ as a decimal with scale 4.
        const QByteArray sales = R"([{"name":"ID","type":"text"},{"name":"MS","type":"integer"}])";
        const QByteArray goods = R"([{"name":"BM","type":"text"},{"name":"TDZ","type":"boolean"},)"
                                 R"({"name":"LSJ","type":"decimal","scale":4}])";
        QTest::newRow("fraction in an integer column") << "XSD_ZB" << sales << QByteArray(R"(["B",1.5])") << "MS";
        QTest::newRow("1e300 in an integer column") << "XSD_ZB" << sales << QByteArray(R"(["B",1e300])") << "MS";
        // The value exceeds 2147483647, the largest 32-bit signed integer.
        QTest::newRow("beyond 32 bits") << "XSD_ZB" << sales << QByteArray(R"(["B",12345678901])") << "MS";
        QTest::newRow("huge digits as text") << "XSD_ZB" << sales << QByteArray(R"(["B","99999999999999999999999"])") << "MS";
        QTest::newRow("0.5 in a yes/no column") << "BM_SP" << goods << QByteArray(R"(["B",0.5,"1"])") << "TDZ";
        QTest::newRow("2 in a yes/no column") << "BM_SP" << goods << QByteArray(R"(["B",2,"1"])") << "TDZ";
        QTest::newRow("1e400 in a decimal column") << "BM_SP" << goods << QByteArray(R"(["B",1,"1e400"])") << "LSJ";
        QTest::newRow("too many whole digits") << "BM_SP" << goods << QByteArray(R"(["B",1,"123456789012345"])") << "LSJ";
        // Although tiny, the value is refused rather than rounded to zero at scale 4.
        QTest::newRow("1e-200 in a decimal column") << "BM_SP" << goods << QByteArray(R"(["B",1,"1e-200"])") << "LSJ";
        QTest::newRow("no number in a decimal column") << "BM_SP" << goods << QByteArray(R"(["B",1,"12a"])") << "LSJ";
    }
    void hostileDatValuesAreRefusedNamingTableRowAndColumn()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, columns);
        QFETCH(QByteArray, badRow);
        QFETCH(QString, column);
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        const QString key = table == "XSD_ZB" ? "ID" : "BM";
        // The OLD row shows whether a failed Replace emptied the table or a failed Add left rows
        // behind.
        QVERIFY(Db::exec(QString("insert into %1 (%2) values ('OLD')").arg(table, key)));
        // A good first row, the bad one second.
        const QByteArray goodRow = table == "XSD_ZB" ? R"(["A",2])" : R"(["A",1,"12.5"])";
        const QString folder = env.home() + "/dc";
        QDir().mkpath(folder);
        QFile f(folder + "/" + table + ".dat");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BRELNO-DAT 1\n{\"table\":\"" + table.toLatin1() + "\",\"columns\":" + columns
                + ",\"rows\":2}\n" + goodRow + "\n" + badRow + "\n");
        f.close();
        for (const auto mode : { ImportMode::Replace, ImportMode::Add }) {
            QString err;
            QVERIFY(!importTables(Db::main(), { table }, folder, datFormat(), mode, {}, &err));
            QVERIFY2(err.contains(table), qPrintable(err));
            // The bad row is the second data row in the file, counting the good row as the first.
            QVERIFY2(err.contains("第 2 行"), qPrintable(err));
            QVERIFY2(err.contains(column), qPrintable(err));
            // After either mode fails, only OLD remains: Replace did not clear the table and Add
            // did not keep row A.
            QCOMPARE(count(QString("select count(*) from %1").arg(table)), 1);
            QCOMPARE(count(QString("select count(*) from %1 where %2 = 'OLD'").arg(table, key)), 1);
        }
        // The good row alone goes in.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BRELNO-DAT 1\n{\"table\":\"" + table.toLatin1() + "\",\"columns\":" + columns
                + ",\"rows\":1}\n" + goodRow + "\n");
        f.close();
        QString err;
        QVERIFY2(importTables(Db::main(), { table }, folder, datFormat(), ImportMode::Add, {}, &err),
            qPrintable(err));
        // Add keeps OLD beside A, so the table holds two rows.
        QCOMPARE(count(QString("select count(*) from %1").arg(table)), 2);
    }

    // A local table may hold any number in a whole-number column; the export refuses what is
    // no whole number, naming the row and the column, as the import would.
    void exportRefusesNonWholeNumbersInIntegerColumns_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("1.5") << "1.5";
        QTest::newRow("1e88") << "1e88";
        QTest::newRow("-0.5") << "-0.5";
    }
    void exportRefusesNonWholeNumbersInIntegerColumns()
    {
        QFETCH(QString, stored);
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(Db::exec("insert into XSD_ZB (ID, MS) values ('A', 2)"));
        // The stored value is written into the SQL as a literal, so MS holds a number that is not
        // whole.
        QVERIFY(Db::exec(QString("insert into XSD_ZB (ID, MS) values ('B', %1)").arg(stored)));
        const QString folder = env.home() + "/dc";
        QString err;
        QVERIFY(!exportTables(Db::main(), { "XSD_ZB" }, folder, datFormat(), {}, &err));
        QVERIFY2(err.contains("XSD_ZB") && err.contains("第 2 行") && err.contains("MS"),
            qPrintable(err));
        // A refused export must write no file at all for the table.
        QVERIFY(!QFile::exists(folder + "/XSD_ZB.dat"));
        // A whole number held as a real number travels as the whole number.
        QVERIFY(Db::exec("update XSD_ZB set MS = 3.0 where ID = 'B'"));
        QVERIFY2(exportTables(Db::main(), { "XSD_ZB" }, folder, datFormat(), {}, &err), qPrintable(err));
    }

    // A replace import that would remove a row the books hold is refused before anything is
    // written, through the function and through a run of files; rows nothing holds go.
    void replaceRemovingARowTheBooksHoldIsRefused_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("code"); // the row the file lacks
        QTest::addColumn<QStringList>("setup");
        // The setup statements make the missing row referenced or not; the helper below adds one
        // row per backend.
        QTest::addColumn<QString>("refusal"); // empty: the row goes
        const auto rows = [](const char *name, const char *table, const char *code,
                              const QStringList &setup, const char *refusal) {
            for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
                QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", name)
                    << backend << QString(table) << QString(code) << setup
                    << QString::fromUtf8(refusal);
            }
        };
        rows("member with stored value", "BM_KH", "A2",
            { "update BM_KH set ZHYE = 120 where BM = 'A2'" },
            "文件中没有会员“A2 张三”，当前会员的账户余额为120.00，无法删除！");
        rows("member with debt", "BM_KH", "A2", { "update BM_KH set ZHQK = 44 where BM = 'A2'" },
            "文件中没有会员“A2 张三”，当前会员的账户欠款为44.00，无法删除！");
        rows("member with points", "BM_KH", "A2",
            { "update BM_KH set ZJF = 30, SYJF = 30 where BM = 'A2'" },
            "文件中没有会员“A2 张三”，当前会员的剩余积分为30.00，无法删除！");
        rows("member of an audited sale", "BM_KH", "A2",
            { "insert into XSD_ZB (ID, KHBM, SH) values ('B1', 'A2', 'T')" },
            "文件中没有会员“A2 张三”，当前会员在销售单使用过，无法删除！");
        rows("member of a confirmed top-up", "BM_KH", "A2",
            { "insert into CZD_ZB (ID, KHBM, SH) values ('B1', 'A2', 'T')" },
            "文件中没有会员“A2 张三”，当前会员在客户充值单使用过，无法删除！");
        // Documents with SH = 'F' do not hold the member; only those with 'T' do.
        rows("member of an unaudited sale only", "BM_KH", "A2",
            { "insert into XSD_ZB (ID, KHBM, SH) values ('B1', 'A2', 'F')" }, "");
        // ZJF alone, with SYJF left as seeded, does not hold the row; the refusal in the points
        // case quotes SYJF's value.
        rows("member whose points were all exchanged", "BM_KH", "A2",
            { "update BM_KH set ZJF = 30, DXJF = 30 where BM = 'A2'" }, "");
        rows("supplier with debt", "BM_GHS", "002",
            { "update BM_GHS set ZHQK = 300 where BM = '002'" },
            "文件中没有供货商“002 粮油公司”，当前供货商的合计欠款为300.00，无法删除！");
        rows("supplier of an audited receipt", "BM_GHS", "002",
            { "insert into RKD_ZB (ID, GHSBM, SH) values ('R1', '002', 'T')" },
            "文件中没有供货商“002 粮油公司”，当前供货商在入库单使用过，无法删除！");
        rows("supplier of an unaudited payment only", "BM_GHS", "002",
            { "insert into FKD_ZB (ID, GHSBM, SH) values ('F1', '002', 'F')" }, "");
        rows("gift of a confirmed exchange", "BM_JFSP", "J2",
            { "insert into DJF_ZB (ID, KHBM, SH) values ('D1', 'A1', 'T')",
                "insert into DJF_MX (ID, DJXH, SPBM) values ('D1', 1, 'J2')" },
            "文件中没有积分商品“J2 保温杯”，当前积分商品在兑换积分单使用过，无法删除！");
        rows("gift of an unconfirmed exchange only", "BM_JFSP", "J2",
            { "insert into DJF_ZB (ID, KHBM, SH) values ('D1', 'A1', 'F')",
                "insert into DJF_MX (ID, DJXH, SPBM) values ('D1', 1, 'J2')" },
            "");
        // For goods, a detail row alone holds the row, with no header document needed.
        rows("goods of a receipt", "BM_SP", "G2",
            { "insert into RKD_MX (ID, DJXH, SPBM) values ('R1', 1, 'G2')" },
            "文件中没有商品“G2 酱油”，当前商品在入库单使用过，无法删除！");
        rows("goods of a sale", "BM_SP", "G2",
            { "insert into XSD_MX (ID, DJXH, SPBM) values ('B1', 1, 'G2')" },
            "文件中没有商品“G2 酱油”，当前商品在销售单使用过，无法删除！");
        rows("goods of a stocktaking", "BM_SP", "G2",
            { "insert into PDD_MX (ID, DJXH, SPBM) values ('P1', 1, 'G2')" },
            "文件中没有商品“G2 酱油”，当前商品在盘点单使用过，无法删除！");
        // A detail row in XTD_MX does not hold the goods.
        rows("goods of a sales return only", "BM_SP", "G2",
            { "insert into XTD_MX (ID, DJXH, SPBM) values ('T1', 1, 'G2')" }, "");
    }
    void replaceRemovingARowTheBooksHoldIsRefused()
    {
        QFETCH(int, backend);
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(QStringList, setup);
        QFETCH(QString, refusal);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        guardedRows();
        if (QTest::currentTestFailed())
            return;
        for (const QString &sql : setup)
            QVERIFY2(Db::exec(sql), qPrintable(sql));
        const TableData before = read(table);
        const TableData warehouses = read("BM_CK");
        const TableData file = without(before, code);
        // The file must lack exactly one row, so any refusal concerns that row alone.
        QCOMPARE(file.rows.size(), before.rows.size() - 1);

        // A run of two files: the warehouses' (replaced first) and the guarded table's.
        const QString folder = env.home() + "/dc";
        QVERIFY(QDir().mkpath(folder));
        QString err;
        // The warehouse file drops 002, which nothing holds. If the run is refused, 002 must still
        // be there, so the whole run is checked before anything is written.
        QVERIFY2(
            writeDat(folder + "/BM_CK.dat", without(warehouses, "002"), &err), qPrintable(err));
        QVERIFY2(writeDat(folder + "/" + table + ".dat", file, &err), qPrintable(err));
        const bool ran = importTables(
            Db::main(), { "BM_CK", table }, folder, datFormat(), ImportMode::Replace, {}, &err);
        const auto stored = [&] {
            return count(QString("select count(*) from %1 where BM = ?").arg(table), { code });
        };
        // When nothing holds the row, the run removes it, the table equals the file, and warehouse
        // 002 goes too.
        if (refusal.isEmpty()) {
            QVERIFY2(ran, qPrintable(err));
            QCOMPARE(stored(), 0);
            QCOMPARE(read(table).rows, file.rows);
            QCOMPARE(count("select count(*) from BM_CK where BM = '002'"), 0);
            return;
        }
        QVERIFY(!ran);
        // Through a run, the message is the function's refusal with the table name and a
        // full-width colon in front.
        QCOMPARE(err, table + "：" + refusal);
        QCOMPARE(read(table).rows, before.rows);
        QCOMPARE(read("BM_CK").rows, warehouses.rows);

        // The function alone checks inside the transaction that writes.
        err.clear();
        // Called alone, the function returns the refusal without the table prefix.
        QVERIFY(!importTable(Db::main(), table, file, ImportMode::Replace, &err));
        QCOMPARE(err, refusal);
        QCOMPARE(read(table).rows, before.rows);
        // Adding rows was never refused for it, and the connection is usable.
        TableData added = file;
        added.rows.clear();
        QVERIFY2(importTable(Db::main(), table, added, ImportMode::Add, &err), qPrintable(err));
        // The row refused for removal is still stored after the empty Add.
        QCOMPARE(stored(), 1);
    }

    // A row the books hold that the file holds too is replaced by the file's row, but keeps
    // the figures its postings own; the file's key finds it without regard to case.
    void replacedRowTheBooksHoldKeepsItsPostedFigures_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void replacedRowTheBooksHoldKeepsItsPostedFigures()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        guardedRows();
        if (QTest::currentTestFailed())
            return;
        // A2 gets non-zero figures and an audited sale, and 002 gets LJJE and ZHQK. The file will
        // try to overwrite all of these.
        QVERIFY(Db::exec("update BM_KH set ZHYE = 120, ZHQK = 44, ZJF = 30, DXJF = 10, "
                         "SYJF = 20, LJXF = 500.5 where BM = 'A2'"));
        QVERIFY(Db::exec("insert into XSD_ZB (ID, KHBM, SH) values ('B1', 'A2', 'T')"));
        QVERIFY(Db::exec("update BM_GHS set LJJE = 800, ZHQK = 300 where BM = '002'"));
        // Formats the six figures with two decimals so both backends compare as text; it returns
        // an empty list when A2 is missing.
        const auto memberFigures = [] {
            QSqlQuery q = Db::query("select ZHYE, ZHQK, ZJF, DXJF, SYJF, LJXF, MC, DH from BM_KH "
                                    "where BM = 'A2'");
            QStringList out;
            if (q.next()) {
                for (int i = 0; i < 6; ++i)
                    out << Decimal::fromVariant(q.value(i)).toString(2);
                out << q.value(6).toString() << q.value(7).toString();
            }
            return out;
        };

        TableData members = read("BM_KH");
        const int bm = members.columnIndex("BM");
        for (QVariantList &row : members.rows) {
            if (row.at(bm).toString() != "A2")
                continue;
            // Lower-casing the key tests that the file's a2 finds the stored A2 instead of adding
            // a row.
            row[bm] = QString("a2");
            row[members.columnIndex("MC")] = QString("张三丰");
            row[members.columnIndex("DH")] = QString("13900000000");
            for (const char *c : { "ZHYE", "ZHQK", "ZJF", "DXJF", "SYJF", "LJXF" })
                row[members.columnIndex(c)] = QString("0");
        }
        TableData suppliers = read("BM_GHS");
        for (QVariantList &row : suppliers.rows) {
            if (row.at(suppliers.columnIndex("BM")).toString() != "002")
                continue;
            row[suppliers.columnIndex("MC")] = QString("粮油总公司");
            row[suppliers.columnIndex("LJJE")] = QVariant();
            row[suppliers.columnIndex("ZHQK")] = QString("5");
        }
        QString err;
        QVERIFY2(
            importTable(Db::main(), "BM_KH", members, ImportMode::Replace, &err), qPrintable(err));
        QVERIFY2(importTable(Db::main(), "BM_GHS", suppliers, ImportMode::Replace, &err),
            qPrintable(err));
        // The six figures keep their stored values, while MC and DH take the file's.
        QCOMPARE(memberFigures(),
            (QStringList {
                "120.00", "44.00", "30.00", "10.00", "20.00", "500.50", "张三丰", "13900000000" }));
        // Equal counts show that a2 replaced A2 rather than being added beside it.
        QCOMPARE(count("select count(*) from BM_KH"), members.rows.size());
        QSqlQuery q = Db::query("select MC, LJJE, ZHQK from BM_GHS where BM = '002'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("粮油总公司"));
        // The file's null LJJE and ZHQK of 5 are both ignored, and the stored 800 and 300 remain.
        QCOMPARE(Decimal::fromVariant(q.value(1)).toString(2), QString("800.00"));
        QCOMPARE(Decimal::fromVariant(q.value(2)).toString(2), QString("300.00"));
    }

    // Another PC posts to a row while a replace import would remove it: the import waits for
    // the posting and then keeps the row, or the posting lands after it and finds the row.
    void postingMeanwhileKeepsTheRow_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("posting"); // run by the other PC, left uncommitted a while
        QTest::addColumn<QString>("refusal");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *bn = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s top-up to a member", bn)
                << backend << "BM_KH"
                << "A2"
                << "update BM_KH set ZHYE = ZHYE + 120 where BM = 'A2'"
                << "文件中没有会员“A2 张三”，当前会员的账户余额为120.00，无法删除！";
            QTest::addRow("%s sale of goods saved", bn)
                << backend << "BM_SP"
                << "G2"
                << "insert into XSD_MX (ID, DJXH, SPBM) values ('B1', 1, 'G2')"
                << "文件中没有商品“G2 酱油”，当前商品在销售单使用过，无法删除！";
        }
    }
    void postingMeanwhileKeepsTheRow()
    {
        QFETCH(int, backend);
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(QString, posting);
        QFETCH(QString, refusal);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        guardedRows();
        if (QTest::currentTestFailed())
            return;
        // The file is built before the posting and lacks the row, so without the posting the
        // import would remove it.
        const TableData file = without(read(table), code);

        HeldPc poster("poster", env.target());
        QVERIFY2(poster.ok(), qPrintable(poster.error()));
        QString err;
        // The posting runs on the poster's own connection and stays uncommitted until the commit
        // below.
        QVERIFY2(Db::exec(poster.db(), posting, {}, &err), qPrintable(err));

        // The importer's lambda sets done while this code polls it, so the flag is atomic.
        std::atomic<bool> done = false;
        bool imported = true;
        QString importError;
        OtherPc importer("importer", env.target(), [&](QSqlDatabase db) {
            imported = importTable(db, table, file, ImportMode::Replace, &importError);
            done = true;
        });
        if (backend == TestEnv::Postgres)
            QTRY_VERIFY(done || waitingForALock() > 0);
        QVERIFY(poster.commit());
        importer.join();
        QVERIFY2(importer.connectError().isEmpty(), qPrintable(importer.connectError()));
        // Either ordering must end in the same refusal, with the row still present.
        QVERIFY(!imported);
        QCOMPARE(importError, refusal);
        QCOMPARE(count(QString("select count(*) from %1 where BM = ?").arg(table), { code }), 1);
    }

    void largeTablesTravelInBatches_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void largeTablesTravelInBatches()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // More rows than one batch, and a count that leaves a short last batch.
        TableData data;
        data.table = "BM_CK";
        data.columns = { ColumnInfo { "BM", ValueType::Text, 0 }, ColumnInfo { "MC", ValueType::Text, 0 } };
        for (int i = 0; i < 1234; ++i)
            data.rows << QVariantList { QString("C%1").arg(i, 5, 10, QChar('0')), QString("仓库%1").arg(i) };
        QString err;
        QVERIFY2(importTable(Db::main(), "BM_CK", data, ImportMode::Replace, &err), qPrintable(err));
        QCOMPARE(count("select count(*) from BM_CK"), 1234);
        QVERIFY2(exportTables(Db::main(), { "BM_CK" }, env.home() + "/dc", datFormat(), {}, &err),
            qPrintable(err));
        TableData back;
        QVERIFY2(readDat(env.home() + "/dc/BM_CK.dat", &back, &err), qPrintable(err));
        QCOMPARE(back.rows.size(), 1234);
        // A duplicate in the last batch rolls back the whole table and names the rows.
        data.rows << data.rows.first();
        QVERIFY(!importTable(Db::main(), "BM_CK", data, ImportMode::Replace, &err));
        QVERIFY2(err.contains("BM_CK") && err.contains("行"), qPrintable(err));
        // The earlier batches of this import are undone as well, leaving the 1234 rows of the
        // previous import.
        QCOMPARE(count("select count(*) from BM_CK"), 1234);
    }
};

QTEST_GUILESS_MAIN(tst_TableExchange)
#include "tst_tableexchange.moc"
