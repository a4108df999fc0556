#pragma once

#include "billdescriptor.h"
#include "posting.h"

// The points exchange "兑换积分单" without its window: gift lines (SL units of a gift of BM_JFSP
// at its JF points each), the bill's total BCJF, and its confirm and cancel.
namespace PointsExchange {

BillDescriptor descriptor();

// Confirm: the member's remaining points ZJF - DXJF, as stored at that moment, must cover the
// points of the bill's lines (their JF; the header's BCJF only shows them); then DXJF rises by
// them, SYJF follows (ZJF stays) and each gift's KCSL falls by its lines' SL (below zero
// allowed). Cancel reverses exactly that. Gifts by code only.
Posting::PostingRule postingRule();

inline const QString notEnoughPoints = QStringLiteral("可兑换积分不足以兑换本单商品！");
inline const QString unknownGift = QStringLiteral("您输入的编码不存！");

} // namespace PointsExchange
