/*
 * Drives the money report windows end to end. Each test starts the main window on a backend, pins
 * the clock, seeds the ledger and opens a report from its menu item. It then sets the date
 * pickers, clicks the query button and compares the shown figures with totals the test works out
 * from the ledger itself. ledgerFigures rebuilds per-handler or per-goods sums from the ledger's
 * lines so the performance and ranking reports can be checked row by row. init installs a fresh
 * recording print sink before each test; cleanup removes it, stops the main window and resets the
 * clock, so no test sees another's window, prints or time.
 */
#include "actions.h"
#include "apppaths.h"
#include "cashdailywindow.h"
#include "clock.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "datasetfilter.h"
#include "mdichild.h"
#include "mainwindowfixture.h"
#include "moneyledger.h"
#include "printformats.h"
#include "printsink.h"
#include "profitcashwindow.h"
#include "programwindows.h"
#include "readback.h"
#include "reportui.h"
#include "reportwindow.h"
#include "resulttable.h"
#include "salesperformancereport.h"
#include "session.h"
#include "windowlayoutcheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The money reports through their windows, each opened from its menu item, over a small ledger
// whose figures the test totals by itself (moneyledger.h).

using MoneyLedger::counted;
using MoneyLedger::day;
using MoneyLedger::total;

using ReportUi::cellOf;
using ReportUi::child;
using ReportUi::click;
using ReportUi::rowOf;

namespace {

// What the ledger's counted sales and returns of day from..to give per handler (or per goods):
// quantity and amount sold and returned, margin, commission by piece and by amount.
struct Figures
{
    // Returned quantities and amounts are summed as positive numbers, while margin and both
    // commissions carry the sign, so a return lowers them.
    double soldQuantity = 0, soldAmount = 0, returnedQuantity = 0, returnedAmount = 0;
    double margin = 0, perPiece = 0, perAmount = 0;
    // Counts every contributing ledger line, sold or returned; the commission detail is expected
    // to show this many rows plus its total row.
    int lines = 0;
};

// Keys the sums by goods code when byGoods is set, else by the handler of each line's bill; an
// empty warehouse means every warehouse. Only lines whose bill is counted for days from..to take
// part, so a range with no counted bills gives an empty hash.
QHash<QString, Figures> ledgerFigures(int from, int to, bool byGoods, const QString &warehouse = {})
{
    QHash<QString, Figures> out;
    QSet<QString> countedBills;
    // The counted bills' ids go into a set so each ledger line is tested with a hash lookup
    // instead of a scan of the bill list.
    for (const MoneyLedger::Bill &b : counted(from, to))
        countedBills << b.id;
    for (const MoneyLedger::Line &l : MoneyLedger::lines()) {
        if (!countedBills.contains(l.id))
            continue;
        // The warehouse filter goes by the line's bill, so every line of a bill is kept or dropped
        // together.
        if (!warehouse.isEmpty() && MoneyLedger::warehouseOf(l.id) != warehouse)
            continue;
        // A goods code with no entry in rates() keeps this zero rate and earns no commission by
        // piece or by amount.
        MoneyLedger::Rate rate { l.goods, 0, 0 };
        // The loop does not stop at the first match, so if two rates name the same goods the later
        // one wins.
        for (const MoneyLedger::Rate &r : MoneyLedger::rates()) {
            if (r.goods == l.goods)
                rate = r;
        }
        // Lines from the table XTD_MX count as returns with sign -1; lines of any other table
        // count as sales.
        const double sign = l.table == QLatin1String("XTD_MX") ? -1 : 1;
        // operator[] inserts a zeroed Figures the first time a key is met, so every handler or
        // goods with a counted line gets exactly one entry.
        Figures &f = out[byGoods ? l.goods : MoneyLedger::handlerOf(l.id)];
        (sign > 0 ? f.soldQuantity : f.returnedQuantity) += l.quantity;
        (sign > 0 ? f.soldAmount : f.returnedAmount) += l.amount;
        f.margin += sign * l.margin;
        // Commission by piece: a sale of 4 at 0.5 gives 2.0, and a returned piece at the same rate
        // takes 0.5 off, leaving 1.5.
        f.perPiece += sign * l.quantity * rate.perPiece;
        // The rate is a percentage: 100 sold at 2 gives 2.0, and 30 returned takes 0.6 off,
        // leaving 1.4; with the 1.5 by piece that makes the 2.9 checked for the first handler.
        f.perAmount += sign * l.amount * rate.percent / 100;
        ++f.lines;
    }
    return out;
}

// Fixed notation with exactly two places, so 80 reads "80.00" and -19626524.33 keeps every digit;
// the report boxes are compared against this text.
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// Each slot is one report scenario. Slots with a matching _data function run once per backend row.
// start and open are the shared first steps, and init and cleanup bracket every slot.
class tst_MoneyReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // Owned here and torn down by stopMainWindow in cleanup, so each slot starts without a main
    // window.
    std::unique_ptr<MainWindow> form;
    // Recreated in init and handed to PrintSink::install; the tests read what it recorded
    // (previews, last PDF) after clicking print.
    report::RecordingPrintSink *sink = nullptr;
    // Lives as long as the test object, so the PDFs of every slot land in one temporary folder.
    QTemporaryDir pdfs;

