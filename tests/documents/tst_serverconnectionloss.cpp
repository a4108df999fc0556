#include "billtest.h"
#include "billwindow.h"
#include "database.h"
#include "errortext.h"
#include "mainwindowfixture.h"
#include "posting.h"
#include "privateserver.h"
#include "programwindows.h"
#include "purchasereceiptwindow.h"
#include "servercontrol.h"
#include "serverlink.h"
#include "txguard.h"

#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

// The network edition when the server goes away under an open bill: the backend of the main
// connection is ended from a second connection (as a server restart does), and new connections
// are refused for a while (as a server that is down does).

namespace {

void addGoods(const QString &code, const QString &name, const char *price)
{
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, JJ, LB, JP) values (?, ?, ?, "
                                    "'01', ?)"),
        { code, name, Decimal::parse(QString::fromLatin1(price))->toVariant(), code.toLower() }));
}

int backendPid()
{
    return Db::scalar(QStringLiteral("select pg_backend_pid()")).toInt();
}

int storedLines(const QString &id)
{
    return Db::scalar(QStringLiteral("select count(*) from RKD_MX where ID = ?"), { id }).toInt();
}

} // namespace

class tst_ServerConnectionLoss : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    PurchaseReceiptWindow *openWithLines()
    {
        auto *w = BillTest::openBill<PurchaseReceiptWindow>(
            env, form, QStringLiteral("CD_RKD"), TestEnv::Postgres);
        if (!w)
            return nullptr;
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), "2.5");
        addGoods(QStringLiteral("G2"), QStringLiteral("面粉"), "4");
        BillTest::typeEntry(w, QStringLiteral("G1"));
        BillTest::typeEntry(w, QStringLiteral("G2"));
        return w;
    }

    bool sawLostConnection() const
    {
        return env->prompt().lastText().contains(ErrorText::connectionLost());
    }

