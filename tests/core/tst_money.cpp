/*
 * Qt Test cases for the Decimal fixed-point type and the Money helpers built on it: parsing and
 * refusing text, converting to and from doubles and QVariant, arithmetic, division, and the
 * separate rounding rules Money offers. Most checks are data-driven: each *_data slot declares
 * columns and rows, and QtTest then calls the matching slot once per row, where QFETCH pulls each
 * column by name and type. Random cases use fixed seeds, so every run draws the same inputs.
 * QTEST_GUILESS_MAIN builds the runner without a GUI, and the moc include supplies the meta-object
 * the Q_OBJECT class needs for its slots to be found.
 */
#include "money.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <QTest>

namespace {
// Turns a literal into a Decimal for the arithmetic checks; text that parse refuses yields
// Decimal::invalid() instead of an empty optional, so a mistyped literal shows up as an invalid
// operand rather than a dereference of an empty optional.
Decimal dec(const char *text)
{
    const auto d = Decimal::parse(QString::fromUtf8(text));
    return d ? *d : Decimal::invalid();
}
} // namespace

// Every private slot is run as a test case, and a slot named X_data supplies the rows for the slot
// named X.
class tst_Money : public QObject
{
    Q_OBJECT

private slots:
    // The one rule for typed numbers: what the column holds, or why not.
    void typedNumber_data()
    {
        // Columns are the typed text, whether the field takes whole numbers only, its scale (-1
        // when unknown) and the expected stored value. At scale 2, -2.675 rounds to -2.68, and 13
        // integer digits pass while 16 do not; for whole-number fields 3000000000 is refused
        // because it exceeds 2147483647, the largest signed 32-bit value.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("stored"); // "-" refused, "null" Null
        // A blank entry is not refused; it is stored as a null value.
        QTest::newRow("empty") << " " << false << 2 << "null";
        QTest::newRow("letters") << "abc" << false << 2 << "-";
        QTest::newRow("nan") << "nan" << false << 2 << "-";
        QTest::newRow("inf") << "inf" << false << 2 << "-";
        QTest::newRow("1e300") << "1e300" << false << 2 << "-";
        QTest::newRow("1e18") << "1e18" << false << 2 << "-";
        QTest::newRow("20 nines") << "99999999999999999999" << false << 2 << "-";
        QTest::newRow("16 digits before the point") << "9999999999999999.99" << false << 2 << "-";
        QTest::newRow("13 digits before the point") << "9999999999999.99" << false << 2 << "9999999999999.99";
        QTest::newRow("rounded half away") << "-2.675" << false << 2 << "-2.68";
        QTest::newRow("negative") << "-5" << false << 2 << "-5";
        QTest::newRow("unknown scale: as typed") << "1.005" << false << -1 << "1.005";
        QTest::newRow("whole") << "42" << true << 0 << "42";
        QTest::newRow("not whole") << "1.5" << true << 0 << "-";
        QTest::newRow("beyond 32 bits") << "3000000000" << true << 0 << "-";
    }
    // A refusal must come with a reason that quotes the input, trimmed and cut to its first 20
    // characters, so long input is matched by its start only; an accepted value is read back
    // through Decimal::fromVariant to compare its canonical text.
    void typedNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, integer);
        QFETCH(int, scale);
        QFETCH(QString, stored);
        QString why;
        const auto v = Money::typedNumber(text, integer, scale, &why);
        if (stored == QLatin1String("-")) {
            QVERIFY(!v);
            QVERIFY2(why.contains(text.trimmed().left(20)), qPrintable(why));
            return;
        }
        QVERIFY2(v, qPrintable(why));
        if (stored == QLatin1String("null")) {
            QVERIFY(v->isNull());
            return;
        }
        QCOMPARE(Decimal::fromVariant(*v).toString(), stored);
    }
    void parse_data();
    void parse();
    void hostileText_data();
    void hostileText();
    void productsRoundOnce();
    void fromDoubleOutOfRange_data();
    void fromDoubleOutOfRange();
    void fromDouble_data();
    void fromDouble();
    void toDoubleIsTheNearestDouble();
    void fromDoubleIsTheShortestText();
    void round_data();
    void round();
    void roundLine_data();
    void roundLine();
    void roundMargin_data();
    void roundMargin();
    void arithmetic();
    void divided_data();
    void divided();
    void fromVariant_data();
    void fromVariant();
    void toStringFixed_data();
    void toStringFixed();
    void invalidPropagates();
};

