/*
 * Opens the cash drawer by one of four routes chosen from the port setting: a raw job to the
 * receipt printer, a raw write to an LPT port, a serial write through its own ComPort, or a
 * detached program. KickCashDrawer picks the route and returns a status without showing anything.
 * The OpenCashDrawer variants fill DrawerSettings from the session, or first write explicit values
 * into it, and show only Error results. The session's drawer fields are the state these routines
 * share, so OpenStoredCashDrawer runs LoadDrawerSettings before it builds its settings.
 */
#include "cashdrawer.h"

#include "comport.h"
#include "session.h"
#include "inifile.h"
#include "prompt.h"
#include "rawoutput.h"
#include "textroutines.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace {

// A piece that does not parse gives a blank; one that does keeps only its low byte, so "300" gives
// 44 (300 & 0xFF) and "-1" gives 255.
char codeByte(const QString &piece)
{
    bool ok = false;
    const int code = piece.toInt(&ok);
    return ok ? char(code & 0xFF) : ' ';
}

// Every result that carries a message is also logged as a warning, so even a Silent failure leaves
// a trace.
DrawerResult result(DrawerResult::Status status, const QString &message = QString())
{
    DrawerResult r;
    r.status = status;
    r.message = message;
    if (!message.isEmpty())
        qWarning().noquote() << "cash drawer:" << message;
    return r;
}

DrawerResult runDrawerProgram(const QString &command)
{
    // splitCommand honours quotes, so a path with blanks can be quoted; an empty or blank setting
    // gives no arguments and an Error.
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty())
        return result(DrawerResult::Error, QStringLiteral("没有设置钱箱指令"));
    QString program = args.takeFirst();
    // A document rather than a program opens with the desktop's program for it.
    const QFileInfo file(program);
    // Only an existing file without execute permission goes to xdg-open as its argument; a bare
    // program name that is not a file in the working directory starts as it is.
    if (file.isFile() && !file.isExecutable()) {
        args.prepend(program);
        program = QStringLiteral("xdg-open");
    }
    // No shell: the settings text is a path and its arguments, never a command line to run.
    if (!QProcess::startDetached(program, args))
        return result(DrawerResult::Error, QStringLiteral("钱箱指令无法运行：%1").arg(command));
    // Done here means only that the program started, not that the drawer opened.
    return result(DrawerResult::Done);
}

DrawerResult kickSerial(const QString &port, const QString &baudText, const QByteArray &pulse)
{
    bool ok = false;
    // The baud is checked as text so the message names what was typed; 0, negatives and
    // non-numbers are all refused.
    const int baud = baudText.trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return result(
            DrawerResult::Error, QStringLiteral("钱箱波特率“%1”有误，请重新设置").arg(baudText));
    // Only the last character of the port names its number: "COM3" gives 3.
    const int number = port.right(1).toInt(&ok);
    if (!ok)
        return result(
            DrawerResult::Error, QStringLiteral("钱箱端口“%1”有误，请重新设置").arg(port));

    // Its own port object: the display's shared port stays open for the display.
    ComPort serial;
    // Open and write failures are Silent and carry ComPort's reason, which kickAndShow does not
    // show.
    if (!serial.openNumber(number, baud))
        return result(DrawerResult::Silent, serial.errorString());
    const bool sent = serial.write(pulse);
    // Closing right after the write is possible because ComPort::write has already waited for the
    // bytes to leave.
    serial.close();
    return sent ? result(DrawerResult::Done) : result(DrawerResult::Silent, serial.errorString());
}

} // namespace

QStringList DrawerPortItems()
{
    // The two named ports come from the header's constants, so the comparisons in KickCashDrawer
    // match them exactly.
    QStringList items
        = { DrawerPortPrinterDriver.toString(), QStringLiteral("LPT1"), QStringLiteral("LPT2") };
    for (int n = 1; n <= 6; ++n)
        items << QStringLiteral("COM%1").arg(n);
    items << DrawerPortCommand.toString();
    return items;
}

QStringList DrawerBaudItems()
{
    // These are only the offered choices; kickSerial accepts any positive whole number.
    return { QStringLiteral("1800"), QStringLiteral("4800"), QStringLiteral("9600"),
        QStringLiteral("19200") };
}

