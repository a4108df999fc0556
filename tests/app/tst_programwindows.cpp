#include "actions.h"
#include "mainwindowfixture.h"
#include "programwindows.h"

#include <QtTest>

// The program's registrar keeps the frame's own windows and commands in the menu.
class TestProgramWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ProgramWindows::install(); }

    void frameWindowsStayRegistered()
    {
        std::unique_ptr<TestEnv> env;
        std::unique_ptr<MainWindow> form;
        QVERIFY(startMainWindow(env, form));
        QVERIFY(Actions::isRegistered(QStringLiteral("CD_QXSZ")));
        QVERIFY(Actions::isRegistered(QStringLiteral("CD_ZTBF")));
        form.reset();
    }
};

QTEST_MAIN(TestProgramWindows)
#include "tst_programwindows.moc"
