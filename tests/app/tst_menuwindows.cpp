#include "actions.h"
#include "maintenance_actions.h"
#include "mainwindowfixture.h"
#include "mdichild.h"
#include "modalwatcher.h"
#include "programwindows.h"
#include "windowlayoutcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QUrl>
#include <QtTest>

// Every item of the main menu clicked as the administrator clicks it on a 1024x768 screen: the
// window opens under its own name without a modal dialog in the way, fits the screen with every
// control readable, a second click brings the same window forward, and a fresh window closes
// without a question. Commands run without crashing and leave the main window open.

namespace {

// Nothing is opened or started on the desktop of the machine running the test.
class QuietLauncher : public DesktopLauncher
{
public:
    QStringList started;
    bool openUrl(const QUrl &url) override
    {
        started << url.toString();
        return true;
    }
    bool startDetached(const QString &program, const QStringList &, const QString &) override
    {
        started << program;
        return true;
    }
};

QString shown(const ScriptedPrompt &prompt, qsizetype from)
{
    QStringList texts;
    for (qsizetype i = from; i < prompt.messages.size(); ++i)
        texts << (prompt.messages.at(i).question ? QStringLiteral("question: ")
                                                 : QStringLiteral("message: "))
                + prompt.messages.at(i).text;
    return texts.join(QStringLiteral(" | "));
}

// The object name of an item's window: the one the window's description gives it where it
// gives one, else the window's own name in the menu table.
QString expectedObjectName(const Actions::MenuItem &item)
{
    static const QHash<QString, QString> named = {
        { "CD_CSH", "CSH" },
        { "CD_ZTSJ", "up" },
        { "CD_DRDC", "GGDC" },
        { "CD_QXSZ", "GGQX" },
        { "CD_XTSZ", "BMSZ" },
        { "N4", "BMDZC" },
        { "CD_MM", "ggmm" },
        { "CD_GSXX", "BM_GSXX" },
        { "CD_GY", "GY" },
        { "CD_DXJF", "DXJFD" },
        { "CD_DXQF", "DX_QF" },
        { "CD_TMDY", "BB_TXM" },
        { "N6", "BB_TXMBQ" },
    };
    return named.value(item.objectName(), QString::fromLatin1(item.target));
}

// Faults known and being mended in their module; the row passes once they are gone.
const QHash<QString, const char *> &knownLayoutFaults()
{
    static const QHash<QString, const char *> faults = {
    };
    return faults;
}

int tabsCaptioned(QTabBar *tabs, const QString &caption)
{
    int n = 0;
    for (int i = 0; tabs && i < tabs->count(); ++i)
        n += tabs->tabText(i) == caption ? 1 : 0;
    return n;
}

} // namespace

class tst_MenuWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    QuietLauncher *launcher = nullptr;

    QStringList failedRows;

    bool start(TestEnv::Backend backend)
    {
        if (!startMainWindow(env, form, backend)) {
            qWarning("the test database could not be made: %s",
                env ? qPrintable(env->error()) : "");
            return false;
        }
        return showMainWindow(form.get());
    }

    // Clicks the item with the modal watcher running; the modal dialogs it met, if any.
    QStringList click(const QString &item, bool *ran)
    {
        ModalWatcher watcher;
        *ran = Actions::clickItem(item, form.get());
        QCoreApplication::processEvents();
        return watcher.seen;
    }

