#include "mdichild.h"

#include "session.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

namespace {

const char modeProperty[] = "brelno_mdi_mode";
const char hintProperty[] = "brelno_hint";
const char closedProperty[] = "brelno_closed";
const char enterProperty[] = "brelno_enter_moves";
const char tabNameKey[] = "name";
const char tabWindowKey[] = "window";

QPointer<QMdiArea> &hostArea()
{
    static QPointer<QMdiArea> area;
    return area;
}

QPointer<QTabBar> &hostTabBar()
{
    static QPointer<QTabBar> bar;
    return bar;
}

bool isFocusable(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// Enter moves to the next control inside the window, wrapping round at its end.
void focusNextInside(QWidget *window)
{
    QWidget *start = QApplication::focusWidget();
    if (!start || !window->isAncestorOf(start))
        start = window;
    QWidget *w = start->nextInFocusChain();
    while (w && w != start) {
        if (window->isAncestorOf(w) && isFocusable(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        w = w->nextInFocusChain();
    }
}

bool isEnterKey(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// What Enter does once it reaches the window: a focused button is pressed (the keyboard user's
// way to log in or save), every other control hands the focus on.
void enterPressed(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && window->isAncestorOf(focus)
        && (qobject_cast<QPushButton *>(focus) || qobject_cast<QToolButton *>(focus))) {
        static_cast<QAbstractButton *>(focus)->click();
        return;
    }
    focusNextInside(window);
}

class EnterWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::KeyPress
            && isEnterKey(static_cast<QKeyEvent *>(event))) {
            enterPressed(static_cast<QWidget *>(watched));
            return true;
        }
        return false;
    }
};

int findTab(QTabBar *bar, const QString &caption);
void retitleTab(QWidget *w);

// Watches one child window: its close (tab removal, or hiding for stay-on-top windows) and
// its caption.
class ChildWatcher : public QObject
{
public:
    ChildWatcher(QWidget *w, MdiChild::Mode mode)
        : QObject(w)
        , m_window(w)
        , m_mode(mode)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            return handleClose(static_cast<QCloseEvent *>(event));
        case QEvent::WindowTitleChange:
            if (m_mode == MdiChild::Mode::Tabbed)
                retitleTab(m_window);
            return false;
        case QEvent::Show:
            // A stay-on-top window opens over the background area, not over the menu bar.
            if (m_mode == MdiChild::Mode::StayOnTop && !m_placed) {
                m_placed = true;
                MdiChild::placeOverArea(m_window);
            }
            growToContents();
            return false;
        case QEvent::LayoutRequest:
            // Controls shown later (or a larger font) need more room: the frame grows.
            growToContents();
            return false;
        default:
            return false;
        }
    }

private:
    void growToContents()
    {
        QMdiSubWindow *sub = MdiChild::subWindowOf(m_window);
        if (!sub)
            return;
        const QSize need = sub->minimumSizeHint();
        if (sub->width() < need.width() || sub->height() < need.height())
            sub->resize(sub->size().expandedTo(need));
    }

    bool handleClose(QCloseEvent *event)
    {
        if (m_mode == MdiChild::Mode::StayOnTop) {
            // Created once for the run; closing only hides it.
            event->ignore();
            m_window->hide();
            return true;
        }
        // Let the window decide first (a save question may keep it open); the tab goes only
        // when the close goes through.
        QObject *target = m_window;
        target->event(event);
        if (event->isAccepted()) {
            if (m_mode == MdiChild::Mode::Tabbed)
                RemoveFormTab(m_window);
            m_window->setProperty(closedProperty, true);
            m_window->setAttribute(Qt::WA_DeleteOnClose, true);
            if (QMdiSubWindow *sub = MdiChild::subWindowOf(m_window))
                sub->deleteLater();
        }
        return true;
    }

    QWidget *m_window;
    MdiChild::Mode m_mode;
    bool m_placed = false;
};

int findTab(QTabBar *bar, const QString &caption)
{
    // From the last page to the first: the last page with that caption wins.
    for (int i = bar->count() - 1; i >= 0; --i) {
        if (bar->tabText(i) == caption)
            return i;
    }
    return -1;
}

