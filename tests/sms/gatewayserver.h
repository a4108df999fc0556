#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <sys/socket.h>

// A small HTTP/1.1 server on 127.0.0.1 that stands in for the SMS gateway: it records each
// request (method, path, headers, raw body) and answers from a script, over TLS when made
// with a TLS configuration.
class GatewayServer : public QObject
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        QByteArray header(const char *name) const
        {
            return headers.value(QByteArray(name).toLower());
        }
        // The form field's value, decoded.
        QString field(const QString &name) const
        {
            for (const QByteArray &pair : body.split('&')) {
                const qsizetype eq = pair.indexOf('=');
                if (QString::fromUtf8(pair.left(eq)) != name)
                    continue;
                QByteArray v = pair.mid(eq + 1);
                v.replace('+', ' ');
                return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
            }
            return {};
        }
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // wait before answering
        bool close = false; // the server closes the connection once it has answered
        // Written as it is in place of the answer made from the fields above.
        std::optional<QByteArray> raw;
        bool reset = false; // the connection is reset instead of answered
        // 0 or more: `raw` is written one byte at a time, this many milliseconds apart (0: one
        // byte each turn of the event loop), as a slow or dripping server sends it.
        int dripMs = -1;
        // After `raw`, these bytes are dripped over and over until the client goes.
        QByteArray dripEndless;
        // A generated body of this many bytes, written as fast as the client takes it.
        qint64 streamed = 0;
        enum class Framing { Length, Chunked, UntilClose };
        Framing framing = Framing::Length;
    };
    using Script = std::function<Reply(const Request &)>;

    explicit GatewayServer(const QSslConfiguration &tls = {})
    {
        if (tls.isNull()) {
            m_server = std::make_unique<QTcpServer>();
        } else {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(tls);
            m_server = std::move(server);
            m_scheme = QStringLiteral("https");
        }
        connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *s = m_server->nextPendingConnection())
                serve(s);
        });
        m_server->listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server->serverPort(); }
    QString address() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/service.asmx/").arg(m_scheme).arg(port());
    }
    // Answers every request; by default 200 with an empty body.
    void setScript(Script script) { m_script = std::move(script); }
    // Answers every request the same.
    void answerAlways(const Reply &reply)
    {
        setScript([reply](const Request &) { return reply; });
    }
    QList<Request> requests;
    qint64 streamedBytes = 0; // of generated bodies, handed to the connections

    static Reply text(const QByteArray &body, int status = 200)
    {
        Reply r;
        r.status = status;
        r.body = body;
        return r;
    }

    // `bytes` written as they are, a byte at a time `dripMs` apart when that is 0 or more.
    static Reply written(const QByteArray &bytes, int dripMs = -1)
    {
        Reply r;
        r.raw = bytes;
        r.dripMs = dripMs;
        return r;
    }

    // Sends accepted, the content check finding nothing.
    static Reply acceptAll(const Request &req)
    {
        return text(req.path.endsWith("SendMessageStr") ? "State:1" : "");
    }
    // The requests of one gateway method ("SendMessageStr").
    QList<Request> requestsTo(const char *method) const
    {
        QList<Request> found;
        for (const auto &r : requests)
            if (r.path.endsWith(method))
                found << r;
        return found;
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Request req;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                req.method = first.value(0);
                req.path = first.value(1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const qsizetype colon = lines[i].indexOf(':');
                    if (colon > 0)
                        req.headers.insert(lines[i].left(colon).trimmed().toLower(),
                            lines[i].mid(colon + 1).trimmed());
                }
                const qsizetype length = req.header("content-length").toLongLong();
                if (buffer->size() < end + 4 + length)
                    return;
                req.body = buffer->mid(end + 4, length);
                buffer->remove(0, end + 4 + length);
                requests << req;
                const Reply reply = m_script ? m_script(req) : Reply {};
                QPointer<QTcpSocket> s(socket);
                auto answer = [this, s, reply] {
                    if (!s)
                        return;
                    if (reply.reset) {
                        // No lingering: closing sends a reset, not an orderly end.
                        const linger now { 1, 0 };
                        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                            sizeof now);
                        s->abort();
                        return;
                    }
                    if (reply.streamed > 0) {
                        stream(s, reply);
                        return;
                    }
                    if (reply.raw && reply.dripMs >= 0) {
                        drip(s, reply);
                        return;
                    }
                    if (reply.raw) {
                        s->write(*reply.raw);
                        if (reply.close)
                            s->disconnectFromHost();
                        return;
                    }
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " "
                        + (reply.status == 200        ? "OK"
                                : reply.status == 404 ? "Not Found"
                                : reply.status == 500 ? "Internal Server Error"
                                                      : "Moved")
                        + "\r\n";
                    for (const auto &h : reply.headers)
                        out += h.first + ": " + h.second + "\r\n";
                    if (reply.close)
                        out += "Connection: close\r\n";
                    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
                    out += reply.body;
                    s->write(out);
                    if (reply.close)
                        s->disconnectFromHost();
                };
                if (reply.delayMs > 0)
                    QTimer::singleShot(reply.delayMs, socket, answer);
                else
                    answer();
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void drip(QTcpSocket *socket, const Reply &reply)
    {
        // Each byte on its own, not gathered with the next ones.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *timer = new QTimer(socket);
        timer->setInterval(reply.dripMs);
        const QByteArray bytes = *reply.raw;
        const QByteArray endless = reply.dripEndless;
        const bool close = reply.close;
        auto next = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, endless, close, next] {
            const qsizetype i = (*next)++;
            if (i < bytes.size() || !endless.isEmpty()) {
                socket->write(i < bytes.size()
                        ? bytes.mid(i, 1)
                        : endless.mid((i - bytes.size()) % endless.size(), 1));
                socket->flush();
                return;
            }
            timer->stop();
            if (close)
                socket->disconnectFromHost();
        });
        timer->start();
    }

    // A body made as it goes, so that a huge one takes no memory here: a little more is written
    // each time the connection has taken what it had.
    void stream(QTcpSocket *socket, const Reply &reply)
    {
        using Framing = Reply::Framing;
        QByteArray head = "HTTP/1.1 200 OK\r\n";
        if (reply.framing == Framing::Length)
            head += "Content-Length: " + QByteArray::number(reply.streamed) + "\r\n";
        else if (reply.framing == Framing::Chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Connection: close\r\n";
        socket->write(head + "\r\n");
        auto left = std::make_shared<qint64>(reply.streamed);
        QPointer<QTcpSocket> s(socket);
        const Framing framing = reply.framing;
        auto more = [this, s, left, framing] {
            static const QByteArray piece(64 * 1024, 'x');
            while (s && s->state() == QAbstractSocket::ConnectedState && *left > 0
                && s->bytesToWrite() < 4 * piece.size()) {
                const QByteArray bytes = piece.left(qMin<qint64>(*left, piece.size()));
                s->write(framing == Framing::Chunked
                        ? QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n"
                        : bytes);
                *left -= bytes.size();
                streamedBytes += bytes.size();
                if (*left > 0)
                    continue;
                if (framing == Framing::Chunked)
                    s->write("0\r\n\r\n");
                else if (framing == Framing::UntilClose)
                    s->disconnectFromHost();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    std::unique_ptr<QTcpServer> m_server;
    QString m_scheme = QStringLiteral("http");
    Script m_script;
};
