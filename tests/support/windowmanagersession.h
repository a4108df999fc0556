#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A display of its own with a real window manager (Xvfb and openbox), for what only a window
// manager shows: which window stands above which after a click on a title bar. Started before
// the QApplication (which then connects to it), stopped after it; the two servers end with the
// test even when it crashes.
//
//   WindowManagerSession x;
//   const bool up = x.start();            // sets DISPLAY and QT_QPA_PLATFORM=xcb
//   QApplication app(argc, argv);
//   ... x.waitForWindowManager(), x.stacking(), x.click(...), x.settle() ...
//
// The X tools (xprop, xdotool) read and drive the display as another client would.
class WindowManagerSession
{
public:
    ~WindowManagerSession() { stop(); }

    // False (with the reason) when no X server could be started here.
    bool start()
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            m_why = QStringLiteral("no pipe for the X server");
            return false;
        }
        const QByteArray fd = QByteArray::number(pipeFds[1]);
        m_server = spawn({ "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-noreset" },
            pipeFds[0]);
        close(pipeFds[1]);
        QByteArray number;
        // The server writes its display number once it takes connections.
        QDeadlineTimer deadline(20000);
        while (m_server > 0 && !number.endsWith('\n') && !deadline.hasExpired()) {
            pollfd p { pipeFds[0], POLLIN, 0 };
            if (poll(&p, 1, 200) > 0) {
                char c = 0;
                if (read(pipeFds[0], &c, 1) != 1)
                    break;
                number.append(c);
            }
        }
        close(pipeFds[0]);
        if (!number.endsWith('\n')) {
            m_why = QStringLiteral("Xvfb did not start (is the package xvfb installed?)");
            stop();
            return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        qputenv("DISPLAY", m_display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The window manager's own defaults, whatever the user running the tests keeps.
        m_manager = access("/etc/xdg/openbox/rc.xml", R_OK) == 0
            ? spawn({ "openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml" })
            : spawn({ "openbox", "--sm-disable" });
        return true;
    }

    QString whyNot() const { return m_why; }
    QString display() const { return m_display; }

    // The window manager manages the display (it names its check window on the root).
    bool waitForWindowManager()
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (x11("xprop", { "-root", "-notype", "_NET_SUPPORTING_WM_CHECK" })
                    .contains(QLatin1String("window id #")))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // The program's windows as the window manager stacks them, bottom to top.
    QList<quint64> stacking() const
    {
        return windowIds(x11("xprop", { "-root", "-notype", "_NET_CLIENT_LIST_STACKING" }));
    }

    // The window the window manager made active, 0 for none.
    quint64 activeWindow() const
    {
        const QList<quint64> ids
            = windowIds(x11("xprop", { "-root", "-notype", "_NET_ACTIVE_WINDOW" }));
        return ids.isEmpty() ? 0 : ids.first();
    }

    // The window asks to be kept above the others (_NET_WM_STATE_ABOVE) and the window
    // manager shows it so.
    bool keptAbove(quint64 window) const
    {
        return x11("xprop", { "-id", hex(window), "-notype", "_NET_WM_STATE" })
            .contains(QLatin1String("_NET_WM_STATE_ABOVE"));
    }

    // A press and release of the left button at a point of the screen, as a person clicks.
    bool click(const QPoint &at) const
    {
        return runTool("xdotool",
            { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("1") });
    }

    // A key as the keyboard sends it, to the window that has the focus ("Return", "Escape").
    bool key(const QString &name) const
    {
        return runTool("xdotool", { QStringLiteral("key"), name });
    }

    // Waits until the window manager has handled all that the program and the X tools asked
    // of it so far, and the program all that the window manager answered: the window manager
    // handles its requests in order, so once it shows a changed desktop count it has handled
    // everything sent before. Twice, for the program's answer to the window manager's answer.
    bool settle()
    {
        for (int round = 0; round < 2; ++round) {
            QGuiApplication::sync();
            QCoreApplication::processEvents();
            m_desktops = m_desktops == 4 ? 5 : 4;
            const QString count = QString::number(m_desktops);
            if (!runTool("xdotool", { QStringLiteral("set_num_desktops"), count }))
                return false;
            QDeadlineTimer deadline(20000);
            const QRegularExpression shown(QStringLiteral("=\\s*") + count + QStringLiteral("\\s*$"));
            while (!shown.match(x11("xprop", { "-root", "-notype", "_NET_NUMBER_OF_DESKTOPS" }))
                        .hasMatch()) {
                if (deadline.hasExpired())
                    return false;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        QGuiApplication::sync();
        QCoreApplication::processEvents();
        return true;
    }

    static QString hex(quint64 window) { return QStringLiteral("0x") + QString::number(window, 16); }

private:
    // Starts a program with the output of the test, which it does not outlive.
    static pid_t spawn(std::initializer_list<const char *> args, int closeInChild = -1)
    {
        std::vector<char *> argv;
        for (const char *a : args)
            argv.push_back(const_cast<char *>(a));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (closeInChild >= 0)
                close(closeInChild);
            // Their chatter (missing fonts, keyboard maps) is no part of the test's log.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    static void end(pid_t &pid)
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    void stop()
    {
        end(m_manager);
        end(m_server);
    }

    static QString x11(const char *tool, const QStringList &args)
    {
        QProcess p;
        p.start(QString::fromLatin1(tool), args);
        if (!p.waitForFinished(20000))
            return {};
        return QString::fromLatin1(p.readAllStandardOutput());
    }

    static bool runTool(const char *tool, const QStringList &args)
    {
        QProcess p;
        p.start(QString::fromLatin1(tool), args);
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    }

    static QList<quint64> windowIds(const QString &text)
    {
        QList<quint64> ids;
        static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto it = id.globalMatch(text); it.hasNext();) {
            bool ok = false;
            const quint64 value = it.next().captured().mid(2).toULongLong(&ok, 16);
            if (ok && value)
                ids << value;
        }
        return ids;
    }

    pid_t m_server = -1;
    pid_t m_manager = -1;
    QString m_display;
    QString m_why;
    int m_desktops = 4;
};
