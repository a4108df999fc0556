/*
 * Tests the SMS gateway client against a local GatewayServer, which records each request and
 * answers either from a script or with raw bytes. They also test the pure helpers in SmsRules and
 * the password handling in the settings file. Each network test builds a server, points an
 * SmsGateway with the shared account at server.address(), starts one call and blocks in finished()
 * until the call ends. It then compares the GatewayReply's status, text, error and requestSent
 * with what server.requests recorded. The tests expect changing operations (send, password change)
 * to reach the gateway at most once, while a read that broke before any answer is asked once more.
 * Each data-driven test pairs a _data slot that adds rows with a body that QFETCHes them.
 */
#include "gatewayserver.h"
#include "gbk.h"
#include "inifile.h"
#include "secrettext.h"
#include "smsgateway.h"
#include "smsrules.h"

#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

// The gateway client against a real HTTP server on 127.0.0.1: the exact request of each
// operation, and every way a call can end.

namespace {

// Packs bytes in gzip format with zlib. windowBits 31 is the largest window (15) plus 16, which
// makes deflate write a gzip header and trailer instead of a zlib wrapper. The output buffer is
// sized up front so that a single Z_FINISH call can finish the stream.
QByteArray gzip(const QByteArray &plain)
{
    z_stream s {};
    deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is asked after deflateInit2, so it already knows the wrapper in use; the extra
    // 32 bytes are further room.
    QByteArray out(int(deflateBound(&s, uLong(plain.size()))) + 32, '\0');
    // The const_cast is needed only because zlib's next_in field is not const; deflate reads the
    // input and does not write it.
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    s.avail_in = uInt(plain.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    // Trims the buffer to the bytes deflate actually produced, which is far below the bound for
    // compressible input.
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

// Returns the call's reply once it has ended, or after timeoutMs. The isFinished check matters
// because a call can end before anyone waits, for example one cancelled at once. Its finished
// signal has then already gone out, and a fresh spy would sit through the whole timeout.
GatewayReply finished(GatewayCall *call, int timeoutMs = 10000)
{
    if (!call->isFinished()) {
        QSignalSpy spy(call, &GatewayCall::finished);
        spy.wait(timeoutMs);
    }
    return call->reply();
}

// A reply that comes long after any time-out of the tests.
GatewayServer::Reply slowReply(const GatewayServer::Request &)
{
    // The 3000 ms delay is longer than the 300 ms timeout in slowReplyTimesOut and the 100 ms
    // cancels in cancel and callDeletedWhenItEnds, so those calls always end first.
    auto r = GatewayServer::text("State:1");
    r.delayMs = 3000;
    return r;
}

// The password holds an ampersand and a space, so every form must escape it; request_data expects
// Psw=p%26w+d, with the & percent-encoded and the space written as +.
const SmsGateway::Account account { QStringLiteral("7"), QStringLiteral("shop"),
    QStringLiteral("p&w d") };

// One of the four operations, by the name the tables give it.
GatewayCall *callOf(SmsGateway &gateway, const QString &operation, const QString &message)
{
    // The send always goes to the same two numbers, which request_data expects joined by an
    // encoded comma (%2C) in the Phone field.
    if (operation == QLatin1String("send"))
        return gateway.sendSms(
            message, { QStringLiteral("13800000000"), QStringLiteral("13900000000") });
    if (operation == QLatin1String("balance"))
        return gateway.balance();
    if (operation == QLatin1String("keywords"))
        return gateway.checkKeywords(message);
    // Any name other than the three above means the password change, from the account's password
    // to one with a Chinese character, a space and a plus sign.
    return gateway.updatePassword(account.password, QStringLiteral("新 1+1"));
}

// A self-signed certificate for 127.0.0.1 and its key, made by the openssl command.
bool makeCertificate(const QString &dir, QSslCertificate *certificate, QSslKey *key)
{
    // Both PEM files go into the caller's temporary directory, so they vanish with it.
    const QString certFile = dir + QStringLiteral("/cert.pem");
    const QString keyFile = dir + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certFile,
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
            QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1") });
    // A missing openssl program also ends up here, because waitForFinished returns false when the
    // process never started; httpsGateway then skips.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile c(certFile);
    QFile k(keyFile);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return false;
    *certificate = QSslCertificate(&c);
    *key = QSslKey(&k, QSsl::Ec);
    // Both null checks catch a PEM file that exists but did not parse.
    return !certificate->isNull() && !key->isNull();
}

} // namespace

// QtTest runs the slots in the order they are declared here. It finds each _data slot by its name,
// not by where it stands.
class tst_SmsGateway : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void request_data();
    void request();
    void gzipReply();
    void oversizedReplyIsRefused_data();
    void oversizedReplyIsRefused();
    void replyFraming_data();
    void replyFraming();
    void answerThatCannotBeRead_data();
    void answerThatCannotBeRead();
    void replyCharset_data();
    void replyCharset();
    void reasonPhraseCharset_data();
    void reasonPhraseCharset();
    void drippingServerEndsAtTheDeadline_data();
    void drippingServerEndsAtTheDeadline();
    void requestGoesOutAtMostOnce_data();
    void requestGoesOutAtMostOnce();
    void httpsGateway_data();
    void httpsGateway();
    void httpError_data();
    void httpError();
    void redirectToSameHostIsFollowed_data();
    void redirectToSameHostIsFollowed();
    void redirectToAnotherHostIsRefused();
    void slowReplyTimesOut();
    void refusedConnection();
    void cancel();
    // Declared ahead of missingModuleEndsEachCallWithItsReason, but QtTest still pairs it with
    // callDeletedWhenItEnds by name.
    void callDeletedWhenItEnds_data();
    void missingModuleEndsEachCallWithItsReason();
    void callDeletedWhenItEnds();

    // From here on the tests call SmsRules and the settings code directly, with no server.
    void phoneRule_data();
    void phoneRule();
    void recipients();
    void length_data();
    void length();
    void balance_data();
    void balance();
    void settingsKeepThePasswordScrambled();
};

// Each row gives an operation, the path it must POST to and the exact form body. Fields keep a
// fixed order, the text is percent-encoded UTF-8, a space becomes +, a + becomes %2B and & becomes
// %26. So "a+b&c" becomes a%2Bb%26c. The expected bodies show the Latin letters of the message in
// lower case, although the text built in request() has "Tovani" and "A+b&c".
void tst_SmsGateway::request_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    // Only the send adds Phone and a trailing Timestamp=0 after the credentials and Message.
    QTest::newRow("send: Chinese, brackets, space, plus and ampersand")
        << "send" << QByteArray("/service.asmx/SendMessageStr")
        << QByteArray("Id=7&Name=shop&Psw=p%26w+d&Message=%E7%94%9F%E6%97%A5%E5%BF%AB%E4%B9%90"
                      "%E3%80%90tovani%E8%BD%AF%E4%BB%B6%E3%80%91+a%2Bb%26c"
                      "&Phone=13800000000%2C13900000000&Timestamp=0");
    QTest::newRow("balance") << "balance" << QByteArray("/service.asmx/GetBalanceStr")
                             << QByteArray("Id=7&Name=shop&Psw=p%26w+d");
    // The keyword check carries the same text as the send, under the field name Keywords.
    QTest::newRow("keyword check")
        << "keywords" << QByteArray("/service.asmx/CheckKeywordsStr")
        << QByteArray("Id=7&Name=shop&Psw=p%26w+d&Keywords=%E7%94%9F%E6%97%A5%E5%BF%AB%E4%B9%90"
                      "%E3%80%90tovani%E8%BD%AF%E4%BB%B6%E3%80%91+a%2Bb%26c");
    // The password change replaces Psw with OldPsw and NewPsw. The new password's space becomes +
    // and its plus becomes %2B.
    QTest::newRow("password change")
        << "password" << QByteArray("/service.asmx/UpdatePswStr")
        << QByteArray("Id=7&Name=shop&OldPsw=p%26w+d&NewPsw=%E6%96%B0+1%2B1");
}

