/*
 * Tests the label-scale export against a SQLite file that stands in for the scale's database.
 * makeScaleDatabase creates that file and scaleRows reads it back, each on its own named
 * connection. Settings are written with env.setIni: DZC/sjdz gives the file path or an ODBC
 * connection string, and CZ/BZ gives the barcode flag written to madv5. Each test opens the scale
 * through the panel or LabelScale::open, exports or clears, and calls LabelScale::close() before
 * reading the file directly.
 */
#include "apppaths.h"
#include "database.h"
#include "datagrid.h"
#include "inifile.h"
#include "labelscale.h"
#include "labelscalepanel.h"
#include "sqlresultmodel.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The label-scale export: the scale's database opened from sjdz (a SQLite file, or an ODBC
// connection string), the goods shown sent to t_base_merchandise in one transaction, the
// checks that come first, and emptying the scale's goods.
class tst_LabelScale : public QObject
{
    Q_OBJECT

private:
    // A scale program's database as its vendor would make it: more columns than we write,
    // mplu_no unique.
    static QString makeScaleDatabase(const TestEnv &env, const QStringList &existingPlus = {})
    {
        // The file sits in a scale subfolder of the test home, and that folder is created first.
        const QString path = env.home() + QStringLiteral("/scale/mscale.db");
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString name = QStringLiteral("make-scale");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            // An empty path signals failure, and callers check for it.
            if (!db.open())
                return {};
            QSqlQuery q(db);
            // The unique mplu_no makes inserting an existing PLU fail. munit defaults to 1 so the
            // test can check that unwritten columns keep the scale's default.
            q.exec(QStringLiteral("create table t_base_merchandise (mplu_no integer unique, "
                                  "mcode varchar(7), mname1 varchar(60), mprice float, "
                                  "madv5 integer, munit integer default 1)"));
            for (const QString &plu : existingPlus)
                q.exec(QStringLiteral("insert into t_base_merchandise (mplu_no, mcode) values "
                                      "(%1, '%1')")
                           .arg(plu.toInt()));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return path;
    }
    static QString odbcString(const QString &path)
    {
        // Reaches the same SQLite file through the ODBC SQLite3 driver, so both ways of setting
        // sjdz write to one file.
        return QStringLiteral("Driver=SQLite3;Database=") + path;
    }
    struct ScaleRow
    {
        qint64 plu;
        QString code, name;
        double price;
        int flag;
        int unit;
    };
    // Returns the rows ordered by mplu_no, so tests can compare against an ordered PLU list.
    static QList<ScaleRow> scaleRows(const QString &path)
    {
        QList<ScaleRow> rows;
        const QString name = QStringLiteral("read-scale");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(QStringLiteral("select mplu_no, mcode, mname1, mprice, madv5, munit from "
                                       "t_base_merchandise order by mplu_no"),
                db);
            while (q.next())
                rows << ScaleRow { q.value(0).toLongLong(), q.value(1).toString(),
                    q.value(2).toString(), q.value(3).toDouble(), q.value(4).toInt(),
                    q.value(5).toInt() };
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }
    static void addGoods(
        const QString &code, const QString &name, const QString &barcode, double price)
    {
        // A null barcode is stored as Null, while an empty string stays empty. The two give
        // different check cases.
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, TXM, LSJ, LB) values "
                                        "(?,?,?,?,'1')"),
            { code, name, barcode.isNull() ? QVariant() : QVariant(barcode), price }));
    }

private Q_SLOTS:
    void exportsTheGoodsShown_data();
    void exportsTheGoodsShown();
    void checksComeFirst_data();
    void checksComeFirst();
    void oneTransaction();
    void missingDatabaseDoesNothing();
    void clearingStoresThePath();
    void settingNames();
};

void tst_LabelScale::exportsTheGoodsShown_data()
{
    QTest::addColumn<bool>("odbc");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<qint64>>("plus");
    // The PLU comes from the barcode. The filter keeps only names containing the filter text,
    // which drops 1002.
    QTest::newRow("sqlite file, all goods") << false << "" << QList<qint64> { 1001, 1002, 1003 };
    QTest::newRow("odbc, all goods") << true << "" << QList<qint64> { 1001, 1002, 1003 };
    QTest::newRow("sqlite file, filtered list") << false << "苹果" << QList<qint64> { 1001, 1003 };
    QTest::newRow("odbc, filtered list") << true << "苹果" << QList<qint64> { 1001, 1003 };
}