private slots:
    void initTestCase()
    {
        ProgramWindows::install();
        Db::setReconnectIntervalForTests(0);
    }
    void cleanup()
    {
        Posting::setFaultInjection({});
        form.reset();
        env.reset();
    }

    void saveAfterTheServerEndedTheSession()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        auto *w = openWithLines();
        QVERIFY(w);
        QCOMPARE(w->bill()->lineCount(), 2);
        ServerControl server(env->target());
        QVERIFY(server.ok());
        const int before = backendPid();
        QVERIFY(server.endSessions());

        // The first save after the server is back goes through, on a new session, with the
        // bill's lines as they were on the screen.
        QVERIFY2(w->saveClicked(), qPrintable(env->prompt().lastText()));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        QVERIFY(backendPid() != before);
        QCOMPARE(storedLines(w->bill()->id()), 2);
        QVERIFY(!Db::connectionLost());
    }

    void sessionEndedInsideTheSave()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        auto *w = openWithLines();
        QVERIFY(w);
        ServerControl server(env->target());
        QVERIFY(server.ok());
        // The session ends after the lines were written, before the commit: nothing of the
        // save may land, and it is not carried on over a new connection.
        Posting::setFaultInjection([&server](const QString &step) {
            if (step == QLatin1String("save lines"))
                server.endSessions();
            return QString();
        });
        QVERIFY(!w->saveClicked());
        QVERIFY2(env->prompt().lastText().startsWith(QStringLiteral("保存失败！")),
            qPrintable(env->prompt().lastText()));
        QVERIFY(sawLostConnection());
        Posting::setFaultInjection({});
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from RKD_ZB where ID = ?"),
                     { w->bill()->id() })
                     .toInt(),
            0);
        QCOMPARE(storedLines(w->bill()->id()), 0);
        QVERIFY(!TransactionGuard::isOpenOn(Db::main()));

        // The window kept its lines; saving again stores exactly those.
        QCOMPARE(w->bill()->lineCount(), 2);
        QVERIFY2(w->saveClicked(), qPrintable(env->prompt().lastText()));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(storedLines(w->bill()->id()), 2);
    }

    // The server PC restarted while this one stayed idle: its connection is dead without its
    // knowing, until it sends and gets a reset. The action that finds out tells it once, in one
    // box; the next one works on a new connection without a word.
    void idlePcAfterTheServerRestarted_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("new bill") << QStringLiteral("new");
        QTest::newRow("a scan") << QStringLiteral("scan");
        QTest::newRow("a save") << QStringLiteral("save");
    }
    void idlePcAfterTheServerRestarted()
    {
        QFETCH(QString, action);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        auto *w = openWithLines();
        QVERIFY(w);
        ServerLink link(env->target());
        QString err;
        QVERIFY2(Db::open(link.target(), &err), qPrintable(err));
        const int before = backendPid();
        QVERIFY(before > 0);
        link.cut();

        auto shownSince = [this](qsizetype from) {
            QStringList texts;
            for (const auto &m : env->prompt().messages.mid(from))
                texts << m.text;
            return texts;
        };
        const auto first = env->prompt().messages.size();
        if (action == QLatin1String("new"))
            BillTest::child<QToolButton>(w, "SpeedButton2")->click();
        else if (action == QLatin1String("scan"))
            BillTest::typeEntry(w, QStringLiteral("G2"));
        else
            w->saveClicked();
        const QStringList shown = shownSince(first);
        QVERIFY2(shown.size() == 1, qPrintable(shown.join(QLatin1String("\n----\n"))));
        QVERIFY2(shown.first().contains(ErrorText::connectionLost())
                || shown.first() == QStringLiteral("保存成功！"),
            qPrintable(shown.first()));

        const auto next = env->prompt().messages.size();
        const int lines = w->bill()->lineCount();
        BillTest::typeEntry(w, QStringLiteral("G1"));
        QVERIFY2(shownSince(next).isEmpty(), qPrintable(shownSince(next).join(QLatin1Char('\n'))));
        QCOMPARE(w->bill()->lineCount(), lines + 1);
        QVERIFY(backendPid() != before);
        QVERIFY(!Db::connectionLost());
    }

    // The server ended this PC's session and other PCs took every slot meanwhile: the save
    // says that connecting again failed because the server is full, not only that the
    // connection went away. Once a slot is free the next save goes through.
    void fullServerIsNamedWhenConnectingAgain()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        PrivateServer own({}, QStringLiteral("-c max_connections=8"));
        QVERIFY2(own.ok(), qPrintable(own.error()));
        TestServerInUse inUse(own);
        struct Stop
        {
            tst_ServerConnectionLoss *test;
            ~Stop()
            {
                test->form.reset();
                test->env.reset();
            }
        } stop { this };
        auto *w = openWithLines();
        QVERIFY(w);
        ServerControl server(env->target());
        QVERIFY(server.ok());
        QVERIFY(own.takeEverySlot() > 0);
        QVERIFY(server.endSessions());
        // The slots the ended sessions freed are taken too.
        own.takeEverySlot();

        QVERIFY(!w->saveClicked());
        const QString said = env->prompt().lastText();
        QVERIFY2(said.contains(QStringLiteral("与数据库服务器的连接断开了，重新连接也没有成功："
                                              "数据库服务器的连接数已满")),
            qPrintable(said));
        QCOMPARE(w->bill()->lineCount(), 2);

        own.giveBackSlots();
        QVERIFY2(w->saveClicked(), qPrintable(env->prompt().lastText()));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
    }

    void lookUpsWhileTheServerIsDown()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        auto *w = openWithLines();
        QVERIFY(w);
        ServerControl server(env->target());
        QVERIFY(server.ok());
        QVERIFY(server.allowConnections(false));
        QVERIFY(server.endSessions());

        // Scanning a goods that exists: the connection is lost, not the goods.
        BillTest::typeEntry(w, QStringLiteral("G1"));
        QVERIFY2(sawLostConnection(), qPrintable(env->prompt().lastText()));
        QVERIFY(!env->prompt().lastText().contains(QStringLiteral("不存在")));
        QVERIFY(Db::connectionLost());
        QCOMPARE(w->bill()->lineCount(), 2);

        // The supplier code: the typed code stays.
        auto *party = BillTest::child<QLineEdit>(w, "KHBM");
        party->setText(QStringLiteral("001"));
        emit party->editingFinished();
        QVERIFY2(sawLostConnection(), qPrintable(env->prompt().lastText()));
        QCOMPARE(party->text(), QStringLiteral("001"));

        // A save says so too and keeps the bill.
        QVERIFY(!w->saveClicked());
        QVERIFY2(sawLostConnection(), qPrintable(env->prompt().lastText()));
        QCOMPARE(w->bill()->lineCount(), 2);

        // 新增 never shows an empty box.
        BillTest::child<QToolButton>(w, "SpeedButton2")->click();
        QVERIFY2(sawLostConnection(), qPrintable(env->prompt().lastText()));
        for (const auto &m : env->prompt().messages)
            QVERIFY(!m.text.trimmed().isEmpty());

        // The server is back: the next statement reconnects by itself.
        QVERIFY(server.allowConnections(true));
        BillTest::typeEntry(w, QStringLiteral("G1"));
        QVERIFY(!Db::connectionLost());
        QVERIFY(w->bill()->lineCount() >= 2);
    }
};

QTEST_MAIN(tst_ServerConnectionLoss)
#include "tst_serverconnectionloss.moc"
