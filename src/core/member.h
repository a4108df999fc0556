#pragma once

#include "money.h"

#include <QSqlDatabase>
#include <QString>

// Posts a bill to a member's account when it is audited or un-audited: spending LJXF, total
// points ZJF (the whole part of `points`, cut off towards zero), debt ZHQK and stored value
// ZHYE move by relative updates, SYJF becomes ZJF - DXJF, and a member with automatic upgrade
// (TSJ) takes the level (JB, ZK) of BM_KHJB whose points range holds the new total. When no
// level holds it, the member keeps level and discount.
//
// `add` posts (the sales audit); clear reverses (its un-audit, the sales return's audit).
// Runs on `db` inside the caller's transaction, when there is one; two PCs posting to one
// member at once both land. False with `error` on a database error or an unknown member; the
// caller rolls back.
bool UpdateMemberAccount(const QString &memberCode, bool add, const Decimal &spend,
    const Decimal &debt, const Decimal &balanceUsed, const Decimal &points,
    QString *error = nullptr);
bool UpdateMemberAccount(QSqlDatabase db, const QString &memberCode, bool add, const Decimal &spend,
    const Decimal &debt, const Decimal &balanceUsed, const Decimal &points,
    QString *error = nullptr);
