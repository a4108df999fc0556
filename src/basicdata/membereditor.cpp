/*
 * Builds the member editor on EditorWindow, with a panel above the grid for choosing the
 * warehouse, seeing member counts, listing members who got a card in the last N days and opening
 * the points window. The list statement is m_recent while a recent-members query is active and the
 * warehouse scope's statement otherwise; requery() re-runs it, and a failed requery restores the
 * previous choice and statement. Row hooks propose codes, set defaults and check typed codes, and
 * DeleteGuard's member rules are installed on the configuration. When points change in the points
 * window, pointsChanged re-reads the list or patches just that member's points.
 */
#include "membereditor.h"

#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "editordeleteguard.h"
#include "pointschangewindow.h"
#include "prompt.h"
#include "session.h"
#include "textroutines.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyledItemDelegate>

using namespace MemberRules;

namespace {

// The price level column: a pick list whose drop-down button is always drawn.
class PriceLevelDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The combo offers the values of priceLevels(); it is not editable, so only those values can
    // be picked.
    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("JG_PickList"));
        combo->addItems(priceLevels());
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    // setData is called only when the pick differs from the stored value, so leaving the combo
    // unchanged touches nothing.
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QComboBox *>(editor)->currentText();
        if (text != index.data(Qt::EditRole).toString())
            model->setData(index, text, Qt::EditRole);
    }
    // Draws the cell background without its text, then a frameless combo box inset by one pixel
    // that holds the display text, so every JG cell shows the drop-down arrow even when no editor
    // is open.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        QStyleOptionComboBox combo;
        combo.rect = option.rect.adjusted(1, 1, -1, -1);
        combo.state = option.state | QStyle::State_Enabled;
        combo.currentText = index.data(Qt::DisplayRole).toString();
        combo.frame = false;
        style->drawComplexControl(QStyle::CC_ComboBox, &combo, painter, option.widget);
        style->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, option.widget);
    }
};

// Shared title prefix of SR and SRBAK, the two birthday columns.
const QString birthdayTitle = QStringLiteral("生日（只能输入任意一个）|");

} // namespace

MemberEditorWindow::MemberEditorWindow(QWidget *parent)
    : EditorWindow(parent)
{
    // Right 16 decides whether the warehouse combo is enabled and whether chooseWarehouse acts; it
    // is also passed to scopeFor and recentMembersStatement.
    m_mayChooseWarehouse = userHasRight(QStringLiteral("16"));
    m_choice = currentSession ? currentSession->DefaultWarehouse : QString();
    // buildPanel runs before configure so that m_counts and m_warehouse exist whenever the
    // configured query or counters are first called.
    QWidget *panel = buildPanel();
    configure(buildConfig());
    addAboveGrid(panel);
    fillWarehouses();
    showWarehouseName();

    // The JG delegate is set after a reload once that column exists, and only when the column has
    // none yet, so repeated reloads do not stack delegates.
    connect(model(), &EditorModel::rowsReloaded, this, [this] {
        const int jg = model()->fieldIndex(QStringLiteral("JG"));
        if (jg >= 0 && !grid()->itemDelegateForColumn(jg))
            grid()->setItemDelegateForColumn(jg, new PriceLevelDelegate(grid()));
    });
}

MemberEditorWindow::~MemberEditorWindow() = default;

// The scope is recomputed on each call from the current choice and the session's default
// warehouse, so a new choice takes effect at the next query.
Scope MemberEditorWindow::scope() const
{
    return scopeFor(m_mayChooseWarehouse, m_choice,
        currentSession ? currentSession->DefaultWarehouse : QString());
}

