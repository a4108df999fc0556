/*
 * Turns the customer bill window into a sales bill. It adds account fields, a price-level choice,
 * sale/deposit/pick-up modes, a deposits grid, points buttons and a checkout button, and keeps the
 * shared line context m_ctx in step with them. Customer look-ups reprice the lines, goods entry
 * handles weighed barcodes, packages and deposits, and F-keys reach keyPressed through an event
 * filter on every child. Checkout saves the bill and opens a modal CheckoutWindow that holds the
 * bill. Its result goes to confirmPayment, which writes the payment into the header and posts the
 * audit, and afterPosting then runs the drawer, print and new-bill switches. Pickers come from
 * SalesLookups::current(), so they can be swapped for every caller.
 */
#include "salesbillwindow.h"

#include "actions.h"
#include "addmemberdialog.h"
#include "cashdrawer.h"
#include "checkoutwindow.h"
#include "clock.h"
#include "columnlayout.h"
#include "comport.h"
#include "customerdisplay.h"
#include "database.h"
#include "datagrid.h"
#include "goodspicturewindow.h"
#include "inifile.h"
#include "printformats.h"
#include "prompt.h"
#include "session.h"
#include "settings_rules.h"
#include "sqlresultmodel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>

namespace {

// Caption shared by the goods warnings in this file.
const QString goodsCaption = QStringLiteral("提示：");

// A switch of the sales bill's settings, with the default the settings window shows for a
// missing key.
bool switchOn(const char *key)
{
    // False when there is no session; otherwise whatever SettingsRules reports for the key in the
    // session's ini.
    return currentSession && SettingsRules::xsdSwitch(currentSession->ini(), QLatin1String(key));
}

bool hasDisplay()
{
    // True only for the two named display models; any other model, or no session, means nothing is
    // sent to a customer display.
    return currentSession
        && (currentSession->DisplayModel == QLatin1String(DisplayModelPdLed8)
            || currentSession->DisplayModel == QLatin1String(DisplayModelIc851));
}

QString rightsText()
{
    // Empty text without a session.
    if (!currentSession)
        return {};
    // Read again from the employee table on each call; when the scalar comes back invalid, the
    // session's UserRights are used instead.
    const QVariant q = Db::scalar(
        QStringLiteral("select QXQT from BM_YG where BM = ?"), { currentSession->CurrentUserCode });
    return q.isValid() ? q.toString() : currentSession->UserRights;
}

QString amountText(const QVariant &v)
{
    // A null amount counts as 0, so an empty account column shows as "0.00" rather than failing to
    // convert.
    return Decimal::fromVariant(v.isNull() ? QVariant(0) : v).toString(2);
}

} // namespace

// ---- Look-ups ---------------------------------------------------------------------------------

SalesLookups SalesLookups::programWindows()
{
    // Each look-up is a std::function; callers test it for emptiness before calling, so a blank
    // entry turns the feature off.
    SalesLookups l;
    l.pickCustomer = [](QWidget *parent, const QString &warehouse, const QString &filter) {
        return CustomerSupplierPickers::pickCustomer(
            parent, QStringLiteral("TXSD"), warehouse, filter);
    };
    l.pickStockGoods = [](QWidget *parent, const QString &warehouse) {
        return ::pickStockGoods(parent, warehouse);
    };
    l.addMember = [](QWidget *parent, std::function<void(const QString &)> added) {
        // One dialog is shared: it is created on the parent's top-level window the first time and
        // reused after that.
        AddMemberDialog *d = AddMemberDialog::instance();
        if (!d)
            d = AddMemberDialog::createInstance(parent->window());
        d->addMember(parent, added);
    };
    return l;
}

SalesLookups &SalesLookups::current()
{
    // Built once on first use and returned by non-const reference, so an assignment here changes
    // the look-ups for every later caller.
    static SalesLookups l = programWindows();
    return l;
}

// ---- Window -----------------------------------------------------------------------------------

SalesBillWindow::SalesBillWindow(QWidget *parent)
    : SalesBillWindow(std::make_shared<Sales::LineContext>(), parent)
{
}

// The descriptor is built with the rights text known at construction time. The UI must exist
// before applyRights, which disables and hides widgets, and before the headerChanged connection,
// whose handler writes into JF, DBEdit3 and DBEdit2.
SalesBillWindow::SalesBillWindow(Sales::LineContextPtr context, QWidget *parent)
    : CustomerBillWindow(Sales::descriptor(context, rightsText()), context,
        Parts { QStringLiteral("XSD"), false, false, true }, parent)
{
    // Called through the line context whenever a discount is refused on goods that may not be
    // discounted.
    m_ctx->discountRefused = [] {
        ShowMsg(QStringLiteral("该商品不允许打折！"), goodsCaption, Prompt::Icon::Warning);
    };
    buildSalesUi();
    applyRights();
    ApplyColumnLayout(grid(), QStringLiteral("XSD"));
    m_receiptLayout = TextReceiptLayout::read(TextReceiptLayout::defaultPath());
    connect(bill(), &BillModel::headerChanged, this, &SalesBillWindow::headerShown);
}

SalesBillWindow::~SalesBillWindow()
{
    // Closes the port only if showEvent opened it; a port opened by someone else is left alone.
    if (m_displayPortOwned)
        com_rest();
}

