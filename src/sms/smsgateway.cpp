#include "smsgateway.h"

#include "gbk.h"

#include <QStringDecoder>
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

// The charset a Content-Type names ("text/plain; charset=gbk"), lower-case; empty when none.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf('=');
        if (eq < 0 || parts[i].left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parts[i].mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed().toLower();
    }
    return {};
}

// Text the gateway sent, read by the charset its reply names: GB18030 for the Chinese
// charsets (it holds GBK and GB2312), UTF-8 for the rest and when none is named. Bytes that
// are no valid UTF-8 but valid GB18030 are read as that: a Chinese server that names no
// charset, or the wrong one.
QString replyText(const QByteArray &bytes, const QByteArray &charset)
{
    static const QList<QByteArray> chinese { "gbk", "gb2312", "gb18030", "x-gbk", "cp936",
        "windows-936", "euc-cn", "csgb2312", "chinese" };
    bool ok = false;
    if (chinese.contains(charset)) {
        const QString text = Gbk::decodeGb18030(bytes, &ok);
        if (ok)
            return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    const QString chineseText = Gbk::decodeGb18030(bytes, &ok);
    return ok ? chineseText : text;
}

QString tooLargeText(const QString &where)
{
    return QStringLiteral("短信网关（%1）的回复超过了%2 KB，不是短信网关的回复，已放弃。")
        .arg(where)
        .arg(SmsGateway::maxReplyBytes / 1024);
}

// A request went out and no answer that can be read came back: `what` says what came instead.
QString unknownOutcomeText(const QString &where, const QString &what)
{
    return QStringLiteral(
        "请求已经发给短信网关（%1），但%2，不知道短信网关是否已经处理了这个请求。")
        .arg(where, what);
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
    const QByteArray &body, const HttpPostOptions &options, int timeoutMs, int deadlineMs)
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
    // The whole exchange, redirects included: a server that sends a byte now and then would
    // otherwise keep the inactivity time-out from ever running out.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(deadlineMs);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        m_abortReason = GatewayReply::Status::TimedOut;
        m_pastDeadline = true;
        if (m_post)
            m_post->abort();
    });
    m_deadline->start();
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
    m_deadline->stop();
    HttpPost &net = *m_post;
    GatewayReply r;
    r.httpStatus = net.httpStatus();
    r.requestSent = net.requestSent();
    const QString where = hostOf(net.url());
    // A request that changes something went out whole, and what came back cannot be read:
    // the gateway may have acted on it, and the caller must not take it for a failure that
    // can simply be sent again.
    const bool unknown = r.requestSent && !m_repeatable;
    const auto unreadable = [&](const QString &failed, const QString &what) {
        r.status
            = unknown ? GatewayReply::Status::OutcomeUnknown : GatewayReply::Status::NetworkError;
        r.error = unknown ? unknownOutcomeText(where, what) : failed;
        finish(r);
    };
    const HttpPost::Failure e = net.failure();
    if (e == HttpPost::Failure::TooLarge) {
        unreadable(tooLargeText(where),
            QStringLiteral("它的回复超过了%1 KB，不是短信网关的回复，已放弃读取")
                .arg(SmsGateway::maxReplyBytes / 1024));
        return;
    }
    if (e == HttpPost::Failure::Aborted) {
        r.status = m_abortReason;
        switch (m_abortReason) {
        case GatewayReply::Status::TimedOut:
            r.error = m_pastDeadline
                ? QStringLiteral("与短信网关（%1）的通讯在%2秒内没有完成，已超时。")
                      .arg(where)
                      .arg(m_deadline->interval() / 1000.0)
                : QStringLiteral("短信网关（%1）在%2秒内没有回复，已超时。")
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
    const QByteArray charset = charsetOf(net.header("Content-Type"));
    switch (e) {
    case HttpPost::Failure::None:
        break;
    case HttpPost::Failure::ConnectionRefused:
    case HttpPost::Failure::HostNotFound:
        r.status = GatewayReply::Status::Refused;
        r.error = e == HttpPost::Failure::HostNotFound
            ? QStringLiteral("找不到短信网关主机（%1），请检查网关地址和网络。").arg(where)
            : QStringLiteral("无法连接短信网关（%1）：连接被拒绝，请检查网关地址和网络。")
                  .arg(where);
        finish(r);
        return;
    case HttpPost::Failure::TimedOut:
        r.status = GatewayReply::Status::TimedOut;
        r.error = QStringLiteral("短信网关（%1）没有回复，已超时。").arg(where);
        finish(r);
        return;
    case HttpPost::Failure::ServerOrProtocol:
        // An answer came, but not one HTTP can read.
        unreadable(QStringLiteral("与短信网关（%1）通讯失败：%2。").arg(where, net.errorText()),
            QStringLiteral("它的回复无法读取（%1）").arg(net.errorText()));
        return;
    default:
        unreadable(QStringLiteral("与短信网关（%1）通讯失败：%2。").arg(where, net.errorText()),
            QStringLiteral("在收到回复之前连接断开了（%1）").arg(net.errorText()));
        return;
    }
    if (r.httpStatus >= 300) {
        const QString status = QStringLiteral("HTTP %1 %2")
                                   .arg(r.httpStatus)
                                   .arg(replyText(net.reasonPhrase(), charset))
                                   .trimmed();
        // A server error (or a proxy's in front of the gateway: 502, 504) says nothing of
        // whether the gateway got the request and acted on it before it failed. A refusal
        // (4xx) or a redirect not followed is an answer that nothing was done.
        const bool serverError = r.httpStatus >= 500;
        r.status = serverError && unknown ? GatewayReply::Status::OutcomeUnknown
                                          : GatewayReply::Status::HttpError;
        r.error = r.status == GatewayReply::Status::OutcomeUnknown
            ? unknownOutcomeText(where, QStringLiteral("回复的是错误“%1”").arg(status))
            : QStringLiteral("短信网关（%1）返回错误：%2").arg(where, status);
        finish(r);
        return;
    }
    QByteArray plain;
    const Unpacked unpacked = decodedBody(net.body(), net.header("Content-Encoding"), &plain);
    if (unpacked != Unpacked::Ok) {
        unreadable(unpacked == Unpacked::TooLarge
                ? tooLargeText(where)
                : QStringLiteral("短信网关（%1）的回复无法解压。").arg(where),
            unpacked == Unpacked::TooLarge
                ? QStringLiteral("它的回复解压后超过了%1 KB，不是短信网关的回复，已放弃读取")
                      .arg(SmsGateway::maxReplyBytes / 1024)
                : QStringLiteral("它的回复无法解压"));
        return;
    }
    r.status = GatewayReply::Status::Ok;
    r.text = replyText(plain, charset);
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
    call->start(*m_http, url, headers, encodeForm(fields), options, m_timeoutMs, m_deadlineMs);
    return call;
}
