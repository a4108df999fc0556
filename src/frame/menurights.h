#pragma once

#include <QList>
#include <QString>

class QWidget;

// Menu rights. Column QXn of BM_YG holds the tokens of the allowed items of top menu n
// ("110," "114," ...): empty allows every item, "null" none; user "000" gets everything.
// The help menu is never gated.
namespace MenuRights {

inline const QString administratorCode = QStringLiteral("000");
inline const QString noneAllowed = QStringLiteral("null");

bool allowed(const QString &userCode, const QString &column, int menu, int position);
// A list check line is ticked when the token occurs or the column is empty (the rights
// editor shows the administrator's own columns as they are).
bool ticked(const QString &column, int menu, int position);

// The text stored into QXn for the ticked positions of menu n: their tokens in position
// order, or "null" when nothing is ticked.
QString columnText(int menu, const QList<int> &tickedPositions);

// Other rights: "QX-" followed by each granted two-digit code and a comma, ascending.
QString otherRightsText(const QList<int> &codes);
bool otherRightGranted(const QString &text, int code);

// The other-rights text as the last applyMenuRights loaded it from the user's row (the export right
// "21" is read from here, so the rights editor's close refreshes it).
QString loadedOtherRights();

} // namespace MenuRights

// Enables and disables the main menu's items for the logged-in user (currentSession->CurrentUserCode),
// reading the user's row afresh. `mainWindow` defaults to form1.
void applyMenuRights(QWidget *mainWindow = nullptr);