// Canonical text drops a plus sign, surrounding blanks, leading zeros and trailing fractional
// zeros, writes exponents out as plain digits and prints negative zero as 0. A comma as decimal
// mark, a second point, a trailing letter, a bare exponent, or a lone sign or point is refused.
void tst_Money::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("plain decimal") << "1.005" << true << "1.005";
    QTest::newRow("negative") << "-2.675" << true << "-2.675";
    QTest::newRow("plus sign and blanks") << "  +12.50 " << true << "12.5";
    QTest::newRow("leading zeros") << "007.10" << true << "7.1";
    QTest::newRow("point first") << ".5" << true << "0.5";
    QTest::newRow("point last") << "5." << true << "5";
    QTest::newRow("small fraction keeps its zeros") << "0.000123" << true << "0.000123";
    QTest::newRow("exponent as doubles print") << "1e-05" << true << "0.00001";
    QTest::newRow("positive exponent") << "1.5e+3" << true << "1500";
    QTest::newRow("zero") << "0" << true << "0";
    QTest::newRow("negative zero") << "-0.00" << true << "0";
    QTest::newRow("large") << "123456789012345.67" << true << "123456789012345.67";
    // Traced: the only digit past the 18th decimal is a 5, which is dropped, leaving ...12; the
    // last kept digit is already nonzero, so nothing else changes.
    QTest::newRow("beyond 18 decimals is cut (a later rounding sees the rest)")
        << "0.0000000000000000125" << true << "0.000000000000000012";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("point only") << "." << false << "";
    QTest::newRow("two points") << "1.2.3" << false << "";
    QTest::newRow("letters") << "12a" << false << "";
    QTest::newRow("comma") << "1,5" << false << "";
    QTest::newRow("exponent without digits") << "1e" << false << "";
    QTest::newRow("sign only") << "-" << false << "";
}

// An accepted text is checked through toString, which gives the canonical form.
void tst_Money::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, canonical);
    const auto d = Decimal::parse(text);
    QCOMPARE(d.has_value(), ok);
    if (ok)
        QCOMPARE(d->toString(), canonical);
}

