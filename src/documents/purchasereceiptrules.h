#pragma once

#include "billdescriptor.h"
#include "money.h"
#include "posting.h"

#include <optional>

// The purchase receipt's own rules, without a window: its stock moves and supplier posting,
// and the arithmetic of its lines and totals.
namespace PurchaseReceipt {

// The purchase receipt on the bill frame: tables, supplier, grid columns, prices and
// recalculation hooks, posting.
BillDescriptor descriptor();

// Audit: each line puts SL and JE into the receipt's warehouse; NOFKC "T" warns for a line
// that leaves the row below zero. The supplier's LJJE rises by ZJE and ZHQK by the amount left
// open (ZJE - SF - HK, never below 0); the un-audit takes back exactly the same. A receipt that
// payments have settled is not un-audited.
Posting::PostingRule postingRule();

// JE after SL or DJ changed: DJ x SL at 2 decimals.
Decimal amountAfterQuantityOrPrice(const Decimal &quantity, const Decimal &price);
// DJ and JE after ZK changed: DJ = ZQDJ x ZK and JE = SL x DJ, both at the price decimals.
struct PriceAndAmount
{
    Decimal price;
    Decimal amount;
};
PriceAndAmount afterDiscount(
    const Decimal &listPrice, const Decimal &discount, const Decimal &quantity, int priceDecimals);

} // namespace PurchaseReceipt