void tst_SmsGateway::request()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    GatewayServer server;
    // Every operation gets the same reply, with a Chinese part, so the test also checks that the
    // reply text is decoded.
    server.setScript(
        [](const GatewayServer::Request &) { return GatewayServer::text("reply 回复"); });
    SmsGateway gateway(server.address(), account);
    // What the window builds from "生日快乐" + "【Tovani软件】" + " A+b&c".
    const QString message = SmsRules::gatewayText(
        SmsRules::signedMessage(QStringLiteral("生日快乐"), QStringLiteral("Tovani软件"))
        + QStringLiteral(" A+b&c"));
    const GatewayReply reply = finished(callOf(gateway, operation, message));
    QVERIFY2(reply.ok(), qPrintable(reply.error));
    QCOMPARE(reply.text, QStringLiteral("reply 回复"));

    // Exactly one request, so a successful call is never repeated.
    QCOMPARE(server.requests.size(), 1);
    const auto &r = server.requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.path, path);
    QCOMPARE(r.body, body);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.header("User-Agent"),
        QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon)"));
    QCOMPARE(r.header("Accept-Language"), QByteArray("zh-cn"));
    QCOMPARE(r.header("Accept-Encoding"), QByteArray("gzip, deflate"));
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(r.header("Connection"), QByteArray("Keep-Alive"));
    QVERIFY(r.header("Accept").endsWith("*/*"));
    // The Referer is the full URL of the request itself, rebuilt here from the server's port and
    // the expected path.
    QCOMPARE(r.header("Referer"),
        QByteArray("http://127.0.0.1:") + QByteArray::number(server.port()) + path);
}

void tst_SmsGateway::gzipReply()
{
    GatewayServer server;
    server.setScript([](const GatewayServer::Request &) {
        // The text ends in Chinese, so it must be unpacked first and decoded after; the other
        // order would garble it.
        auto r = GatewayServer::text(gzip(",Balance:100,Sended:20,Totaled:120 余额"));
        r.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
        return r;
    });
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply = finished(gateway.balance());
    QVERIFY2(reply.ok(), qPrintable(reply.error));
    QCOMPARE(reply.text, QStringLiteral(",Balance:100,Sended:20,Totaled:120 余额"));
}

// Rows sit right at SmsGateway::maxReplyBytes and one byte over it, both plain and gzipped. For
// the packed rows the limit applies to the unpacked size, not to the bytes on the wire.
void tst_SmsGateway::oversizedReplyIsRefused_data()
{
    QTest::addColumn<bool>("packed");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("taken");
    const qsizetype limit = SmsGateway::maxReplyBytes;
    QTest::newRow("plain, at the limit") << false << limit << true;
    QTest::newRow("plain, over the limit") << false << limit + 1 << false;
    QTest::newRow("gzip, at the limit") << true << limit << true;
    QTest::newRow("gzip, one byte over") << true << limit + 1 << false;
    // 16 MB of zeros pack into a few kilobytes.
    QTest::newRow("gzip bomb") << true << qsizetype(16 * 1024 * 1024) << false;
}

void tst_SmsGateway::oversizedReplyIsRefused()
{
    QFETCH(bool, packed);
    QFETCH(qsizetype, size);
    QFETCH(bool, taken);
    // Zeros are used when packing because they compress to almost nothing. That keeps the wire
    // size small while the unpacked size reaches the row's size.
    const QByteArray plain(size, packed ? '\0' : 'x');
    const QByteArray sent = packed ? gzip(plain) : plain;
    // Guards the row itself: what goes over the wire never passes limit + 1, so a packed refusal
    // can only come from the unpacked size.
    QVERIFY(sent.size() <= SmsGateway::maxReplyBytes + 1);
    GatewayServer server;
    server.setScript([packed, sent](const GatewayServer::Request &) {
        auto r = GatewayServer::text(sent);
        if (packed)
            r.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
        return r;
    });
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply = finished(gateway.balance());
    if (taken) {
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        // Each byte here is ASCII or zero, so each decodes to exactly one character and the text
        // length equals the byte count.
        QCOMPARE(reply.text.size(), size);
        return;
    }
    // An oversized reply ends as NetworkError with no text, and the message reports the 64 KB
    // limit and the server's port.
    QCOMPARE(reply.status, GatewayReply::Status::NetworkError);
    QVERIFY(reply.text.isEmpty());
    QCOMPARE(reply.error,
        QStringLiteral("短信网关（127.0.0.1:%1）的回复超过了64 KB，不是短信网关的回复，已放弃。")
            .arg(server.port()));
}

