#pragma once

#include <QSqlRecord>

class DataGrid;
class QAbstractItemModel;

// Shared set-up of the goods pickers' grids and rows.
namespace GoodsFields {
// Titles of the goods and stock fields the pickers show.
void setTitles(DataGrid *grid);
// The row of `model` as a record of its fields (names and values).
QSqlRecord recordOf(const QAbstractItemModel *model, int row);
} // namespace GoodsFields
