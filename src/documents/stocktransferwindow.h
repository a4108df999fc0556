#pragma once

#include "billwindow.h"

class QComboBox;
class QLineEdit;

// The stock transfer "调拨单" (TDBD): goods moved out of one warehouse (the frame's warehouse
// box, "调出仓库：") into another ("调入仓库："), both at the line amount.
class StockTransferWindow : public BillWindow
{
    Q_OBJECT
public:
    explicit StockTransferWindow(QWidget *parent = nullptr);

public Q_SLOTS:
    void printBill() override;

protected:
    void afterLoad() override;
    void auditStateShown(bool audited) override;
    bool checkBeforeSave() override;

private:
    void inWarehouseChosen();

    QComboBox *DRCKedit = nullptr;
    QLineEdit *DRCKMC = nullptr;
    QString m_warehouseMessage;
    bool m_showing = false;
};
