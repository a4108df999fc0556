/*
 * The weighing window is driven through a pseudo-terminal pair. Its port box is set to the slave
 * side, "Button1" opens the port, bytes written with pty.send arrive as scale frames, and
 * "Button2" hands the shown weight to the caller's sink. Caller stands in for the window that
 * opens the weighing window: it records each weight it is given, or refuses once its line is gone.
 * TestEnv catches every prompt, so the tests check message texts instead of showing boxes. The
 * last two slots open the scale settings window through the main window's "N4" action and check
 * that settings round-trip through the INI file and that the layout is sound.
 */
#include "actions.h"
#include "inifile.h"
#include "mainwindowfixture.h"
#include "programwindows.h"
#include "ptypair.h"
#include "scalesettingswindow.h"
#include "scaleweighingwindow.h"
#include "session.h"
#include "testenv.h"
#include "windowlayoutcheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

// The serial weighing window on a real pseudo-terminal, and the scale settings window.
class TestScaleWeighingWindow : public QObject
{
    Q_OBJECT

    struct Caller
    {
        // This is the parent the weighing window is opened for. The tests show one weighing window
        // per such parent.
        QWidget window;
        QList<Decimal> weights;
        // When true, the sink refuses the weight, as the calling window does once its line no
        // longer exists.
        bool lineGone = false;
        // The lambda captures this, so the Caller must outlive any use of the sink. Returning
        // false tells the window the weight was not written.
        ScaleWeighingWindow::WeightSink sink()
        {
            return [this](const Decimal &w) {
                if (lineGone)
                    return false;
                weights << w;
                return true;
            };
        }
    };

    static QPushButton *button(QWidget *w, const char *name)
    {
        // findChild returns null for an unknown name, and the callers dereference the result
        // without a check.
        return w->findChild<QPushButton *>(QLatin1String(name));
    }
    // The switch button's caption is how these tests tell whether the window shows the port as
    // open or closed.
    static QString portCaption(QWidget *w) { return button(w, "btnSwitch")->text(); }
    static ScaleWeighingWindow *openOn(Caller &caller, const PtyPair &pty,
                                       const QString &tag = QStringLiteral("XSD"))
    {
        // openFor returns null when there are no goods (see noGoodsNoWindow), so the port is
        // chosen only when a window came back.
        auto *w = ScaleWeighingWindow::openFor(tag, &caller.window, QStringLiteral("散装苹果"),
                                               caller.sink());
        if (w)
            w->findChild<QComboBox *>(QStringLiteral("ComboBox1"))->setCurrentText(pty.slaveName());
        return w;
    }

private slots:
    // The program's windows are registered once, before any test slot runs.
    void initTestCase() { ProgramWindows::install(); }

    void firstFrameClosesPortAndConfirmWrites()
    {
        TestEnv env;
        PtyPair pty;
        QVERIFY(pty.ok());
        Caller caller;
        QPointer<ScaleWeighingWindow> w = openOn(caller, pty);
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("XSDCZ"));
        QCOMPARE(portCaption(w), QStringLiteral("打开串口"));
        button(w, "Button1")->click();
        // If the port did not open, the last prompt explains why.
        QVERIFY2(w->isPortOpen(), qPrintable(env.prompt().lastText()));
        QCOMPARE(portCaption(w), QStringLiteral("关闭串口"));

        // A frame split over two reads still gives the whole weight.
        QVERIFY(pty.send("+01"));
        // The pause makes the two halves arrive in separate reads. A frame is a sign and six
        // digits, and the window must join the pieces.
        QTest::qWait(50);
        QVERIFY(pty.send("2345\r\n"));
        // The digits 012345 are expected to show as 0.1234, just as 002500 shows as 0.0250 and
        // 100000 as 1.0000 further on.
        QTRY_COMPARE(w->weightText(), QStringLiteral("0.1234"));
        // After the first whole frame, the port closes by itself without a click.
        QVERIFY(!w->isPortOpen());
        QCOMPARE(portCaption(w), QStringLiteral("打开串口"));