QStringList DrawerCommandItems()
{
    // Each entry starts with the two-digit number DrawerPulse reads from the command's first two
    // characters; the text after it is not parsed.
    return {
        QStringLiteral("01:chr(27)+'p'+chr(7)"),
        QStringLiteral("02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)"),
        QStringLiteral("03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)"),
        QStringLiteral("04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)"),
        QStringLiteral("05:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(255)"),
        QStringLiteral("06:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(240)"),
        QStringLiteral("07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)"),
    };
}

QByteArray CodesToChars(const QString &list)
{
    // The first code is always taken, even when empty (one blank for ""); then up to seven more,
    // stopping at an empty one, so "27,112,,5" gives two bytes.
    const QStringList pieces = list.split(QLatin1Char(','));
    QByteArray bytes;
    bytes += codeByte(pieces.value(0).trimmed());
    for (int i = 1; i < pieces.size() && i <= 7; ++i) {
        const QString piece = pieces.at(i).trimmed();
        if (piece.isEmpty())
            break;
        bytes += codeByte(piece);
    }
    return bytes;
}

QByteArray DrawerPulse(const QString &command, bool *ok)
{
    // Indexed by the command's number minus one.
    static const QByteArray pulses[] = {
        QByteArray("\x1B\x70\x07", 3),
        QByteArray("\x1B\x70\x00\x11\x08", 5),
        QByteArray("\x1B\x70\x00\x05\xFF", 5),
        QByteArray("\x1B\x70\x00\x32\xC8", 5),
        QByteArray("\x1B\x70\x00\x3C\xFF", 5),
        QByteArray("\x1B\x70\x00\x3C\xF0", 5),
        QByteArray("\x1B\x70\x00\x64\x96", 5),
    };
    // The fourth entry, used whenever the first two characters are not all digits or name a number
    // outside 1 to 7 ("00", "08", "99").
    const QByteArray &fallback = pulses[3];
    if (ok)
        *ok = true;
    // A command shorter than two characters is taken as it is: "" fails IsDigitsText and gets the
    // fallback, "5" is number 5.
    const QString choice = command.left(2);
    // Tested as text first: "1." passes and then is no whole number.
    if (!IsDigitsText(choice))
        return fallback;
    bool converted = false;
    const int number = choice.toInt(&converted);
    // Only a "." can make digits-only text fail toInt, so "1.", ".1" and ".." end here.
    if (!converted) {
        if (ok)
            *ok = false;
        return QByteArray();
    }
    return number >= 1 && number <= 7 ? pulses[number - 1] : fallback;
}

QByteArray PrinterDriverPulse(const QString &byteMode)
{
    if (byteMode == QLatin1String("1"))
        return CodesToChars(QStringLiteral("27,112,0,128,128"));
    return QByteArray("\x1B\x70\x00\x80\x80", 5);
}

DrawerResult KickDrawerViaPrinter(const QString &byteMode)
{
    QString error;
    // The message comes from RawOutput and reaches the log through result().
    if (!RawOutput::send(QStringLiteral("Printer"), PrinterDriverPulse(byteMode), &error))
        return result(DrawerResult::Silent, error);
    return result(DrawerResult::Done);
}

DrawerResult KickDrawerViaPrinter()
{
    // Without a session the byte mode is empty, which takes the literal-bytes branch of
    // PrinterDriverPulse.
    return KickDrawerViaPrinter(currentSession ? currentSession->DrawerByteMode : QString());
}

