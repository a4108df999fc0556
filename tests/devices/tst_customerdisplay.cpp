/*
 * Checks how the customer display turns an amount into text and model-specific bytes and sends
 * them over the shared serial port. DisplayAmountText formats the number, and CustomerDisplayBytes
 * builds the bytes for a model, display type and text. ShowOnCustomerDisplay reads the model and
 * port from currentSession, resolves the port number, writes to the port and records the number in
 * DisplayPortNumber. Depending on the model, the port is either opened beforehand by com_init or
 * opened by the display call itself at 9600 baud. Between tests, cleanup closes it with com_rest.
 */
#include "comport.h"
#include "customerdisplay.h"
#include "session.h"
#include "inifile.h"
#include "ptypair.h"
#include "testenv.h"

#include <QTest>

class tst_CustomerDisplay : public QObject
{
    Q_OBJECT
private slots:
    // The shared port outlives a single call, so it must be closed here or the next test would
    // find it already open at another speed.
    void cleanup() { com_rest(); }

    void amountText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing reads 0.00") << 0.0 << "0.00";
        QTest::newRow("two decimals") << 12.5 << "12.50";
        // 2.675 is held in binary as slightly less than 2.675, so a result of 2.68 shows that
        // rounding works on the decimal text rather than the raw double; 1.005 in the next row
        // shows the same.
        QTest::newRow("half a cent up on the decimal text") << 2.675 << "2.68";
        QTest::newRow("1.005 up") << 1.005 << "1.01";
        // Rounding 9.996 up carries through every digit: 9.99 plus one cent gives 10.00.
        QTest::newRow("carry into the units") << 9.996 << "10.00";
        QTest::newRow("no blanks for large amounts") << 1234567.891 << "1234567.89";
        QTest::newRow("change owed back") << -3.5 << "-3.50";
        // -0.001 rounds to zero and is printed without a minus sign.
        QTest::newRow("tiny negative is nothing") << -0.001 << "0.00";
        QTest::newRow("no number shows nothing")
            << std::numeric_limits<double>::quiet_NaN() << "0.00";
    }
    void amountText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(DisplayAmountText(amount), text);
    }

    void bytes_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QByteArray>("bytes");
        const QString pd = QLatin1String(DisplayModelPdLed8);
        const QString ic = QLatin1String(DisplayModelIc851);
        // For DisplayModelPdLed8 the amount frame comes first and a lamp command follows for types
        // 2, 3 and 4; type 1 gets only the amount frame.
        QTest::newRow("PD-LED8 total lights lamp 2")
            << pd << 2 << "12.50" << hex("1B5141 3132 2E3530 0D 1B73 32");
        QTest::newRow("PD-LED8 paid lights lamp 3")
            << pd << 3 << "20.00" << hex("1B5141 32302E3030 0D 1B73 33");
        QTest::newRow("PD-LED8 change lights lamp 4")
            << pd << 4 << "7.50" << hex("1B5141 372E3530 0D 1B73 34");
        QTest::newRow("PD-LED8 price without lamp")
            << pd << 1 << "3.20" << hex("1B5141 332E3230 0D");
        // For DisplayModelIc851, total and change each switch one lamp on and the other off before
        // the amount frame; paid and any other type send only the amount.
        QTest::newRow("IC-851 total: lamp 2 on, lamp 5 off")
            << ic << 2 << "12.50" << hex("1B0C1B730201 1B0C1B730500 1B5141 31322E3530 0D");
        QTest::newRow("IC-851 paid: amount only") << ic << 3 << "0.00" << hex("1B5141 302E3030 0D");
        QTest::newRow("IC-851 change: lamp 5 on, lamp 2 off")
            << ic << 4 << "7.50" << hex("1B0C1B730501 1B0C1B730200 1B5141 372E3530 0D");
        QTest::newRow("IC-851 other type: amount only")
            << ic << 9 << "1.00" << hex("1B5141 312E3030 0D");
        // A model string matching neither constant, including the F default that fresh settings
        // hold, yields no bytes.
        QTest::newRow("no display") << "无顾显" << 2 << "1.00" << QByteArray();
        QTest::newRow("fresh settings F") << "F" << 2 << "1.00" << QByteArray();
    }
    void bytes()
    {
        QFETCH(QString, model);
        QFETCH(int, type);
        QFETCH(QString, amount);
        QFETCH(QByteArray, bytes);
        // Comparing spaced hex text makes a failure show exactly which byte differs.
        QCOMPARE(CustomerDisplayBytes(model, type, amount).toHex(' '), bytes.toHex(' '));
    }

    void portNumber()
    {
        // Only COM1 and COM2 map to a number; every other name, including the F default, gives 0,
        // which com_init refuses.
        QCOMPARE(DisplayPortNumberOf(QStringLiteral("COM1")), 1);
        QCOMPARE(DisplayPortNumberOf(QStringLiteral("COM2")), 2);
        QCOMPARE(DisplayPortNumberOf(QStringLiteral("COM3")), 0);
        QCOMPARE(DisplayPortNumberOf(QStringLiteral("F")), 0);
    }

    // What a real display on the port receives, for each model and type.
    void onPort_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("speed");
        const QString pd = QLatin1String(DisplayModelPdLed8);
        const QString ic = QLatin1String(DisplayModelIc851);
        // The PD-LED8 writes to the port its window opened at 2400 baud.
        QTest::newRow("PD-LED8 12.5 as total")
            << pd << "COM1" << 2 << 12.5 << hex("1B5141 31322E3530 0D 1B7332") << int(B2400);
        QTest::newRow("PD-LED8 change on COM2")
            << pd << "COM2" << 4 << 0.5 << hex("1B5141 302E3530 0D 1B7334") << int(B2400);
        // The IC-851 opens its port at 9600 itself.
        QTest::newRow("IC-851 0 as paid")
            << ic << "COM1" << 3 << 0.0 << hex("1B5141 302E3030 0D") << int(B9600);
        QTest::newRow("IC-851 total")
            << ic << "COM2" << 2 << 88.0 << hex("1B0C1B730201 1B0C1B730500 1B5141 38382E3030 0D")
            << int(B9600);
        QTest::newRow("IC-851 change")
            << ic << "COM1" << 4 << 1.25 << hex("1B0C1B730501 1B0C1B730200 1B5141 312E3235 0D")
            << int(B9600);
    }
    void onPort()
    {
        QFETCH(QString, model);
        QFETCH(QString, port);
        QFETCH(int, type);
        QFETCH(double, amount);
        QFETCH(QByteArray, bytes);
        QFETCH(int, speed);

        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        // The settings entry points the row's port name at the pseudo-terminal; DisplayPortNumber
        // is reset so that the check below shows the call itself fills it in.
        env.setIni(QStringLiteral("ports"), port, pty.slaveName());
        currentSession->DisplayModel = model;
        currentSession->DisplayPort = port;
        currentSession->DisplayPortNumber = 0;
        // This model does not open the port itself, so the shared port is opened at 2400 first,
        // and the speed check afterwards confirms the call kept that speed.
        if (model == QLatin1String(DisplayModelPdLed8))
            QVERIFY(com_init(DisplayPortNumberOf(port), 2400)); // as the sales bill does

        QVERIFY(ShowOnCustomerDisplay(type, amount));
        QCOMPARE(pty.read(int(bytes.size())).toHex(' '), bytes.toHex(' '));
        // For DisplayModelIc851 rows the expected speed is B9600, which the display call sets when
        // it opens the port.
        QCOMPARE(int(pty.speed()), speed);
        // After a successful send the session holds the resolved number, 1 for COM1 and 2 for
        // COM2.
        QCOMPARE(currentSession->DisplayPortNumber, DisplayPortNumberOf(port));
        // The port stays open for the next amount.
        QVERIFY(SharedComPort().isOpen());
        // Neither a send nor its outcome raises a prompt to the user.
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void pdLed8WithoutOpenPortSendsNothing()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM1"), pty.slaveName());
        currentSession->DisplayModel = QLatin1String(DisplayModelPdLed8);
        currentSession->DisplayPort = QStringLiteral("COM1");
        // With the port never opened by com_init, the call returns false and writes nothing, still
        // without a prompt.
        QVERIFY(!ShowOnCustomerDisplay(DisplayTotal, 5));
        QCOMPARE(pty.readAll(), QByteArray());
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void ic851MissingPortSendsNothingSilently()
    {
        TestEnv env;
        QTemporaryDir dir;
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM2"),
            dir.filePath(QStringLiteral("unplugged")));
        currentSession->DisplayModel = QLatin1String(DisplayModelIc851);
        currentSession->DisplayPort = QStringLiteral("COM2");
        // COM2 points at a path that does not exist, so the open fails; the port stays closed and
        // no message is shown.
        QVERIFY(!ShowOnCustomerDisplay(DisplayPaid, 5));
        QVERIFY(!SharedComPort().isOpen());
        QVERIFY(env.prompt().messages.isEmpty());
    }

    void checkoutKeepsItsOwnPortNumber()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM2"), pty.slaveName());
        currentSession->DisplayPortNumber = 1;
        // This overload takes the model and port number directly, writes to COM2, and leaves the
        // session's DisplayPortNumber of 1 untouched.
        QVERIFY(ShowOnCustomerDisplay(QLatin1String(DisplayModelIc851), 2, DisplayPaid, 3));
        QCOMPARE(pty.read(8), hex("1B5141 332E3030 0D"));
        QCOMPARE(currentSession->DisplayPortNumber, 1);
    }

    void freshSettingsDoNothing()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        env.setIni(QStringLiteral("ports"), QStringLiteral("COM1"), pty.slaveName());
        // What the login reads from a settings file without the display keys.
        currentSession->DisplayModel = currentSession->ini().readString(
            QStringLiteral("xsd"), QStringLiteral("GXXH"), QStringLiteral("F"));
        currentSession->DisplayPort = currentSession->ini().readString(
            QStringLiteral("xsd"), QStringLiteral("GXDK"), QStringLiteral("F"));
        QCOMPARE(currentSession->DisplayModel, QStringLiteral("F"));
        // With the F default as model and port, none of the total, paid or change types sends
        // anything or opens the port.
        for (int type : { 2, 3, 4 })
            QVERIFY(!ShowOnCustomerDisplay(type, 12.5));
        QCOMPARE(currentSession->DisplayPortNumber, 0);
        QVERIFY(!SharedComPort().isOpen());
        QCOMPARE(pty.readAll(), QByteArray());
        QVERIFY(env.prompt().messages.isEmpty());

        currentSession->DisplayModel.clear();
        currentSession->DisplayPort.clear();
        // Empty model and port strings fail in the same way.
        QVERIFY(!ShowOnCustomerDisplay(DisplayTotal, 1));
    }
};

QTEST_MAIN(tst_CustomerDisplay)
#include "tst_customerdisplay.moc"
