/*
 * Binds the server's client library at run time and converts between Qt values and the server's
 * text form. pq() opens the library once and fills a table of function pointers. postgresHandle()
 * hands out a connection's native handle only when that table loaded and the driver is the
 * server's own. Before a statement is sent, pgNumberedPlaceholders() rewrites its "?" markers and
 * pgParameterText() renders each bound value. After a result arrives, pgMetaType() picks a value
 * type per column and pgValue() reads each cell through pq()'s pointers, which stay null unless
 * pq().ok.
 */
#include "pgclient.h"

#include "variants.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <QVariant>

#include <charconv>
#include <dlfcn.h>
#include <type_traits>

const PgClient &pq()
{
    // The static local's initializer runs only on the first call. A failed dlopen is therefore
    // kept for the whole run and never retried, and it leaves both ok and pipeline false.
    static const PgClient client = [] {
        PgClient c;
        void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        // Casts dlsym's untyped result to the exact pointer type of the member it fills, and
        // reports whether the symbol was found.
        auto load = [lib](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                dlsym(lib, name));
            return function != nullptr;
        };
#define BRELNO_PG_LOAD(name) &&load(c.name, #name)
        // Each macro entry expands to "&&load(c.name, "name")". ok is thus true only when every
        // basic function resolved, and the && chain stops at the first missing one. pipeline is
        // further gated on ok.
        c.ok = true BRELNO_PG_CLIENT_FUNCTIONS(BRELNO_PG_LOAD);
        c.pipeline = c.ok BRELNO_PG_PIPELINE_FUNCTIONS(BRELNO_PG_LOAD);
#undef BRELNO_PG_LOAD
        return c;
    }();
    return client;
}

pg_conn *postgresHandle(const QSqlDatabase &db)
{
    if (!pq().ok)
        return nullptr;
    // The driver gives its handle as a QVariant holding a pointer. The pointer's type name tells
    // which engine's driver produced it, so a handle from another engine yields null.
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid()
        || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    // constData() points at the stored pointer itself, hence the extra dereference.
    return *static_cast<pg_conn *const *>(h.constData());
}

// A value as the server reads a parameter in text form; dates and times as Qt's driver sends
// them (its session keeps time in UTC).
QByteArray pgParameterText(const QVariant &v)
{
    // Any integer or floating type goes out as plain decimal text. FloatingPointShortest writes
    // the fewest digits that read back to the same double, so 0.1 is sent as "0.1".
    switch (numberKindOf(v.metaType())) {
    case NumberKind::Integer:
        return QByteArray::number(v.toLongLong());
    case NumberKind::Float:
        return QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case NumberKind::None:
        break;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? "1" : "0";
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QDateTime:
        // Converted to UTC and written with milliseconds: a local 10:00:00 at UTC+8 goes out as
        // "... 02:00:00.000".
        return v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QByteArray:
        // Bytes use the "\x" hex form, so the bytes 01 AB are sent as "\x01ab".
        return "\\x" + v.toByteArray().toHex();
    default:
        return v.toString().toUtf8();
    }
}

// The value types Qt's driver gives the server's column types, and its readings of them.
QMetaType::Type pgMetaType(Oid type)
{
    switch (type) {
    case 16: // bool
        return QMetaType::Bool;
    case 20: // int8
        return QMetaType::LongLong;
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return QMetaType::Int;
    case 700: // float4
    case 701: // float8
    case 1700: // numeric
        return QMetaType::Double;
    case 1082:
        return QMetaType::QDate;
    case 1083:
        return QMetaType::QTime;
    case 1114: // timestamp
    case 1184: // timestamptz
        return QMetaType::QDateTime;
    case 17:
        return QMetaType::QByteArray;
    // Any type not listed arrives as text.
    default:
        return QMetaType::QString;
    }
}