    // Returns false if the main window cannot start on that backend. Otherwise it pins the clock
    // at noon of ledger day 10 before seeding, so a range ending on day 10 ends "today". The
    // seed's own result is passed back, so a failed seed fails QVERIFY(start(...)).
    bool start(int backend)
    {
        if (!startMainWindow(env, form, TestEnv::Backend(backend)))
            return false;
        Clock::setNow(QDateTime(day(10), QTime(12, 0)));
        return MoneyLedger::seed();
    }
    // Opens the window through its menu item and sets the pickers to days 2..5, the range most
    // checks total over; a null result is returned as is and the caller's QVERIFY stops the test.
    template <class W> W *open(const QString &item)
    {
        W *w = openFromMenu<W>(form.get(), item);
        if (w) {
            child<QDateEdit>(w, "DateTimePicker1")->setDate(day(2));
            child<QDateEdit>(w, "DateTimePicker2")->setDate(day(5));
        }
        return w;
    }

private slots:
    // Registers the program's windows once for the whole run so that menu items can create them.
    void initTestCase() { ProgramWindows::install(); }
    void init()
    {
        // A new sink per slot means previewed starts empty, so counts such as size() == 1 refer
        // only to the current slot.
        sink = new report::RecordingPrintSink;
        sink->pdfFolder = pdfs.path();
        report::PrintSink::install(sink);
    }
    void cleanup()
    {
        // Undoes init and start: the sink is taken out, the main window stopped, and the pinned
        // clock reset so the next slot starts from real time.
        report::PrintSink::install(nullptr);
        stopMainWindow(env, form);
        Clock::reset();
    }

