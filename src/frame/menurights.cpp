/*
 * Decides which main-menu items the logged-in user may use and applies that choice.
 * applyMenuRights reads the user's QX1–QX4 and QXQT columns from BM_YG, keeps QXQT in a
 * function-local static that loadedOtherRights returns, and enables each item of top menus 1–4
 * through allowed. allowed passes the help menu and the administrator, then asks ticked to search
 * the column for the item's token. columnText and otherRightsText build the texts kept in those
 * columns.
 */
#include "menurights.h"

#include "actions.h"
#include "database.h"
#include "session.h"
#include "mainwindow.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QMenuBar>
#include <QSqlError>
#include <QSqlQuery>

namespace MenuRights {

namespace {
QString &otherRights()
{
    static QString text;
    return text;
}
} // namespace

bool ticked(const QString &column, int menu, int position)
{
    // An empty column allows every item; otherwise the item's token may occur anywhere in the
    // column text.
    return column.isEmpty() || column.contains(Actions::rightsToken(menu, position));
}

bool allowed(const QString &userCode, const QString &column, int menu, int position)
{
    if (menu < 1 || menu > 4)
        return true;   // the help menu
    return userCode == administratorCode || ticked(column, menu, position);
}

QString columnText(int menu, const QList<int> &tickedPositions)
{
    QList<int> sorted = tickedPositions;
    // Sorting writes the tokens in position order whatever order they were ticked in: {3, 1} gives
    // position 1's token, then position 3's.
    std::sort(sorted.begin(), sorted.end());
    QString text;
    for (int p : sorted)
        text += Actions::rightsToken(menu, p);
    return text.isEmpty() ? noneAllowed : text;
}

QString otherRightsText(const QList<int> &codes)
{
    QList<int> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    // Duplicates are dropped after sorting: {21, 5, 21} gives "QX-5,21,".
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QString text = QStringLiteral("QX-");
    for (int code : sorted)
        text += QString::number(code) + QLatin1Char(',');
    return text;
}

bool otherRightGranted(const QString &text, int code)
{
    return Session::rightsGrant(text, QString::number(code));
}

QString loadedOtherRights()
{
    return otherRights();
}

} // namespace MenuRights

void applyMenuRights(QWidget *mainWindow)
{
    QWidget *root = mainWindow ? mainWindow : form1;
    if (!root || !currentSession)
        return;
    auto *bar = root->findChild<QMenuBar *>(QStringLiteral("MainMenu1"));
    if (!bar)
        return;

    const QString user = currentSession->CurrentUserCode;
    // Index 0 stays unused, so columns[n] belongs to top menu n, filled from query value n - 1.
    QString columns[5];
    QSqlQuery q = Db::query(QStringLiteral("select QX1, QX2, QX3, QX4, QXQT from BM_YG where BM = ?"),
                            {user});
    if (q.next()) {
        for (int n = 1; n <= 4; ++n)
            columns[n] = q.value(n - 1).toString();
        MenuRights::otherRights() = q.value(4).toString();
    } else {
        // No row (or no connection): nothing but the administrator's empty columns apply.
        if (q.lastError().isValid())
            qWarning() << "SetupQX:" << q.lastError().text();
        MenuRights::otherRights().clear();
        if (user != MenuRights::administratorCode) {
            for (int n = 1; n <= 4; ++n)
                columns[n] = MenuRights::noneAllowed;
        }
    }

    for (const Actions::TopMenu &top : Actions::topMenus()) {
        // Menus numbered above 4 are skipped, so their items keep whatever enabled state they
        // already have.
        if (top.number > 4)
            continue;
        auto *menu = bar->findChild<QMenu *>(QString::fromLatin1(top.name));
        if (!menu)
            continue;
        const QList<QAction *> actions = menu->actions();
        // p is the action's index in menu->actions(), so separators count as positions.
        for (int p = 0; p < actions.size(); ++p)
            actions[p]->setEnabled(MenuRights::allowed(user, columns[top.number], top.number, p));
    }
}
