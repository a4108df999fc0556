#include "money.h"

#include <array>

#include <QLocale>
#include <QMetaType>

#include <cmath>
#include <limits>

struct Decimal::Parsed {
    ParseStatus status = ParseStatus::NotANumber;
    Decimal value;
};

Decimal::Units Decimal::pow10(int n)
{
    // 10^0 .. 10^38, the last power an __int128 holds.
    static constexpr std::array<Units, 39> powers = [] {
        std::array<Units, 39> p {};
        p[0] = 1;
        for (std::size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10;
        return p;
    }();
    Q_ASSERT(n >= 0 && n <= 38);
    return powers[std::size_t(n)];
}

Decimal Decimal::invalid()
{
    return Decimal(Units(0), 0, true);
}

Decimal Decimal::fromUnits(qint64 units, int scale)
{
    if (scale < 0 || scale > maxScale)
        return invalid();
    return Decimal(Units(units), scale);
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    return parse(text, nullptr);
}

std::optional<Decimal> Decimal::parse(QStringView text, QString *error)
{
    const Parsed p = parseText(text);
    switch (p.status) {
    case ParseStatus::Ok:
        return p.value;
    case ParseStatus::NotANumber:
        if (error)
            *error = QStringLiteral("“%1”不是数字。").arg(text.trimmed().left(40));
        break;
    case ParseStatus::TooLarge:
        if (error)
            *error = QStringLiteral("“%1”太大，超出了能保存的范围。").arg(text.trimmed().left(40));
        break;
    case ParseStatus::TooSmall:
        if (error)
            *error = QStringLiteral("“%1”太小（小数超过 %2 位），不能保存。")
                         .arg(text.trimmed().left(40))
                         .arg(maxScale);
        break;
    }
    return std::nullopt;
}

// Reads the text into its significant digits and the place of the decimal point, then keeps
// what the type holds. Digits beyond maxScale decimals (or beyond maxDigits) are cut off; when
// any of them is nonzero and the last kept digit is 0 or 5, that digit goes one up ("sticky"
// cut). The kept value then lies strictly between the same rounding points as the text, so a
// later rounding to fewer decimals gives what rounding the text once would give
// (1.0049999999999999999 -> 1.00 at two decimals, not 1.01).
Decimal::Parsed Decimal::parseText(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    QByteArray sig; // significant digits, leading zeros dropped
    qint64 pointPos = 0; // digits of `sig` before the point
    bool anyDigit = false;
    bool seenPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (seenPoint)
                return {};
            seenPoint = true;
            continue;
        }
        if (!isDigit(c))
            break;
        anyDigit = true;
        if (sig.isEmpty() && c == u'0') {
            if (seenPoint)
                --pointPos; // a leading zero after the point moves the digits right
            continue;
        }
        sig.append(char(c.unicode()));
        if (!seenPoint)
            ++pointPos;
    }
    if (!anyDigit)
        return {};
    qint64 exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        if (i >= n)
            return {};
        for (; i < n; ++i) {
            if (!isDigit(text[i]))
                return {};
            // Past a million the value is out of range either way; stop counting.
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return {};
    while (!sig.isEmpty() && sig.back() == '0')
        sig.chop(1);
    Parsed out;
    out.status = ParseStatus::Ok;
    if (sig.isEmpty()) {
        out.value = Decimal();
        return out;
    }
    // value = 0.sig x 10^e: 10^(e-1) <= |value| < 10^e
    const qint64 e = pointPos + exponent;
    if (e > maxDigits) {
        out.status = ParseStatus::TooLarge;
        return out;
    }
    if (e <= -maxScale) {
        out.status = ParseStatus::TooSmall;
        return out;
    }
    const qint64 decimalsNeeded = qMax<qint64>(0, qint64(sig.size()) - e);
    const int keep = int(qMin<qint64>(qMin<qint64>(maxScale, maxDigits - qMax<qint64>(e, 0)), decimalsNeeded));
    const qint64 keptDigits = e + keep; // digits of sig (with zeros padded) that stay
    Units units = 0;
    bool inexact = false;
    for (qint64 k = 0; k < keptDigits; ++k)
        units = units * 10 + (k < sig.size() ? sig.at(k) - '0' : 0);
    for (qint64 k = qMax<qint64>(keptDigits, 0); k < sig.size(); ++k)
        inexact = inexact || sig.at(k) != '0';
    if (inexact && (units % 10 == 0 || units % 10 == 5))
        units += 1;
    out.value = Decimal(negative ? -units : units, keep);
    return out;
}

