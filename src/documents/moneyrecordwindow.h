#pragma once

#include "billmodel.h"
#include "fieldexit.h"
#include "reportengine.h"

#include <QWidget>

class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The frame of the one-record money bills (top-up, other income, expense): number, date, note,
// new/save/delete/design/print/exit and the close question over a bill model without lines.
// A bill's window adds its own boxes to formLayout() and moves values between them and the
// model in showRecord() and takeRecord().
class MoneyRecordWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MoneyRecordWindow(const BillDescriptor &descriptor, QWidget *parent = nullptr);

    BillModel *bill() const { return m_bill; }
    const BillDescriptor &descriptor() const { return m_bill->descriptor(); }

public Q_SLOTS:
    void newBill();
    void loadNumber();
    // Shows the bill the model holds (loaded or new).
    void showBill();
    // 保存: the bill's check, then the save with its messages; true when saved.
    bool saveClicked();
    virtual void deleteBill();
    void printBill();
    void designBill();

protected:
    void closeEvent(QCloseEvent *event) override;

    // The bill's check before a save; false (with its message shown) stops the save.
    virtual bool checkBeforeSave() { return true; }
    // Model -> boxes after a load, and boxes -> model before a save.
    virtual void showRecord() = 0;
    virtual void takeRecord() = 0;
    // Saves without the success message; the failure message is shown, and without a bill
    // (nothing new, nothing loaded) it says so.
    bool save();
    // A bill is shown: its number is in Edit_ID and the model holds it.
    bool hasBill() const;
    // Marks the bill changed (the close question asks).
    void touched() { m_bill->setModified(true); }
    bool isShowing() const { return m_showing; }
    // The print data from the values on the screen: the data set "header" and DXJE.
    report::ReportData reportData() const;
    QString amountColumn() const { return m_amountColumn; }
    void setAmountColumn(const QString &column) { m_amountColumn = column; }

    QGridLayout *formLayout() const { return m_form; }
    QHBoxLayout *buttonRow() const { return m_buttons; }
    QLineEdit *line(const char *name, bool readOnly = false);

    BillModel *m_bill;
    QLineEdit *Edit_ID = nullptr;
    QDateEdit *m_date = nullptr;
    QPlainTextEdit *DBMemo1 = nullptr;
    FieldExitWatcher m_exits;

private:
    // The bill's boxes take input only while a bill is shown.
    void showBillState();

    QWidget *m_record = nullptr; // the boxes of the bill, the number excepted
    QGridLayout *m_form = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QString m_amountColumn = QStringLiteral("JE");
    bool m_showing = false;
};
