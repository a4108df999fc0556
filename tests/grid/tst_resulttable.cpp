/*
 * Tests ResultTable, an in-memory item model whose named, typed fields are found by name ignoring
 * case. Rows come in through appendRow, appendRecord and appendRows, and each value is turned into
 * its field's type. Text is cut to the field width counted in GBK bytes. An index order keeps rows
 * sorted as they arrive or change. It also tests the DataSetFilter proxy,
 * DisplayFormat::formatNumber and DecimalSum. Most tests wrap the model in
 * QAbstractItemModelTester, so every change must emit consistent model signals.
 */
#include "datasetfilter.h"
#include "resulttable.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class tst_ResultTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textIsCutToWidthInGbkBytes_data();
    void textIsCutToWidthInGbkBytes();
    void indexKeepsRowsOrdered();
    void changedKeyMovesRow();
    void modelContractHolds();
    void summaryBuiltRowByRow();
    void filterKeepsRowsContainingText_data();
    void filterKeepsRowsContainingText();
    void numberFormats_data();
    void numberFormats();
    void decimalSumIsExact();
};

void tst_ResultTable::textIsCutToWidthInGbkBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("stored");
    // ASCII counts one byte; a Chinese character counts two.
    QTest::newRow("ascii longer than width") << "ABCDEFGHIJ" << 4 << "ABCD";
    QTest::newRow("fits exactly") << "ABCD" << 4 << "ABCD";
    QTest::newRow("chinese counts two bytes") << "苹果香蕉" << 4 << "苹果";
    // 苹果 uses 4 of the 5 bytes, and 香 would need 6, so it is dropped whole.
    QTest::newRow("never half a character") << "苹果香蕉" << 5 << "苹果";
    // A(1) + 苹(2) + B(1) = 4 bytes.
    QTest::newRow("mixed") << "A苹B果" << 4 << "A苹B";
    // AB is 2 bytes; adding 苹 would make 4, over the width of 3.
    QTest::newRow("mixed, cut before a wide char") << "AB苹果" << 3 << "AB";
    // A width of 0 sets no limit.
    QTest::newRow("no width keeps all") << "苹果香蕉苹果香蕉" << 0 << "苹果香蕉苹果香蕉";
}

void tst_ResultTable::textIsCutToWidthInGbkBytes()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, stored);
    ResultTable t;
    t.addField(QStringLiteral("MC"), FieldType::String, width);
    t.appendRow({ text });
    QCOMPARE(t.value(0, 0).toString(), stored);
    // The same rule for a value set later.
    t.setValue(0, QStringLiteral("mc"), text);
    QCOMPARE(t.value(0, QStringLiteral("MC")).toString(), stored);
}

void tst_ResultTable::indexKeepsRowsOrdered()
{
    ResultTable t;
    t.addField(QStringLiteral("SPBM"), FieldType::String, 20);
    t.addField(QStringLiteral("JE"), FieldType::Float);
    t.appendRow({ QStringLiteral("B"), 5.0 });
    t.appendRow({ QStringLiteral("a"), 9.0 });
    // JE named in the second list as well sorts from the largest down, so "a" (9) comes before "B"
    // (5).
    t.setIndexOrder({ QStringLiteral("JE") }, { QStringLiteral("JE") });
    QCOMPARE(t.value(0, 0).toString(), QStringLiteral("a"));
    // Later rows go to their place; equal keys keep the order they came in.
    t.appendRow({ QStringLiteral("C"), 7.0 });
    t.appendRow({ QStringLiteral("D"), 5.0 });
    QStringList order;
    for (int r = 0; r < t.rowCount(); ++r)
        order << t.value(r, 0).toString();
    // JE runs 9, 7, 5, 5; B and D tie at 5 and keep their arrival order.
    QCOMPARE(order, (QStringList { "a", "C", "B", "D" }));

    // SPBM going up, compared without case: a, B, C, D.
    t.setIndexFieldNames(QStringLiteral("SPBM"));
    order.clear();
    for (int r = 0; r < t.rowCount(); ++r)
        order << t.value(r, 0).toString();
    QCOMPARE(order, (QStringList { "a", "B", "C", "D" })); // texts without case
}

