/*
 * Checks that numberKindOf sorts a QVariant's meta type into Integer, Float or None, and that
 * isNumberValue is true exactly when that kind is not None. Integer types of any width or sign
 * count as Integer, and double and float count as Float. Text, bool, date and invalid values count
 * as None.
 */
#include "variants.h"

#include <QDate>
#include <QTest>

class tst_Variants : public QObject
{
    Q_OBJECT
private slots:
    void numberKind_data();
    void numberKind();
};

void tst_Variants::numberKind_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("kind");
    QTest::newRow("int") << QVariant(5) << int(NumberKind::Integer);
    QTest::newRow("64-bit from SQLite") << QVariant(qlonglong(5)) << int(NumberKind::Integer);
    QTest::newRow("unsigned") << QVariant(5u) << int(NumberKind::Integer);
    QTest::newRow("short") << QVariant::fromValue(short(5)) << int(NumberKind::Integer);
    QTest::newRow("double") << QVariant(1.5) << int(NumberKind::Float);
    QTest::newRow("float") << QVariant(1.5f) << int(NumberKind::Float);
    // The kind comes from the meta type alone, so a null double still reports Float.
    QTest::newRow("null double is still a double")
        << QVariant(QMetaType::fromType<double>()) << int(NumberKind::Float);
    // Numbers held as text (PostgreSQL's NUMERIC) are text: the caller decides how to read them.
    QTest::newRow("numeric text") << QVariant(QStringLiteral("1.50")) << int(NumberKind::None);
    QTest::newRow("bool") << QVariant(true) << int(NumberKind::None);
    QTest::newRow("date") << QVariant(QDate(2026, 3, 4)) << int(NumberKind::None);
    QTest::newRow("invalid") << QVariant() << int(NumberKind::None);
}

void tst_Variants::numberKind()
{
    QFETCH(QVariant, value);
    QFETCH(int, kind);
    // Both functions are checked on the same row, which keeps them in agreement for every type in
    // the table.
    QCOMPARE(int(numberKindOf(value.metaType())), kind);
    QCOMPARE(isNumberValue(value), kind != int(NumberKind::None));
}

QTEST_GUILESS_MAIN(tst_Variants)
#include "tst_variants.moc"
