/*
 * Shared helpers for the goods pickers. One applies a fixed table of column titles to a DataGrid;
 * the other converts one model row into a QSqlRecord keyed by field name.
 */
#include "goodsfields.h"

#include "datagrid.h"
#include "datasetfields.h"

#include <QSqlField>

namespace GoodsFields {

void setTitles(DataGrid *grid)
{
    static const QList<std::pair<const char *, const char *>> titles
        = { { "BM", "商品编码" }, { "MC", "商品名称" }, { "TXM", "条形码" }, { "XH", "型号" },
              { "DW", "单位" }, { "JX", "剂型" }, { "SCCJ", "其他属性" }, { "BZ", "备注" },
              { "JJ", "进价" }, { "LSJ", "零售价" }, { "SJ1", "售价一" }, { "SJ2", "售价二" },
              { "SJ3", "售价三" }, { "SJ4", "售价四" }, { "SJ5", "售价五" }, { "JP", "简拼" },
              { "LB", "类别" }, { "SCPH", "生产批号" }, { "CBJJ", "成本均价" },
              { "KCSL", "库存数量" }, { "KCJE", "库存金额" }, { "YXQZ", "有效期至" },
              { "TDZ", "打折" }, { "TJF", "积分" }, { "KCXX", "库存下限" }, { "QCKC", "期初库存" },
              { "TSL", "销售提成（按数量）" }, { "TJE", "销售提成（按金额%）" },
              { "PZWH", "批准文号" }, { "JFGZ", "积分规则" }, { "TP", "图片" },
              { "CKBM", "仓库编码" }, { "SPBM", "商品编码" }, { "JCSL", "寄存数量" } };
    for (const auto &[field, title] : titles)
        grid->setColumnTitle(QString::fromLatin1(field), QString::fromUtf8(title));
}

QSqlRecord recordOf(const QAbstractItemModel *model, int row)
{
    QSqlRecord record;
    // A null model or an out-of-range row gives an empty record rather than failing.
    if (!model || row < 0 || row >= model->rowCount())
        return record;
    for (int c = 0; c < model->columnCount(); ++c) {
        // Names come from DataSetInfo, not from header data. Each field's type is taken from its
        // EditRole value, so a null QVariant makes a field with no valid type.
        const QString name = DataSetInfo::fieldName(model, c);
        const QVariant value = model->data(model->index(row, c), Qt::EditRole);
        QSqlField f(name, value.metaType());
        f.setValue(value);
        record.append(f);
    }
    return record;
}

} // namespace GoodsFields