// Rows probe the parser's limits: more than 18 decimals, exponents far outside any range, 37
// against 38 integer digits, and non-ASCII digits. refusal holds a word the error message must
// contain: rows below the smallest unit share one word, oversized rows another, unreadable text a
// third. canonical is what an accepted text prints.
void tst_Money::hostileText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::addColumn<QString>("canonical");
    QTest::addColumn<QString>("twoPlaces"); // Money::round to 2, one rounding of the text
    const QString zeros150(150, u'0');
    // Traced: the 19th decimal is dropped, giving 1.004999999999999999; at 2 decimals the rest
    // 0.004999... is below half a cent, so the result is 1.
    QTest::newRow("19 decimals just under a tie round once")
        << "1.0049999999999999999" << "" << "1.004999999999999999" << "1";
    QTest::newRow("22 decimals just under a tie") << "2.6749999999999999999999" << "" << "2.674999999999999999" << "2.67";
    QTest::newRow("just over a tie") << "2.6750000000000000000001" << "" << "2.675000000000000001" << "2.68";
    // Cut at 18 decimals this would read 1.000000000000000000 and look exact; the dropped 51 turns
    // the last kept 0 into 1, so the value still shows it lies above 1.
    QTest::newRow("cut zero gets a trace") << "1.00000000000000000051" << "" << "1.000000000000000001" << "1";
    // Dropping the final 5 leaves eighteen 9s; at 2 decimals the third digit is 9, so it rounds up
    // and the carry runs through every 9 to give 1.
    QTest::newRow("nines carry") << "0.9999999999999999999995" << "" << "0.999999999999999999" << "1";
    QTest::newRow("1e-146") << "1e-146" << "太小" << "" << "";
    QTest::newRow("1e-200") << "1e-200" << "太小" << "" << "";
    QTest::newRow("1e-19") << "1e-19" << "太小" << "" << "";
    // 1e-18 is the smallest unit and is accepted while 1e-19 is refused; at 2 decimals it rounds
    // to 0.
    QTest::newRow("1e-18 is kept") << "1e-18" << "" << "0.000000000000000001" << "0";
    QTest::newRow("150 decimals, last nonzero") << "0." + zeros150 + "1" << "太小" << "" << "";
    // Zero digits after the point do not count against the limit, so 150 of them still parse as 1,
    // while a nonzero digit at the 151st place is refused.
    QTest::newRow("150 zero decimals") << "1." + zeros150 << "" << "1" << "1";
    QTest::newRow("zero with 150 decimals") << "0." + zeros150 << "" << "0" << "0";
    QTest::newRow("57 places") << "0." + QString(56, u'0') + "5" << "太小" << "" << "";
    QTest::newRow("1e-999999999999") << "1e-999999999999" << "太小" << "" << "";
    // A zero is accepted whatever its exponent, since scaling zero cannot leave the range.
    QTest::newRow("zero with a huge exponent") << "0e999999999" << "" << "0" << "0";
    // 37 integer digits are the most accepted; one more digit, or 1e37, is refused.
    QTest::newRow("37 digits") << "9999999999999999999999999999999999999" << ""
                               << "9999999999999999999999999999999999999"
                               << "9999999999999999999999999999999999999";
    QTest::newRow("38 digits") << "10000000000000000000000000000000000000" << "太大" << "" << "";
    QTest::newRow("1e36") << "1e36" << "" << "1" + QString(36, u'0') << "1" + QString(36, u'0');
    QTest::newRow("1e37") << "1e37" << "太大" << "" << "";
    QTest::newRow("1e300") << "1e300" << "太大" << "" << "";
    QTest::newRow("1e999999999999") << "-1e999999999999" << "太大" << "" << "";
    QTest::newRow("57 integer digits") << "1" + QString(56, u'0') << "太大" << "" << "";
    // All 30 integer digits are kept, which leaves room for 7 of the 9 decimals within 37 digits,
    // so the last two decimals are cut.
    QTest::newRow("39 digits keep 37")
        << "123456789012345678901234567890.123456789" << ""
        << "123456789012345678901234567890.1234567" << "123456789012345678901234567890.12";
    QTest::newRow("not a number") << "1e5x" << "不是数字" << "" << "";
    QTest::newRow("nan") << "nan" << "不是数字" << "" << "";
    QTest::newRow("inf") << "inf" << "不是数字" << "" << "";
    QTest::newRow("full-width digits") << QStringLiteral("１２") << "不是数字" << "" << "";
}

// Parses with and without an error pointer, which must agree, then checks two properties for any
// accepted value.
void tst_Money::hostileText()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    QFETCH(QString, canonical);
    QFETCH(QString, twoPlaces);
    QString error;
    const auto d = Decimal::parse(text, &error);
    QCOMPARE(Decimal::parse(text).has_value(), d.has_value());
    if (!refusal.isEmpty()) {
        QVERIFY(!d);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        return;
    }
    QVERIFY2(d && d->isValid(), qPrintable(error));
    QCOMPARE(d->toString(), canonical);
    QCOMPARE(Money::round(*d, 2).toString(), twoPlaces);
    // Scaling up and down never overflows silently.
    const Decimal more = d->rounded(Decimal::maxScale, Decimal::Rounding::HalfEven);
    // Rounding to Decimal::maxScale must either report invalid, leave the value unchanged, or
    // start from a value already at that scale; a silently wrapped result would fail all three.
    QVERIFY(!more.isValid() || more == *d || d->scale() == Decimal::maxScale);
    // Division by 3 at maxScale may fail only when the magnitude exceeds 1000000, where the scaled
    // quotient may no longer fit.
    QVERIFY(d->divided(Decimal(3), Decimal::maxScale, Decimal::Rounding::AddHalfTruncate).isValid()
            || d->abs() > Decimal(1000000));
}

