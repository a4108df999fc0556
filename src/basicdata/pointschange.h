#pragma once

#include "money.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Setting a member's points by hand: total ZJF, redeemed DXJF and remaining SYJF, with a
// JF_XG record of the values before and after, numbered as a "JFXG" bill.
namespace PointsChange {

inline const QString billKind = QStringLiteral("JFXG");
inline const QString inconsistentMessage = QStringLiteral("总积分减去兑现积分应该等于剩余积分！");

// The three new values as the fields hold them while the user types.
struct Fields
{
    QString total; // X_ZJF
    QString redeemed; // X_DXJF
    QString remaining; // X_SYJF
    bool operator==(const Fields &) const = default;
};

// Keeping the three consistent as the user leaves a field. A result is written in the general
// number format; when a value it needs is no number the fields stay as they are.
// Leaving the total: remaining := total - redeemed.
Fields totalLeft(Fields f);
// Leaving the redeemed points: empty gets back `oldRedeemed`; then remaining := total - redeemed.
Fields redeemedLeft(Fields f, const QString &oldRedeemed);
// Leaving the remaining points: when filled, redeemed := total - remaining; when empty,
// remaining := total - redeemed.
Fields remainingLeft(Fields f);
// "清空积分".
Fields cleared();

// A number as the fields show it: shortest exact text ("70", "12.5", "-3").
QString numberText(const Decimal &value);

struct MemberPoints
{
    QString code;
    QString name;
    Decimal total;
    Decimal redeemed;
    Decimal remaining;
};

// The member's row; nothing with `error` when it is missing or cannot be read.
std::optional<MemberPoints> loadMember(QSqlDatabase db, const QString &code, QString *error);

struct Change
{
    QString id; // the JFXG bill number
    QDate date;
    MemberPoints before; // as the window showed them
    Fields after;
};

enum class Result {
    Saved,
    NotNumbers, // a new value is no number: `message` says which, nothing written
    Negative, // a new value is below 0: `message` names it, nothing written
    Inconsistent, // remaining differs from total - redeemed: nothing written
    Stale, // the member's points changed since they were shown: nothing written
    Failed, // database error: rolled back
};

// Checks the new values (numbers, none below 0, remaining = total - redeemed), then in one
// transaction writes the JF_XG row and sets the member's three columns, only while they still hold
// the values shown. `message` is what to tell the user for every result but Saved.
Result save(QSqlDatabase db, const Change &change, QString *message);

} // namespace PointsChange
