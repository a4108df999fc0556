// The HTTP client module: the SMS gateway's posts, written over a TCP (or TLS) socket of their
// own. Loaded by makeHttpClient() (src/sms/httpclientmodule.cpp) when the first gateway is made.
//
// Not Qt's network access manager: it sends a request again, on a new connection, when the
// first connection closes before the answer, and a gateway may then deliver and charge a send
// twice; and it reads a reply whole before its owner can refuse it. Here each request goes out
// once on a connection that is dropped when the answer is in (a read-only request may go out
// once more when its connection breaks before any answer), and the reply is read as it arrives,
// never more of it than the post's limit.
#include "httpclient.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Redirects are offered to the post's owner and followed here, one request after the other.
constexpr int maxRedirects = 5;
// The status line and the headers together; a gateway sends a few hundred bytes of them.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// One line of a chunked body's framing (the size and its extensions).
constexpr qsizetype maxChunkLineBytes = 4096;
// Hex digits of a chunk size, leading zeros aside: 15 of them fit a qint64.
constexpr qsizetype maxChunkSizeDigits = 15;
// Bytes taken from the socket at a time, and the most the socket holds unread.
constexpr qint64 readChunkBytes = 16 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An HTTP/1.1 response read as it arrives, holding no more than its limits.
class ResponseReader
{
public:
    enum class State { Head, Body, Complete, Malformed, TooLarge };

    explicit ResponseReader(qsizetype maxBody = 0)
        : m_maxBody(maxBody)
    {
    }

    State state() const { return m_state; }
    bool started() const { return m_started; }
    int status() const { return m_status; }
    const QByteArray &reason() const { return m_reason; }
    const QByteArray &body() const { return m_body; }

    // The values of a header, joined by ", " when it came more than once.
    QByteArray header(const QByteArray &name) const
    {
        const QByteArray key = name.toLower();
        QByteArray value;
        for (const auto &[n, v] : m_headers) {
            if (n != key)
                continue;
            if (!value.isEmpty())
                value += ", ";
            value += v;
        }
        return value;
    }

    State take(const QByteArray &data)
    {
        m_started = m_started || !data.isEmpty();
        qsizetype pos = 0;
        while (pos < data.size() && (m_state == State::Head || m_state == State::Body)) {
            if (m_state == State::Head || (m_framing == Framing::Chunked && m_step != Step::Data))
                pos = takeLine(data, pos);
            else
                pos = takeBody(data, pos);
        }
        return m_state;
    }

    // The connection closed: that ends a body that runs until the close.
    State closed()
    {
        if (m_state == State::Body && m_framing == Framing::UntilClose)
            m_state = State::Complete;
        return m_state;
    }

private:
    enum class Framing { Length, Chunked, UntilClose };
    enum class Step { Size, Data, DataEnd, Trailer };

    qsizetype takeLine(const QByteArray &data, qsizetype pos)
    {
        const qsizetype newline = data.indexOf('\n', pos);
        const qsizetype end = newline < 0 ? data.size() : newline + 1;
        m_line.append(data.constData() + pos, end - pos);
        if (m_state == State::Head) {
            m_headBytes += end - pos;
            if (m_headBytes > maxHeadBytes) {
                m_state = State::TooLarge;
                return end;
            }
        } else {
            // A chunked body's framing (sizes, extensions, line ends, trailers) counts against
            // the body's limit with its data: a body cut into one-byte chunks with long
            // extensions is as large as it is on the wire.
            m_framingBytes += end - pos;
            if (bodyBytes() > m_maxBody) {
                m_state = State::TooLarge;
                return end;
            }
            if (m_step != Step::Trailer && m_line.size() > maxChunkLineBytes) {
                m_state = State::Malformed;
                return end;
            }
        }
        if (newline < 0)
            return end;
        QByteArray line = std::exchange(m_line, QByteArray());
        line.chop(line.endsWith("\r\n") ? 2 : 1);
        if (m_state == State::Head)
            headLine(line);
        else
            chunkLine(line);
        return end;
    }

