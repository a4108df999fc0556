// The bill lists over a year of a busy shop (the year-of-a-shop data set: 100,000 sales bills,
// 1,000,000 sales lines), each beside the bare SQL it must run:
//
//   BM_BareLinesFirstRows / BM_SalesLinesFirstRows
//       the sales line list over the whole year until the grid paints its first rows (the
//       footer is read after), against the same select reading its first 256 rows
//       (x_bare_sql; first_rows_s < 0.5).
//   BM_BareLinesSum / BM_SalesLinesFooter
//       the footer's sums of the whole list against a bare sum() over the same rows (<= 2).
//   BM_BareLinesFilter / BM_SalesLinesKeystroke
//       a character typed into the filter box until the rows are filtered, against the same
//       select with the filter as a bound like over the filter fields (<= 2).
//   BM_BareHeaders/<list> / BM_HeaderList/<list>
//       each bill header list over the year, the query and its count footer, against the
//       same select's first rows and count (<= 2); paint_ms is the grid's paint within it,
//       x_bare_unpainted the figure without it.
//   rss_mb: the process's resident memory after the step (<= 250 for the line list).
//   BM_BareMoney/<report> / BM_MoneyReport/<report>
//       the money reports over the year (profit and cash, cash daily report, cash journal,
//       sales performance, sales ranking) against the bare sums and groupings they total
//       (<= 2); the journal also until its first rows are in the grid (first_rows_s < 0.5).
//   BM_BareInOutStock / BM_InOutStockSummary
//       the in-out-stock summary over the whole year for all goods and every warehouse, the
//       window's query, grid and footer, against the bare grouped sums of the same bill lines
//       per goods (<= 2).
//   BM_BareStockDetail / BM_StockDetail
//       the stock detail list of every stock row (every warehouse, zero stock too) until its
//       first rows are in the grid with its footer, against the same select's first rows and
//       sums (x_bare_sql; first_rows_s < 0.5).
//
// Each bare statement is printed in the benchmark's label.
//
//   build-bench/bench/yearofshop /tmp/year.db          # once, about six minutes
//   BRELNO_REPORT_DB=/tmp/year.db build-bench/bench/report_bench
//   BRELNO_REPORT_DB=postgresql://user:pw@host:port/year build-bench/bench/report_bench

#include "apppaths.h"
#include "benchsupport.h"
#include "billlists.h"
#include "cashdailywindow.h"
#include "cashjournalreport.h"
#include "datagrid.h"
#include "dialect.h"
#include "mdichild.h"
#include "moneyreports.h"
#include "profitcashwindow.h"
#include "prompt.h"
#include "reportquery.h"
#include "reportwindow.h"
#include "salesperformancereport.h"
#include "salesrankingreport.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "stocklists.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>

using namespace reports;

namespace {

QDate g_from;
QDate g_to;
QHash<QString, double> g_bareNs; // bare statement's time by benchmark group

const Declaration &declarationOf(const QString &name)
{
    static const QList<Declaration> all = billHeaderLists() + billLineLists();
    for (const Declaration &d : all) {
        if (d.objectName == name)
            return d;
    }
    static const Declaration none;
    return none;
}

Choices wholeYear()
{
    Choices c;
    c.from = g_from;
    c.to = g_to;
    return c;
}

std::unique_ptr<ReportWindow> openList(const QString &name)
{
    auto w = std::make_unique<ReportWindow>(declarationOf(name));
    w->resize(1000, 650);
    w->show();
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(g_from);
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(g_to);
    QCoreApplication::processEvents();
    return w;
}

void ratio(benchmark::State &state, const QString &bareKey, double ns)
{
    const double bare = g_bareNs.value(bareKey);
    if (bare > 0)
        state.counters["x_bare_sql"] = ns / bare;
    state.counters["rss_mb"] = residentMegabytes();
}

QString sumSql(const Declaration &d, const Query &q)
{
    QStringList sums;
    for (const Field &f : d.fields) {
        if (f.sum)
            sums << QStringLiteral("sum(%1)").arg(f.expr.isEmpty() ? d.fieldPrefix + f.name : f.expr);
    }
    QString sql = q.sql;
    sql.replace(0, sql.indexOf(QStringLiteral("\nfrom ")),
        QStringLiteral("select count(*), ") + sums.join(QStringLiteral(", ")));
    return sql.left(sql.indexOf(QStringLiteral("\norder by ")));
}

// Reads a bare statement to its end, keeping its time for the figure compared with it.
void timeBare(benchmark::State &state, const QString &key, const QString &sql,
    const QVariantList &values)
{
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readCells(sql, values));
        ++n;
    }
    g_bareNs.insert(key, double(t.nsecsElapsed()) / double(n));
    state.SetLabel(sql.simplified().toStdString());
}

