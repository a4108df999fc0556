/*
 * Provides the Qt window that edits one bill held in a BillModel: header widgets mirror the
 * model's header fields, and a DataGrid edits the model's lines. User edits write into the model
 * through setHeader, guarded by m_loading so that filling widgets from the model never writes
 * back; the model's headerChanged signal flows back into the read-only footer boxes. Changing
 * Edit_id loads that bill through loadNumber and showBill, while newBill proposes the next number
 * without loading it. Goods reach a line through fillGoods, and save, audit and print all pass
 * through checkAndSave first. While holdFor has given the bill to another window, its input goes
 * to that holder.
 */
#include "billwindow.h"

#include "billno.h"
#include "clock.h"
#include "customersupplierpickers.h"
#include "database.h"
#include "datagrid.h"
#include "errortext.h"
#include "goodspickers.h"
#include "mdichild.h"
#include "printformats.h"
#include "printformatwindow.h"
#include "prompt.h"
#include "quicknewgoodswindow.h"
#include "schema.h"
#include "session.h"
#include "textroutines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Caption for the goods and posting warnings below.
const QString goodsCaption = QStringLiteral("提示：");
// Upper bound, in characters, on the memo text; the DBMemo1 handler cuts longer text to this
// length.
constexpr int memoLength = 100;

// A null value gives an empty box rather than a zero amount, so an unset total shows blank.
QString money2(const QVariant &v)
{
    if (v.isNull())
        return {};
    return Decimal::fromVariant(v).toString(2);
}

} // namespace

// ---- Look-ups ---------------------------------------------------------------------------------

BillLookups BillLookups::programPickers()
{
    // Each look-up is a std::function, so any one of them can be replaced or left empty; every
    // caller below tests for empty before calling.
    BillLookups l;
    // Only the chosen code comes back; a GoodsChoice that tests false (nothing chosen) gives
    // nullopt.
    l.chooseGoods = [](QWidget *parent, const QString &filter) -> std::optional<QString> {
        const GoodsChoice c = ChooseGoods(filter, parent);
        if (!c)
            return std::nullopt;
        return c.code;
    };
    // The whole stock row comes back, not just the code, so the line can take that row's batch
    // along with it.
    l.pickStockRow = [](QWidget *parent, const QString &warehouse) -> std::optional<QSqlRecord> {
        const auto picked = pickStockGoods(parent, warehouse);
        if (!picked)
            return std::nullopt;
        return picked->row;
    };
    l.chooseMatch = [](QWidget *parent, QAbstractItemModel *matches) {
        // Bills whose goods come out of stock choose among stock rows ("选择库存商品").
        const auto *bill = qobject_cast<const BillWindow *>(parent);
        // A parent that is not a BillWindow gives a null cast, and the match list then is not the
        // stock one.
        return chooseGoodsMatch(parent, matches, bill && bill->descriptor().goodsFromStock);
    };
    l.pickParty = [](QWidget *parent, BillDescriptor::Party party,
                      const QString &tag) -> std::optional<QPair<QString, QString>> {
        // Any party other than Supplier or Customer (such as None) leaves c empty, so the result
        // is nullopt.
        std::optional<CustomerSupplierPickers::PartyChoice> c;
        if (party == BillDescriptor::Party::Supplier)
            c = CustomerSupplierPickers::pickSupplier(parent, tag);
        else if (party == BillDescriptor::Party::Customer)
            c = CustomerSupplierPickers::pickCustomer(parent, tag);
        if (!c)
            return std::nullopt;
        // First is the code and second is the name, the order setLookedUpParty takes them in.
        return qMakePair(c->code, c->name);
    };
    l.quickNewGoods = [](QWidget *bill, std::function<void(QString, QString)> handback) {
        // The quick window reports the new goods later; only its code and quantity are passed on
        // to the bill.
        QuickNewGoodsWindow::open(
            bill, [handback](const QuickNewGoods &g) { handback(g.code, g.quantity); });
    };
    return l;
}

BillLookups &BillLookups::current()
{
    // Built once, on the first call. Because a reference is returned, assigning to a member
    // changes the look-ups of every bill window from then on.
    static BillLookups l = programPickers();
    return l;
}

// ---- Window -----------------------------------------------------------------------------------

BillWindow::BillWindow(const BillDescriptor &descriptor, QWidget *parent)
    : QWidget(parent)
    , m_bill(new BillModel(descriptor, this))
{
    setObjectName(descriptor.windowName);
    setWindowTitle(descriptor.caption);
    // Needs m_bill to exist already, because buildUi binds the grid to m_bill->lines() and
    // installs the goodsCodeTyped hook.
    buildUi();
    connect(m_bill, &BillModel::headerChanged, this, &BillWindow::headerChanged);
    connect(m_bill, &BillModel::auditStateChanged, this, [this] { refreshAuditState(); });
    // The lines model carries a dynamic property "billWindow" pointing back at this window.
    m_bill->lines()->setProperty("billWindow", QVariant::fromValue<QObject *>(this));
    // Warehouses are listed with none selected; newBill or showBill chooses one afterwards.
    loadWarehouses();
}

BillWindow::~BillWindow() = default;

QToolButton *addBillToolButton(QWidget *bar, QBoxLayout *row, const char *name, const QString &text)
{
    // The button is owned by bar and placed in row, in call order.
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(b);
    return b;
}

