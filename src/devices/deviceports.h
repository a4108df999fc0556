#pragma once

#include <QString>
#include <QStringList>

// Where the counter devices are plugged in. The settings name ports the way the shop knows
// them ("COM1", "LPT1"); this machine's device paths behind those names come from the section
// [ports] of Default.ini, so a USB adapter, a printer queue or a pseudo-terminal can stand in:
//
//   [ports]
//   COM1=/dev/ttyUSB0        ; any serial device path
//   LPT1=/dev/usb/lp0        ; a device file, any file, or "lp:QUEUE" for a raw print queue
//   Printer=lp:              ; the receipt printer's driver: "lp:" is the default queue
//
// Without a key: COMn is the n-th serial device of the machine (QSerialPortInfo, in name
// order; /dev/ttyS<n-1> when there are fewer), LPTn the n-th printer device present among
// /dev/lp* and /dev/usb/lp*, and Printer the default print queue.
namespace DevicePorts {

inline constexpr char Section[] = "ports";
inline constexpr char RawQueuePrefix[] = "lp:";

// The device path of serial port `number` (1 for COM1); empty for numbers below 1.
QString serialDevice(int number);

// Serial devices of this machine, in the order COM1, COM2, ... map to them.
QStringList machineSerialDevices();

// The raw output target of "LPT1", "LPT2" or "Printer": a file path or "lp:QUEUE".
// Empty when nothing is set and no device is present.
QString rawTarget(const QString &portName);

// A value of [ports], read from the settings file as it is now.
QString setting(const QString &key);

} // namespace DevicePorts