EditorConfig MemberEditorWindow::buildConfig()
{
    EditorConfig c;
    c.objectName = QStringLiteral("TBM_KH");
    c.caption = QStringLiteral("会员资料");
    c.table.table = QStringLiteral("BM_KH");
    // The accounts are the bills' to post.
    c.table.protectedColumns = DeleteGuard::members().postedColumns;
    c.query = [this] {
        // When set, the recent-members statement wins over the warehouse scope until
        // chooseWarehouse resets it.
        const Statement s = m_recent ? *m_recent : listStatement(scope());
        return EditorQuery { s.sql, s.values };
    };
    c.columns = { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("CKBM"),
        QStringLiteral("KH"), QStringLiteral("LJ"), QStringLiteral("XB"), QStringLiteral("DH"),
        QStringLiteral("QTDH"), QStringLiteral("QQ"), QStringLiteral("SR"), QStringLiteral("SRBAK"),
        QStringLiteral("DW"), QStringLiteral("DZ"), QStringLiteral("JB"), QStringLiteral("RQ"),
        QStringLiteral("ZJLX"), QStringLiteral("ZJ"), QStringLiteral("JSR"), QStringLiteral("JP"),
        QStringLiteral("JG"), QStringLiteral("ZK"), QStringLiteral("ZJF"), QStringLiteral("DXJF"),
        QStringLiteral("SYJF"), QStringLiteral("JSRJF"), QStringLiteral("LJXF"),
        QStringLiteral("ZHYE"), QStringLiteral("ZHQK"), QStringLiteral("BZ"),
        QStringLiteral("ZJRQ"), QStringLiteral("TSJ") };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("名称") },
        { QStringLiteral("CKBM"), QStringLiteral("所属仓库") },
        { QStringLiteral("KH"), QStringLiteral("卡号") },
        { QStringLiteral("LJ"), QStringLiteral("年龄") },
        { QStringLiteral("XB"), QStringLiteral("性别") },
        { QStringLiteral("DH"), QStringLiteral("手机") },
        { QStringLiteral("QTDH"), QStringLiteral("其他电话") },
        { QStringLiteral("QQ"), QStringLiteral("QQ") },
        { QStringLiteral("SR"), birthdayTitle + QStringLiteral("公历生日") },
        { QStringLiteral("SRBAK"), birthdayTitle + QStringLiteral("农历生日") },
        { QStringLiteral("DW"), QStringLiteral("单位") },
        { QStringLiteral("DZ"), QStringLiteral("地址") },
        { QStringLiteral("JB"), QStringLiteral("会员级别") },
        { QStringLiteral("RQ"), QStringLiteral("办卡日期") },
        { QStringLiteral("ZJLX"), QStringLiteral("证件类型") },
        { QStringLiteral("ZJ"), QStringLiteral("证件号码") },
        { QStringLiteral("JSR"), QStringLiteral("介绍人") },
        { QStringLiteral("JP"), QStringLiteral("简拼") },
        { QStringLiteral("JG"), QStringLiteral("适用价格") },
        { QStringLiteral("ZK"), QStringLiteral("折扣率（%）") },
        { QStringLiteral("ZJF"), QStringLiteral("总积分") },
        { QStringLiteral("DXJF"), QStringLiteral("兑现积分") },
        { QStringLiteral("SYJF"), QStringLiteral("剩余积分") },
        { QStringLiteral("JSRJF"), QStringLiteral("介绍客户积分") },
        { QStringLiteral("LJXF"), QStringLiteral("累计消费") },
        { QStringLiteral("ZHYE"), QStringLiteral("账户余额") },
        { QStringLiteral("ZHQK"), QStringLiteral("账户欠款") },
        { QStringLiteral("BZ"), QStringLiteral("备注") },
        { QStringLiteral("ZJRQ"), QStringLiteral("最后消费") },
        { QStringLiteral("TSJ"), QStringLiteral("自动升级") } };
    c.formats = { { QStringLiteral("LJXF"), QStringLiteral("#0.00") },
        { QStringLiteral("ZHYE"), QStringLiteral("#0.00") },
        { QStringLiteral("ZHQK"), QStringLiteral("#0.00") } };
    c.pricesNotNegative({ QStringLiteral("ZK") });
    c.filterFields = { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("KH"),
        QStringLiteral("QTDH"), QStringLiteral("JP"), QStringLiteral("DH") };
    c.exportButton = true;
    c.pinyinButton = true;
    // The member counts are recomputed for scope() through updateCounts.
    c.counters = [this] { updateCounts(); };

    c.hooks.beforeInsert = [this](EditorModel &m) {
        // The last row's code is kept for initRow's proposal; with no rows it is empty.
        m_lastCode = m.rowCount() > 0 ? m.codeOf(m.rowCount() - 1) : QString();
        if (!canInsert(scope())) {
            ShowMsg(QStringLiteral("请选择仓库！"));
            return false;
        }
        return true;
    };
    c.hooks.initRow = [this](EditorModel &m, int row) {
        // The predicate checks the grid as well as the database, so a code held by an unsaved row
        // is not proposed again.
        const QString code = proposeNextCode(
            m_lastCode, [this](const QString &code) { return proposedCodeInUse(code); });
        if (!code.isEmpty()) {
            m.setValue(row, QStringLiteral("BM"), code);
        } else {
            // The user types the code; until then the member has the plain price.
            m.setValue(row, QStringLiteral("JG"), defaultPriceLevel);
            m.setValue(row, QStringLiteral("ZK"), 1);
        }
        // Each new member gets the scope's warehouse and today as its card date.
        m.setValue(row, QStringLiteral("CKBM"), scope().warehouse);
        m.setValue(row, QStringLiteral("RQ"), Clock::today());
    };
    c.hooks.acceptTypedCode = [](EditorModel &, int, const QString &code) {
        // A typed code is taken only when CodeExists reports 0 for it in BM_KH.
        return CodeExists(QStringLiteral("BM_KH"), code) == 0;
    };
    c.hooks.afterCodeAssigned = [](EditorModel &m, int row) {
        // Any assigned code, proposed or typed, resets the price level to the default and ZK to 1.
        m.setValue(row, QStringLiteral("JG"), defaultPriceLevel);
        m.setValue(row, QStringLiteral("ZK"), 1);
    };
    DeleteGuard::install(c, DeleteGuard::members());
    return c;
}

