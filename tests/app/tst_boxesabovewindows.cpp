#include "actions.h"
#include "categoryentry.h"
#include "database.h"
#include "datagrid.h"
#include "editorwindow.h"
#include "mainwindowfixture.h"
#include "membereditor.h"
#include "pointschangewindow.h"
#include "programwindows.h"
#include "prompt.h"
#include "session.h"
#include "widgetprompt.h"

#include <QAbstractButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <utility>

// A box the user must answer opens above every window of the program, the stay-on-top ones
// (reminders, initialisation, data-set upgrade, password) included, and takes the keyboard.
// The real dialogs are used here and answered with keys, as a user answers them.

namespace {

// What the test saw of a box while it was up.
struct BoxSeen
{
    QString className;
    QString text;
    bool staysOnTop = false;     // in the stay-on-top layer, with the reminders
    bool active = false;         // the window the user works in
    bool hasKeyboard = false;    // the keyboard's focus is inside it
    bool closedByKey = false;    // the key the user pressed reached it
    QStringList alsoOnTop;       // other windows of the program in the stay-on-top layer
};

// While it lives, watches for modal windows. Once one is up and active (or after many turns
// of the event loop) it notes what it sees and presses `key` on the window that has the
// keyboard; a box the key did not close is closed, so that the test never waits for a person.
// With `first`, that is done once the box is up (a click on another window, a reminder that
// opens), and the box is looked at once it is active again.
class BoxWatcher : public QObject
{
public:
    BoxWatcher(Qt::Key key, QList<BoxSeen> *seen, std::function<void()> first = {})
        : m_key(key)
        , m_seen(seen)
        , m_first(std::move(first))
    {
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_poll.start();
    }

private:
    void look()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || (QApplication::activeWindow() != box && ++m_waited < 200))
            return;
        m_waited = 0;
        if (m_first) {
            std::exchange(m_first, nullptr)();
            return;
        }
        BoxSeen seen;
        seen.className = QString::fromLatin1(box->metaObject()->className());
        if (auto *message = qobject_cast<QMessageBox *>(box))
            seen.text = message->text();
        seen.staysOnTop = box->windowHandle()
            && (box->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        seen.active = QApplication::activeWindow() == box
            && QGuiApplication::focusWindow() == box->windowHandle();
        seen.hasKeyboard = box->isAncestorOf(QApplication::focusWidget());
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != box && w->isVisible() && w->windowHandle() && !box->isAncestorOf(w)
                && (w->windowHandle()->flags() & Qt::WindowStaysOnTopHint))
                seen.alsoOnTop << QString::fromLatin1(w->metaObject()->className());
        }
        // The key goes where the window system sends the keyboard, as a user's would.
        const QPointer<QWidget> guard(box);
        QTest::keyClick(QGuiApplication::focusWindow(), m_key);
        seen.closedByKey = !guard || !guard->isVisible();
        if (guard && guard->isVisible())
            guard->close();
        m_seen->append(seen);
    }

    Qt::Key m_key;
    QList<BoxSeen> *m_seen;
    std::function<void()> m_first;
    QTimer m_poll;
    int m_waited = 0;
};

// A box above every window, with the keyboard, answered by the key. No other window of the
// program shares its layer, where a click could raise it over the box.
void verifyAbove(const BoxSeen &seen)
{
    QVERIFY2(seen.staysOnTop, qPrintable(seen.className));
    QVERIFY2(seen.alsoOnTop.isEmpty(),
        qPrintable(seen.className + QStringLiteral(" shares the top with ")
            + seen.alsoOnTop.join(QStringLiteral(", "))));
    QVERIFY2(seen.active, qPrintable(seen.className));
    QVERIFY2(seen.hasKeyboard, qPrintable(seen.className));
    QVERIFY2(seen.closedByKey, qPrintable(seen.className));
}

enum class Kind { Message, Question, OpenFile, Text };

} // namespace

class tst_BoxesAboveWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    bool start()
    {
        return startMainWindow(env, form) && showMainWindow(form.get());
    }

    // The stay-on-top window a menu item opens, shown; for the member list ("CD_KH") the
    // points change of a member.
    QWidget *openStayOnTop(const QString &item)
    {
        if (item == QLatin1String("CD_KH")
            && !Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM) values ('M1', '张三', '001')")))
            return nullptr;
        if (!Actions::clickItem(item, form.get()))
            return nullptr;
        QCoreApplication::processEvents();
        QWidget *w = Actions::openWindow(item);
        if (auto *members = qobject_cast<MemberEditorWindow *>(w)) {
            members->grid()->setCurrentIndex(members->grid()->dataSet()->index(0, 0));
            members->findChild<QAbstractButton *>(QStringLiteral("BitBtn2"))->click();
            w = members->findChild<PointsChangeWindow *>();
        }
        if (!w || !QTest::qWaitForWindowExposed(w))
            return nullptr;
        return w->window();
    }

