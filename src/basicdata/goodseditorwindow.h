#pragma once

#include "editorwindow.h"

class CategoryTree;
class LabelScalePanel;
class QLineEdit;
class QPushButton;

// "商品资料" (TFormSP): the goods table on the list editor, row by row, with the category tree,
// code proposals, the barcode library, the delete guard, clearing, opening stock, row copy,
// pictures and the label-scale panel.
class GoodsEditorWindow : public EditorWindow
{
    Q_OBJECT
public:
    explicit GoodsEditorWindow(QWidget *parent = nullptr);

    CategoryTree *categoryTree() const { return m_tree; }
    // The selected category's code; "%" for the root (every goods).
    QString selectedCategory() const { return m_category; }
    // Selecting a tree node: reads the category's points rule and the list again.
    bool selectCategory(const QString &code);

    // BitBtn1 "根据条形码识别商品".
    void explainBarcodeLibrary();
    // ZHFZ "整行复制" and ZHZT "整行粘贴".
    void copyRow();
    void pasteRow();
    // Button1 "清空商品资料" (right "13") and Button2 "期初归零".
    void clearAllGoods();
    void zeroOpeningStock();
    // Button7 "商品图片".
    void showPicture();

    LabelScalePanel *labelScalePanel() const { return m_scale; }

private:
    EditorConfig makeConfig();
    bool allowInsert();
    void fillNewRow(int row);
    void barcodeChanged(int row);
    void updateRowCount();

    CategoryTree *m_tree = nullptr; // TV_LB
    QLineEdit *m_rowCount = nullptr; // Edit2
    QPushButton *m_paste = nullptr; // ZHZT
    LabelScalePanel *m_scale = nullptr; // Panel6
    QString m_category = QStringLiteral("%");
    QString m_pointsRule;
    QString m_lastCode;
    QString m_copiedCode;
};