void tst_ResultTable::changedKeyMovesRow()
{
    ResultTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.addField(QStringLiteral("BM"), FieldType::String, 10);
    // Without setEditable the flags lack ItemIsEditable, as modelContractHolds shows, and the
    // setData calls below rely on editing.
    t.setEditable(true);
    for (const char *c : { "1", "2", "3", "4" })
        t.appendRow({ QString::fromLatin1(c) });
    t.setIndexOrder({ QStringLiteral("BM") });
    // With the index on BM, "1" changed to "9" moves from row 0 to row 3 as a row move; the count
    // stays 4.
    QVERIFY(t.setData(t.index(0, 0), QStringLiteral("9")));
    QCOMPARE(t.value(3, 0).toString(), QStringLiteral("9"));
    // The order is now 2, 3, 4, 9; "9" changed to "0" moves to row 0.
    QVERIFY(t.setData(t.index(3, 0), QStringLiteral("0")));
    QCOMPARE(t.value(0, 0).toString(), QStringLiteral("0"));
    QCOMPARE(t.rowCount(), 4);
}

void tst_ResultTable::modelContractHolds()
{
    ResultTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.addField(QStringLiteral("RQ"), FieldType::Date);
    t.addField(QStringLiteral("SL"), FieldType::Float);
    t.addField(QStringLiteral("SH"), FieldType::String, 1);
    // Only the shown text changes; any value other than "T", the empty string included, shows 未审核.
    t.setDisplayText(QStringLiteral("SH"), [](const QVariant &v) {
        return v.toString() == QLatin1String("T") ? QStringLiteral("已审核")
                                                  : QStringLiteral("未审核");
    });
    t.appendRow({ QStringLiteral("2026-03-01"), QStringLiteral("2.50"), QStringLiteral("T") });
    // Fields are given by name in any case; RQ is left out of the record.
    t.appendRecord({ { QStringLiteral("sl"), 3 }, { QStringLiteral("SH"), QString() } });
    t.appendRows({ { QDate(2026, 1, 2), 1.0, QStringLiteral("F") } });
    QCOMPARE(t.rowCount(), 3);
    // Text from SQLite becomes a date and a number.
    QCOMPARE(t.value(0, 0).toDate(), QDate(2026, 3, 1));
    QCOMPARE(t.value(0, 1).toDouble(), 2.5);
    QCOMPARE(t.index(0, 2).data().toString(), QStringLiteral("已审核"));
    QCOMPARE(t.index(1, 2).data().toString(), QStringLiteral("未审核"));
    // The format changes DisplayRole only; EditRole keeps the number, as the next check shows.
    t.setDisplayFormat(QStringLiteral("SL"), QStringLiteral("#0.00"));
    QCOMPARE(t.index(1, 1).data().toString(), QStringLiteral("3.00"));
    QCOMPARE(t.index(1, 1).data(Qt::EditRole).toDouble(), 3.0);
    QVERIFY(t.removeRows(0, 2));
    QCOMPARE(t.rowCount(), 1);
    // An in-memory table reports true for GridRole::ClientDataSet.
    QVERIFY(t.headerData(0, Qt::Horizontal, GridRole::ClientDataSet).toBool());
    QVERIFY(!(t.flags(t.index(0, 0)) & Qt::ItemIsEditable));
    t.clear();
    QCOMPARE(t.rowCount(), 0);
}