void tst_LabelScale::exportsTheGoodsShown()
{
    QFETCH(bool, odbc);
    QFETCH(QString, filter);
    QFETCH(QList<qint64>, plus);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // ODBC rows are skipped when Qt has no QODBC driver.
    if (odbc && !QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        QSKIP("Qt's ODBC driver is not installed (libqt6sql6-odbc)");
    const QString path = makeScaleDatabase(env);
    QVERIFY(!path.isEmpty());
    env.setIni(QStringLiteral("DZC"), QStringLiteral("sjdz"), odbc ? odbcString(path) : path);
    env.setIni(QStringLiteral("CZ"), QStringLiteral("BZ"), QStringLiteral("21"));
    addGoods(QStringLiteral("10001"), QStringLiteral("红富士苹果"), QStringLiteral("1001"), 6.8);
    addGoods(QStringLiteral("10002"), QStringLiteral("香蕉"), QStringLiteral("1002"), 3.5);
    // The padded barcode " 1003 " must still export as PLU 1003.
    addGoods(QStringLiteral("10003"), QStringLiteral("青苹果"), QStringLiteral(" 1003 "), 7.25);

    SqlResultModel goods;
    QVERIFY(goods.setQuery(QStringLiteral("select * from BM_SP order by BM")));
    DataGrid grid;
    grid.setDataSet(&goods);
    grid.setFilterFields({ QStringLiteral("BM"), QStringLiteral("MC") });
    grid.setFilterText(filter);
    // The grid shows fewer columns than the model holds: the scale takes the model's fields.
    grid.setColumnVisible(QStringLiteral("TXM"), false);

    LabelScalePanel panel;
    // The export takes whatever model the getter returns at click time, so the grid's filter
    // decides which goods go. The second getter names the page.
    panel.setGoodsSource([&] { return grid.dataSet(); }, [] { return QStringLiteral("商品资料"); });
    QVERIFY(!panel.isVisibleTo(nullptr) || !panel.isVisible());
    // A successful open makes the panel visible.
    QVERIFY(panel.openScaleDatabase());
    QVERIFY(!panel.isHidden());
    // Button4 exports, reports success and also writes dzc.xlsx in the program folder.
    QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("Button4")), Qt::LeftButton);
    QCOMPARE(env.prompt().lastText(), QStringLiteral("成功！"));
    QVERIFY(QFileInfo::exists(AppPaths::file(QStringLiteral("dzc.xlsx"))));
    LabelScale::close();

    const QList<ScaleRow> rows = scaleRows(path);
    QList<qint64> got;
    for (const ScaleRow &r : rows) {
        got << r.plu;
        // mcode holds the PLU as text.
        QCOMPARE(r.code, QString::number(r.plu));
        QCOMPARE(r.flag, 21);
        // Checked on every exported row.
        QCOMPARE(r.unit, 1); // columns we do not write keep the scale's defaults
    }
    QCOMPARE(got, plus);
    QCOMPARE(rows.first().name, QStringLiteral("红富士苹果"));
    // Prices pass through unchanged, for example 6.8 for the first row and 7.25 for the last.
    QCOMPARE(rows.first().price, 6.8);
    QCOMPARE(rows.last().price, 7.25);
}

void tst_LabelScale::checksComeFirst_data()
{
    QTest::addColumn<QString>("barcode"); // of the third goods
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("message");
    // An empty barcode and a Null barcode give the same refusal.
    QTest::newRow("empty barcode") << ""
                                   << "梨"
                                   << "21"
                                   << "表格中有条形码为空的商品,请输入后重试！";
    QTest::newRow("no barcode at all") << QString() << "梨"
                                       << "21"
                                       << "表格中有条形码为空的商品,请输入后重试！";
    // A barcode with a letter cannot become a numeric PLU.
    QTest::newRow("barcode not a number") << "A1003"
                                          << "梨"
                                          << "21"
                                          << "商品“10003 梨”的条形码“A1003”不能作为电子秤的PLU码";
    // An 11-digit barcode is too long for the 7-character mcode column. Only the message prefix is
    // compared.
    QTest::newRow("barcode too long for mcode") << "69012345678"
                                                << "梨"
                                                << "21"
                                                << "商品“10003 梨”的条形码“69012345678”";
    // 61 characters exceed the 60 allowed in mname1.
    QTest::newRow("name too long for mname1") << "1003" << QString(61, QChar(0x68a8)) << "21"
                                              << "的名称超过60个字";
    // The flag from CZ/BZ must be numeric before anything is written.
    QTest::newRow("flag not a number") << "1003"
                                       << "梨"
                                       << "cz"
                                       << "电子称设置中的条码标志“cz”不是数字";
}

void tst_LabelScale::checksComeFirst()
{
    QFETCH(QString, barcode);
    QFETCH(QString, name);
    QFETCH(QString, flag);
    QFETCH(QString, message);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    const QString path = makeScaleDatabase(env);
    env.setIni(QStringLiteral("DZC"), QStringLiteral("sjdz"), path);
    env.setIni(QStringLiteral("CZ"), QStringLiteral("BZ"), flag);
    addGoods(QStringLiteral("10001"), QStringLiteral("苹果"), QStringLiteral("1001"), 6.8);
    addGoods(QStringLiteral("10002"), QStringLiteral("香蕉"), QStringLiteral("1002"), 3.5);
    addGoods(QStringLiteral("10003"), name, barcode, 2);
    SqlResultModel goods;
    QVERIFY(goods.setQuery(QStringLiteral("select * from BM_SP order by BM")));
    LabelScalePanel panel;
    panel.setGoodsSource([&] { return &goods; }, [] { return QStringLiteral("商品资料"); });
    QVERIFY(panel.openScaleDatabase());
    // The export refuses because the third goods row is bad.
    QVERIFY(!panel.exportToScale());
    // Some expected messages are prefixes and some sit mid-text, so either a prefix or a substring
    // match passes.
    QVERIFY2(
        env.prompt().lastText().startsWith(message) || env.prompt().lastText().contains(message),
        qPrintable(env.prompt().lastText()));
    LabelScale::close();
    // Every row is checked before any is written, so the two good rows are absent as well.
    QVERIFY(scaleRows(path).isEmpty()); // nothing before the bad row either
}