private slots:
    void initTestCase()
    {
        ProgramWindows::install();
        // What a main menu registers (some commands come with the main window itself), known
        // before any row starts its own.
        QVERIFY(startMainWindow(env, form, TestEnv::SQLite));
        cleanup();
        launcher = new QuietLauncher;
        DesktopLauncher::install(launcher);
    }
    void cleanupTestCase()
    {
        DesktopLauncher::install(nullptr);
        // A long run's log may be cut in the middle: the rows that failed, once more at its end.
        if (!failedRows.isEmpty())
            qWarning("failed rows: %s", qPrintable(failedRows.join(QStringLiteral(", "))));
    }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            failedRows << QString::fromLatin1(QTest::currentDataTag());
        stopMainWindow(env, form);
    }

    void ownSizes_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("detail"); // the profit window with "详细" ticked
        QTest::addColumn<QSize>("screen");
        const QSize small(1024, 768);
        QTest::newRow("利润查询") << QStringLiteral("CD_LR") << QSize(575, 199) << false << small;
        QTest::newRow("利润查询 详细")
            << QStringLiteral("CD_LR") << QSize(575, 500) << true << small;
        QTest::newRow("现金日报") << QStringLiteral("CD_RB") << QSize(658, 430) << false << small;
        QTest::newRow("库存下限报警") << QStringLiteral("N2") << QSize(750, 500) << false << small;
        QTest::newRow("导入导出") << QStringLiteral("CD_DRDC") << QSize(324, 177) << false << small;
        QTest::newRow("系统设置") << QStringLiteral("CD_XTSZ") << QSize(491, 326) << false << small;
        // On a large screen a window that filled the area would show at once.
        const QSize large(1600, 1000);
        QTest::newRow("客户充值单") << QStringLiteral("CD_CZD") << QSize(560, 360) << false << large;
        QTest::newRow("其它收入单") << QStringLiteral("CD_SRD") << QSize(550, 325) << false << large;
        QTest::newRow("费用支出单") << QStringLiteral("CD_ZCD") << QSize(550, 325) << false << large;
    }
    // Windows of a size of their own open in it (an MDI child at the top left of the area),
    // larger only where their controls need more room, and every control readable.
    void ownSizes()
    {
        QFETCH(QString, item);
        QFETCH(QSize, size);
        QFETCH(bool, detail);
        QFETCH(QSize, screen);
        QVERIFY(start(TestEnv::SQLite));
        form->setGeometry(QRect(QPoint(0, 0), screen));
        bool ran = false;
        QVERIFY(click(item, &ran).isEmpty() && ran);
        QPointer<QWidget> window = Actions::openWindow(item);
        QVERIFY(window && window->isVisible());
        if (detail)
            window->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
        QCoreApplication::processEvents();
        QMdiSubWindow *sub = MdiChild::subWindowOf(window);
        QWidget *frame = sub ? static_cast<QWidget *>(sub) : window.data();
        qInfo("%s: %dx%d, its controls need %dx%d", qPrintable(item), frame->width(),
            frame->height(), frame->minimumSizeHint().width(), frame->minimumSizeHint().height());
        QCOMPARE(frame->size(), size.expandedTo(frame->minimumSizeHint()));
        if (sub)
            QCOMPARE(sub->pos(), QPoint(0, 0));
        QStringList problems = WindowLayoutCheck::controlProblems(window);
        problems << WindowLayoutCheck::overlapProblems(window)
                 << WindowLayoutCheck::placementProblems(window, form.get(), form->mdiArea());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Every window reads its lists when it opens: on both databases.
    void everyItem_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("item");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const Actions::MenuItem &item : Actions::items()) {
                if (!item.isSeparator())
                    QTest::addRow(
                        "%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres", item.name)
                        << backend << item.objectName();
            }
        }
    }

    void everyItem()
    {
        QFETCH(int, backend);
        QFETCH(QString, item);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        if (!Actions::isRegistered(item))
            QSKIP("nothing registered for this item yet");
        QVERIFY(start(TestEnv::Backend(backend)));
        const Actions::MenuItem *row = Actions::findItem(item);
        QVERIFY(row);
        QAction *action = Actions::menuAction(item, form.get());
        QVERIFY(action);
        QVERIFY2(action->isEnabled(), "the administrator finds the item disabled");
        ScriptedPrompt &prompt = env->prompt();
        launcher->started.clear();

        bool ran = false;
        QStringList modals = click(item, &ran);
        QVERIFY(ran);
        QVERIFY2(modals.isEmpty(),
            qPrintable(QStringLiteral("a modal dialog opened: ") + modals.join(u',')));
        QVERIFY2(form->isVisible(), "the main window went away");

        QPointer<QWidget> window = Actions::openWindow(item);
        if (!window) {
            // A command: it ran and said what it did through the prompt, if anything.
            qInfo("%s ran; %s%s", qPrintable(item), qPrintable(shown(prompt, 0)),
                launcher->started.isEmpty()
                    ? ""
                    : qPrintable(QStringLiteral(" started: ") + launcher->started.join(u',')));
            return;
        }

        QCOMPARE(window->objectName(), expectedObjectName(*row));
        QVERIFY2(window->isVisible(), "the window is not shown");
        QVERIFY2(prompt.messages.isEmpty(),
            qPrintable(QStringLiteral("opening said: ") + shown(prompt, 0)));
        QCoreApplication::processEvents();
        QStringList problems
            = WindowLayoutCheck::placementProblems(window, form.get(), form->mdiArea());
        problems << WindowLayoutCheck::controlProblems(window)
                 << WindowLayoutCheck::overlapProblems(window)
                 << WindowLayoutCheck::cutTextProblems(window)
                 << WindowLayoutCheck::gridProblems(window);
        if (!problems.isEmpty() && knownLayoutFaults().contains(item)) {
            qInfo("%s", qPrintable(problems.join(u'\n')));
            QEXPECT_FAIL("", knownLayoutFaults().value(item), Continue);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        // Another window over it, then the item again: the same window comes forward.
        const QString cover
            = item == QLatin1String("CD_GY") ? QStringLiteral("CD_XTSZ") : QStringLiteral("CD_GY");
        QVERIFY(click(cover, &ran).isEmpty() && ran);
        modals = click(item, &ran);
        QVERIFY(modals.isEmpty() && ran);
        QCOMPARE(Actions::openWindow(item), window.data());
        QVERIFY(window->isVisible());
        if (QMdiSubWindow *sub = MdiChild::subWindowOf(window)) {
            QCOMPARE(form->mdiArea()->activeSubWindow(), sub);
            if (MdiChild::modeOf(window) == MdiChild::Mode::Tabbed)
                QCOMPARE(tabsCaptioned(form->Pc(), window->windowTitle()), 1);
        }

        // Nothing typed: it closes without a question.
        const qsizetype before = prompt.messages.size();
        const QString title = window->windowTitle();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(prompt.messages.size() == before,
            qPrintable(QStringLiteral("closing said: ") + shown(prompt, before)));
        QVERIFY2(!window || !window->isVisible(), "the window stays open");
        QCOMPARE(tabsCaptioned(form->Pc(), title), 0);
    }
};

QTEST_MAIN(tst_MenuWindows)
#include "tst_menuwindows.moc"
