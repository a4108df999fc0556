#include "actions.h"
#include "billlists.h"
#include "cashjournalreport.h"
#include "datagrid.h"
#include "errortext.h"
#include "goodspicker.h"
#include "listreader.h"
#include "listrest.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "privateserver.h"
#include "programwindows.h"
#include "reporttestdata.h"
#include "reportui.h"
#include "reportwindow.h"
#include "salesperformancereport.h"
#include "salesrankingreport.h"
#include "servercontrol.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "stocklists.h"
#include "trappedrow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The list and report windows while their statements run. Each statement of the list reader
// is held until the test has moved the mouse over the window and painted it (grid, footer,
// header) from the window's own event loop; the window must keep answering, no paint may run
// a statement or wait for one, and Qt may not warn (a recursive repaint, a painter left
// active). Then the statement goes on and the window shows its rows.

using namespace reports;
using ReportTestData::day;
using ReportUi::child;
using ReportUi::click;

namespace {

// Counts the paints under way: a statement asked for while one runs comes from a paint.
class PaintTrackingApplication : public QApplication
{
public:
    using QApplication::QApplication;
    static inline int paintDepth = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        paintDepth += paint ? 1 : 0;
        const bool done = QApplication::notify(receiver, event);
        paintDepth -= paint ? 1 : 0;
        return done;
    }
};

// Warnings and errors Qt reports while a query runs.
QStringList g_warnings;
bool g_collecting = false;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The offscreen platform says it cannot do what a window manager would (size hints,
    // raising a window) when the progress window shows: that is the platform, not the query.
    const bool platformLimit = text.startsWith(QLatin1String("This plugin does not support"));
    if (g_collecting && type != QtDebugMsg && type != QtInfoMsg && !platformLimit)
        g_warnings << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

QList<Declaration> everyList()
{
    return billHeaderLists() + billLineLists()
        + QList<Declaration> { stockDetail(), inOutStockSummary(), lowStockAlarm(), cashJournal(),
              salesPerformance(), salesRanking() };
}

Declaration salesLines()
{
    for (const Declaration &d : billLineLists()) {
        if (d.objectName == QLatin1String("Tbbxsdmx"))
            return d;
    }
    return {};
}

// `rows` lines of the fields the sales lines list shows (ID, SL, JE): SL adds up to
// rows × (rows + 1) / 2, JE to half of that.
QString manyLines(int rows)
{
    return QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c "
                          "where n < %1) select 'X' || n as ID, n as SL, n * 0.5 as JE from c")
        .arg(rows);
}

// The progress window of a wait, once it shows.
QPushButton *cancelButtonShown()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("QueryProgress") && w->isVisible())
            return w->findChild<QPushButton *>(QStringLiteral("CancelQuery"));
    }
    return nullptr;
}

} // namespace

