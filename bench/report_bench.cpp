// The bill lists over a year of a busy shop (the year-of-a-shop data set: 100,000 sales bills,
// 1,000,000 sales lines), every warehouse where a list offers them all, each beside the bare
// SQL it must run. A bare baseline runs the statements of the window's own choices as
// hand-written code would: on the server straight through the client library, a list's first
// rows through a cursor as the lists read them (begin; declare; fetch forward 256; commit) and
// anything else whole in one round trip (round_trips: the bare's per iteration); locally
// through Qt's driver, the first rows of the running statement.
//
//   BM_BareLinesFirstRows / BM_SalesLinesFirstRows
//       the sales line list over the whole year until the grid paints its first rows (the
//       footer is read after), against the same select's first 256 rows (x_bare_sql;
//       first_rows_s < 0.5).
//   BM_BareLinesSum / BM_SalesLinesFooter
//       the footer's count and sums of the whole list against one bare count and sum() over
//       the same rows (<= 2).
//   BM_BareLinesFilter/<n> / BM_SalesLinesKeystroke/<n>
//       a keystroke in the filter box until the filtered rows are painted and the footer's
//       count and sums read: 0 types a character that a fifth of the lines match, 1 the last
//       character of one goods' name. Against the same select with the text matched in every
//       filter field (case ignored), read as the list reads it: on the server up to 5,001 rows
//       whole, and only where there are more the first rows through a cursor; locally the
//       first 256 rows; the count and sums added up from the rows read where those were all,
//       else from one aggregate (<= 2; rows: the lines matched).
//   BM_BareHeaders/<list> / BM_HeaderList/<list>
//       each bill header list over the year, the query and its count footer, against the
//       same select's first rows and count (<= 2); paint_ms is the grid's paint within it,
//       x_bare_unpainted the figure without it.
//   rss_mb: the process's resident memory after the step (<= 250 for the line list).
//   BM_BareMoney/<report> / BM_MoneyReport/<report>
//       the money reports over the year (profit and cash, cash daily report, cash journal,
//       sales performance, sales ranking) against the bare sums and groupings they total
//       (<= 2); the journal (its first rows and footer as its list reads them, and the nine
//       cash sums over the range, over every day before it and over the days after it up to
//       today) also until its first rows are in the grid (first_rows_s < 0.5).
//   BM_BareInOutStock / BM_InOutStockSummary
//       the in-out-stock summary over the whole year for all goods and every warehouse, the
//       window's query, grid and footer, against the bare grouped sums of the same bill lines
//       per goods (<= 2).
//   BM_BareStockDetail / BM_StockDetail
//       the stock detail list of every stock row (every warehouse, zero stock too) until its
//       first rows are in the grid with its footer, against the same select's first rows and
//       sums (x_bare_sql; first_rows_s < 0.5).
//
// Each bare baseline's statements are printed in the benchmark's label.
//
//   build-bench/bench/yearofshop /tmp/year.db          # once, about six minutes
//   BRELNO_REPORT_DB=/tmp/year.db build-bench/bench/report_bench
//   BRELNO_REPORT_DB=postgresql://user:pw@host:port/year build-bench/bench/report_bench

#include "apppaths.h"
#include "baresql.h"
#include "benchsupport.h"
#include "billlists.h"
#include "cashdailywindow.h"
#include "cashjournalreport.h"
#include "clock.h"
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

// The rows a list reads at a time.
constexpr int listSlice = 256;
// Up to this many filtered rows the server's lists read whole, and their footers add them up.
constexpr int wholeFilterRows = 5000;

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

// A bill list's window over the whole year and every warehouse (where it offers them all).
std::unique_ptr<ReportWindow> openList(const QString &name)
{
    auto w = std::make_unique<ReportWindow>(declarationOf(name));
    w->resize(1000, 650);
    w->show();
    if (auto *warehouses = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK"))) {
        const int all = warehouses->findData(allWarehouses);
        if (all >= 0)
            warehouses->setCurrentIndex(all);
    }
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(g_from);
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(g_to);
    QCoreApplication::processEvents();
    return w;
}