// Each row gives raw reply bytes, whether the server closes the connection after them, and the
// expected text. dripMs -1 writes the reply whole, and 0 is passed for the byte-by-byte variant
// that every row also gets.
void tst_SmsGateway::replyFraming_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dripMs");
    // Each reply comes whole, and once more a byte at a time.
    const auto row = [](const char *name, const QByteArray &raw, bool closes, const char *text) {
        QTest::addRow("%s", name) << raw << closes << QString::fromUtf8(text) << -1;
        QTest::addRow("%s, byte by byte", name) << raw << closes << QString::fromUtf8(text) << 0;
    };
    // Content-Length 7 is the length of "State:1". The connection stays open, so the length alone
    // must end the body.
    row("with its length, the connection kept",
        "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nState:1", false, "State:1");
    // Chunks of 3 ("Sta") and 4 ("te:1") bytes. The first carries the extension ";x=y", which must
    // be ignored, and a trailer header follows the zero-size chunk.
    row("in chunks, an extension and a trailer",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3;x=y\r\nSta\r\n4\r\nte:1\r\n0\r\nX-After: 1\r\n\r\n",
        false, "State:1");
    // 000A is 10 bytes, "State:1 ok"; the long run of zeros ending in 1 is 1 byte, "!"; and 000 is
    // the last chunk. Hex digits are read in any case and leading zeros add nothing.
    row("chunk sizes in capitals and with leading zeros",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "000A\r\nState:1 ok\r\n00000000000000000000001\r\n!\r\n000\r\n\r\n",
        false, "State:1 ok!");
    // With neither a length nor chunking, the body runs until the server closes the connection, so
    // closes is true here.
    row("until the connection closes", "HTTP/1.1 200 OK\r\n\r\nState:1 余额", true, "State:1 余额");
    // The interim 100 Continue must be skipped and the 200 that follows read as the answer.
    row("after an interim answer",
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nState:1", false,
        "State:1");
    // The chunk size is written in hex from the packed length, so unchunking has to happen before
    // gunzip.
    row("packed, in chunks",
        QByteArray("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                   "Transfer-Encoding: chunked\r\n\r\n")
            + QByteArray::number(gzip("State:1").size(), 16) + "\r\n" + gzip("State:1")
            + "\r\n0\r\n\r\n",
        false, "State:1");
}

// The gateway's reply is taken however HTTP/1.1 lets it come.
void tst_SmsGateway::replyFraming()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, closes);
    QFETCH(QString, text);
    QFETCH(int, dripMs);
    GatewayServer server;
    auto answer = GatewayServer::written(raw, dripMs);
    answer.close = closes;
    server.answerAlways(answer);
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply
        = finished(gateway.sendSms(QStringLiteral("x"), { QStringLiteral("13800000000") }));
    QVERIFY2(reply.ok(), qPrintable(reply.error));
    QCOMPARE(reply.text, text);
    // One request for every framing, so no reply shape makes the client send again.
    QCOMPARE(server.requests.size(), 1);
}

// Each row gives raw bytes and a fragment the error must contain. drip adds a byte-by-byte
// variant; rows without it are only sent whole.
void tst_SmsGateway::answerThatCannotBeRead_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("dripMs");
    QTest::addColumn<QString>("why");
    const auto row = [](const char *name, const QByteArray &raw, const char *why, bool drip) {
        QTest::addRow("%s", name) << raw << -1 << QString::fromUtf8(why);
        if (drip)
            QTest::addRow("%s, byte by byte", name) << raw << 0 << QString::fromUtf8(why);
    };
    row("a header line without a colon",
        "HTTP/1.1 200 OK\r\n返回错误\r\nContent-Length: 7\r\n\r\nState:1", "回复不是HTTP格式",
        true);
    // 2^64 is a 1 followed by sixteen hex zeros. A 64-bit parse would wrap it to 0, which would
    // read as the last chunk, so it must be refused.
    row("a chunk size of 2^64",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "10000000000000000\r\nState:1\r\n0\r\n\r\n",
        "回复不是HTTP格式", true);
    // A leading sign is not a hex digit and makes the chunk size unreadable.
    row("a chunk size with a sign",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+7\r\nState:1\r\n0\r\n\r\n",
        "回复不是HTTP格式", true);
    // "State:1" is not a gzip stream, so unpacking fails.
    row("gzip that does not unpack",
        "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 7\r\n\r\nState:1",
        "回复无法解压", true);
    // The request only offers gzip and deflate, so br is treated like a body that cannot be
    // unpacked.
    row("a content coding not asked for",
        "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 7\r\n\r\nState:1",
        "回复无法解压", false);
    // After a send, a 5xx status counts as an unreadable answer. The error quotes the status code
    // and the reason phrase.
    row("504 from a proxy in front of the gateway",
        "HTTP/1.1 504 Gateway Time-out\r\nContent-Length: 0\r\n\r\n",
        "回复的是错误“HTTP 504 Gateway Time-out”", true);
    row("502 from a proxy in front of the gateway",
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n",
        "回复的是错误“HTTP 502 Bad Gateway”", false);
    row("503 with a page", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy",
        "回复的是错误“HTTP 503 Service Unavailable”", false);
    row("500 from the gateway", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
        "回复的是错误“HTTP 500 Internal Server Error”", false);
    // One byte more than the limit, used both as a body and as a header value.
    const QByteArray over(SmsGateway::maxReplyBytes + 1, 'x');
    row("200 with a body over 64 KB",
        "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(over.size()) + "\r\n\r\n" + over,
        "回复超过了64 KB", false);
    // The head alone passes the limit, before any body arrives.
    row("a head over 64 KB", "HTTP/1.1 200 OK\r\nX-Pad: " + over + "\r\n\r\nState:1",
        "回复超过了64 KB", false);
    // "State:1" and padding, a byte a chunk, each chunk with a 4000-byte extension.
    QByteArray chunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Pads "State:1" to 20 bytes and sends one byte per chunk. Each chunk costs 4 + 4000 + 2 + 1 +
    // 2 = 4009 bytes, so twenty chunks come to 80180 bytes, past 64 KB, while the data is only 20
    // bytes. The limit therefore counts framing, not just data.
    for (const char c : QByteArray("State:1").leftJustified(20, ' '))
        chunks += "1;x=" + QByteArray(4000, 'e') + "\r\n" + c + "\r\n";
    row("a body in chunks whose framing passes 64 KB", chunks + "0\r\n\r\n", "回复超过了64 KB",
        false);
}