// A product is cut, not rounded, to 18 decimals, so Money::round still sees that it lies below a
// tie and the value is rounded only once.
void tst_Money::productsRoundOnce()
{
    // 0.5 x 2.009999999999999999 = 1.0049999999999999995: rounded at 18 decimals first it
    // would become 1.005 and then 1.01.
    const Decimal p = *Decimal::parse(u"0.5") * *Decimal::parse(u"2.009999999999999999");
    QCOMPARE(Money::round(p, 2).toString(), QStringLiteral("1"));
    QCOMPARE(p.toString(), QStringLiteral("1.004999999999999999"));
    // A product that ends exactly on a tie keeps it.
    QCOMPARE(Money::round(*Decimal::parse(u"0.5") * *Decimal::parse(u"2.01"), 2).toString(),
             QStringLiteral("1.01"));
    // Past the cut, a 0 digit becomes 1 so that the rest is not taken for nothing.
    const Decimal q = *Decimal::parse(u"0.000000001") * *Decimal::parse(u"1.0000000005");
    // Traced: the exact product is 0.0000000010000000005; at 18 decimals the last kept digit is 0
    // with a 5 dropped, so it prints as ...001.
    QCOMPARE(q.toString(), QStringLiteral("0.000000001000000001"));
}

// Doubles below the smallest unit become 0 rather than being refused, while magnitudes of 1e37 and
// above give an invalid Decimal whose text is empty.
void tst_Money::fromDoubleOutOfRange_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected"); // empty: invalid
    QTest::newRow("1e-200 is noise") << 1e-200 << "0";
    QTest::newRow("-1e-20 is noise") << -1e-20 << "0";
    QTest::newRow("1e300 too large") << 1e300 << "";
    QTest::newRow("1e37 too large") << 1e37 << "";
    QTest::newRow("1e36 kept") << 1e36 << "1" + QString(36, u'0');
}

void tst_Money::fromDoubleOutOfRange()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    const Decimal d = Decimal::fromDouble(value);
    QCOMPARE(d.isValid(), !expected.isEmpty());
    QCOMPARE(d.toString(), expected);
}

void tst_Money::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("exact");

    // The binary doubles lie just below these decimals; the shortest text does not.
    QTest::newRow("1.005") << 1.005 << "1.005";
    QTest::newRow("2.675") << 2.675 << "2.675";
    QTest::newRow("0.125") << 0.125 << "0.125";
    QTest::newRow("-1.005") << -1.005 << "-1.005";
    QTest::newRow("0.1 + 0.2 keeps its tail") << (0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("whole") << 100.0 << "100";
    QTest::newRow("large") << 1e15 << "1000000000000000";
    QTest::newRow("tiny") << 1e-7 << "0.0000001";
}

// The Decimal must print the double's shortest text and convert back to exactly the same double, a
// round trip with no loss.
void tst_Money::fromDouble()
{
    QFETCH(double, value);
    QFETCH(QString, exact);
    const Decimal d = Decimal::fromDouble(value);
    QVERIFY(d.isValid());
    QCOMPARE(d.toString(), exact);
    QCOMPARE(d.toDouble(), value);
}

// A decimal becomes the double nearest to it, as reading its exact text gives: short money
// values, values at the edge of 2^53 units, many decimals, and values past the quick path.
void tst_Money::toDoubleIsTheNearestDouble()
{
    // Fixed cases include values at 2^53 units, where doubles stop holding every integer, and long
    // fractions; 20000 random decimals are then added.
    QStringList texts = { "0", "-0.01", "0.1", "2.675", "-1.005", "123456.78",
        "9007199254740992", "-9007199254740992", "9007199254740993", "900719925474099.3",
        "0.0000000000000000000001", "1.2345678901234567890123", "99999999999999999999.99",
        "0.30000000000000004", "4.35", "1e-7" };
    QRandomGenerator rng(20261214);
    for (int i = 0; i < 20000; ++i) {
        // The random shift spreads values over every magnitude, from the full 64 bits down to 0 or
        // 1.
        const qint64 units = qint64(rng.generate64() >> (rng.bounded(64)));
        // Scales up to 25 exceed the 18 decimals a Decimal keeps, so parse cuts or refuses some of
        // these texts.
        const int scale = int(rng.bounded(26));
        const QString digits = QString::number(rng.bounded(2) ? units : -units);
        QString text = digits;
        if (scale > 0) {
            const bool negative = text.startsWith(u'-');
            QString magnitude = negative ? text.mid(1) : text;
            // Padding to scale+1 digits leaves at least one digit before the point: units 5 at
            // scale 3 become 0005, split into 0 and 005, giving 0.005.
            magnitude = magnitude.rightJustified(scale + 1, u'0');
            text = (negative ? QStringLiteral("-") : QString()) + magnitude.left(magnitude.size() - scale)
                + u'.' + magnitude.right(scale);
        }
        texts << text;
    }
    for (const QString &text : std::as_const(texts)) {
        const auto d = Decimal::parse(text);
        if (!d)
            continue; // beyond what a decimal holds
        bool ok = false;
        // The reference is Qt's reading of the canonical text rather than of the original, since
        // parse may have cut digits.
        const double expected = d->toString().toDouble(&ok);
        QVERIFY(ok);
        // Exactly the same double: QCOMPARE would let a last-bit difference pass.
        QVERIFY2(d->toDouble() == expected, qPrintable(text));
    }
}

