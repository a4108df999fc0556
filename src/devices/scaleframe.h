#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The weight frames of the serial weighing scale: a sign followed by six digits d1..d6, which
// read as the weight d1.d2d3d4d5 (d6 is dropped). A scale sends its frames back to back, and
// the port delivers them in whatever pieces the line gives, so bytes are gathered here until a
// whole frame has arrived.
class ScaleFrameReader
{
public:
    static constexpr int frameLength = 7;

    enum class State {
        Incomplete,   // waiting for more bytes
        Weight,       // a whole frame: weight() holds it
        Malformed,    // bytes that are no frame: error() says why
    };

    // Adds received bytes; the first whole frame found decides the state.
    State feed(const QByteArray &bytes);
    // What the gathered bytes amount to when no more will come (the read timed out).
    State finish();
    void reset();

    QString weight() const { return m_weight; }
    QString error() const { return m_error; }
    QByteArray pending() const { return m_buffer; }

    // The weight text of one whole frame, or nothing with the reason.
    static std::optional<QString> parseFrame(const QByteArray &frame, QString *error);

private:
    QByteArray m_buffer;
    QString m_weight;
    QString m_error;
};
