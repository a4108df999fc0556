/*
 * Drives MassSmsWindow through its named buttons, edits and grid, with a GatewayServer on a local
 * port answering each gateway call by a script the test sets. Every test gets a fresh SQLite
 * TestEnv and server from init(). Their ini names the server's address, the user and a password in
 * the clear, and the window reads them when it opens. Tests then fill in members or typed numbers
 * and click. They check the requests the server recorded (path and form fields), the prompt's last
 * message, and what the window wrote back to the ini. The fixed clock and the prompt's queued
 * answers steer the dated and the asking steps.
 */
#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "gatewayserver.h"
#include "inifile.h"
#include "masssmswindow.h"
#include "resulttable.h"
#include "secrettext.h"
#include "session.h"
#include "smstests.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

// The mass SMS window through its controls, sending to a local stand-in for the gateway.

namespace {

QPushButton *button(QWidget &w, const char *name)
{
    auto *b = w.findChild<QPushButton *>(QLatin1String(name));
    Q_ASSERT(b);
    return b;
}

// The header's child() again, taking the window by reference.
template <class T> T *child(QWidget &w, const char *name)
{
    auto *c = w.findChild<T *>(QLatin1String(name));
    Q_ASSERT(c);
    return c;
}

// Only sending calls count here; the content check and the other calls go to other paths.
QList<GatewayServer::Request> sends(const GatewayServer &server)
{
    return server.requestsTo("SendMessageStr");
}

} // namespace

class tst_MassSmsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Rebuilt in start(); a reset server no longer answers, which contentCheckStopsTheSend uses.
    std::unique_ptr<GatewayServer> server;

    // An empty warehouse means the session's default warehouse, the one the window lists, and an
    // invalid birthday leaves SR NULL. The name is "会员" plus the code.
    void addMember(const QString &code, const QString &phone, const QDate &birthday = {},
        const QString &warehouse = {})
    {
        QString error;
        QVERIFY2(Db::exec(QStringLiteral(
                              "insert into BM_KH (BM, MC, CKBM, DH, SR) values (?, ?, ?, ?, ?)"),
                     { code, QString(QStringLiteral("会员") + code),
                         warehouse.isEmpty() ? currentSession->DefaultWarehouse : warehouse, phone,
                         birthday.isValid() ? Db::dialect().dateValue(birthday) : QVariant() },
                     &error),
            qPrintable(error));
    }

    // Delete-on-close is turned off so the unique_ptr stays the window's only owner; with it on, a
    // close would delete the window under the pointer.
    std::unique_ptr<MassSmsWindow> open()
    {
        auto w = std::make_unique<MassSmsWindow>();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }

    // The server goes before the env, then a new env starts. Its ini gets the server's address,
    // the user and the clear password, and reload() makes the session read them before any window
    // opens.
    void start(TestEnv::Backend backend)
    {
        server.reset();
        env.reset();
        env = std::make_unique<TestEnv>(backend);
        QVERIFY2(env->ok(), qPrintable(env->error()));
        server = std::make_unique<GatewayServer>();
        server->setScript(GatewayServer::acceptAll);
        env->setIni(QStringLiteral("dxqf"), QStringLiteral("WGDZ"), server->address());
        env->setIni(QStringLiteral("dxqf"), QStringLiteral("UserNameEdt"), QStringLiteral("shop"));
        // An older file keeps the password in the clear.
        env->setIni(QStringLiteral("dxqf"), QStringLiteral("PwdMsk"), QStringLiteral("secret"));
        currentSession->ini().reload();
    }

private Q_SLOTS:
    // Qt's socket errors come out in Chinese, which the "连接被拒绝" check depends on.
    void initTestCase() { installQtTranslation(); }
    void init() { start(TestEnv::SQLite); }
    // The server goes before the env, and the clock returns to real time so that a fixed day does
    // not reach the next test.
    void cleanup()
    {
        server.reset();
        env.reset();
        Clock::reset();
    }

    void opensWithMembersOfTheWarehouseAndScramblesThePassword();
    void sendsToTickedMembersAndAnImportedFile();
    void failureNamesTheNumbers();
    void cancelStopsTheRest();
    void sendWithoutAnAnswerIsOfUnknownOutcome_data();
    void sendWithoutAnAnswerIsOfUnknownOutcome();
    void hugeReplyIsRefusedAsItArrives_data();
    void hugeReplyIsRefusedAsItArrives();
    void contentCheckStopsTheSend();
    void balanceAndPasswordChange();
    void passwordChangeWithoutAnAnswer();
    void birthdayListAndGreetingOncePerDay_data();
    void birthdayListAndGreetingOncePerDay();
    void leapDayBirthdays_data();
    void leapDayBirthdays();
    void gatewayReplyDecidesTheSend_data();
    void gatewayReplyDecidesTheSend();
    void typedNumbers_data();
    void typedNumbers();
};

