#include "actions.h"
#include "categoryentry.h"
#include "mainwindowfixture.h"
#include "programwindows.h"
#include "prompt.h"
#include "widgetprompt.h"
#include "windowmanagersession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <functional>

// What a person sees on a desktop with a real window manager (openbox on a display of its
// own): a box the user must answer stays above every window of the program, the stay-on-top
// reminders included, whatever the user clicks while it is up, and keeps the keyboard. The
// clicks and keys go through the X server as a person's do; the window manager's own list of
// its windows, bottom to top, tells which stands above which.

namespace {

WindowManagerSession *session = nullptr;
QByteArray noSession; // why there is none

// Where the user clicks while the box is up.
enum class Click {
    StayOnTopTitleBar, // the title bar of the stay-on-top window, as one reaches for it
    StayOnTopInside,   // inside it, on its list
    MainTitleBar,      // the title bar of the main window
};

enum class Box { CategorySaved, Question, OpenFile };

// What the window manager showed once the click was handled, with the box still up.
struct AfterClick
{
    QString problem;          // a step that could not be done
    QList<quint64> stacking;  // the windows, bottom to top
    quint64 box = 0;
    quint64 active = 0;       // the window the window manager made active
    bool closedByKey = false; // the key the user pressed then reached the box
};

// A point of `w` where a click lands on its title bar (or inside it), outside `avoid`.
QPoint pointOn(const QWidget *w, bool titleBar, const QRect &avoid)
{
    const QRect frame = w->frameGeometry();
    const QRect inside = w->geometry();
    const int y = titleBar ? (frame.top() + inside.top()) / 2 : inside.bottom() - 20;
    for (const double along : { 0.5, 0.3, 0.7 }) {
        const QPoint at(frame.left() + int(frame.width() * along), y);
        if (!avoid.contains(at))
            return at;
    }
    return {};
}

// Presses `key` as the keyboard sends it, with the box up; true when it closed the box. A box
// the key left open is closed, so that the test is never left waiting for a person.
bool answerByKey(QWidget *box, const QString &key)
{
    const QPointer<QWidget> guard(box);
    session->key(key);
    session->settle();
    const bool closed = !guard || !guard->isVisible();
    if (!closed)
        guard->close();
    return closed;
}

// Once a box of the program is up and on the screen, runs `scene` on it inside the box's own
// event loop (the box is modal: the test waits in it as the program does).
class OnceTheBoxIsUp : public QObject
{
public:
    explicit OnceTheBoxIsUp(std::function<void(QWidget *)> scene)
        : m_scene(std::move(scene))
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box || !box->windowHandle() || !box->windowHandle()->isExposed())
                return;
            m_poll.stop();
            m_scene(box);
        });
        m_poll.start();
    }

private:
    std::function<void(QWidget *)> m_scene;
    QTimer m_poll;
};

} // namespace

