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
    virtual QString errorText() const = 0;
    virtual int httpStatus() const = 0; // 0 when no status line came
    virtual QString reasonPhrase() const = 0;
    virtual QByteArray header(const QByteArray &name) const = 0;
    virtual QByteArray body() = 0;
};

// Request headers, in the order they are sent.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Posts over HTTP/1.1 (no HTTP/2); a redirect is offered to the post's owner, never followed
// unasked.
class HttpClient
{
public:
    virtual ~HttpClient() = default;
    virtual std::unique_ptr<HttpPost> post(const QUrl &url, const HttpHeaders &headers,
                                           const QByteArray &body, HttpPost::Handlers handlers)
        = 0;
};

// A new client from the module, which is loaded at the first call; null, with the reason in
// the user's words in `error`, when the module cannot be loaded.
std::unique_ptr<HttpClient> makeHttpClient(QString *error);

// The module's one entry point, an extern "C" function of this name and type.
using CreateHttpClient = HttpClient *(*)();
#define BRELNO_HTTP_CLIENT_ENTRY "brelno_create_http_client"