    // Every figure of 利润、现金查询 is the ledger's: per kind, cash, debt, margin, the totals.
    void profitAndCash_data()
    {
        // Adds a backend column and one row per backend; the body skips rows whose backend is
        // unavailable through BRELNO_SKIP_WITHOUT_BACKEND.
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void profitAndCash()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        auto *w = open<ProfitCashWindow>(QStringLiteral("CD_LR"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Tbblr"));
        // Before any query the total box is empty text, not 0.00.
        QCOMPARE(w->figure(QStringLiteral("Edit19")), QString());
        // The detail group stays hidden until CheckBox1 is ticked.
        QVERIFY(child<QGroupBox>(w, "GroupBox1")->isHidden());
        // The window's size is its frame's.
        QMdiSubWindow *frame = MdiChild::subWindowOf(w);
        QVERIFY(frame);
        child<QCheckBox>(w, "CheckBox1")->setChecked(true);
        QVERIFY(!child<QGroupBox>(w, "GroupBox1")->isHidden());
        // With the detail the frame is 575 by 500, without it 575 by 199, each raised to the
        // frame's minimum size hint so a larger style does not fail the check.
        QCOMPARE(frame->size(), QSize(575, 500).expandedTo(frame->minimumSizeHint()));
        child<QCheckBox>(w, "CheckBox1")->setChecked(false);
        QCOMPARE(frame->size(), QSize(575, 199).expandedTo(frame->minimumSizeHint()));

        click(w, "SpeedButton1");
        // The query must raise no prompt; on failure the last prompt text is printed.
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        // Bills of days 2..5 that the ledger counts; every expected figure below is a total over
        // these.
        const QList<MoneyLedger::Bill> l = counted(2, 5);
        const auto t
            = [&l](const char *table, const char *figure) { return total(l, table, figure); };
        // Each pair is a box name and its expected figure. Some boxes share one total, such as
        // Edit16 and Edit14, or Edit6 and Edit7.
        const QList<QPair<const char *, double>> expected = {
            { "Edit1", t("RKD_ZB", "ZJE") },
            { "Edit2", t("RKD_ZB", "SF") },
            { "Edit3", t("RKD_ZB", "QK") },
            { "Edit12", t("XTD_ZB", "ZJE") },
            { "Edit11", t("XTD_ZB", "SF") },
            { "Edit10", t("XTD_ZB", "QK") },
            { "Edit17", t("XTD_ZB", "ZML") },
            { "Edit16", t("ZCD_ZB", "JE") },
            { "Edit14", t("ZCD_ZB", "JE") },
            { "Edit25", t("FKD_ZB", "SS") },
            { "Edit4", t("THD_ZB", "ZJE") },
            { "Edit9", t("THD_ZB", "SS") },
            { "Edit13", t("THD_ZB", "QK") },
            { "Edit5", t("XSD_ZB", "ZJE") },
            { "Edit8", t("XSD_ZB", "SK") },
            { "Edit15", t("XSD_ZB", "QK") },
            { "Edit18", t("XSD_ZB", "ZML") },
            { "Edit27", t("XSD_ZB", "SS_CZ") + t("XSD_ZB", "SS_SK") + t("XSD_ZB", "SS_DJQ") },
            { "Edit6", t("SRD_ZB", "JE") },
            { "Edit7", t("SRD_ZB", "JE") },
            { "Edit24", t("CZD_ZB", "JE") },
            { "Edit23", t("CZD_ZB", "JE") },
            { "Edit26", t("SKD_ZB", "SS") },
            // Sales, purchase returns, top-ups and other income, less purchases, sales returns
            // and expenses.
            { "Edit19",
                t("XSD_ZB", "ZJE") + t("THD_ZB", "ZJE") + t("CZD_ZB", "JE") + t("SRD_ZB", "JE")
                    - t("RKD_ZB", "ZJE") - t("XTD_ZB", "ZJE") - t("ZCD_ZB", "JE") },
            { "Edit20", MoneyLedger::cashIn(2, 5) - MoneyLedger::cashOut(2, 5) },
            { "Edit21",
                t("XSD_ZB", "QK") + t("THD_ZB", "QK") - t("RKD_ZB", "QK") - t("XTD_ZB", "QK") },
            { "Edit22", t("XSD_ZB", "ZML") - t("XTD_ZB", "ZML") },
        };
        for (const auto &e : expected)
            QCOMPARE(w->figure(QLatin1String(e.first)) + QLatin1Char(' ') + QLatin1String(e.first),
                money(e.second) + QLatin1Char(' ') + QLatin1String(e.first));
        // The ledger's own check figures: change is not cash, nor are the other payments.
        QCOMPARE(w->figure(QStringLiteral("Edit8")), QStringLiteral("80.00"));
        // These literal values come from the seeded bills, so they hold even if total() and the
        // window agree on a wrong rule.
        QCOMPARE(w->figure(QStringLiteral("Edit27")), QStringLiteral("50.00"));

        // An empty range shows 0.00 everywhere.
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(20));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(day(21));
        click(w, "SpeedButton1");
        for (const auto &e : expected)
            QCOMPARE(w->figure(QLatin1String(e.first)), QStringLiteral("0.00"));
    }

    // 流水账查询: one line per bill that moved cash, the range's totals, brought forward and
    // carried down as the ledger has them, and brought forward + range = carried into the
    // next query.
    void cashJournal_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void cashJournal()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        auto *w = open<ReportWindow>(QStringLiteral("N1"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Tbblsz"));
        // The journal's grid is empty until the first query.
        QCOMPARE(w->grid()->dataSet()->rowCount(), 0);
        // Nothing to print before the first query.
        click(w, "SpeedButton3");
        // Printing before any query only prompts; the sink must record no preview.
        QVERIFY(env->prompt().saw(QStringLiteral("请先汇总")));
        QCOMPARE(sink->previewed.size(), 0);

        click(w, "SpeedButton1");
        // Unlike the other reports, the journal's query raises exactly one prompt; its text is
        // shown on failure.
        QVERIFY2(env->prompt().messages.size() == 1, qPrintable(env->prompt().lastText()));
        const QList<MoneyLedger::Bill> l = counted(2, 5);
        QCOMPARE(w->grid()->dataSet()->rowCount(), l.size());
        // Reads box n as a number. Boxes 1 to 3 hold the range's cash in, out and net; 4 to 6 hold
        // day 1, before the range; 7 and 9 hold days 6 to 10, after it.
        const auto edit = [w](int n) {
            return w->findChild<QLineEdit *>(QStringLiteral("LabeledEdit%1").arg(n))
                ->text()
                .toDouble();
        };
        QCOMPARE(edit(1), MoneyLedger::cashIn(2, 5));
        QCOMPARE(edit(2), MoneyLedger::cashOut(2, 5));
        QCOMPARE(edit(3), MoneyLedger::cashIn(2, 5) - MoneyLedger::cashOut(2, 5));
        QCOMPARE(edit(4), MoneyLedger::cashIn(1, 1));
        QCOMPARE(edit(5), MoneyLedger::cashOut(1, 1));
        QCOMPARE(edit(6), MoneyLedger::cashIn(1, 1) - MoneyLedger::cashOut(1, 1));
        QCOMPARE(edit(7), MoneyLedger::cashIn(6, 10));
        QCOMPARE(edit(9), MoneyLedger::cashIn(6, 10) - MoneyLedger::cashOut(6, 10));
        // The grid's footer sums must agree with the income and expense boxes.
        QCOMPARE(w->grid()->footerSum(QStringLiteral("SRJE")).toDouble(), edit(1));
        QCOMPARE(w->grid()->footerSum(QStringLiteral("ZCJE")).toDouble(), edit(2));
        // Kept for the next range, whose brought-forward net must be this net plus the range's
        // net.
        const double broughtForward = edit(6);
        const double period = edit(3);

        // Each line: the sale keeps 80 of 100 tendered, the return pays back as expense.
        const auto lineOf = [w](const QString &id) {
            QAbstractItemModel *m = w->grid()->dataSet();
            const int idColumn = w->grid()->columnOf(QStringLiteral("ID"));
            for (int r = 0; r < m->rowCount(); ++r) {
                if (m->index(r, idColumn).data(Qt::EditRole).toString() == id)
                    return r;
            }
            return -1;
        };
        // For row -1 the model gives an invalid index, whose data is a null QVariant, so a lookup
        // for an absent bill compares as empty.
        const auto cell = [w](int row, const char *field) {
            return w->grid()
                ->dataSet()
                ->index(row, w->grid()->columnOf(QLatin1String(field)))
                .data(Qt::EditRole);
        };
        // The income column holds the cash kept, not the amount tendered.
        QCOMPARE(cell(lineOf(QStringLiteral("S1")), "SRJE").toDouble(), 80.0);
        QCOMPARE(cell(lineOf(QStringLiteral("S1")), "MX").toString(), QStringLiteral("K1-顾客甲"));
        QCOMPARE(
            cell(lineOf(QStringLiteral("X1")), "DJLX").toString(), QStringLiteral("销售退货单"));
        QCOMPARE(cell(lineOf(QStringLiteral("X1")), "ZCJE").toDouble(), 30.0);
        QCOMPARE(lineOf(QStringLiteral("S3")), -1);
        // In the default order the first line is the bill C1.
        QCOMPARE(cell(0, "ID").toString(), QStringLiteral("C1"));

        // Order by kind, then without the lines of no amount; totals stay.
        child<QRadioButton>(w, "RadioButton2")->setChecked(true);
        QCOMPARE(cell(0, "DJLX").toString() <= cell(1, "DJLX").toString(), true);
        QString previous;
        for (int r = 0; r < w->grid()->dataSet()->rowCount(); ++r) {
            QVERIFY(previous <= cell(r, "DJLX").toString());
            previous = cell(r, "DJLX").toString();
        }
        // CheckBox1 hides lines of no amount; the totals in the boxes must not change with it.
        child<QCheckBox>(w, "CheckBox1")->setChecked(true);
        QCOMPARE(w->grid()->dataSet()->rowCount(), l.size() - 2); // S2 and K0 moved no cash
        QCOMPARE(edit(1), MoneyLedger::cashIn(2, 5));
        // A new query keeps the order and the filter.
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), l.size() - 2);
        QVERIFY(cell(0, "DJLX").toString() <= cell(1, "DJLX").toString());

        // The next range starts from what this one carried: brought forward + range.
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(6));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(day(10));
        click(w, "SpeedButton1");
        QCOMPARE(edit(6), broughtForward + period);
        QCOMPARE(edit(9), 0.0); // the range ends today

