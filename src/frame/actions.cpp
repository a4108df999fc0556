/*
 * Holds the main menu as static tables and hands each item to whatever code has registered for it.
 * The tables list top menus, items with their positions, navigation codes and quick buttons;
 * installMainMenu turns them into the main window's QMenuBar, tool bar and hidden buttons. Clicks,
 * quick buttons, the timer and the keypad key all end in clickItem or dispatch. A registry keyed
 * by item name keeps, for each item, either a window factory with the instance it made or a plain
 * command. Rights are applied by applyMenuRights on each show; clickItem refuses disabled actions,
 * but dispatch alone does no test.
 */
#include "actions.h"

#include "mdichild.h"
#include "menurights.h"
#include "mainwindow.h"
#include "navigatorwindow.h"
#include "rightseditor.h"
#include "windowregistry.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace Actions {

// MenuItem::menu refers to these numbers 1 to 5, and the list order is the order of the menus in
// the bar.
const QList<TopMenu> &topMenus()
{
    static const QList<TopMenu> menus = {
        {1, "xt", "系统维护"},
        {2, "JC", "基础资料"},
        {3, "YW", "业务管理"},
        {4, "BB", "业务报表"},
        {5, "BZ", "帮助"},
    };
    return menus;
}

// The order inside each menu, separators included, is part of the stored rights tokens:
// never insert or move a line without converting the QX columns.
const QList<MenuItem> &items()
{
    static const QList<MenuItem> table = {
        // 系统维护
        {"CD_CSH", "初始化", 1, 0, "TCSH"},
        {"CD_RJSJ", "软件升级", 1, 1, "updater"},
        {"CD_ZTSJ", "账套升级", 1, 2, "Tup"},
        {"N24", "-", 1, 3, ""},
        {"CD_ZTBF", "账套备份", 1, 4, "backup"},
        {"CD_ZTHF", "账套恢复", 1, 5, "restore"},
        {"CD_YSXF", "压缩修复", 1, 6, "compact and repair"},
        {"CD_DRDC", "导入导出", 1, 7, "TGGDC"},
        {"CD_QXSZ", "权限设置", 1, 8, "TGGQX"},
        {"CD_XTSZ", "系统设置", 1, 9, "TBMSZ"},
        {"N4", "电子称设置", 1, 10, "TBMDZC"},
        {"N27", "-", 1, 11, ""},
        {"CD_MM", "修改密码", 1, 12, "Tggmm"},
        {"CD_PB", "屏幕保护", 1, 13, "screen saver"},
        {"CD_AZML", "打开安装目录", 1, 14, "program folder"},
        {"CD_DHZK", "导航窗口", 1, 15, "TFORM_Navigator"},
        {"CD_DWCL", "断网重连", 1, 16, "reconnect"},
        // 基础资料
        {"CD_GSXX", "公司信息", 2, 0, "TBM_GSXX"},
        {"CD_YG", "员工资料", 2, 1, "TBM_YG"},
        {"N5", "仓库资料", 2, 2, "TBMCK"},
        {"N16", "-", 2, 3, ""},
        {"CD_GHS", "供货商", 2, 4, "TBM_GHS"},
        {"CD_KHJB", "会员级别", 2, 5, "TBM_KHJB"},
        {"CD_KH", "会员资料", 2, 6, "TBM_KH"},
        {"CD_SRTX", "生日提醒", 2, 7, "TSRTX"},
        {"N7", "-", 2, 8, ""},
        {"CD_SPLB", "商品类别", 2, 9, "TBM_SPLB"},
        {"CD_SP", "商品资料", 2, 10, "TFormSP"},
        {"CD_JFSP", "积分商品", 2, 11, "TJFSP"},
        {"CD_TX", "套餐名称", 2, 12, "TBM_TXLB"},
        {"CD_TXMX", "套餐明细", 2, 13, "TBM_TX"},
        {"N46", "-", 2, 14, ""},
        {"CD_SZXM", "收支项目资料", 2, 15, "TBMXM"},
        {"CD_CZD", "充值单", 2, 16, "TCZD"},
        {"CD_DXJF", "兑现积分", 2, 17, "TDXJFD"},
        // 业务管理
        {"CD_RKD", "采购入库单", 3, 0, "Trkd"},
        {"CD_THD", "采购退货单", 3, 1, "Tthd"},
        {"N15", "-", 3, 2, ""},
        {"CD_XSD", "销售出库单", 3, 3, "Txsd"},
        {"CD_XTD", "销售退货单", 3, 4, "Txtd"},
        {"N60", "-", 3, 5, ""},
        {"CD_PDD", "盘点单", 3, 6, "Tpdd"},
        {"CD_DBD", "调拨单", 3, 7, "TDBD"},
        {"N37", "-", 3, 8, ""},
        {"CD_SKD", "收款单", 3, 9, "Tskd"},
        {"CD_FKD", "付款单", 3, 10, "Tfkd"},
        {"N43", "-", 3, 11, ""},
        {"CD_SRD", "其它收入单", 3, 12, "TSRD"},
        {"CD_ZCD", "费用支出单", 3, 13, "TZCD"},
        {"N11", "-", 3, 14, ""},
        {"CD_POS", "前台销售POS", 3, 15, "front-end program"},
        {"CD_DXQF", "短信群发", 3, 16, "TDX_QF"},
        {"CD_TMDY", "条码打印", 3, 17, "TBB_TXM"},
        {"N6", "标签打印", 3, 18, "TBB_TXMBQ"},
        // 业务报表
        {"CD_KCMX", "库存明细", 4, 0, "TKC_KCDTB"},
        {"CD_LR", "利润查询", 4, 1, "Tbblr"},
        {"CD_RB", "现金日报", 4, 2, "Tbbrb"},
        {"N1", "流水账报表", 4, 3, "Tbblsz"},
        {"N30", "-", 4, 4, ""},
        {"CD_RKDCX", "采购入库单查询", 4, 5, "Tbbrkd"},
        {"CD_THDCX", "采购退货单查询", 4, 6, "Tbbthd"},
        {"CD_XSDCX", "销售出库单查询", 4, 7, "Tbbxsd"},
        {"CD_XTDCX", "销售退货单查询", 4, 8, "Tbbxtd"},
        {"CD_DBDCX", "调拨单查询", 4, 9, "Tbbdbd"},
        {"CD_PDDCX", "盘点单查询", 4, 10, "Tbbpdd"},
        {"CD_FKDCX", "付款单查询", 4, 11, "Tbbfkd"},
        {"CD_SKDCX", "收款单查询", 4, 12, "Tbbskd"},
        {"CD_SRDCX", "其它收入单查询", 4, 13, "Tbbsrd"},
        {"CD_ZCDCX", "费用支出单查询", 4, 14, "Tbbzcd"},
        {"N32", "-", 4, 15, ""},
        {"CD_RKDMXCX", "采购入库明细", 4, 16, "Tbbrkdmx"},
        {"CD_THDMXCX", "采购退货明细", 4, 17, "Tbbthdmx"},
        {"CD_XSDMXCX", "销售出库明细", 4, 18, "Tbbxsdmx"},
        {"CD_XTDMXCX", "销售退货明细", 4, 19, "Tbbxtdmx"},
        {"CD_DBDMXCX", "调拨单明细", 4, 20, "Tbbdbdmx"},
        {"CD_FKDMXCX", "付款明细", 4, 21, "Tbbfkdmx"},
        {"CD_SKDMXCX", "收款明细", 4, 22, "Tbbskdmx"},
        {"CD_CZDCX", "充值单查询", 4, 23, "Tbbczd"},
        {"CD_DXJFCX", "兑现积分单查询", 4, 24, "Tbbdxjfd"},
        {"N9", "-", 4, 25, ""},
        {"N3", "进销存汇总", 4, 26, "TBBKCHZ"},
        {"CD_XSDYJCX", "销售出库单业绩汇总", 4, 27, "Tbbxsdhz"},
        {"CD_XSPH", "销售排行", 4, 28, "Tbbxsdmxtj"},
        {"N2", "库存下限报警", 4, 29, "TBBKCBJ"},
        {"CD_XQBJ", "有效期报警", 4, 30, "TYXQ"},
        {"CD_KHLS", "客户流失提醒", 4, 31, "TXFTX"},
        // 帮助
        {"CD_SC", "操作手册", 5, 0, "manual"},
        {"CD_GY", "关于", 5, 1, "TGY"},
        {"CD_TC", "退出", 5, 2, "close the main window"},
    };
    return table;
}

