#pragma once

#include "reportdeclaration.h"

namespace reports {

// 商品销售排行: audited sales less audited sales returns of a range per goods item, ranked by
// quantity, amount or profit, the largest first.
Declaration salesRanking();

} // namespace reports
