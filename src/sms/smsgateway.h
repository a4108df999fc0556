#pragma once

#include "httpclient.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QTimer;

// The client of the SMS gateway: a web service that takes HTTP form POSTs at
// <address>/<method>. Four operations, each handing the gateway's reply text back as it came;
// the caller decides what the text means (see smsrules.h for the readings the window needs).
//
// Calls are asynchronous: each returns a GatewayCall that reports finished() once, and can be
// cancelled. A call has an inactivity time-out (ten minutes by default, as the gateway may
// take long to answer a large send) and a deadline for the whole exchange.

// One form field, in the order the gateway expects them.
using FormFields = QList<QPair<QString, QString>>;

// application/x-www-form-urlencoded body: UTF-8, every byte but letters, digits and "-._~"
// percent-encoded, spaces as "+".
QByteArray encodeForm(const FormFields &fields);

// What a call ended with.
struct GatewayReply
{
    enum class Status {
        Ok, // an HTTP 2xx reply; `text` is its body
        Cancelled, // the user stopped it
        Refused, // the connection was refused or the host is unknown
        TimedOut, // no data for the time-out
        HttpError, // the server answered with an error status
        RedirectRefused, // the gateway sent the request to another host
        NetworkError, // anything else on the way (TLS, a reply refused, a read that broke off)
        // The whole request had gone out and no answer that can be read came back (the
        // connection broke, the reply was no HTTP, too large or did not unpack, a server
        // error from the gateway or a proxy before it): the gateway may have acted on it.
        // Only for requests that are not repeated.
        OutcomeUnknown,
    };
    Status status = Status::NetworkError;
    QString text; // reply body, read by the charset the reply names
    int httpStatus = 0;
    QString error; // the failure in the user's words; empty when ok
    bool requestSent = false; // the whole request had gone out to the gateway

    bool ok() const { return status == Status::Ok; }
    // No answer that can be read came although the whole request had gone out (see
    // OutcomeUnknown; or the wait timed out or was cancelled): whether the gateway acted on it
    // is not known.
    bool outcomeUnknown() const
    {
        return status == Status::OutcomeUnknown
            || (requestSent && (status == Status::TimedOut || status == Status::Cancelled));
    }
};

class GatewayCall : public QObject
{
    Q_OBJECT
public:
    bool isFinished() const { return m_finished; }
    const GatewayReply &reply() const { return m_reply; }
    // Stops the call; finished() follows with Status::Cancelled unless it had ended.
    void cancel();

Q_SIGNALS:
    void finished();

private:
    friend class SmsGateway;
    explicit GatewayCall(QObject *parent)
        : QObject(parent)
    {
    }
    void start(HttpClient &client, const QUrl &url, const HttpHeaders &headers,
        const QByteArray &body, const HttpPostOptions &options, int timeoutMs, int deadlineMs);
    void onRedirected(const QUrl &url);
    void onFinished();
    void finish(GatewayReply reply);

    std::unique_ptr<HttpPost> m_post;
    QTimer *m_timer = nullptr; // no data for this long
    QTimer *m_deadline = nullptr; // the whole exchange took this long
    bool m_pastDeadline = false;
    QUrl m_url;
    GatewayReply m_reply;
    GatewayReply::Status m_abortReason = GatewayReply::Status::Cancelled;
    QString m_abortDetail;
    bool m_repeatable = false;
    bool m_finished = false;
};

class SmsGateway : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString id; // the installation's account number at the gateway
        QString name;
        QString password;
    };

    static constexpr int defaultTimeoutMs = 600000;
    // The inactivity time-out and two minutes more for the rest of the exchange (connecting,
    // the request, a reply of a few hundred bytes), however the bytes trickle in.
    static constexpr int defaultDeadlineMs = defaultTimeoutMs + 120000;
    // The largest reply, as sent and unpacked, that a call takes: the gateway answers a few
    // hundred bytes. A longer reply is refused as soon as it passes the limit, and a packed
    // one that unpacks to more before it fills the memory.
    static constexpr qsizetype maxReplyBytes = 64 * 1024;
    // The gateway's default address; the path of the service included.
    static QString defaultAddress();

    // `address` is scheme, host, port and the service path ("http://host:8180/service.asmx/").
    SmsGateway(const QString &address, const Account &account, QObject *parent = nullptr);

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    int deadline() const { return m_deadlineMs; }
    QUrl methodUrl(const QString &method) const;

    // `message` and `keywords` go as given; the caller prepares them (gatewayText()).
    GatewayCall *sendSms(const QString &message, const QStringList &phones);
    GatewayCall *balance();
    GatewayCall *checkKeywords(const QString &keywords);
    GatewayCall *updatePassword(const QString &oldPassword, const QString &newPassword);

    // Whether a request may go out once more when its connection breaks before the answer.
    enum class Repeat { Never, IfBroken };
    // The one request routine: posts `fields` to <address><method>. A request that changes
    // something at the gateway (a send, a password) goes out at most once.
    GatewayCall *post(const QString &method, const FormFields &fields, Repeat repeat);

private:
    std::unique_ptr<HttpClient> m_http; // null when the HTTP module could not be loaded
    QString m_httpError;
    QString m_address;
    Account m_account;
    int m_timeoutMs = defaultTimeoutMs;
    int m_deadlineMs = defaultDeadlineMs;
};