class tst_BoxesUnderWindowManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    // The names of the windows in a stacking list, for a failure's message.
    QString named(const QList<quint64> &ids) const
    {
        QStringList names;
        for (const quint64 id : ids) {
            QString name = WindowManagerSession::hex(id);
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->internalWinId() == id)
                    name = w->windowTitle();
            }
            names << name;
        }
        return names.join(QStringLiteral(", "));
    }

    // The main window on the screen.
    bool start()
    {
        return startMainWindow(env, form) && showMainWindow(form.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!session)
            QSKIP(noSession.constData());
        QVERIFY2(session->waitForWindowManager(), "openbox did not take the display");
        ProgramWindows::install();
    }

    void cleanup()
    {
        Prompt::install(nullptr);
        stopMainWindow(env, form);
    }

    void boxStaysAboveWhateverIsClicked_data()
    {
        QTest::addColumn<QString>("item"); // the stay-on-top window's menu item
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("click");
        QTest::newRow("saved category, title bar of the birthday reminder")
            << "CD_SRTX" << int(Box::CategorySaved) << int(Click::StayOnTopTitleBar);
        QTest::newRow("saved category, inside the birthday reminder")
            << "CD_SRTX" << int(Box::CategorySaved) << int(Click::StayOnTopInside);
        QTest::newRow("saved category, title bar of the main window")
            << "CD_SRTX" << int(Box::CategorySaved) << int(Click::MainTitleBar);
        QTest::newRow("question, title bar of the churn reminder")
            << "CD_KHLS" << int(Box::Question) << int(Click::StayOnTopTitleBar);
        QTest::newRow("file dialog, title bar of the expiry alarm")
            << "CD_XQBJ" << int(Box::OpenFile) << int(Click::StayOnTopTitleBar);
        QTest::newRow("question, title bar of the password window")
            << "CD_MM" << int(Box::Question) << int(Click::StayOnTopTitleBar);
    }

    void boxStaysAboveWhateverIsClicked()
    {
        QFETCH(QString, item);
        QFETCH(int, box);
        QFETCH(int, click);
        QVERIFY(start());
        QVERIFY(Actions::clickItem(item, form.get()));
        QWidget *onTop = Actions::openWindow(item);
        QVERIFY(onTop);
        onTop = onTop->window();
        QVERIFY(QTest::qWaitForWindowExposed(onTop));
        QVERIFY(onTop->windowFlags() & Qt::WindowStaysOnTopHint);
        // Its title bar near the top of the screen, where no box covers it.
        onTop->move(onTop->x(), 40);
        EditorWindow *categories = nullptr;
        if (Box(box) == Box::CategorySaved) {
            categories = typeNewCategory(form.get(), "01", "面包");
            QVERIFY(categories);
        }
        // The user goes back to the main window, the reminder staying up.
        QVERIFY(session->settle());
        QVERIFY(session->click(pointOn(form.get(), true, onTop->frameGeometry())));
        QVERIFY(session->settle());
        QCOMPARE(QApplication::activeWindow(), form.get());
        QVERIFY(session->keptAbove(onTop->winId()));
        Prompt::install(new WidgetPrompt);

        AfterClick seen;
        OnceTheBoxIsUp scene([&](QWidget *boxWidget) {
            seen.box = boxWidget->winId();
            const QRect avoid = boxWidget->frameGeometry();
            const QPoint at = Click(click) == Click::MainTitleBar
                ? pointOn(form.get(), true, avoid)
                : pointOn(onTop, Click(click) == Click::StayOnTopTitleBar, avoid);
            if (!session->settle() || at.isNull() || !session->click(at) || !session->settle()) {
                seen.problem = QStringLiteral("the click could not be made");
            } else {
                seen.stacking = session->stacking();
                seen.active = session->activeWindow();
            }
            seen.closedByKey = answerByKey(boxWidget,
                Box(box) == Box::OpenFile ? QStringLiteral("Escape") : QStringLiteral("Return"));
        });
        QTemporaryDir dir;
        switch (Box(box)) {
        case Box::CategorySaved:
            categories->findChild<QAbstractButton *>(QStringLiteral("SpeedButton1"))->click();
            break;
        case Box::Question:
            Ask(QStringLiteral("是否继续？"));
            break;
        case Box::OpenFile:
            Prompt::instance().openFile(QStringLiteral("打开"), dir.path(), QString());
            break;
        }
        QVERIFY2(seen.box, "no box came up");
        QVERIFY2(seen.problem.isEmpty(), qPrintable(seen.problem));
        QVERIFY2(!seen.stacking.isEmpty() && seen.stacking.last() == seen.box,
            qPrintable(QStringLiteral("bottom to top: ") + named(seen.stacking)));
        QCOMPARE(WindowManagerSession::hex(seen.active), WindowManagerSession::hex(seen.box));
        QVERIFY2(seen.closedByKey, "the key did not reach the box");
        // Answered, the box leaves the stay-on-top window above the main window again.
        QVERIFY(session->settle());
        QVERIFY(onTop->isVisible());
        QVERIFY(session->keptAbove(onTop->winId()));
        const QList<quint64> after = session->stacking();
        QVERIFY2(after.indexOf(onTop->winId()) > after.indexOf(form->winId()),
            qPrintable(QStringLiteral("bottom to top: ") + named(after)));
    }

    // A reminder its menu item shows while a box is up waits below the box; once the box is
    // answered the window manager keeps the reminder's window (the one the program names) above
    // the main window again, and so after every later box, the reminder closed and opened
    // again in between or not.
    void aReminderShownWhileABoxIsUpIsKeptAboveAfterIt_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("shownBefore"); // shown and closed before the box came up
        QTest::newRow("churn reminder, shown again") << "CD_KHLS" << true;
        QTest::newRow("churn reminder, first shown") << "CD_KHLS" << false;
        QTest::newRow("birthday reminder, shown again") << "CD_SRTX" << true;
        QTest::newRow("expiry alarm, first shown") << "CD_XQBJ" << false;
    }
    void aReminderShownWhileABoxIsUpIsKeptAboveAfterIt()
    {
        QFETCH(QString, item);
        QFETCH(bool, shownBefore);
        QVERIFY(start());
        // Opens the reminder from its menu item; nullptr when it does not come up.
        const auto openReminder = [&]() -> QWidget * {
            QWidget *w = Actions::clickItem(item, form.get()) ? Actions::openWindow(item) : nullptr;
            return w && w->isVisible() ? w->window() : nullptr;
        };
        QPointer<QWidget> reminder;
        if (shownBefore) {
            reminder = openReminder();
            QVERIFY(reminder);
            reminder->close();
            QVERIFY(session->settle());
        }
        Prompt::install(new WidgetPrompt);

        // The first box, then seven more; before two of them the user closes the reminder and
        // opens it again.
        for (int box = 1; box <= 8; ++box) {
            if (box == 4 || box == 7) {
                reminder->close();
                QVERIFY(session->settle());
                QVERIFY(openReminder() == reminder);
                QVERIFY(session->settle());
                QVERIFY2(session->keptAbove(reminder->winId()),
                    qPrintable(QStringLiteral("opened again before box %1").arg(box)));
            }
            AfterClick seen;
            OnceTheBoxIsUp scene([&](QWidget *boxWidget) {
                seen.box = boxWidget->winId();
                if (box == 1)
                    reminder = openReminder();
                if (!reminder || !session->settle())
                    seen.problem = QStringLiteral("the reminder did not come up");
                // The reminder took the keyboard for a moment; the box takes it back.
                for (QDeadlineTimer until(20000);
                     session->activeWindow() != seen.box && !until.hasExpired();)
                    session->settle();
                seen.stacking = session->stacking();
                seen.active = session->activeWindow();
                seen.closedByKey = answerByKey(boxWidget, QStringLiteral("Return"));
            });
            ShowMsg(QStringLiteral("保存成功！"));
            const QString which = QStringLiteral("box %1, bottom to top: ").arg(box);
            QVERIFY2(seen.box, "no box came up");
            QVERIFY2(seen.problem.isEmpty(), qPrintable(seen.problem));
            // The box above the reminder, whose window the window manager knows by its name.
            QVERIFY2(seen.stacking.contains(reminder->winId()) && seen.stacking.last() == seen.box,
                qPrintable(which + named(seen.stacking)));
            QCOMPARE(WindowManagerSession::hex(seen.active), WindowManagerSession::hex(seen.box));
            QVERIFY2(seen.closedByKey, "the key did not reach the box");
            QVERIFY(session->settle());
            QVERIFY(reminder->isVisible());
            const QList<quint64> after = session->stacking();
            QVERIFY2(session->keptAbove(reminder->winId())
                    && after.indexOf(reminder->winId()) > after.indexOf(form->winId()),
                qPrintable(QStringLiteral("after ") + which + named(after)));
        }
    }
};

int main(int argc, char **argv)
{
    WindowManagerSession x;
    if (x.start()) {
        session = &x;
    } else {
        noSession = x.whyNot().toUtf8();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    QApplication app(argc, argv);
    tst_BoxesUnderWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_boxesunderwindowmanager.moc"