// Adds sales widgets to the base window's header grid, outer vertical layout and footer. It relies
// on TXMXZ's parent being a direct item of the outer QVBoxLayout, and it must run before any
// widget that should receive the key filter is created elsewhere.
void SalesBillWindow::buildSalesUi()
{
    BitBtn_sh->hide(); // audited by the checkout
    QGridLayout *h = headerLayout();
    auto addEdit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setEnabled(false);
        return e;
    };
    // Display-only fields: created disabled, and filled from the customer's account or the header.
    E_zhye = addEdit("E_zhye");
    E_zhqk = addEdit("E_zhqk");
    E_zhye->setText(QStringLiteral("0.00"));
    E_zhqk->setText(QStringLiteral("0.00"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(Sales::priceLevelNames());
    TTJKH = new QPushButton(QStringLiteral("添加新客户"), this);
    TTJKH->setObjectName(QStringLiteral("TTJKH"));
    DBEdit3 = addEdit("DBEdit3");
    // Row 3 of the header grid holds the account and price widgets; column 6 holds the
    // add-customer button and the time field.
    h->addWidget(new QLabel(QStringLiteral("账户余额："), this), 3, 0);
    h->addWidget(E_zhye, 3, 1);
    h->addWidget(new QLabel(QStringLiteral("账户欠款："), this), 3, 2);
    h->addWidget(E_zhqk, 3, 3);
    h->addWidget(new QLabel(QStringLiteral("价格："), this), 3, 4);
    h->addWidget(ComboBox1, 3, 5);
    h->addWidget(TTJKH, 1, 6);
    h->addWidget(DBEdit3, 2, 6);

    auto *modes = new QWidget(this);
    auto *ml = new QHBoxLayout(modes);
    ml->setContentsMargins(0, 0, 0, 0);
    RadioButton1 = new QRadioButton(QStringLiteral("销售"), modes);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("寄存"), modes);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton3 = new QRadioButton(QStringLiteral("提取"), modes);
    RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
    RadioButton1->setChecked(true);
    TXXZ = new QComboBox(modes);
    TXXZ->setObjectName(QStringLiteral("TXXZ"));
    DBEdit2 = addEdit("DBEdit2");
    Button4 = new QPushButton(QStringLiteral("串口称重"), modes);
    Button4->setObjectName(QStringLiteral("Button4"));
    TJEML = new QPushButton(QStringLiteral("抹零（F10）"), modes);
    TJEML->setObjectName(QStringLiteral("TJEML"));
    for (QWidget *w : { static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2),
             static_cast<QWidget *>(RadioButton3) })
        ml->addWidget(w);
    ml->addWidget(new QLabel(QStringLiteral("套系选择"), modes));
    ml->addWidget(TXXZ);
    ml->addWidget(DBEdit2);
    ml->addWidget(Button4);
    ml->addWidget(TJEML);
    ml->addStretch();
    auto *hints = new QLabel(QStringLiteral("选择客户：F2  快捷选择：F3或Home  弹出钱箱：F6  "
                                            "结  账：/或F5  新  增：F1  删除行：Delete  "
                                            "修改金额：F12  修改折扣：F11"),
        this);
    hints->setWordWrap(true);
    // Above the entry panel.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    // The modes row is inserted at the entry panel's index, which pushes the panel down one. If
    // the panel sat at 2, modes take 2, the panel moves to 3, and the deposits grid at entryAt + 2
    // = 4 lands right below the panel.
    const int entryAt = outer->indexOf(TXMXZ->parentWidget());
    outer->insertWidget(entryAt, modes);

    // Holds the customer's open deposits for pick-up mode; every row is loaded at once, and the
    // source table is named for the model.
    m_deposits = new SqlResultModel(this);
    m_deposits->setLoadAll(true);
    m_deposits->setSourceTables({ QStringLiteral("JCD_ZB") });
    DBGridEh2 = new DataGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setDataSet(m_deposits);
    DBGridEh2->hide();
    outer->insertWidget(entryAt + 2, DBGridEh2);
    // The lines stay in sight whatever size the window is given.
    grid()->setMinimumHeight(220);
    DBGridEh2->setMinimumHeight(120);
    // The key hints go directly under the lines grid.
    outer->insertWidget(outer->indexOf(grid()) + 1, hints);

    JF = addEdit("JF");
    Button1 = new QPushButton(QStringLiteral("双倍积分"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消双倍"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("结　账 (/或F5)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setEnabled(false);
    BitBtn3 = new QPushButton(QStringLiteral("打印设置"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    // The customer owes the total.
    for (QLabel *l : findChildren<QLabel *>()) {
        if (l->text() == QStringLiteral("应付："))
            l->setText(QStringLiteral("应收："));
    }
    QHBoxLayout *f = footerLayout();
    f->insertWidget(0, BitBtn3);
    f->insertWidget(1, new QLabel(QStringLiteral("本单积分:"), this));
    f->insertWidget(2, JF);
    f->insertWidget(3, Button1);
    f->insertWidget(4, Button2);
    f->addWidget(BitBtn2);

    // A cleared combo reports -1, which maps to price level 0.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
        [this](int i) { m_ctx->priceLevel = qMax(0, i); });
    connect(TTJKH, &QPushButton::clicked, this, &SalesBillWindow::addMember);
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { setMode(Sales::Mode::Sale); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { setMode(Sales::Mode::Deposit); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { setMode(Sales::Mode::PickUp); });
    // activated fires only on a user's choice, so clear() and setCurrentIndex(-1) in fillPackages
    // never add package lines.
    connect(TXXZ, &QComboBox::activated, this, [this](int i) { choosePackage(TXXZ->itemText(i)); });
    connect(Button4, &QPushButton::clicked, this, &SalesBillWindow::weighLine);
    connect(TJEML, &QPushButton::clicked, this, &SalesBillWindow::roundOff);
    connect(Button1, &QPushButton::clicked, this, &SalesBillWindow::doublePoints);
    connect(Button2, &QPushButton::clicked, this, &SalesBillWindow::halvePoints);
    connect(BitBtn2, &QPushButton::clicked, this, &SalesBillWindow::checkout);
    connect(
        BitBtn3, &QPushButton::clicked, this, [] { Actions::dispatch(QStringLiteral("CD_XTSZ")); });
    // The grid may show a proxy, so the view row is mapped to the model row before indexing
    // m_deposits.
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this,
        [this](const QModelIndex &i) { takeDeposit(DBGridEh2->dataSet()->mapToSource(i).row()); });
    // A double click on a line with goods shows the goods' picture.
    connect(grid(), &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        // Mapped back to the bill's own line row for the same reason.
        const int row = grid()->dataSet()->mapToSource(i).row();
        const QString goods = bill()->line(row, QStringLiteral("SPBM")).toString();
        if (!goods.isEmpty())
            m_preview = GoodsPictureWindow::preview(goods, this);
    });
    // Only user edits are copied to the header; programmatic setText does not fire textEdited.
    connect(KHMC, &QLineEdit::textEdited, this,
        [this](const QString &t) { bill()->setHeader(QStringLiteral("KHMC"), t); });
    // A pick-up line keeps the deposit it was taken from, whatever is typed into its note.
    connect(bill()->lines(), &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) {
            // Only a pick-up from a deposit marks its lines; every other change passes at once.
            if (m_pickupDeposit.isEmpty() || mode() != Sales::Mode::PickUp)
                return;
            // Changes whose column range does not cover BZ are ignored.
            const int bz = bill()->lines()->fieldIndex(QStringLiteral("BZ"));
            if (bz < from.column() || bz > to.column())
                return;
            // setData here emits dataChanged again; on that second pass BZ already equals
            // m_pickupDeposit, so no write happens and the recursion stops.
            for (int r = from.row(); r <= to.row(); ++r) {
                if (!bill()->line(r, QStringLiteral("SPBM")).toString().isEmpty()
                    && bill()->line(r, QStringLiteral("BZ")).toString() != m_pickupDeposit)
                    bill()->lines()->setData(bill()->lines()->index(r, bz), m_pickupDeposit);
            }
        });
    // Only widgets that exist now get the filter; widgets created later send their keys to
    // keyPressed only through ancestors that also see them.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    installEventFilter(this);
}