void tst_MassSmsWindow::opensWithMembersOfTheWarehouseAndScramblesThePassword()
{
    addMember(QStringLiteral("001"), QStringLiteral("13800000001"));
    addMember(QStringLiteral("002"), QStringLiteral("13800000002"), {}, QStringLiteral("other"));
    auto w = open();
    QCOMPARE(w->objectName(), QStringLiteral("DX_QF"));
    QCOMPARE(w->windowTitle(), QStringLiteral("短信群发"));
    ResultTable *rows = w->members();
    // Only 001 is in the user's warehouse; 002's "other" keeps it off the list. The first field is
    // the "QF" tick, unticked.
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->value(0, QStringLiteral("BM")).toString(), QStringLiteral("001"));
    QCOMPARE(rows->field(0).name, QStringLiteral("QF"));
    QCOMPARE(rows->value(0, QStringLiteral("QF")).toBool(), false);

    IniFile ini(currentSession->ini().path());
    // Opening the window rewrote the clear password from start() in scrambled form, and it still
    // reads back as "secret".
    const QString stored = ini.readString(QStringLiteral("dxqf"), QStringLiteral("PwdMsk"));
    QVERIFY(SecretText::isScrambled(stored));
    QCOMPARE(SecretText::unscramble(stored), QStringLiteral("secret"));
    QCOMPARE(child<QLineEdit>(*w, "Edit4")->echoMode(), QLineEdit::Password);

    // The length line follows the message and the signature.
    child<QLineEdit>(*w, "Edit6")->setText(QString());
    // With the signature empty, 70 characters are counted as 78 and split into two parts.
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QString(70, QChar(0x4F60)));
    QVERIFY(child<QLabel>(*w, "Label6")
                ->text()
                .startsWith(QStringLiteral("您已输入了78个字符。分为2条发送")));
}

void tst_MassSmsWindow::sendsToTickedMembersAndAnImportedFile()
{
    addMember(QStringLiteral("001"), QStringLiteral("13800000001"));
    addMember(QStringLiteral("002"), QStringLiteral("138000000021")); // 12 digits
    addMember(QStringLiteral("003"), QStringLiteral("13800000003"));
    addMember(QStringLiteral("004"), QStringLiteral("13800000004"));
    auto w = open();
    DataGrid *grid = child<DataGrid>(*w, "DBGridEh1");
    // Tick 001, 002 and 003 by clicking their tick cells.
    for (int row : { 0, 1, 2 }) {
        const QModelIndex cell = grid->model()->index(row, grid->columnOf(QStringLiteral("QF")));
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    }
    QVERIFY(w->members()->value(0, QStringLiteral("QF")).toBool());
    // Ticked members' numbers go in by the list's rule: more than ten digits from "1".
    button(*w, "btnAddMembers")->click();
    // The numbers come in as 003, 002, 001. The 12-digit number passes because it begins with "1"
    // and has more than ten digits.
    QCOMPARE(w->recipientLines(), QStringList({ "13800000003", "138000000021", "13800000001" }));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("numbers.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // CRLF lines with a short number, 13900000001 twice, and 13800000003, which a ticked
        // member also has; all five lines count as imported.
        f.write("13900000001\r\n13900000002\r\n12345\r\n13900000001\r\n13800000003\r\n");
    }
    // The prompt hands out queued answers in order; this one is the file the import asks for.
    env->prompt().files << file;
    button(*w, "btnImportNumbers")->click();
    QCOMPARE(env->prompt().lastText(), QStringLiteral("本次共导入5个手机号码"));
    // The file replaces the list; the ticked members go after it again.
    button(*w, "btnAddMembers")->click();
    button(*w, "btnRemoveDuplicates")->click();
    // Removing duplicates keeps the first of each: the second 13900000001 and the second
    // 13800000003 go, while 12345 stays in the list.
    QCOMPARE(w->recipientLines(),
        QStringList({ "13900000001", "13900000002", "12345", "13800000003", "138000000021",
            "13800000001" }));

    // The message from a file Notepad wrote in GBK, trimmed; a missing file says why.
    const QString messageFile = dir.filePath(QStringLiteral("message.txt"));
    {
        QFile f(messageFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("  \xd6\xdc\xc4\xa9 Sale \r\n"); // "周末 Sale" in GBK
    }
    env->prompt().files << messageFile;
    button(*w, "btnImportMessage")->click();
    QCOMPARE(child<QPlainTextEdit>(*w, "mmoMsg")->toPlainText(), QStringLiteral("周末 Sale"));
    // A missing file adds one message and leaves the message text as it was.
    env->prompt().files << dir.filePath(QStringLiteral("missing.txt"));
    const auto before = env->prompt().messages.size();
    button(*w, "btnImportMessage")->click();
    QCOMPARE(env->prompt().messages.size(), before + 1);
    QCOMPARE(child<QPlainTextEdit>(*w, "mmoMsg")->toPlainText(), QStringLiteral("周末 Sale"));

    child<QLineEdit>(*w, "Edit6")->setText(QStringLiteral("小店"));
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("Hello 周末 a+b&c"));
    button(*w, "btnSend")->click();

    // One content check, then all five numbers in a single send request.
    QCOMPARE(server->requests.size(), 2);
    QVERIFY(server->requests.at(0).path.endsWith("CheckKeywordsStr"));
    // The text goes lower-cased, "Hello" to "hello", and "+" and "&" arrive whole, so the form
    // fields carry them encoded.
    QCOMPARE(server->requests.at(0).field(QStringLiteral("Keywords")),
        QStringLiteral("hello 周末 a+b&c"));
    // Psw is the password in the clear, though the ini holds it scrambled.
    QCOMPARE(server->requests.at(0).field(QStringLiteral("Psw")), QStringLiteral("secret"));
    const auto sent = sends(*server);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(
        sent.at(0).field(QStringLiteral("Message")), QStringLiteral("hello 周末 a+b&c【小店】"));
    // 12345 is not a mobile number and is left out; the rest keep the list's order.
    QCOMPARE(sent.at(0).field(QStringLiteral("Phone")),
        QStringLiteral("13900000001,13900000002,13800000003,138000000021,13800000001"));
    QCOMPARE(sent.at(0).field(QStringLiteral("Name")), QStringLiteral("shop"));
    const QString report = env->prompt().lastText();
    QVERIFY2(report.contains(QStringLiteral("发送成功5个号码，失败0个号码")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("未发送：12345")), qPrintable(report));
}

