/*
 * Resolves the shop's port names to this machine's device paths. A value under [ports] wins, read
 * through the open session's settings or straight from the file when there is none. Otherwise
 * serial ports are numbered by the sorted QSerialPortInfo locations, and printer ports by the
 * existing files among a fixed list of /dev/lp* and /dev/usb/lp* paths. Each call reads the
 * settings and scans the devices anew.
 */
#include "deviceports.h"

#include "apppaths.h"
#include "session.h"
#include "inifile.h"

#include <QCollator>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace DevicePorts {

QString setting(const QString &key)
{
    if (currentSession)
        return currentSession->ini().readString(QLatin1String(Section), key).trimmed();
    // Before the data module exists (tools, early start-up) read the file directly.
    IniFile ini(AppPaths::iniFile());
    return ini.readString(QLatin1String(Section), key).trimmed();
}

QStringList machineSerialDevices()
{
    QStringList devices;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        devices << info.systemLocation();
    // Numeric collation puts /dev/ttyS2 before /dev/ttyS10, so COM numbers follow the device
    // numbers rather than plain text order.
    QCollator order;
    order.setNumericMode(true);
    std::sort(devices.begin(), devices.end(),
        [&order](const QString &a, const QString &b) { return order.compare(a, b) < 0; });
    return devices;
}

QString serialDevice(int number)
{
    if (number < 1)
        return QString();
    const QString configured = setting(QStringLiteral("COM%1").arg(number));
    if (!configured.isEmpty())
        return configured;
    const QStringList present = machineSerialDevices();
    if (number <= present.size())
        return present.at(number - 1);
    // Past the devices present, the number still maps to a path: COM3 with two devices found gives
    // /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

static QStringList printerDevicesPresent()
{
    QStringList found;
    const QStringList candidates = {
        QStringLiteral("/dev/lp0"),
        QStringLiteral("/dev/lp1"),
        QStringLiteral("/dev/lp2"),
        QStringLiteral("/dev/usb/lp0"),
        QStringLiteral("/dev/usb/lp1"),
        QStringLiteral("/dev/usb/lp2"),
        QStringLiteral("/dev/usb/lp3"),
    };
    for (const QString &path : candidates) {
        if (QFileInfo::exists(path))
            found << path;
    }
    return found;
}

QString rawTarget(const QString &portName)
{
    const QString name = portName.trimmed();
    const QString configured = setting(name);
    if (!configured.isEmpty())
        return configured;
    if (name.compare(QLatin1String("Printer"), Qt::CaseInsensitive) == 0)
        return QLatin1String(RawQueuePrefix);
    if (name.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive)) {
        bool ok = false;
        // "LPT2" gives 2 and the second present device; a text such as "LPTX", or a number past
        // the devices found, falls through to empty.
        const int number = name.mid(3).toInt(&ok);
        const QStringList present = printerDevicesPresent();
        if (ok && number >= 1 && number <= present.size())
            return present.at(number - 1);
    }
    return QString();
}

} // namespace DevicePorts