void BillWindow::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    auto *tb = new QHBoxLayout(m_toolBar);
    tb->setContentsMargins(0, 0, 0, 0);
    addBillButtons(this, m_toolBar, tb);
    // The stretch pushes the two audit buttons to the right end, after the bill's own buttons.
    tb->addStretch();
    BitBtn_sh = new QPushButton(QStringLiteral("审核通过"), m_toolBar);
    BitBtn_sh->setObjectName(QStringLiteral("BitBtn_sh"));
    BitBtn_fsh = new QPushButton(QStringLiteral("取消审核"), m_toolBar);
    BitBtn_fsh->setObjectName(QStringLiteral("BitBtn_fsh"));
    tb->addWidget(BitBtn_sh);
    tb->addWidget(BitBtn_fsh);
    connect(BitBtn_sh, &QPushButton::clicked, this, &BillWindow::audit);
    connect(BitBtn_fsh, &QPushButton::clicked, this, &BillWindow::unaudit);
    outer->addWidget(m_toolBar);

    auto *head = new QWidget(this);
    m_headerLayout = new QGridLayout(head);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    auto label = [head](const QString &text) { return new QLabel(text, head); };
    auto edit = [head](const char *name, bool readOnly = false) {
        auto *e = new QLineEdit(head);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };

    Edit_id = edit("Edit_id");
    Edit_id->setMaxLength(50);
    m_date = new QDateEdit(Clock::today(), head);
    m_date->setObjectName(QStringLiteral("DBDateTimeEditEh2"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    KHBM = edit("KHBM");
    // Read-only: the name is filled only by look-ups (setLookedUpParty) and by showBill, never
    // typed.
    KHMC = edit("KHMC", true);
    khxz = new QToolButton(head);
    khxz->setObjectName(QStringLiteral("khxz"));
    khxz->setText(QStringLiteral("..."));
    JBR = new QComboBox(head);
    JBR->setObjectName(QStringLiteral("JBR"));
    JBR->setEditable(true);
    zdr = edit("zdr", true);
    DBMemo1 = new QPlainTextEdit(head);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setMaximumHeight(48);
    m_warehouse = new QComboBox(head);
    m_warehouse->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    DBEdit1 = edit("DBEdit1", true);

    // For Party::None the party widgets are still created and only hidden, so code that reads KHBM
    // and KHMC needs no null checks.
    const bool hasParty = descriptor().party != BillDescriptor::Party::None;
    m_headerLayout->addWidget(label(QStringLiteral("单    号：")), 0, 0);
    m_headerLayout->addWidget(Edit_id, 0, 1);
    m_headerLayout->addWidget(label(QStringLiteral("日期：")), 0, 2);
    m_headerLayout->addWidget(m_date, 0, 3);
    m_headerLayout->addWidget(label(QStringLiteral("仓库：")), 0, 4);
    m_headerLayout->addWidget(m_warehouse, 0, 5);
    m_headerLayout->addWidget(DBEdit1, 0, 6);
    m_headerLayout->addWidget(
        label(descriptor().party == BillDescriptor::Party::Customer ? QStringLiteral("客户：")
                                                                    : QStringLiteral("供货商：")),
        1, 0);
    m_headerLayout->addWidget(KHBM, 1, 1);
    m_headerLayout->addWidget(khxz, 1, 2);
    m_headerLayout->addWidget(KHMC, 1, 3);
    m_headerLayout->addWidget(label(QStringLiteral("经办人：")), 1, 4);
    m_headerLayout->addWidget(JBR, 1, 5);
    m_headerLayout->addWidget(label(QStringLiteral("制单人：")), 2, 4);
    m_headerLayout->addWidget(zdr, 2, 5);
    m_headerLayout->addWidget(label(QStringLiteral("备注：")), 2, 0);
    m_headerLayout->addWidget(DBMemo1, 2, 1, 1, 3);
    for (QWidget *w : { static_cast<QWidget *>(KHBM), static_cast<QWidget *>(KHMC),
             static_cast<QWidget *>(khxz) })
        w->setVisible(hasParty);
    outer->addWidget(head);

    auto *entry = new QWidget(this);
    auto *el = new QHBoxLayout(entry);
    el->setContentsMargins(0, 0, 0, 0);
    TXMXZ = new QLineEdit(entry);
    TXMXZ->setObjectName(QStringLiteral("TXMXZ"));
    TXMXZ->setToolTip(QStringLiteral("可直接输入编码、条码、简拼进行选择！也可直接输入数量！"));
    TXMXZ->setPlaceholderText(TXMXZ->toolTip());
    BitBtn1 = new QPushButton(QStringLiteral("选择商品"), entry);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    TJ_SL = new QLineEdit(entry);
    TJ_SL->setObjectName(QStringLiteral("TJ_SL"));
    // Hidden quantity buffer: quickNewGoods puts a quantity here, and fillGoods consumes and
    // clears it.
    TJ_SL->hide();
    DBNavigator1 = new QWidget(entry);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    auto *nl = new QHBoxLayout(DBNavigator1);
    nl->setContentsMargins(0, 0, 0, 0);
    // The array index is what navigate receives, so this order must match navigate's cases 0 to 5.
    const struct
    {
        const char *name;
        const char *text;
    } navButtons[] = { { "nbFirst", "|<" }, { "nbPrior", "<" }, { "nbNext", ">" },
        { "nbLast", ">|" }, { "nbInsert", "+" }, { "nbDelete", "-" } };
    for (int i = 0; i < 6; ++i) {
        auto *b = new QToolButton(DBNavigator1);
        b->setObjectName(QString::fromLatin1(navButtons[i].name));
        b->setText(QString::fromLatin1(navButtons[i].text));
        nl->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, i] { navigate(i); });
    }
    SpeedButton7 = new QToolButton(entry);
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton7->setText(QStringLiteral("快速添加新商品"));
    el->addWidget(new QLabel(QStringLiteral("条码/编码："), entry));
    el->addWidget(TXMXZ, 1);
    el->addWidget(BitBtn1);
    el->addWidget(TJ_SL);
    el->addWidget(DBNavigator1);
    el->addWidget(SpeedButton7);
    outer->addWidget(entry);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_bill->lines());
    m_grid->setEditable(true);
    m_grid->setSortingEnabled(false);
    // Sum footers and formats come from the descriptor's column list.
    for (const BillDescriptor::GridColumn &c : descriptor().columns) {
        if (c.sum)
            m_grid->setFooter(c.field, DataGrid::Footer::Sum);
        if (!c.format.isEmpty())
            m_grid->setColumnFormat(c.field, c.format);
    }
    // A grid column shows only if some descriptor column names the same field (case-insensitively)
    // and is not hidden; fields the descriptor does not list stay hidden.
    for (int i = 0; i < m_grid->columnCountOf(); ++i) {
        const QString f = m_grid->fieldOf(i);
        bool shown = false;
        for (const BillDescriptor::GridColumn &c : descriptor().columns)
            shown = shown || (c.field.compare(f, Qt::CaseInsensitive) == 0 && !c.hidden);
        m_grid->setColumnVisible(i, shown);
    }
    // Widths that fit a bill's columns on a 1024-wide screen.
    for (const FieldDef &f : m_bill->lines()->fields()) {
        // Start widths: Float 72, Integer 50, SPMC 160, any other 90. For example, a Float column
        // whose title needs 85 starts at 85.
        int width = 90;
        if (f.type == FieldType::Float)
            width = 72;
        else if (f.type == FieldType::Integer)
            width = 50;
        else if (f.name.compare(QLatin1String("SPMC"), Qt::CaseInsensitive) == 0)
            width = 160;
        // Never narrower than its title: a cut title reads as another word.
        const int col = m_grid->columnOf(f.name);
        if (col >= 0)
            width = qMax(width, m_grid->horizontalHeader()->sectionSizeHint(col));
        // Where their lines need more (a 13-digit barcode, a large amount), the columns widen.
        m_grid->setColumnStartWidth(f.name, width);
    }
    // Grid columns in the bill's order.
    auto *hh = m_grid->horizontalHeader();
    // Each pass moves the field of descriptor column i to visual position i. A move to i shifts
    // only sections at i or beyond, so the ones already placed before i stay put.
    for (int i = 0; i < descriptor().columns.size(); ++i) {
        const int col = m_grid->columnOf(descriptor().columns.at(i).field);
        if (col >= 0)
            hh->moveSection(hh->visualIndex(col), i);
    }
    // The SPBM column's footer shows the totals caption instead of a number.
    m_grid->setFooter(QStringLiteral("SPBM"), DataGrid::Footer::Text, QStringLiteral("合 计："));
    // Pressing Enter past the last row commits the current line into the model.
    connect(m_grid, &DataGrid::enterPastEnd, this, [this] { m_bill->postLine(); });
    outer->addWidget(m_grid, 1);

    auto *foot = new QWidget(this);
    auto *fl = new QHBoxLayout(foot);
    m_footerLayout = fl;
    fl->setContentsMargins(0, 0, 0, 0);
    YS = new QLineEdit(foot);
    YS->setObjectName(QStringLiteral("YS"));
    // YS is display-only; it shows the ZJE header via headerChanged and showBill.
    YS->setEnabled(false);
    zsl = new QLineEdit(foot);
    zsl->setObjectName(QStringLiteral("zsl"));
    // zsl stays hidden but is still kept equal to the ZSL header.
    zsl->hide();
    fl->addStretch();
    fl->addWidget(new QLabel(QStringLiteral("应付："), foot));
    fl->addWidget(YS);
    // WF exists only when the descriptor names an open column, so every later use checks WF for
    // null.
    if (!descriptor().openColumn.isEmpty()) {
        WF = new QLineEdit(foot);
        WF->setObjectName(QStringLiteral("WF"));
        WF->setEnabled(false);
        fl->addWidget(new QLabel(QStringLiteral("未结："), foot));
        fl->addWidget(WF);
    }
    fl->addWidget(zsl);
    outer->addWidget(foot);

    // Setting Edit_id loads the bill with that number. Code that must change the number without
    // loading blocks this signal (see startNextNumber and saveShowingNumber). Empty text loads
    // nothing.
    connect(Edit_id, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!t.isEmpty())
            loadNumber();
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        // While showBill or newBill fill the widgets, m_loading stops those fills from being
        // written back into the header.
        if (!m_loading)
            m_bill->setHeader(QStringLiteral("RQ"), d);
    });
    connect(JBR, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        if (!m_loading)
            m_bill->setHeader(QStringLiteral("JBR"), t);
    });
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        QString t = DBMemo1->toPlainText();
        // For example, pasting 120 characters keeps the first 100. The blocker stops the shortened
        // setPlainText from re-entering this handler, and the cursor goes back to the end.
        if (t.size() > memoLength) {
            // The memo field takes what the column holds.
            t = t.left(memoLength);
            const QSignalBlocker block(DBMemo1);
            DBMemo1->setPlainText(t);
            DBMemo1->moveCursor(QTextCursor::End);
        }
        m_bill->setHeader(QStringLiteral("BZ"), t);
    });
    connect(m_warehouse, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            warehouseChosen();
    });
    connect(khxz, &QToolButton::clicked, this, &BillWindow::choosePartyWithPicker);
    // m_exits is given KHBM with the party-code check as its callback.
    m_exits.watch(KHBM, [this] { partyCodeLeft(); });
    connect(BitBtn1, &QPushButton::clicked, this, &BillWindow::quickEntry);
    connect(SpeedButton7, &QToolButton::clicked, this, &BillWindow::quickNewGoods);

    // A code typed into the grid's goods column looks the goods up instead of being stored.
    m_bill->goodsCodeTyped = [this](int row, const QString &text) {
        // The typed row becomes the current line, so fillGoods in mode 1 fills that row.
        setCurrentLine(row);
        if (text.trimmed().isEmpty())
            return;
        // Cleared first so it shows whether this fill reached fillCurrentFromRecord.
        m_goodsFilled = false;
        fillGoods(text.trimmed(), 1);
        // The line stays if goods were found, if the descriptor keeps unknown codes, or if the row
        // no longer exists.
        if (m_goodsFilled || !descriptor().removeLineOfUnknownCode || row >= m_bill->lineCount())
            return;
        // Removed once the grid has finished with the edit that typed the code.
        const QPersistentModelIndex line(m_bill->lines()->index(row, 0));
        QMetaObject::invokeMethod(this, [this, line] {
            if (line.isValid())
                m_bill->removeLine(line.row());
        }, Qt::QueuedConnection);
    };

    // Only widgets that exist now are filtered; the filter carries the key, F4, focus and hold
    // handling in eventFilter.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

