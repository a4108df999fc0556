#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// HTTP for the SMS gateway. The client lives in a module of its own (brelno_http.so, on Qt's
// network library) that is loaded when the first gateway is made: the network library and the
// libraries it brings along (Kerberos, the proxy resolver) would otherwise be loaded at every
// start of the program, before the login window.

// One POST on its way. The handlers are called from the event loop; `finished` once. A handler
// may destroy the post it is called for.
class HttpPost
{
public:
    enum class Failure {
        None,
        Aborted, // abort() was called
        ConnectionRefused,
        HostNotFound,
        TimedOut, // the network layer's own time-out
        ServerOrProtocol, // the server answered with an error, or HTTP itself failed
        TooLarge, // the reply passed the post's limit: reading stopped, the connection dropped
        Other, // anything else on the way (TLS, a reset connection)
    };
    struct Handlers
    {
        std::function<void()> progressed; // bytes moved, either way
        // A redirect to `target`: the owner answers with followRedirect() or abort().
        std::function<void(const QUrl &target)> redirected;
        std::function<void()> finished;
    };

    virtual ~HttpPost() = default;
    virtual QUrl url() const = 0;
    virtual void abort() = 0;
    virtual void followRedirect() = 0;

    // What the post ended with; read once `finished` was called.
    virtual Failure failure() const = 0;
    // The failure in the user's words, a phrase without the closing "。".
    virtual QString errorText() const = 0;
    virtual int httpStatus() const = 0; // 0 when no status line came
    // As sent: its encoding is the server's affair, the reader decodes it.
    virtual QByteArray reasonPhrase() const = 0;
    virtual QByteArray header(const QByteArray &name) const = 0;
    virtual QByteArray body() = 0;
    // The whole of the last request had gone out on its connection: when no answer came, the
    // server may still have acted on it.
    virtual bool requestSent() const = 0;
};

// Request headers, in the order they are sent.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// How a post is carried out.
struct HttpPostOptions
{
    // A post that only reads may go out once more when its connection breaks before any
    // answer came; any other post goes out at most once.
    bool repeatable = false;
    // The largest reply body taken, as sent (a chunked body with its framing): a longer one
    // ends the post with Failure::TooLarge as soon as it passes the limit.
    qsizetype maxBodyBytes = 64 * 1024;
};

// Posts over HTTP/1.1 (no HTTP/2), each request on a connection of its own that is closed
// once the answer is in; a redirect is offered to the post's owner, never followed unasked.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual std::unique_ptr<HttpPost> post(const QUrl &url, const HttpHeaders &headers,
                                           const QByteArray &body, const HttpPostOptions &options,
                                           HttpPost::Handlers handlers)
        = 0;
};

// A new client from the module, which is loaded at the first call; null, with the reason in
// the user's words in `error`, when the module cannot be loaded.
std::unique_ptr<HttpClient> makeHttpClient(QString *error);

// The module's one entry point, an extern "C" function of this name and type.
using CreateHttpClient = HttpClient *(*)();
#define BRELNO_HTTP_CLIENT_ENTRY "brelno_create_http_client"
