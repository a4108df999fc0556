#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Rows that a fresh database starts with.
namespace seed {

struct Row {
    QString table;
    QStringList columns;
    QVariantList values;   // one value per column, bound as parameters
};

// Administrator, walk-in customer, general supplier, warehouse, member levels,
// company record, print formats, exchange table list, ... (seed.cpp).
QList<Row> baseRows();

// BM_JP rows for the characters whose pinyin initial the GB2312 ranges miss
// (pinyin.cpp).
QList<Row> pinyinRows();

// The administrator's initial login name and password (shown by the login window's hint).
inline constexpr char adminLogin[] = "sa";
inline constexpr char adminInitialPassword[] = "638";

} // namespace seed
