#pragma once

#include <QString>

// The rows whose figures postings move, each found by its code BM: members and customers
// (BM_KH), suppliers (BM_GHS), warehouses (BM_CK), goods (BM_SP) and gifts (BM_JFSP). A
// posting that names one that is not there moves nothing and says which.
namespace BookRows {

// What a row of `table` is called ("供货商"); the table's own name for any other table.
QString kindOf(const QString &table);

// Why a posting naming the row `code` of `table` moved nothing: "供货商“S1”不存在".
QString missingText(const QString &table, const QString &code);

} // namespace BookRows
