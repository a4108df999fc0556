#pragma once

#include "labellist.h"

#include <QWidget>

class DataGrid;
class QComboBox;
class QLineEdit;
class QToolButton;

// "条型码打印" (BB_TXM) and "标签打印" (BB_TXMBQ): one user's list of goods to print labels
// for, edited in memory and saved in one transaction; printed through the print key's
// template with one label per copy. The kind says where the two windows differ.
class LabelListWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LabelListWindow(const LabelListKind &kind, QWidget *parent = nullptr);
    ~LabelListWindow() override;

    LabelList &list() { return m_list; }
    DataGrid *grid() const { return m_grid; }
    // Model row of the grid's current line; -1 when none.
    int currentRow() const;
    void setCurrentRow(int row);

    // Re-reads this user's saved lines (pending edits are dropped).
    void reload();
    // A code typed into (or picked for) line `row`: look-up, chooser for several matches.
    void enterCode(int row, const QString &text);
    // A barcode typed into line `row`: the goods takes it at once, after the duplicate check.
    void enterBarcode(int row, const QString &text);

public Q_SLOTS:
    bool save();              // "保存[&S]"
    void deleteAll();         // "删除[&D]"
    void design();            // "设计[&J]"
    void print();             // "打印[&P]"
    void extractStock();      // "提取库存"
    void extractReceipt();    // "按入库单提取"
    void extractGoods();      // "提取商品资料"
    void pickGoods();         // the code column's ellipsis button (F4, double-click)
    int appendLine();         // navigator "+"
    void deleteCurrentLine(); // navigator "−", without a question
    void moveTo(const QString &button); // navigator "nbFirst", "nbPrior", "nbNext", "nbLast"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Writes the list; `quiet` leaves out the success message (printing). The failure is
    // told in either case.
    bool saveList(bool quiet);
    void finishCellEdit();
    void loadCategories();
    QString category() const;
    QString user() const;

    const LabelListKind &m_kind;
    LabelList m_list;
    DataGrid *m_grid = nullptr;
    QComboBox *m_category = nullptr;
    QLineEdit *m_receipt = nullptr;
};

// A new window of a kind as a child of the main window (the menu item keeps the one instance).
LabelListWindow *createLabelListWindow(const LabelListKind &kind);
