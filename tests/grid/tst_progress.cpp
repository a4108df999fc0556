#include "progresswindow.h"

#include <QProgressBar>
#include <QTest>

class tst_Progress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closesAtMaximum_data();
    void closesAtMaximum();
};

void tst_Progress::closesAtMaximum_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("closesAtStep"); // -1: stays open
    QTest::newRow("counts up to the maximum") << 0 << 3 << QList<int> { 1, 2, 3 } << 2;
    QTest::newRow("empty range closes at 0") << 0 << 0 << QList<int> { 0 } << 0;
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
        QVERIFY(w->isVisible());
        SetProgressPosition(steps.at(i));
        QCOMPARE(bar->value(), steps.at(i));
        QCOMPARE(w->isVisible(), closesAtStep < 0 || i < closesAtStep);
    }
    delete w;
    QCOMPARE(sharedProgressWindow, nullptr);
}

QTEST_MAIN(tst_Progress)
#include "tst_progress.moc"