// A double becomes the decimal its shortest text says, over money values, values with a float
// tail, tiny and large values and random doubles.
void tst_Money::fromDoubleIsTheShortestText()
{
    // Fixed cases include negative zero, 2^52 and 5e-324, the smallest subnormal double, which
    // lies far below the smallest unit.
    QList<double> values = { 0.0, -0.0, 0.1, 0.1 + 0.2, 2.675, -1.005, 1e-7, 1e-9, 123456.78,
        9999999.99999999, 1e7, 1e15, 4503599627370496.0, 0.123456789, -0.000000015, 5e-324 };
    QRandomGenerator rng(1214);
    for (int i = 0; i < 20000; ++i) {
        const int scale = int(rng.bounded(10));
        // Shifting by 40 to 63 bits keeps units below 2^24; dividing by 10 up to nine times then
        // gives short money-like values with binary tails.
        const double units = double(qint64(rng.generate64() >> rng.bounded(40, 64)));
        double v = units;
        for (int k = 0; k < scale; ++k)
            v /= 10;
        values << (rng.bounded(2) ? v : -v);
        // A random bit pattern read as a double reaches every exponent; NaN and infinity patterns
        // are left out, as they have no decimal to compare with.
        quint64 bits = rng.generate64();
        double any = 0;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values << any;
        // generateDouble is uniform in [0, 1), so this adds values below 1000 with full binary
        // fractions.
        values << rng.generateDouble() * 1000;
    }
    for (const double v : std::as_const(values)) {
        // FloatingPointShortest gives the fewest digits that read back as the same double, and
        // parsing that text gives the Decimal fromDouble must match.
        const QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
        const auto expected = Decimal::parse(text);
        const Decimal d = Decimal::fromDouble(v);
        if (!expected) {
            // Beyond what a decimal holds: refused, or zero below its smallest unit.
            QVERIFY2(!d.isValid() || d.isZero(), qPrintable(text));
            continue;
        }
        QVERIFY2(d.isValid(), qPrintable(text));
        QCOMPARE(d.toString(), expected->toString());
    }
}

// Money::round sends ties away from zero, 1.005 to 1.01 and -1.005 to -1.01. Trailing zeros are
// not printed, so 3.5 shows as 3.5 although its scale is 2.
void tst_Money::round_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1.005 half up at 2") << "1.005" << 2 << "1.01";
    QTest::newRow("2.675 half up at 2") << "2.675" << 2 << "2.68";
    QTest::newRow("0.125 half up at 2") << "0.125" << 2 << "0.13";
    QTest::newRow("1.004 down") << "1.004" << 2 << "1";
    QTest::newRow("0.0049 to zero") << "0.0049" << 2 << "0";
    QTest::newRow("already short") << "3.5" << 2 << "3.5";
    QTest::newRow("to whole") << "12.5" << 0 << "13";
    QTest::newRow("to three decimals") << "1.23450" << 3 << "1.235";
    QTest::newRow("to four decimals") << "0.00005" << 4 << "0.0001";
    QTest::newRow("carry through nines") << "9.995" << 2 << "10";
    // A negative value is the mirror of the positive one, not a unit too near zero.
    QTest::newRow("negative tie away from zero") << "-1.005" << 2 << "-1.01";
    QTest::newRow("negative beyond tie") << "-1.006" << 2 << "-1.01";
    QTest::newRow("negative below tie") << "-1.004" << 2 << "-1";
    QTest::newRow("negative just off a whole cent") << "-1.001" << 2 << "-1";
    QTest::newRow("tiny negative is zero") << "-0.004" << 2 << "0";
    QTest::newRow("negative whole") << "-3" << 2 << "-3";
    QTest::newRow("negative at three decimals") << "-2.0005" << 3 << "-2.001";
}

