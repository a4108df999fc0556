/*
 * Runs the sales return window on the customer bill frame. The constructor adds a disabled
 * price-level box, a paid-amount field, a points box, a hidden margin box, a weighing button and a
 * row of key hints. It wires header changes to those boxes and installs the window as the key
 * filter of every child. The shared LineContext holds the window discount and the walk-in flag,
 * which are set again on a new bill, on a load and whenever a customer is taken, and the
 * descriptor's callbacks read them from there. Customer picking goes through
 * SalesReturnLookups::current(), so a test can swap the picker.
 */
#include "salesreturnwindow.h"

#include "database.h"
#include "datagrid.h"
#include "prompt.h"
#include "purchasereturnwindow.h"
#include "salesreturnrules.h"
#include "session.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>

namespace {
// Code of the walk-in customer, compared against KHBM on load and while the name is edited.
const QString walkIn = Sales::walkInCustomer;
} // namespace

// A function-local static, built on the first call and returned by reference, so assigning
// pickCustomer changes every later pick. By default it opens the customer picker with the tag
// "TXTD".
SalesReturnLookups &SalesReturnLookups::current()
{
    static SalesReturnLookups l { [](QWidget *parent, const QString &warehouse,
                                      const QString &filter) {
        return CustomerSupplierPickers::pickCustomer(
            parent, QStringLiteral("TXTD"), warehouse, filter);
    } };
    return l;
}

// Creates one fresh context per window.
Sales::LineContextPtr SalesReturnWindow::makeContext()
{
    return std::make_shared<Sales::LineContext>();
}

// Delegates so that one context pointer reaches both the descriptor's callbacks and the frame's
// m_ctx; two separate contexts would leave discount changes unseen by line filling.
SalesReturnWindow::SalesReturnWindow(QWidget *parent)
    : SalesReturnWindow(makeContext(), parent)
{
}

