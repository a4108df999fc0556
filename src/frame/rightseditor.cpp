/*
 * Edits one employee's menu rights and other rights, stored in that employee's BM_YG row. The
 * combo box lists employees by name with their code as item data; choosing one loads its four QX
 * columns into four check lists and its QXQT column into the boxes. Each list row stands for one
 * menu item, separators included. Saving writes all five columns back in one transaction. Closing
 * the window reapplies the menu rights.
 */
#include "rightseditor.h"

#include "actions.h"
#include "database.h"
#include "errorwords.h"
#include "session.h"
#include "prompt.h"
#include "txguard.h"
#include "mdichild.h"
#include "menurights.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

// Codes 10..21, in the same order as the boxes are built. loadRights and save pair box i with
// entry i, so this list and the boxes must stay in step.
const QList<OtherRight> &otherRights()
{
    static const QList<OtherRight> rights = {
        {10, "C5_1", "成本查看、管理权"},
        {11, "C5_2", "查看库存明细中库存金额"},
        {12, "C5_3", "单据反审核权"},
        {13, "C5_4", "清空商品资料权"},
        {14, "C5_5", "修改商品价格权"},
        {15, "C5_6", "修改积分权"},
        {16, "C5_7", "更换仓库权"},
        {17, "C5_8", "销售单重复打印权"},
        {18, "C5_9", "修改单号权"},
        {19, "C5_10", "前台显示进价"},
        {20, "C5_11", "前台查询单据权"},
        {21, "C5_12", "导出权"},
    };
    return rights;
}

namespace {

// The caption of gated top menu n (1..4), as the main menu shows it.
QString menuCaption(int n)
{
    // The caption is found by its menu number, not by its place in topMenus; an unknown number
    // gives an empty caption.
    for (const Actions::TopMenu &top : Actions::topMenus()) {
        if (top.number == n)
            return QString::fromUtf8(top.caption);
    }
    return {};
}

// Captions with an accelerator suffix such as "备份(&B)" are listed without it.
QString listCaption(const QString &caption)
{
    const int cut = caption.indexOf(QLatin1String("(&"));
    // cut > 1 needs at least two characters before the suffix. "备份(&B)" has cut 2 and gives "备份";
    // a caption with one character or none before "(&" stays whole.
    return cut > 1 ? caption.left(cut) : caption;
}

} // namespace

RightsEditor::RightsEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GGQX"));
    setWindowTitle(QStringLiteral("权限设置"));

    // Top: whose rights and which menu the tick buttons work on.
    auto *top = new QHBoxLayout;
    m_yg = new QComboBox(this);
    m_yg->setObjectName(QStringLiteral("YG_1"));
    m_yg->setPlaceholderText(QStringLiteral("请选择员工"));
    m_yg->setMinimumWidth(160);
    top->addWidget(m_yg);

    m_menuChoice = new QComboBox(this);
    m_menuChoice->setObjectName(QStringLiteral("ComboBox1"));
    m_menuChoice->setPlaceholderText(QStringLiteral("按菜单选择"));
    for (int n = 1; n <= 4; ++n)
        m_menuChoice->addItem(menuCaption(n));
    // No menu is chosen at start, so 全选 and 全否 do nothing until one is picked (see tickAll).
    m_menuChoice->setCurrentIndex(-1);
    top->addWidget(m_menuChoice);

    auto *button1 = new QPushButton(QStringLiteral("全选"), this);
    button1->setObjectName(QStringLiteral("Button1"));
    auto *button2 = new QPushButton(QStringLiteral("全否"), this);
    button2->setObjectName(QStringLiteral("Button2"));
    top->addWidget(button1);
    top->addWidget(button2);
    // The administrator's menus are all enabled whatever the ticks say (the menu-rights
    // setup): said here, so nobody believes a missing tick takes a right away from "000".
    m_adminNote = new QLabel(QStringLiteral("系统管理员（000）始终拥有全部权限，这里的勾选对其不起作用。"), this);
    m_adminNote->setObjectName(QStringLiteral("Label_Admin"));
    m_adminNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_adminNote->setWordWrap(true);
    // Shown only while the rights of employee 000 are loaded (see loadRights).
    m_adminNote->hide();
    top->addStretch(1);

    // Middle: the four menus side by side, the other rights beside them.
    auto *middle = new QHBoxLayout;
    for (int n = 0; n < 4; ++n) {
        auto *column = new QVBoxLayout;
        auto *label = new QLabel(menuCaption(n + 1), this);
        label->setObjectName(QStringLiteral("Label%1").arg(n + 1));
        // m_lists[n] holds top menu n + 1.
        m_lists[n] = new QListWidget(this);
        m_lists[n]->setObjectName(QStringLiteral("CheckListBox%1").arg(n + 1));
        column->addWidget(label);
        column->addWidget(m_lists[n], 1);
        middle->addLayout(column, 1);
    }

    auto *group = new QGroupBox(QStringLiteral("其他权限"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *boxes = new QVBoxLayout(group);
    boxes->setSpacing(2);
    for (const OtherRight &right : otherRights()) {
        auto *box = new QCheckBox(QString::fromUtf8(right.caption), group);
        box->setObjectName(QString::fromLatin1(right.box));
        boxes->addWidget(box);
        m_boxes << box;
    }
    boxes->addStretch(1);
    middle->addWidget(group);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("保存[&S]"), this);
    save->setObjectName(QStringLiteral("SpeedButton2"));
    auto *quit = new QPushButton(QStringLiteral("退出[&E]"), this);
    quit->setObjectName(QStringLiteral("SpeedButton3"));
    bottom->addWidget(save);
    bottom->addWidget(quit);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(m_adminNote);
    main->addLayout(middle, 1);
    main->addLayout(bottom);

    connect(button1, &QPushButton::clicked, this, &RightsEditor::selectAll);
    connect(button2, &QPushButton::clicked, this, &RightsEditor::selectNone);
    connect(save, &QPushButton::clicked, this, &RightsEditor::saveRights);
    connect(quit, &QPushButton::clicked, this, &RightsEditor::closeEditor);

    resize(761, 379);
    MdiChild::attach(this, MdiChild::Mode::Tabbed, QStringLiteral("LT"));

    // The employees are filled before the index-change signal is connected, and fillEmployees
    // blocks signals as well. Selecting the starting employee therefore loads nothing here; the
    // first show does.
    fillEmployees();
    connect(m_yg, &QComboBox::currentIndexChanged, this, &RightsEditor::showUserRights);
}