QWidget *MemberEditorWindow::buildPanel()
{
    auto *panel = new QWidget(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);

    m_warehouse = new QComboBox(panel);
    m_warehouse->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    m_warehouse->setMinimumWidth(90);
    m_warehouse->setEnabled(m_mayChooseWarehouse);
    m_warehouseName = new QLineEdit(panel);
    m_warehouseName->setObjectName(QStringLiteral("EDIT_CKMC"));
    m_warehouseName->setReadOnly(true);
    m_counts = new QComboBox(panel);
    m_counts->setObjectName(QStringLiteral("ComboBox1"));
    m_counts->setEditable(true);
    m_counts->lineEdit()->setReadOnly(true);
    m_counts->setMinimumWidth(110);
    m_days = new QLineEdit(QStringLiteral("0"), panel);
    m_days->setObjectName(QStringLiteral("Edit2"));
    m_days->setMaximumWidth(50);
    m_recentButton = new QPushButton(QStringLiteral("查询"), panel);
    m_recentButton->setObjectName(QStringLiteral("BitBtn1"));
    m_pointsButton = new QPushButton(QStringLiteral("积分修改"), panel);
    m_pointsButton->setObjectName(QStringLiteral("BitBtn2"));

    row->addWidget(new QLabel(QStringLiteral("仓    库："), panel));
    row->addWidget(m_warehouse);
    row->addWidget(m_warehouseName);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("客户数量："), panel));
    row->addWidget(m_counts);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("最近"), panel));
    row->addWidget(m_days);
    row->addWidget(new QLabel(QStringLiteral("天内办卡会员"), panel));
    row->addWidget(m_recentButton);
    row->addSpacing(12);
    row->addWidget(m_pointsButton);
    row->addStretch(1);

    connect(m_warehouse, &QComboBox::activated, this, [this](int index) {
        // chooseWarehouse returns false without the right or when requery fails; the combo is then
        // set back to m_choice with signals blocked.
        if (!chooseWarehouse(m_warehouse->itemData(index).toString())) {
            // The user kept the pending changes: the choice stays as it was.
            const QSignalBlocker block(m_warehouse);
            m_warehouse->setCurrentIndex(m_warehouse->findData(m_choice));
        }
    });
    connect(m_recentButton, &QPushButton::clicked, this, [this] { showRecentMembers(); });
    connect(m_pointsButton, &QPushButton::clicked, this, [this] { changePoints(); });
    return panel;
}

void MemberEditorWindow::fillWarehouses()
{
    struct Entry
    {
        QString code;
        QString name;
    };
    QList<Entry> entries;
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC from BM_CK order by BM"));
    while (q.next())
        entries << Entry { q.value(0).toString(), q.value(1).toString() };
    // "全部" lives in the window only, sorted in with the codes.
    entries << Entry { allWarehouses, allWarehouses };
    // The stable sort orders by code and keeps equal codes in query order, so "全部" lands wherever
    // allWarehouses sorts among the codes.
    std::stable_sort(entries.begin(), entries.end(),
        [](const Entry &a, const Entry &b) { return a.code < b.code; });
    // Signals stay blocked while the combo is refilled and reselected.
    const QSignalBlocker block(m_warehouse);
    m_warehouse->clear();
    for (const Entry &e : entries) {
        m_warehouse->addItem(e.code, e.code);
        m_warehouse->setItemData(m_warehouse->count() - 1, e.name, Qt::ToolTipRole);
    }
    // When m_choice is not in the list, findData gives -1 and the combo shows no selection.
    m_warehouse->setCurrentIndex(m_warehouse->findData(m_choice));
}