// The whole send went out and the answer cannot be read: the gateway may have sent the
// messages, so the send is of unknown outcome, never a failure that invites a second, charged
// send. A request that only reads fails.
void tst_SmsGateway::answerThatCannotBeRead()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, dripMs);
    QFETCH(QString, why);
    GatewayServer server;
    server.answerAlways(GatewayServer::written(raw, dripMs));
    SmsGateway gateway(server.address(), account);
    const GatewayReply sent
        = finished(gateway.sendSms(QStringLiteral("x"), { QStringLiteral("13800000000") }));
    // A send whose answer cannot be read ends as OutcomeUnknown with requestSent set and no text,
    // never as a plain failure.
    QCOMPARE(sent.status, GatewayReply::Status::OutcomeUnknown);
    QVERIFY(sent.outcomeUnknown());
    QVERIFY(sent.requestSent);
    QVERIFY(sent.text.isEmpty());
    QVERIFY2(sent.error.startsWith(
                 QStringLiteral("请求已经发给短信网关（127.0.0.1:%1），但").arg(server.port()))
            && sent.error.endsWith(QStringLiteral("不知道短信网关是否已经处理了这个请求。"))
            && sent.error.contains(why),
        qPrintable(sent.error));
    // The send went out exactly once and was not repeated.
    QCOMPARE(server.requestsTo("SendMessageStr").size(), 1);

    // The same server gives the balance read the same unreadable answer. Since an answer did
    // arrive, the read fails with NetworkError, or HttpError for the 5xx rows, and requestsTo
    // below shows it was not asked again.
    const GatewayReply balance = finished(gateway.balance());
    QVERIFY(!balance.ok());
    QVERIFY(balance.status == GatewayReply::Status::NetworkError
        || balance.status == GatewayReply::Status::HttpError);
    QVERIFY(!balance.error.isEmpty());
    QCOMPARE(server.requestsTo("GetBalanceStr").size(), 1);
}

// Each row gives the Content-Type to send (empty means no header at all), the body bytes and the
// text they must decode to.
void tst_SmsGateway::replyCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const QString lowBalance = QStringLiteral("余额不足，请充值");
    QTest::newRow("gbk") << QByteArray("text/plain; charset=gbk") << Gbk::encode(lowBalance)
                         << lowBalance;
    // The parameter name is matched in any case and the quoted value is unquoted. GB2312 bytes are
    // decoded the same way as the GBK row.
    QTest::newRow("GB2312 in capitals, quoted")
        << QByteArray("text/html;Charset=\"GB2312\"") << Gbk::encode(lowBalance) << lowBalance;
    QTest::newRow("utf-8") << QByteArray("text/plain; charset=utf-8") << lowBalance.toUtf8()
                           << lowBalance;
    QTest::newRow("none named: UTF-8")
        << QByteArray("text/plain") << lowBalance.toUtf8() << lowBalance;
    // No Content-Type header at all and a body that is not valid UTF-8: the client falls back to
    // GBK.
    QTest::newRow("none named, and no UTF-8: GBK")
        << QByteArray() << Gbk::encode(lowBalance) << lowBalance;
    QTest::newRow("gbk named, the text plain ASCII")
        << QByteArray("text/plain; charset=gbk") << QByteArray("State:1") << "State:1";
    // A character GB18030 writes in four bytes, which GBK lacks.
    const QString rare = QStringLiteral("余额\U00020000");
    QStringEncoder gb18030("GB18030");
    // This row is only added when Qt's codec support can encode GB18030 on this build.
    if (gb18030.isValid())
        QTest::newRow("gb18030, a four-byte character") << QByteArray("text/plain; charset=GB18030")
                                                        << QByteArray(gb18030.encode(rare)) << rare;
}

// A reply is read by the charset it names, UTF-8 when it names none.
void tst_SmsGateway::replyCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    GatewayServer server;
    server.setScript([contentType, body](const GatewayServer::Request &) {
        auto r = GatewayServer::text(body);
        // The header is added here only when the row names a type.
        if (!contentType.isEmpty())
            r.headers << qMakePair(QByteArray("Content-Type"), contentType);
        return r;
    });
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply = finished(gateway.checkKeywords(QStringLiteral("x")));
    QVERIFY2(reply.ok(), qPrintable(reply.error));
    QCOMPARE(reply.text, text);
}

void tst_SmsGateway::reasonPhraseCharset_data()
{
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addColumn<QByteArray>("contentType");
    const QString reason = QStringLiteral("服务器内部错误");
    // The reason phrase of a 500 arrives as UTF-8, as GBK with the body's charset named, or as GBK
    // with no charset at all.
    QTest::newRow("UTF-8") << "HTTP/1.1 500 " + reason.toUtf8() << QByteArray();
    QTest::newRow("GBK, the body's charset gbk")
        << "HTTP/1.1 500 " + Gbk::encode(reason) << QByteArray("text/html; charset=gbk");
    QTest::newRow("GBK, no charset named") << "HTTP/1.1 500 " + Gbk::encode(reason) << QByteArray();
}

// The words of an error status are read as Chinese, in UTF-8 or in the charset the reply names.
void tst_SmsGateway::reasonPhraseCharset()
{
    QFETCH(QByteArray, statusLine);
    QFETCH(QByteArray, contentType);
    GatewayServer server;
    // A raw answer with an empty body. Content-Type is added only when the row has one, so its
    // charset is the only hint for the status line.
    server.answerAlways(GatewayServer::written(statusLine + "\r\nContent-Length: 0\r\n"
        + (contentType.isEmpty() ? QByteArray() : "Content-Type: " + contentType + "\r\n")
        + "\r\n"));
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply = finished(gateway.balance());
    QCOMPARE(reply.status, GatewayReply::Status::HttpError);
    // The whole error is compared, so the decoded reason phrase must match exactly.
    QCOMPARE(reply.error,
        QStringLiteral("短信网关（127.0.0.1:%1）返回错误：HTTP 500 服务器内部错误")
            .arg(server.port()));
}

// Each row stalls the reply at a different place, in a header, in a chunk extension and in a body
// that promises 100 MB. The endless byte is then repeated without end.
void tst_SmsGateway::drippingServerEndsAtTheDeadline_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("endless");
    QTest::newRow("send: a header without end")
        << "send" << QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ") << QByteArray("a");
    QTest::newRow("send: chunk extensions without end")
        << "send" << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;x=")
        << QByteArray("e");
    QTest::newRow("balance: a body without end")
        << "balance" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n")
        << QByteArray("x");
}