void BillWindow::loadWarehouses()
{
    // m_loading keeps clear() and addItem from firing warehouseChosen.
    m_loading = true;
    m_warehouse->clear();
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC from BM_CK order by BM"));
    while (q.next()) {
        // Display text is code plus name, UserRole holds the code and UserRole+1 holds the name;
        // warehouseChosen writes those two into CKBM and CKMC.
        m_warehouse->addItem(q.value(0).toString() + QStringLiteral("  ") + q.value(1).toString(),
            q.value(0).toString());
        m_warehouse->setItemData(m_warehouse->count() - 1, q.value(1), Qt::UserRole + 1);
    }
    m_warehouse->setCurrentIndex(-1);
    m_loading = false;
}

void BillWindow::warehouseChosen()
{
    // An audited bill keeps its warehouse, and index -1 (no choice or no match) writes nothing.
    if (m_bill->isAudited() || m_warehouse->currentIndex() < 0)
        return;
    m_bill->setHeader(QStringLiteral("CKBM"), m_warehouse->currentData());
    m_bill->setHeader(QStringLiteral("CKMC"), m_warehouse->currentData(Qt::UserRole + 1));
}

void BillWindow::headerChanged(const QString &field)
{
    // Mirrors one changed header field into its display box; only the first matching branch runs.
    const QVariant v = m_bill->header(field);
    auto is = [&field](const QString &name) {
        // An empty name never matches, so a descriptor without an open or party-name column skips
        // those branches.
        return !name.isEmpty() && field.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (is(QStringLiteral("ZJE"))) {
        // showTotals is called after every ZJE change.
        showText(YS, money2(v));
        showTotals();
    } else if (is(QStringLiteral("ZSL"))) {
        showText(zsl, Decimal::fromVariant(v).toString());
    } else if (is(descriptor().openColumn)) {
        if (WF)
            showText(WF, money2(v));
    } else if (is(QStringLiteral("CKMC"))) {
        showText(DBEdit1, v.toString());
    } else if (is(descriptor().partyNameColumn)) {
        showText(KHMC, v.toString());
    }
}

void BillWindow::showText(QLineEdit *box, const QString &text)
{
    // Setting only on a real change avoids extra textChanged signals; on Edit_id each one would
    // mean a reload.
    if (box->text() != text)
        box->setText(text);
}

void BillWindow::showTotals()
{
}

int BillWindow::currentLine() const
{
    // With no current cell, the first line counts as current if any exists, otherwise -1. Grid
    // rows are mapped through dataSet() to model rows.
    const QModelIndex i = m_grid->currentIndex();
    if (!i.isValid())
        return m_bill->lineCount() > 0 ? 0 : -1;
    return m_grid->dataSet()->mapToSource(i).row();
}

void BillWindow::setCurrentLine(int row)
{
    // Rows out of range are ignored, so callers may pass -1 or n freely.
    if (row < 0 || row >= m_bill->lineCount())
        return;
    // The cursor lands on the SPBM column, or on column 0 when the grid has no such column.
    const int col = qMax(0, m_grid->columnOf(QStringLiteral("SPBM")));
    m_grid->setCurrentIndex(m_grid->dataSet()->mapFromSource(m_bill->lines()->index(row, col)));
}

void BillWindow::navigate(int where)
{
    const int n = m_bill->lineCount();
    switch (where) {
    case 0:
        setCurrentLine(0);
        break;
    case 1:
        setCurrentLine(qMax(0, currentLine() - 1));
        break;
    case 2:
        setCurrentLine(qMin(n - 1, currentLine() + 1));
        break;
    case 3:
        setCurrentLine(n - 1);
        break;
    case 4:
        // Insert appends at the end.
        if (!m_bill->isAudited())
            setCurrentLine(m_bill->appendLine());
        break;
    case 5:
        // Deletes without asking, as the navigator always did.
        if (!m_bill->isAudited() && currentLine() >= 0)
            m_bill->removeLine(currentLine());
        break;
    }
}

// ---- New and load -----------------------------------------------------------------------------

void BillWindow::newBill()
{
    // A held bill cannot start a new one.
    if (isHeld())
        return;
    if (descriptor().resetLineCounterAtNew)
        m_bill->resetLineCounter();
    afterNewBill();
    // If no number can be had, the error is already shown and nothing else changes. Otherwise
    // showBill runs as NewBill, which blanks the party name.
    if (!startNextNumber(descriptor().kind, m_bill, Edit_id,
            [this] { showBill(BillModel::LoadResult::NewBill); }))
        return;
    if (m_bill->isNewBill())
        TXMXZ->setFocus();

    // Default party for the company, from the first BM_GSXX row, with its column names taken from
    // the descriptor.
    if (descriptor().party != BillDescriptor::Party::None
        && !descriptor().companyDefaultCode.isEmpty()) {
        QSqlQuery q
            = Db::query(QStringLiteral("select %1, %2 from BM_GSXX")
                            .arg(descriptor().companyDefaultCode, descriptor().companyDefaultName));
        if (q.next())
            setLookedUpParty(q.value(0).toString(), q.value(1).toString());
    }
    if (currentSession) {
        // MatchFixedString matches the default warehouse code case-insensitively. With no match, i
        // is -1 and warehouseChosen writes nothing.
        const int i = m_warehouse->findData(
            currentSession->DefaultWarehouse, Qt::UserRole, Qt::MatchFixedString);
        m_warehouse->setCurrentIndex(i);
        // Called directly as well, since setCurrentIndex emits nothing when the index is already
        // i.
        warehouseChosen();
    }

    // m_loading stops each added staff name from being written into the JBR header.
    m_loading = true;
    JBR->clear();
    QSqlQuery staff = Db::query(QStringLiteral("select MC from BM_YG order by BM"));
    while (staff.next()) {
        if (!staff.value(0).toString().isEmpty())
            JBR->addItem(staff.value(0).toString());
    }
    m_loading = false;
    const QString user = currentSession ? currentSession->CurrentUserName : QString();
    // The logged-in user's name must be in BM_YG; with no session, the empty name finds no row.
    QSqlQuery me = Db::query(QStringLiteral("select MC from BM_YG where MC = ?"), { user });
    if (!me.next() || me.value(0).toString().isEmpty()) {
        ShowMsg(QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工"));
        // Returns before setModified(false), so a bill started without a known user still counts
        // as modified.
        return;
    }
    JBR->setCurrentText(me.value(0).toString());
    zdr->setText(me.value(0).toString());
    m_bill->setHeader(QStringLiteral("JBR"), me.value(0));
    m_bill->setHeader(QStringLiteral("ZDR"), me.value(0));
    // Cleared last, so the defaults filled in above do not count as the user's edits.
    m_bill->setModified(false);
}

void BillWindow::loadNumber()
{
    // A held bill keeps its number: Edit_id is put back to the model's id. The textChanged this
    // causes re-enters here, finds the text equal and stops.
    if (isHeld()) {
        showText(Edit_id, m_bill->id());
        return;
    }
    const QString number = Edit_id->text();
    if (number.isEmpty())
        return;
    showBill(m_bill->load(number));
}

void BillWindow::showBill(BillModel::LoadResult r)
{
    m_loading = true;
    const auto &d = descriptor();
    // A missing or invalid RQ shows today's date.
    m_date->setDate(m_bill->header(QStringLiteral("RQ")).toDate().isValid()
            ? m_bill->header(QStringLiteral("RQ")).toDate()
            : Clock::today());
    if (d.party != BillDescriptor::Party::None) {
        KHBM->setText(m_bill->header(d.partyCodeColumn).toString());
        // A new bill shows an empty party name even when the model already holds one.
        KHMC->setText(r == BillModel::LoadResult::NewBill
                ? QString()
                : m_bill->header(d.partyNameColumn).toString());
    }
    JBR->setCurrentText(m_bill->header(QStringLiteral("JBR")).toString());
    zdr->setText(m_bill->header(QStringLiteral("ZDR")).toString());
    DBMemo1->setPlainText(m_bill->header(QStringLiteral("BZ")).toString());
    const int wi = m_warehouse->findData(
        m_bill->header(QStringLiteral("CKBM")).toString(), Qt::UserRole, Qt::MatchFixedString);
    m_warehouse->setCurrentIndex(wi);
    DBEdit1->setText(m_bill->header(QStringLiteral("CKMC")).toString());
    YS->setText(money2(m_bill->header(QStringLiteral("ZJE"))));
    if (WF)
        WF->setText(money2(m_bill->header(d.openColumn)));
    zsl->setText(m_bill->headerDecimal(QStringLiteral("ZSL")).toString());
    // afterLoad runs while m_loading is still set, and before setModified(false), so whatever it
    // fills in neither writes back nor counts as an edit.
    afterLoad();
    m_loading = false;
    m_bill->setModified(false);
    refreshAuditState();
    // The lost-lines warning comes last, once the bill is fully on screen.
    if (r == BillModel::LoadResult::LostLines)
        ShowMsg(QStringLiteral("当前单据存在丢失明细风险！"));
}

void BillWindow::refreshAuditState()
{
    const bool audited = m_bill->isAudited();
    BitBtn_sh->setEnabled(!audited);
    BitBtn_fsh->setEnabled(audited);
    // Audited bills lock party, goods entry and navigation; the grid and the lines model are
    // locked as well.
    for (QWidget *w : { static_cast<QWidget *>(KHBM), static_cast<QWidget *>(khxz),
             static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(TXMXZ),
             static_cast<QWidget *>(SpeedButton7), DBNavigator1 })
        w->setEnabled(!audited);
    m_grid->setEditable(!audited);
    m_bill->lines()->setLocked(audited);
    // The posted warehouse stays with the bill; without right "16" it is the user's own.
    const bool mayChooseWarehouse
        = !currentSession || currentSession->hasRight(QStringLiteral("16"));
    m_warehouse->setEnabled(!audited && mayChooseWarehouse);
    auditStateShown(audited);
}

// ---- Party ------------------------------------------------------------------------------------

void BillWindow::setLookedUpParty(const QString &code, const QString &name)
{
    // The screen boxes and the header columns named by the descriptor are set together, so they
    // never disagree.
    KHBM->setText(code);
    KHMC->setText(name);
    m_bill->setHeader(descriptor().partyCodeColumn, code);
    m_bill->setHeader(descriptor().partyNameColumn, name);
}

void BillWindow::choosePartyWithPicker()
{
    // Nothing happens on an audited bill or when no party picker is installed; a cancelled pick
    // leaves the party as it was.
    if (m_bill->isAudited() || !BillLookups::current().pickParty)
        return;
    const auto c
        = BillLookups::current().pickParty(this, descriptor().party, descriptor().partyPickerTag);
    if (c)
        setLookedUpParty(c->first, c->second);
}

void BillWindow::partyCodeLeft()
{
    const QString code = KHBM->text().trimmed();
    // An empty code or a descriptor without a party table skips the look-up.
    if (code.isEmpty() || descriptor().partyTable.isEmpty())
        return;
    // Only the table name is placed into the text; the typed code is bound as a parameter.
    QSqlQuery q = Db::query(
        QStringLiteral("select BM, MC from %1 where BM = ?").arg(descriptor().partyTable),
        { code });
    if (!q.isActive()) {
        // A look-up that could not run says why and leaves the typed code as it is.
        ShowMsg(ErrorText::database(q.lastError(), descriptor().partyTable), QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return;
    }
    if (q.next()) {
        setLookedUpParty(q.value(0).toString(), q.value(1).toString());
        return;
    }
    // An unknown code clears both code and name and sends focus back, so a code that does not
    // exist is not kept.
    ShowMsg(QStringLiteral("您所输入的编码不存在！"));
    setLookedUpParty(QString(), QString());
    KHBM->setFocus();
}

// ---- Save, delete -----------------------------------------------------------------------------

bool BillWindow::checkPartyAndLines()
{
    // A bill with a party needs both the code and the name to be non-blank.
    if (descriptor().party != BillDescriptor::Party::None
        && (KHBM->text().trimmed().isEmpty() || KHMC->text().trimmed().isEmpty())) {
        ShowMsg(QStringLiteral("请输入客户编码和姓名!"));
        return false;
    }
    if (m_bill->lineCount() == 0) {
        // The descriptor may supply its own message for a bill with no lines.
        ShowMsg(descriptor().noLinesMessage.isEmpty() ? QStringLiteral("请先选择商品！")
                                                      : descriptor().noLinesMessage);
        return false;
    }
    return true;
}

bool BillWindow::checkAndSave()
{
    // The receipt and payment windows open without a bill.
    if (m_bill->id().isEmpty()) {
        // An empty id means no bill has been loaded or started.
        ShowMsg(BillModel::noBillMessage(), QStringLiteral("提示"), Prompt::Icon::Information);
        return false;
    }
    // Checks run in this order: party and lines first, then the bill's own checkBeforeSave. The
    // first failure stops the save.
    if (!checkPartyAndLines() || !checkBeforeSave())
        return false;
    // The date and the handler are copied from the widgets just before saving, so the stored bill
    // matches the screen; an invalid date leaves RQ as it was.
    if (m_date->date().isValid())
        m_bill->setHeader(QStringLiteral("RQ"), m_date->date());
    m_bill->setHeader(QStringLiteral("JBR"), JBR->currentText());
    return saveShowingNumber(m_bill, Edit_id, [this] { loadNumber(); });
}

bool saveShowingNumber(BillModel *bill, QLineEdit *number, const std::function<void()> &reload)
{
    QString error;
    const bool saved = bill->save(&error);
    // The box is updated with signals blocked, so showing the new number does not reload the bill.
    if (bill->id() != number->text()) {
        // The save moved a new bill to the next free number.
        const QSignalBlocker block(number);
        number->setText(bill->id());
    }
    if (!saved && bill->savedElsewhere()) {
        // Neither PC's lines are mixed: this one's edit is not written, the stored bill can
        // be shown instead.
        if (Ask(error + QStringLiteral("\n是否重新打开该单据，看一看现在保存的内容？"),
                QStringLiteral("提示"), Prompt::YesNo, Prompt::Answer::Yes)
            == Prompt::Answer::Yes)
            reload();
        return false;
    }
    if (!saved) {
        // The model's error text, when there is one, goes on a second line.
        ShowMsg(QStringLiteral("保存失败！")
            + (error.isEmpty() ? QString() : QLatin1Char('\n') + error));
        return false;
    }
    return true;
}

bool startNextNumber(const QString &kind, BillModel *bill, QLineEdit *number,
    const std::function<void()> &show)
{
    QString error;
    // An empty number means failure, and the error text explains why.
    const QString next = NextBillNumber(kind, &error);
    if (next.isEmpty()) {
        ShowMsg(error);
        return false;
    }
    // The proposed number is shown, never loaded: a bill another PC has saved under it
    // meanwhile is that PC's, and this one stays new until its own save.
    {
        const QSignalBlocker block(number);
        number->setText(next);
    }
    bill->startNew(next);
    // Called only after startNew, so show() sees the fresh bill.
    show();
    return true;
}

bool checkUnauditRight()
{
    // With no session, the check runs on an empty user code.
    const QString user = currentSession ? currentSession->CurrentUserCode : QString();
    if (Posting::mayUnaudit(user))
        return true;
    ShowMsg(Posting::noUnauditRight);
    return false;
}

bool BillWindow::saveClicked()
{
    // The success message appears only when every check and the save itself passed.
    if (!checkAndSave())
        return false;
    ShowMsg(QStringLiteral("保存成功！"));
    return true;
}

void BillWindow::deleteBill()
{
    QString error;
    // If removing fails, the error is shown and the screen is left as it was.
    if (!m_bill->remove(&error)) {
        ShowMsg(error);
        return;
    }
    ShowMsg(QStringLiteral("删除成功!"));
    m_loading = true;
    // Clearing with empty text would not load anyway; m_loading also keeps any other handlers
    // quiet.
    Edit_id->clear();
    m_loading = false;
    // Loading an empty number leaves the model without a bill, and the clear below wipes its
    // screen values.
    m_bill->load(QString());
    m_bill->setModified(false);
    // Nothing of the deleted bill stays on the screen.
    m_loading = true;
    for (QLineEdit *e : { KHBM, KHMC, DBEdit1, YS })
        e->clear();
    if (WF)
        WF->clear();
    DBMemo1->clear();
    m_loading = false;
}

// ---- Goods ------------------------------------------------------------------------------------

void BillWindow::quickEntry()
{
    const QString text = TXMXZ->text();
    // Empty entry text appends a line and opens the picker. Other text is first tried as a
    // quantity for the current line, and only if that fails is it looked up as goods in mode 2,
    // which always appends.
    if (text.isEmpty()) {
        setCurrentLine(m_bill->appendLine());
        showGoodsPicker();
    } else if (!m_bill->applyQuantityEntry(currentLine(), text)) {
        fillGoods(text, 2);
    }
    // Cleared in every case, ready for the next scan or entry.
    TXMXZ->clear();
}

void BillWindow::fillCurrentFromRecord(int row, const QSqlRecord &goods, const QString &quantity)
{
    m_bill->fillLine(row, goods, quantity);
    setCurrentLine(row);
    // goodsCodeTyped reads this flag to decide whether an unknown code's line is removed.
    m_goodsFilled = true;
}

void BillWindow::fillGoods(const QString &text, int mode)
{
    // A warehouse must be chosen first; CKBM is read from the header, not from the combo box.
    if (m_bill->header(QStringLiteral("CKBM")).toString().isEmpty()) {
        ShowMsg(QStringLiteral("请先选择仓库！"), goodsCaption, Prompt::Icon::Warning);
        return;
    }
    QString error;
    QList<QSqlRecord> rows = m_bill->findGoods(text, &error);
    // Example: if the user picked "A1" and the search returns A1, A10 and a second batch of A1,
    // only the two A1 rows remain. If no row matches exactly, all rows are kept.
    if (m_pickedCode) {
        // The user chose this very goods in the picker: codes that merely contain it are not
        // asked about again (its batches still are).
        QList<QSqlRecord> exact;
        for (const QSqlRecord &r : std::as_const(rows)) {
            if (r.value(QStringLiteral("BM")).toString().compare(m_pickedCode.value(),
                    Qt::CaseInsensitive) == 0)
                exact << r;
        }
        if (!exact.isEmpty())
            rows = exact;
    }
    if (rows.isEmpty()) {
        ShowMsg(error.isEmpty() ? QStringLiteral("该商品不存在或已销售完！") : error, goodsCaption,
            Prompt::Icon::Warning);
        return;
    }
    int chosen = 0;
    // Several matches go to chooseMatch as a table; a single match is taken as it is.
    if (rows.size() > 1) {
        QStandardItemModel matches;
        const QSqlRecord &first = rows.first();
        // The columns the user may see (costs stay hidden without their right).
        QList<int> shown;
        // Columns named in hiddenMatchColumns are left out of the table the user sees; the row
        // index picked still refers to rows.
        for (int c = 0; c < first.count(); ++c) {
            if (!descriptor().hiddenMatchColumns.contains(first.fieldName(c), Qt::CaseInsensitive))
                shown << c;
        }
        matches.setColumnCount(shown.size());
        for (int i = 0; i < shown.size(); ++i)
            matches.setHeaderData(i, Qt::Horizontal, first.fieldName(shown.at(i)));
        for (const QSqlRecord &r : rows) {
            QList<QStandardItem *> items;
            for (int c : shown) {
                auto *item = new QStandardItem;
                item->setData(r.value(c), Qt::DisplayRole);
                items << item;
            }
            matches.appendRow(items);
        }
        const auto pick = BillLookups::current().chooseMatch
            ? BillLookups::current().chooseMatch(this, &matches)
            : std::nullopt;
        // A cancel, a missing chooser or an out-of-range answer ends the entry without touching
        // any line.
        if (!pick || *pick < 0 || *pick >= rows.size())
            return;
        chosen = *pick;
    }
    int row = currentLine();
    // Mode 2, or no current line, appends a new line; otherwise (mode 1) the current line is
    // overwritten.
    if (mode == 2 || row < 0)
        row = m_bill->appendLine();
    // A pending quantity from TJ_SL is used once and then cleared.
    const QString quantity = TJ_SL->text();
    if (!quantity.isEmpty())
        TJ_SL->clear();
    fillCurrentFromRecord(row, rows.at(chosen), quantity);
}

void BillWindow::showGoodsPicker()
{
    if (m_bill->isAudited())
        return;
    if (descriptor().goodsFromStock) {
        // The stock picker: the line takes the picked row with its batch.
        const QString warehouse = m_bill->header(QStringLiteral("CKBM")).toString();
        if (warehouse.isEmpty()) {
            ShowMsg(QStringLiteral("请先选择仓库！"), goodsCaption, Prompt::Icon::Warning);
            return;
        }
        const auto picked = BillLookups::current().pickStockRow
            ? BillLookups::current().pickStockRow(this, warehouse)
            : std::nullopt;
        // A picked row with an empty BM is treated as no pick.
        if (!picked || picked->value(QStringLiteral("BM")).toString().isEmpty())
            return;
        // The current line is filled if there is one; otherwise a new line is appended.
        const int row = currentLine() >= 0 ? currentLine() : m_bill->appendLine();
        fillCurrentFromRecord(row, *picked);
        return;
    }
    if (!BillLookups::current().chooseGoods)
        return;
    const auto code = BillLookups::current().chooseGoods(this, TXMXZ->text());
    if (code && !code->isEmpty()) {
        // The picked code narrows fillGoods' matches only for this one call, then it is reset.
        m_pickedCode = *code;
        fillGoods(*code, 1);
        m_pickedCode.reset();
    }
}

void BillWindow::quickNewGoods()
{
    if (m_bill->isAudited() || !BillLookups::current().quickNewGoods)
        return;
    // The handback may run after this window has been destroyed; the QPointer then turns null and
    // the result is dropped.
    QPointer<BillWindow> self(this);
    BillLookups::current().quickNewGoods(this, [self](const QString &code, const QString &qty) {
        // The audit state is checked again, because the bill can be audited while the quick window
        // is open.
        if (!self || self->m_bill->isAudited())
            return;
        // The new goods go through the normal entry path, with the code as entry text and the
        // quantity in TJ_SL.
        self->TXMXZ->setText(code);
        self->TJ_SL->setText(qty);
        self->quickEntry();
    });
}

// ---- Number keys ------------------------------------------------------------------------------

void BillWindow::stepNumber(int step)
{
    // With no stepped number, Edit_id stays as it is; setting it loads that bill through
    // textChanged.
    const auto next = BillModel::steppedNumber(Edit_id->text(), step);
    if (next)
        Edit_id->setText(*next);
}

// ---- Audit ------------------------------------------------------------------------------------

void BillWindow::audit()
{
    // Testing isEnabled keeps callers other than the button from auditing an already audited bill.
    if (!BitBtn_sh->isEnabled() || !checkBeforeAudit())
        return;
    post(Posting::Action::Audit);
}

void BillWindow::unaudit()
{
    // Unaudit needs an unaudited button state and the user's unaudit right.
    if (!BitBtn_fsh->isEnabled() || !checkUnauditRight())
        return;
    post(Posting::Action::Unaudit);
}

void BillWindow::post(Posting::Action action)
{
    // The bill is saved before posting, so posting always acts on the stored bill.
    if (!checkAndSave())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Posting::Result r = m_bill->post(action);
    QApplication::restoreOverrideCursor();
    // Messages only now, with the transaction closed.
    if (!r.ok) {
        ShowMsg(r.message(), goodsCaption, Prompt::Icon::Warning);
        return;
    }
    // Each warning gets its own box, then the result message follows.
    for (const QString &w : r.warnings)
        ShowMsg(w, goodsCaption, Prompt::Icon::Warning);
    ShowMsg(r.message(), goodsCaption, Prompt::Icon::Information);
    // Counts the lines stored under this bill's ID; zero lines after posting raises the lost-lines
    // warning.
    const int stored = Db::scalar(
        QStringLiteral("select count(*) from %1 where ID = ?").arg(descriptor().linesTable),
        { m_bill->id() })
                           .toInt();
    if (stored == 0)
        ShowMsg(QStringLiteral("当前单据存在丢失明细风险！"));
    // afterPosting runs only after a successful post.
    afterPosting(action);
}

// ---- Print ------------------------------------------------------------------------------------

std::optional<report::ReportData> BillWindow::reportData() const
{
    const QString sql = QStringLiteral("select * from %1 where ID = ?");
    // Header and lines are read back from the database by ID, so a print shows the stored bill.
    auto h = report::MemoryDataSet::fromSql(sql.arg(descriptor().headerTable), { m_bill->id() });
    // Lines are sorted by DJXH only when the lines model has that field.
    const bool numbered = m_bill->lines()->fieldIndex(QStringLiteral("DJXH")) >= 0;
    auto l = report::MemoryDataSet::fromSql(
        sql.arg(descriptor().linesTable) + (numbered ? QStringLiteral(" order by DJXH") : QString()),
        { m_bill->id() });
    // If either query gives no data set, there is nothing to print.
    if (!h || !l)
        return std::nullopt;
    report::ReportData data;
    data.add(QStringLiteral("header"), h);
    data.add(QStringLiteral("lines"), l);
    Decimal total;
    // The amount in words sums printTotalColumns, or ZJE alone when none are given.
    for (const QString &c : descriptor().printTotalColumns.isEmpty()
             ? QStringList { QStringLiteral("ZJE") }
             : descriptor().printTotalColumns)
        total += m_bill->headerDecimal(c);
    data.variables = amountInWordsVariable(total);
    return data;
}

report::VariableFn amountInWordsVariable(const Decimal &total)
{
    // Only DXJE (any case) has a value; every other name gives an invalid QVariant.
    return [total](const QString &name) -> QVariant {
        if (name.compare(QLatin1String("DXJE"), Qt::CaseInsensitive) == 0)
            return AmountInWords(total);
        return {};
    };
}

void BillWindow::printBill()
{
    // Saved first, because reportData reads the database.
    if (!checkAndSave())
        return;
    const auto data = reportData();
    if (!data) {
        ShowMsg(QStringLiteral("打印失败！"));
        return;
    }
    PrintSteps::printBill(descriptor().printKey, *data, this);
}

report::ReportData BillWindow::designData() const
{
    // Built from the in-memory model, not the database, so the designer sees unsaved values too. A
    // table missing from the schema gives an empty data set.
    auto header = std::make_shared<report::MemoryDataSet>();
    if (const schema::Table *t = schema::findTable(descriptor().headerTable)) {
        QVariantList row;
        for (const schema::Column &c : t->columns) {
            header->addColumn(c.name);
            row << m_bill->header(c.name);
        }
        header->addRow(row);
    }
    auto lines = std::make_shared<report::MemoryDataSet>();
    if (const schema::Table *t = schema::findTable(descriptor().linesTable)) {
        for (const schema::Column &c : t->columns)
            lines->addColumn(c.name);
        // Each model line becomes one row, with its values in schema column order.
        for (int r = 0; r < m_bill->lineCount(); ++r) {
            QVariantList row;
            for (const schema::Column &c : t->columns)
                row << m_bill->line(r, c.name);
            lines->addRow(row);
        }
    }
    report::ReportData data;
    data.add(QStringLiteral("header"), header);
    data.add(QStringLiteral("lines"), lines);
    return data;
}

void BillWindow::designBill()
{
    PrintFormatWindow w(this);
    w.setKey(descriptor().printKey);
    // The designer checks and previews with what this bill prints, not with sample values.
    w.setPreviewData(PrintSteps::billData(designData()));
    // Runs modally.
    w.exec();
}

// ---- Keys and close ---------------------------------------------------------------------------

bool BillWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A held bill takes no key or click; its holder window takes them.
    if (isHeld() && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == window()
        && (watched == this || isAncestorOf(static_cast<QWidget *>(watched)))) {
        // While held, input events aimed at this bill are swallowed and the holder is brought
        // forward; other events pass through.
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            m_holder->raise();
            m_holder->activateWindow();
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Ctrl+Up and Ctrl+Down step the bill number from any filtered widget.
        if (k->modifiers() & Qt::ControlModifier
            && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            stepNumber(k->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
        // Enter in the entry box runs quickEntry instead of reaching the box.
        if (watched == TXMXZ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            quickEntry();
            return true;
        }
    }
    // F4 on the goods column is its ellipsis button: the goods picker for that line.
    if (event->type() == QEvent::KeyPress && watched == m_grid
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4
        && m_grid->fieldOf(m_grid->currentIndex().column())
                .compare(QLatin1String("SPBM"), Qt::CaseInsensitive)
            == 0) {
        showGoodsPicker();
        return true;
    }
    // Leaving the grid commits the current line; the event itself still goes on.
    if (event->type() == QEvent::FocusOut && watched == m_grid)
        m_bill->postLine();
    return QWidget::eventFilter(watched, event);
}

void BillWindow::closeEvent(QCloseEvent *event)
{
    // A held bill cannot close; its holder is brought forward instead.
    if (isHeld()) {
        m_holder->raise();
        m_holder->activateWindow();
        event->ignore();
        return;
    }
    // Closing unsaved changes needs an explicit Yes; the answer defaults to No.
    if (m_bill->isModified()
        && Ask(QStringLiteral("当前还没有保存，是否关闭当前窗口？"), QStringLiteral("提示"),
               Prompt::YesNo, Prompt::Answer::No)
            != Prompt::Answer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- Held by another window -------------------------------------------------------------------

void BillWindow::holdFor(QWidget *holder)
{
    // Any earlier hold is ended first, so its controls come back; a null holder simply releases.
    release();
    if (!holder)
        return;
    m_holder = holder;
    m_bill->lines()->setLocked(true);
    // The bill's own controls, not the windows it owns (the holder is one).
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Windows (such as the holder) are skipped, and so are controls already disabled on their
        // own, so release does not enable those.
        if (w->isWindow() || w->testAttribute(Qt::WA_ForceDisabled))
            continue;
        w->setEnabled(false);
        // Only the controls disabled here are recorded, and release enables exactly these.
        m_heldControls << w;
    }
}

void BillWindow::release()
{
    // Returns early when nothing is held.
    if (!m_holder && m_heldControls.isEmpty())
        return;
    m_holder = nullptr;
    // Controls destroyed in the meantime show up as null QPointers and are skipped.
    for (const QPointer<QWidget> &w : std::as_const(m_heldControls)) {
        if (w)
            w->setEnabled(true);
    }
    m_heldControls.clear();
    // The lines lock goes back to what the audit state requires.
    m_bill->lines()->setLocked(m_bill->isAudited());
}

bool BillWindow::isHeld() const
{
    // A holder that is hidden no longer counts as holding, even before release is called.
    return m_holder && m_holder->isVisible();
}
