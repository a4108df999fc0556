#pragma once

#include "yearofshop_data.h"

// The returns, stocktakings and transfers of the year of a shop, saved through the bill model
// with each bill's own descriptor and audited through its posting rule, as the windows do.
namespace YearOfShop {

// A purchase return of up to `lines` goods taken from the stock of a random warehouse (1 to 3
// of each at the average cost), to a random supplier, part of it received back.
bool addPurchaseReturn(const QVector<QSqlRecord> &goods, const Sizes &sizes, int lines,
    QRandomGenerator &rng, bool audit, QString *id, QString *error);

// A sales return of `lines` goods from a member (or the walk-in customer), paid out in full.
bool addSalesReturn(const QVector<QSqlRecord> &goods, const Sizes &sizes, int lines,
    QRandomGenerator &rng, bool audit, QString *id, QString *error);

// A stocktaking of up to `lines` stock rows of a random warehouse, each counted within 2 of its
// book quantity.
bool addStocktaking(const QVector<QSqlRecord> &goods, const Sizes &sizes, int lines,
    QRandomGenerator &rng, bool audit, QString *id, QString *error);

// A transfer of up to `lines` goods between two random warehouses (now and then the same one).
bool addTransfer(const QVector<QSqlRecord> &goods, const Sizes &sizes, int lines,
    QRandomGenerator &rng, bool audit, QString *id, QString *error);

// What these bills move, for the final stock check.
QList<StockSource> returnAndStockSources();

} // namespace YearOfShop
