/*
 * Runs the upgrade script for the current database dialect. At construction the script box is
 * filled from Maintenance::upgradeScript. upgrade() rebuilds the check list from whatever the box
 * holds, runs each line through Maintenance::runScriptLine on Db::main() and keeps the results in
 * m_report. The lower panel stays hidden until Ctrl+F12, and the window height follows its
 * visibility.
 */
#include "databaseupgradewindow.h"

#include "database.h"
#include "prompt.h"
#include "mdichild.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
// Heights of the window with the panel hidden and of the panel itself; showing the panel grows the
// window to 135 + 360 = 495.
constexpr int closedHeight = 135;
constexpr int panelHeight = 360;
} // namespace

DatabaseUpgradeWindow::DatabaseUpgradeWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("up"));
    setWindowTitle(QStringLiteral("账套升级"));

    auto *start = new QPushButton(QStringLiteral("开 始"), this);
    start->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("退 出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(quit);
    buttons->addStretch();

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel2"));
    m_memo1 = new QPlainTextEdit(m_panel);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo1->setPlainText(Maintenance::upgradeScript(Db::dialect()).join(QLatin1Char('\n')));
    m_checkList = new QListWidget(m_panel);
    m_checkList->setObjectName(QStringLiteral("CheckListBox1"));
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_memo1, 1);
    panelLayout->addWidget(m_checkList, 1);
    m_panel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    layout->addWidget(m_panel, 1);

    connect(start, &QPushButton::clicked, this, &DatabaseUpgradeWindow::upgrade);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    auto *hidden = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12), this);
    // WindowShortcut lets Ctrl+F12 work from any widget of this window, including the buttons.
    hidden->setContext(Qt::WindowShortcut);
    connect(hidden, &QShortcut::activated, this, &DatabaseUpgradeWindow::showScriptPanel);

    resize(420, closedHeight);
    // Created once, stays on top and is only hidden when closed.
    MdiChild::attach(this, MdiChild::Mode::StayOnTop);
}

void DatabaseUpgradeWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A reshow with the panel still hidden snaps back to 135 even if the user had resized the
    // window.
    if (!m_panel->isVisible())
        resize(width(), closedHeight);
}

void DatabaseUpgradeWindow::showScriptPanel()
{
    m_panel->show();
    resize(width(), closedHeight + panelHeight);
}

void DatabaseUpgradeWindow::upgrade()
{
    // Edits made in the box apply to this run; an empty box still gives one empty line and one
    // row.
    const QStringList lines = m_memo1->toPlainText().split(QLatin1Char('\n'));
    m_checkList->clear();
    // The rows are built before any line runs, so row i matches script line i in the loop below.
    for (const QString &line : lines) {
        auto *item = new QListWidgetItem(line, m_checkList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The report is reset so lastReport() describes only this run.
    m_report = Maintenance::RunReport();
    for (int i = 0; i < lines.size(); ++i) {
        const Maintenance::StepResult r = Maintenance::runScriptLine(Db::main(), lines.at(i));
        m_report.steps << r;
        QListWidgetItem *item = m_checkList->item(i);
        item->setCheckState(r.ok() ? Qt::Checked : Qt::Unchecked);
        if (r.outcome == Maintenance::StepResult::AlreadyPresent)
            item->setToolTip(QStringLiteral("已存在，跳过"));
        else if (r.outcome == Maintenance::StepResult::Failed)
            item->setToolTip(r.error);
    }
    // The wait cursor is restored before the message box so the user does not read it under a busy
    // cursor.
    QApplication::restoreOverrideCursor();
    if (m_report.ok()) {
        ShowMsg(QStringLiteral("帐套升级成功！"), QStringLiteral("提示："));
    } else {
        // The rows that failed are unticked; the message names them too.
        ShowMsg(QStringLiteral("帐套升级完成，但有 %1 条语句执行失败：\n%2")
                    .arg(m_report.failures().size())
                    .arg(m_report.failureText()),
            QStringLiteral("提示："), Prompt::Icon::Warning);
    }
}