    void headLine(const QByteArray &line)
    {
        if (!m_statusRead) {
            if (line.isEmpty())
                return; // a stray line break before the status line
            // "HTTP/1.1 200 OK"
            const qsizetype space = line.indexOf(' ');
            bool ok = false;
            const int status = line.mid(space + 1, 3).toInt(&ok);
            if (!line.startsWith("HTTP/1.") || space < 0 || !ok || status < 100 || status > 999
                || (line.size() > space + 4 && line.at(space + 4) != ' ')) {
                m_state = State::Malformed;
                return;
            }
            m_status = status;
            m_reason = line.mid(space + 5).trimmed();
            m_statusRead = true;
            return;
        }
        if (!line.isEmpty()) {
            if ((line.startsWith(' ') || line.startsWith('\t')) && !m_headers.isEmpty()) {
                m_headers.last().second += ' ' + line.trimmed();
                return;
            }
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                m_state = State::Malformed;
                return;
            }
            m_headers.append(
                { line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed() });
            return;
        }
        if (m_status < 200) {
            // An interim answer ("100 Continue"): the real one follows.
            m_statusRead = false;
            m_headers.clear();
            return;
        }
        startBody();
    }

    void startBody()
    {
        m_state = State::Body;
        if (m_status == 204 || m_status == 304) {
            m_state = State::Complete;
            return;
        }
        const QByteArray coding = header("transfer-encoding");
        if (!coding.isEmpty()) {
            const bool chunked = coding.split(',').last().trimmed().toLower() == "chunked";
            m_framing = chunked ? Framing::Chunked : Framing::UntilClose;
            m_step = Step::Size;
            return;
        }
        const QByteArray length = header("content-length");
        if (length.isEmpty()) {
            m_framing = Framing::UntilClose;
            return;
        }
        // A length sent twice must say the same both times.
        qint64 size = -1;
        for (const QByteArray &part : length.split(',')) {
            bool ok = false;
            const qint64 n = part.trimmed().toLongLong(&ok);
            if (!ok || n < 0 || (size >= 0 && n != size)) {
                m_state = State::Malformed;
                return;
            }
            size = n;
        }
        m_framing = Framing::Length;
        m_remaining = size;
        if (size == 0)
            m_state = State::Complete;
    }

    void chunkLine(const QByteArray &line)
    {
        switch (m_step) {
        case Step::Size: {
            const qsizetype semicolon = line.indexOf(';');
            const qint64 size = chunkSize((semicolon < 0 ? line : line.left(semicolon)).trimmed());
            if (size < 0) {
                m_state = State::Malformed;
                return;
            }
            m_remaining = size;
            m_step = size == 0 ? Step::Trailer : Step::Data;
            return;
        }
        case Step::DataEnd:
            if (!line.isEmpty())
                m_state = State::Malformed;
            m_step = Step::Size;
            return;
        case Step::Trailer:
            if (line.isEmpty())
                m_state = State::Complete;
            return;
        case Step::Data:
            return;
        }
    }

    // Hex digits only: no sign, no "0x", nothing past what a qint64 holds; -1 otherwise.
    static qint64 chunkSize(const QByteArray &digits)
    {
        qsizetype first = 0;
        while (first < digits.size() - 1 && digits.at(first) == '0')
            ++first;
        if (digits.isEmpty() || digits.size() - first > maxChunkSizeDigits)
            return -1;
        qint64 size = 0;
        for (qsizetype i = first; i < digits.size(); ++i) {
            const char c = digits.at(i);
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0)
                return -1;
            size = size * 16 + digit;
        }
        return size;
    }

    // The body as it came over the connection, its chunks' framing included.
    qint64 bodyBytes() const { return m_body.size() + m_framingBytes; }

    qsizetype takeBody(const QByteArray &data, qsizetype pos)
    {
        qint64 n = data.size() - pos;
        if (m_framing != Framing::UntilClose)
            n = qMin(n, m_remaining);
        // Stop at the limit, before the body takes the memory.
        if (bodyBytes() + n > m_maxBody) {
            m_state = State::TooLarge;
            return data.size();
        }
        m_body.append(data.constData() + pos, n);
        if (m_framing != Framing::UntilClose) {
            m_remaining -= n;
            if (m_remaining == 0) {
                if (m_framing == Framing::Length)
                    m_state = State::Complete;
                else
                    m_step = Step::DataEnd;
            }
        }
        return pos + n;
    }

    qsizetype m_maxBody;
    State m_state = State::Head;
    bool m_started = false;
    bool m_statusRead = false;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers; // lower-case names
    QByteArray m_line; // a line not yet ended
    qsizetype m_headBytes = 0;
    qint64 m_framingBytes = 0;
    Framing m_framing = Framing::UntilClose;
    Step m_step = Step::Size;
    qint64 m_remaining = 0;
    QByteArray m_body;
};

