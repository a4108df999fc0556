/*
 * Reads a grid key's saved rows from GG_BD and sets each grid column's width and visibility from
 * the row whose XH equals its position. It also opens the layout dialog that edits those rows.
 * Width and visibility go through applyRow, which always hides when asked to but shows a column
 * only when mayShow agrees.
 */
#include "columnlayout.h"

#include "database.h"
#include "datagrid.h"
#include "session.h"
#include "columnlayoutdialog.h"

#include <QSqlQuery>

namespace ColumnLayout {

bool isProtectedField(const QString &field, const QString &extraProtected)
{
    // Without this check, an empty field would search for "," alone and match every list.
    if (field.isEmpty())
        return false;
    // The closing comma lets the last extra entry match too: with extra "AB,CD" the list ends
    // "AB,CD," and "CD," is found.
    const QString list
        = QStringLiteral("TJFJE,JJ,CBJJ,KCJE,XSCB,XSML,") + extraProtected + QLatin1Char(',');
    return list.contains(field + QLatin1Char(','), Qt::CaseInsensitive);
}

bool mayShow(const DataGrid *grid, int column, const QString &extraProtected)
{
    if (grid->isHiddenByRights(column))
        return false;
    // A protected column that is hidden now was hidden for the cost right (or by the window);
    // without that right no saved layout brings it back.
    if (isProtectedField(grid->fieldOf(column), extraProtected) && !grid->isColumnVisible(column)
        && !(currentSession && currentSession->hasRight(QStringLiteral("10"))))
        return false;
    return true;
}

void applyRow(DataGrid *grid, int column, const QVariant &width, const QString &shown,
    const QString &extraProtected)
{
    // A null, zero or negative width leaves the grid's width as it is. A positive one is marked as
    // chosen, so the grid's automatic fitting no longer changes it.
    if (!width.isNull() && width.toInt() > 0)
        grid->setColumnWidthOf(grid->fieldOf(column), width.toInt());
    const bool visible = shown == QLatin1String("T");
    // Any value but "T" hides. A refused show leaves the column as it was, hidden or not.
    if (!visible || mayShow(grid, column, extraProtected))
        grid->setColumnVisible(column, visible);
}

} // namespace ColumnLayout

void EditColumnLayout(DataGrid *grid, const QString &key, const QString &extraProtected)
{
    if (!grid)
        return;
    ColumnLayoutDialog dialog(grid, key, extraProtected, grid->window());
    dialog.exec();
}

void ApplyColumnLayout(DataGrid *grid, const QString &key)
{
    if (!grid || key.isEmpty())
        return;
    QSqlQuery q = Db::query(
        QStringLiteral("select XH, T_KD, T_XS from GG_BD where BBName = ? order by XH"), { key });
    QHash<int, QPair<QVariant, QString>> rows;
    // A repeated XH keeps the row read last.
    while (q.next())
        rows.insert(q.value(0).toInt(), { q.value(1), q.value(2).toString() });
    const int n = grid->columnCountOf();
    for (int i = 0; i < n; ++i) {
        // Calculated and lookup fields keep what the window gave them.
        if (DataSetInfo::fieldCalculated(grid->dataSet(), i))
            continue;
        const auto it = rows.constFind(i);
        if (it == rows.cend())
            continue;
        ColumnLayout::applyRow(grid, i, it->first, it->second);
    }
}