void tst_ResultTable::summaryBuiltRowByRow()
{
    ResultTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.addField(QStringLiteral("SPBM"), FieldType::String, 20);
    t.addField(QStringLiteral("SL"), FieldType::Float);
    // SL in both lists sorts the quantities from the largest down.
    t.setIndexOrder({ QStringLiteral("SL") }, { QStringLiteral("SL") });
    QSignalSpy resets(&t, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&t, &QAbstractItemModel::rowsInserted);
    // A ranking: one row per goods code, quantities added up, largest first.
    const QList<QPair<QString, double>> lines = { { "A", 1 }, { "b", 2 }, { "a", 3 }, { "C", 0.5 },
        { "B", 0.5 }, { "c", 4 }, { "D", 1 } };
    // Between beginUpdate and endUpdate the changes are reported as one reset, with no
    // rowsInserted, as the spies check.
    t.beginUpdate();
    for (const auto &l : lines) {
        // Look-up ignores case. A=1, b=2, then a adds 3 to A (4), C=0.5, B adds 0.5 to b (2.5), c
        // adds 4 to C (4.5), D=1.
        const int row = t.locate(QStringLiteral("SPBM"), l.first);
        if (row < 0)
            t.appendRow({ l.first, l.second });
        else
            t.setValue(row, 1, t.value(row, 1).toDouble() + l.second);
    }
    t.endUpdate();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QStringList order;
    for (int r = 0; r < t.rowCount(); ++r)
        order << t.value(r, 0).toString() + QLatin1Char('=') + t.index(r, 1).data().toString();
    QCOMPARE(order, (QStringList { "C=4.5", "A=4", "b=2.5", "D=1" }));
    // After the build the look-ups follow the sorted rows.
    QCOMPARE(t.locate(QStringLiteral("spbm"), QStringLiteral("d")), 3);
    QCOMPARE(t.locate(QStringLiteral("SPBM"), QStringLiteral("zz")), -1);
    // Outside an update a new row goes straight to its sorted place: E=10 takes row 0 and C moves
    // to row 1.
    t.appendRow({ QStringLiteral("E"), 10 });
    QCOMPARE(t.locate(QStringLiteral("SPBM"), QStringLiteral("E")), 0);
    QCOMPARE(t.locate(QStringLiteral("SPBM"), QStringLiteral("c")), 1);
}

void tst_ResultTable::filterKeepsRowsContainingText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("empty shows all") << "" << QStringList { "001", "002", "013" };
    // Both 001 and 013 contain "01".
    QTest::newRow("code part") << "01" << QStringList { "001", "013" };
    // Case is ignored, so APP matches "apple juice".
    QTest::newRow("name part, any case") << "APP" << QStringList { "002" };
    QTest::newRow("chinese name") << "香蕉" << QStringList { "013" };
    // % stands for any text between 苹 and 果 in 红富士苹果.
    QTest::newRow("percent as wildcard") << "苹%果" << QStringList { "001" };
    // A quote is only a character to find; no row holds one.
    QTest::newRow("quote is plain text") << "'" << QStringList {};
    QTest::newRow("nothing matches") << "zzz" << QStringList {};
}

void tst_ResultTable::filterKeepsRowsContainingText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    ResultTable t;
    t.addField(QStringLiteral("BM"), FieldType::String, 10);
    t.addField(QStringLiteral("MC"), FieldType::String, 50);
    t.addField(QStringLiteral("BZ"), FieldType::String, 50);
    t.appendRow({ QStringLiteral("001"), QStringLiteral("红富士苹果"), QString() });
    t.appendRow({ QStringLiteral("002"), QStringLiteral("apple juice"), QString() });
    t.appendRow({ QStringLiteral("013"), QStringLiteral("香蕉"), QString() });
    DataSetFilter proxy;
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSourceModel(&t);
    // Field names ignore case; BZ is not searched.
    proxy.setFilterFields({ QStringLiteral("bm"), QStringLiteral("MC") });
    proxy.setFilterText(text);
    QStringList shown;
    for (int r = 0; r < proxy.rowCount(); ++r)
        shown << proxy.index(r, 0).data().toString();
    QCOMPARE(shown, codes);
}

