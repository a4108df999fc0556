#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// One serial port of a counter device (display, drawer, scale). Opening and writing are
// synchronous, because the callers send a few bytes and go on; received bytes arrive by
// signal. Failures come back as return values, with the reason in errorString() and the
// signal errorOccurred().
class ComPort : public QObject
{
    Q_OBJECT
public:
    struct Line
    {
        int baud = 9600;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
        QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
        // Raise DTR and RTS after opening (scales that take their power or their "send" from
        // them); a line without modem signals (a pseudo-terminal) just goes without.
        bool raiseDtrRts = false;
        bool operator==(const Line &) const = default;
    };

    explicit ComPort(QObject *parent = nullptr);
    ~ComPort() override;

    // Opens a device path ("/dev/ttyUSB0") with 8N1 at `baud`, or with the given line.
    // Opening the device that is already open with the same line succeeds at once; another
    // device or line closes the open one first.
    bool open(const QString &device, int baud);
    bool open(const QString &device, const Line &line);
    // Opens serial port `number` (1 for COM1) through the port settings.
    bool openNumber(int number, int baud);

    bool isOpen() const;
    QString device() const { return m_device; }
    Line line() const { return m_line; }

    // Writes the bytes and waits until they have left; false when the port is closed or
    // the write fails.
    bool write(const QByteArray &bytes);
    void close();

    QString errorString() const { return m_error; }

signals:
    void received(const QByteArray &bytes);
    void errorOccurred(const QString &text);

private:
    bool fail(const QString &text);
    void readAvailable();

    QSerialPort *m_port = nullptr;
    QString m_device;
    Line m_line;
    QString m_error;
};

// The shared port of the customer display, with the three operations the display routines
// were written against: open (port number, baud), send, release. One port is open at a time.
ComPort &SharedComPort();
bool com_init(int port, int baud);
bool com_send(const QByteArray &bytes);
void com_rest();