SalesReturnWindow::SalesReturnWindow(const Sales::LineContextPtr &context, QWidget *parent)
    : CustomerBillWindow(
        SalesReturn::descriptor(context, currentSession ? currentSession->UserRights : QString()),
        context, Parts { QStringLiteral("XTD"), true, true, false }, parent)
{
    SpeedButton7->hide();
    replaceLabelText(this, QStringLiteral("应付："), QStringLiteral("应收："));
    // Prices never depend on the level here; the box only shows the customer's.
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(Sales::priceLevelNames());
    ComboBox1->setEnabled(false);
    // Below the memo, where the sales bill shows its price level too.
    headerLayout()->addWidget(new QLabel(QStringLiteral("价格："), this), 3, 4);
    headerLayout()->addWidget(ComboBox1, 3, 5);

    auto *ss = new QLineEdit(this);
    ss->setObjectName(QStringLiteral("SS"));
    // The label and edit go in just before the widget that precedes WF. Example: with WF at index
    // 5 the label goes to 4 and the edit to 5, pushing WF to 7. If WF were not in the footer,
    // indexOf would give -1 and a negative index makes QBoxLayout append.
    const int at = footerLayout()->indexOf(WF) - 1;
    footerLayout()->insertWidget(at, new QLabel(QStringLiteral("实付："), this));
    footerLayout()->insertWidget(at + 1, ss);
    m_paid = new ReturnPaidField(m_bill, QStringLiteral("SF"), ss, YS);
    JF = new QLineEdit(this);
    JF->setObjectName(QStringLiteral("JF"));
    JF->setReadOnly(true);
    zml = new QLineEdit(this);
    zml->setObjectName(QStringLiteral("zml"));
    zml->hide();
    Button4 = new QPushButton(QStringLiteral("串口称重"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    footerLayout()->insertWidget(0, Button4);
    footerLayout()->addWidget(new QLabel(QStringLiteral("积分："), this));
    footerLayout()->addWidget(JF);
    footerLayout()->addWidget(zml);
    auto *hints = new QLabel(QStringLiteral("选择客户：F2  结  账：/或F5  新  增：F1  "
                                            "快捷选择：F3或Home  弹出钱箱：F6  商品明细：End  "
                                            "删除行：Delete"),
        this);
    hints->setObjectName(QStringLiteral("KeyHints"));
    hints->setWordWrap(true);
    // Placed on a new row below the header's last one, spanning every column.
    headerLayout()->addWidget(
        hints, headerLayout()->rowCount(), 0, 1, headerLayout()->columnCount());
    connect(Button4, &QPushButton::clicked, this, &SalesReturnWindow::weighLine);

    // The walk-in customer's name is typed.
    connect(KHMC, &QLineEdit::textEdited, this, [this](const QString &name) {
        if (bill()->header(QStringLiteral("KHBM")).toString() == walkIn)
            bill()->setHeader(QStringLiteral("KHMC"), name);
    });
    // Keeps the points and margin boxes in step with their header values.
    connect(m_bill, &BillModel::headerChanged, this, &SalesReturnWindow::showHeader);
    // Sales::recalculateLine calls this when a discount is typed on goods that may not be
    // discounted, after it has put ZK back to 1.
    m_ctx->discountRefused
        = [] { ShowMsg(SalesReturn::noDiscount, QStringLiteral("提示："), Prompt::Icon::Warning); };

    readCompanyTerms();
    // An empty record makes customerDiscount fall back to the company discount, or to 1 when that
    // is blank too.
    m_ctx->windowDiscount = Sales::customerDiscount(QSqlRecord(), m_companyDiscount);

    // Only widgets that exist at this point get the filter.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    installEventFilter(this);
}

void SalesReturnWindow::showHeader(const QString &field)
{
    // Only JF and ZML are shown here; other header fields are ignored.
    if (field.compare(QLatin1String("JF"), Qt::CaseInsensitive) == 0)
        JF->setText(bill()->headerDecimal(QStringLiteral("JF")).toString());
    else if (field.compare(QLatin1String("ZML"), Qt::CaseInsensitive) == 0)
        zml->setText(bill()->headerDecimal(QStringLiteral("ZML")).toString());
}

// ---- New and load -----------------------------------------------------------------------------

void SalesReturnWindow::afterNewBill()
{
    m_paid->reset();
}

void SalesReturnWindow::newBill()
{
    // The base new bill may fill KHBM with the company's default customer.
    BillWindow::newBill();
    // The company's default customer, looked up as if typed.
    if (!KHBM->text().isEmpty())
        findCustomer(false);
    // Cleared so that the default customer's lookup does not count as an unsaved change.
    bill()->setModified(false);
}

void SalesReturnWindow::afterLoad()
{
    m_paid->showStored();
    showHeader(QStringLiteral("JF"));
    showHeader(QStringLiteral("ZML"));
    const QString code = bill()->header(QStringLiteral("KHBM")).toString();
    // The walk-in flag zeroes the bill's points through Sales::billPoints and decides whether the
    // name box can be typed in.
    m_ctx->walkIn = code == walkIn;
    KHMC->setReadOnly(!m_ctx->walkIn);
    // The loaded customer's discount serves the lines added now.
    QSqlQuery q = Db::query(QStringLiteral("select * from BM_KH where BM = ?"), { code });
    m_ctx->windowDiscount
        = Sales::customerDiscount(q.next() ? q.record() : QSqlRecord(), m_companyDiscount);
}

void SalesReturnWindow::auditStateShown(bool audited)
{
    // An audited bill can't be paid, weighed or renamed here.
    m_paid->edit()->setEnabled(!audited);
    Button4->setEnabled(!audited);
    KHMC->setEnabled(!audited);
}

// ---- Customer ---------------------------------------------------------------------------------

std::optional<QString> SalesReturnWindow::pickCustomerCode(
    const QString &warehouse, const QString &filter)
{
    // An empty function acts as a picker that returned nothing.
    if (!SalesReturnLookups::current().pickCustomer)
        return std::nullopt;
    const auto picked = SalesReturnLookups::current().pickCustomer(this, warehouse, filter);
    return picked ? std::optional<QString>(picked->code) : std::nullopt;
}

void SalesReturnWindow::takeCustomer(const QSqlRecord &customer)
{
    // Lines already on the bill keep their discount; new ones take this customer's.
    m_ctx->windowDiscount = Sales::customerDiscount(customer, m_companyDiscount);
    showChosenCustomer(customer, ComboBox1);
    if (bill()->lineCount() > 0) {
        // Points follow the customer (none for the walk-in one); the paid amount stays.
        const bool modified = bill()->isModified();
        bill()->setModified(false);
        bill()->recomputeTotals();
        bill()->setModified(modified);
    }
}

void SalesReturnWindow::partyCodeLeft()
{
    // Leaving the code field looks it up loosely.
    if (customerCodeToLookUp())
        findCustomer(false);
}

// A cancelled picker leaves the customer as it was; otherwise the returned code is looked up
// again.
void SalesReturnWindow::choosePartyWithPicker()
{
    const auto picked = pickCustomerByButton();
    if (!picked)
        return;
    KHBM->setText(*picked);
    findCustomer(true);
}

// ---- Goods ------------------------------------------------------------------------------------

void SalesReturnWindow::fillGoods(const QString &text, int mode)
{
    // The entry box matches any part; a code typed into a line must match whole.
    BillWindow::fillGoods(mode == 2 ? QLatin1Char('%') + text + QLatin1Char('%') : text, mode);
}

// ---- Keys -------------------------------------------------------------------------------------

bool SalesReturnWindow::keyPressed(QKeyEvent *k)
{
    // Shared keys come first; combinations with Ctrl or Alt are left to the default handling.
    if (sharedKeyPressed(k))
        return true;
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (k->key()) {
    case Qt::Key_F3:
    case Qt::Key_Home:
        // The key is consumed even when the target is disabled.
        if (TXMXZ->isEnabled())
            TXMXZ->setFocus();
        return true;
    case Qt::Key_F5:
        // F5 audits only while the audit button is enabled, and is consumed either way.
        if (BitBtn_sh->isEnabled())
            audit();
        return true;
    default:
        return false;
    }
}

bool SalesReturnWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on this window or one of its descendants are checked; every other event
    // goes to the base filter.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && (watched == this || isAncestorOf(static_cast<QWidget *>(watched)))
        && keyPressed(static_cast<QKeyEvent *>(event)))
        return true;
    return BillWindow::eventFilter(watched, event);
}
