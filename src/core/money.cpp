#include "money.h"

#include <QLocale>
#include <QMetaType>

#include <cmath>
#include <limits>

namespace {
// Largest magnitude kept: a little under 10^37, so that one more decimal never overflows.
constexpr int maxDigits = 37;
} // namespace

Decimal::Units Decimal::pow10(int n)
{
    Units p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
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
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    Units units = 0;
    int digits = 0; // significant digits taken into units
    int fraction = 0; // decimals taken into units
    int dropped = 0; // integer digits beyond the capacity (they only shift the scale)
    bool anyDigit = false;
    bool seenPoint = false;
    bool roundUp = false; // first dropped decimal digit decides (half to even below)
    bool tieOnly = true;
    bool droppedAny = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > u'9')
            break;
        anyDigit = true;
        const int d = c.unicode() - u'0';
        if (digits == 0 && d == 0) {
            if (seenPoint)
                ++fraction; // leading zeros after the point still count as decimals
            continue;
        }
        if (digits < maxDigits) {
            units = units * 10 + d;
            ++digits;
            if (seenPoint)
                ++fraction;
            continue;
        }
        // Beyond the capacity: an integer digit only shifts the scale; the first digit
        // dropped (and whether any after it is nonzero) decides the rounding below.
        if (!seenPoint)
            ++dropped;
        if (!droppedAny) {
            droppedAny = true;
            roundUp = d >= 5;
            tieOnly = d == 5;
        } else if (d != 0) {
            tieOnly = false;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    int exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        if (i >= n)
            return std::nullopt;
        for (; i < n; ++i) {
            if (!text[i].isDigit() || text[i].unicode() > u'9')
                return std::nullopt;
            exponent = exponent * 10 + (text[i].unicode() - u'0');
            if (exponent > 1000)
                return std::nullopt;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;
    if (droppedAny && roundUp && !(tieOnly && (units % 2 == 0)))
        units += 1;

    // value = units * 10^(dropped + exponent - fraction)
    int scale = fraction - dropped - exponent;
    if (scale < 0) {
        if (digits - scale > maxDigits)
            return std::nullopt; // too large to hold
        units *= pow10(-scale);
        scale = 0;
    } else if (scale > maxScale) {
        units = divRound(units, pow10(scale - maxScale), Rounding::HalfEven);
        scale = maxScale;
    }
    return Decimal(negative ? -units : units, scale);
}

Decimal Decimal::fromDouble(double v)
{
    if (!std::isfinite(v))
        return invalid();
    const QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    const auto d = parse(text);
    return d ? *d : invalid();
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

Decimal::Units Decimal::divRound(Units n, Units d, Rounding mode)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const Units q = n / d; // towards zero
    const Units r = n % d; // same sign as n
    switch (mode) {
    case Rounding::TowardZero:
        return q;
    case Rounding::AddHalfTruncate: {
        // trunc(n/d + 1/2) = trunc((2n + d) / 2d)
        return (2 * n + d) / (2 * d);
    }
    case Rounding::HalfAwayFromZero: {
        const Units twice = 2 * (r < 0 ? -r : r);
        if (twice >= d)
            return n < 0 ? q - 1 : q + 1;
        return q;
    }
    case Rounding::HalfEven: {
        const Units twice = 2 * (r < 0 ? -r : r);
        if (twice > d || (twice == d && q % 2 != 0))
            return n < 0 ? q - 1 : q + 1;
        return q;
    }
    }
    return q;
}

Decimal Decimal::rounded(int decimals, Rounding mode) const
{
    if (m_invalid)
        return *this;
    decimals = qBound(0, decimals, maxScale);
    if (decimals >= m_scale) {
        const Units f = pow10(decimals - m_scale);
        const Units limit = pow10(maxDigits);
        if (m_units > limit / f || m_units < -(limit / f))
            return invalid();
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
    const Decimal::Units limit = Decimal::pow10(maxDigits);
    if (product > limit || product < -limit)
        return Decimal::invalid();
    int s = x.m_scale + y.m_scale;
    if (s > Decimal::maxScale) {
        product = Decimal::divRound(
            product, Decimal::pow10(s - Decimal::maxScale), Decimal::Rounding::HalfEven);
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
    // result = a.units * 10^(b.scale + decimals - a.scale) / b.units
    const int e = b.m_scale + decimals - a.m_scale;
    Units n = a.m_units;
    Units d = b.m_units;
    if (e >= 0) {
        if (__builtin_mul_overflow(n, pow10(e), &n))
            return invalid();
    } else {
        if (__builtin_mul_overflow(d, pow10(-e), &d))
            return invalid();
    }
    return Decimal(divRound(n, d, mode), decimals);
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
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(u % 10)));
        u /= 10;
    } while (u != 0);
    if (m_scale > 0) {
        if (digits.size() <= m_scale)
            digits.prepend(QString(m_scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - m_scale, u'.');
    }
    if (m_units < 0)
        digits.prepend(u'-');
    return digits;
}

QString Decimal::toString() const
{
    return trimmed().text();
}

QString Decimal::toString(int decimals, Rounding mode) const
{
    if (m_invalid)
        return QString();
    return rounded(qBound(0, decimals, maxScale), mode).text();
}

double Decimal::toDouble() const
{
    if (m_invalid)
        return std::numeric_limits<double>::quiet_NaN();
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

} // namespace Money