DrawerResult KickCashDrawer(const DrawerSettings &settings)
{
    // Trimmed before every comparison, so " LPT1 " still counts as a printer port.
    const QString port = settings.port.trimmed();
    if (port == DrawerPortPrinterDriver)
        return KickDrawerViaPrinter(settings.byteMode);
    // "F" is what the bills read from a settings file without a drawer.
    if (port.isEmpty() || port == QLatin1String("F"))
        return result(DrawerResult::NotSet);
    if (port == DrawerPortCommand)
        return runDrawerProgram(settings.command.trimmed());

    // Matched by substring: any name holding "LPT" goes to RawOutput, one holding "COM" to the
    // serial path, and "LPT" is tested first.
    const bool lpt = port.contains(QLatin1String("LPT"));
    if (!lpt && !port.contains(QLatin1String("COM")))
        return result(
            DrawerResult::Error, QStringLiteral("钱箱端口“%1”有误，请重新设置").arg(port));

    bool ok = false;
    // The pulse is checked only for LPT and COM; the printer-driver and program routes never look
    // at the command's number.
    const QByteArray pulse = DrawerPulse(settings.command, &ok);
    if (!ok)
        return result(DrawerResult::Error,
            QStringLiteral("钱箱指令“%1”有误，请重新选择").arg(settings.command));
    // A failed LPT write is an Error shown to the user, unlike a serial or printer-driver failure,
    // which is Silent.
    if (lpt) {
        QString error;
        if (!RawOutput::send(port, pulse, &error))
            return result(DrawerResult::Error, QStringLiteral("钱箱打开失败：%1").arg(error));
        return result(DrawerResult::Done);
    }
    // The untrimmed baud text is passed on so kickSerial's message can quote it.
    return kickSerial(port, settings.baud, pulse);
}

namespace {

// Kicks the drawer and tells the user about bad settings; the other failures stay silent.
DrawerResult kickAndShow(const DrawerSettings &settings)
{
    const DrawerResult r = KickCashDrawer(settings);
    // NotSet and Silent return quietly; the caller still gets the status either way.
    if (r.status == DrawerResult::Error)
        ShowMsg(r.message);
    return r;
}

DrawerSettings dataModuleSettings()
{
    // Without a session all four values stay empty, which KickCashDrawer reports as NotSet.
    DrawerSettings settings;
    if (currentSession) {
        settings.port = currentSession->DrawerPort;
        settings.byteMode = currentSession->DrawerByteMode;
        // A baud text that was no number is held as 0 and refused as such.
        settings.baud = currentSession->DrawerBaud > 0 ? QString::number(currentSession->DrawerBaud) : QString();
        settings.command = currentSession->DrawerCommand;
    }
    return settings;
}

} // namespace

DrawerResult OpenCashDrawer()
{
    return kickAndShow(dataModuleSettings());
}

DrawerResult OpenCashDrawer(
    const QString &port, const QString &byteMode, const QString &baud, const QString &command)
{
    // The values are stored before the kick, even when it then fails; a baud that is no number is
    // stored as 0.
    if (currentSession) {
        currentSession->DrawerPort = port;
        currentSession->DrawerByteMode = byteMode;
        currentSession->DrawerBaud = baud.trimmed().toInt();
        currentSession->DrawerCommand = command;
    }
    // The text itself is checked, so a wrong baud is named as typed.
    return kickAndShow({ port, byteMode, baud, command });
}

void LoadDrawerSettings(bool withByteMode)
{
    if (!currentSession)
        return;
    IniFile &ini = currentSession->ini();
    ini.reload();
    const QString section = QStringLiteral("xsd");
    const QString unset = QStringLiteral("F");
    // An absent key reads as "F", which KickCashDrawer treats as no drawer set.
    currentSession->DrawerPort = ini.readString(section, QStringLiteral("tcqx1"), unset);
    if (withByteMode)
        currentSession->DrawerByteMode = ini.readString(section, QStringLiteral("tcqxFS"), unset);
    // A missing or non-numeric baud becomes 0 here, which dataModuleSettings turns back into an
    // empty text.
    currentSession->DrawerBaud = ini.readString(section, QStringLiteral("tcqx2"), unset).trimmed().toInt();
    currentSession->DrawerCommand = ini.readString(section, QStringLiteral("tcqx3"), unset);
}

DrawerResult OpenStoredCashDrawer(bool withByteMode)
{
    LoadDrawerSettings(withByteMode);
    // Without a session LoadDrawerSettings does nothing and these settings stay empty, so the
    // result is NotSet.
    DrawerSettings settings = dataModuleSettings();
    // A wrong baud is named as the settings file has it.
    if (currentSession)
        settings.baud = currentSession->ini().readString(
            QStringLiteral("xsd"), QStringLiteral("tcqx2"), QStringLiteral("F"));
    return kickAndShow(settings);
}
