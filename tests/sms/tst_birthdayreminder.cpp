#include "birthdayreminderwindow.h"
#include "clock.h"
#include "database.h"
#include "gatewayserver.h"
#include "inifile.h"
#include "listreader.h"
#include "mainwindowfixture.h"
#include "masssmswindow.h"
#include "privateserver.h"
#include "programwindows.h"
#include "session.h"
#include "smstests.h"
#include "windowlayoutcheck.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The birthday reminder through its window: the members of the user's warehouse with a
// birthday in the coming days and their count, the day-count rule, the opening at start-up,
// and the automatic greeting on closing, at most once a day.

namespace {

int sendCount(const GatewayServer &server)
{
    return int(server.requestsTo("SendMessageStr").size());
}

} // namespace

class tst_BirthdayReminder : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    bool start(int backend, bool atStartup)
    {
        if (!startMainWindow(env, form, TestEnv::Backend(backend)))
            return false;
        Clock::setNow(QDateTime(QDate(2025, 12, 30), QTime(9, 0)));
        env->setIni(QStringLiteral("dl"), QStringLiteral("srtx"),
            atStartup ? QStringLiteral("T") : QStringLiteral("F"));
        env->setIni(QStringLiteral("XSD"), QStringLiteral("srtxS"), QStringLiteral("3"));
        currentSession->ini().reload();
        const QString mine = currentSession->DefaultWarehouse;
        addMember("001", "13800000001", QDate(1980, 12, 31), mine);
        addMember("002", "13800000002", QDate(1980, 1, 1), mine);
        addMember("003", "13800000003", QDate(1980, 6, 1), mine);
        addMember("004", "13800000004", QDate(1980, 12, 30), QStringLiteral("other"));
        return showMainWindow(form.get());
    }

    static void addMember(
        const char *code, const char *phone, const QDate &birthday, const QString &warehouse)
    {
        QString error;
        QVERIFY2(Db::exec(QStringLiteral(
                              "insert into BM_KH (BM, MC, CKBM, DH, SR) values (?, ?, ?, ?, ?)"),
                     { QString::fromLatin1(code), QString::fromLatin1(code), warehouse,
                         QString::fromLatin1(phone), Db::dialect().dateValue(birthday) },
                     &error),
            qPrintable(error));
    }

    BirthdayReminderWindow *reminder() const
    {
        return qobject_cast<BirthdayReminderWindow *>(
            Actions::openWindow(QStringLiteral("CD_SRTX")));
    }

    // The automatic greeting goes to `server`, two days ahead, switched on or off.
    void useGateway(const GatewayServer &server, bool autoSend)
    {
        env->setIni(QStringLiteral("dxqf"), QStringLiteral("WGDZ"), server.address());
        env->setIni(QStringLiteral("dxqf"), QStringLiteral("T_SRTS"), QStringLiteral("2"));
        env->setIni(QStringLiteral("dxqf"), QStringLiteral("T_ZD"),
            autoSend ? QStringLiteral("T") : QStringLiteral("F"));
        currentSession->ini().reload();
    }

    // Today's greeting is kept as sent: closing again the same day, or "自动短信", sends
    // nothing more.
    void checkGreetedToday(BirthdayReminderWindow *w, const GatewayServer &server)
    {
        IniFile ini(currentSession->ini().path());
        QCOMPARE(ini.readString(QStringLiteral("dxqf"), QStringLiteral("T_SRTSRQ")),
            QStringLiteral("2025-12-30"));
        QVERIFY(Actions::clickItem(QStringLiteral("CD_SRTX"), form.get()));
        w->close();
        QTest::qWait(50);
        QVERIFY(!w->startGreetingIfDue());
        QCOMPARE(sendCount(server), 1);
    }

    QStringList listed() const
    {
        QStringList codes;
        auto *grid = child<QAbstractItemView>(reminder(), "DBGridEh1");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            codes << grid->model()->index(r, 0).data().toString();
        return codes;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ProgramWindows::install();
        installQtTranslation();
    }
    void cleanup()
    {
        form.reset();
        env.reset();
        Clock::reset();
    }

    void opensAtStartupWithTheWarehousesBirthdays_data();
    void opensAtStartupWithTheWarehousesBirthdays();
    void dayCountIsRefusedOutsideItsRange_data();
    void dayCountIsRefusedOutsideItsRange();
    void closingSendsTheGreetingOncePerDay();
    void greetingWithoutAnAnswerIsNotSentAgain();
    void fullServerIsNamedWithTheListItStopped();
};

void tst_BirthdayReminder::opensAtStartupWithTheWarehousesBirthdays_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_BirthdayReminder::opensAtStartupWithTheWarehousesBirthdays()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend, true));
    BirthdayReminderWindow *w = reminder();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->objectName(), QStringLiteral("TSRTX"));
    // 30 Dec over 3 days runs to 1 Jan; 004 is another warehouse's.
    QCOMPARE(listed(), QStringList({ "001", "002" }));
    QCOMPARE(child<QLineEdit>(w, "Edit2")->text(), QStringLiteral("2"));
    // Every column shows its whole title (both levels of the birthdays') and its cells.
    const QStringList problems = WindowLayoutCheck::gridProblems(w);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

    child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("1"));
    QVERIFY(w->query());
    QVERIFY(listed().isEmpty());
    QCOMPARE(child<QLineEdit>(w, "Edit2")->text(), QStringLiteral("0"));
    IniFile ini(currentSession->ini().path());
    QCOMPARE(ini.readString(QStringLiteral("XSD"), QStringLiteral("srtxS")), QStringLiteral("1"));

    // Closed, it only hides; shown again its list is empty until queried.
    w->close();
    QVERIFY(!w->isVisible());
    QVERIFY(Actions::clickItem(QStringLiteral("CD_SRTX"), form.get()));
    QCOMPARE(reminder(), w);
    QVERIFY(w->isVisible());
    QVERIFY(listed().isEmpty());
}