void tst_ResultTable::numberFormats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("price two places") << QVariant(2.5) << "#0.00"
                                      << "2.50";
    // In binary, 1.005 lies slightly below 1.005, yet the expected text is 1.01, so rounding
    // follows the written decimal.
    QTest::newRow("half up at 0.005") << QVariant(1.005) << "#0.00"
                                      << "1.01";
    QTest::newRow("half up at 2.675") << QVariant(2.675) << "#0.00"
                                      << "2.68";
    QTest::newRow("three places") << QVariant(3.14159) << "#0.000"
                                  << "3.142";
    QTest::newRow("negative") << QVariant(-1.005) << "#0.00"
                              << "-1.01";
    // -0.001 rounds to zero, which is shown without a minus sign.
    QTest::newRow("zero after rounding has no sign") << QVariant(-0.001) << "#0.00"
                                                     << "0.00";
    // Rounding 9.999 carries into the integer part.
    QTest::newRow("carry") << QVariant(9.999) << "0.00"
                           << "10.00";
    QTest::newRow("thousands") << QVariant(1234567.5) << "#,##0.00"
                               << "1,234,567.50";
    QTest::newRow("no format") << QVariant(0.1) << ""
                               << "0.1";
    // A pattern of "0" rounds 12.5 half up to 13.
    QTest::newRow("integer pattern") << QVariant(12.5) << "0"
                                     << "13";
    QTest::newRow("text number") << QVariant(QStringLiteral("7.1")) << "#0.00"
                                 << "7.10";
    // "#" places are dropped when they are zero.
    QTest::newRow("optional decimals dropped") << QVariant(157.0) << "0.##" << "157";
    QTest::newRow("optional decimals kept") << QVariant(2.5) << "0.##" << "2.5";
    // With "#.##" no zero is written before the point.
    QTest::newRow("no integer zero for #.##") << QVariant(0.5) << "#.##" << ".5";
    QTest::newRow("text around the number") << QVariant(8) << "¥0.00元" << "¥8.00元";
    QTest::newRow("negative mirrors the positive") << QVariant(-2.675) << "0.00" << "-2.68";
    // 0.1 + 0.2 is not exactly 0.3 in binary, but the text shows 0.3.
    QTest::newRow("plain double without noise") << QVariant(0.1 + 0.2) << "" << "0.3";
    // Text that is not a number comes back as it was.
    QTest::newRow("text that is no number") << QVariant(QStringLiteral("abc")) << "0.00" << "abc";
    // The pattern asks for 20 places; the text keeps 18.
    QTest::newRow("more decimals than kept") << QVariant(0.5) << "0.00000000000000000000"
                                             << "0.500000000000000000";
    // Written out in full, with no exponent.
    QTest::newRow("tiny value written out") << QVariant(1e-7) << "" << "0.0000001";
    // 1e20 is written with all 21 digits, grouped in threes.
    QTest::newRow("huge value written out") << QVariant(1e20) << "#,##0" << "100,000,000,000,000,000,000";
}

void tst_ResultTable::numberFormats()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    QCOMPARE(DisplayFormat::formatNumber(value, format), text);
}

void tst_ResultTable::decimalSumIsExact()
{
    // Ten 0.1 make 1, plus 0.2 makes 1.2, minus 0.30 makes 0.9, with no binary rounding noise.
    DecimalSum s;
    for (int i = 0; i < 10; ++i)
        s.add(0.1);
    s.add(0.2);
    s.add(QStringLiteral("-0.30"));
    s.add(QVariant()); // Null adds nothing
    s.add(QStringLiteral("abc")); // neither does a text that is no number
    QCOMPARE(s.text(), QStringLiteral("0.9"));
    // 12 counts the ten 0.1, the 0.2 and "-0.30"; the null and "abc" are not counted.
    QCOMPARE(s.count(), qint64(12));
    DecimalSum neg;
    // -2.675 + 1 gives exactly -1.675.
    neg.add(-2.675);
    neg.add(1);
    QCOMPARE(neg.text(), QStringLiteral("-1.675"));
}

QTEST_MAIN(tst_ResultTable)
#include "tst_resulttable.moc"