// Rights are read again at this point rather than taken from the constructor. The codes are passed
// unchanged to Session::rightsGrant. TJFJE is always hidden, while JJ and ML are hidden only when
// code "10" is not granted.
void SalesBillWindow::applyRights()
{
    const QString rights = rightsText();
    auto has = [&rights](const char *code) {
        return Session::rightsGrant(rights, QString::fromLatin1(code));
    };
    if (auto *print = findChild<QToolButton *>(QStringLiteral("SpeedButton6")))
        print->setEnabled(has("17"));
    Edit_id->setReadOnly(!has("18"));
    grid()->setColumnVisible(QStringLiteral("TJFJE"), false);
    if (!has("10")) {
        grid()->setColumnVisible(QStringLiteral("JJ"), false);
        grid()->setColumnVisible(QStringLiteral("ML"), false);
    }
}

// The company terms are read again on every show, so a window kept open between uses picks up
// changed values.
void SalesBillWindow::showEvent(QShowEvent *event)
{
    BillWindow::showEvent(event);
    readCompanyTerms();
    // The display is used whenever the settings name one; the PD-LED8 listens on the port
    // opened here, which the checkout shares and leaves open.
    if (hasDisplay() && currentSession->DisplayModel == QLatin1String(DisplayModelPdLed8)
        && !SharedComPort().isOpen()) {
        // Opened at 2400 baud only when the shared port is closed. m_displayPortOwned is set only
        // on success, so the destructor closes the port only if it was opened here; on failure
        // just a message is shown.
        if (com_init(DisplayPortNumberOf(currentSession->DisplayPort), 2400))
            m_displayPortOwned = true;
        else
            ShowMsg(QStringLiteral("串口打开失败，请检查是否有别的程序占用！"));
    }
}

Sales::Mode SalesBillWindow::mode() const
{
    // The mode lives in the header field MS, so it is saved and reloaded with the bill.
    return Sales::modeOf(bill()->header(QStringLiteral("MS")));
}

// ---- New and load -----------------------------------------------------------------------------

void SalesBillWindow::closePreview()
{
    // m_preview is checked before use because the preview window can be closed by the user at any
    // time.
    if (m_preview && m_preview->isVisible())
        m_preview->close();
}

void SalesBillWindow::afterNewBill()
{
    // Every fresh bill starts as a plain sale.
    setMode(Sales::Mode::Sale);
}

// Does nothing while the checkout holds the bill. Company terms are read before the base reset,
// and the customer is looked up only when the reset left a code. Packages are refilled, and focus
// goes to the customer code or the goods entry depending on the KH_SK switch.
void SalesBillWindow::newBill()
{
    if (isHeld())
        return;
    closePreview();
    // The company's values as they are now: a new bill starts from its default customer.
    readCompanyTerms();
    BillWindow::newBill();
    if (!KHBM->text().trimmed().isEmpty())
        findCustomer(m_exactLookup);
    fillPackages();
    if (bill()->isNewBill()) {
        if (switchOn("KH_SK"))
            KHBM->setFocus();
        else
            TXMXZ->setFocus();
    }
    // Cleared last, so the default customer, mode and time written during setup do not count as
    // user edits.
    bill()->setModified(false);
}