void tst_Money::round()
{
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    const Decimal d = *Decimal::parse(value);
    const Decimal r = Money::round(d, decimals);
    QCOMPARE(r.toString(), expected);
    // The scale equals the requested number of decimals even when the printed text is shorter.
    QCOMPARE(r.scale(), decimals);
    // The double form goes through the same rule.
    QCOMPARE(Money::round(d.toDouble(), decimals), Decimal::parse(expected)->toDouble());
}

// On these rows roundLine matches Money::round, ties going away from zero for both signs; a
// negative below one unit gives plain 0 with no sign.
void tst_Money::roundLine_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("positive as round") << "2.675" << 2 << "2.68";
    QTest::newRow("positive below tie") << "2.674" << 2 << "2.67";
    // Negative lines: cut-off result less 0.01 at two decimals, the mirror of the positive.
    QTest::newRow("negative tie") << "-2.675" << 2 << "-2.68";
    QTest::newRow("negative 1.005") << "-1.005" << 2 << "-1.01";
    QTest::newRow("negative just past tie") << "-1.0051" << 2 << "-1.01";
    QTest::newRow("negative below tie") << "-1.0049" << 2 << "-1";
    QTest::newRow("negative already exact") << "-1.00" << 2 << "-1";
    QTest::newRow("negative whole amount") << "-12" << 2 << "-12";
    QTest::newRow("tiny negative stays zero") << "-0.004" << 2 << "0";
    QTest::newRow("negative at price decimals 3") << "-1.2345" << 3 << "-1.235";
    QTest::newRow("zero") << "0" << 2 << "0";
}

void tst_Money::roundLine()
{
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    const Decimal d = *Decimal::parse(value);
    QCOMPARE(Money::roundLine(d, decimals).toString(), expected);
    QCOMPARE(Money::roundLine(d.toDouble(), decimals), Decimal::parse(expected)->toDouble());
}

// roundMargin sends ties to the even last digit: 0.125 goes down to 0.12, 0.135 up to 0.14, and
// 1.0005 at 3 decimals to 1.000, printed 1; a value past the tie still rounds away from zero.
void tst_Money::roundMargin_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0.125 tie to even down") << "0.125" << 2 << "0.12";
    QTest::newRow("0.135 tie to even up") << "0.135" << 2 << "0.14";
    QTest::newRow("2.675 tie to even up") << "2.675" << 2 << "2.68";
    QTest::newRow("1.005 tie to even down") << "1.005" << 2 << "1";
    QTest::newRow("past tie goes up") << "0.1251" << 2 << "0.13";
    QTest::newRow("negative tie to even") << "-0.125" << 2 << "-0.12";
    QTest::newRow("negative tie odd") << "-0.135" << 2 << "-0.14";
    QTest::newRow("at three decimals") << "1.0005" << 3 << "1";
    QTest::newRow("at four decimals") << "1.00015" << 4 << "1.0002";
}

void tst_Money::roundMargin()
{
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    const Decimal d = *Decimal::parse(value);
    QCOMPARE(Money::roundMargin(d, decimals).toString(), expected);
    QCOMPARE(Money::roundMargin(d.toDouble(), decimals), Decimal::parse(expected)->toDouble());
}

