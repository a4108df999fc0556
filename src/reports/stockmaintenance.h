#pragma once

#include <QString>

// The stock detail's two maintenance commands on the stock rows, each one transaction.
namespace StockMaintenance {

// Deletes the stock rows that hold nothing: quantity 0 and no deposited quantity. Only in
// `warehouse`, or in every warehouse for reports::allWarehouses. The rows deleted, or -1 with
// the reason.
int deleteEmptyStockRows(const QString &warehouse, QString *error);

// Every stock row takes its goods' purchase price as its average cost and quantity × price
// as its amount. False with the reason; nothing is changed then.
bool resetCostsFromGoods(QString *error);

} // namespace StockMaintenance