private Q_SLOTS:
    void initTestCase() { ProgramWindows::install(); }

    void cleanup()
    {
        // Closing asks nothing of a person any more.
        Prompt::install(nullptr);
        stopMainWindow(env, form);
    }

    void boxesStandAboveStayOnTopWindows_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("kind");
        const QList<QPair<const char *, const char *>> windows = {
            { "CD_SRTX", "birthday reminder" },
            { "CD_KHLS", "churn reminder" },
            { "CD_XQBJ", "expiry alarm" },
            { "CD_CSH", "initialisation" },
            { "CD_ZTSJ", "data-set upgrade" },
            { "CD_MM", "password" },
            { "CD_KH", "points change" },
        };
        const QList<QPair<Kind, const char *>> kinds = {
            { Kind::Message, "message" },
            { Kind::Question, "question" },
            { Kind::OpenFile, "file dialog" },
            { Kind::Text, "text question" },
        };
        for (const auto &w : windows) {
            for (const auto &k : kinds)
                QTest::addRow("%s, %s", w.second, k.second)
                    << QString::fromLatin1(w.first) << int(k.first);
        }
    }

    void boxesStandAboveStayOnTopWindows()
    {
        QFETCH(QString, item);
        QFETCH(int, kind);
        QVERIFY(start());
        QWidget *onTop = openStayOnTop(item);
        QVERIFY(onTop);
        QVERIFY(onTop->windowFlags() & Qt::WindowStaysOnTopHint);
        Prompt::install(new WidgetPrompt);

        QList<BoxSeen> seen;
        QTemporaryDir dir;
        switch (Kind(kind)) {
        case Kind::Message: {
            BoxWatcher watcher(Qt::Key_Return, &seen);
            ShowMsg(QStringLiteral("保存成功！"));
            break;
        }
        case Kind::Question: {
            BoxWatcher watcher(Qt::Key_Return, &seen);
            // Enter takes the default answer.
            QCOMPARE(Ask(QStringLiteral("是否继续？"), QStringLiteral("提示"), Prompt::YesNo,
                         Prompt::Answer::No),
                     Prompt::Answer::No);
            break;
        }
        case Kind::OpenFile: {
            BoxWatcher watcher(Qt::Key_Escape, &seen);
            QCOMPARE(Prompt::instance().openFile(QStringLiteral("打开"), dir.path(), QString()),
                     QString());
            break;
        }
        case Kind::Text: {
            BoxWatcher watcher(Qt::Key_Return, &seen);
            bool ok = false;
            QCOMPARE(Prompt::instance().text(QStringLiteral("查找"), QStringLiteral("查找内容："),
                                             QStringLiteral("面包"), &ok),
                     QStringLiteral("面包"));
            QVERIFY(ok);
            break;
        }
        }
        QCOMPARE(seen.size(), 1);
        QVERIFY(onTop->isVisible());
        verifyAbove(seen.first());
        // Answered, the box gives the window its place on top back.
        QTRY_VERIFY(onTop->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(onTop->windowFlags() & Qt::WindowStaysOnTopHint);
    }

    // A click on the stay-on-top window behind the box activates it for a moment (and lets
    // the window manager raise it); the box comes back to the front with the keyboard.
    void aClickBehindTheBoxLeavesItInFront_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("birthday reminder") << "CD_SRTX";
        QTest::newRow("expiry alarm") << "CD_XQBJ";
        QTest::newRow("password") << "CD_MM";
    }
    void aClickBehindTheBoxLeavesItInFront()
    {
        QFETCH(QString, item);
        QVERIFY(start());
        QWidget *onTop = openStayOnTop(item);
        QVERIFY(onTop);
        Prompt::install(new WidgetPrompt);
        QList<BoxSeen> seen;
        {
            BoxWatcher watcher(Qt::Key_Return, &seen, [onTop] { onTop->activateWindow(); });
            ShowMsg(QStringLiteral("保存成功！"));
        }
        QCOMPARE(seen.size(), 1);
        verifyAbove(seen.first());
    }

    // A reminder that its menu item shows again while a box is up waits below the box, and
    // stays on top once the box is answered; so with later boxes too, the reminder closed and
    // opened again before one of them.
    void aReminderShownBehindTheBoxWaitsBelowIt()
    {
        QVERIFY(start());
        QWidget *churn = openStayOnTop(QStringLiteral("CD_KHLS"));
        QVERIFY(churn);
        churn->close();
        QVERIFY(!churn->isVisible());
        Prompt::install(new WidgetPrompt);
        QList<BoxSeen> seen;
        {
            BoxWatcher watcher(Qt::Key_Return, &seen, [this] {
                Actions::clickItem(QStringLiteral("CD_KHLS"), form.get());
            });
            ShowMsg(QStringLiteral("保存成功！"));
        }
        QCOMPARE(seen.size(), 1);
        QVERIFY(churn->isVisible());
        verifyAbove(seen.first());
        QTRY_VERIFY(churn->windowHandle()->flags() & Qt::WindowStaysOnTopHint);

        for (int later = 1; later <= 3; ++later) {
            if (later == 2) {
                churn->close();
                QCOMPARE(openStayOnTop(QStringLiteral("CD_KHLS")), churn);
                QVERIFY(churn->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
            }
            seen.clear();
            {
                BoxWatcher watcher(Qt::Key_Return, &seen);
                ShowMsg(QStringLiteral("保存成功！"));
            }
            QCOMPARE(seen.size(), 1);
            QVERIFY(churn->isVisible());
            verifyAbove(seen.first());
            QTRY_VERIFY(churn->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
            QVERIFY(churn->windowFlags() & Qt::WindowStaysOnTopHint);
        }
    }

    // Other modal windows (here the print preview, then its "打印成功") go above a reminder
    // too; without a stay-on-top window up, the preview is an ordinary window.
    void modalWindowsStandAboveAReminder_data()
    {
        QTest::addColumn<bool>("reminder");
        QTest::newRow("with the birthday reminder up") << true;
        QTest::newRow("without") << false;
    }
    void modalWindowsStandAboveAReminder()
    {
        QFETCH(bool, reminder);
        QVERIFY(start());
        QWidget *birthdays = openStayOnTop(QStringLiteral("CD_SRTX"));
        QVERIFY(birthdays);
        if (!reminder)
            birthdays->close();
        Actions::clickItem(QStringLiteral("CD_XSDCX"), form.get());
        QWidget *list = Actions::openWindow(QStringLiteral("CD_XSDCX"));
        QVERIFY(list);
        Prompt::install(new WidgetPrompt);
        QList<BoxSeen> seen;
        {
            BoxWatcher watcher(Qt::Key_Escape, &seen);
            list->findChild<QAbstractButton *>(QStringLiteral("SpeedButton3"))->click();
        }
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].className, QStringLiteral("report::ReportPreview"));
        QCOMPARE(seen[1].text, QStringLiteral("打印成功"));
        verifyAbove(seen[1]);
        if (reminder) {
            verifyAbove(seen[0]);
        } else {
            QVERIFY(!seen[0].staysOnTop);
            QVERIFY(seen[0].active && seen[0].hasKeyboard && seen[0].closedByKey);
        }
    }

    // What the shop saw: with the birthday reminder up after the login, "保存成功！" after
    // saving a goods category opened behind it and waited there for a blind Enter.
    void savedCategoryIsToldAboveTheBirthdayReminder()
    {
        QVERIFY(start());
        QWidget *reminder = openStayOnTop(QStringLiteral("CD_SRTX"));
        QVERIFY(reminder);
        EditorWindow *editor = typeNewCategory(form.get(), "01", "面包");
        QVERIFY(editor);
        Prompt::install(new WidgetPrompt);

        QList<BoxSeen> seen;
        {
            BoxWatcher watcher(Qt::Key_Return, &seen);
            editor->findChild<QAbstractButton *>(QStringLiteral("SpeedButton1"))->click();
        }
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().text, QStringLiteral("保存成功！"));
        QVERIFY(reminder->isVisible());
        verifyAbove(seen.first());
        QSqlQuery q(QStringLiteral("select MC from BM_SPLB where BM = '01'"), Db::main());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("面包"));
    }
};

QTEST_MAIN(tst_BoxesAboveWindows)
#include "tst_boxesabovewindows.moc"