// A server that sends a byte now and then never lets the inactivity time-out run out: the
// whole exchange has a deadline of its own. A send cut off by it is of unknown outcome.
void tst_SmsGateway::drippingServerEndsAtTheDeadline()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, endless);
    GatewayServer server;
    // One byte every 20 ms, far inside any inactivity timeout, so only the overall deadline can
    // end the call.
    auto dripping = GatewayServer::written(raw, 20);
    dripping.dripEndless = endless;
    server.answerAlways(dripping);
    SmsGateway gateway(server.address(), account);
    // The default deadline is longer than the inactivity timeout; both are measured in
    // milliseconds.
    QCOMPARE(gateway.deadline(), SmsGateway::defaultDeadlineMs);
    QVERIFY(gateway.deadline() > gateway.timeout());
    // 1000 ms is what the error reports as 1 second.
    gateway.setDeadline(1000);
    const GatewayReply reply = finished(callOf(gateway, operation, QStringLiteral("x")), 30000);
    QCOMPARE(reply.status, GatewayReply::Status::TimedOut);
    QVERIFY2(reply.error.startsWith(
                 QStringLiteral("与短信网关（127.0.0.1:%1）的通讯在1秒内没有完成，已超时。")
                     .arg(server.port())),
        qPrintable(reply.error));
    QVERIFY(reply.text.isEmpty());
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(reply.requestSent);
    // outcomeUnknown() is true even though the status is TimedOut, and for the balance row as
    // well. A deadline that cuts in after the request went out counts as unknown, whatever the
    // operation.
    QVERIFY(reply.outcomeUnknown());
}

// fault chooses how the server breaks the exchange: reset, closed with nothing written, or half an
// answer then closed. everyTime false faults only the first request. requests is how many must
// reach the server.
void tst_SmsGateway::requestGoesOutAtMostOnce_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("everyTime");
    QTest::addColumn<int>("requests");
    QTest::addColumn<GatewayReply::Status>("status");
    using S = GatewayReply::Status;
    QTest::newRow("send: reset after the request")
        << "send" << "reset" << true << 1 << S::OutcomeUnknown;
    QTest::newRow("send: closed without an answer")
        << "send" << "closed" << true << 1 << S::OutcomeUnknown;
    QTest::newRow("send: closed halfway through the answer")
        << "send" << "half" << true << 1 << S::OutcomeUnknown;
    QTest::newRow("password change: reset after the request")
        << "password" << "reset" << true << 1 << S::OutcomeUnknown;
    // A read whose connection broke before any answer is asked once more, and the second answer is
    // used.
    QTest::newRow("balance: reset once, asked again") << "balance" << "reset" << false << 2 << S::Ok;
    QTest::newRow("balance: reset each time, asked twice")
        << "balance" << "reset" << true << 2 << S::NetworkError;
    QTest::newRow("keyword check: closed once, asked again")
        << "keywords" << "closed" << false << 2 << S::Ok;
    // Once part of an answer has arrived, even a read is not asked again.
    QTest::newRow("balance: closed halfway through the answer, not asked again")
        << "balance" << "half" << true << 1 << S::NetworkError;
}

// A request that changes something at the gateway reaches it at most once, whatever the
// connection does after it went out; when no answer came, the outcome is unknown, not failed.
// A request that only reads is asked once more when the connection breaks before any answer.
void tst_SmsGateway::requestGoesOutAtMostOnce()
{
    QFETCH(QString, operation);
    QFETCH(QString, fault);
    QFETCH(bool, everyTime);
    QFETCH(int, requests);
    QFETCH(GatewayReply::Status, status);
    GatewayServer server;
    // The script captures server by reference to count the requests. The current request is
    // already in the list when the script runs, so a size above 1 means this is a second attempt.
    server.setScript([&server, fault, everyTime](const GatewayServer::Request &) {
        if (server.requests.size() > 1 && !everyTime)
            return GatewayServer::text("answered");
        GatewayServer::Reply r;
        if (fault == QLatin1String("reset"))
            r.reset = true;
        else
            r.raw = fault == QLatin1String("half")
                ? QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nState:")
                : QByteArray();
        r.close = true;
        return r;
    });
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply = finished(callOf(gateway, operation, QStringLiteral("x")));
    // Time for a request sent again to arrive.
    QTest::qWait(300);
    QCOMPARE(server.requests.size(), requests);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.outcomeUnknown(), status == GatewayReply::Status::OutcomeUnknown);
    if (status == GatewayReply::Status::Ok) {
        QCOMPARE(reply.text, QStringLiteral("answered"));
        return;
    }
    QVERIFY(reply.requestSent);
    QVERIFY(reply.text.isEmpty());
    // In the user's words, not the socket's English names.
    QVERIFY2(reply.error.contains(QStringLiteral("服务器关闭了连接")), qPrintable(reply.error));
    // No word of four or more Latin letters, so no untranslated socket message reaches the user.
    QVERIFY2(!reply.error.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))),
        qPrintable(reply.error));
    if (reply.outcomeUnknown())
        QVERIFY2(reply.error.startsWith(QStringLiteral("请求已经发给短信网关（127.0.0.1:%1），"
                                                       "但在收到回复之前连接断开了")
                                            .arg(server.port()))
                && reply.error.endsWith(
                    QStringLiteral("不知道短信网关是否已经处理了这个请求。")),
            qPrintable(reply.error));
    else
        QVERIFY2(reply.error.startsWith(
                     QStringLiteral("与短信网关（127.0.0.1:%1）通讯失败：").arg(server.port())),
            qPrintable(reply.error));
}

// An empty why means the connection must succeed. Otherwise it is the phrase the error must give
// for the refusal.
void tst_SmsGateway::httpsGateway_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("why"); // empty: the certificate is taken
    QTest::newRow("certificate trusted") << true << "127.0.0.1"
                                         << "";
    QTest::newRow("certificate not trusted") << false << "127.0.0.1"
                                             << "服务器的证书不受信任";
    QTest::newRow("trusted certificate of another address") << true << "localhost"
                                                            << "服务器的证书不是发给这个地址的";
}