void tst_BirthdayReminder::dayCountIsRefusedOutsideItsRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("kept");
    QTest::newRow("0") << "0"
                       << "输入天数有误！\r请输入1至180之间的整数！"
                       << "1";
    QTest::newRow("181") << "181"
                         << "输入天数有误！\r请输入1至180之间的整数！"
                         << "1";
    QTest::newRow("not a number") << "1a"
                                  << "请输入1至180之间的整数！"
                                  << "1";
    QTest::newRow("180") << "180"
                         << ""
                         << "180";
}

void tst_BirthdayReminder::dayCountIsRefusedOutsideItsRange()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, kept);
    QVERIFY(start(TestEnv::SQLite, true));
    BirthdayReminderWindow *w = reminder();
    QVERIFY(w);
    auto *days = child<QLineEdit>(w, "Edit1");
    const auto shown = env->prompt().messages.size();
    days->clear();
    days->setFocus();
    // Typing "18" on the way to "180" is never cut short.
    for (const QChar c : typed)
        QTest::keyClick(days, c.toLatin1());
    QCOMPARE(days->text(), typed);
    QCOMPARE(env->prompt().messages.size(), shown);
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(days->text(), kept);
    QCOMPARE(env->prompt().messages.size() > shown ? env->prompt().lastText() : QString(), message);
    if (message.isEmpty()) {
        QVERIFY(w->query());
        // 30 Dec over 180 days: the members of the warehouse born on 31 Dec, 1 Jan and 1 Jun.
        QCOMPARE(listed(), QStringList({ "001", "002", "003" }));
    }
}

void tst_BirthdayReminder::closingSendsTheGreetingOncePerDay()
{
    QVERIFY(start(TestEnv::SQLite, false));
    GatewayServer server;
    server.setScript(GatewayServer::acceptAll);
    useGateway(server, false);
    QVERIFY(Actions::clickItem(QStringLiteral("CD_SRTX"), form.get()));
    BirthdayReminderWindow *w = reminder();
    QVERIFY(w);

    // Switched off: closing opens nothing.
    w->close();
    QTest::qWait(50);
    QVERIFY(!Actions::openWindow(QStringLiteral("CD_DXQF")));
    QCOMPARE(sendCount(server), 0);

    env->setIni(QStringLiteral("dxqf"), QStringLiteral("T_ZD"), QStringLiteral("T"));
    currentSession->ini().reload();
    QVERIFY(Actions::clickItem(QStringLiteral("CD_SRTX"), form.get()));
    w->close();
    QTRY_COMPARE(sendCount(server), 1);
    QVERIFY(Actions::openWindow(QStringLiteral("CD_DXQF")));
    const auto &sent = server.requests.last();
    QCOMPARE(sent.field(QStringLiteral("Phone")), QStringLiteral("13800000001"));
    checkGreetedToday(w, server);
}

// The gateway breaks the connection once it has the greeting: it went out once, may have
// reached the members, and is not sent to them again that day.
void tst_BirthdayReminder::greetingWithoutAnAnswerIsNotSentAgain()
{
    QVERIFY(start(TestEnv::SQLite, false));
    GatewayServer server;
    server.setScript([](const GatewayServer::Request &req) {
        if (!req.path.endsWith("SendMessageStr"))
            return GatewayServer::acceptAll(req);
        GatewayServer::Reply r;
        r.reset = true;
        return r;
    });
    useGateway(server, true);
    QVERIFY(Actions::clickItem(QStringLiteral("CD_SRTX"), form.get()));
    BirthdayReminderWindow *w = reminder();
    QVERIFY(w);
    w->close();
    QTRY_VERIFY(env->prompt().saw(QStringLiteral("发送成功")));
    // Time for a request sent again to arrive.
    QTest::qWait(300);
    QCOMPARE(sendCount(server), 1);
    const QString report = env->prompt().lastText();
    QVERIFY2(report.startsWith(QStringLiteral("发送成功0个号码，失败0个号码，结果不明1个号码。")),
        qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("请先在短信网关的发送记录中核对这些号码")),
        qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("结果不明的号码：13800000001")), qPrintable(report));
    checkGreetedToday(w, server);
}

// The network edition, the login took the server's last free connection slot: the reminder
// cannot open the connection its list is read on, and its box says which list was not read and
// that the server is full.
void tst_BirthdayReminder::fullServerIsNamedWithTheListItStopped()
{
    BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
    PrivateServer server({}, QStringLiteral("-c max_connections=6"));
    QVERIFY2(server.ok(), qPrintable(server.error()));
    TestServerInUse inUse(server);
    struct Stop
    {
        tst_BirthdayReminder *test;
        ~Stop() { stopMainWindow(test->env, test->form); }
    } stop { this };
    QVERIFY(start(TestEnv::Postgres, false));
    // A list read since had its connections opened already.
    ListReader::shutDown();
    QVERIFY(server.takeEverySlot() > 0);
    QVERIFY(Actions::clickItem(QStringLiteral("CD_SRTX"), form.get()));
    const QString said = env->prompt().lastText();
    QVERIFY2(
        said.startsWith(QStringLiteral("生日提醒的名单没有读出。\n没能为读取列表连上数据库服务器："
                                       "数据库服务器的连接数已满")),
        qPrintable(said));
    server.giveBackSlots();
}

QTEST_MAIN(tst_BirthdayReminder)
#include "tst_birthdayreminder.moc"
