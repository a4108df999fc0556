/*
 * Declares the cash journal report: the journalStatement lines over the chosen dates, nine total
 * boxes covering the range, the time before it and the time after it, and two controls that
 * reorder the lines or hide the zero ones. buildJournal runs the statement, arranges the lines,
 * fills the totals and stores the range in window properties. arrangeLines runs again whenever a
 * control toggles, but only once a build has set journalFrom. The print button and the template
 * variables rely on those same properties.
 */
#include "cashjournalreport.h"

#include "clock.h"
#include "datasetfields.h"
#include "errortext.h"
#include "figurebox.h"
#include "moneyreports.h"
#include "prompt.h"
#include "reportwindow.h"
#include "resulttable.h"
#include "sqlresultmodel.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace reports {

namespace {

// The first day the brought-forward totals look at.
const QDate journalStart(1905, 6, 20);

QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QLineEdit *totalEdit(ReportWindow *w, int n)
{
    // Boxes are found by the LabeledEditN names that addControls gives them: 1 to 3 hold the
    // range, 4 to 6 the time before, 7 to 9 the time after.
    return w->findChild<QLineEdit *>(QStringLiteral("LabeledEdit%1").arg(n));
}

// Money as every money box shows it, with its two places.
void showTotals(ReportWindow *w, int first, const CashTotals &t)
{
    // first is 1, 4 or 7; income, expense and balance go to first, first + 1 and first + 2.
    totalEdit(w, first)->setText(DisplayFormat::formatNumber(t.income, moneyFormat));
    totalEdit(w, first + 1)->setText(DisplayFormat::formatNumber(t.expense, moneyFormat));
    totalEdit(w, first + 2)->setText(DisplayFormat::formatNumber(t.balance(), moneyFormat));
}

// The lines as the order and the zero choice want them, from the query's rows.
void arrangeLines(ReportWindow *w)
{
    const bool byKind = w->findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->isChecked();
    const bool hideZero = w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked();
    // The statement gives the lines in number order: they show as they come until another
    // order or the zero filter wants a copy to arrange.
    if (!byKind && !hideZero && w->rows() == w->queryModel())
        return;
    // Read once: the copy and a later change then run no statement again.
    w->queryModel()->fetchAll();
    ResultTable *table = w->rowsInMemory();
    // With no in-memory table there is nothing to arrange, and the lines stay as the query gave
    // them.
    if (!table)
        return;
    const QStringList order
        = byKind ? QStringList { QStringLiteral("DJLX") } : QStringList { QStringLiteral("ID") };
    // The copy holds every line already unless the zero lines were left out before.
    if (!hideZero && !w->property("journalFiltered").toBool()) {
        table->setIndexOrder(order);
        return;
    }
    // Records whether the copy now lacks the zero lines, so switching the filter off later
    // rebuilds the copy from every row.
    w->setProperty("journalFiltered", hideZero);
    const int income = w->queryModel()->fieldIndex(QStringLiteral("SRJE"));
    const int expense = w->queryModel()->fieldIndex(QStringLiteral("ZCJE"));
    QList<QVariantList> rows;
    w->queryModel()->forEachRow([&](const QList<QVariant> &row) {
        // A row is dropped only when hiding is on and both SRJE and ZCJE are zero: income 0 with
        // expense 12.50 stays, while 0 and 0 goes.
        if (!hideZero || !Decimal::fromVariant(row.at(income)).isZero()
            || !Decimal::fromVariant(row.at(expense)).isZero())
            rows << QVariantList(row.begin(), row.end());
        // Returning true keeps the walk going over every row.
        return true;
    });
    table->clear();
    table->appendRows(rows);
    table->setIndexOrder(order);
}

bool buildJournal(ReportWindow *w)
{
    const Choices c = w->choices();
    QVariantList values;
    const QString sql = journalStatement(c.from, c.to, &values);
    if (!w->showStatement(sql, values))
        return false;
    // A fresh query returns every line again, so the flag is reset before arranging.
    w->setProperty("journalFiltered", false);
    arrangeLines(w);
    CashTotals range, before, after;
    QString error;
    // The before total runs from journalStart to the day before the range, and the after total
    // from the day after it through today: for the 10th to the 20th, those are up to the 9th and
    // from the 21st. A failure leaves the new lines shown but the totals unchanged.
    if (!cashTotals(c.from, c.to, &range, &error)
        || !cashTotals(journalStart, c.from.addDays(-1), &before, &error)
        || !cashTotals(c.to.addDays(1), Clock::today(), &after, &error)) {
        ShowMsg(QStringLiteral("查询失败：\n") + ErrorText::reading(error), QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return false;
    }
    showTotals(w, 1, range);
    showTotals(w, 4, before);
    showTotals(w, 7, after);
    // Print names the range of the lines shown, whatever the pickers hold later.
    w->setProperty("journalFrom", dateText(c.from));
    w->setProperty("journalTo", dateText(c.to));
    return true;
}

void addControls(ReportWindow *w)
{
    auto *byId = new QRadioButton(QStringLiteral("按单号排序"), w);
    byId->setObjectName(QStringLiteral("RadioButton1"));
    byId->setChecked(true);
    auto *byKind = new QRadioButton(QStringLiteral("按单据类型排序"), w);
    byKind->setObjectName(QStringLiteral("RadioButton2"));
    auto *hideZero = new QCheckBox(QStringLiteral("不显示金额为零的项目"), w);
    hideZero->setObjectName(QStringLiteral("CheckBox1"));
    // All three are inserted at one index, each in front of the last, so the row reads byId,
    // byKind, hideZero.
    const int at = w->dateRow()->count() - 1; // before the stretch
    w->dateRow()->insertWidget(at, hideZero);
    w->dateRow()->insertWidget(at, byKind);
    w->dateRow()->insertWidget(at, byId);
    const auto rearrange = [w] {
        // Toggles before the first build are ignored, since no lines have been shown yet.
        if (w->property("journalFrom").isValid())
            arrangeLines(w);
    };
    // Only byKind is connected: radio buttons with the same parent are mutually exclusive, so
    // byKind toggles on any switch between the two orders.
    QObject::connect(byKind, &QRadioButton::toggled, w, rearrange);
    QObject::connect(hideZero, &QCheckBox::toggled, w, rearrange);

    auto *totals = new QGridLayout;
    const char *const captions[] = { "日期范围内收入金额：", "日期范围内支出金额：",
        "日期范围内余额：", "承上结余收入金额：", "承上结余支出金额：", "承上结余余额：",
        "承下结余收入金额：", "承下结余支出金额：", "承下结余余额：" };
    // Brought forward above the range, carried down below it.
    const int rowOf[] = { 1, 1, 1, 0, 0, 0, 2, 2, 2 };
    for (int i = 0; i < 9; ++i) {
        auto *e = new FigureBox(w);
        e->setObjectName(QStringLiteral("LabeledEdit%1").arg(i + 1));
        // i % 3 picks the income, expense or balance pair, with the label in the even column and
        // the box to its right; i = 4 places LabeledEdit5 at row 0, column 3.
        totals->addWidget(new QLabel(QString::fromUtf8(captions[i]), w), rowOf[i], (i % 3) * 2);
        totals->addWidget(e, rowOf[i], (i % 3) * 2 + 1);
    }
    static_cast<QVBoxLayout *>(w->layout())->insertLayout(2, totals);
}

QVariant journalVariable(const ReportWindow *w, const QString &name)
{
    static const QStringList totals
        = { QStringLiteral("SR"), QStringLiteral("ZC"), QStringLiteral("YE"),
              QStringLiteral("CSSR"), QStringLiteral("CSZC"), QStringLiteral("CSYE"),
              QStringLiteral("CXSR"), QStringLiteral("CXZC"), QStringLiteral("CXYE") };
    // Names match in any letter case.
    const QString key = name.toUpper();
    if (key == QLatin1String("CSRQ"))
        return w->property("journalFrom");
    if (key == QLatin1String("CXRQ"))
        return w->property("journalTo");
    const int i = totals.indexOf(key);
    if (i < 0)
        return {};
    auto *e = w->findChild<QLineEdit *>(QStringLiteral("LabeledEdit%1").arg(i + 1));
    // The box text is parsed back into a number; unparsable text gives a default Decimal, and a
    // missing box gives 0.0.
    return e ? Decimal::parse(e->text()).value_or(Decimal()).toString().toDouble() : 0.0;
}

} // namespace

Declaration cashJournal()
{
    Declaration d;
    d.objectName = QStringLiteral("Tbblsz");
    d.caption = QStringLiteral("流水账查询");
    d.menuItem = QStringLiteral("N1");
    d.printKey = QStringLiteral("bb_LSZ");
    d.designKey = QStringLiteral("bb_lsz");
    d.datesLabel = QStringLiteral("日期范围：");
    d.filterBox = Presence::Absent;
    Field income = field("SRJE", "收入金额");
    Field expense = field("ZCJE", "支出金额");
    income.sum = expense.sum = true;
    income.format = expense.format = moneyFormat;
    d.fields = { field("DJLX", "单据类型"), field("ID", "单号"), field("RQ", "开单日期"),
        field("MX", "明细内容"), income, expense };
    d.setUp = addControls;
    d.build = buildJournal;
    // The template reads the stored range and the total boxes through journalVariable.
    d.printVariables = journalVariable;
    d.buttons = { redirect("SpeedButton3", [](ReportWindow *w) {
        // journalFrom is set only by a successful buildJournal, so printing waits until lines,
        // totals and range exist.
        if (!w->property("journalFrom").isValid()) {
            ShowMsg(QStringLiteral("请先汇总，再打印流水账。"));
            return;
        }
        w->printRows();
    }) };
    return d;
}

} // namespace reports
