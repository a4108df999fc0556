/*
 * A goods picker in two kinds. The kind chooses the object name, title, buttons and hint; the
 * stock flag chooses only the title. choose() records the picked row for the caller to read.
 */
#include "goodsmatchchooser.h"

#include "datagrid.h"
#include "goodsfields.h"
#include "goodspickers.h"

#include <QPushButton>

GoodsMatchChooser::GoodsMatchChooser(Kind kind, bool stock, QWidget *parent)
    : PickerShell(kind == BillMatches ? QStringLiteral("TFormShowSP") : QStringLiteral("Txspx"),
        kind == BillMatches ? (stock ? QStringLiteral("选择库存商品") : QStringLiteral("选择商品"))
                            : (stock ? QStringLiteral("库存商品选择") : QStringLiteral("商品选择")),
        kind == BillMatches ? PickOnEnter : (PickOnEnter | ExitButton), parent)
    , m_kind(kind)
{
    GoodsFields::setTitles(grid());
    if (kind == BillMatches) {
        QPushButton *ok = addButton(QStringLiteral("BitBtn1"), QStringLiteral("选中(&O)"));
        connect(ok, &QPushButton::clicked, this, &PickerShell::pick);
        setHint(QStringLiteral("“双击”、“回车” 或“+” 选中"));
    } else {
        // Label matches stay above other windows and get the exit button instead of the bill
        // kind's "选中" button.
        setWindowFlag(Qt::WindowStaysOnTopHint);
        setHint(QStringLiteral("双击或输入+ 可以直接选择商品"));
    }
}

bool GoodsMatchChooser::choose(int row)
{
    if (row < 0)
        return false;
    // For label matches, every pick is refused unless LabelGoods honours the caller's tag, and
    // m_chosen is left unchanged.
    if (m_kind == LabelMatches && !LabelGoods::isHonouredTag(m_tag))
        return false;
    m_chosen = row;
    return true;
}