// A part the gateway refused (an HTTP refusal, or a reply without "State:1") failed, and its
// numbers are named.
void tst_MassSmsWindow::failureNamesTheNumbers()
{
    // The second part gets HTTP 404 and the third "State:-2". So 2 numbers succeed and 3 fail, and
    // each failed part is reported with its reason and its numbers.
    server->setScript([](const GatewayServer::Request &req) {
        if (req.path.endsWith("SendMessageStr"))
            return req.field(QStringLiteral("Phone")).startsWith(QStringLiteral("13900000003"))
                ? GatewayServer::text("oops", 404)
                : GatewayServer::text(
                    req.field(QStringLiteral("Phone")).startsWith(QStringLiteral("13900000005"))
                        ? "State:-2"
                        : "State:1");
        return GatewayServer::text("");
    });
    auto w = open();
    // Two numbers per request make the five numbers three requests: [1,2], [3,4], [5].
    w->setNumbersPerRequest(2);
    child<QPlainTextEdit>(*w, "mmoDstNo")
        ->setPlainText(
            QStringLiteral("13900000001\n13900000002\n13900000003\n13900000004\n13900000005"));
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("通知"));
    button(*w, "btnSend")->click();
    QCOMPARE(sends(*server).size(), 3);
    const QString report = env->prompt().lastText();
    QVERIFY2(
        report.startsWith(QStringLiteral("发送成功2个号码，失败3个号码。")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("HTTP 404 Not Found")), qPrintable(report));
    QVERIFY2(
        report.contains(QStringLiteral("失败的号码：13900000003,13900000004")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("State:-2")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("失败的号码：13900000005")), qPrintable(report));
    // The plain success line appears only when every number went through.
    QVERIFY(!report.contains(QStringLiteral("发送成功！")));
    // The list and the message stay.
    QCOMPARE(w->recipientLines().size(), 5);
}

void tst_MassSmsWindow::cancelStopsTheRest()
{
    int sendCount = 0;
    // The second send is held for 3 s. 50 ms in, a timer presses the button of the modal
    // "SendProgress" dialog, as a user cancelling would. sendCount is captured by reference to
    // tell the parts apart.
    server->setScript([&sendCount](const GatewayServer::Request &req) {
        if (!req.path.endsWith("SendMessageStr"))
            return GatewayServer::text("");
        if (++sendCount == 2) {
            // The user presses "取消" while the second part is on its way.
            QTimer::singleShot(50, [] {
                auto *p = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
                if (p && p->objectName() == QLatin1String("SendProgress"))
                    p->findChild<QPushButton *>()->click();
            });
            auto slow = GatewayServer::text("State:1");
            slow.delayMs = 3000;
            return slow;
        }
        return GatewayServer::text("State:1");
    });
    auto w = open();
    w->setNumbersPerRequest(2);
    child<QPlainTextEdit>(*w, "mmoDstNo")
        ->setPlainText(QStringLiteral(
            "13900000001\n13900000002\n13900000003\n13900000004\n13900000005\n13900000006"));
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("通知"));
    button(*w, "btnSend")->click();
    // The third part, 13900000005 and 13900000006, never reaches the gateway.
    QCOMPARE(sends(*server).size(), 2);
    const QString report = env->prompt().lastText();
    // The second part had reached the gateway when the wait for its answer was cancelled.
    QVERIFY2(report.startsWith(QStringLiteral("发送成功2个号码，失败0个号码，结果不明2个号码。")),
        qPrintable(report));
    QVERIFY2(report.contains(
                 QStringLiteral("已取消，2个号码没有发送：13900000005,13900000006")),
        qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("在短信网关回复之前取消了等待。\n"
                                            "结果不明的号码：13900000003,13900000004")),
        qPrintable(report));
}

