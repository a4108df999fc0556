/*
 * Tests how child windows live in the main window's MDI area and tab bar. Each test starts a fresh
 * main window in init and tears it down in cleanup. Windows are opened through MdiChild with one
 * QPointer per kind, so a repeat open finds the live window and a freed one leaves the pointer
 * null. Tabs are read back by text from the form's tab bar. Windows freed by deferred deletion are
 * only gone after flushDeletes has run the posted deletions.
 */
#include "actions.h"
#include "mdichild.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "testenv.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <memory>

namespace {

// A child window with two boxes; `keepOpen` plays a window whose save question says Cancel.
class Child : public QWidget
{
public:
    explicit Child(const QString &caption)
    {
        setObjectName(QStringLiteral("child_") + caption);
        setWindowTitle(caption);
        first = new QLineEdit(this);
        first->setObjectName(QStringLiteral("Edit1"));
        second = new QLineEdit(this);
        second->setObjectName(QStringLiteral("Edit2"));
        // Puts the second box below the first so the two do not overlap; the Enter tests rely only
        // on focus order, which follows the order the boxes are created in.
        second->move(0, 30);
    }
    QLineEdit *first;
    QLineEdit *second;
    bool keepOpen = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Ignoring the event makes close() return false and keeps both the window and its tab, as
        // refusedCloseKeepsTab checks.
        if (keepOpen)
            event->ignore();
        else
            event->accept();
    }
};

class SalesBill : public Child
{
public:
    SalesBill()
        : Child(QStringLiteral("销售出库单"))
    {
    }
};

class Receipt : public Child
{
public:
    Receipt()
        : Child(QStringLiteral("采购入库单"))
    {
    }
};

} // namespace

