#pragma once

#include "checkoutwindow.h"
#include "customerbillwindow.h"
#include "customersupplierpickers.h"
#include "goodspickers.h"
#include "textreceipt.h"

#include <QPointer>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class SqlResultModel;

// The windows the sales bill opens modally. They default to the program's own; tests replace
// them with scripted answers.
struct SalesLookups
{
    // The customer picker ("TXSD") over the members of `warehouse`, its filter box set to `filter`.
    std::function<std::optional<CustomerSupplierPickers::PartyChoice>(
        QWidget *parent, const QString &warehouse, const QString &filter)>
        pickCustomer;
    // The stock picker of the bill's warehouse.
    std::function<std::optional<PickedGoods>(QWidget *parent, const QString &warehouse)>
        pickStockGoods;
    // The add-member dialog; `added` gets the new member's code.
    std::function<void(QWidget *parent, std::function<void(const QString &code)> added)> addMember;

    static SalesLookups &current();
    static SalesLookups programWindows();
};

// The sales bill "销售出库单" (Txsd): a goods bill to a customer with price levels, discounts and
// points, weighed barcodes, packages, rounding-off, the deposit modes, the checkout that audits
// it, the text receipt and the after-audit actions.
class SalesBillWindow : public CustomerBillWindow
{
    Q_OBJECT
public:
    explicit SalesBillWindow(QWidget *parent = nullptr);
    ~SalesBillWindow() override;

    // Prices of every line again at the price level: "set" gives every discountable line the
    // window discount, "lower" only lowers those above it.
    enum class Repricing { Set, Lower };

    Sales::Mode mode() const;
    CheckoutWindow *checkoutWindow() const { return m_checkout; }

public Q_SLOTS:
    void newBill() override;
    void printBill() override;
    void fillGoods(const QString &text, int mode) override;
    void showGoodsPicker() override;
    void choosePartyWithPicker() override;
    void partyCodeLeft() override;

    void repriceLines(Repricing rule);
    void setMode(Sales::Mode mode);
    // A deposit row of the list taken into a pick-up line.
    void takeDeposit(int depositRow);
    void choosePackage(const QString &name);
    // 抹零 (F10).
    void roundOff();
    // 结账: re-check, then the checkout window.
    void checkout();
    void doublePoints();
    void halvePoints();
    void addMember();
    // The text receipt to "LPT1"; false (told) when it failed.
    bool printReceipt();
    // The bill as the text receipt prints it.
    TextReceiptBill receiptBill() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void afterNewBill() override;
    void afterLoad() override;
    void auditStateShown(bool audited) override;
    void afterPosting(Posting::Action action) override;
    bool checkBeforeSave() override;
    void showTotals() override;
    std::optional<QString> pickCustomerCode(
        const QString &warehouse, const QString &filter) override;
    void takeCustomer(const QSqlRecord &customer) override;

private:
    SalesBillWindow(Sales::LineContextPtr context, QWidget *parent);
    void buildSalesUi();
    void applyRights();
    void showCustomerAccount();
    void headerShown(const QString &field);
    void fillPackages();
    void refreshDepositList();
    void focusGridColumn(const QString &field);
    void confirmPayment(const CheckoutResult &result);
    void closePreview();
    bool keyPressed(QKeyEvent *key);

    bool m_exactLookup = false;
    bool m_displayPortOwned = false;
    bool m_settingMode = false;
    QString m_pickupDeposit; // deposit record of the pick-up line
    TextReceiptLayout m_receiptLayout;
    QPointer<CheckoutWindow> m_checkout;
    QPointer<QWidget> m_preview; // the goods picture shown from a line

    QLineEdit *E_zhye = nullptr;
    QLineEdit *E_zhqk = nullptr;
    QComboBox *ComboBox1 = nullptr; // price level
    QPushButton *TTJKH = nullptr;
    QRadioButton *RadioButton1 = nullptr; // 销售
    QRadioButton *RadioButton2 = nullptr; // 寄存
    QRadioButton *RadioButton3 = nullptr; // 提取
    QLineEdit *DBEdit3 = nullptr; // SJ
    QComboBox *TXXZ = nullptr; // packages
    QLineEdit *DBEdit2 = nullptr; // TXMC
    QPushButton *Button4 = nullptr; // 串口称重
    QLineEdit *JF = nullptr;
    QPushButton *Button1 = nullptr; // 双倍积分
    QPushButton *Button2 = nullptr; // 取消双倍
    QPushButton *BitBtn2 = nullptr; // 结账
    QPushButton *BitBtn3 = nullptr; // 打印设置
    QPushButton *TJEML = nullptr; // 抹零
    DataGrid *DBGridEh2 = nullptr; // deposit list
    SqlResultModel *m_deposits = nullptr;
};