void tst_MassSmsWindow::sendWithoutAnAnswerIsOfUnknownOutcome_data()
{
    // Each fault is one way a send can reach the gateway and get no usable answer; why is the part
    // of the report that tells them apart.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("why");
    QTest::newRow("reset after the request") << "reset" << "但在收到回复之前连接断开了";
    QTest::newRow("closed without an answer") << "closed" << "但在收到回复之前连接断开了";
    QTest::newRow("closed halfway through the answer") << "half" << "但在收到回复之前连接断开了";
    QTest::newRow("no answer within the time-out") << "slow" << "没有回复，已超时";
    QTest::newRow("504 from a proxy in front of the gateway")
        << "proxy"
        << "但回复的是错误“HTTP 504 Gateway Time-out”";
    QTest::newRow("a head that cannot be read") << "garbled"
                                                << "它的回复无法读取（回复不是HTTP格式）";
    QTest::newRow("gzip that does not unpack") << "gzip"
                                               << "它的回复无法解压";
    QTest::newRow("an answer a byte at a time, without end") << "drip"
                                                             << "秒内没有完成，已超时";
}

// A send whose request reached the gateway and got no answer went out once, and is reported
// as of unknown outcome, to be checked in the gateway's records before it is sent again.
void tst_MassSmsWindow::sendWithoutAnAnswerIsOfUnknownOutcome()
{
    QFETCH(QString, fault);
    QFETCH(QString, why);
    server->setScript([fault](const GatewayServer::Request &req) {
        auto r = GatewayServer::text(req.path.endsWith("SendMessageStr") ? "State:1" : "");
        if (!req.path.endsWith("SendMessageStr"))
            return r;
        // Only the send request is faulted, and every faulted reply closes the connection. closed
        // returns nothing, half promises 7 body bytes and sends 3, and garbled has a head line
        // that is not a header. gzip claims a coding its plain body lacks, drip never ends its
        // head and sends one byte every 20 ms, and anything else is held for 3 s.
        r.close = true;
        if (fault == QLatin1String("reset"))
            r.reset = true;
        else if (fault == QLatin1String("closed"))
            r.raw = QByteArray();
        else if (fault == QLatin1String("half"))
            r.raw = QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nSta");
        else if (fault == QLatin1String("proxy"))
            r.raw = QByteArray("HTTP/1.1 504 Gateway Time-out\r\nContent-Length: 0\r\n\r\n");
        else if (fault == QLatin1String("garbled"))
            r.raw = QByteArray("HTTP/1.1 200 OK\r\n返回错误\r\nContent-Length: 7\r\n\r\nState:1");
        else if (fault == QLatin1String("gzip"))
            r.raw = QByteArray(
                "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 7\r\n\r\nState:1");
        else if (fault == QLatin1String("drip")) {
            r.raw = QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ");
            r.dripMs = 20;
            r.dripEndless = "a";
        } else
            r.delayMs = 3000;
        return r;
    });
    auto w = open();
    // There are 500 ms for an answer and 1000 ms in all. The slow reply runs into the first limit;
    // the dripping one keeps bytes coming and is stopped by the second.
    w->gateway()->setTimeout(500);
    w->gateway()->setDeadline(1000);
    child<QPlainTextEdit>(*w, "mmoDstNo")->setPlainText(QStringLiteral("13900000001\n13900000002"));
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("通知"));
    button(*w, "btnSend")->click();
    // Time for a request sent again to arrive.
    QTest::qWait(300);
    // One send only: a request left without an answer is not sent again.
    QCOMPARE(sends(*server).size(), 1);
    const QString report = env->prompt().lastText();
    QVERIFY2(report.startsWith(QStringLiteral("发送成功0个号码，失败0个号码，结果不明2个号码。\n"
                                              "结果不明的短信已经发给了短信网关，但没有收到它的"
                                              "回复，不知道是否已经发出。请先在短信网关的发送记录"
                                              "中核对这些号码，再决定是否重新发送，以免重复发送。")),
        qPrintable(report));
    QVERIFY2(report.contains(why), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("\n结果不明的号码：13900000001,13900000002")),
        qPrintable(report));
    // Numbers of unknown outcome are not named as failed.
    QVERIFY2(!report.contains(QStringLiteral("失败的号码")), qPrintable(report));
    QCOMPARE(env->prompt().messages.last().icon, Prompt::Icon::Warning);
    // The list stays, for the user to check and send again.
    QCOMPARE(w->recipientLines().size(), 2);
}