// What went wrong with a certificate the connection refused, and what the shop can do.
QString certificateText(const QList<QSslError> &errors)
{
    const auto any = [&errors](std::initializer_list<QSslError::SslError> codes) {
        return std::any_of(errors.begin(), errors.end(), [codes](const QSslError &e) {
            return std::find(codes.begin(), codes.end(), e.error()) != codes.end();
        });
    };
    QString what;
    if (any({ QSslError::CertificateExpired, QSslError::CertificateNotYetValid,
            QSslError::InvalidNotBeforeField, QSslError::InvalidNotAfterField }))
        what = QStringLiteral("服务器的证书已过期或还没有生效");
    else if (any({ QSslError::HostNameMismatch }))
        what = QStringLiteral("服务器的证书不是发给这个地址的");
    else if (any({ QSslError::CertificateRevoked, QSslError::CertificateBlacklisted }))
        what = QStringLiteral("服务器的证书已被吊销");
    else if (!errors.isEmpty())
        what = QStringLiteral("服务器的证书不受信任");
    else
        what = QStringLiteral("服务器不接受安全连接的请求");
    return QStringLiteral("无法建立安全连接（https），%1。请检查网关地址是否填写正确，"
                          "这台电脑的日期和时间是否准确；如果都没有问题，请联系短信网关的提供商")
        .arg(what);
}

// The socket's failure in the user's words. Qt's own texts are English where its translation
// is missing, and some are no more than "Unknown error".
QString socketErrorText(const QAbstractSocket &socket, QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("服务器关闭了连接");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("没有使用网络的权限");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("系统资源不足，无法建立网络连接");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("网络操作超时");
    case QAbstractSocket::DatagramTooLargeError:
        return QStringLiteral("数据包太大");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("网络出错，请检查网线和网络设置");
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("本机的网络地址已被占用");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("本机没有这个网络地址");
    case QAbstractSocket::UnsupportedSocketOperationError:
        return QStringLiteral("这台电脑不支持这种网络连接（例如IPv6）");
    case QAbstractSocket::UnfinishedSocketOperationError:
        return QStringLiteral("上一个网络操作还没有完成");
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QStringLiteral("代理服务器要求登录");
    case QAbstractSocket::SslHandshakeFailedError: {
        const auto *tls = qobject_cast<const QSslSocket *>(&socket);
        return certificateText(tls ? tls->sslHandshakeErrors() : QList<QSslError>());
    }
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QStringLiteral("代理服务器拒绝了连接");
    case QAbstractSocket::ProxyConnectionClosedError:
        return QStringLiteral("代理服务器关闭了连接");
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QStringLiteral("代理服务器没有回应，已超时");
    case QAbstractSocket::ProxyNotFoundError:
        return QStringLiteral("找不到代理服务器");
    case QAbstractSocket::ProxyProtocolError:
        return QStringLiteral("代理服务器的回复无法读取");
    case QAbstractSocket::OperationError:
        return QStringLiteral("网络连接不在可以进行这个操作的状态");
    case QAbstractSocket::SslInternalError:
        return QStringLiteral("安全连接（https）的程序库出错");
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("安全连接（https）的证书或密钥无效");
    case QAbstractSocket::TemporaryError:
        return QStringLiteral("网络暂时出错，请稍后再试");
    case QAbstractSocket::UnknownSocketError:
        break;
    }
    return QStringLiteral("未知的网络错误");
}

class SocketPost final : public HttpPost
{
public:
    SocketPost(const QUrl &url, const HttpHeaders &headers, const QByteArray &body,
        const HttpPostOptions &options, Handlers handlers)
        : m_url(url)
        , m_headers(headers)
        , m_body(body)
        , m_options(options)
        , m_handlers(std::move(handlers))
    {
        send();
    }

