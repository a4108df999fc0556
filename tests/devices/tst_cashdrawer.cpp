/*
 * Tests the cash drawer routines: how a port, byte mode, baud and command become a pulse of bytes,
 * where the bytes are sent, and which outcomes show a prompt. Each test builds a TestEnv with its
 * own settings file and points the ports section at temporary files or pseudo-terminals. It writes
 * the drawer keys with setDrawer or passes them to OpenCashDrawer, then calls OpenStoredCashDrawer
 * or OpenCashDrawer. It then checks the bytes that arrive, the DrawerResult status, the drawer
 * fields of currentSession and the prompts the environment recorded.
 */
#include "cashdrawer.h"
#include "comport.h"
#include "session.h"
#include "inifile.h"
#include "ptypair.h"
#include "testenv.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, so comparing with it also checks that
    // nothing was written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These are the four keys in section xsd that OpenStoredCashDrawer reads: tcqx1 is the port,
// tcqxFS the byte mode, tcqx2 the baud and tcqx3 the command.
void setDrawer(TestEnv &env, const QString &port, const QString &byteMode, const QString &baud,
    const QString &command)
{
    const QString xsd = QStringLiteral("xsd");
    env.setIni(xsd, QStringLiteral("tcqx1"), port);
    env.setIni(xsd, QStringLiteral("tcqxFS"), byteMode);
    env.setIni(xsd, QStringLiteral("tcqx2"), baud);
    env.setIni(xsd, QStringLiteral("tcqx3"), command);
}
} // namespace

