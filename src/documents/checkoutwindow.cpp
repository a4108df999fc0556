/*
 * A payment dialog opened over a sales bill. It shows the amount due, lets the cashier choose a
 * payment kind by radio button or function key, and keeps the change box current as amounts are
 * typed. Choosing a single kind puts the whole due amount into that kind's field and zero into the
 * others. OK (the button, F5 or keypad "/") hands the field texts to settleCheckout and passes the
 * result to the confirm callback once before closing. When a customer display is configured, paid,
 * change and total amounts are sent to it over a serial port, which the window opens itself only
 * for the DisplayModelPdLed8 model.
 */
#include "checkoutwindow.h"

#include "comport.h"
#include "customerdisplay.h"
#include "fieldexit.h"
#include "mdichild.h"
#include "prompt.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Every amount field starts at "0.00" and disabled; selectKind enables the chosen one.
QLineEdit *amountField(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(QStringLiteral("0.00"), parent);
    e->setObjectName(QLatin1String(name));
    e->setAlignment(Qt::AlignRight);
    e->setEnabled(false);
    return e;
}

// This is a lenient parse for the live change: text that is no number counts as 0, with no
// rounding and no sign check. settleCheckout refuses such text instead.
Decimal amount(const QString &text)
{
    const auto v = Decimal::parse(text.trimmed());
    return v ? *v : Decimal(0);
}

const QString zero = QStringLiteral("0.00");
} // namespace

