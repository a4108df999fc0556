#include "rowdigest.h"

#include <QHash>

namespace {

void appendNumber(QByteArray &out, qint64 n)
{
    out.append(reinterpret_cast<const char *>(&n), sizeof n);
}

// Each value with its type and length, so that no two rows give the same bytes. Numbers and
// dates go as their binary value: every row of a list passes here, and text made of them
// would cost more than the reading.
void appendRow(QByteArray &out, const QList<QVariant> &row)
{
    appendNumber(out, row.size());
    for (const QVariant &v : row) {
        appendNumber(out, v.typeId());
        if (v.isNull()) {
            appendNumber(out, -1);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QString: {
            const QString &s = *static_cast<const QString *>(v.constData());
            appendNumber(out, s.size());
            out.append(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray &b = *static_cast<const QByteArray *>(v.constData());
            appendNumber(out, b.size());
            out += b;
            break;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            appendNumber(out, v.toLongLong());
            break;
        case QMetaType::Double: {
            const double d = v.toDouble();
            out.append(reinterpret_cast<const char *>(&d), sizeof d);
            break;
        }
        case QMetaType::QDate:
            appendNumber(out, v.toDate().toJulianDay());
            break;
        default: {
            // Anything else as its text (times and date-times as ISO text).
            const QByteArray text = v.toString().toUtf8();
            appendNumber(out, text.size());
            out += text;
            break;
        }
        }
    }
}

} // namespace

void RowDigest::add(const QList<QVariant> &row)
{
    // One buffer for every row: it keeps its room.
    QByteArray &bytes = m_rowBytes;
    bytes.resize(0);
    appendRow(bytes, row);
    // Two chained hashes of 64 bits each: rows that differ give another value all but never.
    m_first = qHashBits(bytes.constData(), size_t(bytes.size()), size_t(m_first) ^ 0x51a7e1u);
    m_second = qHashBits(
        bytes.constData(), size_t(bytes.size()), size_t(m_second) + 0x9e3779b97f4a7c15ull);
    ++m_rows;
}

QByteArray RowDigest::value() const
{
    if (m_rows == 0)
        return {};
    QByteArray out;
    appendNumber(out, qint64(m_first));
    appendNumber(out, qint64(m_second));
    appendNumber(out, m_rows);
    return out;
}
