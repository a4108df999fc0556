/*
 * Gives the purchase return its paid field "实收：" and defines ReturnPaidField, which ties one
 * header column of a bill to a line edit. The field stays off until the user first focuses it.
 * After that, each edit writes the column and recomputes QK, while header changes made elsewhere
 * are shown back in the edit. Two flags keep these directions apart: m_showing stops a shown value
 * from counting as typed, and m_typing stops the field's own write from echoing into the text
 * being typed.
 */
#include "purchasereturnwindow.h"

#include "moneyposting.h"
#include "returnandstockrules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

// ---- Paid field -------------------------------------------------------------------------------

ReturnPaidField::ReturnPaidField(
    BillModel *bill, const QString &column, QLineEdit *edit, QLineEdit *total)
    : QObject(edit)
    , m_bill(bill)
    , m_column(column)
    , m_edit(edit)
    , m_total(total)
{
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textChanged, this, &ReturnPaidField::changed);
    connect(bill, &BillModel::headerChanged, this, [this](const QString &field) {
        // Skipped while typing, so the 2-decimal form of the stored value never replaces what the
        // user is still entering.
        if (!m_typing && field.compare(m_column, Qt::CaseInsensitive) == 0)
            showStored();
    });
}

bool ReturnPaidField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        entered();
    return QObject::eventFilter(watched, event);
}

void ReturnPaidField::showStored()
{
    m_showing = true;
    const QVariant paid = m_bill->header(m_column);
    m_edit->setText(paid.isNull() ? QString() : Decimal::fromVariant(paid).toString(2));
    m_showing = false;
}

void ReturnPaidField::entered()
{
    if (m_bill->isAudited())
        return;
    m_switch = true;
    if (m_edit->text().isEmpty()) {
        const QString total = m_total->text();
        m_edit->setText(total.isEmpty() ? QStringLiteral("0") : total);
    }
}

void ReturnPaidField::changed(const QString &text)
{
    if (m_showing || !m_switch)
        return;
    const auto paid = Decimal::parse(text);
    const bool empty = text.trimmed().isEmpty() || !paid;
    m_typing = true;
    // The paid column is written first, because QK below is computed from this entry.
    m_bill->setHeader(m_column, empty ? QVariant() : paid->toVariant());
    m_typing = false;
    // An empty or unparsable entry passes nullopt as the paid amount, so QK is computed from ZJE
    // and HK without a payment.
    m_bill->setHeader(QStringLiteral("QK"),
        MoneyPosting::openAmount(m_bill->headerDecimal(QStringLiteral("ZJE")),
            empty ? std::nullopt : paid, m_bill->headerDecimal(QStringLiteral("HK")))
            .toVariant());
}

void replaceLabelText(QWidget *window, const QString &from, const QString &to)
{
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (l->text() != from)
            continue;
        // Only labels whose text matches exactly are touched, and an empty `to` hides them instead
        // of leaving a blank label.
        if (to.isEmpty())
            l->hide();
        else
            l->setText(to);
    }
}

// ---- Window -----------------------------------------------------------------------------------

PurchaseReturnWindow::PurchaseReturnWindow(QWidget *parent)
    : BillWindow(PurchaseReturn::descriptor(), parent)
{
    // No quick new goods here: returned goods come out of stock.
    SpeedButton7->hide();
    replaceLabelText(this, QStringLiteral("应付："), QStringLiteral("应收："));
    auto *ss = new QLineEdit(this);
    ss->setObjectName(QStringLiteral("ss"));
    // "实收：" stands between the total and the open amount.
    const int at = footerLayout()->indexOf(WF) - 1;
    footerLayout()->insertWidget(at, new QLabel(QStringLiteral("实收："), this));
    footerLayout()->insertWidget(at + 1, ss);
    ss->installEventFilter(this);
    // Bound to header column SS, with YS as the total that an empty field takes on first entry.
    m_paid = new ReturnPaidField(m_bill, QStringLiteral("SS"), ss, YS);
}

void PurchaseReturnWindow::afterNewBill()
{
    m_paid->reset();
}

void PurchaseReturnWindow::afterLoad()
{
    m_paid->showStored();
}

void PurchaseReturnWindow::auditStateShown(bool audited)
{
    m_paid->edit()->setEnabled(!audited);
}
