#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

// What the quick window hands back to the bill that opened it: the new goods code and the
// quantity as typed in TJ_SL.
struct QuickNewGoods
{
    QString code;
    QString quantity;
};

// "快速添加新商品窗口" (TNEWBM_SP): adds one goods row while a purchase receipt or a sales
// bill is being entered, and hands the new code and quantity back to that bill.
//
//   QuickNewGoodsWindow::open(this, [this](const QuickNewGoods &g) {
//       enterGoodsLine(g.code, g.quantity);     // the bill enters the line at once
//   });
//
// The hand-back runs after the row is written and the window has cleared itself and closed,
// and only while the caller is still open; a closed caller is never touched. Opened without a
// caller, the window adds the goods and stays open.
class QuickNewGoodsWindow : public QWidget
{
    Q_OBJECT
public:
    using Handback = std::function<void(const QuickNewGoods &)>;

    // The one window (made on first use, freed when it closes), now working for `caller`.
    static QuickNewGoodsWindow *open(QWidget *caller, Handback handback);
    // The open window, or nullptr.
    static QuickNewGoodsWindow *current();

    explicit QuickNewGoodsWindow(QWidget *parent = nullptr);
    ~QuickNewGoodsWindow() override;

    void setCaller(QWidget *caller, Handback handback);
    // Fills TJ_LB from the categories (on show).
    void loadCategories();
    // Choosing a category in TJ_LB: its code into Edit1, its points rule, a proposed code.
    void chooseCategory(int index);
    // "添加并退出" (BitBtn1, or "+"): false when refused or failed (the user was told why).
    bool addGoods();
    // "清空退出" (BitBtn2).
    void clearAndClose();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *edit(const char *name);
    void clearFields();

    QComboBox *m_category = nullptr; // TJ_LB
    QLineEdit *m_categoryCode = nullptr; // Edit1
    QLineEdit *m_code = nullptr; // TJ_BM
    QLineEdit *m_name = nullptr; // TJ_MC
    QLineEdit *m_barcode = nullptr; // TJ_TXM
    QLineEdit *m_model = nullptr; // TJ_XH
    QLineEdit *m_unit = nullptr; // TJ_DW
    QLineEdit *m_attribute = nullptr; // TJ_SCCJ
    QLineEdit *m_note = nullptr; // TJ_BZ
    QLineEdit *m_purchasePrice = nullptr; // TJ_JJ
    QLineEdit *m_retailPrice = nullptr; // TJ_LSJ
    QLineEdit *m_quantity = nullptr; // TJ_SL
    QString m_proposedCode; // the code the window proposed, replaced when the category changes
    QPointer<QWidget> m_caller;
    Handback m_handback;
};