Decimal Decimal::fromDouble(double v)
{
    if (!std::isfinite(v))
        return invalid();
    // A money value (few decimals, well below 2^52 units) is found without text: the fewest
    // decimals whose units divide back to exactly this double, which is the shortest text's
    // value. Anything else goes the long way through that text.
    static constexpr double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8 };
    if (std::fabs(v) < 1e7) {
        for (int scale = 0; scale <= 8; ++scale) {
            const double scaled = v * powers[scale];
            if (std::fabs(scaled) >= 4503599627370496.0) // 2^52
                break;
            const double units = std::nearbyint(scaled);
            if (units / powers[scale] == v)
                return units == 0 ? Decimal() : Decimal(Units(qint64(units)), scale).trimmed();
        }
    }
    const QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    const Parsed p = parseText(text);
    if (p.status == ParseStatus::Ok)
        return p.value;
    // A double below the smallest decimal kept is rounding noise of a sum: zero.
    return p.status == ParseStatus::TooSmall ? Decimal() : invalid();
}

Decimal Decimal::fromVariant(const QVariant &v, bool *ok)
{
    if (ok)
        *ok = true;
    if (!v.isValid() || v.isNull())
        return Decimal();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::Long:
        return Decimal(qint64(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return Decimal(Units(v.toULongLong()), 0);
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    default:
        break;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty())
        return Decimal();
    if (const auto d = parse(text))
        return *d;
    if (ok)
        *ok = false;
    return Decimal();
}

Decimal::Units Decimal::roundQuotient(Units q, Units r, Units d, bool negative, Rounding mode)
{
    // q and r of |n| / |d|; compare r with d - r instead of 2r with d, which could overflow.
    bool up = false;
    switch (mode) {
    case Rounding::TowardZero:
        break;
    case Rounding::AddHalfTruncate:
        // trunc(n/d + 1/2): half up for positive values; a negative one goes a unit towards
        // zero unless its fraction is at least a half (-1.006 -> -1.00, -1.004 -> -0.99).
        if (negative)
            return q != 0 && r < d - r ? -(q - 1) : -q;
        up = r >= d - r;
        break;
    case Rounding::HalfAwayFromZero:
        up = r >= d - r;
        break;
    case Rounding::HalfEven:
        up = r > d - r || (r == d - r && q % 2 != 0);
        break;
    }
    if (up)
        ++q;
    return negative ? -q : q;
}

Decimal::Units Decimal::divRound(Units n, Units d, Rounding mode)
{
    const bool negative = (n < 0) != (d < 0);
    const Units an = n < 0 ? -n : n;
    const Units ad = d < 0 ? -d : d;
    return roundQuotient(an / ad, an % ad, ad, negative, mode);
}

Decimal::Units Decimal::stickyCut(Units n, int digits)
{
    // Cuts `digits` decimals off; when any cut digit is nonzero and the last kept one is 0 or
    // 5, it goes one up, so that a later rounding to fewer decimals rounds as the exact value
    // would (see parseText).
    bool inexact = false;
    for (; digits > 0 && n != 0; --digits) {
        inexact = inexact || n % 10 != 0;
        n /= 10;
    }
    if (inexact && (n % 10 == 0 || n % 10 == 5 || n % 10 == -5))
        n += n < 0 ? -1 : 1;
    return n;
}

Decimal Decimal::rounded(int decimals, Rounding mode) const
{
    if (m_invalid)
        return *this;
    decimals = qBound(0, decimals, maxScale);
    if (decimals >= m_scale) {
        const Units f = pow10(decimals - m_scale);
        const Units limit = pow10(maxDigits);
        // Near the limit there is no room for the padding zeros; the value is exact as it is.
        if (m_units > limit / f || m_units < -(limit / f))
            return *this;
        return Decimal(m_units * f, decimals);
    }
    return Decimal(divRound(m_units, pow10(m_scale - decimals), mode), decimals);
}

Decimal Decimal::abs() const
{
    return m_units < 0 ? -*this : *this;
}

Decimal Decimal::trimmed() const
{
    Units u = m_units;
    int s = m_scale;
    while (s > 0 && u % 10 == 0) {
        u /= 10;
        --s;
    }
    return Decimal(u, s, m_invalid);
}

bool Decimal::align(const Decimal &a, const Decimal &b, Units *ua, Units *ub, int *scale)
{
    const int s = qMax(a.m_scale, b.m_scale);
    const Units limit = pow10(maxDigits);
    const Units fa = pow10(s - a.m_scale);
    const Units fb = pow10(s - b.m_scale);
    if (a.m_units > limit / fa || a.m_units < -(limit / fa) || b.m_units > limit / fb
        || b.m_units < -(limit / fb))
        return false;
    *ua = a.m_units * fa;
    *ub = b.m_units * fb;
    *scale = s;
    return true;
}

Decimal Decimal::operator-() const
{
    return Decimal(-m_units, m_scale, m_invalid);
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    if (a.m_invalid || b.m_invalid)
        return Decimal::invalid();
    Decimal::Units ua, ub;
    int s;
    if (!Decimal::align(a, b, &ua, &ub, &s))
        return Decimal::invalid();
    return Decimal(ua + ub, s);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return a + (-b);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    if (a.m_invalid || b.m_invalid)
        return Decimal::invalid();
    const Decimal x = a.trimmed();
    const Decimal y = b.trimmed();
    Decimal::Units product;
    if (__builtin_mul_overflow(x.m_units, y.m_units, &product))
        return Decimal::invalid();
    const Decimal::Units limit = Decimal::pow10(Decimal::maxDigits);
    if (product > limit || product < -limit)
        return Decimal::invalid();
    int s = x.m_scale + y.m_scale;
    if (s > Decimal::maxScale) {
        // Cut, not rounded: the caller rounds once, to the decimals it needs.
        product = Decimal::stickyCut(product, s - Decimal::maxScale);
        s = Decimal::maxScale;
    }
    return Decimal(product, s);
}

Decimal Decimal::divided(const Decimal &divisor, int decimals, Rounding mode) const
{
    if (m_invalid || divisor.m_invalid || divisor.m_units == 0)
        return invalid();
    decimals = qBound(0, decimals, maxScale);
    const Decimal a = trimmed();
    const Decimal b = divisor.trimmed();
    // result = a.units * 10^(b.scale + decimals - a.scale) / b.units, by long division so that
    // no intermediate product overflows.
    const bool negative = (a.m_units < 0) != (b.m_units < 0);
    const Units n = a.m_units < 0 ? -a.m_units : a.m_units;
    Units d = b.m_units < 0 ? -b.m_units : b.m_units;
    const int e = b.m_scale + decimals - a.m_scale;
    const Units limit = pow10(maxDigits);
    Units q = 0;
    Units r = 0;
    if (e >= 0) {
        q = n / d;
        r = n % d;
        for (int i = 0; i < e; ++i) {
            // r < d <= 10^37, so 10 r still fits.
            if (q > limit / 10)
                return invalid();
            q = q * 10 + (r * 10) / d;
            r = (r * 10) % d;
        }
    } else {
        for (int i = 0; i < -e; ++i) {
            if (d > limit) {
                // The divisor is already more than twice the dividend: the result is 0.
                return Decimal(Units(0), decimals);
            }
            d *= 10;
        }
        q = n / d;
        r = n % d;
    }
    if (q > limit)
        return invalid();
    return Decimal(roundQuotient(q, r, d, negative, mode), decimals);
}

bool operator==(const Decimal &a, const Decimal &b)
{
    return (a <=> b) == std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    if (a.m_invalid || b.m_invalid)
        return int(!a.m_invalid) <=> int(!b.m_invalid);
    Decimal::Units ua, ub;
    int s;
    if (!Decimal::align(a, b, &ua, &ub, &s)) {
        // Only values near the limit fail to align; compare the trimmed forms' signs and sizes.
        const long double x = a.toDouble(), y = b.toDouble();
        return x < y ? std::strong_ordering::less
                     : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    return ua < ub ? std::strong_ordering::less
                   : (ua > ub ? std::strong_ordering::greater : std::strong_ordering::equal);
}

QString Decimal::text() const
{
    if (m_invalid)
        return QString();
    Units u = m_units < 0 ? -m_units : m_units;
    // The digits from the last one (39 at most), padded to one before the point; written out
    // once, as every value bound to a statement comes through here.
    const int scale = m_scale > 0 ? m_scale : 0;
    char16_t reversed[48];
    int n = 0;
    do {
        reversed[n++] = char16_t(u'0' + int(u % 10));
        u /= 10;
    } while (u != 0);
    while (scale > 0 && n < scale + 1)
        reversed[n++] = u'0';
    QString out;
    out.reserve(n + 2);
    if (m_units < 0)
        out += u'-';
    for (int i = n - 1; i >= 0; --i) {
        if (scale > 0 && i == scale - 1)
            out += u'.';
        out += QChar(reversed[i]);
    }
    return out;
}

QString Decimal::toString() const
{
    return trimmed().text();
}

QString Decimal::toString(int decimals, Rounding mode) const
{
    if (m_invalid)
        return QString();
    decimals = qBound(0, decimals, maxScale);
    const Decimal r = rounded(decimals, mode);
    QString t = r.text();
    if (r.m_scale < decimals) // a value too large for its padding zeros
        t += (r.m_scale == 0 ? QStringLiteral(".") : QString()) + QString(decimals - r.m_scale, u'0');
    return t;
}

double Decimal::toDouble() const
{
    if (m_invalid)
        return std::numeric_limits<double>::quiet_NaN();
    // Up to 2^53 units and 22 decimals, units and power of ten are both doubles held exactly,
    // and a division rounds their exact quotient to the nearest double: the same double as
    // reading the exact text, without the text (every money value written goes through here).
    static constexpr double exactPowers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    constexpr Units exactLimit = Units(1) << 53;
    if (m_scale >= 0 && m_scale <= 22 && m_units <= exactLimit && m_units >= -exactLimit)
        return double(qint64(m_units)) / exactPowers[m_scale];
    // The shortest exact text read as a double gives the nearest double.
    return toString().toDouble();
}

qint64 Decimal::toInt64() const
{
    if (m_invalid)
        return 0;
    const Units whole = m_units / pow10(m_scale);
    if (whole > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (whole < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

QVariant Decimal::toVariant() const
{
    if (m_invalid)
        return QVariant(QMetaType(QMetaType::Double));
    return QVariant(toDouble());
}

namespace Money {

Decimal round(const Decimal &v, int decimals)
{
    // Half up on the magnitude: for a positive value the same as adding half and cutting off.
    return v.rounded(decimals, Decimal::Rounding::HalfAwayFromZero);
}

double round(double v, int decimals)
{
    return round(Decimal::fromDouble(v), decimals).toDouble();
}

Decimal roundLine(const Decimal &v, int decimals)
{
    return round(v, decimals);
}

double roundLine(double v, int decimals)
{
    return roundLine(Decimal::fromDouble(v), decimals).toDouble();
}

Decimal roundMargin(const Decimal &v, int decimals)
{
    return v.rounded(decimals, Decimal::Rounding::HalfEven);
}

double roundMargin(double v, int decimals)
{
    return roundMargin(Decimal::fromDouble(v), decimals).toDouble();
}

std::optional<QVariant> typedNumber(const QString &typed, bool integer, int scale, QString *why)
{
    QString scratch;
    if (!why)
        why = &scratch;
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return QVariant();
    const auto v = Decimal::parse(text);
    if (!v || !v->isValid()) {
        *why = QStringLiteral("“%1”不是有效的数字，请重新输入！").arg(text.left(40));
        return std::nullopt;
    }
    if (integer) {
        if (v->integerPart() != *v) {
            *why = QStringLiteral("“%1”不是整数，请输入整数！").arg(text.left(40));
            return std::nullopt;
        }
        if (*v > Decimal(2147483647) || *v < Decimal(-2147483647)) {
            *why = QStringLiteral("“%1”超出范围，整数最多为2147483647！").arg(text.left(40));
            return std::nullopt;
        }
        return QVariant(qlonglong(v->toInt64()));
    }
    // 15 significant digits are what both databases hold exactly (a local money column is a
    // double), `scale` of them after the point; a column of unknown scale keeps what is typed.
    const int decimals = qMin(scale, 14);
    const int integerDigits = 15 - qMax(decimals, 0);
    const Decimal rounded
        = decimals >= 0 ? v->rounded(decimals, Decimal::Rounding::HalfAwayFromZero) : *v;
    Decimal limit(1);
    for (int i = 0; i < integerDigits; ++i)
        limit *= Decimal(10);
    if (!rounded.isValid() || rounded.abs() >= limit) {
        *why = QStringLiteral("“%1”超出范围，整数部分最多%2位！").arg(text.left(40)).arg(integerDigits);
        return std::nullopt;
    }
    return rounded.toVariant();
}

} // namespace Money
