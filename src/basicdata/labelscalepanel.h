#pragma once

#include "labelscale.h"

#include <QWidget>

#include <functional>

class DataGrid;
class QAbstractItemModel;
class QLineEdit;
class ResultTable;

// Panel6 of the goods editor: the label scale's goods, the scale database's path and the
// buttons that empty the scale's goods and send the goods shown to it. Hidden until
// "电子称数据导入" opens the scale database.
class LabelScalePanel : public QWidget
{
    Q_OBJECT
public:
    explicit LabelScalePanel(QWidget *parent = nullptr);
    ~LabelScalePanel() override;

    // The goods list as shown (category and filter applied) and the title of its sheet.
    void setGoodsSource(
        std::function<QAbstractItemModel *()> shownGoods, std::function<QString()> title);
    // What "清空电子秤商品" does to the editor afterwards (it closes).
    void setAfterClear(std::function<void()> afterClear);

    // Button6 "电子称数据导入": opens the database that sjdz names and shows the panel; false
    // (and the panel stays hidden) when there is none.
    bool openScaleDatabase();
    // Button3 "清空电子秤商品".
    bool clearScaleGoods();
    // Button4 "电子秤导入": dzc.xlsx, then every goods shown into the scale's table.
    bool exportToScale();

    static QString sheetFile();
    // The goods shown as the scale takes them, by the goods list's field names.
    static QList<LabelScale::Goods> goodsOf(const QAbstractItemModel *model);

private:
    void showScaleGoods();

    DataGrid *m_grid = nullptr; // DBGridEh2
    ResultTable *m_rows = nullptr;
    QLineEdit *m_path = nullptr; // Edit3
    std::function<QAbstractItemModel *()> m_shownGoods;
    std::function<QString()> m_title;
    std::function<void()> m_afterClear;
};
