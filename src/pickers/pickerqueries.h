#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The pickers' list queries, built as text with bound values so that they can be tested
// without a window. Typed text and codes only ever travel as bound values.
namespace PickerQueries {

struct BoundSql
{
    QString sql;
    QVariantList values;
};

// LIKE pattern for "code begins with `prefix`": "%" and "_" in the code are plain characters.
QString prefixPattern(const QString &prefix);
// LIKE pattern for the filter box, by the grid filter's rules: the text anywhere in the
// field, "%" and "*" matching any run of characters, "_" a plain character.
QString containsPattern(const QString &text);

// " and (F1 like ? escape '\' or F2 like ? ...)" for a non-empty filter text (as LookupText
// leaves it for `table`), else empty. `fields` come from the pickers' fixed lists, never from
// input.
QString filterCondition(
    const QString &table, const QStringList &fields, const QString &text, QVariantList &values);

// Fields of the goods lists, grid columns first; what the pickers hand back by name.
QStringList goodsPickerFields(); // TFormChoiceSP
QStringList labelGoodsPickerFields(); // TXZSP
QStringList stockPickerGridFields(); // TFormChoiceKcSP, the grid's columns in order
QStringList stockPickerFields(); // ... followed by the hidden fields the bills read
QStringList goodsFilterFields(); // BM, MC, JP

// All goods whose category code begins with `prefix` (empty: every goods with a category).
// `byCategory` orders by category then code (TFormChoiceSP), else by code (TXZSP).
BoundSql goodsList(
    const QStringList &fields, const QString &prefix, const QString &filter, bool byCategory);

// The stock picker's rows, NOFKC being the raw setting ("F", "T" or anything else):
//  "F" (and mode 0): every goods of the category, once per stock row of the warehouse and once
//      with empty stock fields when it has none there;
//  "T" (or mode 1): only goods and batches with a positive quantity in the warehouse;
//  other: the goods and batches that have a stock row in the warehouse, whatever the quantity.
// Ordered by category, goods code, expiry date.
BoundSql stockGoods(const QString &warehouse, const QString &prefix, const QString &nofkc, int mode,
    const QString &filter);

QStringList customerGridFields();
QStringList customerFields();
QStringList customerFilterFields();
// Members of `warehouse` and the walk-in customer "999" when each warehouse has its own
// members, else every customer.
BoundSql customers(bool perWarehouse, const QString &warehouse, const QString &filter);

QStringList supplierFields();
BoundSql suppliers(const QString &filter);

} // namespace PickerQueries
