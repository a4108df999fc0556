/*
 * Builds the receipt or payment bill on top of BillWindow: the goods, warehouse and payable
 * controls are hidden, a read-only settled-amount box is added, and receipts alone also get a
 * stored-value balance box, a deduction box and a checkbox that pays from the stored value.
 * Picking a party reloads the lines from that party's open bills and refreshes the balance.
 * Changes to the SS or CS headers refresh the amount boxes, and total changes recompute the
 * settlement only on a modified bill. TYE, CheckBox3 and CS exist only for receipts, so every
 * method that touches them checks for null first.
 */
#include "settlementwindow.h"

#include "billmodel.h"
#include "database.h"
#include "datagrid.h"
#include "prompt.h"
#include "purchasereturnwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QString money2(const QVariant &v)
{
    // A null value gives an empty string, so an unset amount shows blank instead of zero; any
    // other value is formatted with two decimals.
    return v.isNull() ? QString() : Decimal::fromVariant(v).toString(2);
}

} // namespace

SettlementWindow::SettlementWindow(MoneyBills::Settlement which, QWidget *parent)
    : BillWindow(MoneyBills::settlementDescriptor(which), parent)
    , m_which(which)
{
    // Decides once whether the receipt-only widgets are created; for payments they stay nullptr
    // for the life of the window.
    const bool receipt = which == MoneyBills::Settlement::Receipt;
    // No goods, no warehouse: lines come only from the party's open bills.
    for (QWidget *w : { static_cast<QWidget *>(TXMXZ), static_cast<QWidget *>(BitBtn1),
             static_cast<QWidget *>(SpeedButton7), static_cast<QWidget *>(m_warehouse),
             static_cast<QWidget *>(DBEdit1), static_cast<QWidget *>(YS) })
        w->hide();
    // Empties the captions of the hidden controls so they leave no stray labels in the frame.
    replaceLabelText(this, QStringLiteral("条码/编码："), QString());
    replaceLabelText(this, QStringLiteral("仓库："), QString());
    replaceLabelText(this, QStringLiteral("应付："), QString());
    // The DJLX column of the grid carries the "合计：" caption in the footer row.
    grid()->setFooter(QStringLiteral("DJLX"), DataGrid::Footer::Text, QStringLiteral("合计："));

    SS = new QLineEdit(this);
    SS->setObjectName(QStringLiteral("SS"));
    SS->setReadOnly(true);
    footerLayout()->addWidget(new QLabel(receipt ? QStringLiteral("实收：") : QStringLiteral("实付："), this));
    footerLayout()->addWidget(SS);
    if (receipt) {
        TYE = new QLineEdit(this);
        TYE->setObjectName(QStringLiteral("TYE"));
        TYE->setReadOnly(true);
        CheckBox3 = new QCheckBox(QStringLiteral("使用预存款抵扣欠款"), this);
        CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
        CS = new QLineEdit(this);
        CS->setObjectName(QStringLiteral("CS"));
        CS->setReadOnly(true);
        headerLayout()->addWidget(new QLabel(QStringLiteral("预存款："), this), 0, 4);
        headerLayout()->addWidget(TYE, 0, 5);
        footerLayout()->insertWidget(0, CheckBox3);
        footerLayout()->addWidget(new QLabel(QStringLiteral("预存抵扣："), this));
        footerLayout()->addWidget(CS);
        // Ticking or clearing the box recomputes the settlement at once, with or without the
        // stored-value deduction.
        connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
            MoneyBills::applySettlementTotal(*bill(), on);
        });
    }
    // For a payment window CheckBox3 is null, so the recompute is always made without deduction.
    connect(bill(), &BillModel::totalsChanged, this, [this] {
        // A bill as loaded keeps its stored amounts; only changed lines move them.
        if (bill()->isModified())
            MoneyBills::applySettlementTotal(*bill(), CheckBox3 && CheckBox3->isChecked());
    });
    // Header field names are compared case-insensitively; a party name change reloads the lines,
    // and an SS or CS change only repaints the amount boxes.
    connect(bill(), &BillModel::headerChanged, this, [this](const QString &field) {
        if (field.compare(descriptor().partyNameColumn, Qt::CaseInsensitive) == 0)
            partyChosen();
        else if (field.compare(QLatin1String("SS"), Qt::CaseInsensitive) == 0
            || field.compare(QLatin1String("CS"), Qt::CaseInsensitive) == 0)
            showAmounts();
    });
}

void SettlementWindow::partyChosen()
{
    // Typed, looked up or picked: the party's open bills become the lines.
    MoneyBills::loadOpenBills(*bill(), m_which, KHBM->text().trimmed());
    // Runs after the lines are loaded, so the balance matches the party that was just chosen.
    showBalance();
}

void SettlementWindow::showBalance()
{
    // Payment windows have no balance box, so there is nothing to show.
    if (!TYE)
        return;
    const QString code = KHBM->text().trimmed();
    // An empty code skips the query and leaves the box blank; otherwise ZHYE is read from the
    // customer row with that code.
    const QVariant zhye = code.isEmpty()
        ? QVariant()
        : Db::scalar(QStringLiteral("select ZHYE from BM_KH where BM = ?"), { code });
    TYE->setText(code.isEmpty() ? QString() : Decimal::fromVariant(zhye).toString(2));
}

void SettlementWindow::showAmounts()
{
    showText(SS, money2(bill()->header(QStringLiteral("SS"))));
    if (CS)
        showText(CS, money2(bill()->header(QStringLiteral("CS"))));
}

void SettlementWindow::afterLoad()
{
    if (CheckBox3) {
        // A stored receipt paid from the stored value shows the box ticked, so that editing
        // a line keeps the amount where it was.
        const QSignalBlocker block(CheckBox3);
        // The blocker stops toggled from running applySettlementTotal during the load, which would
        // otherwise recompute the amounts the bill was stored with.
        CheckBox3->setChecked(!bill()->headerDecimal(QStringLiteral("CS")).isZero());
    }
    showAmounts();
    showBalance();
}

void SettlementWindow::auditStateShown(bool audited)
{
    // Only the deduction box follows the audit state here.
    if (CheckBox3)
        CheckBox3->setEnabled(!audited);
}

void SettlementWindow::deleteBill()
{
    // An audited (confirmed) receipt cannot be deleted.
    if (bill()->isAudited()) {
        ShowMsg(QStringLiteral("当前单据已“收款确认”不能删除！"));
        return;
    }
    // An unsaved bill has no stored row, so nothing is deleted and no question is asked.
    if (bill()->id().isEmpty())
        return;
    // The question defaults to No, so closing the prompt keeps the bill.
    if (Ask(QStringLiteral("确定要删除当前单据吗？"), QStringLiteral("提示"), Prompt::YesNo,
            Prompt::Answer::No)
        != Prompt::Answer::Yes)
        return;
    BillWindow::deleteBill();
    // Refreshes the amount boxes from the header after the base deletion, and the balance box is
    // then cleared by hand.
    showAmounts();
    if (TYE)
        TYE->clear();
}

void SettlementWindow::printBill()
{
    // Only receipts require a customer name before printing; payments print without this check.
    if (m_which == MoneyBills::Settlement::Receipt && KHMC->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请输入客户姓名!"));
        return;
    }
    BillWindow::printBill();
}