    ~SocketPost() override
    {
        *m_alive = false;
        drop();
    }

    QUrl url() const override { return m_url; }

    void abort() override
    {
        // An answer already in stays; only the owner's decision on a redirect can refuse it.
        if (m_ended && !m_deciding)
            return;
        m_aborted = true;
        end(Failure::Aborted);
    }

    void followRedirect() override
    {
        if (!m_deciding || m_aborted)
            return;
        m_deciding = false;
        m_followed = true;
        ++m_redirects;
        m_url = m_target;
        // As browsers do: 303, and 301 or 302 after a POST, go on with a GET; 307 and 308
        // repeat the POST with its form.
        const int status = m_reply.status();
        if (status == 301 || status == 302 || status == 303) {
            m_method = "GET";
            m_body.clear();
            m_headers.removeIf([](const auto &h) {
                return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
        m_retries = 0;
        send();
    }

    Failure failure() const override { return m_aborted ? Failure::Aborted : m_failure; }
    QString errorText() const override { return m_error; }
    int httpStatus() const override { return m_reply.status(); }
    QByteArray reasonPhrase() const override { return m_reply.reason(); }
    QByteArray header(const QByteArray &name) const override { return m_reply.header(name); }
    QByteArray body() override { return m_reply.body(); }
    bool requestSent() const override { return m_sent; }

private:
    // Opens a connection of this request's own and writes the request once it is up.
    void send()
    {
        m_ended = false;
        m_failure = Failure::None;
        m_error.clear();
        m_reply = ResponseReader(m_options.maxBodyBytes);
        m_sent = false;
        m_written = 0;

        const QString scheme = m_url.scheme().toLower();
        const bool tls = scheme == QLatin1String("https");
        if (!tls && scheme != QLatin1String("http")) {
            end(Failure::ServerOrProtocol,
                QStringLiteral("不支持的网址协议“%1”，网关地址应以http://或https://开头")
                    .arg(m_url.scheme()));
            return;
        }
        const QString host = m_url.host(QUrl::FullyEncoded);
        const quint16 defaultPort = tls ? 443 : 80;
        const auto port = quint16(m_url.port(defaultPort));
        m_request = requestBytes(host, port == defaultPort ? -1 : port);

        QTcpSocket *socket = tls ? new QSslSocket : new QTcpSocket;
        m_socket = socket;
        socket->setReadBufferSize(readChunkBytes);
        QObject::connect(
            socket, &QIODevice::bytesWritten, &m_context, [this](qint64 bytes) { written(bytes); });
        QObject::connect(socket, &QIODevice::readyRead, &m_context, [this] { readReply(); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &m_context,
            [this](QAbstractSocket::SocketError e) { broken(e); });
        QObject::connect(socket, &QAbstractSocket::disconnected, &m_context,
            [this] { broken(QAbstractSocket::RemoteHostClosedError); });
        const auto write = [this] {
            if (m_socket)
                m_socket->write(m_request);
        };
        if (tls) {
            auto *ssl = static_cast<QSslSocket *>(socket);
            QObject::connect(ssl, &QSslSocket::encrypted, &m_context, write);
            ssl->connectToHostEncrypted(host, port);
        } else {
            QObject::connect(socket, &QAbstractSocket::connected, &m_context, write);
            socket->connectToHost(host, port);
        }
    }

    QByteArray requestBytes(QString host, int port) const
    {
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        QByteArray target
            = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty())
            target = "/";
        QByteArray r = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host.toLatin1();
        if (port >= 0)
            r += ':' + QByteArray::number(port);
        r += "\r\n";
        for (const auto &[name, value] : m_headers)
            r += name + ": " + value + "\r\n";
        if (m_method == "POST")
            r += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        return r + "\r\n" + m_body;
    }

    void written(qint64 bytes)
    {
        m_written += bytes;
        if (m_written >= m_request.size())
            m_sent = true;
        progressed();
    }

    void readReply()
    {
        bool read = false;
        while (m_socket && !m_ended && m_socket->bytesAvailable() > 0) {
            const QByteArray data = m_socket->read(readChunkBytes);
            if (data.isEmpty())
                break;
            read = true;
            switch (m_reply.take(data)) {
            case ResponseReader::State::Complete:
                end(Failure::None);
                break;
            case ResponseReader::State::TooLarge:
                // Nothing more is read: the connection goes, and the rest of the reply with it.
                end(Failure::TooLarge);
                break;
            case ResponseReader::State::Malformed:
                end(Failure::ServerOrProtocol, QStringLiteral("回复不是HTTP格式"));
                break;
            default:
                break;
            }
        }
        if (read)
            progressed();
    }

    void broken(QAbstractSocket::SocketError error)
    {
        if (m_ended || !m_socket)
            return;
        // What came before the close is read first: a reply that runs until the close ends
        // with it.
        const std::shared_ptr<bool> alive = m_alive;
        readReply();
        if (!*alive || m_ended)
            return;
        if (m_reply.closed() == ResponseReader::State::Complete) {
            end(Failure::None);
            return;
        }
        const QString text = socketErrorText(*m_socket, error);
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            end(Failure::ConnectionRefused, text);
            return;
        case QAbstractSocket::HostNotFoundError:
            end(Failure::HostNotFound, text);
            return;
        case QAbstractSocket::SocketTimeoutError:
            end(Failure::TimedOut, text);
            return;
        default:
            break;
        }
        // The server closed the connection before answering: a request that only reads goes
        // out once more.
        if (error == QAbstractSocket::RemoteHostClosedError && m_options.repeatable
            && !m_reply.started() && m_retries < 1) {
            ++m_retries;
            drop();
            send();
            return;
        }
        end(Failure::Other,
            m_reply.started() ? QStringLiteral("回复没有收完，连接就断开了：") + text : text);
    }

    void progressed()
    {
        if (auto h = m_handlers.progressed)
            h();
    }

    // The post ends: the connection goes at once, the owner hears of it from the event loop.
    void end(Failure failure, const QString &text = {})
    {
        if (m_ended)
            return;
        m_ended = true;
        m_failure = failure;
        m_error = text;
        drop();
        QMetaObject::invokeMethod(
            &m_context, [this] { delivered(); }, Qt::QueuedConnection);
    }

    void drop()
    {
        if (!m_socket)
            return;
        QObject::disconnect(m_socket, nullptr, &m_context, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }

    void delivered()
    {
        const QUrl location = QUrl::fromEncoded(m_reply.header("location"));
        if (!m_aborted && m_failure == Failure::None && isRedirect(m_reply.status())
            && location.isValid() && !location.isEmpty() && m_redirects < maxRedirects) {
            // The owner answers with followRedirect() or abort().
            m_target = m_url.resolved(location);
            m_deciding = true;
            m_followed = false;
            const std::shared_ptr<bool> alive = m_alive;
            if (auto h = m_handlers.redirected)
                h(m_target);
            if (!*alive)
                return;
            m_deciding = false;
            if (m_followed)
                return;
        }
        if (auto h = m_handlers.finished)
            h();
    }

    QUrl m_url;
    QByteArray m_method = "POST";
    HttpHeaders m_headers;
    QByteArray m_body;
    HttpPostOptions m_options;
    Handlers m_handlers;
    // Receives the socket's signals and the queued end: both die with the post.
    QObject m_context;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    ResponseReader m_reply;
    qint64 m_written = 0;
    bool m_sent = false;
    int m_retries = 0;
    bool m_ended = false;
    Failure m_failure = Failure::None;
    QString m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QUrl m_target;
    int m_redirects = 0;
    bool m_deciding = false;
    bool m_followed = false;
    bool m_aborted = false;
};

class SocketClient final : public HttpClient
{
public:
    std::unique_ptr<HttpPost> post(const QUrl &url, const HttpHeaders &headers,
        const QByteArray &body, const HttpPostOptions &options,
        HttpPost::Handlers handlers) override
    {
        return std::make_unique<SocketPost>(url, headers, body, options, std::move(handlers));
    }
};

} // namespace

extern "C" Q_DECL_EXPORT HttpClient *brelno_create_http_client()
{
    return new SocketClient;
}