// Filters the whole table and then sorts by position, so the result follows the positions the
// rights tokens are built from. Menu 3 yields 19 entries, five of them separators; an unknown
// number yields an empty list.
QList<MenuItem> itemsOfMenu(int menu)
{
    QList<MenuItem> out;
    for (const MenuItem &item : items()) {
        if (item.menu == menu)
            out << item;
    }
    std::sort(out.begin(), out.end(),
              [](const MenuItem &a, const MenuItem &b) { return a.position < b.position; });
    return out;
}

// Linear search by exact object name, separator names such as N24 included. The pointer refers
// into the static table, which is never changed, so it stays valid for the whole run.
const MenuItem *findItem(const QString &name)
{
    for (const MenuItem &item : items()) {
        if (name == QLatin1String(item.name))
            return &item;
    }
    return nullptr;
}

// Adding 10 keeps the position part two digits wide for positions 0 to 89. CD_KCMX (menu 4,
// position 0) gives "4" + "10" + "," = "410,", and CD_XQBJ (4, 30) gives "440,".
QString rightsToken(int menu, int position)
{
    return QString::number(menu) + QString::number(position + 10) + QLatin1Char(',');
}

const QList<NavigationLink> &navigationLinks()
{
    // Two codes may lead to one item: 5001 and 5004 both lead to CD_TMDY, and 5005 and 7006 both
    // lead to CD_SP.
    static const QList<NavigationLink> links = {
        {1000, "CD_KCMX"},    {1001, "CD_RKD"},     {1002, "CD_THD"},
        {1101, "CD_RKDCX"},   {1102, "CD_RKDMXCX"}, {1103, "CD_THDCX"},
        {1104, "CD_THDMXCX"}, {2001, "CD_XSD"},     {2002, "CD_XTD"},
        {2003, "CD_DXJF"},    {2004, "CD_CZD"},     {2005, "CD_SRTX"},
        {2101, "CD_XSDCX"},   {2102, "CD_XSDMXCX"}, {2103, "CD_XTDCX"},
        {2104, "CD_XTDMXCX"}, {2106, "CD_XSDYJCX"}, {2107, "CD_XSPH"},
        {2108, "CD_KHLS"},    {2109, "CD_DXJFCX"},  {2110, "CD_CZDCX"},
        {3001, "CD_PDD"},     {3101, "CD_XQBJ"},    {3102, "CD_PDDCX"},
        {4001, "CD_LR"},      {4002, "CD_SKD"},     {4003, "CD_FKD"},
        {4004, "CD_SRD"},     {4005, "CD_ZCD"},     {4101, "CD_SKDCX"},
        {4102, "CD_FKDCX"},   {4103, "CD_SRDCX"},   {4104, "CD_ZCDCX"},
        {5001, "CD_TMDY"},    {5002, "CD_DXQF"},    {5003, "CD_POS"},
        {5004, "CD_TMDY"},    {5005, "CD_SP"},      {5006, "CD_SC"},
        {6001, "CD_CSH"},     {6002, "CD_ZTBF"},    {6003, "CD_ZTHF"},
        {6004, "CD_MM"},      {6005, "CD_QXSZ"},    {6006, "CD_XTSZ"},
        {6007, "CD_RJSJ"},    {6008, "CD_ZTSJ"},    {7001, "CD_GSXX"},
        {7002, "CD_YG"},      {7003, "CD_GHS"},     {7004, "CD_KH"},
        {7005, "CD_SPLB"},    {7006, "CD_SP"},      {7007, "CD_JFSP"},
        {7008, "CD_SZXM"},    {7009, "CD_KHJB"},    {9999, "CD_AZML"},
    };
    return links;
}

