/*
 * Builds a picker of goods with their stock rows in one warehouse, narrowed by a category prefix
 * and the filter box. The constructor fixes the grid's columns from an empty query before any row
 * is read. After that, each change in the category tree stores the new prefix and rereads the
 * list. showRows keeps its mode so that reload() can repeat it, and it reads nothing until
 * setWarehouseCode has given a warehouse. A pick copies the picked row into the record that
 * chosenRow returns.
 */
#include "stockgoodspicker.h"

#include "categorytree.h"
#include "columnlayout.h"
#include "datagrid.h"
#include "goodsfields.h"
#include "inifile.h"
#include "pickerqueries.h"
#include "session.h"
#include "settings_rules.h"
#include "sqlresultmodel.h"

StockGoodsPicker::StockGoodsPicker(QWidget *parent)
    : PickerShell(QStringLiteral("TFormChoiceKcSP"), QStringLiteral("库存商品选择"),
        FilterBox | ExitButton | CategoryPanel, parent)
{
    GoodsFields::setTitles(grid());
    grid()->setColumnTitle(QStringLiteral("JJ"), QStringLiteral("资料进价"));
    for (const QString &f :
        { QStringLiteral("CBJJ"), QStringLiteral("KCJE"), QStringLiteral("JJ") })
        grid()->setColumnRight(f, QStringLiteral("10"));
    for (const QString &f : { QStringLiteral("CBJJ"), QStringLiteral("KCJE"), QStringLiteral("JJ"),
             QStringLiteral("KCSL"), QStringLiteral("LSJ"), QStringLiteral("SJ1"),
             QStringLiteral("SJ2"), QStringLiteral("SJ3"), QStringLiteral("SJ4"),
             QStringLiteral("SJ5") })
        grid()->setColumnFormat(f, QStringLiteral("#0.00"));

    // The grid's columns are fixed before any row is read, so the saved layout (by column
    // position) and the hidden fields apply from the start.
    const auto empty = PickerQueries::stockGoods(QString(), QString(), QStringLiteral("T"), 0, {});
    // The statement is built with an empty warehouse and prefix; " limit 0" makes it yield only
    // its column list and no rows.
    rows()->setQuery(empty.sql + QStringLiteral(" limit 0"), empty.values);
    const QStringList gridFields = PickerQueries::stockPickerGridFields();
    for (const QString &f : PickerQueries::stockPickerFields()) {
        if (!gridFields.contains(f))
            grid()->hideField(f);
    }
    ApplyColumnLayout(grid(), QStringLiteral("ChoiceKCSP"));

    connect(categoryTree(), &CategoryTree::categoryChanged, this, [this](const QString &code) {
        m_prefix = code;
        // A category change always rereads in mode 0, so a positive-stock-only view ends when the
        // category changes.
        showRows(0);
    });
    categoryTree()->refresh();
}

void StockGoodsPicker::showRows(int mode)
{
    // The mode is stored before the warehouse test, so a later reload() uses it once a warehouse
    // is set.
    m_mode = mode;
    if (m_warehouse.isEmpty())
        return;
    const auto q = PickerQueries::stockGoods(
        m_warehouse, m_prefix, SettingsRules::nofkcSetting(), mode, filterText());
    runQuery(q.sql, q.values);
}

bool StockGoodsPicker::choose(int row)
{
    if (row < 0)
        return false;
    m_chosen = GoodsFields::recordOf(grid()->sourceDataSet(), row);
    return true;
}
