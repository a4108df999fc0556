#include "giftpicker.h"

#include "database.h"
#include "datagrid.h"
#include "sqlresultmodel.h"

#include <QPointer>

GiftPicker::GiftPicker(QWidget *parent)
    : PickerShell(QStringLiteral("TXZJFSP"), QStringLiteral("积分兑换商品选择"),
        FilterBox | ExitButton, parent)
{
    setModal(false);
    resize(800, 465);
    static const QList<std::pair<const char *, const char *>> titles = { { "BM", "商品编码" },
        { "MC", "商品名称" }, { "XH", "型号" }, { "DW", "单位" }, { "BZ", "备注" },
        { "KCSL", "库存数量" }, { "JF", "所需积分" } };
    for (const auto &[field, title] : titles)
        grid()->setColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
}

GiftPicker *GiftPicker::show(QWidget *parent, Handback handback)
{
    static QPointer<GiftPicker> open;
    if (!open)
        open = new GiftPicker(parent ? parent->window() : nullptr);
    open->m_handback = std::move(handback);
    open->reload();
    open->QDialog::show();
    open->raise();
    return open;
}

void GiftPicker::reload()
{
    const QString like = Db::dialect().likeOp();
    const QString pattern = QLatin1Char('%') + filterText() + QLatin1Char('%');
    runQuery(QStringLiteral("select BM, MC, XH, DW, BZ, KCSL, JF from BM_JFSP where BM %1 ? or "
                            "MC %1 ? order by BM")
                 .arg(like),
        { pattern, pattern });
}

bool GiftPicker::choose(int row)
{
    if (row < 0)
        return false;
    const QString code = rows()->value(row, QStringLiteral("BM")).toString();
    if (m_handback)
        m_handback(code);
    return true;
}
