#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

class QMdiArea;
class QMdiSubWindow;
class QTabBar;

// The pattern every child window of the main window follows: one instance per kind through
// a global reference, placed over the main window's background area, one tab per window in
// the tab bar (matched by caption), Enter moves to the next control, freed on close (the
// QPointer reference clears itself).
//
//   QPointer<Txsd> xsd;                       // the kind's global reference
//   MdiChild::open(xsd);                      // create once, then bring forward
//
// or, inside a window's constructor once its caption is set:
//   MdiChild::attach(this);
//
// Reminder windows use Mode::StayOnTop: a top-level window owned by the main window, without
// a tab, hidden (not freed) on close.
namespace MdiChild {

enum class Mode {
    Tabbed,     // MDI child with a tab (the normal case)
    NoTab,      // MDI child without a tab (navigation window, shelf labels)
    StayOnTop,  // stay-on-top window, no tab, hidden on close
};

// Where children go. Defaults to the main window (form1); tests may point it elsewhere.
void setHost(QMdiArea *area, QTabBar *tabBar);
QMdiArea *area();
QTabBar *tabBar();

// Makes `w` a child of the main window in `mode`. For MDI modes `position` is passed to
// PlaceForm ("F" fills the background area, "LT" keeps the size, "" leaves it). Calling it
// twice for one window does nothing the second time.
void attach(QWidget *w, Mode mode = Mode::Tabbed, const QString &position = QStringLiteral("F"));
bool isAttached(const QWidget *w);
Mode modeOf(const QWidget *w);
// True once the window's close went through; it is freed at the next turn of the event loop
// and counts as gone already, so a click in between creates a new one.
bool isClosed(const QWidget *w);
// The MDI frame around `w`, or nullptr.
QMdiSubWindow *subWindowOf(const QWidget *w);
// Gives a window the size the user sees: that of its MDI frame, frame included (never less
// than its controls need), or its own when it has none.
void resizeWindow(QWidget *w, const QSize &size);

// Puts a top-level window over the middle of the background area, below the menu and tab
// bars; stay-on-top windows get this when they first show.
void placeOverArea(QWidget *w);

// Shows a window normally (restoring one hidden by the "主窗口" tab) and brings it forward.
void bringForward(QWidget *w);

// The hint that PcChange reads; the navigation window carries "导航窗".
void setHint(QWidget *w, const QString &hint);
QString hint(const QWidget *w);
inline const QString navigatorHint = QStringLiteral("导航窗");

// A new window of kind `Window` with a tab of its own, at the top left of the background area
// in its own size (a menu item's window that does not fill the area).
template <class Window> QWidget *newAtTopLeft()
{
    auto *w = new Window;
    attach(w, Mode::Tabbed, QStringLiteral("LT"));
    return w;
}

template <class T, class... Args>
T *open(QPointer<T> &reference, Args &&...args)
{
    if (!reference || isClosed(reference)) {
        reference = new T(std::forward<Args>(args)...);
        if (!isAttached(reference))
            attach(reference);
    }
    bringForward(reference);
    return reference;
}

} // namespace MdiChild

// Enter (or the keypad's Enter) that no control of `window` took: on a focused push or tool
// button it clicks the button, anywhere else it moves the focus to the next control of the
// window, wrapping round at its end. Dialogs use it as the MDI children do.
void EnterMovesFocus(QWidget *window);

// The shared tab routines. Tabs are matched to windows by their caption text.
void PlaceForm(QWidget *w, const QString &position, const QString &captionMode);
void AddFormTab(QWidget *w);
void RemoveFormTab(QWidget *w);
void ActivateFormTab(QWidget *w);
// The user selected tab `index`: tab 0 "主窗口" hides every child but the navigation window;
// another tab shows the first child window with that caption.
void PcChange(int index);