void tst_MassSmsWindow::hugeReplyIsRefusedAsItArrives_data()
{
    using Framing = GatewayServer::Reply::Framing;
    QTest::addColumn<int>("framing");
    QTest::newRow("with its length") << int(Framing::Length);
    QTest::newRow("in chunks") << int(Framing::Chunked);
    QTest::newRow("until the connection closes") << int(Framing::UntilClose);
}

// A gateway answering hundreds of megabytes: reading stops and the connection goes as soon as
// the reply passes 64 KB, and the memory stays as it was.
void tst_MassSmsWindow::hugeReplyIsRefusedAsItArrives()
{
    QFETCH(int, framing);
    // 256 MiB on offer; the checks below allow an eighth of it.
    const qint64 size = 256LL * 1024 * 1024;
    server->setScript([framing, size](const GatewayServer::Request &req) {
        if (!req.path.endsWith("GetBalanceStr"))
            return GatewayServer::text("");
        GatewayServer::Reply r;
        r.streamed = size;
        r.framing = GatewayServer::Reply::Framing(framing);
        return r;
    });
    auto w = open();
    // The peak is reset after the window opens, so the growth measured belongs to the balance
    // request alone.
    restartResidentPeak();
    const qint64 before = residentPeakKb();
    // residentPeakKb() gives 0 when /proc cannot be read; this check keeps the test from passing
    // on no measurement.
    QVERIFY(before > 0);
    button(*w, "btnBalance")->click();
    const qint64 grownKb = residentPeakKb() - before;
    // The balance query gives up with the 64 KB message, which names the server's address and
    // port.
    QCOMPARE(env->prompt().lastText(),
        QStringLiteral("余额查询失败：短信网关（127.0.0.1:%1）的回复超过了64 KB，"
                       "不是短信网关的回复，已放弃。")
            .arg(server->port()));
    // 32 MiB is allowed both for resident growth and for the bytes the server got out, so the
    // reply was neither read to its end nor kept.
    QVERIFY2(grownKb < 32 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grownKb)));
    QVERIFY2(server->streamedBytes < size / 8,
        qPrintable(QStringLiteral("%1 bytes streamed").arg(server->streamedBytes)));
    // The refused reply is not asked for again.
    QCOMPARE(server->requestsTo("GetBalanceStr").size(), 1);
}

void tst_MassSmsWindow::contentCheckStopsTheSend()
{
    // The check answers with the offending words when the text holds "坏", and with "-3" otherwise.
    server->setScript([](const GatewayServer::Request &req) {
        if (req.path.endsWith("CheckKeywordsStr"))
            return GatewayServer::text(
                req.field(QStringLiteral("Keywords")).contains(QStringLiteral("坏"))
                    ? QByteArray("坏词")
                    : QByteArray("-3"));
        return GatewayServer::text("State:1");
    });
    auto w = open();
    child<QPlainTextEdit>(*w, "mmoDstNo")->setPlainText(QStringLiteral("13900000001"));
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("一个坏词"));
    button(*w, "btnSend")->click();
    QCOMPARE(
        env->prompt().lastText(), QStringLiteral("您发送的以下内容不合法，请检查并删除：坏词"));
    // The check button alone shows the words without the request to delete them.
    button(*w, "btnCheck")->click();
    QCOMPARE(env->prompt().lastText(), QStringLiteral("您发送的以下内容不合法：坏词"));
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("好"));
    button(*w, "btnSend")->click();
    // "-3" is shown as a user name or password error, and nothing is sent after a failed check.
    QCOMPARE(env->prompt().lastText(), QStringLiteral("用户名或密码出错！"));
    QVERIFY(sends(*server).isEmpty());

    server->setScript(GatewayServer::acceptAll);
    button(*w, "btnCheck")->click();
    // With acceptAll the check passes the text.
    QCOMPARE(env->prompt().lastText(), QStringLiteral("内容合法，可以发送"));
    // A gateway that cannot be reached says so, with where it was looked for.
    server.reset();
    button(*w, "btnSend")->click();
    QVERIFY2(env->prompt().lastText().contains(QStringLiteral("连接被拒绝")),
        qPrintable(env->prompt().lastText()));
}

