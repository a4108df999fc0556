// The HTTP client module: the SMS gateway's posts on Qt's network access manager. Loaded by
// makeHttpClient() (src/sms/httpclientmodule.cpp) when the first gateway is made.
#include "httpclient.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace {

// Redirects are followed here, one request after the other, never by the manager: its own
// following of a POST's redirect on a connection kept alive now and then sends the first
// request again on the old connection and ends the followed one with "Unknown error".
constexpr int maxRedirects = 5;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

class NetworkPost final : public HttpPost
{
public:
    NetworkPost(QNetworkAccessManager &net, const QNetworkRequest &request, const QByteArray &body,
                Handlers handlers)
        : m_net(net)
        , m_request(request)
        , m_body(body)
        , m_handlers(std::move(handlers))
    {
        watch(m_net.post(m_request, m_body));
    }

    ~NetworkPost() override
    {
        *m_alive = false;
        unwatch();
        // An unfinished reply stays with its manager, which ends it when it goes.
        if (m_reply && m_finished)
            m_reply->deleteLater();
    }

    QUrl url() const override { return m_request.url(); }

    void abort() override
    {
        m_aborted = true;
        if (m_reply && !m_reply->isFinished())
            m_reply->abort();
    }

    void followRedirect() override
    {
        if (!m_deciding || m_aborted)
            return;
        m_deciding = false;
        m_followed = true;
        ++m_redirects;
        QNetworkReply *previous = m_reply;
        unwatch();
        previous->deleteLater();
        m_request.setUrl(m_target);
        // As browsers do: 303, and 301 or 302 after a POST, go on with a GET; 307 and 308
        // repeat the POST with its form.
        const int status = previous->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 301 || status == 302 || status == 303) {
            m_body.clear();
            m_request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
            m_request.setRawHeader("Content-Type", QByteArray());
            watch(m_net.get(m_request));
        } else {
            watch(m_net.post(m_request, m_body));
        }
    }

    Failure failure() const override
    {
        if (m_aborted)
            return Failure::Aborted;
        if (!m_reply)
            return Failure::Other;
        const QNetworkReply::NetworkError e = m_reply->error();
        switch (e) {
        case QNetworkReply::NoError:
            return Failure::None;
        case QNetworkReply::OperationCanceledError:
            return Failure::Aborted;
        case QNetworkReply::ConnectionRefusedError:
            return Failure::ConnectionRefused;
        case QNetworkReply::HostNotFoundError:
            return Failure::HostNotFound;
        case QNetworkReply::TimeoutError:
            return Failure::TimedOut;
        default:
            return e >= QNetworkReply::ProtocolUnknownError ? Failure::ServerOrProtocol
                                                            : Failure::Other;
        }
    }

    // The network layer's words and the name of its error code, which say what went wrong
    // also where the words are only "Unknown error".
    QString errorText() const override
    {
        if (!m_reply)
            return {};
        const char *code
            = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_reply->error());
        const QString text = m_reply->errorString();
        return code ? text + QStringLiteral("（%1）").arg(QLatin1String(code)) : text;
    }

    int httpStatus() const override
    {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }

    QString reasonPhrase() const override
    {
        return m_reply
            ? m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
            : QString();
    }

    QByteArray header(const QByteArray &name) const override
    {
        return m_reply ? m_reply->rawHeader(name) : QByteArray();
    }

    QByteArray body() override { return m_reply ? m_reply->readAll() : QByteArray(); }

private:
    void watch(QNetworkReply *reply)
    {
        m_reply = reply;
        // Each handler is copied before it is called: it may destroy this post.
        const auto progressed = [this] {
            if (auto h = m_handlers.progressed)
                h();
        };
        m_connections << QObject::connect(reply, &QNetworkReply::uploadProgress, progressed)
                      << QObject::connect(reply, &QNetworkReply::downloadProgress, progressed)
                      << QObject::connect(reply, &QNetworkReply::finished, [this] { ended(); });
    }

    void unwatch()
    {
        for (const auto &c : std::as_const(m_connections))
            QObject::disconnect(c);
        m_connections.clear();
    }

    void ended()
    {
        const QUrl location
            = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!m_aborted && m_reply->error() == QNetworkReply::NoError && isRedirect(httpStatus())
            && location.isValid() && m_redirects < maxRedirects) {
            // The owner answers with followRedirect() or abort().
            m_target = m_request.url().resolved(location);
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
        m_finished = true;
        if (auto h = m_handlers.finished)
            h();
    }

    QNetworkAccessManager &m_net;
    QNetworkRequest m_request;
    QByteArray m_body;
    Handlers m_handlers;
    QPointer<QNetworkReply> m_reply;
    QList<QMetaObject::Connection> m_connections;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QUrl m_target;
    int m_redirects = 0;
    bool m_deciding = false;
    bool m_followed = false;
    bool m_aborted = false;
    bool m_finished = false;
};

class NetworkClient final : public HttpClient
{
public:
    std::unique_ptr<HttpPost> post(const QUrl &url, const HttpHeaders &headers,
                                   const QByteArray &body, HttpPost::Handlers handlers) override
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        return std::make_unique<NetworkPost>(m_net, request, body, std::move(handlers));
    }

private:
    QNetworkAccessManager m_net;
};

} // namespace

extern "C" Q_DECL_EXPORT HttpClient *brelno_create_http_client()
{
    return new NetworkClient;
}
