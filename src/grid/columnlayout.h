#pragma once

#include <QString>

class DataGrid;

// Saved column layouts of a grid in GG_BD (one row per grid key and column position), so
// every PC shows the same columns. Cost columns are protected: the layout dialog never
// switches them, and a layout never shows one that the user's rights hide.

// Opens the layout dialog ColumnLayoutDialog for the grid and key, modally. `extraProtected` is a
// comma-separated list of further fields the dialog must not switch.
void EditColumnLayout(DataGrid *grid, const QString &key, const QString &extraProtected = {});

// Applies the saved layout of `key` to the grid by column position (width and visibility).
// An empty key changes nothing.
void ApplyColumnLayout(DataGrid *grid, const QString &key);

namespace ColumnLayout {
// The dialog's protection test: "field," found anywhere in the fixed list plus the extra
// list and a comma (a plain text search, so "JE" and "ML" count too).
bool isProtectedField(const QString &field, const QString &extraProtected = {});
// Whether a layout may show the grid's column: never one the rights hide.
bool mayShow(const DataGrid *grid, int column, const QString &extraProtected = {});
// Sets width and visibility of a column from a layout row.
void applyRow(DataGrid *grid, int column, const QVariant &width, const QString &shown,
    const QString &extraProtected = {});
} // namespace ColumnLayout