RightsEditor::~RightsEditor() = default;

void RightsEditor::fillEmployees()
{
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC from BM_YG order by BM"));
    // Signals stay off while the list is rebuilt, so clearing and refilling do not load rights
    // once per item.
    const QSignalBlocker block(m_yg);
    m_yg->clear();
    while (q.next()) {
        const QString name = q.value(1).toString();
        // Employees without a name are left out, because the list shows names only.
        if (!name.isEmpty())
            m_yg->addItem(name, q.value(0).toString());
    }
    if (m_yg->count() == 0) {
        ShowMsg(QStringLiteral("请在“基础资料-员工资料”中输入至少一个有姓名的员工"));
        return;
    }
    // Starts on the logged-in user. With no session, or a user who is not listed, findData gives
    // -1: nothing is selected and currentCode is empty.
    m_yg->setCurrentIndex(m_yg->findData(currentSession ? currentSession->CurrentUserCode : QString()));
}

QString RightsEditor::currentCode() const
{
    return m_yg->currentData().toString();
}

bool RightsEditor::selectEmployee(const QString &code)
{
    const int index = m_yg->findData(code);
    if (index < 0)
        return false;
    // setCurrentIndex to the index already shown emits no change, so the rights are reloaded
    // directly. In both cases unsaved ticks are replaced by the stored rights.
    if (index == m_yg->currentIndex())
        loadRights(code);
    else
        m_yg->setCurrentIndex(index);   // YG_1Change loads the rights
    return true;
}

void RightsEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads: showing the window again from its tab keeps unsaved ticks.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    loadRights(currentCode());
}

void RightsEditor::showUserRights(int index)
{
    // -1 comes from a cleared box or one with nothing selected; there is nothing to load.
    if (index < 0)
        return;
    loadRights(m_yg->itemData(index).toString());
}

void RightsEditor::loadRights(const QString &code)
{
    // All boxes are cleared first, so an empty code, or a code whose row is gone, shows no boxes
    // ticked.
    m_adminNote->setVisible(code == QLatin1String("000"));
    for (QCheckBox *box : std::as_const(m_boxes))
        box->setChecked(false);
    // These stay empty strings when there is no code or no row; showRights builds the lists from
    // them either way.
    QString columns[4];
    if (!code.isEmpty()) {
        QSqlQuery q = Db::query(
            QStringLiteral("select QX1, QX2, QX3, QX4, QXQT from BM_YG where BM = ?"), {code});
        if (q.next()) {
            for (int n = 0; n < 4; ++n)
                columns[n] = q.value(n).toString();
            const QString other = q.value(4).toString();
            for (int i = 0; i < m_boxes.size(); ++i)
                m_boxes[i]->setChecked(
                    MenuRights::otherRightGranted(other, otherRights().at(i).code));
        }
    }
    showRights(columns);
}

