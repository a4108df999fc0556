/*
 * Data-driven QtTest cases check the Sales helpers that need no database: turning a price-level
 * name into a level and its price column, points per line and per bill, the discount flag, and the
 * rounding of line amounts and margins. Each *_data slot adds rows that the slot of the same name
 * reads with QFETCH, so every column name and type there must match the fetch. Expected values are
 * compared as strings, so trailing zeros and signs count.
 */
#include "salesrules.h"

#include <QTest>

// The sales bill's rules that need no database: price levels, discounts and points.
class tst_SalesRules : public QObject
{
    Q_OBJECT

    static Decimal dec(const QString &text)
    {
        // Empty text becomes Decimal::invalid(), which lets a row stand for "no value". Any
        // non-empty text is dereferenced without a check, so it must parse.
        return text.isEmpty() ? Decimal::invalid() : *Decimal::parse(text);
    }

private slots:
    void priceLevels_data()
    {
        QTest::addColumn<QString>("jg");
        QTest::addColumn<int>("level"); // -1: the level stays as it is
        QTest::addColumn<QString>("column");
        QTest::newRow("原价") << "原价" << 0 << "LSJ";
        QTest::newRow("售价一") << "售价一" << 1 << "SJ1";
        // Blanks around the name are ignored when finding the level.
        QTest::newRow("售价五, blanks around") << " 售价五 " << 5 << "SJ5";
        QTest::newRow("售价六 is no level") << "售价六" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }
    void priceLevels()
    {
        QFETCH(QString, jg);
        QFETCH(int, level);
        QFETCH(QString, column);
        const auto l = Sales::priceLevelOf(jg);
        // A missing level is turned into -1 so it can be compared with the column.
        QCOMPARE(l ? *l : -1, level);
        // The column is checked only when a level was found, so rows expecting -1 leave it empty.
        if (l)
            QCOMPARE(Sales::priceColumn(*l), column);
    }

    void points_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("perPoint");
        QTest::addColumn<QString>("points");
        // With no rule, points are amount / spending per point: 10.05 / 1 = 10.05.
        QTest::newRow("by the spending per point") << "10.05"
                                                   << ""
                                                   << "1"
                                                   << "10.05";
        // A numeric rule is used instead of the spending per point: 10 / 4 = 2.5.
        QTest::newRow("by the goods' rule") << "10"
                                            << "4"
                                            << "1"
                                            << "2.5";
        // 10 / 3 = 3.333… is cut to two places, giving 3.33.
        QTest::newRow("rounded to two decimals") << "10"
                                                 << "3"
                                                 << "1"
                                                 << "3.33";
        // A rule that does not parse falls back to the spending per point: 10 / 2 = 5.
        QTest::newRow("a rule that is no number") << "10"
                                                  << "x"
                                                  << "2"
                                                  << "5";
        QTest::newRow("rule 0: none") << "10"
                                      << "0"
                                      << "1"
                                      << "0";
        // A divisor of zero gives no points instead of a division by zero.
        QTest::newRow("spending per point 0: none") << "10"
                                                    << ""
                                                    << "0"
                                                    << "0";
        QTest::newRow("spending per point empty: none") << "10"
                                                        << ""
                                                        << ""
                                                        << "0";
        QTest::newRow("no amount") << ""
                                   << ""
                                   << "1"
                                   << "0";
        // The sign is kept: -10 / 4 = -2.5.
        QTest::newRow("a return line") << "-10"
                                       << ""
                                       << "4"
                                       << "-2.5";
    }
    void points()
    {
        QFETCH(QString, amount);
        QFETCH(QString, rule);
        QFETCH(QString, perPoint);
        QFETCH(QString, points);
        QCOMPARE(Sales::linePoints(dec(amount), rule, dec(perPoint)).toString(), points);
    }

    void billPoints()
    {
        // Bill points drop the fraction toward zero: 7.99 gives 7, and -7.99 gives -7, not -8.
        // With true as the second argument, no points are given.
        QCOMPARE(Sales::billPoints(dec("7.99"), false).toString(), QStringLiteral("7"));
        QCOMPARE(Sales::billPoints(dec("-7.99"), false).toString(), QStringLiteral("-7"));
        QCOMPARE(Sales::billPoints(dec("7.99"), true).toString(), QStringLiteral("0"));
    }

    void discounts_data()
    {
        QTest::addColumn<QVariant>("tdz");
        QTest::addColumn<bool>("may");
        // A null value allows the discount, so only an explicit refusal blocks it.
        QTest::newRow("empty") << QVariant() << true;
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("0") << QVariant(0) << false;
        // The text "False" refuses the discount, just as the integer 0 does.
        QTest::newRow("False") << QVariant(QStringLiteral("False")) << false;
        QTest::newRow("T") << QVariant(QStringLiteral("T")) << true;
    }
    void discounts()
    {
        QFETCH(QVariant, tdz);
        QFETCH(bool, may);
        QCOMPARE(Sales::mayDiscount(tdz), may);
    }

    void lineArithmetic()
    {
        // 3 × 3.35 = 10.05 needs no rounding.
        QCOMPARE(Sales::lineAmount(dec("3"), dec("3.35"), 2).toString(), QStringLiteral("10.05"));
        // A tie rounds away from zero: 1.005 gives 1.01, and -2.675 below gives -2.68.
        QCOMPARE(Sales::lineAmount(dec("1.005"), dec("1"), 2).toString(), QStringLiteral("1.01"));
        QCOMPARE(Sales::lineAmount(dec("-2.675"), dec("1"), 2).toString(), QStringLiteral("-2.68"));
        // Margins half to even.
        QCOMPARE(Sales::lineMargin(dec("2.13"), dec("2.105"), dec("1"), 2).toString(),
            QStringLiteral("0.02"));
        // 2.135 - 2.1 = 0.035 is a tie that goes to the even 0.04. In the case above, 0.025 goes
        // to 0.02.
        QCOMPARE(Sales::lineMargin(dec("2.135"), dec("2.1"), dec("1"), 2).toString(),
            QStringLiteral("0.04"));
    }
};

// No widgets are made, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(tst_SalesRules)
#include "tst_salesrules.moc"