void tst_MassSmsWindow::balanceAndPasswordChange()
{
    server->setScript([](const GatewayServer::Request &req) {
        if (req.path.endsWith("GetBalanceStr"))
            return GatewayServer::text("State:1,Balance:100,Sended:20,Totaled:120");
        if (req.path.endsWith("UpdatePswStr"))
            return GatewayServer::text(
                req.field(QStringLiteral("OldPsw")) == QStringLiteral("secret") ? "1" : "0");
        return GatewayServer::text("");
    });
    auto w = open();
    button(*w, "btnBalance")->click();
    QCOMPARE(env->prompt().lastText(),
        QStringLiteral("总短信条数：120   已发送条数：20    剩余可用条数：100"));

    // The old password, then the new one, both answered from the prompt's queue.
    env->prompt().files << QStringLiteral("wrong") << QStringLiteral("new1");
    button(*w, "btnChangePassword")->click();
    QCOMPARE(env->prompt().lastText(), QStringLiteral("修改失败，请检查旧密码是否输入正确！"));

    env->prompt().files << QStringLiteral("secret") << QString();
    button(*w, "btnChangePassword")->click();
    QCOMPARE(env->prompt().lastText(), QStringLiteral("新密码不能为空！"));

    env->prompt().files << QStringLiteral("secret") << QStringLiteral("新密码9");
    button(*w, "btnChangePassword")->click();
    QVERIFY(env->prompt().lastText().startsWith(QStringLiteral("修改成功")));
    // The success message does not echo the new password.
    QVERIFY(!env->prompt().lastText().contains(QStringLiteral("新密码9")));
    const auto &last = server->requests.last();
    // NewPsw goes as typed, and the ini then holds it scrambled.
    QCOMPARE(last.field(QStringLiteral("NewPsw")), QStringLiteral("新密码9"));
    IniFile ini(currentSession->ini().path());
    const QString stored = ini.readString(QStringLiteral("dxqf"), QStringLiteral("PwdMsk"));
    QVERIFY(SecretText::isScrambled(stored));
    QCOMPARE(SecretText::unscramble(stored), QStringLiteral("新密码9"));
}

// The gateway breaks the connection once it has the new password: asked once, the change is
// said to be unknown, and the stored password stays as it was.
void tst_MassSmsWindow::passwordChangeWithoutAnAnswer()
{
    server->setScript([](const GatewayServer::Request &req) {
        auto r = GatewayServer::text("1");
        // Only the password change is broken off.
        r.reset = req.path.endsWith("UpdatePswStr");
        return r;
    });
    auto w = open();
    env->prompt().files << QStringLiteral("secret") << QStringLiteral("新密码9");
    button(*w, "btnChangePassword")->click();
    // Time for a request sent again to arrive.
    QTest::qWait(300);
    // The change is asked once; an unknown outcome is not followed by a second request.
    QCOMPARE(server->requestsTo("UpdatePswStr").size(), 1);
    const QString shown = env->prompt().lastText();
    QVERIFY2(shown.startsWith(QStringLiteral("不知道密码是否已经修改：请求已经发给短信网关（")),
        qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("新密码9")), qPrintable(shown));
    // With the outcome unknown, the window keeps the old password in the ini and in its field.
    IniFile ini(currentSession->ini().path());
    QCOMPARE(SecretText::unscramble(ini.readString(QStringLiteral("dxqf"), QStringLiteral("PwdMsk"))),
        QStringLiteral("secret"));
    QCOMPARE(child<QLineEdit>(*w, "Edit4")->text(), QStringLiteral("secret"));
}

