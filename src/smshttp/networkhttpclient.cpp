// The HTTP client module: the SMS gateway's posts on Qt's network access manager. Loaded by
// makeHttpClient() (src/sms/httpclientmodule.cpp) when the first gateway is made.
#include "httpclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

class NetworkPost final : public HttpPost
{
public:
    NetworkPost(QNetworkReply *reply, Handlers handlers)
        : m_reply(reply)
        , m_url(reply->url())
        , m_handlers(std::move(handlers))
    {
        // Each handler is copied before it is called: it may destroy this post.
        const auto progressed = [this] {
            if (auto h = m_handlers.progressed)
                h();
        };
        m_connections << QObject::connect(reply, &QNetworkReply::uploadProgress, progressed)
                      << QObject::connect(reply, &QNetworkReply::downloadProgress, progressed)
                      << QObject::connect(reply, &QNetworkReply::redirected,
                                          [this](const QUrl &target) {
                                              if (auto h = m_handlers.redirected)
                                                  h(target);
                                          })
                      << QObject::connect(reply, &QNetworkReply::finished, [this] {
                             m_finished = true;
                             if (auto h = m_handlers.finished)
                                 h();
                         });
    }

    ~NetworkPost() override
    {
        for (const auto &c : std::as_const(m_connections))
            QObject::disconnect(c);
        // An unfinished reply stays with its manager, which ends it when it goes.
        if (m_reply && m_finished)
            m_reply->deleteLater();
    }

    QUrl url() const override { return m_url; }

    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }

    void followRedirect() override
    {
        if (m_reply)
            Q_EMIT m_reply->redirectAllowed();
    }

    Failure failure() const override
    {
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

    QString errorText() const override { return m_reply ? m_reply->errorString() : QString(); }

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
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    Handlers m_handlers;
    QList<QMetaObject::Connection> m_connections;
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
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        return std::make_unique<NetworkPost>(m_net.post(request, body), std::move(handlers));
    }

private:
    QNetworkAccessManager m_net;
};

} // namespace

extern "C" Q_DECL_EXPORT HttpClient *brelno_create_http_client()
{
    return new NetworkClient;
}
