#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <optional>
#include <type_traits>

// An exact decimal number: a signed integer count of units of 10^-scale. Amounts, prices and
// quantities travel in it, never in a bare double, so 1.005 stays 1.005 until a rounding rule
// says otherwise. Every change to fewer decimals names its rounding.
//
// A value that cannot be represented (text that is no number, NaN, an overflowing product) is
// "invalid"; arithmetic on it stays invalid and isValid() tells.
class Decimal
{
public:
    // Decimals kept at most. Text or products with more are cut at this scale in a way that
    // keeps a later rounding to fewer decimals exact (it rounds once, as the full value would).
    static constexpr int maxScale = 18;
    // Significant digits kept at most: magnitudes stay below 10^37.
    static constexpr int maxDigits = 37;

    enum class Rounding {
        // Add half a unit of the last kept decimal, then cut off towards zero: "half up" for
        // positive values (1.005 -> 1.01), but a negative value lands a unit too near zero
        // (-1.006 -> -1.00). Money::round is the program's rule and mirrors negatives instead.
        AddHalfTruncate,
        HalfAwayFromZero, // 2.675 -> 2.68, -2.675 -> -2.68
        HalfEven, // 0.125 -> 0.12, 0.135 -> 0.14
        TowardZero, // cut off: 12.9 -> 12, -12.9 -> -12
    };

    Decimal() = default;
    // Whole numbers convert freely (bool does not).
    template <typename T,
        std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Decimal(T v)
        : m_units(Units(v)) // NOLINT(google-explicit-constructor)
    {
    }

    // units / 10^scale, scale 0..maxScale.
    static Decimal fromUnits(qint64 units, int scale);
    // Plain decimal text: optional sign, digits with at most one ".", optional exponent
    // ("1e-05", as doubles print). Blanks around are ignored. Nothing for anything else, and
    // nothing for a value the type cannot hold: 10^37 and more, or nonzero below 10^-18.
    static std::optional<Decimal> parse(QStringView text);
    // The same; on failure `error` says why in the user's words ("不是数字", "太大", "太小").
    static std::optional<Decimal> parse(QStringView text, QString *error);
    // Through the shortest text that reads back as the same double, so 1.005 becomes exactly
    // 1.005 (not 1.00499999999999989...). NaN, infinities and 10^37 and more give an invalid
    // value; a double nearer to zero than 10^-18 gives 0.
    static Decimal fromDouble(double v);
    // Database and model values: numbers, numeric text, bool. Null or empty gives 0; `ok`
    // tells whether the value was a number (Null counts as one: 0).
    static Decimal fromVariant(const QVariant &v, bool *ok = nullptr);
    static Decimal invalid();

    bool isValid() const { return !m_invalid; }
    bool isZero() const { return !m_invalid && m_units == 0; }
    bool isNegative() const { return !m_invalid && m_units < 0; }
    int sign() const { return m_units < 0 ? -1 : (m_units > 0 ? 1 : 0); }
    int scale() const { return m_scale; }

    // The value with exactly `decimals` decimals (more decimals are added exactly; a value too
    // near the limit for the padding zeros comes back as it is).
    Decimal rounded(int decimals, Rounding mode) const;
    // The whole-number part, cut off towards zero.
    Decimal integerPart() const { return rounded(0, Rounding::TowardZero); }
    Decimal abs() const;
    // this / divisor with `decimals` decimals; invalid when dividing by zero.
    Decimal divided(const Decimal &divisor, int decimals, Rounding mode) const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &b) { return *this = *this + b; }
    Decimal &operator-=(const Decimal &b) { return *this = *this - b; }
    Decimal &operator*=(const Decimal &b) { return *this = *this * b; }

    // Invalid values compare equal to each other and below every valid value.
    friend bool operator==(const Decimal &a, const Decimal &b);
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b);

    // Shortest exact text: "1.005", "-3", "0.5", "0" ("" when invalid).
    QString toString() const;
    // Exactly `decimals` decimals after rounding: toString(2) of 2.675 is "2.68".
    QString toString(int decimals, Rounding mode = Rounding::HalfAwayFromZero) const;
    double toDouble() const;
    // The whole-number value, cut off towards zero (saturates outside the 64-bit range).
    qint64 toInt64() const;
    // For binding into SQL: a double whose shortest text is this value (exact for every value
    // of up to 15 significant digits, which covers every money column); Null when invalid.
    QVariant toVariant() const;

private:
    using Units = __int128;
    Decimal(Units units, int scale, bool invalid = false)
        : m_units(units)
        , m_scale(scale)
        , m_invalid(invalid)
    {
    }
    enum class ParseStatus { NotANumber, Ok, TooLarge, TooSmall };
    struct Parsed;
    static Parsed parseText(QStringView text);
    static Units pow10(int n); // n <= 38
    static Units divRound(Units n, Units d, Rounding mode);
    // The rounded quotient from q = |n| / |d| and r = |n| % |d|, signed.
    static Units roundQuotient(Units q, Units r, Units d, bool negative, Rounding mode);
    static Units stickyCut(Units n, int digits);
    // Both operands at one scale; false when that would overflow.
    static bool align(const Decimal &a, const Decimal &b, Units *ua, Units *ub, int *scale);
    Decimal trimmed() const; // without trailing zero decimals
    QString text() const; // all `m_scale` decimals as they stand ("" when invalid)

    Units m_units = 0;
    int m_scale = 0;
    bool m_invalid = false;
};

// The program's money rounding. Every bill and audit rounds through these, so the rule lives in
// one place.
namespace Money {

// d decimals by adding half a unit of the last kept decimal and cutting off (1.005 -> 1.01). A
// negative value is the mirror of the positive one (-1.005 -> -1.01, -1.004 -> -1.00): adding
// half and cutting off would leave it a unit too near zero (-1.004 -> -0.99), which the shop's
// rule mends for line amounts only, by taking 0.01 off.
Decimal round(const Decimal &v, int decimals);
double round(double v, int decimals);

// A line amount (quantity x price and the like): the same rule, so a return line of -2.675
// becomes -2.68, the mirror of a sale line of 2.675, at any number of decimals.
Decimal roundLine(const Decimal &v, int decimals);
double roundLine(double v, int decimals);

// A number typed for a column: a 32-bit whole number when `integer`, else a money column that
// keeps `scale` decimals (-1: as typed) of the 15 significant digits both databases hold exactly. The
// value to store (Null for empty text, rounded to the scale), or nothing with `why` saying in
// the user's words why it does not fit.
std::optional<QVariant> typedNumber(const QString &text, bool integer, int scale, QString *why);

// Margins: half to even at the price decimals.
Decimal roundMargin(const Decimal &v, int decimals);
double roundMargin(double v, int decimals);

} // namespace Money
