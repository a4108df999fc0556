#pragma once

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QObject;
class QWidget;

// The main menu as one table. The menus, the menu rights (tokens are built from the
// positions, separators counted), the rights editor's lists, the navigation page's codes and
// the quick buttons all read it, so an item lives in exactly one place.
//
// Windows of later modules plug in without touching the table:
//   Actions::registerWindow("CD_XSD", [] { return new Txsd; });    // one instance, own tab
//   Actions::registerAction("CD_ZTBF", [] { backupDatabase(); });  // a plain command
// Until something is registered an item is present, obeys the rights and does nothing.
namespace Actions {

// Top menus in their order; number 5 (help) is never gated by rights.
struct TopMenu {
    int number;
    const char *name;      // objectName of the QMenu
    const char *caption;
};

struct MenuItem {
    const char *name;      // objectName of the QAction ("N24" and friends for separators)
    const char *caption;   // "-" for a separator line
    int menu;              // 1..5, see TopMenu
    int position;          // index inside its top menu, counted from 0, separators included
    const char *target;    // the window class or command it opens, for readers; "" for none

    bool isSeparator() const { return caption[0] == '-' && caption[1] == '\0'; }
    QString objectName() const { return QString::fromLatin1(name); }
    QString text() const { return QString::fromUtf8(caption); }
};

const QList<TopMenu> &topMenus();
const QList<MenuItem> &items();
// Items of one top menu in position order, separators included.
QList<MenuItem> itemsOfMenu(int menu);
// The table row of an item, or nullptr.
const MenuItem *findItem(const QString &name);

// The rights token of an item: menu number, position + 10, comma ("114," for CD_ZTBF).
QString rightsToken(int menu, int position);

// Codes of the navigation page's links: code -> item name. 9998 closes the navigation
// window and has no item.
struct NavigationLink {
    int code;
    const char *item;
};
const QList<NavigationLink> &navigationLinks();
QString itemForNavigationCode(int code);   // empty when the code is unknown
inline constexpr int navigationCloseCode = 9998;

// Quick buttons of the main window and the item each one clicks.
struct QuickButton {
    const char *name;      // SpeedButton2..6
    const char *caption;
    const char *item;
};
const QList<QuickButton> &quickButtons();

// --- Dispatch -------------------------------------------------------------------------

using WindowFactory = std::function<QWidget *()>;
using Command = std::function<void()>;

// The item opens a window: created by `factory` on the first click and kept in the item's
// global reference until it is freed; a later click brings it forward. A window that did not
// attach itself (MdiChild::attach) becomes a tabbed MDI child.
void registerWindow(const QString &itemName, WindowFactory factory);
// The item runs a command.
void registerAction(const QString &itemName, Command command);
bool isRegistered(const QString &itemName);
// The open window of an item (its global reference), or nullptr.
QWidget *openWindow(const QString &itemName);
// Runs what the item does, without any rights test; false when nothing is registered.
bool dispatch(const QString &itemName);

// The one way to "click" a menu item from code (quick buttons, navigation links, other
// windows). Does nothing when the item is disabled or missing; true when it ran.
bool clickItem(const QString &itemName, QWidget *mainWindow = nullptr);
bool clickItem(QAction *item);
// The QAction of an item in the main window (form1 when `mainWindow` is null).
QAction *menuAction(const QString &itemName, QWidget *mainWindow = nullptr);

// Builds MainMenu1 from the table, the quick-button bar and the hidden BitBtn4/BitBtn8 into
// the main window, wires the tab bar to PcChange, the navigation timer to BitBtn8 and the
// window's show to applyMenuRights. Registers the windows of this module (rights editor, navigation).
void installMainMenu(QMainWindow *mainWindow);

// BitBtn4 of the main window ("库存明细"): windows call it on Ctrl+Numpad0; it clicks CD_KCMX,
// so it does nothing when the user's rights disable the stock detail.
void openStockDetail();
// For the windows that carry the key: Ctrl with the numeric keypad's 0 anywhere in `window`
// calls openStockDetail().
void addStockDetailKey(QWidget *window);

// BitBtn8: creates the navigation window once and shows it, without a rights test.
void showNavigator();

} // namespace Actions