void SalesBillWindow::afterLoad()
{
    // New bills get the current time as hh:mm, for example "09:05".
    if (bill()->isNewBill())
        bill()->setHeader(QStringLiteral("SJ"), Clock::now().toString(QStringLiteral("hh:mm")));
    m_pickupDeposit.clear();
    // checkBeforeSave stamps the deposit ID into each goods line's BZ, so on reload the first
    // line's BZ recovers the deposit of a pick-up bill.
    if (mode() == Sales::Mode::PickUp && bill()->lineCount() > 0)
        m_pickupDeposit = bill()->line(0, QStringLiteral("BZ")).toString();
    // Re-applies the radio button, the entry panel versus deposits-grid visibility, and the
    // deposit list for the loaded mode.
    setMode(mode());
    DBEdit3->setText(bill()->header(QStringLiteral("SJ")).toString());
    DBEdit2->setText(bill()->header(QStringLiteral("TXMC")).toString());
    const QString code = bill()->header(QStringLiteral("KHBM")).toString();
    // Only the walk-in customer code allows a typed customer name, and only while the bill is not
    // audited.
    m_ctx->walkIn = code == Sales::walkInCustomer;
    KHMC->setReadOnly(!m_ctx->walkIn || bill()->isAudited());
    JF->setText(Decimal::fromVariant(bill()->header(QStringLiteral("JF"))).toString());
}

// Called with the audit state. Checkout needs an unaudited bill with at least one line and a due
// amount shown in YS; the other editing controls follow the audit flag alone.
void SalesBillWindow::auditStateShown(bool audited)
{
    BitBtn2->setEnabled(!audited && bill()->lineCount() > 0 && !YS->text().isEmpty());
    TTJKH->setEnabled(!audited);
    TJEML->setEnabled(!audited);
    TXXZ->setEnabled(!audited);
    for (QRadioButton *b : { RadioButton1, RadioButton2, RadioButton3 })
        b->setEnabled(!audited);
    Button4->setEnabled(!audited);
    // Also refreshes the window discount, which is updated only while the bill is not audited.
    showCustomerAccount();
}

