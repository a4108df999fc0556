#pragma once

#include "editorwindow.h"

#include <functional>

class DataGrid;
class QComboBox;
class SqlResultModel;

// TBM_TX "套系明细": the goods lines of one package. Choose the package in `xztx`, add
// lines by a double-click in the goods list (or the goods picker, or a typed goods code),
// save. Lines not saved are dropped without a question when another package is chosen or the
// window closes. Lines are told apart by their row id, so two equal lines are two lines.
class PackageContentsWindow : public EditorWindow
{
    Q_OBJECT
public:
    explicit PackageContentsWindow(QWidget *parent = nullptr);

    // The goods picker, plugged in by the program (the pickers are built after this module):
    // returns the chosen goods code, empty when nothing was chosen.
    using GoodsChooser = std::function<QString(QWidget *parent)>;
    static void setGoodsChooser(GoodsChooser chooser);

    QComboBox *packageBox() const { return m_packages; }
    DataGrid *goodsGrid() const { return m_goodsGrid; }
    QString packageCode() const { return m_package; }

    // Chooses the package of that name (as picking it in `xztx` does).
    bool choosePackage(const QString &name);
    // Appends a line for the goods shown in row `goodsRow` of the goods list.
    int addGoodsLine(int goodsRow);
    // Appends a line for a goods code (picker, typed); -1 when the goods is unknown.
    int addGoodsByCode(const QString &code);
    void chooseGoods();

private:
    void fillPackages();
    bool fillLineFromGoods(int row, const QString &code);
    bool needPackage();

    QComboBox *m_packages = nullptr;
    DataGrid *m_goodsGrid = nullptr;
    SqlResultModel *m_goods = nullptr;
    QString m_package;
    int m_packageIndex = -1;
};
