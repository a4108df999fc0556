#pragma once

#include <QByteArray>
#include <QString>

// Bytes that go to a printer untouched: the drawer pulse, the text receipt. The port names
// of the settings ("LPT1", "LPT2", "Printer") map to a device file or a raw print queue
// through DevicePorts.
namespace RawOutput {

// Sends the bytes to "LPT1", "LPT2" or "Printer". False with a message in `error` when the
// port is unknown or the device cannot be written.
bool send(const QString &portName, const QByteArray &bytes, QString *error = nullptr);

// Sends the bytes to a target as DevicePorts::rawTarget gives it: a file path (appended to,
// as paper is) or "lp:QUEUE" ("lp:" alone for the default queue), one raw job.
bool sendToTarget(const QString &target, const QByteArray &bytes, QString *error = nullptr);

} // namespace RawOutput
