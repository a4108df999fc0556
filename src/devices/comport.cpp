/*
 * Wraps a QSerialPort behind synchronous open and write calls that report failure as false, with a
 * stored reason, a warning and a signal. A port stays open until close(), the destructor, or a
 * resource error on an open port; incoming bytes go out through received(). open() reuses the open
 * port when device and line settings match, and otherwise closes and reopens it. SharedComPort
 * gives one lazily created instance owned by the application object, and com_init, com_send and
 * com_rest are thin calls on it.
 */
#include "comport.h"

#include "deviceports.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>

// Which device was opened at which speed and when it was let go: what a shop's "the drawer
// does not open" call needs first.
Q_LOGGING_CATEGORY(lcPorts, "brelno.devices.ports")

ComPort::ComPort(QObject *parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
    // readyRead arrives through the event loop, so received() fires only once the caller returns
    // to it.
    connect(m_port, &QSerialPort::readyRead, this, &ComPort::readAvailable);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // Errors of an open port (device unplugged) come here; open/write report their own.
        if (e == QSerialPort::ResourceError && m_port->isOpen()) {
            fail(QStringLiteral("串口 %1 出错：%2").arg(m_device, m_port->errorString()));
            close();
        }
    });
}

ComPort::~ComPort()
{
    close();
}

bool ComPort::fail(const QString &text)
{
    m_error = text;
    qWarning().noquote() << text;
    emit errorOccurred(text);
    return false;
}

bool ComPort::isOpen() const
{
    return m_port->isOpen();
}

bool ComPort::open(const QString &device, int baud)
{
    Line line;
    line.baud = baud;
    return open(device, line);
}

bool ComPort::open(const QString &device, const Line &line)
{
    // m_device is set only after a full successful open, so a failed attempt never matches here.
    if (m_port->isOpen() && device == m_device && line == m_line)
        return true;
    close();
    m_error.clear();
    if (device.isEmpty())
        return fail(QStringLiteral("没有指定串口"));
    if (line.baud <= 0)
        return fail(QStringLiteral("波特率设定有误：%1").arg(line.baud));

    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite))
        return fail(QStringLiteral("串口 %1 打开失败：%2").arg(device, m_port->errorString()));
    const bool set = m_port->setBaudRate(line.baud) && m_port->setDataBits(line.dataBits)
        && m_port->setParity(line.parity) && m_port->setStopBits(line.stopBits)
        && m_port->setFlowControl(line.flowControl);
    // Any refused setting closes the port again, so a half-configured port never stays open.
    if (!set) {
        const QString why = m_port->errorString();
        m_port->close();
        return fail(QStringLiteral("串口 %1 设置失败：%2").arg(device, why));
    }
    if (line.raiseDtrRts) {
        if (!m_port->setDataTerminalReady(true) || !m_port->setRequestToSend(true))
            qCInfo(lcPorts).noquote() << QStringLiteral("%1 has no modem signals").arg(device);
        // A refused DTR or RTS is only logged, and clearing the error keeps it from being taken
        // for a fault of the open port.
        m_port->clearError();
    }
    m_device = device;
    m_line = line;
    qCInfo(lcPorts).noquote() << QStringLiteral("opened %1 at %2 baud").arg(device).arg(line.baud);
    return true;
}

bool ComPort::openNumber(int number, int baud)
{
    const QString device = DevicePorts::serialDevice(number);
    if (device.isEmpty())
        return fail(QStringLiteral("串口号有误：%1").arg(number));
    return open(device, baud);
}

bool ComPort::write(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return fail(QStringLiteral("串口没有打开"));
    if (bytes.isEmpty())
        return true;
    if (m_port->write(bytes) != bytes.size())
        return fail(QStringLiteral("串口 %1 写入失败：%2").arg(m_device, m_port->errorString()));
    // Waits up to 3000 ms per round until the output buffer is empty; on a timeout whatever is
    // still unsent is dropped.
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(3000)) {
            const QString why = m_port->errorString();
            m_port->clear(QSerialPort::Output);
            return fail(QStringLiteral("串口 %1 写入超时：%2").arg(m_device, why));
        }
    }
    return true;
}

void ComPort::close()
{
    if (m_port->isOpen()) {
        m_port->close();
        qCInfo(lcPorts).noquote() << QStringLiteral("released %1").arg(m_device);
    }
    // Cleared even when nothing was open, so device() is empty after every close.
    m_device.clear();
}

void ComPort::readAvailable()
{
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
}

ComPort &SharedComPort()
{
    // Lives for the run; created on first use, after the application object.
    static ComPort *port = new ComPort(QCoreApplication::instance());
    return *port;
}

bool com_init(int port, int baud)
{
    // Opening another port number closes the one open before, as open() does for any other device.
    return SharedComPort().openNumber(port, baud);
}

bool com_send(const QByteArray &bytes)
{
    return SharedComPort().write(bytes);
}

void com_rest()
{
    SharedComPort().close();
}