void tst_MassSmsWindow::birthdayListAndGreetingOncePerDay_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_MassSmsWindow::birthdayListAndGreetingOncePerDay()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    // init() already started SQLite; the Postgres row starts again on its own backend.
    if (backend == TestEnv::Postgres)
        start(TestEnv::Postgres);
    Clock::setNow(QDateTime(QDate(2025, 12, 30), QTime(9, 0)));
    addMember(QStringLiteral("001"), QStringLiteral("13800000001"), QDate(1980, 12, 31));
    addMember(QStringLiteral("002"), QStringLiteral("13800000002"), QDate(1980, 1, 1));
    addMember(QStringLiteral("003"), QStringLiteral("13800000003"), QDate(1980, 6, 1));
    addMember(QStringLiteral("004"), QStringLiteral("13800000004"), QDate(1980, 12, 31),
        QStringLiteral("other"));
    auto w = open();
    QCOMPARE(w->members()->rowCount(), 3);
    // 3 days from 30 Dec covers 30 Dec to 1 Jan, which gives 001 and 002. 003 on 1 Jun is out, and
    // 004 belongs to another warehouse. The count is saved as dxqf/ts.
    child<QLineEdit>(*w, "Edit5")->setText(QStringLiteral("3"));
    child<QCheckBox>(*w, "CheckBox1")->click();
    QCOMPARE(w->members()->rowCount(), 2);
    QCOMPARE(w->members()->value(0, QStringLiteral("BM")).toString(), QStringLiteral("001"));
    QCOMPARE(w->members()->value(1, QStringLiteral("BM")).toString(), QStringLiteral("002"));
    IniFile ini(currentSession->ini().path());
    QCOMPARE(ini.readString(QStringLiteral("dxqf"), QStringLiteral("ts")), QStringLiteral("3"));
    // Unticking brings back all three members.
    child<QCheckBox>(*w, "CheckBox1")->click();
    QCOMPARE(w->members()->rowCount(), 3);

    // The greeting goes to the members born two days ahead (counting today).
    child<QLineEdit>(*w, "Edit7")->setText(QStringLiteral("3"));
    child<QPlainTextEdit>(*w, "Memo2")->setPlainText(QStringLiteral("生日快乐"));
    button(*w, "btnSaveGreeting")->click();
    QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
    child<QCheckBox>(*w, "CheckBox2")->click();
    ini.reload();
    // After saving and ticking CheckBox2, the ini holds T_ZD "T" and T_SRTS "3".
    QCOMPARE(ini.readString(QStringLiteral("dxqf"), QStringLiteral("T_ZD")), QStringLiteral("T"));
    QCOMPARE(ini.readString(QStringLiteral("dxqf"), QStringLiteral("T_SRTS")), QStringLiteral("3"));

    // T_SRTS 3 on 30 Dec targets 1 Jan, today being the first day, so only 002 is greeted and 001
    // on 31 Dec is not.
    button(*w, "btnQueryAndSend")->click();
    QCOMPARE(sends(*server).size(), 1);
    QCOMPARE(sends(*server).at(0).field(QStringLiteral("Phone")), QStringLiteral("13800000002"));
    QVERIFY(sends(*server)
                .at(0)
                .field(QStringLiteral("Message"))
                .startsWith(QStringLiteral("生日快乐【")));
    ini.reload();
    // T_SRTSRQ holds the day the greeting went, which refuses a second greeting on that day.
    QCOMPARE(ini.readString(QStringLiteral("dxqf"), QStringLiteral("T_SRTSRQ")),
        QStringLiteral("2025-12-30"));

    // A second time on the same day sends nothing, from this window or a new one.
    button(*w, "btnQueryAndSend")->click();
    auto again = open();
    // A new window reads the same date from the ini and refuses too.
    button(*again, "btnQueryAndSend")->click();
    QCOMPARE(sends(*server).size(), 1);
    QCOMPARE(env->prompt().lastText(), QStringLiteral("今天已经发送过生日祝福短信。"));

    // Another day it goes out again, to that day's members.
    Clock::setNow(QDateTime(QDate(2025, 12, 29), QTime(9, 0)));
    child<QPlainTextEdit>(*again, "mmoDstNo")->clear();
    button(*again, "btnQueryAndSend")->click();
    // 29 Dec with 3 days targets 31 Dec, which gives 001; 004 of the same day is in another
    // warehouse.
    QCOMPARE(sends(*server).size(), 2);
    QCOMPARE(sends(*server).at(1).field(QStringLiteral("Phone")), QStringLiteral("13800000001"));
}

void tst_MassSmsWindow::leapDayBirthdays_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("greeted");
    // 2025 has no 29 Feb, so B's birthday falls on the 28th with A's, and the greeting names B
    // first.
    QTest::newRow("28 Feb without a 29th: the 29th's members too")
        << QDate(2025, 2, 28) << 1 << QStringList { "A", "B" }
        << QStringLiteral("13800000002,13800000001");
    QTest::newRow("leap year, 28 Feb: its own members only")
        << QDate(2024, 2, 28) << 1 << QStringList { "A" } << QStringLiteral("13800000001");
    QTest::newRow("leap year, 29 Feb") << QDate(2024, 2, 29) << 1 << QStringList { "B" }
                                       << QStringLiteral("13800000002");
    // 1 Mar belongs to C alone; B's birthday does not move to 1 Mar.
    QTest::newRow("1 March after a short February")
        << QDate(2025, 3, 1) << 1 << QStringList { "C" } << QStringLiteral("13800000003");
    // 27 Feb over 3 days lists A, B and C, but the greeting goes to the last day only, 1 Mar,
    // which gives C.
    QTest::newRow("three days over the end of a short February")
        << QDate(2025, 2, 27) << 3 << QStringList { "A", "B", "C" }
        << QStringLiteral("13800000003");
}

