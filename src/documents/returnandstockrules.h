#pragma once

#include "billdescriptor.h"
#include "money.h"
#include "posting.h"

#include <QSqlRecord>

#include <optional>

// The stock moves and account postings of the purchase return, the sales return, the
// stocktaking and the stock transfer, without windows. Each un-audit moves exactly the negation
// of what its audit moved, so stock that moved in between, or another PC's postings, are never
// overwritten.

// Bills whose lines come out of the stock of one warehouse (purchase return, stocktaking,
// transfer) share the goods lookup and how a picked stock row fills a line.
namespace StockLines {
// FillSP: goods whose code, barcode or pinyin initials contain `text`, one row per stock row of
// `warehouse` (BM, MC, TXM, XH, DW, SCCJ, SCPH, YXQZ, KCSL, CBJJ, KCJE). `nofkc` is the raw
// setting: "F" also lists goods without a stock row there (empty stock columns), "T" only rows
// with KCSL > 0, anything else every stock row.
QList<QSqlRecord> findGoods(
    const QString &text, const QString &warehouse, const QString &nofkc, QString *error = nullptr);
// The batch of a stock row; goods without one keep the single blank.
QString batchOf(const QSqlRecord &stockRow);
// The stock row's batch and, for a real batch, its expiry date.
void fillBatch(BillModel &bill, int row, const QSqlRecord &stockRow);
// Batch, expiry date and DJ := CBJJ (0 without a stock row).
void fillFromStockRow(BillModel &bill, int row, const QSqlRecord &stockRow);
// JE := SL x DJ at 2 decimals (a negative amount 0.01 further down).
Decimal lineAmount(const Decimal &quantity, const Decimal &price);
} // namespace StockLines

namespace PurchaseReturn {
// "采购退货单" (Tthd) on the bill frame.
BillDescriptor descriptor();
// Each line leaves the bill's warehouse with SL and JE (NOFKC "T" warns below zero). The
// supplier's LJJE falls by ZJE and ZHQK by the amount left open (ZJE - SS - HK, never below
// 0). A return that payments have settled is not un-audited.
Posting::PostingRule postingRule();
} // namespace PurchaseReturn

namespace SalesReturn {
// Each line goes back into the bill's warehouse with SL at its purchase price (JJ x SL); with
// NOFKC "T" a row that would end below zero (an un-audit of goods sold since) refuses the whole
// posting. The customer's account is posted in the subtracting direction: spending ZJE, debt QK,
// points JF. A return that receipts have settled is not un-audited.
Posting::PostingRule postingRule();
// The stock amount of a line: JJ x SL at 2 decimals (no line-amount adjustment: it is a cost).
Decimal stockAmount(const Decimal &quantity, const Decimal &purchasePrice);
// CBJJ of the sales return: 3 decimals.
inline constexpr int costDecimals = 3;
} // namespace SalesReturn

namespace Stocktaking {
// "盘点单" (Tpdd) on the bill frame.
BillDescriptor descriptor();
inline const QString noLinesMessage = QStringLiteral("请先选择您要盘点的商品！");
// "生 成": the stock rows of `warehouse` joined with their goods, by category, code and batch;
// rows at zero only when `withZero`. False with `error`.
bool stockRowsToCount(
    const QString &warehouse, bool withZero, QList<QSqlRecord> *rows, QString *error);
// Fills a line from a stock row: book quantity and amount, counted = book, no difference yet.
void fillFromStockRow(BillModel &bill, int row, const QSqlRecord &stockRow);
// Each line moves its stock row by the gain or loss: YKSL into KCSL and YKJE into KCJE; with
// NOFKC "T" a row that would end below zero refuses the whole posting.
Posting::PostingRule postingRule();
// YKSL = XSL - SL and YKJE = YKSL x XJE (not rounded here).
struct Difference
{
    Decimal quantity;
    Decimal amount;
};
Difference difference(
    const Decimal &bookQuantity, const Decimal &countedQuantity, const Decimal &unitCost);
// CBJJ after a stocktaking: 2 decimals.
inline constexpr int costDecimals = 2;
} // namespace Stocktaking

namespace StockTransfer {
// "调拨单" (TDBD) on the bill frame; the frame's warehouse is the out warehouse.
BillDescriptor descriptor();
inline const QString chooseBothWarehouses = QStringLiteral("请选择调出调入仓库");
// Each line leaves the out warehouse (CKBM) and enters the in warehouse (DRCKBM) with SL and
// JE; only the out row warns below zero. Out and in the same warehouse move nothing.
Posting::PostingRule postingRule();
} // namespace StockTransfer
