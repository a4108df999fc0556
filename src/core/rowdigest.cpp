#include "rowdigest.h"

#include <QHash>

namespace {

void appendNumber(QByteArray &out, qint64 n)
{
    out.append(reinterpret_cast<const char *>(&n), sizeof n);
}

// Each value with its type and length, so that no two rows give the same bytes.
QByteArray rowBytes(const QList<QVariant> &row)
{
    QByteArray out;
    appendNumber(out, row.size());
    for (const QVariant &v : row) {
        appendNumber(out, v.typeId());
        if (v.isNull()) {
            appendNumber(out, -1);
            continue;
        }
        QByteArray text;
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            text = v.toByteArray();
            break;
        case QMetaType::QString: {
            const QString s = v.toString();
            text = QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
            break;
        }
        default:
            // Numbers as their shortest exact text, dates and times as ISO text.
            text = v.toString().toUtf8();
            break;
        }
        appendNumber(out, text.size());
        out += text;
    }
    return out;
}

} // namespace

void RowDigest::add(const QList<QVariant> &row)
{
    const QByteArray bytes = rowBytes(row);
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