// Sums of 0.1 and 0.2 come out exact, unlike doubles, and comparison ignores scale, so 0.3 equals
// 0.30 and 1.10 equals 1.1.
void tst_Money::arithmetic()
{
    const Decimal a = dec("0.1");
    const Decimal b = dec("0.2");
    QCOMPARE((a + b).toString(), QStringLiteral("0.3"));
    QCOMPARE(a + b, dec("0.30"));
    QCOMPARE((a - b).toString(), QStringLiteral("-0.1"));
    // quantity x price, then the line rounding
    const Decimal qty = dec("3.335");
    const Decimal price = dec("1.5");
    // Traced: 3.335 x 1.5 = 5.0025; the third decimal is 2, so rounding to 2 gives 5.00, printed
    // 5.
    QCOMPARE((qty * price).toString(), QStringLiteral("5.0025"));
    QCOMPARE(Money::round(qty * price, 2).toString(), QStringLiteral("5"));
    QCOMPARE((Decimal(7) * dec("-0.01")).toString(), QStringLiteral("-0.07"));
    // ordering across scales
    QVERIFY(dec("1.10") == dec("1.1"));
    QVERIFY(dec("-0.5") < Decimal(0));
    QVERIFY(dec("2.675") > dec("2.67"));
    // A default Decimal acts as zero here, and a thousand additions of 0.01 land exactly on 10
    // with no drift.
    Decimal sum;
    for (int i = 0; i < 1000; ++i)
        sum += dec("0.01");
    QCOMPARE(sum, Decimal(10));
    // integerPart drops the fraction toward zero, -12.9 giving -12, and toInt64 likewise cuts
    // 99.99 to 99.
    QCOMPARE(Decimal::fromDouble(12.9).integerPart().toString(), QStringLiteral("12"));
    QCOMPARE(Decimal::fromDouble(-12.9).integerPart().toString(), QStringLiteral("-12"));
    QCOMPARE(Decimal::fromDouble(-12.9).abs().toString(), QStringLiteral("12.9"));
    QCOMPARE(Decimal::fromDouble(99.99).toInt64(), qint64(99));
}

// mode holds a Decimal::Rounding cast to int for the table and cast back in divided; an empty
// expected text means an invalid quotient, whose toString is empty.
void tst_Money::divided_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");

    using R = Decimal::Rounding;
    // Traced with AddHalfTruncate: 10/3 = 3.333..., plus 0.005 gives 3.338..., cut to 3.33; 1/8 =
    // 0.125 plus 0.005 gives 0.130, so 0.13, where HalfEven gives 0.12.
    QTest::newRow("average cost third") << "10"
                                        << "3" << 2 << int(R::AddHalfTruncate) << "3.33";
    QTest::newRow("two thirds up") << "2"
                                   << "3" << 2 << int(R::AddHalfTruncate) << "0.67";
    QTest::newRow("tie half up") << "1"
                                 << "8" << 2 << int(R::AddHalfTruncate) << "0.13";
    QTest::newRow("tie half even") << "1"
                                   << "8" << 2 << int(R::HalfEven) << "0.12";
    QTest::newRow("negative away") << "-1"
                                   << "8" << 2 << int(R::HalfAwayFromZero) << "-0.13";
    QTest::newRow("cut off") << "2"
                             << "3" << 2 << int(R::TowardZero) << "0.66";
    QTest::newRow("scaled operands") << "12.5"
                                     << "0.25" << 0 << int(R::HalfEven) << "50";
    QTest::newRow("more decimals than operands") << "1"
                                                 << "7" << 6 << int(R::HalfEven) << "0.142857";
    // Near the limit: long division, no intermediate overflow.
    QTest::newRow("add half on a large value") << "1234567890123456789012345678901234567"
                                               << "3" << 0 << int(R::AddHalfTruncate)
                                               << "411522630041152263004115226300411522";
    QTest::newRow("add half, negative, large") << "-1234567890123456789012345678901234567"
                                               << "2" << 0 << int(R::AddHalfTruncate)
                                               << "-617283945061728394506172839450617283";
    // AddHalfTruncate adds 0.005 and cuts toward zero for negatives too: -1.004 + 0.005 = -0.999,
    // cut to -0.99, and -1.006 + 0.005 = -1.001, cut to -1.00.
    QTest::newRow("add half, negative below the tie") << "-1.004"
                                                      << "1" << 2 << int(R::AddHalfTruncate)
                                                      << "-0.99";
    QTest::newRow("add half, negative past the tie") << "-1.006"
                                                     << "1" << 2 << int(R::AddHalfTruncate)
                                                     << "-1";
    // A quotient far below 10^-18 at 18 decimals rounds to 0, and 1 divided by 10^-18 gives 10^18,
    // neither overflowing inside the division.
    QTest::newRow("tiny by a huge divisor") << "0.000000000000000001"
                                            << "9999999999999999999999999999999999999" << 18
                                            << int(R::AddHalfTruncate) << "0";
    QTest::newRow("huge by a tiny divisor at 18 places")
        << "1" << "0.000000000000000001" << 18 << int(R::AddHalfTruncate) << "1000000000000000000";
    // 9 x 10^36 divided by 0.1, or kept with one decimal, would need 38 digits, one more than the
    // 37 accepted, so the result is invalid.
    QTest::newRow("quotient too large") << "9000000000000000000000000000000000000"
                                        << "0.1" << 0 << int(R::AddHalfTruncate) << "";
    QTest::newRow("quotient too large with decimals") << "9000000000000000000000000000000000000"
                                                      << "1" << 1 << int(R::AddHalfTruncate) << "";
}

