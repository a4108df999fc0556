/*
 * Validates and collects the scale's seven-byte weight frames. feed appends the received bytes to
 * a buffer, skips separator bytes, and rejects the buffer as soon as its start cannot begin a
 * frame. It then hands a whole frame to parseFrame, which yields the weight text. One call
 * consumes at most one frame, any following bytes stay buffered for the next call, and finish
 * treats leftover bytes as an incomplete frame.
 */
#include "scaleframe.h"

namespace {
bool isSign(char c)
{
    // A blank counts as a plus sign.
    return c == '+' || c == '-' || c == ' ';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes that scales put between frames.
bool isSeparator(char c)
{
    return c == '\r' || c == '\n' || c == '\x02' || c == '\x03' || c == '=';
}
} // namespace

std::optional<QString> ScaleFrameReader::parseFrame(const QByteArray &frame, QString *error)
{
    QString scratch;
    if (!error)
        error = &scratch;
    if (frame.size() != frameLength || !isSign(frame.at(0))) {
        *error = QStringLiteral("电子秤传来的数据“%1”不是重量，请检查电子秤的设置！")
                     .arg(QString::fromLatin1(frame.toHex(' ')));
        return std::nullopt;
    }
    for (int i = 1; i < frameLength; ++i) {
        if (!isDigit(frame.at(i))) {
            *error = QStringLiteral("电子秤传来的数据“%1”不是重量，请检查电子秤的设置！")
                         .arg(QString::fromLatin1(frame.toHex(' ')));
            return std::nullopt;
        }
    }
    // A weight below zero (after taring) is no quantity to sell.
    if (frame.at(0) == '-') {
        *error = QStringLiteral("电子秤显示的重量为负数，请清零后重新称重！");
        return std::nullopt;
    }
    const QString digits = QString::fromLatin1(frame.mid(1));
    // "+012345" gives "0.1234": the first digit, a point, then the next four digits; the sixth
    // digit is dropped.
    return digits.left(1) + QLatin1Char('.') + digits.mid(1, 4);
}

ScaleFrameReader::State ScaleFrameReader::feed(const QByteArray &bytes)
{
    m_buffer += bytes;
    // Separators between frames carry nothing.
    while (!m_buffer.isEmpty() && isSeparator(m_buffer.at(0)))
        m_buffer.remove(0, 1);
    if (m_buffer.isEmpty())
        return State::Incomplete;
    if (!isSign(m_buffer.at(0))) {
        m_error = QStringLiteral("电子秤传来的数据“%1”不是重量，请检查电子秤的设置！")
                      .arg(QString::fromLatin1(m_buffer.left(16).toHex(' ')));
        // A Malformed result leaves the buffer as it is, so later feeds report the same bytes
        // until reset clears them.
        return State::Malformed;
    }
    // Checking the digits already received reports garbage at once instead of waiting for seven
    // bytes.
    for (int i = 1; i < m_buffer.size() && i < frameLength; ++i) {
        if (!isDigit(m_buffer.at(i))) {
            m_error = QStringLiteral("电子秤传来的数据“%1”不是重量，请检查电子秤的设置！")
                          .arg(QString::fromLatin1(m_buffer.left(16).toHex(' ')));
            return State::Malformed;
        }
    }
    if (m_buffer.size() < frameLength)
        return State::Incomplete;
    const auto weight = parseFrame(m_buffer.left(frameLength), &m_error);
    if (!weight)
        return State::Malformed;
    m_weight = *weight;
    m_buffer.remove(0, frameLength);
    return State::Weight;
}

ScaleFrameReader::State ScaleFrameReader::finish()
{
    if (m_buffer.isEmpty())
        return State::Incomplete;
    m_error = QStringLiteral("电子秤传来的数据不完整（%1），请重新称重！")
                  .arg(QString::fromLatin1(m_buffer.toHex(' ')));
    return State::Malformed;
}

void ScaleFrameReader::reset()
{
    m_buffer.clear();
    m_weight.clear();
    m_error.clear();
}
