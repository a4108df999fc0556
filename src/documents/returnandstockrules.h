#pragma once

#include "money.h"
#include "posting.h"

#include <optional>

// The stock moves and account postings of the purchase return, the sales return, the
// stocktaking and the stock transfer, without windows. Each un-audit moves exactly the negation
// of what its audit moved, so stock that moved in between, or another PC's postings, are never
// overwritten.

namespace PurchaseReturn {
// Each line leaves the bill's warehouse with SL and JE (NOFKC "T" warns below zero). The
// supplier's LJJE falls by ZJE and ZHQK by the amount left open (ZJE - SS, never below 0).
Posting::PostingRule postingRule();
// QK: ZJE - SS (ZJE when nothing was received), 0 when negative.
Decimal openAmount(const Decimal &total, const std::optional<Decimal> &received);
} // namespace PurchaseReturn

namespace SalesReturn {
// Each line goes back into the bill's warehouse with SL at its purchase price (JJ x SL); with
// NOFKC "T" a row that would end below zero (an un-audit of goods sold since) refuses the whole
// posting. The customer's account is posted in the subtracting direction: spending ZJE, debt QK,
// points JF.
Posting::PostingRule postingRule();
// The stock amount of a line: JJ x SL at 2 decimals.
Decimal stockAmount(const Decimal &quantity, const Decimal &purchasePrice);
// CBJJ of the sales return: 3 decimals.
inline constexpr int costDecimals = 3;
} // namespace SalesReturn

namespace Stocktaking {
// Each line moves its stock row by the gain or loss: YKSL into KCSL and YKJE into KCJE; with
// NOFKC "T" a row that would end below zero refuses the whole posting.
Posting::PostingRule postingRule();
// YKSL = XSL - SL and YKJE = YKSL x XJE (not rounded here).
struct Difference
{
    Decimal quantity;
    Decimal amount;
};
Difference difference(const Decimal &bookQuantity, const Decimal &countedQuantity,
                      const Decimal &unitCost);
// CBJJ after a stocktaking: 2 decimals.
inline constexpr int costDecimals = 2;
} // namespace Stocktaking

namespace StockTransfer {
// Each line leaves the out warehouse (CKBM) and enters the in warehouse (DRCKBM) with SL and
// JE; only the out row warns below zero.
Posting::PostingRule postingRule();
} // namespace StockTransfer
