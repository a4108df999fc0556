#include "actions.h"
#include "billlists.h"
#include "cashjournalreport.h"
#include "datagrid.h"
#include "listreader.h"
#include "mainwindowfixture.h"
#include "programwindows.h"
#include "reporttestdata.h"
#include "reportui.h"
#include "reportwindow.h"
#include "salesperformancereport.h"
#include "salesrankingreport.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "stocklists.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <functional>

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
    if (g_collecting && type != QtDebugMsg && type != QtInfoMsg)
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
    void holdingEachRequest(const std::function<void()> &action,
        const std::function<void()> &atEach = {})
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
            if (!holding || passing)
                return;
            waiting.release();
            // Held until let go; or let through when the window's thread blocks for it, which
            // lists that read on as they scroll do (the test's timer cannot run then).
            while (holding && !passing && !letGo.tryAcquire(1, 10)) {
            }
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
        g_collecting = false;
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
        QVERIFY2(!env->prompt().saw(QStringLiteral("查询失败")), qPrintable(env->prompt().lastText()));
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
