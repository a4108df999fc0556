/*
 * Exercises the serial and raw-output device layer against pseudo-terminals and temporary files. A
 * port name in the ports settings section resolves to a device path, and ComPort opens it at a
 * requested speed, writes bytes and reports arriving bytes through its received signal. The
 * com_init, com_send and com_rest functions drive one shared port, so each test ends with com_rest
 * to close it. RawOutput::send picks a target by port name and either writes to a file or terminal
 * or hands the bytes to an lp print queue.
 */
#include "comport.h"
#include "deviceports.h"
#include "ptypair.h"
#include "rawoutput.h"
#include "testenv.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_ComPort : public QObject
{
    Q_OBJECT
private slots:
    // Closes the shared port after each test, so a device or speed opened by one test never
    // carries over into the next.
    void cleanup() { com_rest(); }

    void opensMappedPortAndWrites()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM2"), pty.slaveName());

        ComPort port;
        // Port number 2 resolves through the COM2 key set above, so the open lands on the
        // pseudo-terminal; the speed check below confirms the line settings were really applied.
        QVERIFY2(port.openNumber(2, 4800), qPrintable(port.errorString()));
        QCOMPARE(port.device(), pty.slaveName());
        QCOMPARE(pty.speed(), speed_t(B4800));
        // The literal is split because a hex escape keeps consuming hex digits, and the following
        // digit would otherwise join the last escape; 3 escaped bytes plus 5 text bytes give the
        // length 8.
        QVERIFY(port.write(QByteArray("\x1B\x51\x41"
                                      "1.00\r",
            8)));
        QCOMPARE(pty.read(8),
            QByteArray("\x1B\x51\x41"
                       "1.00\r",
                8));
    }

    void receivesBytesBySignal()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        QVERIFY(port.open(pty.slaveName(), 9600));
        QSignalSpy spy(&port, &ComPort::received);
        QVERIFY(pty.send("ST,GS,+0001.25kg\r\n"));
        QByteArray got;
        // The received signal may fire several times with partial chunks, so each poll rebuilds
        // the whole text from every captured emission and retries for up to 3000 ms until it
        // matches.
        QTRY_VERIFY_WITH_TIMEOUT((got =
                                         [&] {
                                             QByteArray all;
                                             for (const auto &args : spy)
                                                 all += args.at(0).toByteArray();
                                             return all;
                                         }())
                == "ST,GS,+0001.25kg\r\n",
            3000);
    }

    void missingDeviceFailsWithReason()
    {
        QTemporaryDir dir;
        ComPort port;
        QSignalSpy spy(&port, &ComPort::errorOccurred);
        QVERIFY(!port.open(dir.filePath(QStringLiteral("no-such-tty")), 9600));
        QVERIFY(!port.isOpen());
        QVERIFY(!port.errorString().isEmpty());
        // A single failed open emits errorOccurred exactly once, and afterwards a write on the
        // closed port is refused.
        QCOMPARE(spy.count(), 1);
        QVERIFY(!port.write("x"));
    }

    void sharedPortReopensOnlyForOtherSettings()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM1"), pty.slaveName());

        QVERIFY(com_init(1, 2400));
        QCOMPARE(pty.speed(), speed_t(B2400));
        // The same port at the same speed again: still open, no failure.
        QVERIFY(com_init(1, 2400));
        // A different speed forces a reopen, which the terminal's reported speed of B9600
        // confirms.
        QVERIFY(com_init(1, 9600));
        QCOMPARE(pty.speed(), speed_t(B9600));
        QVERIFY(com_send("ok"));
        QCOMPARE(pty.read(2), QByteArray("ok"));
        com_rest();
        // After com_rest the shared port is closed, a later send fails and nothing reaches the
        // terminal.
        QVERIFY(!SharedComPort().isOpen());
        QVERIFY(!com_send("late"));
        QCOMPARE(pty.readAll(), QByteArray());
        // Port number 0 maps to no device, as serialDevice(0) in the next test shows, so
        // initialising it fails.
        QVERIFY(!com_init(0, 9600));
    }

    void portNamesMapThroughSettings()
    {
        TestEnv env;
        QCOMPARE(DevicePorts::serialDevice(0), QString());
        const QStringList present = DevicePorts::machineSerialDevices();
        // Without a settings entry, COM1 falls back to the first serial device found on the
        // machine, or to /dev/ttyS0 when none is present; the lower-case com1 key below still
        // overrides it.
        QCOMPARE(DevicePorts::serialDevice(1),
            present.isEmpty() ? QStringLiteral("/dev/ttyS0") : present.first());
        env.setIni(QStringLiteral("ports"), QStringLiteral("com1"), QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(DevicePorts::serialDevice(1), QStringLiteral("/dev/ttyUSB3"));

        // A name with no settings entry, such as Printer here, defaults to the lp: queue target.
        QCOMPARE(DevicePorts::rawTarget(QStringLiteral("Printer")), QStringLiteral("lp:"));
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT2"), QStringLiteral("lp:counter"));
        QCOMPARE(DevicePorts::rawTarget(QStringLiteral("LPT2")), QStringLiteral("lp:counter"));
    }

    void rawOutputAppendsToFileAndReportsFailure()
    {
        TestEnv env;
        QTemporaryDir dir;
        const QString paper = dir.filePath(QStringLiteral("lpt1.out"));
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), paper);
        QString error;
        QVERIFY(RawOutput::send(QStringLiteral("LPT1"), "first\n", &error));
        // The second send appends rather than truncating, so the file holds both lines in order.
        QVERIFY(RawOutput::send(QStringLiteral("LPT1"), "second\n", &error));
        QFile f(paper);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("first\nsecond\n"));

        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"),
            dir.filePath(QStringLiteral("missing/folder/lp")));
        // A target inside a folder that does not exist cannot be opened, so send returns false and
        // fills the error text with the open-failure wording.
        QVERIFY(!RawOutput::send(QStringLiteral("LPT1"), "x", &error));
        QVERIFY(error.contains(QStringLiteral("无法打开")));
    }

    void rawOutputWritesToPseudoTerminal()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        // Raw output is the same whether the port is a file or a terminal line.
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT2"), pty.slaveName());
        QVERIFY(RawOutput::send(QStringLiteral("LPT2"), "receipt"));
        QCOMPARE(pty.read(7), QByteArray("receipt"));
    }

    void rawQueueGetsOneRawJob()
    {
        TestEnv env;
        QTemporaryDir bin;
        const QString job = bin.filePath(QStringLiteral("job"));
        // A stand-in for the print system's lp: records its arguments and the job's bytes.
        QFile lp(bin.filePath(QStringLiteral("lp")));
        QVERIFY(lp.open(QIODevice::WriteOnly));
        // The script writes its arguments to job.args and its standard input to job; when its
        // fifth argument, the queue name, is broken, it prints a message to standard error and
        // exits with status 1.
        lp.write(QStringLiteral("#!/bin/sh\n"
                                "[ \"$5\" = broken ] && { echo 'no such queue' >&2; exit 1; }\n"
                                "echo \"$*\" > '%1.args'\ncat > '%1'\n")
                     .arg(job)
                     .toLocal8Bit());
        lp.close();
        // Owner read and execute rights let the shell run the script by name.
        QVERIFY(lp.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // The temporary folder goes first on PATH so that lp resolves to the script.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

        env.setIni(
            QStringLiteral("ports"), QStringLiteral("Printer"), QStringLiteral("lp:counter"));
        QString error;
        // The explicit length keeps the trailing NUL byte, which a plain literal would drop.
        const bool sent
            = RawOutput::send(QStringLiteral("Printer"), QByteArray("\x1B\x70\x00", 3), &error);
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), QStringLiteral("lp:broken"));
        QString brokenError;
        const bool brokenSent = RawOutput::send(QStringLiteral("LPT1"), "x", &brokenError);
        // PATH is restored before any check, which is why both results are kept in variables: a
        // failing QVERIFY returns early and would otherwise leave the altered PATH for later
        // tests.
        qputenv("PATH", path);

        QVERIFY2(sent, qPrintable(error));
        QFile args(job + QStringLiteral(".args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // An lp: target becomes one call with -s, -o raw and -d followed by the name after the
        // colon, with the job bytes passed unchanged on standard input.
        QCOMPARE(args.readAll().trimmed(), QByteArray("-s -o raw -d counter"));
        QFile bytes(job);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        QCOMPARE(bytes.readAll(), QByteArray("\x1B\x70\x00", 3));
        QVERIFY(!brokenSent);
        // A failing queue yields false and an error made of a fixed prefix followed by what lp
        // wrote to standard error.
        QCOMPARE(brokenError, QStringLiteral("打印失败：no such queue"));
    }
};

QTEST_MAIN(tst_ComPort)
#include "tst_comport.moc"
