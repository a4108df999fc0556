#include "profitcashwindow.h"

#include "clock.h"
#include "errortext.h"
#include "figurebox.h"
#include "mdichild.h"
#include "moneyreports.h"
#include "prompt.h"
#include "reportwindow.h"
#include "session.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool maySeeProfit()
{
    return currentSession && currentSession->hasRight(QStringLiteral("10"));
}

} // namespace

QLineEdit *ProfitCashWindow::edit(const char *name)
{
    auto *e = new FigureBox(this);
    e->setObjectName(QString::fromLatin1(name));
    // A year of a busy shop runs into hundreds of millions, debts and returns below zero.
    e->setReservedText(QStringLiteral("-999999999.99"));
    m_edits.insert(e->objectName(), e);
    const bool profit = reports::profitFigures().contains(e->objectName());
    if (profit && !maySeeProfit())
        e->setVisible(false);
    return e;
}

ProfitCashWindow::ProfitCashWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Tbblr"));
    setWindowTitle(QStringLiteral("利润、现金查询"));
    auto *outer = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    auto *sum = new QToolButton(this);
    sum->setObjectName(QStringLiteral("SpeedButton1"));
    sum->setText(QStringLiteral("汇总[&H]"));
    auto *quit = new QToolButton(this);
    quit->setObjectName(QStringLiteral("SpeedButton2"));
    quit->setText(QStringLiteral("退出[&E]"));
    bar->addWidget(sum);
    bar->addWidget(quit);
    bar->addWidget(new QLabel(QStringLiteral("开单日期："), this));
    m_from = ReportWindow::newDateEdit("DateTimePicker1", this);
    m_to = ReportWindow::newDateEdit("DateTimePicker2", this);
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(m_to);
    m_detail = new QCheckBox(QStringLiteral("详细"), this);
    m_detail->setObjectName(QStringLiteral("CheckBox1"));
    bar->addWidget(m_detail);
    bar->addStretch(1);
    outer->addLayout(bar);

    // One group of rows: each row a caption and its edits under the column titles.
    using Row = QPair<const char *, QList<const char *>>;
    const auto group = [this](const char *name, const char *title, const QStringList &columns,
                           const QList<Row> &rows) {
        auto *box = new QGroupBox(QString::fromUtf8(title), this);
        box->setObjectName(QString::fromLatin1(name));
        auto *grid = new QGridLayout(box);
        for (int c = 0; c < columns.size(); ++c) {
            auto *l = new QLabel(columns.at(c), box);
            if (columns.at(c) == QStringLiteral("利润") && !maySeeProfit())
                l->setVisible(false);
            grid->addWidget(l, 0, c + 1, Qt::AlignCenter);
        }
        int r = 1;
        for (const Row &row : rows) {
            grid->addWidget(new QLabel(QString::fromUtf8(row.first), box), r, 0);
            for (int c = 0; c < row.second.size(); ++c) {
                if (row.second.at(c))
                    grid->addWidget(edit(row.second.at(c)), r, c + 1);
            }
            ++r;
        }
        return box;
    };
    const QStringList four = { QStringLiteral("总金额"), QStringLiteral("现金"),
        QStringLiteral("欠款"), QStringLiteral("利润") };
    m_expenses = group("GroupBox1", " 支出情况 ", four,
        { { "采购入库单：", { "Edit1", "Edit2", "Edit3", nullptr } },
            { "销售退货单：", { "Edit12", "Edit11", "Edit10", "Edit17" } },
            { "费用支出单：", { "Edit16", "Edit14", nullptr, nullptr } },
            { "付款单：", { nullptr, "Edit25", nullptr, nullptr } } });
    if (maySeeProfit())
        static_cast<QGridLayout *>(m_expenses->layout())
            ->addWidget(new QLabel(QStringLiteral("（负值）"), m_expenses), 2, 5);
    m_income = group("GroupBox2", " 收入情况 ",
        four + QStringList { QStringLiteral("充值、刷卡、代金券") },
        { { "采购退货单：", { "Edit4", "Edit9", "Edit13", nullptr, nullptr } },
            { "销售出库单：", { "Edit5", "Edit8", "Edit15", "Edit18", "Edit27" } },
            { "其他收入单：", { "Edit6", "Edit7", nullptr, nullptr, nullptr } },
            { "充值：", { "Edit24", "Edit23", nullptr, nullptr, nullptr } },
            { "收款单：", { nullptr, "Edit26", nullptr, nullptr, nullptr } } });
    auto *totals = new QGroupBox(QStringLiteral(" 汇总情况 "), this);
    totals->setObjectName(QStringLiteral("GroupBox3"));
    auto *totalsRow = new QHBoxLayout(totals);
    const QList<QPair<const char *, const char *>> totalEdits = { { "总金额：", "Edit19" },
        { "现金：", "Edit20" }, { "欠款：", "Edit21" }, { "利润：", "Edit22" } };
    for (const auto &t : totalEdits) {
        auto *l = new QLabel(QString::fromUtf8(t.first), totals);
        QLineEdit *e = edit(t.second);
        l->setVisible(!e->isHidden());
        totalsRow->addWidget(l);
        totalsRow->addWidget(e);
    }
    outer->addWidget(m_expenses);
    outer->addWidget(m_income);
    outer->addWidget(totals);
    outer->addStretch(1);

    connect(sum, &QToolButton::clicked, this, [this] { summarize(); });
    connect(quit, &QToolButton::clicked, this, &QWidget::close);
    connect(m_detail, &QCheckBox::toggled, this, &ProfitCashWindow::showDetail);
    showDetail(false);
}

