#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// The cash drawer, kicked by the receipt printer's driver, a printer port ("LPT1", "LPT2"),
// a serial port ("COM1" to "COM6") or a program of the shop's choosing ("指令").
inline constexpr QStringView DrawerPortPrinterDriver = u"打印机驱动";
inline constexpr QStringView DrawerPortCommand = u"指令";

// The four drawer values as the settings hold them (`xsd` keys tcqx1, tcqxFS, tcqx2, tcqx3).
struct DrawerSettings
{
    QString port;
    QString byteMode;
    QString baud;
    QString command;
};

struct DrawerResult
{
    enum Status {
        Done, // the bytes went out, or the program was started
        NotSet, // no drawer port set ("F" or empty, a fresh settings file): nothing done
        Silent, // the port did not open or the printer failed: nothing sent, nothing shown
        Error // bad settings or an unwritable port: `message` says what
    };
    Status status = Done;
    QString message;
    bool ok() const { return status == Done; }
};

// The choices the settings window offers, in its order.
QStringList DrawerPortItems(); // "打印机驱动", "LPT1", "LPT2", "COM1" to "COM6", "指令"
QStringList DrawerBaudItems(); // "1800", "4800", "9600", "19200"
QStringList DrawerCommandItems(); // "01:chr(27)+'p'+chr(7)" to "07:..."

// "27,112,0,128,128" -> those bytes: at most eight codes, trimmed, stopping at the first empty
// one after the first; a code that is not a number gives a blank.
QByteArray CodesToChars(const QString &list);

// The pulse chosen by the first two characters of the command ("01" to "07"; any other
// number or non-digits give the "04" pulse). `ok` is false, with empty bytes, when the two
// characters look numeric but are no whole number ("1.").
QByteArray DrawerPulse(const QString &command, bool *ok = nullptr);

// ESC p 0 128 128, built from its codes when byteMode is "1"; the same bytes either way.
QByteArray PrinterDriverPulse(const QString &byteMode);

// Kicks the drawer as the settings say, without showing anything.
DrawerResult KickCashDrawer(const DrawerSettings &settings);

// The printer-driver way: the pulse as a raw job to the "Printer" port. Failures are only
// logged, as a missing drawer on a working printer must not stop a sale.
DrawerResult KickDrawerViaPrinter(const QString &byteMode);
DrawerResult KickDrawerViaPrinter(); // with the data module's DrawerByteMode

// Kicks the drawer with the data module's values (DrawerPort, DrawerByteMode, DrawerBaud,
// DrawerCommand); an Error is shown to the user through ShowMsg.
DrawerResult OpenCashDrawer();

// The same with explicit values (the settings window's drawer test): they become the data
// module's drawer values first, as the next bill reload replaces them.
DrawerResult OpenCashDrawer(
    const QString &port, const QString &byteMode, const QString &baud, const QString &command);

// Reads tcqx1, tcqx2, tcqx3 (and tcqxFS when `withByteMode`) of section `xsd`, default "F",
// into the data module's drawer values, from the settings file as it is now.
void LoadDrawerSettings(bool withByteMode = true);

// LoadDrawerSettings then OpenCashDrawer: what the bills do.
DrawerResult OpenStoredCashDrawer(bool withByteMode = true);