// A list's query as its window runs it, with its footer's sums and a paint.
// The time of the paint is added to `paintNs` when given.
void runWithFooter(ReportWindow *w, qint64 *paintNs = nullptr)
{
    w->runQuery();
    for (const Field &f : w->declaration().fields) {
        if (f.sum)
            benchmark::DoNotOptimize(w->grid()->footerSum(f.name));
    }
    QElapsedTimer paint;
    paint.start();
    w->grid()->viewport()->repaint();
    if (paintNs)
        *paintNs += paint.nsecsElapsed();
}

// The mean time of runWithFooter() over the benchmark's iterations; paint_ms: the part of it
// that painted the grid (a fixed millisecond or so, most of a small list's time).
double meanWithFooter(benchmark::State &state, ReportWindow *w)
{
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    qint64 paintNs = 0;
    for (auto _ : state) {
        runWithFooter(w, &paintNs);
        ++n;
    }
    state.counters["paint_ms"] = double(paintNs) / double(n) / 1e6;
    return double(t.nsecsElapsed()) / double(n);
}

void BM_BareLinesFirstRows(benchmark::State &state)
{
    const Query q = buildQuery(declarationOf("Tbbxsdmx"), wholeYear(), Db::dialect());
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readCells(q.sql, q.values, 256));
        ++n;
    }
    g_bareNs.insert(QStringLiteral("lines"), double(t.nsecsElapsed()) / double(n));
    state.SetLabel(q.sql.simplified().toStdString());
}
BENCHMARK(BM_BareLinesFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// Notes when the grid first paints after a query starts: its first rows are on screen then,
// while the footer's count and sums may still be read.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *viewport) { viewport->installEventFilter(this); }
    void start()
    {
        m_clock.start();
        m_at = -1;
    }
    // Nanoseconds from start() to the first paint (now, when none came).
    qint64 elapsed() const { return m_at >= 0 ? m_at : m_clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && m_at < 0 && m_clock.isValid())
            m_at = m_clock.nsecsElapsed();
        return false;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_at = -1;
};

// Runs `run` at each iteration; the mean time of a whole run, with the longest time until the
// viewport painted in `worst` (seconds).
double timeToFirstPaint(benchmark::State &state, QWidget *viewport,
    const std::function<void()> &run, double *worst)
{
    FirstPaint paint(viewport);
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        paint.start();
        run();
        *worst = std::max(*worst, double(paint.elapsed()) / 1e9);
        ++n;
    }
    return double(t.nsecsElapsed()) / double(n);
}

