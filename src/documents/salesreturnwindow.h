#pragma once

#include "customerbillwindow.h"
#include "customersupplierpickers.h"

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class ReturnPaidField;

// The customer picker as the sales return opens it (tag "TXTD"): over the members of
// `warehouse`, its search box set to `filter`. Tests replace it with scripted answers.
struct SalesReturnLookups
{
    std::function<std::optional<CustomerSupplierPickers::PartyChoice>(
        QWidget *parent, const QString &warehouse, const QString &filter)>
        pickCustomer;

    static SalesReturnLookups &current();
};

// The sales return "销售退货单" (Txtd): goods a customer brings back. Customer look-up,
// discount and points as the sales bill has them; the goods go back into stock at their
// purchase price and the sale comes off the customer's account.
class SalesReturnWindow : public CustomerBillWindow
{
    Q_OBJECT
public:
    explicit SalesReturnWindow(QWidget *parent = nullptr);

    ReturnPaidField *paidField() const { return m_paid; }

public Q_SLOTS:
    void newBill() override;
    void fillGoods(const QString &text, int mode) override;
    void choosePartyWithPicker() override;
    void partyCodeLeft() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void afterNewBill() override;
    void afterLoad() override;
    void auditStateShown(bool audited) override;
    std::optional<QString> pickCustomerCode(
        const QString &warehouse, const QString &filter) override;
    void takeCustomer(const QSqlRecord &customer) override;

private:
    SalesReturnWindow(const Sales::LineContextPtr &context, QWidget *parent);
    static Sales::LineContextPtr makeContext();
    void showHeader(const QString &field);
    bool keyPressed(QKeyEvent *key);

    ReturnPaidField *m_paid = nullptr;
    QComboBox *ComboBox1 = nullptr; // price level, shown only
    QLineEdit *JF = nullptr;
    QLineEdit *zml = nullptr;
    QPushButton *Button4 = nullptr;
};
