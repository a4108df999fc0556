#pragma once

#include "billwindow.h"

class QLineEdit;

// The paid field of a return ("实收：" of the purchase return, "实付：" of the sales return): the
// user's first entry into it switches it on and fills an empty one with the total; from then on
// each change sets the open amount QK = ZJE - paid (never below 0). Bound to one header column
// of the bill and showing it whenever the bill changes it.
class ReturnPaidField : public QObject
{
    Q_OBJECT
public:
    ReturnPaidField(BillModel *bill, const QString &column, QLineEdit *edit, QLineEdit *total);

    QLineEdit *edit() const { return m_edit; }
    bool isSwitchedOn() const { return m_switch; }
    // New bill: off again.
    void reset() { m_switch = false; }
    // Shows the header's value without treating it as typed.
    void showStored();
    // The user entered the field.
    void entered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed(const QString &text);

    BillModel *m_bill;
    QString m_column;
    QLineEdit *m_edit;
    QLineEdit *m_total;
    bool m_switch = false;
    bool m_showing = false;
    bool m_typing = false;
};

// The purchase return "采购退货单" (Tthd): goods sent back to a supplier out of the stock of one
// warehouse, priced at the stock row's average cost.
class PurchaseReturnWindow : public BillWindow
{
    Q_OBJECT
public:
    explicit PurchaseReturnWindow(QWidget *parent = nullptr);

    ReturnPaidField *paidField() const { return m_paid; }

protected:
    void afterNewBill() override;
    void afterLoad() override;
    void auditStateShown(bool audited) override;

private:
    ReturnPaidField *m_paid = nullptr;
};

// Replaces the text of the frame's labels that read `from` ("应付：", "仓库：") with `to`;
// an empty `to` hides them.
void replaceLabelText(QWidget *window, const QString &from, const QString &to);