void BM_SalesLinesFirstRows(benchmark::State &state)
{
    // first_rows_s and x_bare_sql: until the grid paints its first rows; the time per
    // iteration: the whole query with its footer.
    auto w = openList(QStringLiteral("Tbbxsdmx"));
    FirstPaint paint(w->grid()->viewport());
    qint64 n = 0;
    double worst = 0;
    double first = 0;
    for (auto _ : state) {
        paint.start();
        w->runQuery();
        w->grid()->viewport()->repaint();
        worst = std::max(worst, double(paint.elapsed()) / 1e9);
        first += double(paint.elapsed());
        ++n;
    }
    state.counters["first_rows_s"] = worst;
    ratio(state, QStringLiteral("lines"), first / double(n));
}
BENCHMARK(BM_SalesLinesFirstRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareLinesSum(benchmark::State &state)
{
    const Declaration &d = declarationOf("Tbbxsdmx");
    const Query q = buildQuery(d, wholeYear(), Db::dialect());
    timeBare(state, QStringLiteral("sum"), sumSql(d, q), q.values);
}
BENCHMARK(BM_BareLinesSum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SalesLinesFooter(benchmark::State &state)
{
    // The list's own model over the same statement: its first sum reads the aggregate of
    // every summed column, as the footer does once per query.
    const Declaration &d = declarationOf("Tbbxsdmx");
    const Query q = buildQuery(d, wholeYear(), Db::dialect());
    double ns = 0;
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SqlResultModel rows;
        // As the grid passes them: only the footer's summed columns.
        QStringList summed;
        for (const Field &f : d.fields) {
            if (f.sum)
                summed << f.name;
        }
        rows.setSumFields(summed);
        rows.setQuery(q.sql, q.values);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        for (const Field &f : d.fields) {
            if (f.sum)
                benchmark::DoNotOptimize(rows.columnSum(rows.fieldIndex(f.name)));
        }
        benchmark::DoNotOptimize(rows.totalRowCount());
        ns += double(t.nsecsElapsed());
        ++n;
    }
    ratio(state, QStringLiteral("sum"), ns / double(n));
}
BENCHMARK(BM_SalesLinesFooter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareLinesFilter(benchmark::State &state)
{
    const Declaration &d = declarationOf("Tbbxsdmx");
    Query q = buildQuery(d, wholeYear(), Db::dialect());
    QStringList likes;
    for (const QString &f : d.filterFields) {
        const Field *field = d.field(f);
        likes << QStringLiteral("%1 like ?").arg(field && !field->expr.isEmpty() ? field->expr
                                                                               : d.fieldPrefix + f);
        q.values << QStringLiteral("%面%");
    }
    const int order = q.sql.indexOf(QStringLiteral("\norder by "));
    q.sql.insert(order, QStringLiteral("\n  and (") + likes.join(QStringLiteral(" or ")) + u')');
    timeBare(state, QStringLiteral("filter"), q.sql, q.values);
}
BENCHMARK(BM_BareLinesFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SalesLinesKeystroke(benchmark::State &state)
{
    auto w = openList(QStringLiteral("Tbbxsdmx"));
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    double ns = 0;
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        box->clear();
        w->runQuery();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        box->setText(QStringLiteral("面"));
        benchmark::DoNotOptimize(w->grid()->dataSet()->rowCount());
        w->grid()->viewport()->repaint();
        ns += double(t.nsecsElapsed());
        ++n;
    }
    ratio(state, QStringLiteral("filter"), ns / double(n));
}
BENCHMARK(BM_SalesLinesKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

const char *const headerLists[] = { "Tbbxsd", "Tbbrkd", "Tbbthd", "Tbbxtd", "Tbbfkd", "Tbbskd",
    "Tbbsrd", "Tbbzcd", "Tbbpdd", "Tbbczd", "Tbbdxjfd", "Tbbdbd" };

// A list's bare statements: its first 256 rows and the count and sums of its footer.
void timeBareList(benchmark::State &state, const QString &key, const Declaration &d, const Query &q)
{
    const QString sums = sumSql(d, q);
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readCells(q.sql, q.values, 256) + readCells(sums, q.values));
        ++n;
    }
    g_bareNs.insert(key, double(t.nsecsElapsed()) / double(n));
}

void BM_BareHeaders(benchmark::State &state)
{
    const QString name = QLatin1String(headerLists[state.range(0)]);
    const Declaration &d = declarationOf(name);
    Choices c = wholeYear();
    c.warehouse = QStringLiteral("001");
    const Query q = buildQuery(d, c, Db::dialect());
    timeBareList(state, name, d, q);
    state.SetLabel(QString(name + QStringLiteral(": ") + q.sql.simplified()).toStdString());
}
BENCHMARK(BM_BareHeaders)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HeaderList(benchmark::State &state)
{
    const QString name = QLatin1String(headerLists[state.range(0)]);
    auto w = openList(name);
    const double ns = meanWithFooter(state, w.get());
    state.SetLabel(name.toStdString());
    ratio(state, name, ns);
    // The same without the grid's paint, which no bare statement has.
    const double bare = g_bareNs.value(name);
    if (bare > 0)
        state.counters["x_bare_unpainted"] = (ns - state.counters["paint_ms"] * 1e6) / bare;
}
BENCHMARK(BM_HeaderList)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->Iterations(3);

// The money reports and the bare statements of what they total, over the whole year.
const char *const moneyReports[] = { "Tbblr", "Tbbrb", "Tbblsz", "Tbbxsdhz", "Tbbxsdmxtj" };

QStringList bareMoneySql(const QString &name)
{
    const QString range = QStringLiteral(" where SH = 'T' and RQ >= ? and RQ <= ?");
    const QString anyState = QStringLiteral(" where RQ >= ? and RQ <= ?");
    if (name == QLatin1String("Tbblr"))
        return { "select sum(ZJE), sum(SF), sum(QK) from RKD_ZB" + range,
            "select sum(ZJE), sum(SF), sum(QK), sum(ZML) from XTD_ZB" + range,
            "select sum(JE) from ZCD_ZB" + anyState,
            "select sum(ZJE), sum(SS), sum(QK) from THD_ZB" + range,
            "select sum(JE) from CZD_ZB" + range,
            "select sum(ZJE), sum(SS), sum(ZL), sum(SS_CZ), sum(SS_SK), sum(SS_DJQ), sum(QK), "
            "sum(ZML) from XSD_ZB"
                + range,
            "select sum(JE) from SRD_ZB" + anyState, "select sum(SS) from FKD_ZB" + range,
            "select sum(SS) from SKD_ZB" + range };
    if (name == QLatin1String("Tbbrb") || name == QLatin1String("Tbblsz")) {
        QStringList sums = { "select sum(SF) from RKD_ZB" + range,
            "select sum(SS) from THD_ZB" + range, "select sum(SK) from XSD_ZB" + range,
            "select sum(SF) from XTD_ZB" + range, "select sum(SS) from SKD_ZB" + range,
            "select sum(SS) from FKD_ZB" + range, "select sum(JE) from SRD_ZB" + anyState,
            "select sum(JE) from ZCD_ZB" + anyState, "select sum(JE) from CZD_ZB" + range };
        return sums;
    }
    const QString range2 = QStringLiteral(" where z.SH = 'T' and z.RQ >= ? and z.RQ <= ?");
    if (name == QLatin1String("Tbbxsdhz"))
        return { "select z.JBR, sum(m.SL), sum(m.JE), sum(m.SL * s.TSL), sum(m.JE * s.TJE) from "
                 "XSD_ZB z "
                 "join XSD_MX m on m.ID = z.ID left join BM_SP s on s.BM = m.SPBM"
                + range2 + " group by z.JBR",
            "select z.JBR, sum(m.SL), sum(m.JE), sum(m.SL * s.TSL), sum(m.JE * s.TJE) from XTD_ZB "
            "z "
            "join XTD_MX m on m.ID = z.ID left join BM_SP s on s.BM = m.SPBM"
                + range2 + " group by z.JBR" };
    return {
        "select m.SPBM, m.SPMC, m.TXM, m.XH, m.DW, sum(m.SL), sum(m.JE), sum(m.ML) from XSD_ZB z "
        "join XSD_MX m on m.ID = z.ID"
            + range2 + " group by m.SPBM, m.SPMC, m.TXM, m.XH, m.DW",
        "select m.SPBM, sum(m.SL), sum(m.JE), sum(m.ML) from XTD_ZB z join XTD_MX m on m.ID = z.ID"
            + range2 + " group by m.SPBM"
    };
}

void BM_BareMoney(benchmark::State &state)
{
    const QString name = QLatin1String(moneyReports[state.range(0)]);
    QStringList statements = bareMoneySql(name);
    const Dialect dialect = Db::dialect();
    const QVariantList range = { dialect.dateValue(g_from), dialect.dateValue(g_to) };
    QVariantList journalValues;
    if (name
        == QLatin1String("Tbblsz")) // all its lines (the window keeps them) and three sets of sums
        statements = QStringList { journalStatement(g_from, g_to, &journalValues) } + statements
            + statements + statements;
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        for (int i = 0; i < statements.size(); ++i) {
            const bool lines = !journalValues.isEmpty() && i == 0;
            benchmark::DoNotOptimize(readCells(statements.at(i), lines ? journalValues : range));
        }
        ++n;
    }
    g_bareNs.insert(name, double(t.nsecsElapsed()) / double(n));
    state.SetLabel(QString(name + QStringLiteral(": ") + statements.join(QStringLiteral("; ")))
                       .simplified()
                       .toStdString());
}
BENCHMARK(BM_BareMoney)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MoneyReport(benchmark::State &state)
{
    const QString name = QLatin1String(moneyReports[state.range(0)]);
    std::unique_ptr<QWidget> w;
    std::function<void()> run;
    if (name == QLatin1String("Tbblr")) {
        auto *p = new ProfitCashWindow;
        w.reset(p);
        run = [p] { p->summarize(); };
    } else if (name == QLatin1String("Tbbrb")) {
        auto *c = new CashDailyWindow;
        w.reset(c);
        run = [c] { c->summarize(); };
    } else {
        const Declaration d = name == QLatin1String("Tbblsz") ? cashJournal()
            : name == QLatin1String("Tbbxsdhz")               ? salesPerformance()
                                                              : salesRanking();
        auto *r = new ReportWindow(d);
        w.reset(r);
        if (auto *all = r->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK")))
            all->setCurrentIndex(all->findData(allWarehouses));
        if (auto *byAmount = r->findChild<QRadioButton *>(QStringLiteral("RadioButton2")))
            byAmount->setChecked(name == QLatin1String("Tbbxsdmxtj"));
        run = [r] {
            r->runQuery();
            r->grid()->viewport()->repaint();
        };
    }
    w->resize(1000, 650);
    w->show();
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(g_from);
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(g_to);
    QCoreApplication::processEvents();
    auto *grid = w->findChild<DataGrid *>();
    double worst = 0;
    const double ns = timeToFirstPaint(state, grid ? grid->viewport() : w.get(), run, &worst);
    if (name == QLatin1String("Tbblsz"))
        state.counters["first_rows_s"] = worst;
    state.SetLabel(name.toStdString());
    ratio(state, name, ns);
}
BENCHMARK(BM_MoneyReport)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The stock reports over every warehouse and every goods item.
void BM_BareInOutStock(benchmark::State &state)
{
    // The grouped sums of the lines the summary reads, per goods, without its goods join,
    // rounding or zero filter.
    Query q = inOutStockQuery(g_from, g_to, allWarehouses, QStringLiteral("%"), true);
    const int from = q.sql.indexOf(QStringLiteral("from (select m.SPBM"));
    const int end = q.sql.indexOf(QStringLiteral("group by m.SPBM)"));
    timeBare(state, QStringLiteral("inout"),
        q.sql.mid(from + 6, end - from - 6) + QStringLiteral("group by m.SPBM"), q.values);
}
BENCHMARK(BM_BareInOutStock)->Unit(benchmark::kMillisecond)->Iterations(3);

// A stock report's window over every warehouse (and the whole year where it has dates), with
// a choice set by its text.
std::unique_ptr<ReportWindow> openStockReport(
    const Declaration &d, const char *choiceBox = nullptr, const QString &choice = {})
{
    auto w = std::make_unique<ReportWindow>(d);
    w->resize(1000, 650);
    w->show();
    if (auto *all = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK")))
        all->setCurrentIndex(all->findData(allWarehouses));
    if (auto *box = choiceBox ? w->findChild<QComboBox *>(QLatin1String(choiceBox)) : nullptr)
        box->setCurrentIndex(box->findText(choice));
    if (auto *from = w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1")))
        from->setDate(g_from);
    if (auto *to = w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2")))
        to->setDate(g_to);
    QCoreApplication::processEvents();
    return w;
}

void BM_InOutStockSummary(benchmark::State &state)
{
    auto w = openStockReport(inOutStockSummary());
    const double ns = meanWithFooter(state, w.get());
    state.counters["rows"] = double(w->queryModel()->totalRowCount());
    ratio(state, QStringLiteral("inout"), ns);
}
BENCHMARK(BM_InOutStockSummary)->Unit(benchmark::kMillisecond)->Iterations(3);

Choices everyStockRow()
{
    Choices c;
    c.extras.insert(QStringLiteral("ComboBox2"), QStringLiteral("全部商品"));
    return c;
}

void BM_BareStockDetail(benchmark::State &state)
{
    const Declaration d = stockDetail();
    const Query q = buildQuery(d, everyStockRow(), Db::dialect());
    timeBareList(state, QStringLiteral("stock"), d, q);
    state.SetLabel(QString(q.sql + QStringLiteral("; ") + sumSql(d, q)).simplified().toStdString());
}
BENCHMARK(BM_BareStockDetail)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StockDetail(benchmark::State &state)
{
    // first_rows_s: until the grid paints its first rows; the time per iteration: the whole
    // query with its footer.
    auto w = openStockReport(stockDetail(), "ComboBox2", QStringLiteral("全部商品"));
    double worst = 0;
    const double ns = timeToFirstPaint(
        state, w->grid()->viewport(), [&w] { runWithFooter(w.get()); }, &worst);
    state.counters["first_rows_s"] = worst;
    state.counters["rows"] = double(w->queryModel()->totalRowCount());
    ratio(state, QStringLiteral("stock"), ns);
}
BENCHMARK(BM_StockDetail)->Unit(benchmark::kMillisecond)->Iterations(3);

class QuietPrompt : public Prompt
{
public:
    void message(const QString &text, const QString &, Icon) override
    {
        fprintf(stderr, "report_bench: %s\n", qPrintable(text));
    }
    Answer question(const QString &, const QString &, Buttons, Answer) override
    {
        return Answer::No;
    }
};

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessNamed();
    QApplication app(argc, argv);
    const QString target = qEnvironmentVariable("BRELNO_REPORT_DB");
    if (target.isEmpty()) {
        fprintf(stderr,
            "report_bench: BRELNO_REPORT_DB names the year of a shop (bench/yearofshop makes "
            "it); nothing to measure without it\n");
        return 0;
    }
    QTemporaryDir home;
    AppPaths::setHome(home.path());
    Session session;
    session.CurrentUserCode = QStringLiteral("000");
    session.UserRights = QStringLiteral("QX-10,16,21,");
    session.DefaultWarehouse = QStringLiteral("001");
    Prompt::install(new QuietPrompt);
    QString error;
    const DbTarget db = DbTarget::parse(target);
    if (!Db::open(db, &error)) {
        fprintf(stderr, "report_bench: %s\n", qPrintable(error));
        return 1;
    }
    if (db.kind == DbTarget::Server)
        session.SqlServerMode = QStringLiteral("TSQL");
    QSqlQuery span = Db::query(QStringLiteral("select min(RQ), max(RQ) from xsd_zb"));
    if (!span.next()) {
        fprintf(stderr, "report_bench: no sales bills\n");
        return 1;
    }
    g_from = DisplayFormat::dateTimeOf(span.value(0)).date();
    g_to = DisplayFormat::dateTimeOf(span.value(1)).date();
    QMdiArea area;
    QTabBar tabs;
    MdiChild::setHost(&area, &tabs);
    runSpecifiedBenchmarks(argc, argv);
    Prompt::install(nullptr);
    Db::close();
    return 0;
}