void MemberEditorWindow::showWarehouseName()
{
    // The name is read from the tooltip data set in fillWarehouses; for "全部" it is the same text
    // as the code.
    const int i = m_warehouse->findData(m_choice);
    m_warehouseName->setText(
        i >= 0 ? m_warehouse->itemData(i, Qt::ToolTipRole).toString() : QString());
}

bool MemberEditorWindow::chooseWarehouse(const QString &choice)
{
    if (!m_mayChooseWarehouse)
        return false;
    // The old choice and the old recent statement are both saved, so a failed requery restores
    // them together.
    const QString before = m_choice;
    const auto recentBefore = m_recent;
    m_choice = choice;
    // Choosing a warehouse ends any recent-members listing.
    m_recent.reset();
    if (!requery()) {
        m_choice = before;
        m_recent = recentBefore;
        return false;
    }
    {
        const QSignalBlocker block(m_warehouse);
        m_warehouse->setCurrentIndex(m_warehouse->findData(m_choice));
    }
    showWarehouseName();
    return true;
}

bool MemberEditorWindow::showRecentMembers()
{
    const auto before = m_recent;
    // The day count is passed as typed; the statement is built for the database dialect with today
    // as the reference date.
    m_recent = recentMembersStatement(Db::dialect(), m_days->text(), Clock::today(),
        m_mayChooseWarehouse, currentSession ? currentSession->DefaultWarehouse : QString());
    if (!requery()) {
        m_recent = before;
        return false;
    }
    return true;
}

void MemberEditorWindow::updateCounts()
{
    QString error;
    // When countMembers gives nothing, the combo is left empty and the error is shown; otherwise
    // the combo lists countItems and its edit text shows the total.
    const auto counts = countMembers(Db::main(), scope(), &error);
    m_counts->clear();
    if (!counts) {
        m_counts->setEditText(QString());
        ShowMsg(QStringLiteral("统计会员数量失败：") + error, QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return;
    }
    m_counts->addItems(countItems(*counts));
    m_counts->setEditText(QString::number(counts->total));
}

bool MemberEditorWindow::proposedCodeInUse(const QString &code) const
{
    // The grid is checked first, which catches unsaved rows, and then the main database.
    return model()->findCode(code) >= 0 || codeInUse(Db::main(), code);
}

PointsChangeWindow *MemberEditorWindow::changePoints()
{
    // Right 15 is required, and a new row is refused until it has been saved.
    if (!userHasRight(QStringLiteral("15"))) {
        ShowMsg(QStringLiteral("您没有权操作，请联系管理员！"), QStringLiteral("提示："),
            Prompt::Icon::Warning);
        return nullptr;
    }
    const int row = currentRow();
    if (row < 0)
        return nullptr;
    if (model()->isRowNew(row)) {
        ShowMsg(QStringLiteral("请先保存该会员，再修改积分！"));
        return nullptr;
    }
    // A visible points window is raised as it is and keeps the member it was opened for; otherwise
    // a new one is made for the current row.
    if (!m_pointsWindow || !m_pointsWindow->isVisible()) {
        m_pointsWindow = new PointsChangeWindow(model()->codeOf(row), this);
        connect(m_pointsWindow, &PointsChangeWindow::pointsChanged, this,
            &MemberEditorWindow::pointsChanged);
    }
    m_pointsWindow->show();
    m_pointsWindow->raise();
    m_pointsWindow->activateWindow();
    return m_pointsWindow;
}

void MemberEditorWindow::pointsChanged(const QString &memberCode)
{
    // With no pending edits the whole list is simply re-read.
    if (!model()->hasPendingChanges()) {
        refresh();
        return;
    }
    // Re-reading would drop the edits waiting for Save: only that member's points are
    // brought up to date (the save never writes them).
    const int row = model()->findCode(memberCode);
    QString error;
    const auto points = PointsChange::loadMember(Db::main(), memberCode, &error);
    // A member that is not in the grid, or whose points fail to load, is left as it is, and the
    // error text is not shown.
    if (row < 0 || !points)
        return;
    model()->setValue(row, QStringLiteral("ZJF"), points->total.toVariant());
    model()->setValue(row, QStringLiteral("DXJF"), points->redeemed.toVariant());
    model()->setValue(row, QStringLiteral("SYJF"), points->remaining.toVariant());
}

// configure already ran in the constructor, so only open() is left here.
EditorWindow *createMemberEditor()
{
    auto *w = new MemberEditorWindow;
    w->open();
    return w;
}
