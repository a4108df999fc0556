/*
 * The income and the expense record share this window, built on MoneyRecordWindow's form with an
 * item field, a "..." chooser button and an amount field. The expense flag picks the descriptor,
 * the field names and the kind of items offered. showRecord copies the bill's XM and JE headers
 * into the widgets, and takeRecord writes them back. checkBeforeSave refuses a missing item or an
 * amount that does not parse.
 */
#include "incomeexpensewindow.h"

#include "itempicker.h"
#include "moneybills.h"
#include "prompt.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

IncomeExpenseWindow::IncomeExpenseWindow(bool expense, QWidget *parent)
    : MoneyRecordWindow(MoneyBills::incomeExpenseDescriptor(expense), parent)
    , m_expense(expense)
{
    // Field names follow the bill kind, ZCD_ for expense and SRD_ for income. Item text is capped
    // at 50 characters.
    m_item = line(expense ? "ZCD_XM" : "SRD_XM");
    m_item->setMaxLength(50);
    xmxz = new QToolButton(this);
    xmxz->setObjectName(QStringLiteral("xmxz"));
    xmxz->setText(QStringLiteral("..."));
    m_amount = line(expense ? "ZCD_JE" : "SRD_JE");
    QGridLayout *f = formLayout();
    f->addWidget(new QLabel(QStringLiteral("项目："), this), 1, 0);
    auto *item = new QHBoxLayout;
    item->addWidget(m_item);
    item->addWidget(xmxz);
    f->addLayout(item, 1, 1, 1, 3);
    f->addWidget(new QLabel(QStringLiteral("金额："), this), 2, 0);
    f->addWidget(m_amount, 2, 1);
    f->addWidget(new QLabel(QStringLiteral("元"), this), 2, 2);
    connect(xmxz, &QToolButton::clicked, this, &IncomeExpenseWindow::chooseItem);
    connect(m_amount, &QLineEdit::textChanged, this, &IncomeExpenseWindow::showAmountColour);
    resize(550, 325);
}

void IncomeExpenseWindow::chooseItem()
{
    // With no chooser installed, nothing is chosen. A chosen name replaces the item text and then
    // touched() is called.
    const auto chosen = ItemPicker::chooser() ? ItemPicker::chooser()(this, m_expense)
                                              : std::nullopt;
    if (chosen) {
        m_item->setText(*chosen);
        touched();
    }
}

void IncomeExpenseWindow::showAmountColour()
{
    // Only an amount that parses and is negative turns red. Empty or unparsable text keeps the
    // default colour.
    const auto v = Decimal::parse(m_amount->text());
    m_amount->setStyleSheet(v && v->isNegative() ? QStringLiteral("color: red;") : QString());
}

void IncomeExpenseWindow::showRecord()
{
    // The amount is shown only for a stored record (not new and with an id) whose JE is not NULL.
    // A new record shows an empty amount field.
    const bool stored = !m_bill->isNewBill() && !m_bill->id().isEmpty();
    m_item->setText(m_bill->header(QStringLiteral("XM")).toString());
    const QVariant je = m_bill->header(QStringLiteral("JE"));
    m_amount->setText(stored && !je.isNull() ? Decimal::fromVariant(je).toString() : QString());
}

void IncomeExpenseWindow::takeRecord()
{
    m_bill->setHeader(QStringLiteral("XM"), m_item->text());
    // Text that does not parse, empty text included, is stored as 0.
    const auto v = Decimal::parse(m_amount->text());
    m_bill->setHeader(QStringLiteral("JE"), v ? v->toVariant() : QVariant(0));
}

bool IncomeExpenseWindow::checkBeforeSave()
{
    if (m_item->text().trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请输入项目名称!"), QStringLiteral("提示"), Prompt::Icon::Information);
        return false;
    }
    // An empty amount passes here and is then saved as 0. Only non-empty text that fails to parse
    // is refused.
    if (!m_amount->text().trimmed().isEmpty() && !Decimal::parse(m_amount->text())) {
        ShowMsg(QStringLiteral("请输入正确的金额！"));
        m_amount->setFocus();
        return false;
    }
    return true;
}