// A gateway address with https: the request goes over TLS, to a server whose certificate is
// trusted and made out to the address only. A refusal says in Chinese why, and what the shop
// can do.
void tst_SmsGateway::httpsGateway()
{
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    if (!makeCertificate(dir.path(), &certificate, &key))
        QSKIP("no openssl command to make a test certificate");
    // The server's TLS setup starts from the process defaults and adds the certificate and key
    // just made.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    GatewayServer server(tls);
    server.setScript(GatewayServer::acceptAll);
    // Given a TLS configuration, the server reports an https address.
    QVERIFY(server.address().startsWith(QLatin1String("https://127.0.0.1:")));

    // The certificate is trusted by adding it to the process-wide default configuration. The scope
    // guard restores the old default on every exit, so later tests see no trust that was added
    // here.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
    if (trusted) {
        QSslConfiguration c = before;
        c.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(c);
    }
    // Only the host in the URL changes; the port and path stay the same.
    SmsGateway gateway(
        QString(server.address()).replace(QStringLiteral("127.0.0.1"), host), account);
    const GatewayReply reply
        = finished(gateway.sendSms(QStringLiteral("x"), { QStringLiteral("13800000000") }));
    if (why.isEmpty()) {
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        QCOMPARE(reply.text, QStringLiteral("State:1"));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.at(0).path, QByteArray("/service.asmx/SendMessageStr"));
        // The password decoded from the form equals the account's password, so the form arrived
        // intact over TLS.
        QCOMPARE(server.requests.at(0).field(QStringLiteral("Psw")), account.password);
        return;
    }
    // Refused before the request went out: nothing was sent, a plain failure.
    QCOMPARE(reply.status, GatewayReply::Status::NetworkError);
    QVERIFY(!reply.requestSent);
    QVERIFY(!reply.outcomeUnknown());
    QCOMPARE(reply.error,
        QStringLiteral("与短信网关（%1:%2）通讯失败：无法建立安全连接（https），%3。请检查网关地址"
                       "是否填写正确，这台电脑的日期和时间是否准确；如果都没有问题，请联系短信网关"
                       "的提供商。")
            .arg(host)
            .arg(server.port())
            .arg(why));
    // The server recorded no request, so nothing got through before the refusal.
    QVERIFY(server.requests.isEmpty());
}

void tst_SmsGateway::httpError_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("status");
    QTest::addColumn<GatewayReply::Status>("outcome");
    using S = GatewayReply::Status;
    QTest::newRow("send: not found") << "send" << 404 << S::HttpError;
    QTest::newRow("password change: not found") << "password" << 404 << S::HttpError;
    QTest::newRow("balance: server error") << "balance" << 500 << S::HttpError;
    // The gateway may have sent the messages before it failed.
    QTest::newRow("send: server error") << "send" << 500 << S::OutcomeUnknown;
}

// An error status is no reply of the gateway, whatever its body says. A refusal (4xx) is a
// failure; a server error after a send leaves its outcome unknown.
void tst_SmsGateway::httpError()
{
    QFETCH(QString, operation);
    QFETCH(int, status);
    QFETCH(GatewayReply::Status, outcome);
    GatewayServer server;
    // The 404 body "1" and the 500 body "State:1" both look like answers from the gateway, and
    // both must be ignored because of the status.
    server.setScript([status](const GatewayServer::Request &) {
        return GatewayServer::text(status == 404 ? "1" : "State:1", status);
    });
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply = finished(callOf(gateway, operation, QStringLiteral("x")));
    QCOMPARE(reply.status, outcome);
    // httpStatus keeps the numeric status, whichever status the reply ends with.
    QCOMPARE(reply.httpStatus, status);
    QVERIFY(!reply.ok());
    QVERIFY(reply.text.isEmpty());
    QCOMPARE(reply.outcomeUnknown(), outcome == GatewayReply::Status::OutcomeUnknown);
    QVERIFY2(reply.error.contains(QStringLiteral("HTTP %1").arg(status)), qPrintable(reply.error));
    QCOMPARE(server.requests.size(), 1);
}

void tst_SmsGateway::redirectToSameHostIsFollowed_data()
{
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("calls");
    QTest::newRow("connection kept") << false << 1;
    QTest::newRow("connection closed after the redirect") << true << 1;
    // One call after another on the connections the earlier ones left open.
    QTest::newRow("forty calls in a row") << false << 40;
}

void tst_SmsGateway::redirectToSameHostIsFollowed()
{
    QFETCH(bool, closes);
    QFETCH(int, calls);
    GatewayServer server;
    // Each request to the first path gets a 307 to /v2/SendMessageStr with the phone number as the
    // query, and the second path answers State:1. The number in the Location lets each redirected
    // request be matched to its call.
    server.setScript([closes](const GatewayServer::Request &req) {
        if (req.path.startsWith("/service.asmx/")) {
            auto r = GatewayServer::text({}, 307);
            r.headers << qMakePair(QByteArray("Location"),
                QByteArray("/v2/SendMessageStr?") + req.field(QStringLiteral("Phone")).toUtf8());
            // With closes set, the redirect must be followed on a new connection.
            r.close = closes;
            return r;
        }
        return GatewayServer::text("State:1");
    });
    SmsGateway gateway(server.address(), account);
    for (int i = 0; i < calls; ++i) {
        const GatewayReply reply = finished(gateway.sendSms(
            QStringLiteral("x"), { QStringLiteral("138000%1").arg(i, 5, 10, QLatin1Char('0')) }));
        QVERIFY2(reply.ok(), qPrintable(reply.error));
        QCOMPARE(reply.text, QStringLiteral("State:1"));
    }
    // Each call's form went once to the first address and once, the same, to the second.
    QCOMPARE(server.requests.size(), 2 * calls);
    for (int i = 0; i < calls; ++i) {
        const QString phone = QStringLiteral("138000%1").arg(i, 5, 10, QLatin1Char('0'));
        QList<GatewayServer::Request> mine;
        for (const auto &r : server.requests)
            if (r.field(QStringLiteral("Phone")) == phone)
                mine << r;
        QCOMPARE(mine.size(), 2);
        QCOMPARE(mine.at(0).path, QByteArray("/service.asmx/SendMessageStr"));
        QCOMPARE(mine.at(1).path, QByteArray("/v2/SendMessageStr?") + phone.toUtf8());
        QCOMPARE(mine.at(1).method, QByteArray("POST"));
        // 307 keeps the method and the body, so the redirected request is the same POST with the
        // same form.
        QCOMPARE(mine.at(1).body, mine.at(0).body);
    }
}

