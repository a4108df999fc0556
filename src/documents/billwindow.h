#pragma once

#include "billdescriptor.h"
#include "billmodel.h"
#include "fieldexit.h"
#include "reportengine.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DataGrid;
class QAbstractItemModel;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QGridLayout;
class QHBoxLayout;

// The look-ups a bill window opens. They default to the program's pickers; tests replace them
// with scripted answers (a modal picker would wait for a click).
struct BillLookups
{
    // The goods picker (ShowSP): the chosen goods code.
    std::function<std::optional<QString>(QWidget *parent, const QString &filter)> chooseGoods;
    // The stock picker of a warehouse (bills whose goods come from stock): the picked row with
    // its batch, expiry date, quantity and costs.
    std::function<std::optional<QSqlRecord>(QWidget *parent, const QString &warehouse)>
        pickStockRow;
    // Several goods matched a typed text: the row of `matches` chosen.
    std::function<std::optional<int>(QWidget *parent, QAbstractItemModel *matches)> chooseMatch;
    // The party picker of a bill's tag: code and name.
    std::function<std::optional<QPair<QString, QString>>(
        QWidget *parent, BillDescriptor::Party party, const QString &tag)>
        pickParty;
    // Quick new goods; `handback` gets the new code and the typed quantity while the bill is
    // open.
    std::function<void(QWidget *bill, std::function<void(QString code, QString quantity)> handback)>
        quickNewGoods;

    static BillLookups &current();
    // The program's own pickers.
    static BillLookups programPickers();
};

// A tool button of a bill window's tool bar `bar`, added to `row`.
QToolButton *addBillToolButton(QWidget *bar, QBoxLayout *row, const char *name, const QString &text);

// The six buttons every bill window's tool bar starts with (新增, 保存, 删除, 设计, 打印, 退出 as
// SpeedButton2, 1, 3, 4, 6, 5), connected to the window's slots of those names.
template <class W> void addBillButtons(W *window, QWidget *bar, QBoxLayout *row)
{
    QObject::connect(addBillToolButton(bar, row, "SpeedButton2", QStringLiteral("新增[&A]")),
        &QAbstractButton::clicked, window, &W::newBill);
    QObject::connect(addBillToolButton(bar, row, "SpeedButton1", QStringLiteral("保存[&S]")),
        &QAbstractButton::clicked, window, &W::saveClicked);
    QObject::connect(addBillToolButton(bar, row, "SpeedButton3", QStringLiteral("删除[&D]")),
        &QAbstractButton::clicked, window, &W::deleteBill);
    QObject::connect(addBillToolButton(bar, row, "SpeedButton4", QStringLiteral("设计[&J]")),
        &QAbstractButton::clicked, window, &W::designBill);
    QObject::connect(addBillToolButton(bar, row, "SpeedButton6", QStringLiteral("打印[&P]")),
        &QAbstractButton::clicked, window, &W::printBill);
    QObject::connect(addBillToolButton(bar, row, "SpeedButton5", QStringLiteral("退出[&E]")),
        &QAbstractButton::clicked, window, &QWidget::close);
}

// Saves `bill` and keeps the number box `number` on the number it was saved under (a new bill
// moves to the next free one when another PC took its number); a failure is shown as
// "保存失败！" with its cause; a bill another PC saved meanwhile is offered for `reload`. True
// when saved.
bool saveShowingNumber(BillModel *bill, QLineEdit *number, const std::function<void()> &reload);
// A new bill: the next number of `kind` into the number box `number` (without loading what is
// stored under it) and a new bill under it in `bill`, then `show` shows it. False (with the
// message shown) when no number is given.
bool startNextNumber(const QString &kind, BillModel *bill, QLineEdit *number,
    const std::function<void()> &show);
// The print variable every bill's template may use: DXJE, `total` in Chinese capital numerals.
report::VariableFn amountInWordsVariable(const Decimal &total);
// The un-audit right of the logged-in user; without it the message is shown and false given.
bool checkUnauditRight();

// The one goods-bill window, configured by a bill descriptor. Each control carries the name the
// shop's screens give it (SpeedButton1 is save, Edit_id the number, TXMXZ the quick entry...).
// A bill with controls of its own derives and adds them through the protected hooks.
class BillWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BillWindow(const BillDescriptor &descriptor, QWidget *parent = nullptr);
    ~BillWindow() override;

    BillModel *bill() const { return m_bill; }
    const BillDescriptor &descriptor() const { return m_bill->descriptor(); }
    DataGrid *grid() const { return m_grid; }
    int currentLine() const;
    void setCurrentLine(int row);
    // While another window works on this bill (its checkout), the bill stays as that window
    // saw it: no edit, no new or other bill, no close; asking for one brings that window up.
    void holdFor(QWidget *holder);
    void release();
    bool isHeld() const;