// Returns the first match in list order; any code not listed, navigationCloseCode among them,
// gives an empty string.
QString itemForNavigationCode(int code)
{
    for (const NavigationLink &link : navigationLinks()) {
        if (link.code == code)
            return QString::fromLatin1(link.item);
    }
    return {};
}

// Each button names a menu item, not a window, so installMainMenu sends its click through
// clickItem and the item's rights decide.
const QList<QuickButton> &quickButtons()
{
    static const QList<QuickButton> buttons = {
        {"SpeedButton2", "入库", "CD_RKD"},  {"SpeedButton3", "销售", "CD_XSD"},
        {"SpeedButton4", "库存", "CD_KCMX"}, {"SpeedButton5", "商品", "CD_SP"},
        {"SpeedButton6", "群发", "CD_DXQF"},
    };
    return buttons;
}

// --- Dispatch ---------------------------------------------------------------------------

namespace {

// registerWindow and registerAction each clear the other member, so at most one of factory and
// command is set.
struct Registration {
    WindowFactory factory;
    Command command;
    // QPointer becomes null by itself when the window is deleted, and dispatch then calls the
    // factory again.
    QPointer<QWidget> instance;   // the kind's global reference
};

QHash<QString, Registration> &registry()
{
    static QHash<QString, Registration> r;
    return r;
}

QPointer<NavigatorWindow> &navigatorReference()
{
    static QPointer<NavigatorWindow> ref;
    return ref;
}

// registerAllWindows runs first, so the three registrations after it replace anything it set for
// CD_QXSZ, CD_DHZK and CD_TC. The main window is held through a QPointer, so CD_TC does nothing
// once that window is gone.
void registerBuiltInWindows(QMainWindow *mainWindow)
{
    registerAllWindows();
    registerWindow(QStringLiteral("CD_QXSZ"), [] { return new RightsEditor; });
    registerAction(QStringLiteral("CD_DHZK"), [] { showNavigator(); });
    QPointer<QMainWindow> frame = mainWindow;
    registerAction(QStringLiteral("CD_TC"), [frame] {
        if (frame)
            frame->close();   // asks the close question of the main window
    });
}

// Applies the menu rights whenever the main window is shown.
class ShowWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    // Only Show events of the filter's parent, the main window, count. Returning false lets the
    // show go on as usual, and the rights are applied again on every show.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            applyMenuRights(qobject_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

// operator[] inserts an empty entry for a new name, and a second call replaces the earlier
// factory. The kept instance is left as it is, so an open window stays the item's reference.
void registerWindow(const QString &itemName, WindowFactory factory)
{
    Registration &r = registry()[itemName];
    r.factory = std::move(factory);
    r.command = nullptr;
}

void registerAction(const QString &itemName, Command command)
{
    Registration &r = registry()[itemName];
    r.command = std::move(command);
    r.factory = nullptr;
}

bool isRegistered(const QString &itemName)
{
    auto it = registry().constFind(itemName);
    return it != registry().constEnd() && (it->factory || it->command);
}

// Null both for unknown items and when MdiChild::isClosed reports the kept window as closed;
// nothing is created here.
QWidget *openWindow(const QString &itemName)
{
    auto it = registry().constFind(itemName);
    if (it == registry().constEnd() || MdiChild::isClosed(it->instance))
        return nullptr;
    return it->instance.data();
}

// A command is run on every call. A factory is called only when there is no window or the kept one
// is closed; otherwise the existing window is just brought forward. For example, the first
// dispatch of CD_QXSZ creates and attaches a RightsEditor, and a second only brings it forward.
bool dispatch(const QString &itemName)
{
    auto it = registry().find(itemName);
    if (it == registry().end())
        return false;
    if (it->command) {
        // Copied: the command may register or replace items.
        const Command command = it->command;
        command();
        return true;
    }
    if (!it->factory)
        return false;
    if (!it->instance || MdiChild::isClosed(it->instance)) {
        QWidget *w = it->factory();
        if (!w)
            return false;
        // Looked up again because the factory may itself register items, and an insert into the
        // QHash can invalidate the iterator taken before.
        it = registry().find(itemName);
        it->instance = w;
        if (!MdiChild::isAttached(w))
            MdiChild::attach(w);
    }
    MdiChild::bringForward(it->instance);
    return true;
}

// Falls back to form1. findChild searches below MainMenu1 recursively for the QAction whose
// objectName is the item name, so it finds nothing before installMainMenu has run.
QAction *menuAction(const QString &itemName, QWidget *mainWindow)
{
    QWidget *root = mainWindow ? mainWindow : form1;
    if (!root)
        return nullptr;
    if (auto *bar = root->findChild<QMenuBar *>(QStringLiteral("MainMenu1")))
        return bar->findChild<QAction *>(itemName);
    return nullptr;
}

// Separators and disabled actions are refused, so a click from code obeys the same rights as a
// mouse click. trigger() emits triggered, which installMainMenu connects to dispatch.
bool clickItem(QAction *item)
{
    if (!item || !item->isEnabled() || item->isSeparator())
        return false;
    item->trigger();
    return true;
}

bool clickItem(const QString &itemName, QWidget *mainWindow)
{
    return clickItem(menuAction(itemName, mainWindow));
}

// Goes through the hidden BitBtn4 rather than dispatch, so the stock detail opens only through the
// CD_KCMX action and its rights. Without form1 or the button nothing happens.
void openStockDetail()
{
    if (!form1)
        return;
    if (auto *button = form1->findChild<QPushButton *>(QStringLiteral("BitBtn4")))
        button->click();
}

namespace {

// Takes Ctrl + keypad 0 before any control of the window sees it: a focused box would take it
// for a typed "0".
class StockDetailKey : public QObject
{
public:
    explicit StockDetailKey(QWidget *window) : QObject(window), m_window(window) { }

protected:
    // Installed on the application, this filter sees every object's events. It narrows them to key
    // presses on widgets, then to keypad 0 with Ctrl, then to widgets inside its own window.
    // Returning true keeps the key from reaching the focused control.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_0 || !(key->modifiers() & Qt::ControlModifier)
            || !(key->modifiers() & Qt::KeypadModifier))
            return false;
        auto *target = static_cast<QWidget *>(watched);
        if (target != m_window && !m_window->isAncestorOf(target))
            return false;
        openStockDetail();
        return true;
    }

private:
    QWidget *m_window;
};

} // namespace