// The statement a list's window runs for the choices it opens with (its bare form's statement).
Query listQuery(const QString &name)
{
    return buildQuery(declarationOf(name), openList(name)->choices(), Db::dialect());
}

// A list's first rows as the bare reads them, for a label: on the server through a cursor.
QString firstRowsText(const QString &sql, int rows)
{
    if (Bare::server()) {
        return QStringLiteral("begin; %1; fetch forward %2; commit")
            .arg(Bare::cursorDeclaration(sql))
            .arg(rows);
    }
    return QStringLiteral("%1 (first %2 rows)").arg(sql).arg(rows);
}

// The round trips a bare baseline took per iteration (on the server).
void countRoundTrips(benchmark::State &state, qint64 before, qint64 iterations)
{
    if (Bare::server())
        state.counters["round_trips"] = double(Bare::g_roundTrips - before) / double(iterations);
}

void ratio(benchmark::State &state, const QString &bareKey, double ns)
{
    const double bare = g_bareNs.value(bareKey);
    if (bare > 0)
        state.counters["x_bare_sql"] = ns / bare;
    state.counters["rss_mb"] = residentMegabytes();
}

// The footer's count and sums of a list's statement in one aggregate.
QString sumSql(const Declaration &d, const Query &q)
{
    QStringList parts { QStringLiteral("count(*)") };
    for (const Field &f : d.fields) {
        if (f.sum)
            parts << QStringLiteral("sum(%1)").arg(f.expr.isEmpty() ? d.fieldPrefix + f.name : f.expr);
    }
    QString sql = q.sql;
    sql.replace(0, sql.indexOf(QStringLiteral("\nfrom ")),
        QStringLiteral("select ") + parts.join(QStringLiteral(", ")));
    return sql.left(sql.indexOf(QStringLiteral("\norder by ")));
}

// Runs `bare` at each iteration, keeping its time for the figure compared with it, with its
// round trips and `label` (what it runs).
void timeBare(benchmark::State &state, const QString &key, const std::function<qint64()> &bare,
    const QString &label)
{
    const qint64 trips = Bare::g_roundTrips;
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bare());
        ++n;
    }
    g_bareNs.insert(key, double(t.nsecsElapsed()) / double(n));
    countRoundTrips(state, trips, n);
    state.SetLabel(label.simplified().toStdString());
}