// A window that changes its caption keeps its tab: the page that belongs to it follows.
void retitleTab(QWidget *w)
{
    QTabBar *bar = MdiChild::tabBar();
    if (!bar)
        return;
    for (int i = bar->count() - 1; i > 0; --i) {
        const QVariantMap data = bar->tabData(i).toMap();
        if (data.value(QString::fromLatin1(tabWindowKey)).value<QObject *>() == w) {
            bar->setTabText(i, w->windowTitle());
            return;
        }
    }
}

} // namespace

namespace MdiChild {

void setHost(QMdiArea *a, QTabBar *bar)
{
    hostArea() = a;
    hostTabBar() = bar;
}

QMdiArea *area()
{
    if (hostArea())
        return hostArea();
    return form1 ? form1->mdiArea() : nullptr;
}

QTabBar *tabBar()
{
    if (hostTabBar())
        return hostTabBar();
    if (currentSession && currentSession->TabBar)
        return currentSession->TabBar;
    return form1 ? form1->Pc() : nullptr;
}

bool isAttached(const QWidget *w)
{
    return w && w->property(modeProperty).isValid();
}

Mode modeOf(const QWidget *w)
{
    return static_cast<Mode>(w->property(modeProperty).toInt());
}

bool isClosed(const QWidget *w)
{
    return w && w->property(closedProperty).toBool();
}

QMdiSubWindow *subWindowOf(const QWidget *w)
{
    return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
}

void resizeWindow(QWidget *w, const QSize &size)
{
    if (QMdiSubWindow *sub = subWindowOf(w))
        sub->resize(size.expandedTo(sub->minimumSizeHint()));
    else if (w)
        w->resize(size);
}

void attach(QWidget *w, Mode mode, const QString &position)
{
    if (!w || isAttached(w))
        return;
    w->setProperty(modeProperty, static_cast<int>(mode));
    w->installEventFilter(new ChildWatcher(w, mode));
    EnterMovesFocus(w);

    if (mode == Mode::StayOnTop) {
        QWidget *owner = area() ? area()->window() : nullptr;
        w->setParent(owner, Qt::Window | Qt::WindowStaysOnTopHint);
        return;
    }

    w->setAttribute(Qt::WA_DeleteOnClose, true);
    QMdiArea *mdi = area();
    if (!mdi)
        return;
    const QSize wanted = w->size();
    const bool sized = w->testAttribute(Qt::WA_Resized);
    // Inside the area the layout would let the window shrink below what its controls need
    // (a top-level window's layout stops that by itself); with larger fonts than planned the
    // window grows instead of squashing its controls.
    if (QLayout *layout = w->layout())
        layout->setSizeConstraint(QLayout::SetMinimumSize);
    QMdiSubWindow *sub = mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose, true);
    // A window's own size is its outer size, frame included, as its layout was planned.
    if (sized)
        sub->resize(wanted.expandedTo(sub->minimumSizeHint()));
    if (!position.isEmpty())
        PlaceForm(w, position, QStringLiteral("H"));
    if (mode == Mode::Tabbed) {
        AddFormTab(w);
        QObject::connect(mdi, &QMdiArea::subWindowActivated, w, [w](QMdiSubWindow *active) {
            if (active && active->widget() == w)
                ActivateFormTab(w);
        });
    }
}

void placeOverArea(QWidget *w)
{
    QMdiArea *mdi = area();
    if (!w || !mdi || !w->isWindow())
        return;
    const QRect target(mdi->mapToGlobal(QPoint(0, 0)), mdi->size());
    // A window's position is that of its frame (title bar included).
    const QRect frame = w->frameGeometry();
    QPoint topLeft = target.center() - QPoint(frame.width() / 2, frame.height() / 2);
    // Never above the area (the menu and tab bars) nor left of it; a window larger than the
    // area starts at its top left.
    topLeft.setX(qMax(target.left(), qMin(topLeft.x(), target.right() - frame.width())));
    topLeft.setY(qMax(target.top(), qMin(topLeft.y(), target.bottom() - frame.height())));
    w->move(topLeft);
}

