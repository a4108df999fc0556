#pragma once

#include "posting.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// Confirming and cancelling money bills through the posting engine: the engine claims the bill
// (SH), these rules move the balances inside the same transaction, each by a relative update
// with bound values.
namespace MoneyPosting {

// One kind of bill that a receipt or payment settles.
struct SettledKind
{
    QString lineKind; // DJLX of the line ("销售出库单")
    QString table; // the settled bill's header table ("XSD_ZB")
    QString paidColumn; // its paid column, copied into the line's SS
    int sign = 1; // +1: the party owes on it; -1: a return, the shop owes on it
};

// Receipts (customer) or payments (supplier).
struct SettlementKind
{
    QString headerTable; // "SKD_ZB"
    QString linesTable; // "SKD_MX"
    QString partyTable; // "BM_KH"
    QString partyColumn; // the party column of the settled bills ("KHBM")
    QString headerPartyColumn; // the party column of this bill ("KHBM", "GHSBM")
    bool storedValue = false; // CS: the part taken from the customer's ZHYE
    QList<SettledKind> settled;
    QString billName; // "收款单", "付款单"
};

const SettlementKind &receipt();
const SettlementKind &payment();

// Confirm: each line's BCSK is taken off the named bill's QK and added to its HK, when that
// bill is still audited, belongs to the party and is still open by at least that much in the
// same direction; otherwise the whole confirm fails naming the bill. The party's ZHQK falls by
// what the lines settled, and a receipt's ZHYE by its CS (never below what the member has).
// Cancel gives all of it back.
Posting::PostingRule settlementRule(const SettlementKind &kind);

// Top-up: ZJE onto the member's ZHYE (a missing balance counts 0) and the gift points ZSJF
// through the member posting, for the member stored on the bill. Cancel takes both off again
// and is refused when the member has spent part of it.
Posting::PostingRule topUpRule();

// A goods bill that confirmed receipts or payments have settled (its HK is not 0) keeps its
// audit: un-auditing it would take back a debt that those bills have paid off already, and
// their cancel could no longer find it. `rule` (of a bill that receipts or payments settle)
// then refuses the un-audit, naming the money bills to cancel first.
Posting::PostingRule keepSettledBillAudited(Posting::PostingRule rule);
// The refusal's text for the bill `id` of `table` settled by `settled`.
QString settledBillRefusal(
    QSqlDatabase db, const QString &table, const QString &id, const Decimal &settled);

// What a goods bill still has open: its total less what was paid with it and what confirmed
// receipts or payments settled since (HK), never below 0. Nothing paid counts as 0.
Decimal openAmount(
    const Decimal &total, const std::optional<Decimal> &paid, const Decimal &settled = {});
// The same from the values of a header: a Null or blank paid amount counts as nothing paid.
Decimal openAmount(const QVariant &total, const QVariant &paid, const QVariant &settled);

// Why a conditional update of member `member`'s account changed no row: `reason` when the
// member exists (its balance or points fell short), else that the member is not there.
QString memberUpdateRefused(QSqlDatabase db, const QString &member, const QString &reason);

inline const QString spentTopUp
    = QStringLiteral("该会员的预存款余额已不足本次充值金额（已被使用），不能取消审核！");
inline const QString notEnoughStoredValue = QStringLiteral("客户的预存款余额不足，不能抵扣！");

} // namespace MoneyPosting
