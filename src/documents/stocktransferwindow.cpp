/*
 * Builds the stock transfer bill window: the frame's warehouse becomes the out warehouse, and an
 * in-warehouse combobox is added and filled from BM_CK. When the user picks an entry, its code and
 * name are written to the DRCKBM and DRCKMC headers. m_warehouseMessage is what checkBeforeSave
 * shows when either warehouse is missing; the audit button and printing append '!' to it around
 * the base call and then restore it. m_showing stops afterLoad's own selection from being written
 * back to the bill.
 */
#include "stocktransferwindow.h"

#include "database.h"
#include "prompt.h"
#include "purchasereturnwindow.h"
#include "returnandstockrules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>

StockTransferWindow::StockTransferWindow(QWidget *parent)
    : BillWindow(StockTransfer::descriptor(), parent)
    , m_warehouseMessage(StockTransfer::chooseBothWarehouses)
{
    SpeedButton7->hide();
    // The amount is stored with the bill but not shown.
    YS->hide();
    replaceLabelText(this, QStringLiteral("应付："), QString());
    replaceLabelText(this, QStringLiteral("供货商："), QString());
    replaceLabelText(this, QStringLiteral("仓库："), QStringLiteral("调出仓库："));

    DRCKedit = new QComboBox(this);
    DRCKedit->setObjectName(QStringLiteral("DRCKedit"));
    DRCKMC = new QLineEdit(this);
    DRCKMC->setObjectName(QStringLiteral("DRCKMC"));
    DRCKMC->setReadOnly(true);
    // Puts the in warehouse on a new row below the existing header rows, in columns 4 to 6.
    const int row = headerLayout()->rowCount();
    headerLayout()->addWidget(new QLabel(QStringLiteral("调入仓库："), this), row, 4);
    headerLayout()->addWidget(DRCKedit, row, 5);
    headerLayout()->addWidget(DRCKMC, row, 6);
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC from BM_CK order by BM"));
    while (q.next()) {
        // Each item shows "code  name", keeps the code as its data (Qt::UserRole) and the name
        // under Qt::UserRole + 1.
        DRCKedit->addItem(q.value(0).toString() + QStringLiteral("  ") + q.value(1).toString(),
            q.value(0).toString());
        DRCKedit->setItemData(DRCKedit->count() - 1, q.value(1), Qt::UserRole + 1);
    }
    // Starts with no selection; index -1 also makes inWarehouseChosen ignore the change.
    DRCKedit->setCurrentIndex(-1);
    connect(
        DRCKedit, &QComboBox::currentIndexChanged, this, &StockTransferWindow::inWarehouseChosen);
    DRCKedit->installEventFilter(this);

    // The audit names the warehouses as the print does.
    disconnect(BitBtn_sh, &QPushButton::clicked, this, &BillWindow::audit);
    connect(BitBtn_sh, &QPushButton::clicked, this, [this] {
        // Any save check reached from the audit sees the '!' text; the plain text is restored once
        // audit() returns.
        m_warehouseMessage = StockTransfer::chooseBothWarehouses + QLatin1Char('!');
        audit();
        m_warehouseMessage = StockTransfer::chooseBothWarehouses;
    });
}

void StockTransferWindow::inWarehouseChosen()
{
    // Ignores selections made by afterLoad, changes on an audited bill and a cleared selection, so
    // only a user pick writes the headers.
    if (m_showing || bill()->isAudited() || DRCKedit->currentIndex() < 0)
        return;
    bill()->setHeader(QStringLiteral("DRCKBM"), DRCKedit->currentData());
    bill()->setHeader(QStringLiteral("DRCKMC"), DRCKedit->currentData(Qt::UserRole + 1));
    DRCKMC->setText(DRCKedit->currentData(Qt::UserRole + 1).toString());
}

void StockTransferWindow::afterLoad()
{
    m_showing = true;
    // MatchFixedString compares the stored code case-insensitively; a code that is not in the list
    // gives index -1 and clears the box.
    DRCKedit->setCurrentIndex(DRCKedit->findData(
        bill()->header(QStringLiteral("DRCKBM")).toString(), Qt::UserRole, Qt::MatchFixedString));
    DRCKMC->setText(bill()->header(QStringLiteral("DRCKMC")).toString());
    m_showing = false;
}

void StockTransferWindow::auditStateShown(bool audited)
{
    // The in warehouse stays free of right "16".
    DRCKedit->setEnabled(!audited);
}

bool StockTransferWindow::checkBeforeSave()
{
    // Both the out warehouse (CKBM) and the in warehouse (DRCKBM) must be set before saving.
    if (bill()->header(QStringLiteral("CKBM")).toString().isEmpty()
        || bill()->header(QStringLiteral("DRCKBM")).toString().isEmpty()) {
        ShowMsg(m_warehouseMessage, QStringLiteral("提示"), Prompt::Icon::Information);
        return false;
    }
    return true;
}

void StockTransferWindow::printBill()
{
    m_warehouseMessage = StockTransfer::chooseBothWarehouses + QLatin1Char('!');
    BillWindow::printBill();
    m_warehouseMessage = StockTransfer::chooseBothWarehouses;
}
