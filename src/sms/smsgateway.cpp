#include "smsgateway.h"

#include <QTimer>

#include <zlib.h>

namespace {

enum class Unpacked { Ok, Unreadable, TooLarge };

// A gzip, zlib or raw deflate body as its plain bytes, never more than `limit` of them.
Unpacked inflateBody(const QByteArray &in, QByteArray *out, bool rawDeflate, qsizetype limit)
{
    z_stream s {};
    // 15 + 32: zlib or gzip, told by the header; -15: raw deflate (some servers send that).
    if (inflateInit2(&s, rawDeflate ? -15 : 15 + 32) != Z_OK)
        return Unpacked::Unreadable;
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    s.avail_in = uInt(in.size());
    QByteArray result;
    char buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef *>(buffer);
        s.avail_out = sizeof buffer;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        result.append(buffer, qsizetype(sizeof buffer - s.avail_out));
        // A few kilobytes packed can unpack to gigabytes: stop at the limit.
        if (result.size() > limit) {
            inflateEnd(&s);
            return Unpacked::TooLarge;
        }
        if (rc == Z_OK && s.avail_in == 0 && s.avail_out != 0)
            rc = Z_BUF_ERROR;
    }
    inflateEnd(&s);
    if (rc != Z_STREAM_END)
        return Unpacked::Unreadable;
    *out = result;
    return Unpacked::Ok;
}

// The body as sent, undone from the content coding the server names.
Unpacked decodedBody(const QByteArray &body, const QByteArray &coding, QByteArray *out)
{
    const qsizetype limit = SmsGateway::maxReplyBytes;
    const QByteArray c = coding.trimmed().toLower();
    if (c.isEmpty() || c == "identity") {
        if (body.size() > limit)
            return Unpacked::TooLarge;
        *out = body;
        return Unpacked::Ok;
    }
    if (c == "gzip" || c == "x-gzip")
        return inflateBody(body, out, false, limit);
    if (c == "deflate") {
        const Unpacked zlib = inflateBody(body, out, false, limit);
        return zlib == Unpacked::Unreadable ? inflateBody(body, out, true, limit) : zlib;
    }
    return Unpacked::Unreadable;
}

QString hostOf(const QUrl &url)
{
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

QString tooLargeText(const QString &where)
{
    return QStringLiteral("短信网关（%1）的回复超过了%2 KB，不是短信网关的回复，已放弃。")
        .arg(where)
        .arg(SmsGateway::maxReplyBytes / 1024);
}

} // namespace

QByteArray encodeForm(const FormFields &fields)
{
    QByteArray body;
    for (const auto &f : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(f.first);
        body += '=';
        body += QUrl::toPercentEncoding(f.second, " ").replace(' ', '+');
    }
    return body;
}

// ---------------------------------------------------------------------------------------

void GatewayCall::start(HttpClient &client, const QUrl &url, const HttpHeaders &headers,
                        const QByteArray &body, const HttpPostOptions &options, int timeoutMs)
{
    m_url = url;
    m_repeatable = options.repeatable;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(timeoutMs);
    // An inactivity time-out: every piece of data that moves starts it again.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_abortReason = GatewayReply::Status::TimedOut;
        if (m_post)
            m_post->abort();
    });
    HttpPost::Handlers handlers;
    handlers.progressed = [this] { m_timer->start(); };
    handlers.redirected = [this](const QUrl &target) { onRedirected(target); };
    handlers.finished = [this] { onFinished(); };
    m_timer->start();
    m_post = client.post(url, headers, body, options, std::move(handlers));
}

void GatewayCall::cancel()
{
    if (m_finished)
        return;
    m_abortReason = GatewayReply::Status::Cancelled;
    if (m_post) {
        m_post->abort();
        return;
    }
    GatewayReply r;
    r.status = GatewayReply::Status::Cancelled;
    r.error = QStringLiteral("已取消。");
    finish(r);
}