class tst_CashDrawer : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { com_rest(); }

    void codesToChars_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("bytes");
        // Each code is a decimal byte value: 27, 112, 0, 128, 128 give 1B 70 00 80 80.
        QTest::newRow("printer pulse") << "27,112,0,128,128" << hex("1B 70 00 80 80");
        QTest::newRow("blanks around codes") << " 27 , 112 ,7 " << hex("1B 70 07");
        // Reading stops at the first empty entry, so 5 and 6 after the double comma are never
        // sent.
        QTest::newRow("stops at the first empty code") << "27,112,,5,6" << hex("1B 70");
        QTest::newRow("at most eight codes") << "1,2,3,4,5,6,7,8,9,10" << hex("0102030405060708");
        // A first code that is not a number becomes one blank (20), and the codes after it are
        // still read. An empty list gives just that blank.
        QTest::newRow("first code not a number gives a blank") << "x,65" << hex("20 41");
        QTest::newRow("empty list gives a blank") << "" << hex("20");
    }
    void codesToChars()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, bytes);
        // Comparing spaced hex text makes a failure print readable bytes.
        QCOMPARE(CodesToChars(list).toHex(' '), bytes.toHex(' '));
    }

    void pulse_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");
        // The two digits before the colon choose the pulse. chr(27)+'p'+chr(7) matches the 1B 70
        // 07 sent for 01, but the text after the colon is not needed: 05:x elsewhere gives the 05
        // bytes.
        QTest::newRow("01") << "01:chr(27)+'p'+chr(7)" << true << hex("1B 70 07");
        QTest::newRow("02") << "02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)" << true << hex("1B70001108");
        QTest::newRow("03") << "03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)" << true << hex("1B700005FF");
        QTest::newRow("04") << "04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)" << true
                            << hex("1B700032C8");
        QTest::newRow("05") << "05:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(255)" << true
                            << hex("1B70003CFF");
        QTest::newRow("06") << "06:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(240)" << true
                            << hex("1B70003CF0");
        QTest::newRow("07") << "07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)" << true
                            << hex("1B70006496");
        // Any choice outside 01 to 07, along with 00, letters, empty text and the fresh-settings
        // F, falls back to the 04 bytes with ok true.
        QTest::newRow("other number is 04") << "99" << true << hex("1B700032C8");
        QTest::newRow("00 is 04") << "00" << true << hex("1B700032C8");
        // A single digit counts as that choice number, so 3 gives the 03 bytes.
        QTest::newRow("one digit") << "3" << true << hex("1B700005FF");
        QTest::newRow("not digits is 04") << "ab" << true << hex("1B700032C8");
        QTest::newRow("empty is 04") << "" << true << hex("1B700032C8");
        QTest::newRow("fresh settings F is 04") << "F" << true << hex("1B700032C8");
        // Text with a point is not a choice: ok becomes false and no bytes come back, unlike
        // letters, which fall back to 04.
        QTest::newRow("digits and a dot are no number") << "1.5" << false << QByteArray();
        QTest::newRow("a leading dot is no number") << ".5" << false << QByteArray();
    }
    void pulse()
    {
        QFETCH(QString, command);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        // ok starts as the opposite of the expected value, so the check shows DrawerPulse sets it
        // both to true and to false.
        bool ok = !valid;
        QCOMPARE(DrawerPulse(command, &ok).toHex(' '), bytes.toHex(' '));
        QCOMPARE(ok, valid);
    }

    void offeredChoicesEachGiveTheirPulse()
    {
        const QStringList items = DrawerCommandItems();
        // The offered list has seven entries. Each parses with ok true, and the set of pulses
        // keeps all seven, so no two choices send the same bytes.
        QCOMPARE(items.size(), 7);
        QSet<QByteArray> pulses;
        for (const QString &item : items) {
            bool ok = false;
            pulses << DrawerPulse(item, &ok);
            QVERIFY(ok);
        }
        QCOMPARE(pulses.size(), 7);
        QVERIFY(DrawerPortItems().contains(QStringLiteral("打印机驱动")));
        QVERIFY(DrawerPortItems().contains(QStringLiteral("指令")));
    }

    void printerDriverPulse_data()
    {
        QTest::addColumn<QString>("byteMode");
        // Byte mode 1, F and empty all give the same five bytes, which are written to the file
        // named by ports/Printer.
        QTest::newRow("built from its codes") << "1";
        QTest::newRow("fixed bytes") << "F";
        QTest::newRow("empty") << "";
    }
    void printerDriverPulse()
    {
        QFETCH(QString, byteMode);
        TestEnv env;
        QTemporaryDir dir;
        const QString printer = dir.filePath(QStringLiteral("printer.raw"));
        env.setIni(QStringLiteral("ports"), QStringLiteral("Printer"), printer);
        // The text exactly as the settings window stores it.
        setDrawer(
            env, QStringLiteral("打印机驱动"), byteMode, QStringLiteral("F"), QStringLiteral("F"));

        QCOMPARE(PrinterDriverPulse(byteMode), hex("1B 70 00 80 80"));
        const DrawerResult r = OpenStoredCashDrawer();
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(fileBytes(printer).toHex(' '), hex("1B 70 00 80 80").toHex(' '));
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void printerDriverFailureIsSwallowed()
    {
        TestEnv env;
        QTemporaryDir dir;
        env.setIni(QStringLiteral("ports"), QStringLiteral("Printer"),
            dir.filePath(QStringLiteral("no/such/printer")));
        // When the printer driver file cannot be opened, the result is Silent and no prompt
        // appears, unlike a missing parallel port.
        const DrawerResult r = OpenCashDrawer(
            DrawerPortPrinterDriver.toString(), QStringLiteral("1"), QString(), QString());
        QCOMPARE(r.status, DrawerResult::Silent);
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void parallelPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("LPT1 choice 03")
            << "LPT1"
            << "03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)" << hex("1B 70 00 05 FF");
        // An empty command on a parallel port still sends the 04 bytes instead of failing.
        QTest::newRow("LPT1 empty choice gives the 04 bytes") << "LPT1"
                                                              << "" << hex("1B700032C8");
        QTest::newRow("LPT2 choice 01") << "LPT2"
                                        << "01:chr(27)+'p'+chr(7)" << hex("1B 70 07");
    }
    void parallelPort()
    {
        QFETCH(QString, port);
        QFETCH(QString, command);
        QFETCH(QByteArray, bytes);
        TestEnv env;
        QTemporaryDir dir;
        // The ports section maps the port name to a file in the temporary directory, and the pulse
        // is read back from that file.
        const QString device = dir.filePath(port + QStringLiteral(".out"));
        env.setIni(QStringLiteral("ports"), port, device);
        // The baud is no number here: only a serial drawer needs one.
        setDrawer(env, port, QStringLiteral("F"), QStringLiteral("F"), command);

        const DrawerResult r = OpenStoredCashDrawer();
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(fileBytes(device).toHex(' '), bytes.toHex(' '));
        QVERIFY(env.prompt().messages.isEmpty());
    }

    // A parallel port whose file cannot be created gives Error and exactly one prompt, which
    // starts with the failure text.
    void parallelPortMissingIsShown()
    {
        TestEnv env;
        QTemporaryDir dir;
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"),
            dir.filePath(QStringLiteral("unplugged/lp0")));
        setDrawer(env, QStringLiteral("LPT1"), QStringLiteral("F"), QStringLiteral("F"),
            QStringLiteral("04"));
        const DrawerResult r = OpenStoredCashDrawer();
        QCOMPARE(r.status, DrawerResult::Error);
        QCOMPARE(env.prompt().messages.size(), 1);
        QVERIFY(env.prompt().lastText().startsWith(QStringLiteral("钱箱打开失败：")));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示"));
    }

    void serialPort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("COM3 at 9600 with choice 07")
            << "COM3"
            << "9600"
            << "07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)" << hex("1B70006496");
        QTest::newRow("COM1 at 4800 with choice 01") << "COM1"
                                                     << "4800"
                                                     << "01" << hex("1B7007");
        QTest::newRow("COM6 at 19200 with choice 02") << "COM6"
                                                      << "19200"
                                                      << "02" << hex("1B70001108");
    }
    void serialPort()
    {
        QFETCH(QString, port);
        QFETCH(QString, baud);
        QFETCH(QString, command);
        QFETCH(QByteArray, bytes);
        TestEnv env;
        // The port key is set to the pseudo-terminal's slave name, and the test reads the pulse
        // from the other side of the pair.
        PtyPair pty;
        QVERIFY(pty.ok());
        env.setIni(QStringLiteral("ports"), port, pty.slaveName());
        setDrawer(env, port, QStringLiteral("F"), baud, command);

        // Opened at the drawer's speed and released after the pulse.
        QTest::ignoreMessage(QtInfoMsg,
            qPrintable(QStringLiteral("opened %1 at %2 baud").arg(pty.slaveName(), baud)));
        // ignoreMessage also expects these two info lines, so the test fails if the port is not
        // opened at this baud or not released afterwards.
        QTest::ignoreMessage(
            QtInfoMsg, qPrintable(QStringLiteral("released %1").arg(pty.slaveName())));
        const DrawerResult r = OpenStoredCashDrawer();
        QVERIFY2(r.ok(), qPrintable(r.message));
        // Exactly as many bytes as the pulse holds are read, so a short pulse shows up as a
        // mismatch.
        QCOMPARE(pty.read(int(bytes.size())).toHex(' '), bytes.toHex(' '));
        // The baud text from the settings is kept on the session as an int.
        QCOMPARE(currentSession->DrawerBaud, baud.toInt());
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void serialDrawerLeavesTheDisplayPortOpen()
    {
        TestEnv env;
        PtyPair display;
        PtyPair drawer;
        QVERIFY(display.ok() && drawer.ok());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM1"), display.slaveName());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM2"), drawer.slaveName());
        // The display takes COM1 as the shared port at 2400, and the drawer uses COM2 through
        // OpenCashDrawer.
        QVERIFY(com_init(1, 2400));
        QVERIFY(OpenCashDrawer(QStringLiteral("COM2"), QStringLiteral("1"), QStringLiteral("9600"),
            QStringLiteral("04"))
                    .ok());
        QCOMPARE(drawer.read(5), hex("1B700032C8"));
        // After the kick, the shared port is still open on the display line and at the display's
        // speed, so the drawer used a port of its own.
        QVERIFY(SharedComPort().isOpen());
        QCOMPARE(SharedComPort().device(), display.slaveName());
        QCOMPARE(display.speed(), speed_t(B2400));
        // Released: the drawer's line opens again for the next kick.
        ComPort again;
        // A fresh ComPort can open the drawer line again, which shows the drawer call did not keep
        // it open.
        QVERIFY2(again.open(drawer.slaveName(), 9600), qPrintable(again.errorString()));
    }

    void serialPortThatDoesNotOpenIsSilent()
    {
        TestEnv env;
        QTemporaryDir dir;
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM2"),
            dir.filePath(QStringLiteral("unplugged")));
        // A serial port that does not open gives Silent with no prompt, but the message still
        // tells why.
        const DrawerResult r = OpenCashDrawer(QStringLiteral("COM2"), QStringLiteral("1"),
            QStringLiteral("9600"), QStringLiteral("04"));
        QCOMPARE(r.status, DrawerResult::Silent);
        QVERIFY(!r.message.isEmpty());
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void badSettingsAreShown_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        // A serial port needs a numeric baud, so F is refused here, though parallel ports accept
        // it.
        QTest::newRow("baud not a number") << "COM1"
                                           << "F"
                                           << "04"
                                           << "钱箱波特率“F”有误，请重新设置";
        // 1.:x has a point before the colon, so it is refused as a choice instead of falling back
        // to 04.
        QTest::newRow("choice looks numeric but is not") << "LPT1"
                                                         << "9600"
                                                         << "1.:x"
                                                         << "钱箱指令“1.:x”有误，请重新选择";
        QTest::newRow("port names no known port") << "USB"
                                                  << "9600"
                                                  << "04"
                                                  << "钱箱端口“USB”有误，请重新设置";
        QTest::newRow("serial port without a number") << "COM"
                                                      << "9600"
                                                      << "04"
                                                      << "钱箱端口“COM”有误，请重新设置";
        // With the program port, an empty command is reported as not set, not silently skipped.
        QTest::newRow("program not set") << "指令"
                                         << "F"
                                         << ""
                                         << "没有设置钱箱指令";
    }
    void badSettingsAreShown()
    {
        QFETCH(QString, port);
        QFETCH(QString, baud);
        QFETCH(QString, command);
        QFETCH(QString, message);
        TestEnv env;
        QTemporaryDir dir;
        const QString device = dir.filePath(QStringLiteral("lpt1.out"));
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), device);
        // Every bad row returns Error, shows its message, and leaves the LPT1 file unwritten, so
        // checking happens before anything is sent.
        const DrawerResult r = OpenCashDrawer(port, QStringLiteral("1"), baud, command);
        QCOMPARE(r.status, DrawerResult::Error);
        QCOMPARE(env.prompt().lastText(), message);
        QVERIFY(!QFile::exists(device));

        // The same settings read from the settings file, as the bills do.
        setDrawer(env, port, QStringLiteral("1"), baud, command);
        // The settings-file path gives the same message. The count of two shows each call prompts
        // once.
        QCOMPARE(OpenStoredCashDrawer().status, DrawerResult::Error);
        QCOMPARE(env.prompt().messages.size(), 2);
        QCOMPARE(env.prompt().lastText(), message);
        QVERIFY(!QFile::exists(device));
    }

    void programIsStarted()
    {
        TestEnv env;
        QTemporaryDir dir;
        // Both paths contain blanks. The script writes its second argument into the file named by
        // its first.
        const QString script = dir.filePath(QStringLiteral("open drawer.sh"));
        const QString marker = dir.filePath(QStringLiteral("drawer opened"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$2\" > \"$1\"\n");
        f.close();
        QVERIFY(f.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Path and arguments; quoted because of the blanks. A ";" is an argument, not a
        // second command: no shell sees the text.
        const QString command
            = QStringLiteral("\"%1\" \"%2\" \"kick;rm -rf x\"").arg(script, marker);
        // The program port treats tcqx3 as a program path followed by its arguments.
        setDrawer(env, QStringLiteral("指令"), QStringLiteral("F"), QStringLiteral("F"), command);

        const DrawerResult r = OpenStoredCashDrawer();
        QVERIFY2(r.ok(), qPrintable(r.message));
        // The program is started and not waited for, so the marker is polled for up to five
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(marker) && fileBytes(marker) == "kick;rm -rf x\n", 5000);
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void programThatCannotStartIsShown()
    {
        TestEnv env;
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("no-such-program"));
        // A program that cannot start gives Error, and its path appears in the prompt.
        const DrawerResult r
            = OpenCashDrawer(DrawerPortCommand.toString(), QString(), QString(), missing);
        QCOMPARE(r.status, DrawerResult::Error);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("钱箱指令无法运行：") + missing);
    }

    void freshSettingsDoNothing()
    {
        TestEnv env;
        QTemporaryDir dir;
        PtyPair pty;
        QVERIFY(pty.ok());
        const QString lpt = dir.filePath(QStringLiteral("lpt1.out"));
        const QString printer = dir.filePath(QStringLiteral("printer.raw"));
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), lpt);
        env.setIni(QStringLiteral("ports"), QStringLiteral("Printer"), printer);
        // All six COM ports lead to the same pseudo-terminal, so a pulse on any serial port would
        // show up in the final read.
        for (int n = 1; n <= 6; ++n)
            env.setIni(QStringLiteral("ports"), QStringLiteral("COM%1").arg(n), pty.slaveName());

        // No drawer keys at all: the bills read "F" for each.
        for (bool withByteMode : { true, false }) {
            // Stored settings, read with or without the byte mode, report NotSet and send nothing
            // anywhere.
            const DrawerResult r = OpenStoredCashDrawer(withByteMode);
            QCOMPARE(r.status, DrawerResult::NotSet);
        }
        QCOMPARE(currentSession->DrawerPort, QStringLiteral("F"));
        QCOMPARE(currentSession->DrawerCommand, QStringLiteral("F"));
        // The unset baud F is kept as 0, not as an error.
        QCOMPARE(currentSession->DrawerBaud, 0);
        QVERIFY(env.prompt().messages.isEmpty());
        QVERIFY(!QFile::exists(lpt));
        QVERIFY(!QFile::exists(printer));
        QCOMPARE(pty.readAll(), QByteArray());
    }

    void settingsAreReadEachTime()
    {
        TestEnv env;
        QTemporaryDir dir;
        const QString lpt = dir.filePath(QStringLiteral("lpt1.out"));
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), lpt);
        setDrawer(env, QStringLiteral("LPT1"), QStringLiteral("1"), QStringLiteral("9600"),
            QStringLiteral("01"));
        // The first kick uses choice 01 and writes 1B 70 07.
        QVERIFY(OpenStoredCashDrawer().ok());

        // Another program (or the settings window) changes the file between two sales.
        IniFile other(currentSession->ini().path());
        // The file is changed behind the session's back: the command becomes 03 and the byte mode
        // 0.
        other.writeString(QStringLiteral("xsd"), QStringLiteral("tcqx3"), QStringLiteral("03"));
        other.writeString(QStringLiteral("xsd"), QStringLiteral("tcqxFS"), QStringLiteral("0"));
        // The drawer key does not read the byte mode: it keeps the one read before.
        QVERIFY(OpenStoredCashDrawer(false).ok());
        QCOMPARE(currentSession->DrawerByteMode, QStringLiteral("1"));
        // The second kick reread the command and sent the 03 bytes. The file holds both pulses in
        // order, so writes to the port are appended, not replaced.
        QCOMPARE(fileBytes(lpt).toHex(' '), hex("1B7007 1B700005FF").toHex(' '));
        QVERIFY(OpenStoredCashDrawer(true).ok());
        // Passing true rereads the byte mode as well, so the new 0 now appears on the session.
        QCOMPARE(currentSession->DrawerByteMode, QStringLiteral("0"));
    }

    void explicitValuesBecomeTheDataModuleValues()
    {
        TestEnv env;
        QTemporaryDir dir;
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT2"),
            dir.filePath(QStringLiteral("lpt2.out")));
        // Explicit values are copied into the session fields, with the baud text held as the int
        // 19200. The 05:x command still gives the 05 bytes.
        QVERIFY(OpenCashDrawer(QStringLiteral("LPT2"), QStringLiteral("1"), QStringLiteral("19200"),
            QStringLiteral("05:x"))
                    .ok());
        QCOMPARE(currentSession->DrawerPort, QStringLiteral("LPT2"));
        QCOMPARE(currentSession->DrawerByteMode, QStringLiteral("1"));
        QCOMPARE(currentSession->DrawerBaud, 19200);
        QCOMPARE(currentSession->DrawerCommand, QStringLiteral("05:x"));
        // Nothing of the test reaches the settings file.
        QVERIFY(!currentSession->ini().valueExists(QStringLiteral("xsd"), QStringLiteral("tcqx1")));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("lpt2.out"))), hex("1B70003CFF"));
    }
};

QTEST_MAIN(tst_CashDrawer)
#include "tst_cashdrawer.moc"
