#pragma once

#include "dialect.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// Rules of the member list (BM_KH) that need no window: which warehouse a user sees, the
// member count per level, the recently joined members and the code proposed for a new member.
namespace MemberRules {

// The warehouse choice's extra entry that stands for every warehouse (never stored).
inline const QString allWarehouses = QStringLiteral("全部");
// The walk-in customer, never listed by the member editor nor counted.
inline const QString walkInCustomer = QStringLiteral("999");
// Price levels of the JG pick list, in the order the goods prices have them.
const QStringList &priceLevels();
// What a member gets whenever its code is assigned: the plain price, no discount.
inline const QString defaultPriceLevel = QStringLiteral("原价");

// Whether the logged-in user's other rights (QXQT of the user's own row, read now by the user's
// code) grant `right`. False when there is no user or the row cannot be read.
bool userHasRight(const QString &right);

// The members one list covers: one warehouse, or every warehouse.
struct Scope
{
    QString warehouse; // empty together with `all`
    bool all = false;

    static Scope of(const QString &choice)
    {
        return choice == allWarehouses ? Scope { {}, true } : Scope { choice, false };
    }
    bool operator==(const Scope &) const = default;
};

// The scope the warehouse choice gives: a user with the right "16" gets the choice as made
// ("全部" for every warehouse); without it the user's default warehouse, whatever was chosen.
Scope scopeFor(bool mayChooseWarehouse, const QString &choice, const QString &defaultWarehouse);

// New members are only added to one warehouse.
inline bool canInsert(const Scope &scope)
{
    return !scope.all;
}

struct Statement
{
    QString sql;
    QVariantList values;
};

// Appends " and CKBM = ?" with the warehouse unless every warehouse is listed.
void addScope(Statement &s, const Scope &scope);

// The editor's list: the members of the scope but the walk-in customer, in code order.
Statement listStatement(const Scope &scope);

struct LevelCount
{
    QString level; // JB; empty for members without a level
    qint64 count = 0;
};

struct Counts
{
    qint64 total = 0;
    QList<LevelCount> levels;
};

// Members of the scope (the walk-in customer left out) in total and per level, from one
// grouped query. Nothing with `error` on a database error.
std::optional<Counts> countMembers(QSqlDatabase db, const Scope &scope, QString *error = nullptr);
// The count combo's items: "有" + count + "个" + level, one per level.
QStringList countItems(const Counts &counts);

// "最近 N 天内办卡会员": with N numeric text (its whole part), the members who joined from
// today - N + 1 to today, the walk-in customer included, of every warehouse when the user may
// choose the warehouse, else of the default one; N = 0 lists nobody. Text that is no number
// lists those warehouses' members but the walk-in customer, as listStatement does.
Statement recentMembersStatement(const Dialect &dialect, const QString &dayCountText,
    const QDate &today, bool mayChooseWarehouse, const QString &defaultWarehouse);

// The code proposed for a new member from the last code. A number gives the next number of
// the same width (099 -> 100, the rightmost digits kept); a code ending in digits counts on in
// those digits ("VIP0041" -> "VIP0042"); any other code starts at 1 in its width. A proposal
// that `inUse` reports (or that wrapped round) moves on to the next free code of that width,
// widening by one only when the width is full. Empty for an empty last code.
QString proposeNextCode(const QString &lastCode, const std::function<bool(const QString &)> &inUse);

// Whether a member row with that code exists (codes compare without case).
bool codeInUse(QSqlDatabase db, const QString &code);

// Decimals of a money column of BM_KH, as the schema gives them.
int columnScale(const QString &column);

// The highest member code but the walk-in customer's ("" when there is none).
QString highestCode(QSqlDatabase db, QString *error = nullptr);

} // namespace MemberRules