void GatewayCall::onRedirected(const QUrl &url)
{
    // The form carries the password: it follows a redirect on the same host only.
    const QUrl target = m_url.resolved(url);
    if (target.host().compare(m_url.host(), Qt::CaseInsensitive) == 0
        && target.port(m_url.scheme() == QLatin1String("https") ? 443 : 80)
            == m_url.port(m_url.scheme() == QLatin1String("https") ? 443 : 80)
        && !(m_url.scheme() == QLatin1String("https") && target.scheme() != m_url.scheme())) {
        m_timer->start();
        m_post->followRedirect();
        return;
    }
    m_abortReason = GatewayReply::Status::RedirectRefused;
    m_abortDetail = hostOf(target);
    m_post->abort();
}

void GatewayCall::onFinished()
{
    if (!m_post || m_finished)
        return;
    m_timer->stop();
    HttpPost &net = *m_post;
    GatewayReply r;
    r.httpStatus = net.httpStatus();
    r.requestSent = net.requestSent();
    const QString where = hostOf(net.url());
    const HttpPost::Failure e = net.failure();
    if (e == HttpPost::Failure::TooLarge) {
        r.status = GatewayReply::Status::NetworkError;
        r.error = tooLargeText(where);
        finish(r);
        return;
    }
    if (e == HttpPost::Failure::Aborted) {
        r.status = m_abortReason;
        switch (m_abortReason) {
        case GatewayReply::Status::TimedOut:
            r.error = QStringLiteral("短信网关（%1）在%2秒内没有回复，已超时。")
                          .arg(where)
                          .arg(m_timer->interval() / 1000.0);
            break;
        case GatewayReply::Status::RedirectRefused:
            r.error = QStringLiteral("短信网关把请求转到了另一台主机（%1），为保护账号密码已拒绝。")
                          .arg(m_abortDetail);
            break;
        default:
            r.status = GatewayReply::Status::Cancelled;
            r.error = QStringLiteral("已取消。");
        }
        finish(r);
        return;
    }
    const QByteArray body = net.body();
    if (r.httpStatus >= 300 || (e == HttpPost::Failure::ServerOrProtocol && r.httpStatus)) {
        r.status = GatewayReply::Status::HttpError;
        r.error = QStringLiteral("短信网关（%1）返回错误：HTTP %2 %3")
                      .arg(where)
                      .arg(r.httpStatus)
                      .arg(net.reasonPhrase())
                      .trimmed();
        finish(r);
        return;
    }
    if (e != HttpPost::Failure::None) {
        switch (e) {
        case HttpPost::Failure::ConnectionRefused:
        case HttpPost::Failure::HostNotFound:
            r.status = GatewayReply::Status::Refused;
            r.error = e == HttpPost::Failure::HostNotFound
                ? QStringLiteral("找不到短信网关主机（%1），请检查网关地址和网络。").arg(where)
                : QStringLiteral("无法连接短信网关（%1）：连接被拒绝，请检查网关地址和网络。")
                      .arg(where);
            break;
        case HttpPost::Failure::TimedOut:
            r.status = GatewayReply::Status::TimedOut;
            r.error = QStringLiteral("短信网关（%1）没有回复，已超时。").arg(where);
            break;
        default:
            if (r.requestSent && !m_repeatable) {
                r.status = GatewayReply::Status::OutcomeUnknown;
                r.error = QStringLiteral("请求已经发给短信网关（%1），但在收到回复之前连接断开了"
                                         "（%2），不知道短信网关是否已经处理了这个请求。")
                              .arg(where, net.errorText());
                break;
            }
            r.status = GatewayReply::Status::NetworkError;
            r.error = QStringLiteral("与短信网关（%1）通讯失败：%2").arg(where, net.errorText());
        }
        finish(r);
        return;
    }
    QByteArray plain;
    const Unpacked unpacked = decodedBody(body, net.header("Content-Encoding"), &plain);
    if (unpacked != Unpacked::Ok) {
        r.status = GatewayReply::Status::NetworkError;
        r.error = unpacked == Unpacked::TooLarge
            ? tooLargeText(where)
            : QStringLiteral("短信网关（%1）的回复无法解压。").arg(where);
        finish(r);
        return;
    }
    r.status = GatewayReply::Status::Ok;
    r.text = QString::fromUtf8(plain);
    finish(r);
}