void ProfitCashWindow::showDetail(bool shown)
{
    const bool userSized = sizedByUser();
    m_expenses->setVisible(shown);
    m_income->setVisible(shown);
    m_size = QSize(575, shown ? 500 : 199);
    // Without the detail the window goes back to its own size, not to what the detail needed;
    // a size the user gave it stays, grown only as far as the detail needs.
    if (userSized)
        growToContents();
    else
        fitWindow(m_size);
}

void ProfitCashWindow::fitWindow(const QSize &size)
{
    // A maximised window keeps filling the area; it takes its size when it is restored.
    QMdiSubWindow *frame = MdiChild::subWindowOf(this);
    if (frame && (frame->isMaximized() || frame->isMinimized()))
        return;
    const QScopedValueRollback<bool> sizing(m_sizing, true);
    // The least size of the controls as they are shown now, not as the last layout pass left
    // it (with the detail boxes just hidden, that is still theirs).
    layout()->activate();
    MdiChild::resizeWindow(this, size);
    m_userSized = false;
}

void ProfitCashWindow::growToContents()
{
    QMdiSubWindow *frame = MdiChild::subWindowOf(this);
    if (!frame || frame->isMaximized() || frame->isMinimized())
        return;
    const QScopedValueRollback<bool> sizing(m_sizing, true);
    layout()->activate();
    MdiChild::resizeWindow(this, frame->size());
}

bool ProfitCashWindow::sizedByUser() const
{
    QMdiSubWindow *frame = MdiChild::subWindowOf(this);
    return m_userSized && frame && !frame->isMaximized() && !frame->isMinimized();
}

bool ProfitCashWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The frame resized by someone else than the window itself, and not only grown to what
    // the controls need: the user chose that size.
    if (watched == m_frame && event->type() == QEvent::Resize && !m_sizing && m_frame->isVisible()
        && !m_frame->isMaximized() && !m_frame->isMinimized()) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size() != resize->oldSize().expandedTo(m_frame->minimumSizeHint()))
            m_userSized = true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ProfitCashWindow::event(QEvent *event)
{
    // Shown in the area: its frame's state changes and sizes come here to be followed.
    QMdiSubWindow *frame
        = event->type() == QEvent::ParentChange ? MdiChild::subWindowOf(this) : nullptr;
    if (frame && frame != m_frame) {
        m_frame = frame;
        frame->installEventFilter(this);
        connect(frame, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                const Qt::WindowStates away = Qt::WindowMaximized | Qt::WindowMinimized;
                if ((before & away) && !(now & away))
                    fitWindow(m_size);
            });
    }
    const bool handled = QWidget::event(event);
    // Shown the first time, its controls are measured as they are drawn: the window takes its
    // own size by that measure, the size it goes back to when the detail goes.
    if (event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        fitWindow(m_size);
    }
    return handled;
}

bool ProfitCashWindow::summarize()
{
    QHash<QString, Decimal> figures;
    QString error;
    if (!reports::profitAndCash(m_from->date(), m_to->date(), &figures, &error)) {
        ShowMsg(QStringLiteral("查询失败：\n") + ErrorText::reading(error), QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return false;
    }
    const bool userSized = sizedByUser();
    const bool profit = maySeeProfit();
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        if (!profit && reports::profitFigures().contains(it.key())) {
            it.value()->clear();
            continue;
        }
        it.value()->setText(figures.value(it.key()).toString(2));
    }
    // A figure wider than the room kept for it widens its box, and the window with it.
    if (userSized)
        growToContents();
    else if (QMdiSubWindow *frame = MdiChild::subWindowOf(this))
        fitWindow(frame->size());
    return true;
}

QString ProfitCashWindow::figure(const QString &edit) const
{
    QLineEdit *e = m_edits.value(edit);
    return e ? e->text() : QString();
}
