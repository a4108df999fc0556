#include "billtest.h"
#include "billwindow.h"
#include "database.h"
#include "errortext.h"
#include "mainwindowfixture.h"
#include "posting.h"
#include "programwindows.h"
#include "purchasereceiptwindow.h"
#include "servercontrol.h"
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

// The way between this PC and the server, on 127.0.0.1: connections made through it are
// passed on to the server. cut() breaks the existing ones the way a server PC that restarted
// does: the server's side is gone, while this PC hears nothing until it sends again, and then
// gets a reset. New connections go through as before.
class ServerLink
{
public:
    explicit ServerLink(const DbTarget &server)
        : m_server(server)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len) != 0
            || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0
            || ::pipe(m_wake) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~ServerLink()
    {
        m_stop = true;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        for (const Pair &p : m_pairs) {
            ::close(p.pc);
            if (p.server >= 0)
                ::close(p.server);
        }
        ::close(m_listener);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    // The server as this PC reaches it through the link.
    DbTarget target() const
    {
        DbTarget t = m_server;
        t.host = QStringLiteral("127.0.0.1");
        t.port = m_port;
        return t;
    }
    void cut()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cut = true;
        }
        wake();
        // Done once the link has handled it.
        for (;;) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_cut)
                return;
        }
    }

private:
    struct Pair
    {
        int pc = -1;
        int server = -1; // -1 once cut: the PC's side only waits to be reset
    };
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port));
        return a;
    }
    void wake() { (void)!::write(m_wake[1], "x", 1); }
    static void reset(int fd)
    {
        const linger l { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
    }
    static bool pass(int from, int to)
    {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }
    void run()
    {
        while (!m_stop) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_cut) {
                    for (Pair &p : m_pairs) {
                        if (p.server >= 0)
                            ::close(p.server);
                        p.server = -1;
                    }
                    m_cut = false;
                }
            }
            std::vector<pollfd> fds { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
            for (const Pair &p : m_pairs) {
                fds.push_back({ p.pc, POLLIN, 0 });
                fds.push_back({ p.server, short(p.server >= 0 ? POLLIN : 0), 0 });
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0)
                continue;
            if (fds[1].revents) {
                char c[64];
                (void)!::read(m_wake[0], c, sizeof c);
            }
            std::vector<Pair> kept;
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                Pair p = m_pairs[i];
                const short fromPc = fds[2 + 2 * i].revents;
                const short fromServer = fds[3 + 2 * i].revents;
                bool open = true;
                if (p.server < 0) {
                    if (fromPc) {
                        reset(p.pc);
                        open = false;
                    }
                } else {
                    if (fromPc && !pass(p.pc, p.server))
                        open = false;
                    if (open && fromServer && !pass(p.server, p.pc))
                        open = false;
                    if (!open) {
                        ::close(p.pc);
                        ::close(p.server);
                    }
                }
                if (open)
                    kept.push_back(p);
            }
            m_pairs = kept;
            if (fds[0].revents) {
                const int pc = ::accept(m_listener, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a = loopback(m_server.port);
                if (pc >= 0
                    && ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
                    m_pairs.push_back({ pc, server });
                } else {
                    ::close(pc);
                    ::close(server);
                }
            }
        }
    }

    DbTarget m_server;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = { -1, -1 };
    std::vector<Pair> m_pairs;
    std::mutex m_mutex;
    bool m_cut = false;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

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
