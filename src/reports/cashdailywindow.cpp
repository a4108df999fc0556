/*
 * Shows the cash each kind of bill moved between two dates, plus the period's balance, in
 * read-only boxes that summarize fills. It also prints or designs one fixed template whose
 * variables come from those boxes. The figures table drives everything: the constructor makes one
 * box per entry, summarize fills each from a table total or from the balance, and variable maps
 * template names onto the boxes' text. A print therefore shows what was last summarized, or empty
 * figures if nothing has been summarized yet.
 */
#include "cashdailywindow.h"

#include "clock.h"
#include "errortext.h"
#include "moneyreports.h"
#include "printformats.h"
#include "prompt.h"
#include "reportengine.h"
#include "reportwindow.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Edit, caption, the table whose cash it shows, template variable.
struct Figure
{
    const char *edit;
    const char *caption;
    const char *table;
    const char *variable;
};

// Entries appear in form row order, with Edit10 before Edit9 so the total comes last; a null table
// marks the total, which is filled from balance().
const Figure figures[] = {
    { "Edit1", "采购入库单：", "RKD_ZB", "RKJE" },
    { "Edit2", "采购退货单：", "THD_ZB", "THJE" },
    { "Edit3", "销售出库单：", "XSD_ZB", "XSJE" },
    { "Edit4", "销售退货单：", "XTD_ZB", "XTJE" },
    { "Edit5", "收款单：", "SKD_ZB", "SKJE" },
    { "Edit6", "付款单：", "FKD_ZB", "FKJE" },
    { "Edit7", "其他收入单：", "SRD_ZB", "QTSJE" },
    { "Edit8", "其它支出单：", "ZCD_ZB", "QTFJE" },
    // Top-ups are cash in as well; the template gets them so that its figures add up.
    { "Edit10", "充值单：", "CZD_ZB", "CZJE" },
    { "Edit9", "本日现金收入：", nullptr, "TZJE" },
};

int dayNumber(const QDate &d)
{
    // Days from 1899-12-30 to d: 1900-01-01 gives 2, and earlier dates give negative numbers.
    return int(QDate(1899, 12, 30).daysTo(d));
}

} // namespace

CashDailyWindow::CashDailyWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Tbbrb"));
    setWindowTitle(QStringLiteral("现金日报表"));
    auto *outer = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const char *const tools[][2] = { { "SpeedButton1", "汇总[&H]" }, { "SpeedButton5", "设计[&J]" },
        { "SpeedButton3", "打印[&P]" }, { "SpeedButton2", "退出[&E]" } };
    QHash<QString, QToolButton *> buttons;
    for (const auto &t : tools) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(t[0]));
        b->setText(QString::fromUtf8(t[1]));
        bar->addWidget(b);
        buttons.insert(b->objectName(), b);
    }
    bar->addStretch(1);
    outer->addLayout(bar);
    auto *dates = new QHBoxLayout;
    // The pickers are read each time summarize or a template variable runs, not at construction.
    m_from = ReportWindow::newDateEdit("DateTimePicker1", this);
    m_to = ReportWindow::newDateEdit("DateTimePicker2", this);
    dates->addWidget(new QLabel(QStringLiteral("收款日期："), this));
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(m_to);
    dates->addStretch(1);
    outer->addLayout(dates);
    auto *form = new QFormLayout;
    for (const Figure &f : figures) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(f.edit));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        form->addRow(QString::fromUtf8(f.caption), e);
        // Keyed by object name, the same Edit names the figures table uses, so summarize and
        // figure find each box by that name.
        m_edits.insert(e->objectName(), e);
    }
    outer->addLayout(form);
    outer->addStretch(1);
    connect(buttons.value(QStringLiteral("SpeedButton1")), &QToolButton::clicked, this,
        [this] { summarize(); });
    connect(buttons.value(QStringLiteral("SpeedButton5")), &QToolButton::clicked, this,
        [this] { design(); });
    connect(buttons.value(QStringLiteral("SpeedButton3")), &QToolButton::clicked, this,
        [this] { print(); });
    connect(buttons.value(QStringLiteral("SpeedButton2")), &QToolButton::clicked, this,
        &QWidget::close);
    resize(658, 430);
}

bool CashDailyWindow::summarize()
{
    reports::CashTotals totals;
    QString error;
    // On failure no box changes, so the previous figures stay visible.
    if (!reports::cashTotals(m_from->date(), m_to->date(), &totals, &error)) {
        ShowMsg(QStringLiteral("查询失败：\n") + ErrorText::reading(error), QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return false;
    }
    for (const Figure &f : figures) {
        const Decimal value
            = f.table ? totals.byTable.value(QLatin1String(f.table)) : totals.balance();
        m_edits.value(QLatin1String(f.edit))->setText(value.toString(2));
    }
    return true;
}

QString CashDailyWindow::figure(const QString &edit) const
{
    QLineEdit *e = m_edits.value(edit);
    // An unknown box name gives an empty string.
    return e ? e->text() : QString();
}

QVariant CashDailyWindow::variable(const QString &name) const
{
    // kdrq1 and kdrq2, in any letter case, give the picker dates as day numbers; any other name is
    // matched case-insensitively against the figures' variables, and an unmatched one returns an
    // invalid QVariant.
    if (name.compare(QLatin1String("kdrq1"), Qt::CaseInsensitive) == 0)
        return dayNumber(m_from->date());
    if (name.compare(QLatin1String("kdrq2"), Qt::CaseInsensitive) == 0)
        return dayNumber(m_to->date());
    for (const Figure &f : figures) {
        if (name.compare(QLatin1String(f.variable), Qt::CaseInsensitive) == 0)
            return figure(QLatin1String(f.edit));
    }
    return {};
}

bool CashDailyWindow::print()
{
    report::ReportData data;
    // Variables are read only when the template asks for them, so they hold the boxes' text at
    // print time.
    data.variables = [this](const QString &name) { return variable(name); };
    // The template is the user's own file: a missing or unreadable one is told, never replaced.
    if (!PrintSteps::printFile(
            PrintFormats::cashReportFileName(), QString(), data, PrintSteps::Output::Preview, this))
        return false;
    ShowMsg(QStringLiteral("打印成功"));
    return true;
}

void CashDailyWindow::design()
{
    report::ReportData data;
    // Design gets the same variable source as print, so the designer previews the current figures.
    data.variables = [this](const QString &name) { return variable(name); };
    PrintSteps::designFile(
        PrintFormats::cashReportFileName(), PrintFormats::cashReportKey(), data, this);
}
