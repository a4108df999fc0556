#pragma once

#include "billwindow.h"
#include "moneybills.h"

class QCheckBox;

// The customer receipt "收款单" (Tskd) and the supplier payment "付款单" (Tfkd): lines are the
// party's open bills, the user types what is settled now (BCSK), and the confirm settles them
// through the posting engine.
class SettlementWindow : public BillWindow
{
    Q_OBJECT
public:
    explicit SettlementWindow(MoneyBills::Settlement which, QWidget *parent = nullptr);

    MoneyBills::Settlement settlement() const { return m_which; }

public Q_SLOTS:
    void deleteBill() override;
    void printBill() override;

protected:
    void afterLoad() override;
    void auditStateShown(bool audited) override;

private:
    void partyChosen();
    void showBalance();
    void showAmounts();

    MoneyBills::Settlement m_which;
    QLineEdit *TYE = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QLineEdit *SS = nullptr;
    QLineEdit *CS = nullptr;
};