public Q_SLOTS:
    // 新增: a new number, the default party, warehouse and handler.
    virtual void newBill();
    // Loads the number in Edit_id (its change runs this).
    void loadNumber();
    // Enables what an unaudited bill allows and locks what an audited one does not.
    void refreshAuditState();
    // 保存: checks, then the save; true when saved.
    bool saveClicked();
    // The checks and the save without the success message (audit and print run it first).
    bool checkAndSave();
    virtual void deleteBill();
    virtual void printBill();
    void designBill();
    // Quick entry (BitBtn1 and Enter in TXMXZ).
    void quickEntry();
    // The goods look-up of a typed text: mode 1 fills the current line, mode 2 appends one.
    virtual void fillGoods(const QString &text, int mode);
    // The goods picker for the current line.
    virtual void showGoodsPicker();
    void quickNewGoods();
    // Ctrl+Up (+1) and Ctrl+Down (-1) on the number.
    void stepNumber(int step);
    // 审核通过 / 取消审核 (the latter after the right test).
    void audit();
    void unaudit();
    void post(Posting::Action action);
    virtual void choosePartyWithPicker();
    // Leaving KHBM with a code: looked up in the party table (the sales bill has its own).
    virtual void partyCodeLeft();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Hooks for a bill's own controls.
    virtual void afterNewBill() { }
    virtual void afterLoad() { }
    virtual void auditStateShown(bool audited) { Q_UNUSED(audited); }
    virtual void afterPosting(Posting::Action action) { Q_UNUSED(action); }
    // A bill's own checks before a save (after the party and line checks); false stops it.
    virtual bool checkBeforeSave() { return true; }
    // A bill's own checks before the audit's save; false (after saying why) stops the audit
    // with nothing written.
    virtual bool checkBeforeAudit() { return true; }
    // The print data of the saved bill: "header" and "lines"; nothing when they cannot be read.
    std::optional<report::ReportData> reportData() const;
    // The bill as the designer shows it: every field of its tables, with the values on the
    // screen (saved or not).
    report::ReportData designData() const;
    // The print data: header, lines and DXJE.
    virtual void showTotals();
    // A header value shown in its box; a box already showing it is left alone (each scan
    // refreshes every total, and a box set again lays its text out again).
    static void showText(QLineEdit *box, const QString &text);

    QGridLayout *headerLayout() const { return m_headerLayout; }
    QWidget *toolBar() const { return m_toolBar; }
    QHBoxLayout *footerLayout() const { return m_footerLayout; }
    void setLookedUpParty(const QString &code, const QString &name);
    void fillCurrentFromRecord(int row, const QSqlRecord &goods, const QString &quantity = {});

    BillModel *m_bill;
    QLineEdit *Edit_id = nullptr;
    QDateEdit *m_date = nullptr; // DBDateTimeEditEh2
    QLineEdit *KHBM = nullptr;
    QLineEdit *KHMC = nullptr;
    QToolButton *khxz = nullptr;
    QComboBox *JBR = nullptr;
    QLineEdit *zdr = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr;
    QComboBox *m_warehouse = nullptr; // DBLookupComboboxEh_CK
    QLineEdit *DBEdit1 = nullptr;
    QLineEdit *TXMXZ = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QLineEdit *TJ_SL = nullptr;
    QWidget *DBNavigator1 = nullptr;
    QToolButton *SpeedButton7 = nullptr;
    DataGrid *m_grid = nullptr; // DBGridEh1
    QLineEdit *YS = nullptr;
    QLineEdit *WF = nullptr;
    QLineEdit *zsl = nullptr;
    QPushButton *BitBtn_sh = nullptr;
    QPushButton *BitBtn_fsh = nullptr;

private:
    // Shows the bill the model holds now, as `result` left it.
    void showBill(BillModel::LoadResult result);
    void buildUi();
    void loadWarehouses();
    void warehouseChosen();
    void headerChanged(const QString &field);
    void navigate(int where);
    bool checkPartyAndLines();

    QGridLayout *m_headerLayout = nullptr;
    QWidget *m_toolBar = nullptr;
    QHBoxLayout *m_footerLayout = nullptr;
    FieldExitWatcher m_exits;
    bool m_loading = false;
    QPointer<QWidget> m_holder;
    QList<QPointer<QWidget>> m_heldControls; // disabled by holdFor, enabled again by release
    // The code chosen in the goods picker while its line is being filled.
    std::optional<QString> m_pickedCode;
    bool m_goodsFilled = false; // the last fillGoods() filled a line
};