CheckoutWindow::CheckoutWindow(const Decimal &due, const Decimal &storedValueBalance,
                               const Display &display, Confirm confirm, QWidget *bill)
    : QWidget(bill, Qt::Window)
    , m_due(due)
    , m_balance(storedValueBalance)
    , m_display(display)
    , m_portNumber(DisplayPortNumberOf(display.port))
    , m_confirm(std::move(confirm))
{
    setObjectName(QStringLiteral("XSDJZ"));
    setWindowTitle(QStringLiteral("付款"));
    setAttribute(Qt::WA_DeleteOnClose);

    // The due amount is shown bold at twice the point size.
    m_dueLabel = new QLabel(due.toString(2, Decimal::Rounding::HalfAwayFromZero), this);
    m_dueLabel->setObjectName(QStringLiteral("Label6"));
    QFont big = m_dueLabel->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    m_dueLabel->setFont(big);

    m_cash = amountField("Edit1", this);
    // Cash starts with the due text, so paying the exact amount needs no typing.
    m_cash->setText(m_dueLabel->text());
    // Cash takes digits and the point only (the barcode gun must not type into it).
    m_cash->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), m_cash));
    m_stored = amountField("Edit2", this);
    m_mobile = amountField("Edit3", this);
    m_scan = amountField("Edit4", this);
    m_debt = amountField("edit6", this);
    m_change = new QLineEdit(zero, this);
    m_change->setObjectName(QStringLiteral("Edit5"));
    m_change->setReadOnly(true);
    m_change->setAlignment(Qt::AlignRight);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("应付金额："), m_dueLabel);
    form->addRow(QStringLiteral("现金金额："), m_cash);
    form->addRow(QStringLiteral("充值金额："), m_stored);
    form->addRow(QStringLiteral("微信支付宝："), m_mobile);
    form->addRow(QStringLiteral("扫码支付："), m_scan);
    form->addRow(QStringLiteral("欠    款："), m_debt);
    form->addRow(QStringLiteral("找　　零："), m_change);

    auto *kinds = new QGroupBox(QStringLiteral("请选择支付方式"), this);
    auto *kindLayout = new QVBoxLayout(kinds);
    const struct
    {
        const char *name;
        const char *caption;
        Kind kind;
    } kindRows[] = {
        { "RadioButton1", "现金F1", Kind::Cash },
        { "RadioButton2", "充值F2", Kind::StoredValue },
        { "RadioButton3", "微信支付宝F3", Kind::Mobile },
        { "RadioButton4", "扫码F7", Kind::Scan },
        { "RadioButton6", "欠款F6", Kind::Debt },
        { "RadioButton5", "联合结账F8", Kind::Combined },
    };
    for (const auto &r : kindRows) {
        auto *b = new QRadioButton(QString::fromUtf8(r.caption), kinds);
        b->setObjectName(QLatin1String(r.name));
        kindLayout->addWidget(b);
        m_kinds[int(r.kind)] = b;
        const Kind kind = r.kind;
        connect(b, &QRadioButton::clicked, this, [this, kind] { selectKind(kind); });
    }
    // The combined-payment button stays hidden; only F8 reaches that kind.
    m_kinds[int(Kind::Combined)]->hide();

    auto *ok = new QPushButton(QStringLiteral("确　定 (/或F5)"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("退　出 (F4)"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);

    auto *top = new QHBoxLayout;
    top->addLayout(form, 2);
    top->addWidget(kinds, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { this->confirm(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);

    for (QLineEdit *f : { m_cash, m_stored, m_mobile, m_scan, m_debt }) {
        connect(f, &QLineEdit::textChanged, this, [this, f](const QString &text) {
            // The change is not recomputed when a field is set to "0.00" (selectKind does that to
            // the other fields and then computes once itself), nor when cash is emptied while
            // typing.
            if (text != zero && !(f == m_cash && text.isEmpty()))
                updateChange();
            // Typed cash goes to the display as the paid amount; a change in stored value sends
            // the cash text again.
            if (f == m_cash && text != zero)
                showOnDisplay(DisplayPaid, text);
            else if (f == m_stored)
                showOnDisplay(DisplayPaid, m_cash->text());
        });
        f->installEventFilter(this);
        // Leaving a field rewrites it with two decimals, so "12.5" becomes "12.50". Leaving cash
        // also sends the current change to the display.
        connect(f, &QLineEdit::editingFinished, this, [this, f] {
            f->setText(checkoutAmountText(f->text()));
            if (f == m_cash)
                showOnDisplay(DisplayChange, m_change->text());
        });
    }
    EnterMovesFocus(this);
}

CheckoutWindow::~CheckoutWindow()
{
    // The display's port is let go only when this window opened it; the sales bill keeps its own.
    if (m_ownsPort)
        com_rest();
}

void CheckoutWindow::closeEvent(QCloseEvent *event)
{
    // closed is emitted only for an accepted close.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

void CheckoutWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The port is opened at 2400 baud only for the DisplayModelPdLed8 model with a port number
    // above zero, and only when the shared port is not already open. A failure is reported and
    // leaves m_ownsPort false.
    if (m_display.model == QLatin1String(DisplayModelPdLed8) && m_portNumber > 0
        && !SharedComPort().isOpen()) {
        if (com_init(m_portNumber, 2400))
            m_ownsPort = true;
        else
            ShowMsg(QStringLiteral("串口打开失败，请检查是否有别的程序占用！"));
    }
    // Choosing cash at 50 ms sends the paid amount to the display, so the total is sent later, at
    // 100 ms, to be what the display shows last.
    QTimer::singleShot(50, this, [this] { selectKind(Kind::Cash); });
    QTimer::singleShot(100, this, [this] {
        showOnDisplay(DisplayTotal, m_due.toString(2, Decimal::Rounding::HalfAwayFromZero));
    });
}

QLineEdit *CheckoutWindow::fieldOf(Kind kind) const
{
    switch (kind) {
    case Kind::Cash:
        return m_cash;
    case Kind::StoredValue:
        return m_stored;
    case Kind::Mobile:
        return m_mobile;
    case Kind::Scan:
        return m_scan;
    case Kind::Debt:
        return m_debt;
    // Combined has no single field, so nullptr is returned.
    case Kind::Combined:
        break;
    }
    return nullptr;
}

void CheckoutWindow::selectKind(Kind kind)
{
    m_kinds[int(kind)]->setChecked(true);
    QLineEdit *chosen = fieldOf(kind);
    for (QLineEdit *f : { m_cash, m_stored, m_mobile, m_scan, m_debt }) {
        if (kind == Kind::Combined) {
            // Every field keeps its amount and none can be typed into.
            f->setEnabled(false);
            continue;
        }
        // For a single kind, only its field can be typed into. For example, with 88.00 due, F3
        // puts 88.00 into mobile and "0.00" everywhere else.
        f->setEnabled(f == chosen);
        f->setText(f == chosen ? m_due.toString(2, Decimal::Rounding::HalfAwayFromZero) : zero);
    }
    // With Combined nothing gets the focus, and the fields keep their amounts.
    if (chosen) {
        chosen->setFocus();
        chosen->selectAll();
    }
    updateChange();
}

CheckoutTexts CheckoutWindow::texts() const
{
    return { m_cash->text(), m_stored->text(), m_mobile->text(), m_scan->text(), m_debt->text() };
}

void CheckoutWindow::updateChange()
{
    const CheckoutTexts t = texts();
    CheckoutPayment p { amount(t.cash), amount(t.storedValue), amount(t.mobile), amount(t.scan),
        amount(t.debt) };
    m_change->setText(p.change(m_due).toString(2, Decimal::Rounding::HalfAwayFromZero));
}

void CheckoutWindow::showOnDisplay(int type, const QString &amountText)
{
    // Nothing is sent without a display model or a port number above zero. Text that is no number
    // goes out as 0.
    if (m_display.model.isEmpty() || m_portNumber <= 0)
        return;
    const auto v = Decimal::parse(amountText.trimmed());
    ShowOnCustomerDisplay(m_display.model, m_portNumber, type, v ? v->toDouble() : 0.0);
}

bool CheckoutWindow::confirm()
{
    // After a successful confirm, later calls do nothing and return false.
    if (m_confirmed)
        return false;
    QString error;
    const auto result = settleCheckout(texts(), m_due, m_balance, &error);
    if (!result) {
        ShowMsg(error);
        return false;
    }
    // settleCheckout rounds each field before adding them up, so this change can differ from the
    // live one by that rounding.
    m_change->setText(result->change.toString(2, Decimal::Rounding::HalfAwayFromZero));
    // Once only: a second OK (a double key press) must not audit again.
    m_confirmed = true;
    // The callback may be empty; the window then just closes.
    if (m_confirm)
        m_confirm(*result);
    close();
    return true;
}

void CheckoutWindow::keyPressEvent(QKeyEvent *event)
{
    // A "/" from the keypad confirms, while a "/" from the main keyboard falls through to QWidget.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_F5:
        confirm();
        return;
    case Qt::Key_Slash:
        if (keypad) {
            confirm();
            return;
        }
        break;
    case Qt::Key_F4:
        close();
        return;
    case Qt::Key_F1:
        selectKind(Kind::Cash);
        return;
    case Qt::Key_F2:
        selectKind(Kind::StoredValue);
        return;
    case Qt::Key_F3:
        selectKind(Kind::Mobile);
        return;
    case Qt::Key_F6:
        selectKind(Kind::Debt);
        return;
    case Qt::Key_F7:
        selectKind(Kind::Scan);
        return;
    case Qt::Key_F8:
        selectKind(Kind::Combined);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

bool CheckoutWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The keypad's "/" confirms from any field; a field would otherwise take it as text.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Slash && (key->modifiers() & Qt::KeypadModifier)) {
            confirm();
            // The key is consumed, so the field never receives the "/".
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