void RightsEditor::showRights(const QString columns[4])
{
    // The rows are rebuilt from the current menu items each time. The stored column text decides
    // only which rows are ticked.
    for (int n = 1; n <= 4; ++n) {
        QListWidget *list = m_lists[n - 1];
        list->clear();
        for (const Actions::MenuItem &item : Actions::itemsOfMenu(n)) {
            if (item.isSeparator()) {
                // A line, as in the menu: one row per position, so rows stay positions, but
                // nothing to tick (a separator's token means nothing).
                auto *line = new QListWidgetItem(list);
                line->setFlags(Qt::NoItemFlags);
                line->setData(Qt::AccessibleTextRole, QStringLiteral("分隔线"));
                line->setSizeHint(QSize(0, 7));
                auto *rule = new QFrame(list);
                rule->setObjectName(QStringLiteral("separator"));
                rule->setFrameShape(QFrame::HLine);
                rule->setFrameShadow(QFrame::Sunken);
                list->setItemWidget(line, rule);
                continue;
            }
            auto *line = new QListWidgetItem(listCaption(item.text()), list);
            // Only these rows are tickable; separator rows keep NoItemFlags, and tickAll and save
            // skip them by that flag.
            line->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            line->setCheckState(MenuRights::ticked(columns[n - 1], n, item.position)
                                    ? Qt::Checked
                                    : Qt::Unchecked);
        }
    }
}

void RightsEditor::tickAll(bool ticked)
{
    // Only a menu chosen from the list counts; any other text in the box does nothing.
    const int n = m_menuChoice->currentIndex();
    // For example, index 2 counts only while the box text equals menuCaption(3); it then ticks the
    // third list.
    if (n < 0 || n >= 4 || m_menuChoice->currentText() != menuCaption(n + 1))
        return;
    QListWidget *list = m_lists[n];
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->flags() & Qt::ItemIsUserCheckable)
            list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void RightsEditor::selectAll()
{
    tickAll(true);
}

void RightsEditor::selectNone()
{
    tickAll(false);
}

bool RightsEditor::save(QString *error)
{
    // Order follows the placeholders: QX1..QX4, then QXQT, then the BM of the shown employee.
    QVariantList values;
    for (int n = 1; n <= 4; ++n) {
        QList<int> ticked;
        QListWidget *list = m_lists[n - 1];
        // The row index p is written as the menu position. It agrees with item.position, read in
        // showRights, only while every item gets exactly one row, in menu order.
        for (int p = 0; p < list->count(); ++p) {
            if ((list->item(p)->flags() & Qt::ItemIsUserCheckable)
                && list->item(p)->checkState() == Qt::Checked)
                ticked << p;
        }
        values << MenuRights::columnText(n, ticked);
    }
    QList<int> codes;
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i]->isChecked())
            codes << otherRights().at(i).code;
    }
    values << MenuRights::otherRightsText(codes) << currentCode();

    // Each early return below leaves without calling commit.
    TransactionGuard tx;
    QSqlQuery q = Db::query(QStringLiteral("update BM_YG set QX1 = ?, QX2 = ?, QX3 = ?, QX4 = ?, "
                                           "QXQT = ? where BM = ?"),
                            values);
    // error must not be null: every failure path writes to it.
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    // No row matched the code, for example an employee deleted after the list was filled. This is
    // reported as a failure, not a silent success.
    if (q.numRowsAffected() == 0) {
        *error = QStringLiteral("该员工已不存在");
        return false;
    }
    if (!tx.commit()) {
        *error = tx.lastError();
        return false;
    }
    return true;
}

void RightsEditor::saveRights()
{
    const QString code = currentCode();
    // Without a selected employee there is no row to update.
    if (code.isEmpty()) {
        ShowMsg(QStringLiteral("请选择员工"));
        return;
    }
    QString error;
    if (!save(&error)) {
        // The ticks stay as they are, so nothing typed is lost.
        ShowMsg(QStringLiteral("保存失败！") + errorInWords(error));
        return;
    }
    ShowMsg(QStringLiteral("保存成功！"));
    // Reloading shows the rights as read back from the table after the save.
    loadRights(code);
}

void RightsEditor::closeEditor()
{
    close();
}

void RightsEditor::closeEvent(QCloseEvent *event)
{
    // The close always goes ahead; applyMenuRights runs after it is accepted.
    event->accept();
    // One's own rights may have changed: apply them to the menus at once.
    applyMenuRights();
}