void tst_LabelScale::oneTransaction()
{
    // The scale refuses the third row (its PLU exists): none of the rows stays.
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // PLU 1003 already exists, so the third appended row breaks the unique constraint.
    const QString path = makeScaleDatabase(env, { QStringLiteral("1003") });
    env.setIni(QStringLiteral("CZ"), QStringLiteral("BZ"), QStringLiteral("21"));
    QString error;
    QVERIFY(LabelScale::open(path, &error));
    const QList<LabelScale::Goods> goods {
        { "1", "苹果", "1001", Decimal(1) },
        { "2", "香蕉", "1002", Decimal(2) },
        { "3", "梨", "1003", Decimal(3) },
    };
    // appendRows fails and reports an error.
    QVERIFY(!LabelScale::appendRows(LabelScale::connection(), goods, QStringLiteral("21"), &error));
    QVERIFY(!error.isEmpty());
    LabelScale::close();
    const QList<ScaleRow> rows = scaleRows(path);
    // Only the seeded row is left, so the first two inserts were rolled back with the failed one.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().plu, 1003);
}

void tst_LabelScale::missingDatabaseDoesNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    LabelScalePanel panel;
    // With sjdz unset the vendor's default path is used. It is not present, so the panel stays
    // hidden and no message is shown.
    QVERIFY(!panel.openScaleDatabase()); // sjdz unset: the vendor's path, not installed here
    QVERIFY(panel.isHidden());
    env.setIni(
        QStringLiteral("DZC"), QStringLiteral("sjdz"), env.home() + QStringLiteral("/no.db"));
    QVERIFY(!panel.openScaleDatabase());
    QVERIFY(panel.isHidden());
    QVERIFY(env.prompt().messages.isEmpty());
    // Opening must not create the missing file, which SQLite would otherwise do on open.
    QVERIFY(!QFileInfo::exists(env.home() + QStringLiteral("/no.db")));
}

void tst_LabelScale::clearingStoresThePath()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    const QString first = makeScaleDatabase(env, { QStringLiteral("7") });
    env.setIni(QStringLiteral("DZC"), QStringLiteral("sjdz"), first);
    LabelScalePanel panel;
    bool closed = false;
    // The callback set with setAfterClear runs after a successful clear.
    panel.setAfterClear([&] { closed = true; });
    QVERIFY(panel.openScaleDatabase());
    // The path typed in Edit3 is the one Button3 stores.
    panel.findChild<QLineEdit *>(QStringLiteral("Edit3"))
        ->setText(QStringLiteral("D:\\scale\\x.db"));
    // Button3 empties the open scale's goods, stores the new path, shows the message and runs the
    // callback.
    QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("Button3")), Qt::LeftButton);
    QCOMPARE(
        env.prompt().lastText(), QStringLiteral("操作成功，请退出“商品资料”页面 ，重新打开！"));
    QVERIFY(closed);
    LabelScale::close();
    // The seeded row 7 is gone from the database that was open.
    QVERIFY(scaleRows(first).isEmpty());
    IniFile ini(AppPaths::iniFile());
    // The stored path is read back with its backslashes as typed.
    QCOMPARE(LabelScale::storedSetting(ini), QStringLiteral("D:\\scale\\x.db"));
}

void tst_LabelScale::settingNames()
{
    // The setting "F" maps to the vendor's default database path.
    QCOMPARE(LabelScale::databaseOf(QStringLiteral("F")), LabelScale::vendorDefaultPath());
    // Strings starting with DSN= or driver=, in either letter case, count as ODBC connection
    // strings, and a plain file path does not.
    QVERIFY(LabelScale::isOdbcConnectionString(QStringLiteral("DSN=mscale")));
    QVERIFY(LabelScale::isOdbcConnectionString(QStringLiteral("driver={MDBTools};DBQ=/a.mdb")));
    QVERIFY(!LabelScale::isOdbcConnectionString(QStringLiteral("C:\\scale\\mscale.db")));
    // For a file path, backslashes are turned into forward slashes.
    QCOMPARE(LabelScale::databaseOf(QStringLiteral("C:\\a\\b.db")), QStringLiteral("C:/a/b.db"));
}

QTEST_MAIN(tst_LabelScale)
#include "tst_labelscale.moc"