class tst_ReportWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    // The reader's requests are held while `holding`: each waits at the gate until the
    // window's thread has done its part (`held` counts those that waited).
    std::atomic<bool> holding { false };
    // Until the window's thread runs its event loop again.
    std::atomic<bool> passing { false };
    QSemaphore waiting;
    QSemaphore letGo;
    int held = 0;
    QStringList askedWhilePainting;
    // One request of the reader's thread `on` ("list rows" or "list figures") held after
    // armOne() until releaseOne() (or, so that a reader that queues everything behind it cannot
    // hang the test, a few seconds: oneTimedOut).
    std::atomic<bool> armedOne { false };
    QString armedOn;
    std::atomic<bool> holdingOne { false };
    std::atomic<bool> oneTimedOut { false };
    std::mutex oneMutex;
    std::condition_variable oneLetGo;
    bool oneReleased = false;
    // A window of the test's own over a statement it names.
    std::unique_ptr<ReportWindow> own;
    QString ownStatement;

    void armOne(const QString &on)
    {
        std::lock_guard<std::mutex> lock(oneMutex);
        armedOn = on;
        oneReleased = false;
        oneTimedOut = false;
        armedOne = true;
    }
    void releaseOne()
    {
        std::lock_guard<std::mutex> lock(oneMutex);
        oneReleased = true;
        oneLetGo.notify_all();
    }
    void holdOne()
    {
        std::unique_lock<std::mutex> lock(oneMutex);
        holdingOne = true;
        if (!oneLetGo.wait_for(lock, std::chrono::seconds(5), [this] { return oneReleased; }))
            oneTimedOut = true;
        holdingOne = false;
    }

    // The sales lines window over the test's own statement (ownStatement), shown on its own.
    ReportWindow *openOwn(TestEnv::Backend backend)
    {
        if (!startMainWindow(env, form, backend))
            return nullptr;
        Declaration d = salesLines();
        d.build = [this](ReportWindow *w) { return w->showStatement(ownStatement, {}); };
        own = std::make_unique<ReportWindow>(d);
        own->resize(900, 400);
        own->show();
        if (!QTest::qWaitForWindowExposed(own.get()))
            return nullptr;
        return own.get();
    }

    // Mouse moves over every open list, and paints of it, from inside its wait.
    void stirWindows()
    {
        for (ReportWindow *w : form->findChildren<ReportWindow *>()) {
            DataGrid *grid = w->grid();
            QWidget *viewport = grid->viewport();
            for (const QPoint at : { QPoint(5, 5), QPoint(60, 30), QPoint(120, 50) }) {
                QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
            }
            viewport->repaint();
            if (auto *footer = grid->findChild<QWidget *>(QStringLiteral("footer")))
                footer->repaint();
            grid->horizontalHeader()->viewport()->repaint();
            w->repaint();
        }
    }

    // Runs `action` with every request of the reader held at the gate until the windows were
    // stirred and `atEach` ran, from the window's own event loop.
    void holdingEachRequest(
        const std::function<void()> &action, const std::function<void()> &atEach = {})
    {
        QTimer stir;
        stir.setInterval(0);
        connect(&stir, &QTimer::timeout, this, [&] {
            passing = false;
            if (!waiting.tryAcquire())
                return;
            ++held;
            stirWindows();
            if (atEach)
                atEach();
            letGo.release();
        });
        stir.start();
        held = 0;
        passing = false;
        holding = true;
        action();
        stir.stop();
        stopHolding();
    }

    void stopHolding()
    {
        holding = false;
        letGo.release(1000);
    }

    // Runs the window's query, stops the backend that serves its rows once it is at work (with
    // `mainProcess` the server's main process too, as a server out of reach) and clicks 取消
    // in the progress window. `took`: how long 取消 took to be answered (-1: not clicked). The
    // processes go on again before it returns; false where they cannot be stopped from here.
    bool cancelWhileTheServerIsStopped(ReportWindow *w, bool mainProcess, qint64 *took)
    {
        ServerControl server(env->target());
        if (!server.ok())
            return false;
        // After a while in any case, so that a cancel that is not answered cannot hang the test.
        PausedProcesses paused(std::chrono::seconds(15));
        int backend = 0;
        bool stopped = true;
        QElapsedTimer sinceCancel;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!backend) {
                backend = server.listRowsBackend();
                if (backend) {
                    stopped = (!mainProcess || paused.pause(ServerControl::mainProcessOf(backend)))
                        && paused.pause(backend);
                }
                return;
            }
            if (QPushButton *cancel = cancelButtonShown()) {
                sinceCancel.start();
                cancel->click();
                watch.stop();
            }
        });
        watch.start();
        click(w, "SpeedButton1");
        *took = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        return backend && stopped;
    }

    ReportWindow *openOver(const Declaration &d, TestEnv::Backend backend)
    {
        if (!startMainWindow(env, form, backend) || !ReportTestData::seedSalesWeek())
            return nullptr;
        form->resize(1000, 700);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        ReportWindow *w = openFromMenu<ReportWindow>(form.get(), d.menuItem);
        if (!w)
            return nullptr;
        if (auto *from = child<QDateEdit>(w, "DateTimePicker1"))
            from->setDate(day(1));
        if (auto *to = child<QDateEdit>(w, "DateTimePicker2"))
            to->setDate(day(7));
        return w;
    }