        // Print names the dates of the lines shown, not the pickers moved since.
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(1));
        QVariant from;
        QVariant income;
        const QString variables = QStringLiteral("CSRQ");
        Q_UNUSED(variables);
        // printVariables is a callable that takes the window and a variable name and returns the
        // value the print form receives.
        const auto vars = w->declaration().printVariables;
        from = vars(w, QStringLiteral("CSRQ"));
        income = vars(w, QStringLiteral("CSYE"));
        // CSRQ is the first day of the last query, day 6, not day 1 as the picker now shows.
        QCOMPARE(from.toString(), QStringLiteral("2026-03-06"));
        // CSYE carries the same brought-forward cash as box 6.
        QCOMPARE(income.toDouble(), broughtForward + period);
        // After a query, print yields exactly one preview.
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
    }

    // 销售业绩汇总表: sales, returns, net and commission per handler as the ledger's lines
    // give them (commission = pieces × TSL + amount × TJE %); the detail of a row keeps the
    // dates and warehouse of the query it came from.
    void salesPerformance_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void salesPerformance()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        auto *w = open<ReportWindow>(QStringLiteral("CD_XSDYJCX"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Tbbxsdhz"));
        // Selects the lookup entry whose item data is the all-warehouses value, so every
        // warehouse's lines count.
        auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK");
        lookup->setCurrentIndex(lookup->findData(reports::allWarehouses));
        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QAbstractItemModel *m = w->grid()->dataSet();
        const QHash<QString, Figures> expected = ledgerFigures(2, 5, false);
        // One row per handler with at least one counted line in days 2..5.
        QCOMPARE(m->rowCount(), expected.size());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Finds the handler's row by the MC column; -1 fails with the handler's name as the
            // message.
            const int r = rowOf(m, QStringLiteral("MC"), it.key());
            QVERIFY2(r >= 0, qPrintable(it.key()));
            const Figures &f = it.value();
            const auto value
                = [&](const char *field) { return cellOf(m, r, QLatin1String(field)).toDouble(); };
            QCOMPARE(value("XSSL"), f.soldQuantity);
            QCOMPARE(value("XSJE"), f.soldAmount);
            QCOMPARE(value("THSL"), f.returnedQuantity);
            QCOMPARE(value("THJE"), f.returnedAmount);
            // The net columns are sales less returns, by quantity and by amount.
            QCOMPARE(value("SJSL"), f.soldQuantity - f.returnedQuantity);
            QCOMPARE(value("SJJE"), f.soldAmount - f.returnedAmount);
            QCOMPARE(value("TC_SL"), f.perPiece);
            QCOMPARE(value("TC_JE"), f.perAmount);
            // HJ is the sum of the two commissions.
            QCOMPARE(value("HJ"), f.perPiece + f.perAmount);
        }
        // 4 pieces at 0.5 and 2 % of 100, less the piece and the 30 returned.
        QCOMPARE(cellOf(m, rowOf(m, "MC", QStringLiteral("张三")), "HJ").toDouble(), 2.9);

        // The detail: the pickers moved since, the query's dates still hold.
        const int row = rowOf(m, QStringLiteral("MC"), QStringLiteral("张三"));
        // The current row decides whose detail Button1 opens.
        w->grid()->setCurrentIndex(m->index(row, 0));
        // Moving the picker after the query checks that the detail keeps the query's dates.
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(1));
        QList<QVariantList> detail;
        bool costShown = false;
        bool sortShown = true;
        QStringList columnFaults;
        // The detail is modal, so the click below blocks in its event loop. This zero-time timer
        // fires inside that loop, reads the dialog and closes it so the click returns. If the
        // active modal widget is no CommissionDetail, nothing is read and the size check fails.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<CommissionDetail *>(QApplication::activeModalWidget());
            if (!d)
                return;
            costShown = d->grid()->isColumnVisible(d->grid()->columnOf(QStringLiteral("LR")));
            sortShown = d->grid()->isColumnVisible(d->grid()->columnOf(QStringLiteral("SORT")));
            columnFaults = WindowLayoutCheck::gridProblems(d);
            for (int r = 0; r < d->table()->rowCount(); ++r) {
                QVariantList values;
                // Field order fixes the indices used below: 1 is ID, 2 quantity, 3 amount, 5 and 6
                // the two commissions, 7 their sum.
                for (const char *f : { "LX", "ID", "SL", "JE", "LR", "ZTSL", "ZTJE", "HJ" })
                    values << cellOf(d->grid()->dataSet(), r, QLatin1String(f));
                detail << values;
            }
            d->close();
        });
        child<QPushButton>(w, "Button1")->click();
        const Figures f = expected.value(QStringLiteral("张三"));
        // The first row is the total row, followed by one row per ledger line of the handler.
        QCOMPARE(detail.size(), f.lines + 1);
        QCOMPARE(detail.first().at(0).toString(), QStringLiteral("合  计"));
        QCOMPARE(detail.first().at(5).toDouble(), f.perPiece);
        QCOMPARE(detail.first().at(6).toDouble(), f.perAmount);
        QCOMPARE(detail.first().at(7).toDouble(), f.perPiece + f.perAmount);
        QVERIFY(costShown);
        // The kind's order is no column of the window.
        QVERIFY(!sortShown);
        QVERIFY2(columnFaults.isEmpty(), qPrintable(columnFaults.join(u'\n')));
        // The return's line counts against its handler.
        bool returned = false;
        for (const QVariantList &v : detail) {
            if (v.at(1).toString() == QLatin1String("X1")) {
                returned = true;
                // The return's line shows negative quantity and amount rather than a positive line
                // in another column.
                QCOMPARE(v.at(2).toDouble(), -1.0);
                QCOMPARE(v.at(3).toDouble(), -30.0);
            }
        }
        QVERIFY(returned);

        // One warehouse: the other's handler drops out.
        lookup->setCurrentIndex(lookup->findData(QStringLiteral("001")));
        // Sets the picker back to day 2, since it was moved to day 1 for the detail check.
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(2));
        click(w, "SpeedButton1");
        QCOMPARE(m->rowCount(), ledgerFigures(2, 5, false, QStringLiteral("001")).size());
        QCOMPARE(rowOf(m, "MC", QStringLiteral("李四")), -1);

        // The other warehouse's handler, then the lookup moved back: the detail still covers
        // the warehouse the row was queried for.
        lookup->setCurrentIndex(lookup->findData(QStringLiteral("002")));
        click(w, "SpeedButton1");
        // Only one handler has lines in warehouse 002.
        QCOMPARE(m->rowCount(), 1);
        w->grid()->setCurrentIndex(m->index(0, 0));
        // The lookup moves back to 001 before the detail opens. The expected count is that
        // handler's full count, which holds because the earlier check showed that handler has no
        // lines in 001.
        lookup->setCurrentIndex(lookup->findData(QStringLiteral("001")));
        int detailRows = -1;
        QTimer::singleShot(0, [&] {
            if (auto *d = qobject_cast<CommissionDetail *>(QApplication::activeModalWidget())) {
                detailRows = d->table()->rowCount();
                d->close();
            }
        });
        child<QPushButton>(w, "Button1")->click();
        QCOMPARE(detailRows, expected.value(QStringLiteral("李四")).lines + 1);
    }

    // 商品销售排行: per goods the audited sales less audited returns of the ledger; each radio
    // button ranks the rows it holds, largest first, and a new query keeps the ranking.
    void salesRanking_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void salesRanking()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        auto *w = open<ReportWindow>(QStringLiteral("CD_XSPH"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Tbbxsdmxtj"));
        auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK");
        lookup->setCurrentIndex(lookup->findData(reports::allWarehouses));
        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QAbstractItemModel *m = w->grid()->dataSet();
        // Keyed by goods code this time, so each expected entry is one row of the ranking.
        const QHash<QString, Figures> expected = ledgerFigures(2, 5, true);
        QCOMPARE(m->rowCount(), expected.size());
        // Before any ranking the rows come in code order and the rank column MC is null.
        QCOMPARE(cellOf(m, 0, "SPBM").toString(), QStringLiteral("G1"));
        QVERIFY(cellOf(m, 0, "MC").isNull());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const int r = rowOf(m, QStringLiteral("SPBM"), it.key());
            QVERIFY2(r >= 0, qPrintable(it.key()));
            QCOMPARE(cellOf(m, r, "SXSL").toDouble(), it->soldQuantity - it->returnedQuantity);
            QCOMPARE(cellOf(m, r, "SXJE").toDouble(), it->soldAmount - it->returnedAmount);
            QCOMPARE(cellOf(m, r, "SXML").toDouble(), it->margin);
            // The seeded barcode is a fixed prefix followed by the goods code's last character.
            QCOMPARE(
                cellOf(m, r, "TXM").toString(), QStringLiteral("69012345678") + it.key().right(1));
        }
        // Rank by each figure: the order the ledger gives, without a new query.
        for (const auto &choice : { std::pair { "RadioButton1", "SXSL" },
                 std::pair { "RadioButton2", "SXJE" }, std::pair { "RadioButton3", "SXML" } }) {
            child<QRadioButton>(w, choice.first)->setChecked(true);
            QStringList order = expected.keys();
            // Sorts the expected codes largest first by the chosen figure. std::sort is not
            // stable, so this holds only while no two goods tie on that figure.
            std::sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
                const auto figure = [&](const QString &g) {
                    const Figures &f = expected[g];
                    return QLatin1String(choice.second) == QLatin1String("SXSL")
                        ? f.soldQuantity - f.returnedQuantity
                        : QLatin1String(choice.second) == QLatin1String("SXJE")
                        ? f.soldAmount - f.returnedAmount
                        : f.margin;
                };
                return figure(a) > figure(b);
            });
            for (int r = 0; r < order.size(); ++r) {
                QCOMPARE(cellOf(m, r, "SPBM").toString(), order.at(r));
                // After ranking, MC holds the 1-based rank of each row.
                QCOMPARE(cellOf(m, r, "MC").toInt(), r + 1);
            }
        }
        // 13 pieces rank before 3 (numbers, not texts).
        child<QRadioButton>(w, "RadioButton1")->setChecked(true);
        QCOMPARE(cellOf(m, 0, "SPBM").toString(), QStringLiteral("G2"));
        // A new query must keep the ranking by quantity and refill the ranks.
        click(w, "SpeedButton1");
        QCOMPARE(cellOf(m, 0, "SPBM").toString(), QStringLiteral("G2"));
        QCOMPARE(cellOf(m, 0, "MC").toInt(), 1);
    }

    // Without right "10" the ranking's profit and the detail's margin are nowhere: not in the
    // grid, not on paper, not in the workbook, and no ranking by profit is offered.
    void rankingProfitNeedsRight10()
    {
        // Runs on SQLite only and has no _data rows.
        QVERIFY(start(TestEnv::SQLite));
        // The rights string is set after start and before the window opens, so the window is built
        // under the reduced rights.
        currentSession->UserRights = QStringLiteral("QX-16,21,");
        auto *w = open<ReportWindow>(QStringLiteral("CD_XSPH"));
        QVERIFY(w);
        auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK");
        lookup->setCurrentIndex(lookup->findData(reports::allWarehouses));
        click(w, "SpeedButton1");
        QVERIFY(w->grid()->dataSet()->rowCount() > 0);
        // Both the profit column and the radio button ranking by it are hidden.
        QVERIFY(!w->grid()->isColumnVisible(w->grid()->columnOf(QStringLiteral("SXML"))));
        QVERIFY(child<QRadioButton>(w, "RadioButton3")->isHidden());
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
        // The preview keeps the sales amount title and drops the profit title.
        const QString paper = sink->previewed.first().allText();
        QVERIFY(paper.contains(QStringLiteral("销售金额")));
        QVERIFY(!paper.contains(QStringLiteral("销售利润")));
        // The PDF is read back only when pdftotext is on the PATH; otherwise this part is skipped.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const QString text = ReadBack::pdfText(sink->lastPdf());
            QVERIFY2(text.contains(QStringLiteral("销售金额")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("2026-03-10")));
            QVERIFY(!text.contains(QStringLiteral("销售利润")));
        }
        const QString file = env->home() + QStringLiteral("/ranking.xlsx");
        // The file name is queued as the answer to the save dialog that SpeedButton4's export
        // opens.
        env->prompt().files << file;
        click(w, "SpeedButton4");
        const QString book = ReadBack::workbookText(file);
        QVERIFY2(book.contains(QStringLiteral("销售金额")), qPrintable(env->prompt().lastText()));
        QVERIFY(!book.contains(QStringLiteral("销售利润")));

        // A second report under the same reduced rights: its commission detail must hide the
        // margin column LR.
        auto *summary = open<ReportWindow>(QStringLiteral("CD_XSDYJCX"));
        QVERIFY(summary);
        lookup = child<QComboBox>(summary, "DBLookupComboboxEh_CK");
        lookup->setCurrentIndex(lookup->findData(reports::allWarehouses));
        click(summary, "SpeedButton1");
        summary->grid()->setCurrentIndex(summary->grid()->dataSet()->index(0, 0));
        bool marginShown = true;
        // Same pattern as the detail above: read the modal dialog from inside its event loop, then
        // close it.
        QTimer::singleShot(0, [&] {
            if (auto *d = qobject_cast<CommissionDetail *>(QApplication::activeModalWidget())) {
                marginShown = d->grid()->isColumnVisible(d->grid()->columnOf(QStringLiteral("LR")));
                d->close();
            }
        });
        child<QPushButton>(summary, "Button1")->click();
        QVERIFY(!marginShown);
    }

    // 现金日报表: the cash of each kind and the period's cash income as the ledger has them; the
    // printed figures add up (top-ups included); a missing or broken template is told and
    // never followed by "打印成功".
    void cashDaily_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void cashDaily()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        auto *w = open<CashDailyWindow>(QStringLiteral("CD_RB"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("Tbbrb"));
        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        const QList<MoneyLedger::Bill> l = counted(2, 5);
        // Each cash box against the ledger total of one table's cash field; Edit9 is the range's
        // net cash.
        const QList<QPair<const char *, double>> expected = {
            { "Edit1", total(l, "RKD_ZB", "SF") },
            { "Edit2", total(l, "THD_ZB", "SS") },
            { "Edit3", total(l, "XSD_ZB", "SK") },
            { "Edit4", total(l, "XTD_ZB", "SF") },
            { "Edit5", total(l, "SKD_ZB", "SS") },
            { "Edit6", total(l, "FKD_ZB", "SS") },
            { "Edit7", total(l, "SRD_ZB", "JE") },
            { "Edit8", total(l, "ZCD_ZB", "JE") },
            { "Edit10", total(l, "CZD_ZB", "JE") },
            { "Edit9", MoneyLedger::cashIn(2, 5) - MoneyLedger::cashOut(2, 5) },
        };
        for (const auto &e : expected)
            QCOMPARE(w->figure(QLatin1String(e.first)), money(e.second));
        // The template's figures add up to its total.
        const auto v
            = [w](const char *name) { return w->variable(QLatin1String(name)).toDouble(); };
        // Inflows add and outflows subtract; the top-up amount CZJE must be part of the sum for it
        // to reach the template's total.
        QCOMPARE(v("THJE") - v("RKJE") + v("XSJE") - v("XTJE") + v("SKJE") - v("FKJE") + v("QTSJE")
                - v("QTFJE") + v("CZJE"),
            v("TZJE"));
        // The start date goes to the template as a serial day count from the epoch used in this
        // comparison.
        QCOMPARE(
            w->variable(QStringLiteral("kdrq1")).toInt(), int(QDate(1899, 12, 30).daysTo(day(2))));

        // No template file yet: told, nothing printed, no success.
        const QString file = PrintFormats::templatePath(PrintFormats::cashReportFileName());
        // With no template file, print must prompt and record no preview.
        QFile::remove(file);
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 0);
        QVERIFY(!env->prompt().messages.isEmpty());
        QVERIFY(!env->prompt().saw(QStringLiteral("打印成功")));
        // A broken one: the same.
        {
            // The inner scope closes the file so its bytes are written before the next print reads
            // it.
            QDir().mkpath(AppPaths::printFormatDir());
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("not a report");
        }
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 0);
        QVERIFY(!env->prompt().saw(QStringLiteral("打印成功")));
        // The built-in one prints every figure, the top-ups too, then success.
        QFile::remove(file);
        QString error;
        // Writes the built-in cash report template; on failure the error text is the message.
        QVERIFY2(PrintFormats::ensureDefaultTemplate(
                     PrintFormats::cashReportKey(), PrintFormats::cashReportFileName(), &error),
            qPrintable(error));
        click(w, "SpeedButton3");
        // With the built-in template exactly one preview is recorded, and it must contain the
        // top-up figure and the net cash as the boxes show them.
        QCOMPARE(sink->previewed.size(), 1);
        const QString paper = sink->previewed.first().allText();
        QVERIFY2(paper.contains(QStringLiteral("充值单")), qPrintable(paper));
        QVERIFY(paper.contains(w->figure(QStringLiteral("Edit10"))));
        QVERIFY(paper.contains(w->figure(QStringLiteral("Edit9"))));
        QVERIFY(paper.contains(QStringLiteral("2026-03-02")));
        QVERIFY(env->prompt().saw(QStringLiteral("打印成功")));
    }

    // A year's figures, in the hundreds of millions and below zero, stand whole in the boxes
    // of 利润、现金查询: at its opening size, with the detail, and with the detail ticked in a
    // maximised window, which keeps filling the area.
    void profitFiguresStandWhole_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void profitFiguresStandWhole()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        // Day 20 holds no seeded bills, so these two inserted bills are the only ones in the query
        // below.
        const QVariant on = Db::dialect().dateValue(day(20));
        QVERIFY(Db::exec(QStringLiteral("insert into xsd_zb (ID, RQ, SH, ZJE, SS, ZL, SK, QK, ZML) "
                                        "values ('Y1', ?, 'T', 181894467.33, 158077518.97, 0, "
                                        "158077518.97, 30315733.89, 23816948.36)"),
            { on }));
        QVERIFY(Db::exec(QStringLiteral("insert into rkd_zb (ID, RQ, SH, ZJE, SF, QK) "
                                        "values ('Y2', ?, 'T', 152779520.10, 102837261.88, "
                                        "49942258.22)"),
            { on }));
        // The main window is sized and shown so the layout checks measure real geometry.
        form->resize(1280, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *w = open<ProfitCashWindow>(QStringLiteral("CD_LR"));
        QVERIFY(w);
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(20));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(day(20));
        QMdiSubWindow *frame = MdiChild::subWindowOf(w);
        QVERIFY(frame);
        click(w, "SpeedButton1");
        // 181894467.33 of sales less 152779520.10 of purchases gives 29114947.23.
        QCOMPARE(w->figure(QStringLiteral("Edit19")), QStringLiteral("29114947.23"));
        // 30315733.89 owed on sales less 49942258.22 owed on purchases gives -19626524.33.
        QCOMPARE(w->figure(QStringLiteral("Edit21")), QStringLiteral("-19626524.33"));
        QStringList problems = WindowLayoutCheck::cutTextProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // Without the detail the frame keeps its opening height of 199, or its minimum hint if
        // that is larger.
        QCOMPARE(frame->height(), qMax(199, frame->minimumSizeHint().height()));

        child<QCheckBox>(w, "CheckBox1")->setChecked(true);
        // Lets the layout settle before any size is measured.
        QCoreApplication::processEvents();
        QCOMPARE(w->figure(QStringLiteral("Edit5")), QStringLiteral("181894467.33"));
        problems = WindowLayoutCheck::cutTextProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        // The window must still lie within the main window's MDI area after growing.
        problems = WindowLayoutCheck::placementProblems(w, form.get(), MdiChild::area());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));

        // Maximised, the detail comes and goes inside the whole area.
        child<QCheckBox>(w, "CheckBox1")->setChecked(false);
        // Maximised, ticking the detail must not change the window's size.
        frame->showMaximized();
        QCoreApplication::processEvents();
        const QSize maximised = w->size();
        QVERIFY(maximised.width() > 800);
        child<QCheckBox>(w, "CheckBox1")->setChecked(true);
        QCoreApplication::processEvents();
        QVERIFY(frame->isMaximized());
        QCOMPARE(w->size(), maximised);
        // Restored, it takes its own size with the detail.
        frame->showNormal();
        QCoreApplication::processEvents();
        // Restored with the detail ticked, the frame takes the detail height of 500, or its hint
        // if larger.
        QCOMPARE(frame->height(), qMax(500, frame->minimumSizeHint().height()));
        problems = WindowLayoutCheck::cutTextProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // 利润、现金查询 grows with its detail and, without it, goes back to the size it opened
    // at, time after time; a size the user gave it stays whether the detail comes or goes.
    void profitDetailSize()
    {
        QVERIFY(start(TestEnv::SQLite));
        form->resize(1280, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *w = open<ProfitCashWindow>(QStringLiteral("CD_LR"));
        QVERIFY(w);
        QMdiSubWindow *frame = MdiChild::subWindowOf(w);
        QVERIFY(frame);
        QCoreApplication::processEvents();
        const QSize opened = frame->size();
        auto *detail = child<QCheckBox>(w, "CheckBox1");
        // Two rounds show that the opening size comes back each time, not only once.
        for (int round = 0; round < 2; ++round) {
            detail->setChecked(true);
            QCoreApplication::processEvents();
            QVERIFY2(frame->height() >= 500, qPrintable(QString::number(frame->height())));
            QStringList problems = WindowLayoutCheck::controlProblems(w)
                + WindowLayoutCheck::placementProblems(w, form.get(), MdiChild::area());
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
            detail->setChecked(false);
            QCoreApplication::processEvents();
            QCOMPARE(frame->size(), opened);
            problems = WindowLayoutCheck::controlProblems(w);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        }

        // Made larger by the user: the detail comes and goes inside that size.
        const QSize chosen = opened + QSize(120, 420);
        frame->resize(chosen);
        QCoreApplication::processEvents();
        detail->setChecked(true);
        QCoreApplication::processEvents();
        QCOMPARE(frame->size(), chosen);
        detail->setChecked(false);
        QCoreApplication::processEvents();
        QCOMPARE(frame->size(), chosen);
        // A query must not resize the window either.
        click(w, "SpeedButton1");
        QCOMPARE(frame->size(), chosen);
    }

    // Money shows its two places in every row of the journal, the ranking and the performance
    // summary, and a total of REAL amounts shows no binary noise: 0.1 + 0.2 is 0.3.
    void moneyShowsItsPlaces_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void moneyShowsItsPlaces()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        // Optional minus, digits, a point and exactly two digits.
        const QRegularExpression twoPlaces(QStringLiteral("^-?\\d+\\.\\d\\d$"));
        // Empty cells pass; any other text fails, with the window title, field and text in the
        // message.
        const auto checkPlaces = [&](ReportWindow *w, const QStringList &fields) {
            QAbstractItemModel *m = w->grid()->dataSet();
            QVERIFY(m->rowCount() > 0);
            for (const QString &f : fields) {
                const int c = w->grid()->columnOf(f);
                for (int r = 0; r < m->rowCount(); ++r) {
                    const QString text = w->grid()->cellText(m->index(r, c));
                    QVERIFY2(text.isEmpty() || twoPlaces.match(text).hasMatch(),
                        qPrintable(QStringLiteral("%1 %2: %3").arg(w->windowTitle(), f, text)));
                }
            }
        };
        auto *journal = open<ReportWindow>(QStringLiteral("N1"));
        QVERIFY(journal);
        click(journal, "SpeedButton1");
        checkPlaces(journal, { QStringLiteral("SRJE"), QStringLiteral("ZCJE") });
        auto *ranking = open<ReportWindow>(QStringLiteral("CD_XSPH"));
        QVERIFY(ranking);
        click(ranking, "SpeedButton1");
        checkPlaces(ranking, { QStringLiteral("SXJE"), QStringLiteral("SXML") });
        auto *performance = open<ReportWindow>(QStringLiteral("CD_XSDYJCX"));
        QVERIFY(performance);
        click(performance, "SpeedButton1");
        checkPlaces(performance,
            { QStringLiteral("XSJE"), QStringLiteral("THJE"), QStringLiteral("SJJE"),
                QStringLiteral("TC_SL"), QStringLiteral("TC_JE"), QStringLiteral("HJ") });

        // Two sales of a later day, 0.1 and 0.2: the journal's boxes and footer read 0.30.
        for (const auto &[id, cash] : { std::pair { "Z1", 0.1 }, std::pair { "Z2", 0.2 } })
            QVERIFY(Db::exec(QStringLiteral("insert into xsd_zb (ID, RQ, SH, SK) values (?, ?, 'T', ?)"),
                { QString::fromLatin1(id), Db::dialect().dateValue(day(20)), cash }));
        child<QDateEdit>(journal, "DateTimePicker1")->setDate(day(20));
        child<QDateEdit>(journal, "DateTimePicker2")->setDate(day(20));
        click(journal, "SpeedButton1");
        QCOMPARE(child<QLineEdit>(journal, "LabeledEdit1")->text(), QStringLiteral("0.30"));
        QCOMPARE(child<QLineEdit>(journal, "LabeledEdit3")->text(), QStringLiteral("0.30"));
        // The nine total boxes are money boxes: two places, nothing spent included.
        for (int n = 1; n <= 9; ++n) {
            const QString text
                = journal->findChild<QLineEdit *>(QStringLiteral("LabeledEdit%1").arg(n))->text();
            QVERIFY2(
                twoPlaces.match(text).hasMatch(), qPrintable(QString::number(n) + u' ' + text));
        }
        QCOMPARE(child<QLineEdit>(journal, "LabeledEdit2")->text(), QStringLiteral("0.00"));
        QCOMPARE(journal->grid()->footerText(journal->grid()->columnOf(QStringLiteral("SRJE"))),
            QStringLiteral("0.30"));
        // Both the boxes and the grid must show their text uncut.
        const QStringList problems = WindowLayoutCheck::cutTextProblems(journal)
            + WindowLayoutCheck::gridProblems(journal);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Without right "10" the margins and the profit are nowhere; the cash figures stay.
    void profitNeedsRight10()
    {
        QVERIFY(start(TestEnv::SQLite));
        // The same reduced rights as the ranking check, applied before the window opens.
        currentSession->UserRights = QStringLiteral("QX-16,21,");
        auto *w = open<ProfitCashWindow>(QStringLiteral("CD_LR"));
        QVERIFY(w);
        child<QCheckBox>(w, "CheckBox1")->setChecked(true);
        click(w, "SpeedButton1");
        // The two margin boxes and the profit box must be hidden and hold no text.
        for (const char *edit : { "Edit17", "Edit18", "Edit22" }) {
            QVERIFY2(child<QLineEdit>(w, edit)->isHidden(), edit);
            QVERIFY2(w->figure(QLatin1String(edit)).isEmpty(), edit);
        }
        // Nor the titles of the profit columns and totals.
        for (QLabel *label : w->findChildren<QLabel *>()) {
            // No label visible within the window may start with the profit title text.
            QVERIFY2(!label->isVisibleTo(w) || !label->text().startsWith(QStringLiteral("利润")),
                qPrintable(label->text()));
        }
        // The cash and sales figures stay: the sales total still matches the ledger.
        QCOMPARE(w->figure(QStringLiteral("Edit5")), money(total(counted(2, 5), "XSD_ZB", "ZJE")));
    }
};

// Creates the application object and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_MoneyReports)
#include "tst_moneyreports.moc"