void tst_SmsGateway::redirectToAnotherHostIsRefused()
{
    GatewayServer other;
    GatewayServer server;
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(other.port()) + "/steal";
    server.setScript([elsewhere](const GatewayServer::Request &) {
        auto r = GatewayServer::text({}, 307);
        r.headers << qMakePair(QByteArray("Location"), elsewhere);
        return r;
    });
    SmsGateway gateway(server.address(), account);
    const GatewayReply reply = finished(gateway.balance());
    QCOMPARE(reply.status, GatewayReply::Status::RedirectRefused);
    QVERIFY2(reply.error.contains(QStringLiteral("localhost")), qPrintable(reply.error));
    // Waits so that a request wrongly sent to the other server would have time to arrive.
    QTest::qWait(100);
    QVERIFY(other.requests.isEmpty());
}

void tst_SmsGateway::slowReplyTimesOut()
{
    GatewayServer server;
    server.setScript(slowReply);
    SmsGateway gateway(server.address(), account);
    // The default inactivity timeout is 600000 ms.
    QCOMPARE(gateway.timeout(), 600000);
    gateway.setTimeout(300);
    QElapsedTimer t;
    t.start();
    const GatewayReply reply
        = finished(gateway.sendSms(QStringLiteral("x"), { QStringLiteral("13800000000") }));
    QCOMPARE(reply.status, GatewayReply::Status::TimedOut);
    // 2500 ms is below the reply's 3000 ms delay, so the call was ended by the timeout and not by
    // the late reply.
    QVERIFY(t.elapsed() < 2500);
    QVERIFY2(reply.error.contains(QStringLiteral("超时")), qPrintable(reply.error));
}

void tst_SmsGateway::refusedConnection()
{
    quint16 port = 0;
    {
        // Listening on port 0 takes a free port. The server closes at the end of this block, so
        // nothing listens there afterwards and the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    SmsGateway gateway(QStringLiteral("http://127.0.0.1:%1/service.asmx/").arg(port), account);
    const GatewayReply reply = finished(gateway.balance());
    QCOMPARE(reply.status, GatewayReply::Status::Refused);
    QVERIFY2(reply.error.contains(QStringLiteral("连接被拒绝")), qPrintable(reply.error));
    // The error names the port, so the user can see which address refused.
    QVERIFY(reply.error.contains(QString::number(port)));
}

void tst_SmsGateway::cancel()
{
    GatewayServer server;
    server.setScript(slowReply);
    SmsGateway gateway(server.address(), account);
    GatewayCall *call = gateway.sendSms(QStringLiteral("x"), { QStringLiteral("13800000000") });
    // The call is the timer's context object, so the cancel is dropped if the call is gone first.
    // At 100 ms the server is still holding its reply.
    QTimer::singleShot(100, call, &GatewayCall::cancel);
    const GatewayReply reply = finished(call);
    QCOMPARE(reply.status, GatewayReply::Status::Cancelled);
    QVERIFY(reply.text.isEmpty());
}

void tst_SmsGateway::callDeletedWhenItEnds_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("answered") << false;
    QTest::newRow("cancelled") << true;
}

// A window may drop a call the moment it tells its end, from inside that signal.
void tst_SmsGateway::callDeletedWhenItEnds()
{
    QFETCH(bool, cancelled);
    GatewayServer server;
    if (cancelled)
        server.setScript(slowReply);
    else
        server.setScript([](const GatewayServer::Request &) { return GatewayServer::text("1"); });
    SmsGateway gateway(server.address(), account);
    // QPointer becomes null once the call is deleted, which is how the QTRY below sees the delete
    // happen.
    QPointer<GatewayCall> call = gateway.balance();
    // Starts as NetworkError so the comparison fails if the slot never ran.
    GatewayReply::Status status = GatewayReply::Status::NetworkError;
    connect(call, &GatewayCall::finished, this, [call, &status] {
        status = call->reply().status;
        // Deletes the call from inside its own finished signal; the gateway must not touch it
        // after emitting.
        delete call.data();
    });
    if (cancelled)
        QTimer::singleShot(100, call, &GatewayCall::cancel);
    QTRY_VERIFY_WITH_TIMEOUT(call.isNull(), 10000);
    QCOMPARE(status, cancelled ? GatewayReply::Status::Cancelled : GatewayReply::Status::Ok);
    // The gateway goes on with its next call.
    server.setScript([](const GatewayServer::Request &) { return GatewayServer::text("2"); });
    QCOMPARE(finished(gateway.balance()).text, QStringLiteral("2"));
}

// A copy of the program without the HTTP module beside it still starts; each gateway call
// ends with the reason. This test runs a copy of itself from a folder without the module.
void tst_SmsGateway::missingModuleEndsEachCallWithItsReason()
{
    // The child copy takes this branch. No server is involved: the call has to end on the missing
    // module alone, with its file name in the error.
    if (qEnvironmentVariableIsSet("SMS_TEST_WITHOUT_MODULE")) {
        SmsGateway gateway(QStringLiteral("http://127.0.0.1:9/"), account);
        const GatewayReply reply = finished(gateway.balance());
        QCOMPARE(reply.status, GatewayReply::Status::NetworkError);
        QVERIFY2(reply.error.startsWith(QStringLiteral("无法加载短信通讯模块（")),
                 qPrintable(reply.error));
        QVERIFY2(reply.error.contains(QStringLiteral("brelno_http")), qPrintable(reply.error));
        // A call cancelled right away still ends as Cancelled, even without the module.
        GatewayCall *cancelled = gateway.balance();
        cancelled->cancel();
        QCOMPARE(finished(cancelled).status, GatewayReply::Status::Cancelled);
        return;
    }
    // The parent copies its own executable into an empty temporary folder, where the HTTP module
    // is not found beside it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("tst_smsgateway"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    // Confirms the relative module path the copy could look in really is absent.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("../bin/brelno_http.so"))));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SMS_TEST_WITHOUT_MODULE"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Runs only this test in the copy, with the variable set so the copy takes the branch above.
    run.start(copy, { QStringLiteral("missingModuleEndsEachCallWithItsReason") });
    QVERIFY(run.waitForFinished(60000));
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
    // Exit code 0 alone is not enough; the PASS line shows the child actually ran this test
    // function.
    QVERIFY2(output.contains("PASS   : tst_SmsGateway::missingModuleEndsEachCallWithItsReason()"),
             output.constData());
}

