/*
 * Offers two irreversible clean-ups of the open database. Each button goes through run(), which
 * asks for confirmation and executes Maintenance::runInitialisation for its mode on Db::main(). It
 * then ticks the matching hidden statement list and reports the outcome. Both lists are filled
 * once from Maintenance::initialisationStatements, and their rows are matched to the report's
 * steps by position.
 */
#include "datainitialisationwindow.h"

#include "database.h"
#include "prompt.h"
#include "mdichild.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each row is one statement of the mode, checkable and unticked; the list is created hidden.
QListWidget *statementList(QWidget *parent, const QString &name, Maintenance::InitMode mode)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    for (const QString &sql : Maintenance::initialisationStatements(mode)) {
        auto *item = new QListWidgetItem(sql, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    list->hide();
    return list;
}
} // namespace

DataInitialisationWindow::DataInitialisationWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CSH"));
    setWindowTitle(QStringLiteral("帐套初始化"));

    auto *warning = new QLabel(QStringLiteral("初始化前请先备份好，以免数据丢失！"), this);
    warning->setObjectName(QStringLiteral("Label1"));
    warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    auto *bills = new QPushButton(QStringLiteral("初 始 化 业 务 单 据"), this);
    bills->setObjectName(QStringLiteral("BitBtn1"));
    auto *all = new QPushButton(QStringLiteral("初始化所有数据（包括业务单据和基础资料）"), this);
    all->setObjectName(QStringLiteral("BitBtn2"));
    auto *quit = new QPushButton(QStringLiteral("退 出"), this);
    quit->setObjectName(QStringLiteral("BitBtn3"));
    m_list1 = statementList(
        this, QStringLiteral("CheckListBox1"), Maintenance::InitMode::BusinessDocuments);
    m_list2 = statementList(this, QStringLiteral("CheckListBox2"), Maintenance::InitMode::AllData);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(warning, 0, Qt::AlignHCenter);
    layout->addWidget(bills);
    layout->addWidget(all);
    layout->addWidget(quit);
    layout->addWidget(m_list1);
    layout->addWidget(m_list2);

    connect(bills, &QPushButton::clicked, this, &DataInitialisationWindow::clearBusinessDocuments);
    connect(all, &QPushButton::clicked, this, &DataInitialisationWindow::clearAllData);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);

    MdiChild::attach(this, MdiChild::Mode::StayOnTop);
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        // adjustSize comes first so rect() has the final size. The window is then centred on its
        // owner's top-level window: an owner centred at (600, 400) and a 300 by 200 window give a
        // position of (451, 301).
        adjustSize();
        move(owner->geometry().center() - rect().center());
    }
}

void DataInitialisationWindow::clearBusinessDocuments()
{
    run(Maintenance::InitMode::BusinessDocuments, m_list1, QStringLiteral("帐套初始化成功！"));
}

void DataInitialisationWindow::clearAllData()
{
    run(Maintenance::InitMode::AllData, m_list2, QStringLiteral("帐套初始化！"));
}

void DataInitialisationWindow::run(Maintenance::InitMode mode, QListWidget *list, const QString &doneText)
{
    // The deletion cannot be undone: ask first, with No as the safe default.
    const QString what = mode == Maintenance::InitMode::BusinessDocuments
        ? QStringLiteral("所有业务单据和库存将被删除，会员的余额、欠款和积分将清零。")
        : QStringLiteral("所有业务单据、库存、商品、商品类别、供货商和会员资料将被删除。");
    // Anything but an explicit Yes returns before any data is touched.
    if (Ask(what + QStringLiteral("\n此操作不能恢复，您确定要初始化帐套吗？"),
            QStringLiteral("提示："), Prompt::YesNo, Prompt::Answer::No)
        != Prompt::Answer::Yes)
        return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_report = Maintenance::runInitialisation(mode, Db::main());
    // The cursor is restored before any message box appears.
    QApplication::restoreOverrideCursor();
    // Only as many rows as there are steps are touched. A row is ticked only if its step succeeded
    // and the run was committed, so an uncommitted run leaves every touched row unticked, matching
    // the message that nothing was deleted.
    for (int i = 0; i < list->count() && i < m_report.steps.size(); ++i)
        list->item(i)->setCheckState(
            m_report.steps.at(i).ok() && m_report.committed ? Qt::Checked : Qt::Unchecked);
    if (m_report.ok()) {
        ShowMsg(doneText, QStringLiteral("提示："));
        return;
    }
    ShowMsg(
        QStringLiteral("帐套初始化失败，没有删除任何数据。原因：\n%1").arg(m_report.failureText()),
        QStringLiteral("提示："), Prompt::Icon::Warning);
}
