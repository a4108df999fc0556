#pragma once

#include "billwindow.h"

class QCheckBox;
class QPushButton;

// The stocktaking "盘点单" (Tpdd): the counted quantities of a warehouse's stock rows; the audit
// moves each row by its gain or loss.
class StocktakingWindow : public BillWindow
{
    Q_OBJECT
public:
    explicit StocktakingWindow(QWidget *parent = nullptr);

public Q_SLOTS:
    // "生 成": a line for each stock row of the warehouse not yet on the bill (rows at zero too
    // with "含库存为零商品").
    void generateLines();
    void fillGoods(const QString &text, int mode) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void auditStateShown(bool audited) override;

private:
    // The quick entry: a typed text is always a goods look-up here (no "+n" quantities).
    void countEntry();

    QPushButton *BitBtn2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
};
