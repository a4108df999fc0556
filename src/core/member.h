#pragma once

#include "money.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

// Remaining points are earned minus redeemed: SYJF always holds ZJF - DXJF. Every statement
// that moves ZJF or DXJF sets SYJF from them in the same update, and every guard judges
// ZJF - DXJF, so no two readers of a member's points can disagree.
//
// Posts a bill to a member's account when it is audited or un-audited: spending LJXF, total
// points ZJF (the whole part of `points`, cut off towards zero), debt ZHQK and stored value
// ZHYE move by relative updates, SYJF becomes ZJF - DXJF, and a member with automatic upgrade
// (TSJ) takes the level (JB, ZK) of BM_KHJB whose points range holds the new total. When no
// level holds it, the member keeps level and discount.
//
// `add` posts (the sales audit); clear reverses (its un-audit, the sales return's audit).
// A posting that takes stored value or points away is refused when it would leave ZHYE or
// SYJF below 0 (spent or exchanged since): nothing changes and `error` gives the balance.
// Runs on `db` inside the caller's transaction, when there is one; two PCs posting to one
// member at once both land. False with `error` on a database error or an unknown member; the
// caller rolls back.
bool UpdateMemberAccount(const QString &memberCode, bool add, const Decimal &spend,
    const Decimal &debt, const Decimal &balanceUsed, const Decimal &points,
    QString *error = nullptr);
bool UpdateMemberAccount(QSqlDatabase db, const QString &memberCode, bool add, const Decimal &spend,
    const Decimal &debt, const Decimal &balanceUsed, const Decimal &points,
    QString *error = nullptr);

// Why a posting that takes `balanceTaken` of stored value and `pointsTaken` points from the
// member changed no row: the member does not exist, or what is left would fall below 0
// (the text gives what the member has).
QString memberAccountRefusal(QSqlDatabase db, const QString &memberCode,
    const Decimal &balanceTaken, const Decimal &pointsTaken);

// A points exchange confirmed (`points` above 0) or cancelled (below 0): DXJF rises by
// `points`, SYJF becomes ZJF - DXJF and ZJF stays. Points are taken only while what remains
// covers them. Runs on `db` inside the caller's transaction. `changed` gets 0 when the member
// has too few points or does not exist, 1 when posted. False with `error` on a database error.
bool RedeemMemberPoints(QSqlDatabase db, const QString &memberCode, const Decimal &points,
    int *changed, QString *error = nullptr);

// The member's remaining points ZJF - DXJF, at the points columns' decimals; nothing when
// there is no such member or it cannot be read.
std::optional<Decimal> RemainingMemberPoints(QSqlDatabase db, const QString &memberCode);