private slots:
    void initTestCase()
    {
        ProgramWindows::install();
        ListReader::setGateForTests([this] {
            if (armedOne && QThread::currentThread()->objectName() == armedOn
                && armedOne.exchange(false)) {
                holdOne();
                return;
            }
            if (!holding || passing)
                return;
            waiting.release();
            // Held until let go; or let through when the window's thread blocks for it, which
            // lists that read on as they scroll do (the test's timer cannot run then).
            while (holding && !passing && !letGo.tryAcquire(1, 10)) { }
        });
        ListReader::setObserverForTests([this](bool blocks) {
            if (PaintTrackingApplication::paintDepth > 0) {
                askedWhilePainting << (blocks ? QStringLiteral("a paint waited for a statement")
                                              : QStringLiteral("a paint asked for a statement"));
                // Held, that wait would never end.
                stopHolding();
                return;
            }
            if (blocks)
                passing = true;
        });
        g_previousHandler = qInstallMessageHandler(collectWarnings);
        QVERIFY(TrappedRow::install());
    }
    void cleanupTestCase()
    {
        stopHolding();
        stopMainWindow(env, form);
        ListReader::setGateForTests({});
        ListReader::setObserverForTests({});
        qInstallMessageHandler(g_previousHandler);
    }
    void cleanup()
    {
        stopHolding();
        releaseOne();
        armedOne = false;
        g_collecting = false;
        own.reset();
        if (env)
            env->prompt().onShown = {};
        report::PrintSink::install(nullptr);
        stopMainWindow(env, form);
        letGo.acquire(letGo.available());
        waiting.acquire(waiting.available());
    }

    void paintsWhileTheQueryRuns_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("list");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const Declaration &d : everyList())
                QTest::addRow("%s: %s", b == TestEnv::SQLite ? "sqlite" : "postgres",
                    qPrintable(d.objectName))
                    << b << d.objectName;
        }
    }
    // Every list and report: its statements held, the window stirred while it waits.
    void paintsWhileTheQueryRuns()
    {
        QFETCH(int, backend);
        QFETCH(QString, list);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        Declaration d;
        for (const Declaration &one : everyList()) {
            if (one.objectName == list)
                d = one;
        }
        askedWhilePainting.clear();
        g_warnings.clear();
        // Windows that list when they open do it under the same eyes. Qt's words are heard
        // from the button on (opening a window in the test's platform has its own).
        holdingEachRequest([&] {
            ReportWindow *w = openOver(d, TestEnv::Backend(backend));
            QVERIFY(w);
            g_collecting = true;
            click(w, "SpeedButton1");
        });
        g_collecting = false;
        ReportWindow *w = form ? form->findChild<ReportWindow *>() : nullptr;
        QVERIFY(w);
        QVERIFY2(askedWhilePainting.isEmpty(), qPrintable(askedWhilePainting.join(u'\n')));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n')));
        QVERIFY(held > 0);
        QVERIFY2(
            !env->prompt().saw(QStringLiteral("查询失败")), qPrintable(env->prompt().lastText()));
        QVERIFY2(w->countText().startsWith(QStringLiteral("合计:(")), qPrintable(w->countText()));
    }

    // The sales lines of the week through their window: the first rows are in the grid and
    // painted while the footer's count and sums are still on their way, and the footer shows
    // them once they are in.
    void firstRowsBeforeTheFooter_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void firstRowsBeforeTheFooter()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        Declaration lines;
        for (const Declaration &d : billLineLists()) {
            if (d.objectName == QLatin1String("Tbbxsdmx"))
                lines = d;
        }
        ReportWindow *w = openOver(lines, TestEnv::Backend(backend));
        QVERIFY(w);
        if (auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK"))
            lookup->setCurrentIndex(lookup->findData(allWarehouses));
        w->queryModel()->setChunkSize(2);
        const auto sum = [w] { return w->grid()->columnOf(QStringLiteral("JE")); };
        bool rowsWithoutFooter = false;
        // Held: the aggregate, once the first rows are in.
        holdingEachRequest([&] { click(w, "SpeedButton1"); },
            [&] {
                if (w->grid()->model()->rowCount() > 0 && !w->grid()->footerTextOf(sum(), false))
                    rowsWithoutFooter = true;
            });
        QVERIFY(rowsWithoutFooter);
        // The audited lines of the week.
        QCOMPARE(w->countText(), QStringLiteral("合计:(4条)"));
        QVERIFY(w->grid()->footerTextOf(sum(), false).has_value());
        QCOMPARE(w->grid()->model()->rowCount(), 2);
    }

    // Closed while its statement runs: the statement is stopped and the window goes once it is
    // back, without a word about a failure.
    void closedWhileTheQueryRuns()
    {
        ReportWindow *opened = openOver(billHeaderLists().first(), TestEnv::SQLite);
        QVERIFY(opened);
        QPointer<ReportWindow> w = opened;
        holdingEachRequest([&] { click(w, "SpeedButton1"); },
            [&] {
                if (w)
                    w->parentWidget()->close(); // the window's frame in the main window
            });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QVERIFY(!env->prompt().saw(QStringLiteral("查询失败")));
    }

    // The network edition, closed while it counts the rows of a statement that takes long:
    // the window goes, no statement it started runs on (the next list would wait behind it),
    // and the next list's figures come.
    void closedWhileItCountsStopsItsStatements()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        // The first rows come at once; adding them all up would take minutes.
        ownStatement = QStringLiteral(
            "select 'X' || n as ID, n as SL, n * 0.5 as JE from generate_series(1, 100000) n "
            "where case when n <= 300 then true else pg_sleep(0.01) is not null end");
        ReportWindow *w = openOwn(TestEnv::Postgres);
        QVERIFY(w);
        ServerControl server(env->target());
        QVERIFY(server.ok());
        const QString database = env->target().database;
        // The list's own statements (not one that ends a transaction for a moment).
        const auto statementsAtWork = [&] {
            QSqlQuery q(server.db());
            q.prepare(QStringLiteral("select count(*) from pg_stat_activity where datname = ? "
                                     "and state = 'active' and backend_type = 'client backend' "
                                     "and (query ilike '%pg_sleep%' or query ilike 'fetch %')"));
            q.addBindValue(database);
            return q.exec() && q.next() ? q.value(0).toInt() : -1;
        };
        int atWorkBeforeClosing = 0;
        QTimer watch;
        watch.setInterval(20);
        // Closed once the progress window is up and the list's statements have reached the
        // server (on a loaded machine the footer's may start a moment after the cancel shows).
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!cancelButtonShown())
                return;
            atWorkBeforeClosing = statementsAtWork();
            if (atWorkBeforeClosing <= 0)
                return;
            watch.stop();
            w->close();
        });
        watch.start();
        click(w, "SpeedButton1");
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 20000);
        QVERIFY(atWorkBeforeClosing > 0);
        QTRY_COMPARE_WITH_TIMEOUT(statementsAtWork(), 0, 5000);
        QVERIFY2(!env->prompt().saw(QStringLiteral("失败")), qPrintable(env->prompt().lastText()));

        ownStatement = manyLines(3);
        w->show();
        click(w, "SpeedButton1");
        QCOMPARE(w->countText(), QStringLiteral("合计:(3条)"));
        QCOMPARE(w->grid()->footerTextOf(w->grid()->columnOf(QStringLiteral("SL")), false),
            std::optional<QString>(QStringLiteral("6")));
    }

    void rowsDoNotWaitForTheFooter_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // After a filter the footer adds the rows left up while the user scrolls on: the rows
    // come at once, and so do the rows of a picker opened meanwhile. The footer shows its
    // figures once they are in.
    void rowsDoNotWaitForTheFooter()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        ownStatement = manyLines(20000);
        ReportWindow *w = openOwn(TestEnv::Backend(backend));
        QVERIFY(w);
        QVERIFY(ReportTestData::seedSalesWeek());
        click(w, "SpeedButton1");
        QCOMPARE(w->countText(), QStringLiteral("合计:(20000条)"));
        DataGrid *grid = w->grid();
        const int sl = grid->columnOf(QStringLiteral("SL"));

        // "X1…": 1, 10 … 19, 100 … 199, 1000 … 1999, 10000 … 19999: 11111 lines. Their rows
        // come; the footer's statement that follows is held.
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("X1"));
        armOne(QStringLiteral("list figures"));
        QTRY_VERIFY(holdingOne);
        QVERIFY(!grid->footerTextOf(sl, false));
        const int before = grid->model()->rowCount();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QVERIFY2(!oneTimedOut, "the scroll step waited for the footer's statement");
        QVERIFY(grid->model()->rowCount() > before);
        {
            GoodsPicker picker;
            QVERIFY2(!oneTimedOut, "the picker waited for the footer's statement");
            QVERIFY(picker.rows()->rowCount() > 0);
        }
        QVERIFY(holdingOne);
        releaseOne();
        // 1, 10 … 19, … 10000 … 19999 add up to 1 + 145 + 14950 + 1499500 + 149995000.
        QTRY_COMPARE(
            grid->footerTextOf(sl, false).value_or(QString()), QStringLiteral("151509596"));
        QCOMPARE(w->countText(), QStringLiteral("合计:(20000条)"));
    }

    void noOldCountAfterACancel_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // The user cancels while the footer counts a new query's rows: while the window says so,
    // its footer no longer shows the count of the query before.
    void noOldCountAfterACancel()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        ownStatement = manyLines(785);
        ReportWindow *w = openOwn(TestEnv::Backend(backend));
        QVERIFY(w);
        click(w, "SpeedButton1");
        QCOMPARE(w->countText(), QStringLiteral("合计:(785条)"));

        // Lines whose first rows come at once and whose count takes long: the user cancels in
        // the progress window while it is added up.
        ownStatement = manyLines(100000000);
        QString countWhenTold;
        env->prompt().onShown
            = [&](const ScriptedPrompt::Shown &) { countWhenTold = w->countText(); };
        const quint64 before = w->queryModel()->resultNumber();
        QTimer cancelWhenShown;
        cancelWhenShown.setInterval(20);
        connect(&cancelWhenShown, &QTimer::timeout, this, [&] {
            QPushButton *cancel = cancelButtonShown();
            if (cancel && w->queryModel()->resultNumber() != before) {
                cancel->click();
                cancelWhenShown.stop();
            }
        });
        cancelWhenShown.start();
        click(w, "SpeedButton1");
        QCOMPARE(env->prompt().lastText(), QStringLiteral("查询已取消，列表未读完。"));
        QCOMPARE(countWhenTold, QStringLiteral("查询未完成"));
        QCOMPARE(w->countText(), QStringLiteral("查询未完成"));
        QCOMPARE(w->grid()
                     ->footerTextOf(w->grid()->columnOf(QStringLiteral("SL")), false)
                     .value_or(QStringLiteral("?")),
            QString());
    }

    void printReadsEveryRowWithProgress_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("cancel");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s: read to the end", db) << b << false;
            QTest::addRow("%s: cancelled", db) << b << true;
        }
    }
    // Printing a list that is not read to its end reads the rest first: the progress window
    // shows and may cancel; a cancelled read prints nothing rather than the rows read.
    void printReadsEveryRowWithProgress()
    {
        QFETCH(int, backend);
        QFETCH(bool, cancel);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        ownStatement = manyLines(3000);
        ReportWindow *w = openOwn(TestEnv::Backend(backend));
        QVERIFY(w);
        auto *sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
        click(w, "SpeedButton1");
        QVERIFY(!w->queryModel()->isFullyRead());

        bool progressShown = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            QPushButton *button = cancelButtonShown();
            if (!holdingOne || !button)
                return;
            progressShown = true;
            if (cancel)
                button->click();
            releaseOne();
            watch.stop();
        });
        watch.start();
        armOne(QStringLiteral("list rows"));
        click(w, "SpeedButton3");
        QVERIFY(!oneTimedOut);
        QVERIFY(progressShown);
        QCOMPARE(sink->previewed.size(), cancel ? 0 : 1);
        QVERIFY2(!env->prompt().saw(QStringLiteral("失败")), qPrintable(env->prompt().lastText()));
        if (!cancel)
            QCOMPARE(w->queryModel()->rowCount(), 3000);
    }

    void printThatCannotReadLeavesTheListWhole_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("cancel");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s: cancelled", db) << b << true;
            QTest::addRow("%s: failed", db) << b << false;
        }
    }
    // 打印 reads the rest of a long list and stops in the middle: the user cancels, or the
    // database gives up at a row. Nothing is printed; a cancel says nothing, a failure says why
    // in words of a read (nothing was being saved). The list stays whole: the rows read stay,
    // the footer counts them all, a cancelled list reads on to its last row, and the next 打印
    // reads the list again and prints every row.
    void printThatCannotReadLeavesTheListWhole()
    {
        QFETCH(int, backend);
        QFETCH(bool, cancel);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        constexpr int rows = 20000;
        ReportWindow *w = openOwn(TestEnv::Backend(backend));
        QVERIFY(w);
        ownStatement = TrappedRow::statement(
            rows, 4500, cancel ? TrappedRow::Trap::Wait : TrappedRow::Trap::Fail);
        auto *sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
        click(w, "SpeedButton1");
        const QString counted = QStringLiteral("合计:(%1条)").arg(rows);
        QCOMPARE(w->countText(), counted);
        SqlResultModel *m = w->queryModel();
        const int firstRows = m->rowCount();
        QVERIFY(firstRows < 4500);
        const qsizetype told = env->prompt().messages.size();

        {
            TrappedRow trap;
            QVERIFY(trap.arm());
            bool cancelled = false;
            QTimer watch;
            watch.setInterval(20);
            connect(&watch, &QTimer::timeout, this, [&] {
                QPushButton *button = cancelButtonShown();
                if (!button || !trap.reached())
                    return;
                button->click();
                cancelled = true;
                watch.stop();
            });
            if (cancel)
                watch.start();
            click(w, "SpeedButton3");
            QCOMPARE(cancelled, cancel);
        }
        QCOMPARE(sink->previewed.size(), 0);
        if (cancel) {
            QVERIFY2(env->prompt().messages.size() == told, qPrintable(env->prompt().lastText()));
        } else {
            QCOMPARE(env->prompt().messages.size(), told + 1);
            const QString said = env->prompt().lastText();
            QVERIFY2(
                said.startsWith(QStringLiteral("读取列表失败，没有打印。\n读取数据库时出错。\n")),
                qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("保存")), qPrintable(said));
        }
        const int held = m->rowCount();
        QVERIFY2(held >= firstRows && held < 4500, qPrintable(QString::number(held)));
        QCOMPARE(w->countText(), counted);

        DataGrid *grid = w->grid();
        if (cancel) {
            // Ctrl+End reads on.
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QTRY_VERIFY(m->rowCount() > held);
        }

        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
        QCOMPARE(env->prompt().messages.size(), told + (cancel ? 0 : 1) + 1);
        QCOMPARE(env->prompt().lastText(), QStringLiteral("打印成功"));
        QCOMPARE(m->rowCount(), rows);
        QCOMPARE(
            grid->model()->index(rows - 1, grid->columnOf(QStringLiteral("SL"))).data().toInt(),
            rows);
    }

    // The network edition, the server going away while the footer adds up the rows listed:
    // the footer shows no count and no sums, never those of the rows read, and the window
    // says why.
    void footerSaysWhyWhenTheServerGoesAway()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        ownStatement = manyLines(3000);
        ReportWindow *w = openOwn(TestEnv::Postgres);
        QVERIFY(w);
        Db::setReconnectIntervalForTests(0);
        ServerControl server(env->target());
        QVERIFY(server.ok());
        const auto je = [w] { return w->grid()->columnOf(QStringLiteral("JE")); };
        bool away = false;
        holdingEachRequest([&] { click(w, "SpeedButton1"); },
            [&] {
                if (away || w->grid()->model()->rowCount() == 0
                    || w->grid()->footerTextOf(je(), false))
                    return;
                away = server.allowConnections(false) && server.endSessions();
            });
        QVERIFY(away);
        QCOMPARE(w->countText(), QStringLiteral("查询未完成"));
        QCOMPARE(w->grid()->footerTextOf(je(), false).value_or(QStringLiteral("?")), QString());
        const QString said = env->prompt().lastText();
        QVERIFY2(said.contains(ErrorText::connectionLost()), qPrintable(said));
        QVERIFY(server.allowConnections(true));
    }

    // The network edition, the backend that serves the list's rows stopped (as a swamped or hung
    // server is; the footer's count may run beside it and answers): 取消 answers within about a
    // second, says the connection was lost, and the next query lists again.
    void cancelAnswersWhenTheServerDoesNot()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        ownStatement = QStringLiteral("select 'X' as ID, 1 as SL, 0.5 as JE from pg_sleep(30)");
        ReportWindow *w = openOwn(TestEnv::Postgres);
        QVERIFY(w);
        qint64 took = -1;
        if (!cancelWhileTheServerIsStopped(w, false, &took))
            QSKIP("the server's backend cannot be paused from here");
        QVERIFY2(took >= 0 && took < 3000, qPrintable(QString::number(took)));
        const QString said = env->prompt().lastText();
        QVERIFY2(said.contains(ErrorText::connectionLost()), qPrintable(said));

        ownStatement = manyLines(3);
        click(w, "SpeedButton1");
        QCOMPARE(w->countText(), QStringLiteral("合计:(3条)"));
    }

    // The network edition: a list read in part rests until its server transaction goes, and
    // another PC saves a line that sorts before the lines shown. Scrolled on, the list shows
    // every line once, read again from its first row; the window says so and counts again.
    void listReadAgainAfterARestSaysSo()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        const ShortListRest rest(std::chrono::milliseconds(300));
        ownStatement = QStringLiteral("select ID, SL, JE from tst_lines order by ID");
        ReportWindow *w = openOwn(TestEnv::Postgres);
        QVERIFY(w);
        QVERIFY(Db::exec(QStringLiteral(
            "create table tst_lines as select 'X' || lpad(n::text, 4, '0') as ID, n as SL, "
            "n * 0.5 as JE from generate_series(1, 600) n")));
        w->queryModel()->setChunkSize(50);
        click(w, "SpeedButton1");
        QCOMPARE(w->countText(), QStringLiteral("合计:(600条)"));
        SqlResultModel *rows = w->queryModel();
        QVERIFY(rows->rowCount() < 600);
        const auto listTransactions = [] {
            return Db::scalar(QStringLiteral("select count(*) from pg_stat_activity where datname "
                                             "= current_database() and state = 'idle in "
                                             "transaction'"))
                .toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(listTransactions(), 0, 5000);
        QVERIFY(Db::exec(QStringLiteral("insert into tst_lines values ('X0000', 1000, 0)")));

        const int before = rows->rowCount();
        QScrollBar *bar = w->grid()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY(rows->rowCount() > before);
        QStringList ids;
        QStringList expected { QStringLiteral("X0000") };
        for (int r = 0; r < rows->rowCount(); ++r) {
            ids << rows->value(r, 0).toString();
            if (r > 0)
                expected << QStringLiteral("X%1").arg(r, 4, 10, QLatin1Char('0'));
        }
        QCOMPARE(ids, expected);
        auto *notice = child<QLabel>(w, "ListNotice");
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("查看期间数据有变动，列表已从头重新读取。"));
        QTRY_COMPARE(w->countText(), QStringLiteral("合计:(601条)"));
        QTRY_COMPARE(w->grid()
                         ->footerTextOf(w->grid()->columnOf(QStringLiteral("SL")), false)
                         .value_or(QString()),
            QStringLiteral("181300"));

        // The next query says nothing of it.
        click(w, "SpeedButton1");
        QVERIFY(!notice->isVisible());
    }

    // The network edition, the server's main process and the backend that serves the list's
    // rows stopped (a server that cannot be reached): 取消 says the connection was lost, and
    // only the list's connection is made again. The main connection stays as it was, its
    // session on the server too, and the next query lists again.
    void lostListConnectionLeavesTheMainOneAlone()
    {
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        // A server of its own: the shared one's main process is never stopped.
        PrivateServer ownServer;
        QVERIFY2(ownServer.ok(), qPrintable(ownServer.error()));
        TestServerInUse inUse(ownServer);
        // The windows and their database go before the server.
        struct Stop
        {
            tst_ReportWindow *test;
            ~Stop()
            {
                test->own.reset();
                stopMainWindow(test->env, test->form);
            }
        } stop { this };
        ownStatement = QStringLiteral("select 'X' as ID, 1 as SL, 0.5 as JE from pg_sleep(30)");
        ReportWindow *w = openOwn(TestEnv::Postgres);
        QVERIFY(w);
        const int mainSession = Db::scalar(QStringLiteral("select pg_backend_pid()")).toInt();
        QVERIFY(mainSession > 0);
        qint64 took = -1;
        if (!cancelWhileTheServerIsStopped(w, true, &took))
            QSKIP("the server's processes cannot be paused from here");
        QVERIFY(took >= 0);
        const QString said = env->prompt().lastText();
        QVERIFY2(said.contains(ErrorText::connectionLost()), qPrintable(said));
        QVERIFY(!Db::connectionLost());
        QCOMPARE(Db::scalar(QStringLiteral("select pg_backend_pid()")).toInt(), mainSession);
        QVERIFY(!Db::connectionLost());

        ownStatement = manyLines(3);
        click(w, "SpeedButton1");
        QCOMPARE(w->countText(), QStringLiteral("合计:(3条)"));
    }
};

int main(int argc, char **argv)
{
    PaintTrackingApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_ReportWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportwindow.moc"
