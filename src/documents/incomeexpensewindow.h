#pragma once

#include "moneyrecordwindow.h"

class QToolButton;

// "其它收入单" (TSRD) and "费用支出单" (TZCD): an item, a date, an amount (negative allowed,
// shown in red) and a note. No audit and no effect on accounts; the cash reports sum them.
class IncomeExpenseWindow : public MoneyRecordWindow
{
    Q_OBJECT
public:
    explicit IncomeExpenseWindow(bool expense, QWidget *parent = nullptr);

    bool isExpense() const { return m_expense; }

public Q_SLOTS:
    void chooseItem();

protected:
    bool checkBeforeSave() override;
    void showRecord() override;
    void takeRecord() override;

private:
    void showAmountColour();

    bool m_expense;
    QLineEdit *m_item = nullptr; // SRD_XM / ZCD_XM
    QToolButton *xmxz = nullptr;
    QLineEdit *m_amount = nullptr; // SRD_JE / ZCD_JE
};
