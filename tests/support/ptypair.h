#pragma once

// A real pseudo-terminal pair: the program opens the slave by name as its serial port, the
// test reads what arrived on the master side.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// Bytes written as hex pairs, blanks allowed between them: hex("1B 70 07").
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

class PtyPair
{
public:
    PtyPair()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const char *name = ptsname(m_master);
        if (!name)
            return;
        m_slaveName = QString::fromLocal8Bit(name);
        // Held open by the test: the terminal and its line settings live on between the
        // program's opens and closes, and the master never reads a hang-up.
        m_slave = ::open(name, O_RDWR | O_NOCTTY);
    }
    ~PtyPair()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return m_master >= 0 && m_slave >= 0; }
    QString slaveName() const { return m_slaveName; }

    // Reads until `count` bytes have come or `ms` have passed.
    QByteArray read(int count, int ms = 3000)
    {
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < count && timer.elapsed() < ms) {
            pollfd p { m_master, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, int(n));
        }
        return got;
    }
    // Whatever arrives within `ms`.
    QByteArray readAll(int ms = 300) { return read(1 << 20, ms); }

    // What the program writes on the master side arrives at the program's port.
    bool send(const QByteArray &bytes)
    {
        return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // The line speed the program set on the slave (B9600 and so on).
    speed_t speed() const
    {
        termios t {};
        if (tcgetattr(m_slave, &t) != 0)
            return 0;
        return cfgetospeed(&t);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slaveName;
};
