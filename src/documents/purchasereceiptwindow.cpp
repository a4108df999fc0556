/*
 * Adds the purchase receipt's paid field SF, an import of opening stock and the F12 audit key to
 * the bill frame. SF stays passive until the user first enters it. Entering it switches it on and
 * fills an empty field from the total. Only after that do its edits reach the header SF and the
 * totals. Loading a bill shows the stored SF under a guard, and an audited bill disables both SF
 * and the import.
 */
#include "purchasereceiptwindow.h"

#include "database.h"
#include "purchasereceiptrules.h"
#include "textroutines.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>

PurchaseReceiptWindow::PurchaseReceiptWindow(QWidget *parent)
    : BillWindow(PurchaseReceipt::descriptor(), parent)
{
    SF = new QLineEdit(this);
    SF->setObjectName(QStringLiteral("SF"));
    // "实付：" stands before the open amount.
    footerLayout()->insertWidget(
        footerLayout()->count() - 3, new QLabel(QStringLiteral("实付："), this));
    // The label raised the count by one, so SF lands right after it. Example: with n widgets, the
    // label goes to n-3 and SF to n-2, both ahead of the last three widgets.
    footerLayout()->insertWidget(footerLayout()->count() - 3, SF);
    Button1 = new QPushButton(QStringLiteral("导入期初库存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    footerLayout()->insertWidget(0, Button1);
    SF->installEventFilter(this);
    connect(SF, &QLineEdit::textChanged, this, &PurchaseReceiptWindow::paidChanged);
    connect(Button1, &QPushButton::clicked, this, &PurchaseReceiptWindow::importOpeningStock);
    installEventFilter(this);
    // Every child that exists now also gets the filter, so F12 reaches the audit whichever widget
    // has focus.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool PurchaseReceiptWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F12
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        if (BitBtn_sh->isEnabled())
            audit();
        // F12 is consumed even when the audit button is disabled, so it never reaches the focused
        // widget.
        return true;
    }
    if (watched == SF && event->type() == QEvent::FocusIn)
        paidFieldEntered();
    return BillWindow::eventFilter(watched, event);
}

void PurchaseReceiptWindow::afterNewBill()
{
    m_paidSwitch = false;
}

void PurchaseReceiptWindow::afterLoad()
{
    // Without this guard, the setText below would run paidChanged and write the shown value back
    // into the header.
    m_settingPaid = true;
    const QVariant paid = bill()->header(QStringLiteral("SF"));
    SF->setText(paid.isNull() ? QString() : Decimal::fromVariant(paid).toString(2));
    m_settingPaid = false;
}

void PurchaseReceiptWindow::auditStateShown(bool audited)
{
    SF->setEnabled(!audited);
    // Lines imported into an audited receipt would not match what it posted.
    Button1->setEnabled(!audited);
}

void PurchaseReceiptWindow::paidFieldEntered()
{
    if (bill()->isAudited())
        return;
    m_paidSwitch = true;
    if (SF->text().isEmpty()) {
        const QString total = YS->text();
        // Setting the text runs paidChanged with the switch already on, so the total is written
        // into the header SF at once.
        SF->setText(total.isEmpty() ? QStringLiteral("0") : total);
    }
}

void PurchaseReceiptWindow::paidChanged(const QString &text)
{
    if (m_settingPaid || !m_paidSwitch)
        return;
    const auto paid = Decimal::parse(text);
    bill()->setHeader(
        QStringLiteral("SF"), text.trimmed().isEmpty() || !paid ? QVariant() : paid->toVariant());
    bill()->recomputeTotals();
}

void PurchaseReceiptWindow::importOpeningStock()
{
    if (bill()->isAudited())
        return;
    // The goods row itself fills the line: a code that other codes contain needs no choice.
    QSqlQuery q = Db::query(QStringLiteral("select BM,MC,TXM,XH,DW,SCCJ,JJ,LSJ,TDZ,TJF,QCKC "
                                           "from BM_SP where QCKC <> 0 order by BM"));
    while (q.next()) {
        const QSqlRecord goods = q.record();
        const int row = bill()->appendLine();
        bill()->setLineValue(row, QStringLiteral("ID"), bill()->id());
        bill()->setLineValue(row, QStringLiteral("DJXH"), bill()->nextLineNumber());
        bill()->setLineValue(row, QStringLiteral("SPBM"), goods.value(QStringLiteral("BM")));
        bill()->fillLine(row, goods);
        // SL is set after fillLine, so the opening stock QCKC is the quantity that stands on the
        // line.
        bill()->setLineValue(row, QStringLiteral("SL"), goods.value(QStringLiteral("QCKC")));
    }
    bill()->postLine();
}
