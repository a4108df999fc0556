/*
 * Shows the label windows' goods picker by category: the tree narrows the list and the filter box
 * narrows it further. A pick hands the code to the receiver registered for the caller's tag, then
 * closes the dialog. run resets the previous use's code and filter, reapplies the price columns
 * and refreshes the tree before showing. This lets the same instance be shown again and again.
 */
#include "labelgoodspicker.h"

#include "categorytree.h"
#include "datagrid.h"
#include "excelexporter.h"
#include "goodsfields.h"
#include "goodspickers.h"
#include "pickerqueries.h"
#include "sqlresultmodel.h"

#include <QLineEdit>
#include <QPushButton>

LabelGoodsPicker::LabelGoodsPicker(QWidget *parent)
    : PickerShell(QStringLiteral("TXZSP"), QStringLiteral("商品选择"),
        FilterBox | ExitButton | CategoryPanel, parent)
{
    QPushButton *exportButton = addButton(QStringLiteral("BitBtn3"), QStringLiteral("导出[&O]"));
    connect(exportButton, &QPushButton::clicked, this, &LabelGoodsPicker::exportList);
    GoodsFields::setTitles(grid());
    connect(categoryTree(), &CategoryTree::categoryChanged, this, [this](const QString &code) {
        m_prefix = code;
        reload();
    });
}

int LabelGoodsPicker::run()
{
    m_handed.clear();
    {
        // Blocking signals keeps the clear from starting a reload through textChanged; the list is
        // read once the tree is refreshed.
        const QSignalBlocker block(filterBox());
        filterBox()->clear();
    }
    grid()->setPriceColumns(
        { QStringLiteral("JJ"), QStringLiteral("LSJ"), QStringLiteral("SJ1"), QStringLiteral("SJ2"),
            QStringLiteral("SJ3"), QStringLiteral("SJ4"), QStringLiteral("SJ5") });
    categoryTree()->refresh();
    return exec();
}

void LabelGoodsPicker::reload()
{
    const auto q = PickerQueries::goodsList(
        PickerQueries::labelGoodsPickerFields(), m_prefix, filterText(), false);
    runQuery(q.sql, q.values);
}

bool LabelGoodsPicker::choose(int row)
{
    // With an unknown tag or no current row, false leaves the picker open.
    if (row < 0 || !LabelGoods::isHonouredTag(m_tag))
        return false;
    const QString code = rows()->value(row, QStringLiteral("BM")).toString();
    m_handed = code;
    // The result of handBack is ignored, so the picker closes and reports the code even when the
    // receiving window is gone.
    LabelGoods::handBack(m_tag, code);
    return true;
}

void LabelGoodsPicker::exportList()
{
    rows()->fetchAll(); // the whole list, not only the rows read so far
    ExportToExcel(grid(), QStringLiteral("商品资料"), QStringLiteral("黑体"), 18);
}
