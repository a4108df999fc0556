#pragma once

#include "database.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The way between this PC and the server, on 127.0.0.1: connections made through it are
// passed on to the server. cut() breaks the existing ones the way a server PC that restarted
// does: the server's side is gone, while this PC hears nothing until it sends again, and then
// gets a reset. New connections go through as before. stopAnswering() makes the server
// unreachable the way a network that went away does: nothing more passes either way, and a new
// connection is never answered (its connect waits in the system).
class ServerLink
{
public:
    explicit ServerLink(const DbTarget &server)
        : m_server(server)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        // A short queue of connections not taken yet: stopAnswering() fills it.
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), len) != 0
            || ::listen(m_listener, 1) != 0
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
        for (const int fd : m_queued)
            ::close(fd);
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
        waitForTheLink([this] { return !m_cut; });
    }

    // Nothing passes any more, and new connections wait unanswered: the link stops taking
    // them, and connections of its own fill the queue of those the system takes on its behalf.
    void stopAnswering()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quiet = true;
        }
        waitForTheLink([this] { return m_quietNow; });
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in a = loopback(m_port);
            (void)!::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
            sockaddr_in local {};
            socklen_t len = sizeof local;
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len);
            m_queued.push_back(fd);
            m_queuedPorts.push_back(ntohs(local.sin_port));
        }
    }
    // Connections to the link that another socket of this host is still trying to make (the
    // system's table of TCP sockets: those in SYN_SENT), its own queue fillers left out.
    int waitingConnects() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return -1;
        int waiting = 0;
        table.readLine(); // the titles
        while (!table.atEnd()) {
            const QList<QByteArray> f = table.readLine().simplified().split(' ');
            if (f.size() < 4 || f.at(3) != "02")
                continue;
            const int localPort = f.at(1).split(':').value(1).toInt(nullptr, 16);
            const int remotePort = f.at(2).split(':').value(1).toInt(nullptr, 16);
            if (remotePort == m_port
                && std::find(m_queuedPorts.begin(), m_queuedPorts.end(), localPort)
                    == m_queuedPorts.end())
                ++waiting;
        }
        return waiting;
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
    // Wakes the link and returns once it has handled what it was asked (`handled`).
    template <class Handled> void waitForTheLink(Handled handled)
    {
        wake();
        for (;;) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (handled())
                return;
        }
    }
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
                if (m_quiet) {
                    m_quietNow = true;
                    break;
                }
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
                if (pc >= 0 && ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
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
    bool m_quiet = false;
    bool m_quietNow = false;
    std::vector<int> m_queued;
    std::vector<int> m_queuedPorts;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