// Slot for headerChanged; field names are compared without case.
void SalesBillWindow::headerShown(const QString &field)
{
    auto is = [&field](QLatin1String name) {
        return field.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (is(QLatin1String("JF"))) {
        const QVariant v = bill()->header(field);
        showText(JF, v.isNull() ? QString() : Decimal::fromVariant(v).toString());
        // The points buttons are turned on once a non-zero point value is shown; nothing here
        // turns them off again.
        if (!JF->text().isEmpty() && JF->text() != QLatin1String("0")) {
            Button1->setEnabled(true);
            Button2->setEnabled(true);
        }
    } else if (is(QLatin1String("SJ"))) {
        showText(DBEdit3, bill()->header(field).toString());
    } else if (is(QLatin1String("TXMC"))) {
        showText(DBEdit2, bill()->header(field).toString());
    }
}

void SalesBillWindow::showTotals()
{
    // Nothing to pay before the first line.
    BitBtn2->setEnabled(!YS->text().isEmpty() && bill()->lineCount() > 0 && !bill()->isAudited());
    // The total is pushed to the customer display on every refresh when a supported model is set.
    if (hasDisplay())
        ShowOnCustomerDisplay(
            DisplayTotal, bill()->headerDecimal(QStringLiteral("ZJE")).toDouble());
}

// Lists package names in code order, skipping repeated names. No entry is selected afterwards, so
// choosing any entry, even the first, fires activated.
void SalesBillWindow::fillPackages()
{
    TXXZ->clear();
    QSqlQuery q = Db::query(QStringLiteral("select MC from BM_TXLB order by BM"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (TXXZ->findText(name) < 0)
            TXXZ->addItem(name);
    }
    TXXZ->setCurrentIndex(-1);
}

// ---- Customer ---------------------------------------------------------------------------------

std::optional<QString> SalesBillWindow::pickCustomerCode(
    const QString &warehouse, const QString &filter)
{
    // Returns nullopt both when no picker is installed and when the picker is cancelled.
    if (!SalesLookups::current().pickCustomer)
        return std::nullopt;
    const auto picked = SalesLookups::current().pickCustomer(this, warehouse, filter);
    return picked ? std::optional<QString>(picked->code) : std::nullopt;
}

// Shows the customer and price level, then the account and window discount. In pick-up mode the
// deposits are reloaded for the new customer, and existing lines are retotalled with the new
// discount.
void SalesBillWindow::takeCustomer(const QSqlRecord &customer)
{
    showChosenCustomer(customer, ComboBox1);
    showCustomerAccount();
    if (mode() == Sales::Mode::PickUp)
        refreshDepositList();
    if (bill()->lineCount() > 0)
        bill()->recomputeTotals();
}

void SalesBillWindow::showCustomerAccount()
{
    // A customer code with no row shows zero balance and debt and leaves the window discount as it
    // was.
    QSqlQuery q = Db::query(QStringLiteral("select ZK, ZHQK, ZHYE from BM_KH where BM = ?"),
        { bill()->header(QStringLiteral("KHBM")) });
    if (!q.next()) {
        E_zhqk->setText(QStringLiteral("0.00"));
        E_zhye->setText(QStringLiteral("0.00"));
        return;
    }
    if (!bill()->isAudited())
        m_ctx->windowDiscount = Sales::customerDiscount(q.record(), m_companyDiscount);
    E_zhqk->setText(amountText(q.value(1)));
    E_zhye->setText(amountText(q.value(2)));
}

void SalesBillWindow::choosePartyWithPicker()
{
    // A code chosen in the picker is looked up exactly, and every discountable line is set to the
    // customer's discount.
    const auto picked = pickCustomerByButton();
    if (!picked)
        return;
    m_exactLookup = true;
    KHBM->setText(*picked);
    if (findCustomer(true))
        repriceLines(Repricing::Set);
}

void SalesBillWindow::partyCodeLeft()
{
    // A typed code is looked up loosely and only lowers discounts. With a customer discount of 90,
    // a line at 95 becomes 90, but a line at 85 stays at 85; Repricing::Set would make both 90.
    if (!customerCodeToLookUp())
        return;
    m_exactLookup = false;
    if (findCustomer(false))
        repriceLines(Repricing::Lower);
}

void SalesBillWindow::repriceLines(Repricing rule)
{
    // Audited bills are never repriced.
    if (bill()->isAudited())
        return;
    const QString column = Sales::priceColumn(m_ctx->priceLevel);
    const Decimal discount = m_ctx->windowDiscount;
    for (int r = 0; r < bill()->lineCount(); ++r) {
        const QString goods = bill()->line(r, QStringLiteral("SPBM")).toString();
        if (goods.isEmpty())
            continue;
        // The column name comes from Sales::priceColumn for the current price level and is placed
        // in the SQL text. Goods with no row keep their old ZQDJ.
        QSqlQuery q
            = Db::query(QStringLiteral("select %1 from BM_SP where BM = ?").arg(column), { goods });
        if (q.next())
            bill()->setLineValue(r, QStringLiteral("ZQDJ"), q.value(0));
        // Goods that may not be discounted keep their full price under either rule.
        if (!Sales::mayDiscount(bill()->line(r, QStringLiteral("TDZ"))))
            continue;
        if (rule == Repricing::Set || bill()->lineDecimal(r, QStringLiteral("ZK")) > discount)
            bill()->setLineDecimal(r, QStringLiteral("ZK"), discount);
    }
    // Posted once after all lines, not after each line.
    bill()->postLine();
}

void SalesBillWindow::addMember()
{
    if (bill()->isAudited() || !SalesLookups::current().addMember)
        return;
    // The dialog calls back later, so the window is tracked with QPointer and the audit state is
    // checked again before the code is used.
    QPointer<SalesBillWindow> self(this);
    SalesLookups::current().addMember(this, [self](const QString &code) {
        if (!self || self->bill()->isAudited())
            return;
        self->KHBM->setText(code);
        self->findCustomer(self->m_exactLookup);
    });
}

// ---- Goods ------------------------------------------------------------------------------------

void SalesBillWindow::fillGoods(const QString &text, int mode)
{
    std::optional<WeighedBarcode> weighed;
    QString search = text;
    if (mode == 2 && currentSession) {
        const ScaleBarcodeLayout layout = ScaleBarcodeLayout::read(currentSession->ini());
        if (!text.isEmpty() && layout.matches(text)) {
            QString error;
            weighed = parseWeighedBarcode(layout, text, &error);
            if (!weighed) {
                ShowMsg(error, goodsCaption, Prompt::Icon::Warning);
                return;
            }
            search = weighed->code;
        } else {
            m_ctx->containedSearch = true;
        }
    }
    // Reset so that a row number afterwards can only come from this fill.
    m_ctx->lastFilledRow = -1;
    BillWindow::fillGoods(search, mode);
    m_ctx->containedSearch = false;
    const int row = m_ctx->lastFilledRow;
    if (row < 0 || !weighed)
        return;
    QString error;
    // If the weighed values cannot be applied, the line just filled is removed so that no
    // half-filled line remains.
    if (!Sales::applyWeighedBarcode(*bill(), row, *weighed, &error)) {
        bill()->removeLine(row);
        ShowMsg(error, goodsCaption, Prompt::Icon::Warning);
        return;
    }
    bill()->postLine();
}

void SalesBillWindow::showGoodsPicker()
{
    // Needs an installed picker, an unaudited bill and a chosen warehouse. The picked goods fill
    // the current line, or a new line when none is current, and ZQYJ is taken from the picked LSJ.
    if (bill()->isAudited() || !SalesLookups::current().pickStockGoods)
        return;
    const QString warehouse = bill()->header(QStringLiteral("CKBM")).toString();
    if (warehouse.isEmpty()) {
        ShowMsg(QStringLiteral("请先选择仓库！"), goodsCaption, Prompt::Icon::Warning);
        return;
    }
    const auto picked = SalesLookups::current().pickStockGoods(this, warehouse);
    if (!picked || picked->code().isEmpty())
        return;
    int row = currentLine();
    if (row < 0)
        row = bill()->appendLine();
    fillCurrentFromRecord(row, picked->row);
    bill()->setLineValue(row, QStringLiteral("ZQYJ"), picked->value(QStringLiteral("LSJ")));
    bill()->postLine();
}

void SalesBillWindow::choosePackage(const QString &name)
{
    // Each package item is appended as a new line and filled by its code in mode 1. SL and DJ are
    // written only when the fill reports that same row; otherwise the line is left as the fill
    // left it.
    if (bill()->isAudited() || name.isEmpty())
        return;
    QSqlQuery p = Db::query(QStringLiteral("select BM from BM_TXLB where MC = ?"), { name });
    if (!p.next())
        return;
    // TXMC is set before the lines are added, so headerShown shows the package name even if no
    // item fills.
    bill()->setHeader(QStringLiteral("TXMC"), name);
    QSqlQuery items = Db::query(
        QStringLiteral("select BM, SL, DJ from BM_TX where LB = ? order by ID"), { p.value(0) });
    while (items.next()) {
        const int row = bill()->appendLine();
        setCurrentLine(row);
        m_ctx->lastFilledRow = -1;
        BillWindow::fillGoods(items.value(0).toString(), 1);
        if (m_ctx->lastFilledRow != row)
            continue;
        bill()->setLineValue(row, QStringLiteral("SL"), items.value(1));
        bill()->setLineValue(row, QStringLiteral("DJ"), items.value(2));
        bill()->postLine();
    }
}

// ---- Modes and deposits -----------------------------------------------------------------------

void SalesBillWindow::setMode(Sales::Mode mode)
{
    // The radio button is checked even when the mode is unchanged, which keeps it right after a
    // load.
    QRadioButton *button = mode == Sales::Mode::Deposit ? RadioButton2
        : mode == Sales::Mode::PickUp                   ? RadioButton3
                                                        : RadioButton1;
    button->setChecked(true);
    // MS is written only when the mode changes or is still null. A new bill keeps its earlier
    // modified flag, while a loaded bill is marked modified by a mode change.
    if (this->mode() != mode || bill()->header(QStringLiteral("MS")).isNull()) {
        const bool modified = bill()->isModified();
        bill()->setHeader(QStringLiteral("MS"), int(mode));
        bill()->setModified(modified || !bill()->isNewBill());
    }
    const bool pickUp = mode == Sales::Mode::PickUp;
    // Pick-up mode swaps the goods entry panel for the deposits grid; any other mode empties the
    // deposit list.
    TXMXZ->parentWidget()->setVisible(!pickUp);
    DBGridEh2->setVisible(pickUp);
    if (pickUp)
        refreshDepositList();
    else
        m_deposits->clear();
}

void SalesBillWindow::refreshDepositList()
{
    // Lists only deposits with a remaining quantity for the header's customer, oldest first. The
    // titles below pair with the fields by position, so both lists must stay in the same order.
    m_deposits->setQuery(QStringLiteral("select SPBM, SPMC, JCSL, TQSL, SYSL, ID, RQ, KHBM, KHMC "
                                        "from JCD_ZB where SYSL > 0 and KHBM = ? order by RQ, ID"),
        { bill()->header(QStringLiteral("KHBM")) });
    const QStringList titles
        = { QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("寄存数量"),
              QStringLiteral("提取数量"), QStringLiteral("剩余数量"), QStringLiteral("单号"),
              QStringLiteral("日期"), QStringLiteral("客户编码"), QStringLiteral("客户名称") };
    const QStringList fields
        = { QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("JCSL"),
              QStringLiteral("TQSL"), QStringLiteral("SYSL"), QStringLiteral("ID"),
              QStringLiteral("RQ"), QStringLiteral("KHBM"), QStringLiteral("KHMC") };
    for (int i = 0; i < fields.size(); ++i)
        DBGridEh2->setColumnTitle(fields.at(i), titles.at(i));
}

// depositRow is a row of m_deposits, already mapped from the view. The current line is reused only
// when it has no goods; otherwise a new line is appended.
void SalesBillWindow::takeDeposit(int depositRow)
{
    if (bill()->isAudited() || depositRow < 0 || depositRow >= m_deposits->rowCount())
        return;
    const QString goods
        = m_deposits->value(depositRow, m_deposits->fieldIndex(QStringLiteral("SPBM"))).toString();
    const QString deposit
        = m_deposits->value(depositRow, m_deposits->fieldIndex(QStringLiteral("ID"))).toString();
    int row = currentLine();
    if (row < 0 || !bill()->line(row, QStringLiteral("SPBM")).toString().isEmpty())
        row = bill()->appendLine();
    setCurrentLine(row);
    m_ctx->lastFilledRow = -1;
    BillWindow::fillGoods(goods, 1);
    // If the fill did not land on this row, no deposit is recorded.
    if (m_ctx->lastFilledRow != row)
        return;
    // The taken goods cost nothing, and the deposit ID goes into BZ, where the dataChanged handler
    // keeps it.
    m_pickupDeposit = deposit;
    bill()->setLineValue(row, QStringLiteral("BZ"), deposit);
    bill()->setLineDecimal(row, QStringLiteral("DJ"), Decimal(0));
    bill()->postLine();
}

bool SalesBillWindow::checkBeforeSave()
{
    const Sales::Mode m = mode();
    // Deposit and pick-up bills may carry only one line. For example, a deposit bill with two
    // lines is refused with a message, and nothing is saved.
    if (m != Sales::Mode::Sale && bill()->lineCount() >= 2) {
        ShowMsg(m == Sales::Mode::Deposit ? QStringLiteral("寄存商品时一张单据只能有一个商品！")
                                          : QStringLiteral("提取商品时一张单据只能有一个商品！"));
        return false;
    }
    // MS is written again so the saved header always matches the mode, even if it was never set.
    bill()->setHeader(QStringLiteral("MS"), int(m));
    if (m == Sales::Mode::PickUp && !m_pickupDeposit.isEmpty()) {
        for (int r = 0; r < bill()->lineCount(); ++r) {
            if (!bill()->line(r, QStringLiteral("SPBM")).toString().isEmpty())
                bill()->setLineValue(r, QStringLiteral("BZ"), m_pickupDeposit);
        }
    }
    return true;
}

// ---- Rounding-off, points ---------------------------------------------------------------------

void SalesBillWindow::roundOff()
{
    if (bill()->isAudited() || !TJEML->isEnabled())
        return;
    // Looks for the last line that has goods; trailing empty lines are skipped.
    int last = bill()->lineCount() - 1;
    while (last >= 0 && bill()->line(last, QStringLiteral("SPBM")).toString().isEmpty())
        --last;
    if (last < 0) {
        ShowMsg(QStringLiteral("请先选择商品！"));
        return;
    }
    bool ok = false;
    const QString text
        = Prompt::instance()
              .text(QString(), QStringLiteral("请输入抹零金额"), QStringLiteral("0"), &ok)
              .trimmed();
    if (!ok)
        return;
    // The amount must parse, be non-negative and not exceed the last line's JE. For example, JE
    // 12.30 and input 0.30 give JE 12.00, and the note records the text as typed; input 13 is
    // refused.
    const auto amount = Decimal::parse(text);
    const Decimal lineAmount = bill()->lineDecimal(last, QStringLiteral("JE"));
    if (!amount || amount->isNegative() || *amount > lineAmount) {
        ShowMsg(QStringLiteral("抹零金额须为不大于最后一行金额（%1）的非负数！")
                    .arg(lineAmount.toString(2)),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    bill()->setLineDecimal(last, QStringLiteral("JE"), lineAmount - *amount);
    bill()->setLineValue(last, QStringLiteral("BZ"), QString(QStringLiteral("本单抹零") + text));
    bill()->postLine();
    // The bill is saved and its number reloaded straight after the round-off.
    if (checkAndSave())
        loadNumber();
}

void SalesBillWindow::doublePoints()
{
    // Multiplies the header points by two each time it is pressed, with no limit.
    bill()->setHeader(QStringLiteral("JF"),
        (bill()->headerDecimal(QStringLiteral("JF")) * Decimal(2)).toVariant());
}

void SalesBillWindow::halvePoints()
{
    // Halves to two places, rounding half away from zero: 5.25 becomes 2.625, then 2.63, so
    // doubling again gives 5.26, not 5.25.
    bill()->setHeader(QStringLiteral("JF"),
        bill()
            ->headerDecimal(QStringLiteral("JF"))
            .divided(Decimal(2), 2, Decimal::Rounding::HalfAwayFromZero)
            .toVariant());
}

// ---- Checkout and after the audit -------------------------------------------------------------

void SalesBillWindow::checkout()
{
    // Ignored while the button is off, after the audit, or while a checkout window is already
    // showing.
    if (!BitBtn2->isEnabled() || bill()->isAudited() || (m_checkout && m_checkout->isVisible()))
        return;
    // The bill is saved before paying, so the stored total can be compared with the lines.
    if (!checkAndSave())
        return;
    QString error;
    // When the stored total disagrees with the lines, the amount returned is shown in YS and the
    // checkout does not open.
    if (const auto lines = Sales::storedTotalMismatch(bill()->id(), &error)) {
        bill()->postLine();
        YS->setText(lines->toString(2));
        ShowMsg(QStringLiteral("本单总价出错，请重开此单！"));
        return;
    }
    // An account balance that cannot be parsed is passed on as 0.
    const auto balance = Decimal::parse(E_zhye->text());
    CheckoutWindow::Display display;
    if (hasDisplay()) {
        display.model = currentSession->DisplayModel;
        display.port = currentSession->DisplayPort;
    }
    QPointer<SalesBillWindow> self(this);
    const Decimal due = bill()->headerDecimal(QStringLiteral("ZJE"));
    // The callback holds a QPointer, so a result that arrives after the window is destroyed is
    // dropped.
    m_checkout = new CheckoutWindow(
        due, balance ? *balance : Decimal(0), display,
        [self](const CheckoutResult &result) {
            if (self)
                self->confirmPayment(result);
        },
        this);
    // Paid is what the checkout shows: the bill waits for it, and it stays above the bill.
    m_ctx->checkoutDue = due;
    // The window is window-modal and holds the bill, which blocks newBill and the bill's keys.
    // Closing it clears checkoutDue and releases the hold.
    m_checkout->setWindowModality(Qt::WindowModal);
    holdFor(m_checkout);
    connect(m_checkout, &CheckoutWindow::closed, this, [this] {
        m_ctx->checkoutDue.reset();
        release();
    });
    m_checkout->adjustSize();
    // Sized first, then centred on this window's frame.
    QRect r = m_checkout->frameGeometry();
    r.moveCenter(window()->frameGeometry().center());
    m_checkout->move(r.topLeft());
    m_checkout->show();
}

void SalesBillWindow::confirmPayment(const CheckoutResult &result)
{
    // The bill is worked on again by the audit and what follows it; the amount stays checked.
    release();
    closePreview();
    // A bill audited in the meantime is not paid twice.
    if (bill()->isAudited())
        return;
    const CheckoutPayment &p = result.payment;
    // Each payment part goes to its own header field, along with change, debt and cash kept,
    // before the audit is posted.
    bill()->setHeader(QStringLiteral("SS"), p.cash.toVariant());
    bill()->setHeader(QStringLiteral("SS_CZ"), p.storedValue.toVariant());
    bill()->setHeader(QStringLiteral("SS_SK"), p.mobile.toVariant());
    bill()->setHeader(QStringLiteral("SS_DJQ"), p.scan.toVariant());
    bill()->setHeader(QStringLiteral("ZL"), result.change.toVariant());
    bill()->setHeader(QStringLiteral("QK"), p.debt.toVariant());
    bill()->setHeader(QStringLiteral("SK"), result.cashKept.toVariant());
    post(Posting::Action::Audit);
}

// Runs after each posting whatever the action. The ini is reloaded first so the switches read
// current values, and the order is fixed: drawer, then print, then new bill.
void SalesBillWindow::afterPosting(Posting::Action action)
{
    Q_UNUSED(action);
    if (mode() == Sales::Mode::PickUp)
        refreshDepositList();
    if (currentSession)
        currentSession->ini().reload();
    if (switchOn("tcqx"))
        OpenStoredCashDrawer(true);
    if (switchOn("skdy"))
        printBill();
    if (switchOn("zdkd"))
        newBill();
}

// ---- Printing ---------------------------------------------------------------------------------

void SalesBillWindow::printBill()
{
    if (currentSession)
        currentSession->ini().reload();
    if (switchOn("dyqx") && !bill()->isAudited()) {
        ShowMsg(QStringLiteral("本单据未审核，不能打印！"));
        return;
    }
    if (!checkAndSave())
        return;
    const auto data = reportData();
    if (!data) {
        ShowMsg(QStringLiteral("打印失败！"));
        return;
    }
    const bool direct = PrintSteps::directPrintSetting();
    bool printed = false;
    // With gdxp on, a text receipt is printed and counts as printed. Otherwise the report print
    // counts as printed only when direct printing is set, since a preview may be closed without
    // printing.
    if (switchOn("gdxp")) {
        if (!printReceipt())
            return;
        printed = true;
    } else {
        if (!PrintSteps::printBill(descriptor().printKey, *data, this, false))
            return;
        printed = direct;
    }
    const bool extraCopies = switchOn("dyld1") || switchOn("dyld2");
    // Extra copies are always attempted; they count as printed only when a copy switch is on, they
    // succeed and direct printing is set.
    const bool extraOk = PrintSteps::printExtraCopies(*data, this);
    printed = printed || (extraCopies && extraOk && PrintSteps::directPrintSetting());
    // A preview closed without printing printed nothing.
    if (printed)
        ShowMsg(QStringLiteral("打印成功"));
}

// Snapshot of the header and every line for the text receipt; the current line is clamped to 0
// when none is selected.
TextReceiptBill SalesBillWindow::receiptBill() const
{
    TextReceiptBill r;
    r.id = bill()->id();
    r.now = Clock::now();
    r.czybm = currentSession ? currentSession->CurrentUserCode : QString();
    r.khbm = bill()->header(QStringLiteral("KHBM")).toString();
    r.khmc = bill()->header(QStringLiteral("KHMC")).toString();
    r.zje = bill()->headerDecimal(QStringLiteral("ZJE"));
    r.ss = bill()->headerDecimal(QStringLiteral("SS"));
    r.qk = bill()->headerDecimal(QStringLiteral("QK"));
    r.jf = JF->text();
    for (int i = 0; i < bill()->lineCount(); ++i) {
        TextReceiptLine l;
        l.spbm = bill()->line(i, QStringLiteral("SPBM")).toString();
        l.spmc = bill()->line(i, QStringLiteral("SPMC")).toString();
        l.sl = bill()->lineDecimal(i, QStringLiteral("SL"));
        l.dj = bill()->lineDecimal(i, QStringLiteral("DJ"));
        l.je = bill()->lineDecimal(i, QStringLiteral("JE"));
        l.bz = bill()->line(i, QStringLiteral("BZ")).toString();
        r.lines << l;
    }
    r.currentLine = qMax(0, currentLine());
    return r;
}

bool SalesBillWindow::printReceipt()
{
    QString error;
    // Always printed to LPT1 with the layout read in the constructor; any error text is shown and
    // reported as a failure.
    if (!printTextReceipt(QStringLiteral("LPT1"), m_receiptLayout, receiptBill(), &error)) {
        ShowMsg(error);
        return false;
    }
    return true;
}

// ---- Keys -------------------------------------------------------------------------------------

void SalesBillWindow::focusGridColumn(const QString &field)
{
    // An unknown field does nothing. Without a current line only the grid is focused; otherwise
    // the line's cell in that column is made current through the proxy mapping.
    const int col = grid()->columnOf(field);
    int row = currentLine();
    if (col < 0)
        return;
    grid()->setFocus();
    if (row < 0)
        return;
    grid()->setCurrentIndex(grid()->dataSet()->mapFromSource(bill()->lines()->index(row, col)));
}

bool SalesBillWindow::keyPressed(QKeyEvent *k)
{
    // Shared keys are handled first; Ctrl and Alt combinations are left to other handlers.
    if (sharedKeyPressed(k))
        return true;
    const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!plain)
        return false;
    // Each listed key is consumed even when its action is unavailable, so it never reaches the
    // focused widget.
    switch (k->key()) {
    case Qt::Key_F12:
        focusGridColumn(QStringLiteral("JE"));
        return true;
    case Qt::Key_F11:
        focusGridColumn(QStringLiteral("ZK"));
        return true;
    case Qt::Key_F10:
        roundOff();
        return true;
    case Qt::Key_F3:
    case Qt::Key_Home:
        if (TXMXZ->isEnabled() && TXMXZ->isVisible())
            TXMXZ->setFocus();
        return true;
    case Qt::Key_F5:
        if (BitBtn2->isEnabled())
            checkout();
        return true;
    default:
        break;
    }
    // "/" starts the checkout and is never typed anywhere.
    if (k->text() == QLatin1String("/") && !(k->modifiers() & Qt::ShiftModifier)) {
        if (BitBtn2->isEnabled())
            checkout();
        return true;
    }
    return false;
}

// Filters every child widget. Delete on the grid itself, without modifiers, removes the current
// line and is always consumed. Other key presses in this window go to keyPressed.
bool SalesBillWindow::eventFilter(QObject *watched, QEvent *event)
{
    // While the checkout holds the bill, none of the bill's keys work.
    if (isHeld())
        return BillWindow::eventFilter(watched, event);
    // Delete on the grid (not in an open cell editor) removes the current line, unasked.
    if (event->type() == QEvent::KeyPress && watched == grid()
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        if (!bill()->isAudited() && currentLine() >= 0)
            bill()->removeLine(currentLine());
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == window()
        && (watched == this || isAncestorOf(static_cast<QWidget *>(watched)))
        && keyPressed(static_cast<QKeyEvent *>(event)))
        return true;
    return BillWindow::eventFilter(watched, event);
}
