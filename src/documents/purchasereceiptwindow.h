#pragma once

#include "billwindow.h"

class QLineEdit;
class QPushButton;

// The purchase receipt "采购入库单" (Trkd): the bill frame with the paid field SF, the import of
// opening stock and F12 for the audit.
class PurchaseReceiptWindow : public BillWindow
{
    Q_OBJECT
public:
    explicit PurchaseReceiptWindow(QWidget *parent = nullptr);

public Q_SLOTS:
    // "导入期初库存": a line for each goods with an opening stock qckc other than 0.
    void importOpeningStock();
    // Entering SF: the paid-field switch goes on and an empty SF takes the total.
    void paidFieldEntered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void afterNewBill() override;
    void afterLoad() override;
    void auditStateShown(bool audited) override;

private:
    void paidChanged(const QString &text);

    QLineEdit *SF = nullptr;
    QPushButton *Button1 = nullptr;
    bool m_paidSwitch = false; // "T" once the user entered SF
    bool m_settingPaid = false;
};
