/*
 * Lists the goods of the category chosen in the tree, narrowed by the filter box, and closes with
 * the code of the picked row. A change of category stores the prefix and reads the list again
 * through PickerQueries::goodsList, ordered by category then code. The pinyin button reads the
 * codes and names under the same condition into memory and first empties the grid's own read. It
 * hands them to GoodsRules with a progress window, then lists the goods again whether or not that
 * succeeded.
 */
#include "goodspicker.h"

#include "categorytree.h"
#include "database.h"
#include "datagrid.h"
#include "goodsfields.h"
#include "goodsrules.h"
#include "pickerqueries.h"
#include "progresswindow.h"
#include "prompt.h"
#include "sqlresultmodel.h"

#include <QPushButton>
#include <QSqlError>

GoodsPicker::GoodsPicker(const QString &filterText, QWidget *parent)
    : PickerShell(QStringLiteral("TFormChoiceSP"), QStringLiteral("商品选择"),
        FilterBox | ExitButton | CategoryPanel, parent)
    , m_givenFilter(filterText)
{
    QPushButton *pinyin = addButton(QStringLiteral("SpeedButton2"), QStringLiteral("简拼[&J]"));
    connect(pinyin, &QPushButton::clicked, this, &GoodsPicker::regeneratePinyin);

    GoodsFields::setTitles(grid());
    grid()->setColumnRight(QStringLiteral("JJ"), QStringLiteral("10"));
    for (const QString &f :
        { QStringLiteral("JJ"), QStringLiteral("LSJ"), QStringLiteral("SJ1"), QStringLiteral("SJ2"),
            QStringLiteral("SJ3"), QStringLiteral("SJ4"), QStringLiteral("SJ5") })
        grid()->setColumnFormat(f, QStringLiteral("#0.00"));

    // reload reads m_prefix, so the code is stored before the list is read again.
    connect(categoryTree(), &CategoryTree::categoryChanged, this, [this](const QString &code) {
        m_prefix = code;
        reload();
    });
    categoryTree()->refresh();
}

void GoodsPicker::reload()
{
    const auto q = PickerQueries::goodsList(
        PickerQueries::goodsPickerFields(), m_prefix, filterText(), true);
    runQuery(q.sql, q.values);
}

bool GoodsPicker::choose(int row)
{
    if (row < 0)
        return false;
    // A row with an empty code returns false, which leaves the picker open instead of accepting
    // it.
    m_chosen = rows()->value(row, QStringLiteral("BM")).toString();
    return !m_chosen.isEmpty();
}

void GoodsPicker::regeneratePinyin()
{
    if (rows()->rowCount() == 0)
        return;
    if (Ask(QStringLiteral("您确定要重新生成简拼吗？"), QStringLiteral("提示"), Prompt::YesNo,
            Prompt::Answer::No)
        == Prompt::Answer::No)
        return;

    rows()->clear(); // no read of BM_SP stays open while it is rewritten
    // The listed goods: the list's own condition, read in full here as codes and names only.
    const auto q = PickerQueries::goodsList(
        { QStringLiteral("BM"), QStringLiteral("MC") }, m_prefix, filterText(), true);
    QList<GoodsRules::CodeAndName> goods;
    QString error;
    // A failed statement keeps its error text and leaves the loop below with no rows, so nothing
    // is rewritten.
    QSqlQuery list = Db::query(q.sql, q.values);
    if (!list.isActive())
        error = list.lastError().text();
    while (list.next())
        goods.append({ list.value(0).toString(), list.value(1).toString() });
    list.finish();

    bool ok = error.isEmpty();
    // An empty list counts as success and skips the progress window; the step count equals the
    // number of goods read.
    if (ok && !goods.isEmpty()) {
        ok = runWithProgress(int(goods.size()), [&](const std::function<void(int)> &step) {
            return GoodsRules::regeneratePinyin(goods, step, &error);
        });
    }
    // Runs whether or not the rewrite succeeded, because the grid's rows were cleared above.
    reload();
    if (!ok)
        ShowMsg(QStringLiteral("生成简拼失败：") + error, QStringLiteral("提示"),
            Prompt::Icon::Warning);
}
