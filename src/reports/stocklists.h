#pragma once

#include "reportdeclaration.h"

// Stock reports standing on the report frame.
namespace reports {

// 商品库存报警表: goods whose stock over every warehouse is below their minimum.
Declaration lowStockAlarm();

} // namespace reports
