/*
 * Tests a progress window that, once constructed, is the shared window returned by
 * progressWindow(), and stops being so when deleted. The free functions SetProgressMin,
 * SetProgressMax and SetProgressPosition drive the window's bar "ProgressBar1"; the tests create
 * the window before calling them. One test checks the range and value, and that the window hides
 * on the step that reaches the maximum. The other checks that a step repaints the bar at once
 * without running pending timers or queued calls.
 */
#include "progresswindow.h"

#include <QProgressBar>
#include <QTimer>
#include <QTest>

class tst_Progress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closesAtMaximum_data();
    void closesAtMaximum();
    void stepRunsNothingElse();
};

void tst_Progress::closesAtMaximum_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("closesAtStep"); // -1: stays open
    // Steps 1 and 2 leave it open; step 3 at index 2 equals the maximum 3 and hides it.
    QTest::newRow("counts up to the maximum") << 0 << 3 << QList<int> { 1, 2, 3 } << 2;
    // With the range 0..0, the first position is already the maximum.
    QTest::newRow("empty range closes at 0") << 0 << 0 << QList<int> { 0 } << 0;
    // 9 stays below 10, so it never hides.
    QTest::newRow("short of the maximum stays") << 1 << 10 << QList<int> { 1, 5, 9 } << -1;
}

void tst_Progress::closesAtMaximum()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QList<int>, steps);
    QFETCH(int, closesAtStep);
    QWidget main;
    auto *w = new ProgressWindow(&main);
    QCOMPARE(sharedProgressWindow, w);
    QCOMPARE(progressWindow(), w);
    QCOMPARE(w->objectName(), QStringLiteral("formspzx"));
    QCOMPARE(w->windowTitle(), QStringLiteral("工作进度"));
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    QVERIFY(bar);
    w->show();
    SetProgressMin(min);
    SetProgressMax(max);
    QCOMPARE(bar->minimum(), min);
    QCOMPARE(bar->maximum(), max);
    for (int i = 0; i < steps.size(); ++i) {
        // Checked before each step, so only the step that reaches the maximum may hide the window.
        QVERIFY(w->isVisible());
        SetProgressPosition(steps.at(i));
        QCOMPARE(bar->value(), steps.at(i));
        QCOMPARE(w->isVisible(), closesAtStep < 0 || i < closesAtStep);
    }
    // Deleting the window must clear the shared pointer.
    delete w;
    QCOMPARE(sharedProgressWindow, nullptr);
}

// A step comes from inside the work, often from inside its transaction: the bar is painted
// with the new position, and nothing else of the program runs from there (no timer, no posted
// call, no other window's paint).
void tst_Progress::stepRunsNothingElse()
{
    QWidget main;
    auto *w = new ProgressWindow(&main);
    w->show();
    // The bar only receives paint events once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    QVERIFY(bar);
    SetProgressMin(0);
    SetProgressMax(10);
    int barPaints = 0;
    class PaintCounter : public QObject
    {
    public:
        explicit PaintCounter(int *count) : m_count(count) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*m_count;
            // Returning false lets the paint reach the bar; the filter only counts it.
            return false;
        }
        int *m_count;
    } counter(&barPaints);
    bar->installEventFilter(&counter);
    bool ran = false;
    // A zero timer and a queued call both set ran, so either one running inside
    // SetProgressPosition would fail the check below.
    QTimer::singleShot(0, &main, [&ran] { ran = true; });
    QMetaObject::invokeMethod(&main, [&ran] { ran = true; }, Qt::QueuedConnection);
    SetProgressPosition(4);
    QCOMPARE(bar->value(), 4);
    QVERIFY(barPaints > 0);
    QVERIFY(!ran);
    // Proves that both were pending, not dropped.
    QCoreApplication::processEvents();
    QVERIFY(ran);
    delete w;
}

QTEST_MAIN(tst_Progress)
#include "tst_progress.moc"
