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
    void cleanup() { com_rest(); }

    void opensMappedPortAndWrites()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM2"), pty.slaveName());

        ComPort port;
        QVERIFY2(port.openNumber(2, 4800), qPrintable(port.errorString()));
        QCOMPARE(port.device(), pty.slaveName());
        QCOMPARE(pty.speed(), speed_t(B4800));
        QVERIFY(port.write(QByteArray("\x1B\x51\x41" "1.00\r", 8)));
        QCOMPARE(pty.read(8), QByteArray("\x1B\x51\x41" "1.00\r", 8));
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
        QTRY_VERIFY_WITH_TIMEOUT(
            (got = [&] {
                 QByteArray all;
                 for (const auto &args : spy)
                     all += args.at(0).toByteArray();
                 return all;
             }()) == "ST,GS,+0001.25kg\r\n",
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
        QVERIFY(com_init(1, 9600));
        QCOMPARE(pty.speed(), speed_t(B9600));
        QVERIFY(com_send("ok"));
        QCOMPARE(pty.read(2), QByteArray("ok"));
        com_rest();
        QVERIFY(!SharedComPort().isOpen());
        QVERIFY(!com_send("late"));
        QCOMPARE(pty.readAll(), QByteArray());
        QVERIFY(!com_init(0, 9600));
    }

    void portNamesMapThroughSettings()
    {
        TestEnv env;
        QCOMPARE(DevicePorts::serialDevice(0), QString());
        const QStringList present = DevicePorts::machineSerialDevices();
        QCOMPARE(DevicePorts::serialDevice(1),
                 present.isEmpty() ? QStringLiteral("/dev/ttyS0") : present.first());
        env.setIni(QStringLiteral("ports"), QStringLiteral("com1"), QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(DevicePorts::serialDevice(1), QStringLiteral("/dev/ttyUSB3"));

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
        QVERIFY(RawOutput::send(QStringLiteral("LPT1"), "second\n", &error));
        QFile f(paper);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("first\nsecond\n"));

        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"),
                   dir.filePath(QStringLiteral("missing/folder/lp")));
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
};

QTEST_MAIN(tst_ComPort)
#include "tst_comport.moc"
