/*
 * Checks that text typed into a look-up is cleaned before it reaches the database. LookupText
 * removes control characters and cuts the text to the widest of the named columns. The data-driven
 * test then runs four look-ups on the same typed text and expects the same counts from each, out
 * of two customers and two goods. The look-ups are the sales customer search, the stock goods
 * search, and the customer and goods picker filters. rowsOf runs a picker's bound statement and
 * counts its rows.
 */
#include "database.h"
#include "pickerqueries.h"
#include "returnandstockrules.h"
#include "salesrules.h"
#include "testenv.h"
#include "textroutines.h"

#include <QSqlQuery>
#include <QTest>

// Typed look-up texts: control characters never widen a search to every row, and a text longer
// than any searched column finds nothing instead of failing in the database.
class tst_LookupTexts : public QObject
{
    Q_OBJECT

    static int rowsOf(const PickerQueries::BoundSql &b)
    {
        // Statement and bound values are run together, so the typed text travels as a value and
        // not as SQL.
        QSqlQuery q = Db::query(b.sql, b.values);
        // A failed statement gives -1, which no expected count equals, so a database error fails
        // the comparison instead of passing as zero rows.
        if (!q.isActive())
            return -1;
        int n = 0;
        // Rows are counted by stepping because QSqlQuery::size() is -1 on drivers that do not
        // report it.
        while (q.next())
            ++n;
        return n;
    }

private slots:
    void cleaned_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cleaned");
        // Each row pairs the typed text with what LookupText should return; text without control
        // characters passes unchanged.
        QTest::newRow("plain") << "张三" << "张三";
        QTest::newRow("nul inside") << QString(QStringLiteral("张") + QChar(0) + QStringLiteral("三"))
                                    << "张三";
        // A lone NUL cleans to an empty text.
        QTest::newRow("nul only") << QString(QChar(0)) << "";
        QTest::newRow("tab and bell") << "\tA\a1" << "A1";
        // 300 characters are cut to 100, the width of BM_SP.MC named in the test below.
        QTest::newRow("cut at the widest column") << QString(300, QLatin1Char('x'))
                                                   << QString(100, QLatin1Char('x'));
    }
    void cleaned()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cleaned);
        // BM_SP.MC is the widest of the two: 100.
        QCOMPARE(LookupText(typed, QStringLiteral("BM_SP"), { QStringLiteral("S.BM"), QStringLiteral("MC") }),
            cleaned);
    }

    void lookUpsFindOnlyWhatTheTextSays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("customers"); // of 2
        QTest::addColumn<int>("goods"); // of 2
        // Cleaned to empty, a NUL must match no row at all, not all of them.
        QTest::newRow("nul") << QString(QChar(0)) << 0 << 0;
        // Cleans to "张", which matches the customer 张三 but neither good (可乐, 雪碧, codes A1 and B2).
        QTest::newRow("nul after a name") << QString(QStringLiteral("张") + QChar(0)) << 1 << 0;
        // Far wider than any searched column: the look-ups must answer with no rows and no error.
        QTest::newRow("100000 characters") << QString(100000, QLatin1Char('x')) << 0 << 0;
        // A1 is both a customer code and a goods code, so each side finds exactly one row.
        QTest::newRow("a real text") << "A1" << 1 << 1;
    }
    void lookUpsFindOnlyWhatTheTextSays()
    {
        QFETCH(QString, typed);
        QFETCH(int, customers);
        QFETCH(int, goods);
        // The environment must be ready before any statement; its error text is shown when it is
        // not.
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // BM_KH is emptied first so the customer counts are out of exactly the two rows inserted
        // next.
        QVERIFY(Db::exec(QStringLiteral("delete from BM_KH")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC) values ('A1', '张三'), ('B2', '李四')")));
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, LB) values ('A1', '可乐', '01'), ('B2', '雪碧', '01')")));
        QString error;
        // The customer look-up of the sales bills.
        const QList<QSqlRecord> found = Sales::findCustomers(typed, false, QString(), &error);
        // Each look-up reports failures through the error string; an empty string after the call
        // is required as well as the count.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(found.size(), customers);
        // The stock bills' goods look-up.
        const QList<QSqlRecord> stock
            = StockLines::findGoods(typed, QStringLiteral("001"), QStringLiteral("F"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(stock.size(), goods);
        // The pickers' filters.
        QCOMPARE(rowsOf(PickerQueries::customers(false, QString(), typed)), customers);
        QCOMPARE(rowsOf(PickerQueries::goodsList(PickerQueries::goodsPickerFields(), QString(), typed, false)),
            goods);
    }
};

QTEST_MAIN(tst_LookupTexts)
#include "tst_lookuptexts.moc"
