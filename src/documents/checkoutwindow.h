#pragma once

#include "checkoutpayment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "付款": takes the payment of a sales bill. It shows the amount due, lets the cashier choose
// how the customer pays, computes the change, shows total, amount received and change on the
// customer display, and on OK hands the payment to the sales bill, which writes it into the
// bill and audits it. Owned by the sales bill; freed when it closes.
class CheckoutWindow : public QWidget
{
    Q_OBJECT
public:
    // Writes the payment into the bill and audits it; the bill shows its own messages.
    using Confirm = std::function<void(const CheckoutResult &result)>;

    struct Display
    {
        QString model;    // xsd GXXH
        QString port;     // xsd GXDK: "COM1", "COM2"
    };

    CheckoutWindow(const Decimal &due, const Decimal &storedValueBalance, const Display &display,
                   Confirm confirm, QWidget *bill);
    ~CheckoutWindow() override;

    enum class Kind { Cash, StoredValue, Mobile, Scan, Debt, Combined };
    void selectKind(Kind kind);
    // OK: refuses (the window stays) or hands the payment over exactly once and closes.
    bool confirm();
    Decimal due() const { return m_due; }

Q_SIGNALS:
    // The window closed (OK or leaving): its bill may be worked on again.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CheckoutTexts texts() const;
    void updateChange();
    void showOnDisplay(int type, const QString &amountText);
    QLineEdit *fieldOf(Kind kind) const;

    Decimal m_due;
    Decimal m_balance;
    Display m_display;
    int m_portNumber = 0;
    bool m_ownsPort = false;
    Confirm m_confirm;
    bool m_confirmed = false;

    QLabel *m_dueLabel = nullptr;       // Label6
    QLineEdit *m_cash = nullptr;        // Edit1
    QLineEdit *m_stored = nullptr;      // Edit2
    QLineEdit *m_mobile = nullptr;      // Edit3
    QLineEdit *m_scan = nullptr;        // Edit4
    QLineEdit *m_change = nullptr;      // Edit5
    QLineEdit *m_debt = nullptr;        // edit6
    QRadioButton *m_kinds[6] = {};      // RadioButton1, 2, 3, 4, 6, 5
};