// parse is dereferenced unchecked, so every row's a and b must be texts parse accepts.
void tst_Money::divided()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, decimals);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    const Decimal r
        = Decimal::parse(a)->divided(*Decimal::parse(b), decimals, Decimal::Rounding(mode));
    QCOMPARE(r.toString(), expected);
}

// A null QVariant, typed or not, and an empty string count as 0 with ok set; text parse refuses
// gives 0 with ok cleared, so only ok tells it from a real zero. Numeric text loses its trailing
// zeros, and true converts to 1.
void tst_Money::fromVariant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("ok");

    QTest::newRow("null is zero") << QVariant() << "0" << true;
    QTest::newRow("typed null is zero") << QVariant(QMetaType(QMetaType::Double)) << "0" << true;
    QTest::newRow("double") << QVariant(2.675) << "2.675" << true;
    QTest::newRow("int") << QVariant(42) << "42" << true;
    QTest::newRow("long long") << QVariant(qint64(-7)) << "-7" << true;
    QTest::newRow("numeric text from the server")
        << QVariant(QStringLiteral("123.4500")) << "123.45" << true;
    QTest::newRow("empty text") << QVariant(QString()) << "0" << true;
    QTest::newRow("bad text") << QVariant(QStringLiteral("abc")) << "0" << false;
    QTest::newRow("bool") << QVariant(true) << "1" << true;
}

void tst_Money::fromVariant()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QFETCH(bool, ok);
    bool wasOk = false;
    QCOMPARE(Decimal::fromVariant(value, &wasOk).toString(), expected);
    QCOMPARE(wasOk, ok);
}

// toString(decimals) rounds ties away from zero, then pads to exactly that many decimals; a value
// that rounds to zero prints without a minus sign, as 0.00.
void tst_Money::toStringFixed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pads decimals") << "3.5" << 2 << "3.50";
    QTest::newRow("rounds half away") << "2.675" << 2 << "2.68";
    QTest::newRow("negative rounds half away") << "-2.675" << 2 << "-2.68";
    QTest::newRow("below one") << "0.05" << 2 << "0.05";
    QTest::newRow("no decimals") << "12.5" << 0 << "13";
    QTest::newRow("small negative becomes zero") << "-0.001" << 2 << "0.00";
}

void tst_Money::toStringFixed()
{
    QFETCH(QString, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::parse(value)->toString(decimals), expected);
}

// An invalid value made from NaN stays invalid through addition and multiplication, and becomes a
// null QVariant and an empty string; division by zero yields invalid too.
void tst_Money::invalidPropagates()
{
    const Decimal bad = Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN());
    QVERIFY(!bad.isValid());
    QVERIFY(!(bad + Decimal(1)).isValid());
    QVERIFY(!(Decimal(1) * bad).isValid());
    QVERIFY(!Decimal(1).divided(Decimal(0), 2, Decimal::Rounding::HalfEven).isValid());
    QVERIFY(bad.toVariant().isNull());
    QCOMPARE(bad.toString(), QString());
    // A product beyond what can be held is invalid, not wrapped round.
    const Decimal big = dec("99999999999999999999");
    // 99999999999999999999 squared is about 10^40, past 37 digits, so the product must come back
    // invalid.
    QVERIFY(!(big * big).isValid());
}

QTEST_GUILESS_MAIN(tst_Money)
#include "tst_money.moc"