void bringForward(QWidget *w)
{
    if (!w)
        return;
    if (QMdiSubWindow *sub = subWindowOf(w)) {
        w->show();
        sub->showNormal();
        sub->raise();
        if (QMdiArea *mdi = sub->mdiArea())
            mdi->setActiveSubWindow(sub);
        if (isAttached(w) && modeOf(w) == Mode::Tabbed)
            ActivateFormTab(w);
        return;
    }
    w->showNormal();
    w->raise();
    w->activateWindow();
}

void setHint(QWidget *w, const QString &text)
{
    w->setProperty(hintProperty, text);
}

QString hint(const QWidget *w)
{
    return w->property(hintProperty).toString();
}

} // namespace MdiChild

void PlaceForm(QWidget *w, const QString &position, const QString &captionMode)
{
    QMdiSubWindow *sub = MdiChild::subWindowOf(w);
    QWidget *frame = sub ? static_cast<QWidget *>(sub) : w;
    if (captionMode == QLatin1String("N"))
        frame->setWindowFlags(frame->windowFlags() | Qt::FramelessWindowHint);
    if (position == QLatin1String("F")) {
        QSize size;
        if (QMdiArea *mdi = sub ? sub->mdiArea() : MdiChild::area())
            size = mdi->viewport()->size();
        frame->move(0, 0);
        if (size.isValid() && !size.isEmpty())
            frame->resize(size);
    } else if (position == QLatin1String("LT")) {
        frame->move(0, 0);
    }
}

void AddFormTab(QWidget *w)
{
    QTabBar *bar = MdiChild::tabBar();
    if (!bar || !w)
        return;
    const QSignalBlocker block(bar);
    const int index = bar->addTab(w->windowTitle());
    QVariantMap data;
    data.insert(QString::fromLatin1(tabNameKey), QString(QStringLiteral("ts_") + w->objectName()));
    data.insert(QString::fromLatin1(tabWindowKey), QVariant::fromValue(static_cast<QObject *>(w)));
    bar->setTabData(index, data);
}

void RemoveFormTab(QWidget *w)
{
    QTabBar *bar = MdiChild::tabBar();
    if (!bar || !w)
        return;
    const int index = findTab(bar, w->windowTitle());
    // The first page "主窗口" is permanent.
    if (index <= 0)
        return;
    const QSignalBlocker block(bar);
    bar->removeTab(index);
}

void ActivateFormTab(QWidget *w)
{
    QTabBar *bar = MdiChild::tabBar();
    if (!bar || !w)
        return;
    const int index = findTab(bar, w->windowTitle());
    if (index < 0)
        return;
    const QSignalBlocker block(bar);
    bar->setCurrentIndex(index);
}

void PcChange(int index)
{
    QMdiArea *mdi = MdiChild::area();
    QTabBar *bar = MdiChild::tabBar();
    if (!mdi || !bar || index < 0)
        return;
    const QList<QMdiSubWindow *> subs = mdi->subWindowList(QMdiArea::CreationOrder);
    if (index == 0) {
        for (QMdiSubWindow *sub : subs) {
            QWidget *w = sub->widget();
            if (!w || MdiChild::hint(w) != MdiChild::navigatorHint)
                sub->hide();
        }
        // Hiding may hand the activation to another window for a moment; "主窗口" stays chosen.
        const QSignalBlocker block(bar);
        bar->setCurrentIndex(0);
        return;
    }
    const QString caption = bar->tabText(index);
    for (QMdiSubWindow *sub : subs) {
        QWidget *w = sub->widget();
        if (w && w->windowTitle() == caption) {
            MdiChild::bringForward(w);
            return;
        }
    }
}

void EnterMovesFocus(QWidget *window)
{
    if (!window || window->property(enterProperty).toBool())
        return;
    window->setProperty(enterProperty, true);
    window->installEventFilter(new EnterWatcher(window));
}
