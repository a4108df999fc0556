#pragma once

#include "reportdeclaration.h"
#include "reportquery.h"

#include <QDate>

// Stock reports standing on the report frame.
namespace reports {

// 库存明细表: the stock rows with their goods, by category, warehouse and zero-stock choice,
// with the two maintenance commands.
Declaration stockDetail();

// 进销存汇总表: per goods, the quantity before a date range, added and removed within it and
// what remains, from the lines of audited bills.
Declaration inOutStockSummary();
// Its statement for a range, a warehouse (or allWarehouses), a category prefix ("%" for
// every one) and the zero-stock choice.
Query inOutStockQuery(const QDate &from, const QDate &to, const QString &warehouse,
    const QString &category, bool hideZero);

// 商品库存报警表: goods whose stock over every warehouse is below their minimum.
Declaration lowStockAlarm();

} // namespace reports