// Child windows as the main window keeps them: one per kind, one tab each, hidden and shown by
// the tab bar, freed on close.
class tst_MdiChild : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;

    // Index 0 of this tab bar is 主窗口; each tabbed child adds one tab after it.
    QTabBar *pc() { return m_form->Pc(); }
    QStringList tabs()
    {
        QStringList out;
        for (int i = 0; i < pc()->count(); ++i)
            out << pc()->tabText(i);
        return out;
    }
    // Runs the pending deferred deletions at once, so a closed window is destroyed and any
    // QPointer to it reads null within the test rather than at a later event loop pass.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private Q_SLOTS:
    void init()
    {
        QVERIFY2(startMainWindow(m_env, m_form), qPrintable(m_env->error()));
        m_form->resize(1000, 700);
        m_form->show();
    }

    void cleanup()
    {
        // The form goes first, then the posted deletions run, and only then is the environment
        // dropped, so no window is destroyed after the environment it was built in.
        m_form.reset();
        flushDeletes();
        m_env.reset();
    }

    void oneInstancePerKind()
    {
        QPointer<SalesBill> xsd;
        // The second open is given the same QPointer, finds the live window and returns it instead
        // of making another sub-window.
        SalesBill *a = MdiChild::open(xsd);
        SalesBill *b = MdiChild::open(xsd);
        QCOMPARE(a, b);
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), 1);
        QCOMPARE(tabs(), QStringList({QStringLiteral("主窗口"), QStringLiteral("销售出库单")}));

        // Closing frees the window, removes its tab and clears the reference.
        QVERIFY(xsd->close());
        // The tab is gone right after close, before the deletion runs, but the pointer only clears
        // after flushDeletes.
        QCOMPARE(tabs(), QStringList({QStringLiteral("主窗口")}));
        flushDeletes();
        QVERIFY(xsd.isNull());
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), 0);

        // With the pointer null again, open builds a fresh window and a fresh tab.
        SalesBill *c = MdiChild::open(xsd);
        QVERIFY(c);
        QCOMPARE(tabs().size(), 2);
    }

    void placedOverTheBackground()
    {
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd);
        QMdiSubWindow *sub = MdiChild::subWindowOf(xsd);
        QVERIFY(sub);
        // A new window sits at the origin and fills the MDI area's viewport.
        QCOMPARE(sub->pos(), QPoint(0, 0));
        QCOMPARE(sub->size(), m_form->mdiArea()->viewport()->size());

        PlaceForm(xsd, QStringLiteral("LT"), QStringLiteral("N"));
        QVERIFY(sub->windowFlags() & Qt::FramelessWindowHint);
        // Taking the title bar away leaves a shown window shown, where it was.
        QVERIFY(sub->isVisible());
        QCOMPARE(sub->pos(), QPoint(0, 0));
    }

    void closedFromItsFrame()
    {
        // The user closes the window with the frame's close button.
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd);
        // Closing the QMdiSubWindow takes the same path as closing the child: the tab goes at
        // once, and the child and its sub-window are freed once the deletions run.
        QVERIFY(MdiChild::subWindowOf(xsd)->close());
        QCOMPARE(tabs().size(), 1);
        flushDeletes();
        QVERIFY(xsd.isNull());
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), 0);
    }

    void refusedCloseKeepsTab()
    {
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd)->keepOpen = true;
        // Both close paths are refused: the child's own close, and the frame's close, which passes
        // the close event to the child.
        QVERIFY(!xsd->close());
        QVERIFY(!MdiChild::subWindowOf(xsd)->close());
        flushDeletes();
        QVERIFY(!xsd.isNull());
        QVERIFY(MdiChild::subWindowOf(xsd)->isVisible());
        QCOMPARE(tabs().size(), 2);
        xsd->keepOpen = false;
        QVERIFY(xsd->close());
        QCOMPARE(tabs().size(), 1);
    }

    void tabsFollowActivation()
    {
        QPointer<SalesBill> xsd;
        QPointer<Receipt> rkd;
        MdiChild::open(xsd);
        MdiChild::open(rkd);
        QCOMPARE(tabs(), QStringList({QStringLiteral("主窗口"), QStringLiteral("销售出库单"),
                                      QStringLiteral("采购入库单")}));
        // The window opened last owns the selected tab, here index 2.
        QCOMPARE(pc()->currentIndex(), 2);

        // Bringing the sales bill forward selects its tab without a tab-change round trip.
        MdiChild::open(xsd);
        QCOMPARE(pc()->currentIndex(), 1);
        QCOMPARE(m_form->mdiArea()->activeSubWindow(), MdiChild::subWindowOf(xsd));

        // Selecting another child's tab shows that window without hiding the sales bill; only the
        // 主窗口 tab hides children.
        ActivateFormTab(rkd);
        QCOMPARE(pc()->currentIndex(), 2);
        QVERIFY(MdiChild::subWindowOf(xsd)->isVisible());
    }

    void tabFollowsCaption()
    {
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd);
        xsd->setWindowTitle(QStringLiteral("销售出库单 - XSD0001"));
        QCOMPARE(tabs().at(1), QStringLiteral("销售出库单 - XSD0001"));
        // Going to 主窗口 and back shows the window again, so the tab is matched to its window by the
        // new caption.
        pc()->setCurrentIndex(0);
        pc()->setCurrentIndex(1);
        QVERIFY(MdiChild::subWindowOf(xsd)->isVisible());
        QVERIFY(xsd->close());
        QCOMPARE(tabs().size(), 1);
    }

    void removeMissingTabDoesNothing()
    {
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd);
        Receipt stranger;   // never got a tab
        // A widget that has no tab leaves both tabs in place, and removing the same tab a second
        // time is also a no-op.
        RemoveFormTab(&stranger);
        QCOMPARE(tabs().size(), 2);
        RemoveFormTab(xsd);
        QCOMPARE(tabs().size(), 1);
        RemoveFormTab(xsd);
        QCOMPARE(tabs(), QStringList({QStringLiteral("主窗口")}));
    }

    void mainTabHidesAllButNavigator()
    {
        QPointer<SalesBill> xsd;
        QPointer<Receipt> rkd;
        MdiChild::open(xsd);
        MdiChild::open(rkd);
        // BitBtn8 opens the navigation window FORM_Navigator.
        m_form->findChild<QPushButton *>(QStringLiteral("BitBtn8"))->click();
        QWidget *nav = m_form->findChild<QWidget *>(QStringLiteral("FORM_Navigator"));
        QVERIFY(nav);
        QCOMPARE(tabs().size(), 3);   // the navigation window has no tab

        pc()->setCurrentIndex(0);   // the user picks "主窗口"
        QVERIFY(!MdiChild::subWindowOf(xsd)->isVisible());
        QVERIFY(!MdiChild::subWindowOf(rkd)->isVisible());
        QVERIFY(MdiChild::subWindowOf(nav)->isVisible());
        QVERIFY(!xsd.isNull() && !rkd.isNull());   // hidden, still open
        QCOMPARE(pc()->currentIndex(), 0);

        // Coming back from 主窗口, the chosen window is shown and made active, while the other one
        // stays hidden.
        pc()->setCurrentIndex(tabs().indexOf(QStringLiteral("采购入库单")));
        QVERIFY(MdiChild::subWindowOf(rkd)->isVisible());
        QVERIFY(!MdiChild::subWindowOf(xsd)->isVisible());
        QCOMPARE(m_form->mdiArea()->activeSubWindow(), MdiChild::subWindowOf(rkd));
    }

    void tabWithoutWindowDoesNothing()
    {
        // A page whose caption no window has: selecting it leaves every window as it was.
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd);
        pc()->setCurrentIndex(0);
        QVERIFY(!MdiChild::subWindowOf(xsd)->isVisible());
        // The page goes straight onto the tab bar, so no window has its caption.
        const int stray = pc()->addTab(QStringLiteral("盘点单"));
        pc()->setCurrentIndex(stray);
        QVERIFY(!MdiChild::subWindowOf(xsd)->isVisible());
        QCOMPARE(m_form->mdiArea()->subWindowList().size(), 1);
    }

    void mainTabStaysSelected()
    {
        // The first window created is the active one, so hiding it first activates another.
        QPointer<SalesBill> xsd;
        QPointer<Receipt> rkd;
        MdiChild::open(xsd);
        MdiChild::open(rkd);
        MdiChild::open(xsd);
        pc()->setCurrentIndex(0);
        // The activations that hiding causes must not move the selection: index 0 stays current
        // and both windows end up hidden.
        QCOMPARE(pc()->currentIndex(), 0);
        QVERIFY(!MdiChild::subWindowOf(xsd)->isVisible());
        QVERIFY(!MdiChild::subWindowOf(rkd)->isVisible());
    }

    void enterMovesToNextControl()
    {
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd);
        // Focus only sticks in an active window, so the main window is made active before
        // setFocus.
        QApplication::setActiveWindow(m_form.get());
        xsd->first->setFocus();
        QVERIFY(xsd->first->hasFocus());
        QTest::keyClick(xsd->first, Qt::Key_Return);
        QVERIFY(xsd->second->hasFocus());
        // Keypad Enter moves on as Return does; from the last box it wraps to the first box of the
        // same window.
        QTest::keyClick(xsd->second, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(xsd->first->hasFocus());   // round again inside the window
    }

    void enterOnAButtonPressesIt()
    {
        // Enter hands the focus on from a box, but a focused button is pressed, not skipped.
        QPointer<SalesBill> xsd;
        MdiChild::open(xsd);
        // Made after the boxes, the button follows Edit2 in the focus chain.
        auto *save = new QPushButton(QStringLiteral("保存"), xsd);
        save->setFocusPolicy(Qt::StrongFocus);
        save->move(0, 60);
        save->show();
        int clicks = 0;
        connect(save, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QApplication::setActiveWindow(m_form.get());
        xsd->second->setFocus();
        QTest::keyClick(xsd->second, Qt::Key_Return);
        QVERIFY(save->hasFocus());
        QCOMPARE(clicks, 0);
        // Return and keypad Enter each click the focused button once, and the focus stays on it.
        QTest::keyClick(save, Qt::Key_Return);
        QCOMPARE(clicks, 1);
        QTest::keyClick(save, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(clicks, 2);
        QVERIFY(save->hasFocus());
    }

    void stayOnTopHidesOnClose()
    {
        QPointer<Child> reminder;
        reminder = new Child(QStringLiteral("生日提醒"));
        // StayOnTop mode parents the widget straight to the main form and gives it no tab;
        // bringForward then shows it.
        MdiChild::attach(reminder, MdiChild::Mode::StayOnTop);
        MdiChild::bringForward(reminder);
        QVERIFY(reminder->isVisible());
        QVERIFY(reminder->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(reminder->parentWidget(), m_form.get());
        QCOMPARE(tabs().size(), 1);

        // Closing only hides it: even after the deletions run, the pointer still holds the widget.
        reminder->close();
        flushDeletes();
        QVERIFY(!reminder.isNull());
        QVERIFY(!reminder->isVisible());

        // The same instance comes back.
        QPointer<Child> same = reminder;
        MdiChild::bringForward(reminder);
        QVERIFY(reminder->isVisible());
        QCOMPARE(reminder.data(), same.data());

        // Selecting "主窗口" does not touch it: it is no MDI child.
        pc()->setCurrentIndex(0);
        QVERIFY(reminder->isVisible());
    }
};

QTEST_MAIN(tst_MdiChild)
#include "tst_mdichild.moc"