void GatewayCall::finish(GatewayReply reply)
{
    if (m_finished)
        return;
    m_finished = true;
    m_reply = std::move(reply);
    Q_EMIT finished();
}

// ---------------------------------------------------------------------------------------

QString SmsGateway::defaultAddress()
{
    return QStringLiteral("http://127.0.0.1:8180/service.asmx/");
}

SmsGateway::SmsGateway(const QString &address, const Account &account, QObject *parent)
    : QObject(parent)
    , m_address(address.trimmed())
    , m_account(account)
{
    m_http = makeHttpClient(&m_httpError);
    if (!m_address.endsWith(QLatin1Char('/')))
        m_address += QLatin1Char('/');
}

QUrl SmsGateway::methodUrl(const QString &method) const
{
    return QUrl(m_address + method);
}

GatewayCall *SmsGateway::sendSms(const QString &message, const QStringList &phones)
{
    return post(QStringLiteral("SendMessageStr"),
        { { QStringLiteral("Id"), m_account.id }, { QStringLiteral("Name"), m_account.name },
            { QStringLiteral("Psw"), m_account.password }, { QStringLiteral("Message"), message },
            { QStringLiteral("Phone"), phones.join(QLatin1Char(',')) },
            { QStringLiteral("Timestamp"), QStringLiteral("0") } },
        Repeat::Never);
}

GatewayCall *SmsGateway::balance()
{
    return post(QStringLiteral("GetBalanceStr"),
        { { QStringLiteral("Id"), m_account.id }, { QStringLiteral("Name"), m_account.name },
            { QStringLiteral("Psw"), m_account.password } },
        Repeat::IfBroken);
}

GatewayCall *SmsGateway::checkKeywords(const QString &keywords)
{
    return post(QStringLiteral("CheckKeywordsStr"),
        { { QStringLiteral("Id"), m_account.id }, { QStringLiteral("Name"), m_account.name },
            { QStringLiteral("Psw"), m_account.password },
            { QStringLiteral("Keywords"), keywords } },
        Repeat::IfBroken);
}

GatewayCall *SmsGateway::updatePassword(const QString &oldPassword, const QString &newPassword)
{
    return post(QStringLiteral("UpdatePswStr"),
        { { QStringLiteral("Id"), m_account.id }, { QStringLiteral("Name"), m_account.name },
            { QStringLiteral("OldPsw"), oldPassword }, { QStringLiteral("NewPsw"), newPassword } },
        Repeat::Never);
}

GatewayCall *SmsGateway::post(const QString &method, const FormFields &fields, Repeat repeat)
{
    const QUrl url = methodUrl(method);
    const HttpHeaders headers {
        { "Connection", "Keep-Alive" },
        { "User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon)" },
        { "Content-Type", "application/x-www-form-urlencoded" },
        { "Accept",
          "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
          "application/vnd.ms-excel, application/msword, */*" },
        { "Accept-Language", "zh-cn" },
        // Named by us, so the reply comes as the server packed it and is unpacked here.
        { "Accept-Encoding", "gzip, deflate" },
        { "Cache-Control", "no-cache" },
        { "Referer", url.toEncoded() },
    };
    auto *call = new GatewayCall(this);
    if (!m_http) {
        // Told the way every other failure is: once the caller has connected to the call.
        GatewayReply r;
        r.status = GatewayReply::Status::NetworkError;
        r.error = m_httpError;
        QTimer::singleShot(0, call, [call, r] { call->finish(r); });
        return call;
    }
    HttpPostOptions options;
    options.repeatable = repeat == Repeat::IfBroken;
    options.maxBodyBytes = maxReplyBytes;
    call->start(*m_http, url, headers, encodeForm(fields), options, m_timeoutMs);
    return call;
}