// Members born on 29 February have their birthday on the 28th in a year without the 29th: in
// the birthday list and in the automatic greeting.
void tst_MassSmsWindow::leapDayBirthdays()
{
    QFETCH(QDate, today);
    QFETCH(int, days);
    QFETCH(QStringList, listed);
    QFETCH(QString, greeted);
    Clock::setNow(QDateTime(today, QTime(9, 0)));
    addMember(QStringLiteral("A"), QStringLiteral("13800000001"), QDate(1980, 2, 28));
    addMember(QStringLiteral("B"), QStringLiteral("13800000002"), QDate(2000, 2, 29));
    addMember(QStringLiteral("C"), QStringLiteral("13800000003"), QDate(1980, 3, 1));
    auto w = open();
    child<QLineEdit>(*w, "Edit5")->setText(QString::number(days));
    child<QCheckBox>(*w, "CheckBox1")->click();
    QStringList shown;
    for (int r = 0; r < w->members()->rowCount(); ++r)
        shown << w->members()->value(r, QStringLiteral("BM")).toString();
    QCOMPARE(shown, listed);
    child<QCheckBox>(*w, "CheckBox1")->click();

    // The same count for the greeting, whose target is today plus days minus one, so 1 means
    // today.
    child<QLineEdit>(*w, "Edit7")->setText(QString::number(days));
    child<QPlainTextEdit>(*w, "Memo2")->setPlainText(QStringLiteral("生日快乐"));
    button(*w, "btnQueryAndSend")->click();
    QCOMPARE(sends(*server).size(), 1);
    QCOMPARE(sends(*server).at(0).field(QStringLiteral("Phone")), greeted);
}

void tst_MassSmsWindow::gatewayReplyDecidesTheSend_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    // Accepted only when "State:1" ends there, at a comma or at a line end; "State:10" and
    // "State:12" start the same way and still fail.
    QTest::newRow("State:1") << QByteArray("State:1") << true;
    QTest::newRow("State:1 with more after a comma") << QByteArray("State:1,Id:7") << true;
    QTest::newRow("State:1 at the end of a line") << QByteArray("State:1\r\n") << true;
    QTest::newRow("State:10") << QByteArray("State:10") << false;
    QTest::newRow("State:12 after text") << QByteArray("Msg State:12") << false;
    QTest::newRow("State:-1") << QByteArray("State:-1") << false;
}

// A send counts as accepted on "State:1" alone, never on another state that begins with it.
void tst_MassSmsWindow::gatewayReplyDecidesTheSend()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    server->setScript([reply](const GatewayServer::Request &req) {
        return GatewayServer::text(req.path.endsWith("SendMessageStr") ? reply : QByteArray());
    });
    auto w = open();
    child<QPlainTextEdit>(*w, "mmoDstNo")->setPlainText(QStringLiteral("13900000001"));
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("通知"));
    button(*w, "btnSend")->click();
    QCOMPARE(sends(*server).size(), 1);
    const QString report = env->prompt().lastText();
    if (accepted) {
        QVERIFY2(report.startsWith(QStringLiteral("发送成功！")), qPrintable(report));
    } else {
        QVERIFY2(report.startsWith(QStringLiteral("发送成功0个号码，失败1个号码。")),
            qPrintable(report));
        // A refused send's report quotes the reply, trimmed.
        QVERIFY2(report.contains(QString::fromLatin1(reply.trimmed())), qPrintable(report));
    }
}

void tst_MassSmsWindow::typedNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    // A number must begin with "1" and have more than ten digits. A line with a comma is one line
    // that is not a number, not two numbers.
    QTest::newRow("11 digits from 1") << QStringLiteral("13900000001") << true;
    QTest::newRow("12 digits from 1") << QStringLiteral("139000000012") << true;
    QTest::newRow("10 digits from 1") << QStringLiteral("1390000000") << false;
    QTest::newRow("11 digits from 2") << QStringLiteral("23900000001") << false;
    QTest::newRow("a comma inside") << QStringLiteral("13900000001,13900000002") << false;
}

// A number typed into the list goes out when it begins with "1" and has more than ten digits;
// only the automatic greeting keeps to eleven.
void tst_MassSmsWindow::typedNumbers()
{
    QFETCH(QString, typed);
    QFETCH(bool, sent);
    auto w = open();
    child<QLineEdit>(*w, "Edit2")->setText(typed);
    button(*w, "btnAdd")->click();
    // btnAdd adds the typed line as it stands; the numbers are sorted out only at the send.
    QCOMPARE(w->recipientLines(), QStringList { typed });
    child<QPlainTextEdit>(*w, "mmoMsg")->setPlainText(QStringLiteral("通知"));
    button(*w, "btnSend")->click();
    const QString report = env->prompt().lastText();
    if (sent) {
        QCOMPARE(sends(*server).size(), 1);
        QCOMPARE(sends(*server).at(0).field(QStringLiteral("Phone")), typed);
        QVERIFY2(report.startsWith(QStringLiteral("发送成功！")), qPrintable(report));
    } else {
        QCOMPARE(sends(*server).size(), 0);
        // An invalid number is named after the "not a mobile number" words, and nothing reaches
        // the gateway.
        QVERIFY2(report.contains(QStringLiteral("以下号码不是手机号码，未发送：") + typed),
            qPrintable(report));
    }
}

QTEST_MAIN(tst_MassSmsWindow)
#include "tst_masssmswindow.moc"