// A valid mobile number is exactly 11 ASCII digits starting with 1. Full-width digits are refused,
// although QChar counts them as digits.
void tst_SmsGateway::phoneRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("11 digits from 1") << "13800138000" << true;
    QTest::newRow("10 digits") << "1380013800" << false;
    QTest::newRow("12 digits from 1") << "138001380001" << false;
    QTest::newRow("not from 1") << "23800138000" << false;
    QTest::newRow("letter inside") << "1380013800a" << false;
    QTest::newRow("full-width digits") << "１３８００１３８０００" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_SmsGateway::phoneRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(SmsRules::isMobileNumber(text), valid);
}

void tst_SmsGateway::recipients()
{
    // Entries are trimmed, so " 13800000001 " is kept. The empty entry is dropped silently and
    // does not appear among the refused. "12345" is refused, and the repeat of 13800000001 counts
    // as one duplicate.
    const auto r = SmsRules::recipients({ QStringLiteral(" 13800000001 "), QString(),
        QStringLiteral("12345"), QStringLiteral("13800000002"), QStringLiteral("13800000001"),
        QStringLiteral("138000000021") });
    // The numbers keep the order in which they first appear. The 12-digit entry stays among them,
    // while 12345 is refused.
    QCOMPARE(r.numbers, QStringList({ "13800000001", "13800000002", "138000000021" }));
    QCOMPARE(r.refused, QStringList({ "12345" }));
    QCOMPARE(r.duplicates, 1);
    // Later repeats are removed and the first occurrence of each item keeps its place.
    QCOMPARE(
        SmsRules::withoutDuplicates({ "a", "b", "a", "c", "b" }), QStringList({ "a", "b", "c" }));
}

// In every row the count is the text length plus the signature length plus 8: 70 + 0 + 8 = 78, 3 +
// 4 + 8 = 15 and 62 + 8 = 70. Up to 70 is one part, and 71 or 78 makes two.
void tst_SmsGateway::length_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("parts");
    QTest::newRow("70 Chinese characters, no signature: 78 in 2 parts")
        << QString(70, QChar(0x4F60)) << QString() << 78 << 2;
    QTest::newRow("ASCII counts one each") << "abc"
                                           << "Shop" << 3 + 4 + 2 + 5 + 1 << 1;
    QTest::newRow("exactly 70") << QString(62, QLatin1Char('a')) << QString() << 70 << 1;
    QTest::newRow("71 makes two") << QString(63, QLatin1Char('a')) << QString() << 71 << 2;
}

void tst_SmsGateway::length()
{
    QFETCH(QString, text);
    QFETCH(QString, signature);
    QFETCH(int, count);
    QFETCH(int, parts);
    const auto l = SmsRules::messageLength(text, signature);
    QCOMPARE(l.count, count);
    QCOMPARE(l.parts, parts);
    QCOMPARE(SmsRules::lengthLine(l),
        QStringLiteral("您已输入了%1个字符。分为%2条发送（70字符/条）字数会加“公司名称”")
            .arg(count)
            .arg(parts));
    // A count of 301 gives the line that says the limit has been reached.
    QVERIFY(SmsRules::lengthLine({ 301, 5 })
                .endsWith(QStringLiteral("字数达到上限不能接着输入。。。。")));
}

// The balance is read from the markers Balance, Sended and Totaled in that order, after either
// "State:1" or a bare leading comma. The line shows the total, then the sent count, then the
// remaining count.
void tst_SmsGateway::balance_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("line");
    QTest::newRow("all three") << "State:1,Balance:100,Sended:20,Totaled:120" << true
                               << "总短信条数：120   已发送条数：20    剩余可用条数：100";
    // The total runs to the end of the reply, so its trailing " 条" is kept in the line.
    QTest::newRow("total runs to the end") << ",Balance:0,Sended:5,Totaled:5 条" << true
                                           << "总短信条数：5 条   已发送条数：5    剩余可用条数：0";
    QTest::newRow("error code") << "-3" << false << "";
    // All three markers are present but in the wrong order, which parseBalance refuses.
    QTest::newRow("markers out of order") << ",Sended:1,Balance:2,Totaled:3" << false << "";
}

void tst_SmsGateway::balance()
{
    QFETCH(QString, reply);
    QFETCH(bool, read);
    QFETCH(QString, line);
    const auto b = SmsRules::parseBalance(reply);
    QCOMPARE(b.has_value(), read);
    if (b)
        QCOMPARE(SmsRules::balanceLine(*b), line);
}

void tst_SmsGateway::settingsKeepThePasswordScrambled()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Default.ini"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An old-style file with only a plain-text password and no other account keys.
        f.write("[dxqf]\nPwdMsk=old secret\n");
    }
    IniFile ini(path);
    SmsRules::Settings s = SmsRules::load(ini);
    QCOMPARE(s.password, QStringLiteral("old secret"));
    // Keys missing from the file are filled with the SmsRules defaults and the gateway's default
    // address.
    QCOMPARE(s.accountId, SmsRules::defaultAccountId);
    QCOMPARE(s.userName, SmsRules::defaultUserName);
    QCOMPARE(s.signature, SmsRules::defaultSignature);
    QCOMPARE(s.address, SmsGateway::defaultAddress());
    QVERIFY(s.address.contains(QStringLiteral(":8180/service.asmx/")));
    IniFile reread(path);
    // Loading rewrote the file: the old plain password is now stored scrambled, and the default
    // user name was written out.
    QVERIFY(SecretText::isScrambled(reread.readString("dxqf", "PwdMsk")));
    QCOMPARE(reread.readString("dxqf", "UserNameEdt"), SmsRules::defaultUserName);

    s.password = QStringLiteral("新密码");
    // saveAccount stores the new password scrambled, so neither the new nor the old password
    // appears as plain text in the file.
    QVERIFY(SmsRules::saveAccount(ini, s));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString file = QString::fromUtf8(f.readAll());
    QVERIFY(!file.contains(QStringLiteral("新密码")));
    QVERIFY(!file.contains(QStringLiteral("old secret")));
    IniFile again(path);
    // A fresh reader unscrambles the saved password back to the same text.
    QCOMPARE(SmsRules::load(again).password, QStringLiteral("新密码"));
}

// The test class is declared in this .cpp file, so its moc output must be included here.
QTEST_MAIN(tst_SmsGateway)
#include "tst_smsgateway.moc"