QVariant pgValue(const PGresult *r, int row, int column, QMetaType::Type type)
{
    // A null cell still carries the column's type, so a caller can tell a null number from a null
    // string.
    if (pq().PQgetisnull(r, row, column))
        return QVariant(QMetaType(type));
    const char *text = pq().PQgetvalue(r, row, column);
    switch (type) {
    case QMetaType::Bool:
        // Booleans come as "t" or "f" in text form; only a leading 't' reads as true.
        return QVariant(text[0] == 't');
    case QMetaType::LongLong:
        return QByteArray::fromRawData(text, qstrlen(text)).toLongLong();
    case QMetaType::Int:
        return atoi(text);
    case QMetaType::Double: {
        double d = 0;
        const char *end = text + pq().PQgetlength(r, row, column);
        const auto [at, failed] = std::from_chars(text, end, d);
        if (failed == std::errc() && at == end)
            return d;
        bool ok = false;
        d = QByteArray(text).toDouble(&ok); // NaN and the infinities
        return ok ? QVariant(d) : QVariant();
    }
    case QMetaType::QDate: {
        // ISO dates are most of them: read without a QString.
        auto digits = [text](int from, int count) {
            int n = 0;
            for (int i = from; i < from + count; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    return -1;
                n = n * 10 + (text[i] - '0');
            }
            return n;
        };
        // Only text exactly ten characters long, with dashes at positions 4 and 7, is split by
        // position. Every other length, or a non-digit in a field, goes through QDate::fromString.
        if (pq().PQgetlength(r, row, column) == 10 && text[4] == '-' && text[7] == '-') {
            const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
            if (y >= 0 && m >= 0 && d >= 0)
                return QDate(y, m, d);
        }
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    }
    case QMetaType::QTime:
        return QTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QDateTime: {
        const QString stamp = QString::fromLatin1(text);
        // The time part starts at position 11. An explicit offset or Z there is kept. Otherwise
        // "Z" is appended so the stamp is read as UTC, matching the UTC session that
        // pgParameterText writes for.
        const QStringView time = QStringView(stamp).mid(11);
        if (time.contains(u'-') || time.contains(u'+') || time.endsWith(u'Z'))
            return QDateTime::fromString(stamp, Qt::ISODate);
        return QDateTime::fromString(stamp + u'Z', Qt::ISODate);
    }
    case QMetaType::QByteArray: {
        size_t length = 0;
        // The library decodes the escaped text into a buffer it allocates itself. The bytes are
        // copied into a QByteArray before PQfreemem releases that buffer.
        unsigned char *data
            = pq().PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &length);
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(length));
        pq().PQfreemem(data);
        return bytes;
    }
    default:
        // Text is decoded as UTF-8 over the reported length, not up to a terminator.
        return QString::fromUtf8(text, pq().PQgetlength(r, row, column));
    }
}

QString pgNumberedPlaceholders(const QString &sql)
{
    // Quoted text and comments are copied whole, so a "?" inside them stays; each other "?" takes
    // the next number. For example, "a = ? and b = '?' -- ?\n or c = ?" becomes "a = $1 and b =
    // '?' -- ?\n or c = $2".
    QString out;
    out.reserve(sql.size() + 16);
    int number = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // An unclosed quote runs to the end of the text. A doubled quote '' closes and at once
            // reopens, so its contents still count as quoted.
            qsizetype close = sql.indexOf(c, i + 1);
            if (close < 0)
                close = n - 1;
            out += QStringView(sql).mid(i, close - i + 1);
            i = close;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment is copied through its newline; without one it runs to the end.
            qsizetype nl = sql.indexOf(QLatin1Char('\n'), i);
            if (nl < 0)
                nl = n - 1;
            out += QStringView(sql).mid(i, nl - i + 1);
            i = nl;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            close = close < 0 ? n - 1 : close + 1;
            out += QStringView(sql).mid(i, close - i + 1);
            i = close;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++number);
        } else {
            out += c;
        }
    }
    return out;
}