// The filter's parent is the window, so it is deleted with that window and Qt drops it from the
// application. Each call adds one more filter.
void addStockDetailKey(QWidget *window)
{
    qApp->installEventFilter(new StockDetailKey(window));
}

void showNavigator()
{
    // Asked for, the page comes as under the tab "主窗口": the other windows stay open behind
    // their tabs, and the page never lies over a window whose tab is selected.
    if (QTabBar *bar = MdiChild::tabBar())
        bar->setCurrentIndex(0);
    MdiChild::open(navigatorReference());
}

// The MainMenu1 check makes a second call do nothing, so registrations, menus and filters are
// never doubled.
void installMainMenu(QMainWindow *mainWindow)
{
    if (!mainWindow || mainWindow->findChild<QMenuBar *>(QStringLiteral("MainMenu1")))
        return;   // installed already
    registerBuiltInWindows(mainWindow);

    auto *bar = new QMenuBar(mainWindow);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    for (const TopMenu &top : topMenus()) {
        auto *menu = bar->addMenu(QString::fromUtf8(top.caption));
        menu->setObjectName(QString::fromLatin1(top.name));
        // Separators also get a QAction with an object name, so the actions in the bar match the
        // table rows that the rights tokens count.
        for (const MenuItem &item : itemsOfMenu(top.number)) {
            auto *action = new QAction(menu);
            action->setObjectName(item.objectName());
            if (item.isSeparator()) {
                action->setSeparator(true);
            } else {
                action->setText(item.text());
                const QString name = item.objectName();
                // The action is the connection's context, so the connection ends with the action.
                // The item name is copied into the lambda because the list iterated here is a
                // temporary.
                QObject::connect(action, &QAction::triggered, action, [name] { dispatch(name); });
            }
            menu->addAction(action);
        }
    }
    mainWindow->setMenuBar(bar);

    auto *quick = new QToolBar(mainWindow);
    quick->setObjectName(QStringLiteral("ToolBar1"));
    quick->setMovable(false);
    auto *label = new QLabel(QStringLiteral("常用功能："), quick);
    label->setObjectName(QStringLiteral("Label_Quick"));
    quick->addWidget(label);
    for (const QuickButton &b : quickButtons()) {
        auto *button = new QToolButton(quick);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setText(QString::fromUtf8(b.caption));
        button->setAutoRaise(true);
        const QString item = QString::fromLatin1(b.item);
        QObject::connect(button, &QToolButton::clicked, mainWindow,
                         [item, mainWindow] { clickItem(item, mainWindow); });
        quick->addWidget(button);
    }
    mainWindow->addToolBar(Qt::TopToolBarArea, quick);

    // The hidden button bar: other windows click BitBtn4 (Ctrl+Numpad0), the navigation
    // timer clicks BitBtn8.
    auto *hidden = new QWidget(mainWindow);
    hidden->setObjectName(QStringLiteral("Panel_Buttons"));
    hidden->hide();
    auto *bitBtn4 = new QPushButton(QStringLiteral("库存明细"), hidden);
    bitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    QObject::connect(bitBtn4, &QPushButton::clicked, mainWindow,
                     [mainWindow] { clickItem(QStringLiteral("CD_KCMX"), mainWindow); });
    auto *bitBtn8 = new QPushButton(QStringLiteral("导航窗口"), hidden);
    bitBtn8->setObjectName(QStringLiteral("BitBtn8"));
    QObject::connect(bitBtn8, &QPushButton::clicked, mainWindow, [] { showNavigator(); });

    // Timer2 is looked up, not created here. Stopping it inside the handler means only its first
    // timeout clicks BitBtn8.
    if (auto *timer2 = mainWindow->findChild<QTimer *>(QStringLiteral("Timer2"))) {
        QObject::connect(timer2, &QTimer::timeout, bitBtn8, [timer2, bitBtn8] {
            timer2->stop();
            bitBtn8->click();
        });
    }

    // Like Timer2, the tab bar Pc must already exist in the main window; every change of the
    // current tab is passed to PcChange with its index.
    if (auto *pc = mainWindow->findChild<QTabBar *>(QStringLiteral("Pc"))) {
        // Compact tabs, one per open window, like a row of flat buttons.
        pc->setExpanding(false);
        pc->setDocumentMode(true);
        if (pc->count() > 0)
            pc->setTabData(0, QVariantMap{{QStringLiteral("name"), QStringLiteral("TabSheet1")}});
        QObject::connect(pc, &QTabBar::currentChanged, mainWindow, [](int index) { PcChange(index); });
    }

    // Installed after the menu exists, so applyMenuRights finds the actions whenever the window is
    // shown.
    mainWindow->installEventFilter(new ShowWatcher(mainWindow));
}

} // namespace Actions