// Reads a bare statement whole, run as it stands.
void timeBare(benchmark::State &state, const QString &key, const QString &sql,
    const QVariantList &values)
{
    timeBare(state, key, [&] { return Bare::readAll(sql, values); }, sql);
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
    const Query q = listQuery(QStringLiteral("Tbbxsdmx"));
    timeBare(state, QStringLiteral("lines"),
        [&q] { return Bare::readFirstRows(q.sql, q.values, listSlice); },
        firstRowsText(q.sql, listSlice));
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
    const Query q = listQuery(QStringLiteral("Tbbxsdmx"));
    timeBare(state, QStringLiteral("sum"), sumSql(declarationOf("Tbbxsdmx"), q), q.values);
}
BENCHMARK(BM_BareLinesSum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SalesLinesFooter(benchmark::State &state)
{
    // The list's own model over the same statement: its first sum reads the aggregate of
    // every summed column, as the footer does once per query.
    const Declaration &d = declarationOf("Tbbxsdmx");
    const Query q = listQuery(QStringLiteral("Tbbxsdmx"));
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

// The keystrokes typed into the filter box, each after the text before it: one character
// that a fifth of the lines match (their goods' unit), and the last of one goods' name, which
// leaves that goods' lines.
struct Keystroke
{
    const char *before;
    const char *typed;
};
const Keystroke keystrokes[] = { { "", "瓶" }, { "商品123", "商品123号" } };

// The line list's statement filtered as hand-written code would: a match of the text, case
// ignored, in any filter field, in the statement's own condition.
Query filteredLines(const QString &text)
{
    const Declaration &d = declarationOf("Tbbxsdmx");
    Query q = listQuery(QStringLiteral("Tbbxsdmx"));
    const Dialect dialect = Db::dialect();
    QStringList likes;
    for (const QString &f : d.filterFields) {
        const Field *field = d.field(f);
        const QString expr = field && !field->expr.isEmpty() ? field->expr : d.fieldPrefix + f;
        likes << QStringLiteral("%1 %2 ? escape '\\'").arg(dialect.asText(expr), dialect.likeOp());
        q.values << QString(QLatin1Char('%') + text + QLatin1Char('%'));
    }
    const int order = q.sql.indexOf(QStringLiteral("\norder by "));
    q.sql.insert(order, QStringLiteral("\n  and (") + likes.join(QStringLiteral(" or ")) + u')');
    return q;
}

// What the filtered list shows, read as the list reads it: on the server up to 5,000 rows
// whole (a typed filter mostly leaves few) and, only where there are more, the first rows
// through a cursor; locally the first rows of the statement. Where those were all the rows,
// the footer's count and sums are added up from them; otherwise one aggregate gives them.
qint64 readFiltered(const Declaration &d, const Query &q)
{
    const bool server = Bare::server() != nullptr;
    QList<int> summed;
    for (int i = 0; i < d.fields.size(); ++i) {
        if (d.fields.at(i).sum)
            summed << i;
    }
    qint64 rows = 0;
    QList<Decimal> sums(summed.size());
    const CellReader add = [&](int column, const QVariant &v) {
        if (column == 0)
            ++rows;
        const int at = summed.indexOf(column);
        if (at >= 0 && !v.isNull())
            sums[at] += Decimal::fromVariant(v);
    };
    const int first = server ? wholeFilterRows + 1 : listSlice;
    qint64 cells = server
        ? Bare::readAll(q.sql + QStringLiteral(" limit %1").arg(first), q.values, add)
        : Bare::readFirstRows(q.sql, q.values, first, add);
    if (rows < first) {
        benchmark::DoNotOptimize(sums);
        return cells;
    }
    if (server)
        cells = Bare::readFirstRows(q.sql, q.values, listSlice);
    return cells + Bare::readAll(sumSql(d, q), q.values);
}

void BM_BareLinesFilter(benchmark::State &state)
{
    const Keystroke &k = keystrokes[state.range(0)];
    const Declaration &d = declarationOf("Tbbxsdmx");
    const Query q = filteredLines(QString::fromUtf8(k.typed));
    qint64 matched = 0;
    Bare::readAll(sumSql(d, q), q.values, [&matched](int column, const QVariant &v) {
        if (column == 0)
            matched = v.toLongLong();
    });
    const QString read = Bare::server()
        ? QStringLiteral("%1 limit %2; if more: %3").arg(q.sql).arg(wholeFilterRows + 1).arg(
              firstRowsText(q.sql, listSlice))
        : firstRowsText(q.sql, listSlice);
    timeBare(state, QStringLiteral("filter%1").arg(state.range(0)), [&] { return readFiltered(d, q); },
        QStringLiteral("%1 rows: %2; unless all were read: %3").arg(matched).arg(read, sumSql(d, q)));
    state.counters["rows"] = double(matched);
}
BENCHMARK(BM_BareLinesFilter)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SalesLinesKeystroke(benchmark::State &state)
{
    // The keystroke until the filtered rows are painted, with the footer's count and sums read
    // after them (as the footer reads them when it paints next).
    const Keystroke &k = keystrokes[state.range(0)];
    auto w = openList(QStringLiteral("Tbbxsdmx"));
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    double ns = 0;
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        box->clear();
        w->runQuery();
        box->setText(QString::fromUtf8(k.before));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        box->setText(QString::fromUtf8(k.typed));
        w->grid()->viewport()->repaint();
        benchmark::DoNotOptimize(w->grid()->shownRowCount());
        for (const Field &f : w->declaration().fields) {
            if (f.sum)
                benchmark::DoNotOptimize(w->grid()->footerSum(f.name));
        }
        ns += double(t.nsecsElapsed());
        ++n;
    }
    state.counters["rows"] = double(w->grid()->shownRowCount());
    state.SetLabel(k.typed);
    ratio(state, QStringLiteral("filter%1").arg(state.range(0)), ns / double(n));
}
BENCHMARK(BM_SalesLinesKeystroke)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

const char *const headerLists[] = { "Tbbxsd", "Tbbrkd", "Tbbthd", "Tbbxtd", "Tbbfkd", "Tbbskd",
    "Tbbsrd", "Tbbzcd", "Tbbpdd", "Tbbczd", "Tbbdxjfd", "Tbbdbd" };

// A list's bare statements: its first rows as the list reads them and the count and sums of
// its footer in one aggregate.
void timeBareList(benchmark::State &state, const QString &key, const Declaration &d,
    const Query &q, const QString &labelPrefix = {})
{
    const QString sums = sumSql(d, q);
    timeBare(state, key,
        [&] {
            return Bare::readFirstRows(q.sql, q.values, listSlice)
                + Bare::readAll(sums, q.values);
        },
        labelPrefix + firstRowsText(q.sql, listSlice) + QStringLiteral("; ") + sums);
}

void BM_BareHeaders(benchmark::State &state)
{
    const QString name = QLatin1String(headerLists[state.range(0)]);
    timeBareList(state, name, declarationOf(name), listQuery(name), name + QStringLiteral(": "));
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
    // The cash sums: the cash daily report's, and the cash journal's for each of its ranges.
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

// A bare statement: run whole, or its first rows read as a list reads them.
struct BareStep
{
    QString sql;
    QVariantList values;
    int firstRows = -1;
};

// The first day the cash journal's brought-forward totals look at.
const QDate journalStart(1905, 6, 20);

// A money report's bare statements and what its label says of them.
QList<BareStep> bareMoneySteps(const QString &name, QString *label)
{
    const Dialect dialect = Db::dialect();
    auto over = [&dialect](const QStringList &statements, const QDate &from, const QDate &to) {
        QList<BareStep> steps;
        for (const QString &sql : statements)
            steps << BareStep { sql, { dialect.dateValue(from), dialect.dateValue(to) } };
        return steps;
    };
    const QStringList statements = bareMoneySql(name);
    if (name != QLatin1String("Tbblsz")) {
        *label = statements.join(QStringLiteral("; "));
        return over(statements, g_from, g_to);
    }
    // The journal's first rows and its footer's count and sums, read as its list reads them;
    // then the nine cash sums of the range, of every day before it and of the days after it
    // up to today.
    QVariantList values;
    const QString journal = journalStatement(g_from, g_to, &values);
    const QString footer = QStringLiteral("select count(*), sum(SRJE), sum(ZCJE) from (%1) t")
                               .arg(SqlResultModel::withoutOrderBy(journal));
    QList<BareStep> steps { { journal, values, listSlice }, { footer, values } };
    steps << over(statements, g_from, g_to) << over(statements, journalStart, g_from.addDays(-1))
          << over(statements, g_to.addDays(1), Clock::today());
    *label = firstRowsText(journal, listSlice) + QStringLiteral("; ") + footer
        + QStringLiteral("; over the range, the days before it and the days after it to today: ")
        + statements.join(QStringLiteral("; "));
    return steps;
}

void BM_BareMoney(benchmark::State &state)
{
    const QString name = QLatin1String(moneyReports[state.range(0)]);
    QString label;
    const QList<BareStep> steps = bareMoneySteps(name, &label);
    timeBare(state, name,
        [&steps] {
            qint64 cells = 0;
            for (const BareStep &s : steps) {
                cells += s.firstRows >= 0 ? Bare::readFirstRows(s.sql, s.values, s.firstRows)
                                          : Bare::readAll(s.sql, s.values);
            }
            return cells;
        },
        name + QStringLiteral(": ") + label);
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

void BM_BareStockDetail(benchmark::State &state)
{
    const Declaration d = stockDetail();
    // The window's choices: every warehouse, every stock row, every category.
    Choices everyStockRow;
    everyStockRow.extras.insert(QStringLiteral("ComboBox2"), QStringLiteral("全部商品"));
    const Query q = buildQuery(d, everyStockRow, Db::dialect());
    timeBareList(state, QStringLiteral("stock"), d, q);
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