        button(w, "Button2")->click();
        // Confirming passes exactly one weight to the sink.
        QCOMPARE(caller.weights.size(), 1);
        QCOMPARE(caller.weights.first(), *Decimal::parse(QStringLiteral("0.1234")));
        // QTRY_VERIFY waits for the window to delete itself after the confirm. The QPointer then
        // becomes null.
        QTRY_VERIFY(!w);
    }

    void showingAgainReopensThePort()
    {
        TestEnv env;
        PtyPair pty;
        Caller caller;
        ScaleWeighingWindow *w = openOn(caller, pty);
        button(w, "Button1")->click();
        QVERIFY(pty.send("+002500"));
        QTRY_VERIFY(!w->isPortOpen());
        QCOMPARE(w->weightText(), QStringLiteral("0.0250"));
        w->hide();
        w->show();
        // Showing the window again clears the old weight and reopens the port.
        QCOMPARE(w->weightText(), QString());
        QVERIFY(w->isPortOpen());
        QVERIFY(pty.send("+003000"));
        QTRY_COMPARE(w->weightText(), QStringLiteral("0.0300"));
        delete w;
    }

    void shortOrBadFramesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Three bytes with nothing after them are reported as an incomplete frame.
        QTest::newRow("short frame, nothing more") << QByteArray("+01") << "不完整";
        QTest::newRow("garbage") << QByteArray("ST,GS") << "不是重量";
        // A frame with a minus sign is refused as a negative weight, not taken as a return.
        QTest::newRow("negative") << QByteArray("-000500") << "负数";
    }
    void shortOrBadFramesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        TestEnv env;
        PtyPair pty;
        Caller caller;
        ScaleWeighingWindow *w = openOn(caller, pty);
        button(w, "Button1")->click();
        QVERIFY(pty.send(bytes));
        QTRY_VERIFY(env.prompt().saw(message));
        // A refused frame leaves no weight and closes the port.
        QCOMPARE(w->weightText(), QString());
        QVERIFY(!w->isPortOpen());
        button(w, "Button2")->click();
        // Confirming without a weight writes nothing and asks the user to weigh first.
        QVERIFY(caller.weights.isEmpty());
        QVERIFY(env.prompt().saw(QStringLiteral("请按开始称重进行称重！")));
    }

    void badBaudIsRefused()
    {
        TestEnv env;
        PtyPair pty;
        Caller caller;
        ScaleWeighingWindow *w = openOn(caller, pty);
        // "Custom" is not a baud rate, so the port is refused before it opens.
        w->findChild<QComboBox *>(QStringLiteral("ComboBox2"))->setCurrentText(QStringLiteral("Custom"));
        button(w, "Button1")->click();
        QVERIFY(!w->isPortOpen());
        QCOMPARE(env.prompt().messages.last().text, QStringLiteral("波特率设定有误\r 请重新输入"));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("警告"));
        QCOMPARE(portCaption(w), QStringLiteral("打开串口"));
        delete w;
    }

    void settingsShownAreApplied()
    {
        TestEnv env;
        PtyPair pty;
        Caller caller;
        ScaleWeighingWindow *w = openOn(caller, pty);
        w->findChild<QComboBox *>(QStringLiteral("ComboBox2"))->setCurrentText(QStringLiteral("4800"));
        button(w, "Button1")->click();
        QVERIFY(w->isPortOpen());
        // The slave side reports the line speed that was set, so this shows the 4800 chosen in the
        // box reached the terminal.
        QCOMPARE(pty.speed(), speed_t(B4800));
        delete w;
    }

    void callerRouting_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("written");
        QTest::newRow("sales bill") << "XSD" << true;
        QTest::newRow("sales return") << "XTD" << true;
        // An unknown tag still gets a window and a weight, but confirming writes nothing to the
        // caller.
        QTest::newRow("unknown caller") << "XYZ" << false;
    }
    void callerRouting()
    {
        QFETCH(QString, tag);
        QFETCH(bool, written);
        TestEnv env;
        PtyPair pty;
        Caller caller;
        ScaleWeighingWindow *w = openOn(caller, pty, tag);
        QCOMPARE(w->callerTag(), tag);
        button(w, "Button1")->click();
        QVERIFY(pty.send("+100000"));
        QTRY_COMPARE(w->weightText(), QStringLiteral("1.0000"));
        button(w, "Button2")->click();
        QCOMPARE(caller.weights.size(), written ? 1 : 0);
    }

    void goneLineIsNotWritten()
    {
        TestEnv env;
        PtyPair pty;
        Caller caller;
        ScaleWeighingWindow *w = openOn(caller, pty);
        button(w, "Button1")->click();
        QVERIFY(pty.send("+010000"));
        QTRY_VERIFY(!w->isPortOpen());
        // The line goes away after the weighing but before the confirm, so the sink refuses the
        // weight.
        caller.lineGone = true;
        button(w, "Button2")->click();
        QVERIFY(caller.weights.isEmpty());
        QVERIFY(env.prompt().saw(QStringLiteral("已不存在")));
    }

    void noGoodsNoWindow()
    {
        TestEnv env;
        QWidget caller;
        // Without a goods name, no window is made and the user is asked to choose goods first.
        QVERIFY(!ScaleWeighingWindow::openFor(QStringLiteral("XSD"), &caller, QString(),
                                              [](const Decimal &) { return true; }));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("请先选择要称重的商品！"));
    }

    void oneWindowPerBillFreedWithIt()
    {
        TestEnv env;
        PtyPair pty;
        Caller first, second;
        QPointer<ScaleWeighingWindow> a = openOn(first, pty);
        // Opening again for the same caller returns the window that is already open.
        QCOMPARE(openOn(first, pty), a.data());
        QPointer<ScaleWeighingWindow> b = openOn(second, pty);
        // Opening for a different caller deletes the first window, so only one exists at a time.
        QVERIFY(!a);
        QVERIFY(b);
        QCOMPARE(ScaleWeighingWindow::current(), b.data());
        delete b.data();
        // Deleting the window also clears current().
        QVERIFY(!ScaleWeighingWindow::current());
    }

    void settingsWindowRoundTrip()
    {
        std::unique_ptr<TestEnv> env;
        std::unique_ptr<MainWindow> form;
        QVERIFY(startMainWindow(env, form));
        QVERIFY(Actions::dispatch(QStringLiteral("N4")));
        auto *w = qobject_cast<ScaleSettingsWindow *>(Actions::openWindow(QStringLiteral("N4")));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("BMDZC"));
        const char *fields[] = { "CZ_BZ", "CZ_TM", "CZ_SL", "CZ_DJ", "CZ_JE" };
        for (const char *f : fields)
            QCOMPARE(w->findChild<QLineEdit *>(QLatin1String(f))->text(), QString());
        // The values include commas, a space and an empty entry, to show that each is stored
        // exactly as typed.
        const QStringList typed = { QStringLiteral("21"), QStringLiteral("3,5"),
            QStringLiteral("8 5"), QString(), QStringLiteral("8,5") };
        for (int i = 0; i < 5; ++i)
            w->findChild<QLineEdit *>(QLatin1String(fields[i]))->setText(typed[i]);
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(env->prompt().lastText(), QStringLiteral("保存成功！"));
        // The file is read back separately. The default "?" tells a missing key apart from the
        // empty value stored for DJ.
        IniFile ini(currentSession->ini().path());
        const char *keys[] = { "BZ", "TM", "SL", "DJ", "JE" };
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ini.readString(QStringLiteral("CZ"), QLatin1String(keys[i]), QStringLiteral("?")),
                     typed[i]);
        form.reset();
    }

    // The help text covers no entry box: every box shows whole, nothing lies on another.
    void settingsWindowShowsEveryBoxWhole()
    {
        std::unique_ptr<TestEnv> env;
        std::unique_ptr<MainWindow> form;
        QVERIFY(startMainWindow(env, form));
        // A fixed size and showing the form make the layout checks give the same result on every
        // run.
        form->setGeometry(QRect(0, 0, 1024, 700));
        form->show();
        QVERIFY(Actions::dispatch(QStringLiteral("N4")));
        auto *w = qobject_cast<ScaleSettingsWindow *>(Actions::openWindow(QStringLiteral("N4")));
        QVERIFY(w);
        // The short wait lets the layout settle before the geometry is measured.
        QTest::qWait(50);
        QStringList problems = WindowLayoutCheck::controlProblems(w);
        problems << WindowLayoutCheck::overlapProblems(w);
        // The help lies below every box, whatever its text takes.
        const QRect help = w->findChild<QWidget *>(QStringLiteral("Memo1"))->geometry();
        for (const char *f : { "CZ_BZ", "CZ_TM", "CZ_SL", "CZ_DJ", "CZ_JE" }) {
            const QRect box = w->findChild<QWidget *>(QLatin1String(f))->geometry();
            // QRect::bottom() is the last row inside the box, so a strict > means the help shares
            // no row with any box.
            QVERIFY2(help.top() > box.bottom(), f);
        }
        // All control and overlap problems are reported together, each on its own line.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        form.reset();
    }
};

// The windows need a GUI application, unlike the GUI-less rules test.
QTEST_MAIN(TestScaleWeighingWindow)
#include "tst_scaleweighingwindow.moc"
