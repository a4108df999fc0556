/*
 * Lays a report template out into pages of positioned items. ReportEngine::run copies the
 * template, expands automatic columns and hands the copy to Layout. Layout places the bands in
 * order: page header, title, column header, master rows with group headers and footers, summary,
 * page footer. It starts a new page whenever the next band would pass the usable bottom. Every
 * bracketed expression goes to Evaluator, which parses each text once, resolves names against page
 * counters, the master row, caller variables and other data sets, and runs aggregates over the
 * rows of the Context it is given; problems collect in the document's warnings instead of stopping
 * the run, and checkTemplate joins a parse-only check of every expression with a full run.
 */
#include "reportengine.h"

#include "apppaths.h"
#include "clock.h"
#include "datasetfields.h"
#include "expression.h"
#include "pdftextmap.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace report {

namespace {

// Stands for the page count until the last page is known.
const QString totalPagesMarker = QStringLiteral("\x01TOTALPAGES\x01");

// A format counts as a date or time pattern when it holds y, d, MM, HH or hh; a single M does not
// count. So "yyyy-MM-dd" is a date pattern and "0.00" is not.
bool isDateFormat(const QString &format)
{
    return format.contains(QLatin1Char('y')) || format.contains(QLatin1Char('d'))
        || format.contains(QLatin1String("MM")) || format.contains(QLatin1String("HH"))
        || format.contains(QLatin1String("hh"));
}


// The row scope an expression is worked out in. Layout builds one per placement and Evaluator
// points m_ctx at it for one evaluation. A group footer for rows 3 to 7, for example, gets row 7,
// whole false, first 3 and last 7.
struct Context {
    int row = -1;          // the master data set's current row
    bool whole = true;     // aggregates run over all rows ...
    int first = 0;         // ... or over these
    int last = -1;
    bool inMaster = false; // a field without data set name looks in the master data set first
    const DataSet *iterDs = nullptr;   // an aggregate walking another data set: its row
    int iterRow = -1;
};

// What an expression that failed prints instead of a made-up value.
const QString errorMark = QStringLiteral("#错误");

// Callback object for the expression library. It caches split and parsed texts, qualified field
// lookups and variable values for the life of one Layout or check, so a band repeated on every row
// is parsed only once.
class Evaluator : public expr::Resolver
{
public:
    Evaluator(const ReportData &data, const QString &masterName, QStringList *warnings)
        : m_data(data), m_warnings(warnings)
    {
        // An empty master name leaves no master data set; the lookup is case-insensitive through
        // ReportData::find.
        m_master = masterName.isEmpty() ? nullptr : data.find(masterName);
    }

    const DataSet *master() const { return m_master.get(); }
    // The current page number, set by Layout::startPage and returned for PAGE#.
    int page = 0;
    // The template's title, returned for TITLE only when no caller variable of that name answers
    // first.
    QString m_title;
    QString objectName;   // the object being filled, named in messages

    // Each literal part is copied, and each expression part is evaluated and formatted with its
    // own format when it has one, else with the object's format. A failing part prints the error
    // mark while the parts around it still print.
    QString expand(const QString &text, const QString &format, const Context &ctx)
    {
        // Text without '[' holds no expression; it is returned as is and never enters the cache.
        if (!text.contains(QLatin1Char('[')))
            return text;
        const QList<Compiled> &parts = compiled(text);
        QString out;
        for (const Compiled &c : parts) {
            if (!c.isExpression) {
                out += c.literal;
                continue;
            }
            expr::Value v;
            if (!run(c, ctx, &v)) {
                out += errorMark;
                continue;
            }
            out += formatValue(v.toVariant(), c.hasFormat ? c.format : format);
        }
        return out;
    }

    // One expression's value (pictures, checks); invalid after an error, which is reported.
    QVariant value(const QString &expression, const Context &ctx)
    {
        // The bare expression is wrapped in brackets so it goes through the same split-and-parse
        // cache. Anything that does not come back as exactly one expression part yields an invalid
        // QVariant.
        const QList<Compiled> &parts = compiled(QLatin1Char('[') + expression + QLatin1Char(']'));
        expr::Value v;
        if (parts.size() != 1 || !parts.first().isExpression || !run(parts.first(), ctx, &v))
            return {};
        return v.toVariant();
    }

    // Parses every expression of a text without working it out; messages for the faulty ones.
    void check(const QString &text)
    {
        // Parse errors are reported by compiled() itself; this loop only adds the lookups of
        // qualified names that evaluation would never reach.
        if (!text.contains(QLatin1Char('[')))
            return;
        for (const Compiled &c : compiled(text)) {
            if (!c.node)
                continue;
            // Fields of data sets that have no rows are never worked out: look them up here.
            for (const expr::NameUse &use : expr::namesOf(*c.node)) {
                if (use.dataSet.isEmpty())
                    continue;
                const DataSetPtr ds = m_data.find(use.dataSet);
                if (!ds)
                    warn(QStringLiteral("[%1] 没有数据集“%2”").arg(c.source, use.dataSet));
                else if (ds->columnIndex(use.field) < 0)
                    warn(QStringLiteral("[%1] 数据集 %2 没有字段“%3”").arg(c.source, use.dataSet, use.field));
            }
        }
    }

    // An unqualified name is looked up in this order: the built-ins PAGE#, TOTALPAGES, LINE#, DATE
    // and TIME, in any case; then a master column, but only inside the master band or an
    // aggregate; then caller variables; then TITLE; then the first data set that has the column. A
    // variable named like a master column is therefore hidden inside the master band but wins in a
    // title.
    bool name(const QString &dataSet, const QString &field, expr::Value *out,
              QString *error) override
    {
        if (dataSet.isEmpty()) {
            const QString upper = field.toUpper();
            if (upper == QLatin1String("PAGE#")) {
                *out = expr::Value::ofNumber(Decimal(page));
                return true;
            }
            if (upper == QLatin1String("TOTALPAGES")) {
                *out = expr::Value::ofText(totalPagesMarker);
                return true;
            }
            if (upper == QLatin1String("LINE#")) {
                *out = expr::Value::ofNumber(Decimal(m_ctx->row + 1));
                return true;
            }
            if (upper == QLatin1String("DATE")) {
                *out = expr::Value::fromVariant(Clock::today());
                return true;
            }
            if (upper == QLatin1String("TIME")) {
                *out = expr::Value::ofText(Clock::now().time().toString(QStringLiteral("HH:mm:ss")));
                return true;
            }
            // iterDs counts here so that an aggregate started outside the master band still
            // reaches master columns by their bare names.
            if ((m_ctx->inMaster || m_ctx->iterDs) && m_master) {
                const int c = m_master->columnIndex(field);
                if (c >= 0) {
                    *out = expr::Value::fromVariant(m_master->value(rowFor(m_master.get()), c));
                    return true;
                }
            }
            if (m_data.variables) {
                // Misses are cached as invalid values too, so the caller's variables callback runs
                // at most once per name per Evaluator.
                auto found = m_variables.constFind(field);
                if (found == m_variables.constEnd())
                    found = m_variables.insert(field, m_data.variables(field));
                if (found.value().isValid()) {
                    *out = expr::Value::fromVariant(found.value());
                    return true;
                }
            }
            if (upper == QLatin1String("TITLE")) {
                *out = expr::Value::ofText(m_title);
                return true;
            }
            // rowFor picks the row of this fallback data set: the walked row inside an aggregate
            // over it, otherwise row 0 when it is not the master.
            for (const auto &entry : m_data.dataSets) {
                if (!entry.second)
                    continue;
                const int c = entry.second->columnIndex(field);
                if (c >= 0) {
                    *out = expr::Value::fromVariant(entry.second->value(rowFor(entry.second.get()), c));
                    return true;
                }
            }
            *error = QStringLiteral("未知的字段或变量“%1”").arg(field);
            return false;
        }
        // Qualified lookups are cached by "set.field", failed ones included, so a wrong name
        // repeated on every row is looked up once. The key keeps its case, while the data set
        // lookup ignores it.
        const QString key = dataSet + QLatin1Char('.') + field;
        auto found = m_fields.constFind(key);
        if (found == m_fields.constEnd()) {
            Field f;
            f.dataSet = m_data.find(dataSet);
            f.column = f.dataSet ? f.dataSet->columnIndex(field) : -1;
            found = m_fields.insert(key, f);
        }
        const Field &f = found.value();
        if (!f.dataSet) {
            *error = QStringLiteral("没有数据集“%1”").arg(dataSet);
            return false;
        }
        if (f.column < 0) {
            *error = QStringLiteral("数据集 %1 没有字段“%2”").arg(dataSet, field);
            return false;
        }
        *out = expr::Value::fromVariant(f.dataSet->value(rowFor(f.dataSet.get()), f.column));
        return true;
    }

    // The rows come from the first data set named in the argument that exists, else from the
    // master. Over the master in a non-whole context, the rows are first..last, clamped to the row
    // count; any other data set is always walked whole.
    bool aggregate(const QString &fn, const expr::Node *arg, expr::Value *out,
                   QString *error) override
    {
        const DataSet *ds = m_master.get();
        if (arg) {
            for (const QString &name : expr::dataSetsOf(*arg)) {
                if (DataSetPtr named = m_data.find(name)) {
                    ds = named.get();
                    break;
                }
            }
        }
        if (!ds) {
            *error = QStringLiteral("%1 没有可合计的数据集").arg(fn);
            return false;
        }
        int first = 0;
        int last = ds->rowCount() - 1;
        // For example, a group with first 3 and last 7 over a master of 6 rows walks rows 3 to 5.
        if (ds == m_master.get() && !m_ctx->whole) {
            first = m_ctx->first;
            last = std::min(m_ctx->last, last);
        }
        // COUNT counts the rows in scope, whatever its argument holds.
        if (fn == QLatin1String("COUNT")) {
            *out = expr::Value::ofNumber(Decimal(std::max(0, last - first + 1)));
            return true;
        }
        // A misspelt field is an error also when there are no rows to add up.
        for (const expr::NameUse &use : expr::namesOf(*arg)) {
            if (use.dataSet.isEmpty())
                continue;
            const DataSetPtr named = m_data.find(use.dataSet);
            if (!named) {
                *error = QStringLiteral("没有数据集“%1”").arg(use.dataSet);
                return false;
            }
            if (named->columnIndex(use.field) < 0) {
                *error = QStringLiteral("数据集 %1 没有字段“%2”").arg(use.dataSet, use.field);
                return false;
            }
        }
        // The argument is evaluated once per row in a copied context. iterDs and iterRow make
        // rowFor return the walked row, and for the master the current row moves as well, so LINE#
        // and bare master fields follow it. The outer context comes back after the loop, on error
        // too.
        const Context *outer = m_ctx;
        Context c = *outer;
        c.iterDs = ds;
        if (ds == m_master.get())
            c.inMaster = true;
        m_ctx = &c;
        Decimal sum;
        qint64 count = 0;
        expr::Value best;
        bool ok = true;
        // The loop stops at the first error. Null values are skipped and are not counted.
        for (int r = first; r <= last && ok; ++r) {
            c.iterRow = r;
            if (ds == m_master.get())
                c.row = r;
            expr::Value v;
            ok = expr::evaluate(*arg, *this, &v, error);
            if (!ok || v.type == expr::Value::Type::Null)
                continue;
            ++count;
            if (fn == QLatin1String("COUNT"))
                continue;
            // Text that parses as a decimal counts as a number. Other text may only take part in
            // MIN and MAX, compared as strings with the current best's text, so MIN over "b" and
            // "a" gives "a".
            if (v.type == expr::Value::Type::Text) {
                const auto d = Decimal::parse(v.text);
                if (!d) {
                    if (fn == QLatin1String("MIN") || fn == QLatin1String("MAX")) {
                        if (best.type == expr::Value::Type::Null
                            || (fn == QLatin1String("MIN") ? v.text < best.toText()
                                                          : v.text > best.toText()))
                            best = v;
                        continue;
                    }
                    *error = QStringLiteral("%1 的值“%2”不是数字").arg(fn, v.text);
                    ok = false;
                    continue;
                }
                v = expr::Value::ofNumber(*d);
            }
            // Dates only take part in MIN and MAX; any other aggregate over a date is an error.
            if (v.type == expr::Value::Type::Date) {
                if (fn == QLatin1String("MIN") || fn == QLatin1String("MAX")) {
                    if (best.type == expr::Value::Type::Null
                        || (fn == QLatin1String("MIN") ? v.date < best.date : v.date > best.date))
                        best = v;
                    continue;
                }
                *error = QStringLiteral("%1 不能用于日期").arg(fn);
                ok = false;
                continue;
            }
            // Booleans count as 1 and 0, so SUM over true, false, true gives 2. MIN keeps the
            // smaller number; the other functions keep the larger.
            const Decimal d = v.type == expr::Value::Type::Bool ? Decimal(v.flag ? 1 : 0) : v.number;
            sum += d;
            if (best.type == expr::Value::Type::Null
                || (fn == QLatin1String("MIN") ? d < best.number : d > best.number))
                best = expr::Value::ofNumber(d);
        }
        // The caller's context is back before any return, so the expression around the aggregate
        // sees its own row again.
        m_ctx = outer;
        if (!ok)
            return false;
        // Sums of money are exact decimals, not the binary noise of adding doubles.
        if (fn == QLatin1String("COUNT"))
            *out = expr::Value::ofNumber(Decimal(count));
        else if (fn == QLatin1String("SUM"))
            *out = expr::Value::ofNumber(sum);
        else if (fn == QLatin1String("AVG"))
            *out = expr::Value::ofNumber(
                count ? sum.divided(Decimal(count), 8, Decimal::Rounding::HalfAwayFromZero) : Decimal());
        else
            *out = best.type == expr::Value::Type::Null ? expr::Value::ofNumber(Decimal()) : best;
        // A result whose decimal is not valid is reported as out of range rather than printed.
        if (!out->number.isValid()) {
            *error = QStringLiteral("%1 的结果超出范围").arg(fn);
            return false;
        }
        return true;
    }

    // The message is prefixed with the current object's name and dropped when already listed. The
    // list is capped at 100 entries, so an error repeated on every row cannot flood it, and a null
    // list takes nothing.
    void warn(const QString &w)
    {
        const QString where = objectName.isEmpty() ? w : QStringLiteral("%1：%2").arg(objectName, w);
        if (m_warnings && m_warnings->size() < 100 && !m_warnings->contains(where))
            m_warnings->append(where);
    }

private:
    // One piece of a split text: either a literal, or an expression's source with an optional
    // format of its own, its parsed node (null when parsing failed) and the parse error.
    struct Compiled {
        bool isExpression = false;
        QString literal;
        QString source;
        QString format;
        bool hasFormat = false;
        expr::NodePtr node;
        QString parseError;
    };

    // The cached outcome of a qualified lookup; a null data set or a column of -1 records a failed
    // one.
    struct Field {
        DataSetPtr dataSet;
        int column = -1;
    };

    // Keyed by the whole text. A parse error is warned about only when the text is first compiled,
    // so it appears once per Evaluator however often the text is expanded.
    const QList<Compiled> &compiled(const QString &text)
    {
        auto found = m_texts.constFind(text);
        if (found != m_texts.constEnd())
            return found.value();
        QList<Compiled> parts;
        for (const expr::Segment &s : expr::splitText(text)) {
            Compiled c;
            c.isExpression = s.isExpression;
            c.literal = s.literal;
            c.source = s.expression;
            c.format = s.format;
            c.hasFormat = s.hasFormat;
            if (s.isExpression) {
                c.node = expr::parse(s.expression, &c.parseError);
                if (!c.node)
                    warn(QStringLiteral("[%1] %2").arg(s.expression, c.parseError));
            }
            parts << c;
        }
        return m_texts.insert(text, parts).value();
    }

    // m_ctx is swapped for the evaluation and put back afterwards, so name() and a nested
    // aggregate() read this context while it runs.
    bool run(const Compiled &c, const Context &ctx, expr::Value *out)
    {
        if (!c.node)
            return false;   // reported when it was parsed
        const Context *outer = m_ctx;
        m_ctx = &ctx;
        QString error;
        const bool ok = expr::evaluate(*c.node, *this, out, &error);
        m_ctx = outer;
        if (!ok)
            warn(QStringLiteral("[%1] %2").arg(c.source, error));
        return ok;
    }

    // Rows are chosen in this order: the row an aggregate is walking in this data set, then the
    // master's current row, clamped to its last row, and otherwise row 0. For a master of 5 rows
    // with ctx.row 9, row 4 is read.
    int rowFor(const DataSet *ds) const
    {
        if (ds == m_ctx->iterDs && m_ctx->iterRow >= 0)
            return m_ctx->iterRow;
        if (ds == m_master.get() && m_ctx->row >= 0)
            return std::min(m_ctx->row, ds->rowCount() - 1);
        return 0;
    }

    // A reference: the ReportData must outlive the Evaluator.
    const ReportData &m_data;
    DataSetPtr m_master;
    QStringList *m_warnings;
    // Set only while run() or aggregate() is on the stack; name() and aggregate() read it without
    // a null check.
    const Context *m_ctx = nullptr;
    // Parsed parts keyed by the full source text.
    QHash<QString, QList<Compiled>> m_texts;
    QHash<QString, Field> m_fields;
    QHash<QString, QVariant> m_variables;
};

// Builds a ReportDocument in one pass of run(); all positions are in millimetres and m_y is the
// next free height on the current page. ReportEngine keeps the same shared template in the
// document, so the PageItem::style pointers into its objects outlive the layout.
class Layout
{
public:
    Layout(std::shared_ptr<ReportTemplate> tmpl, const ReportData &data, ReportDocument &doc)
        : m_tmpl(std::move(tmpl)), m_doc(doc),
          m_master(m_tmpl->findBand(BandType::MasterData)),
          m_eval(data, m_master ? m_master->dataSet : QString(), &doc.warnings)
    {
        // The page footer's height is kept clear at the bottom. With a printable bottom of 287 and
        // a 10 mm footer, bands stop at 277.
        m_area = m_tmpl->page.printableRect();
        const Band *pf = m_tmpl->findBand(BandType::PageFooter);
        m_pageBottom = m_area.bottom() - (pf ? pf->height : 0);
        m_eval.m_title = m_tmpl->title;
        // Headers and footers pair up by order in the band list: the g-th group header goes with
        // the g-th group footer, and level 0 is the outermost.
        for (const Band &b : m_tmpl->bands) {
            if (b.type == BandType::GroupHeader)
                m_groupHeaders << &b;
            else if (b.type == BandType::GroupFooter)
                m_groupFooters << &b;
        }
    }

    // The order is: first page, title, master rows, summary, then closing the last page. The page
    // count is known only then, so the marker is replaced afterwards in every item's text.
    void run()
    {
        startPage();
        if (const Band *t = m_tmpl->findBand(BandType::ReportTitle))
            place(*t, wholeContext());
        if (m_master)
            runMaster();
        if (const Band *s = m_tmpl->findBand(BandType::Summary))
            place(*s, wholeContext());
        endPage();
        const QString total = QString::number(m_doc.pages.size());
        for (ReportPage &p : m_doc.pages) {
            for (PageItem &it : p.items) {
                if (it.text.contains(totalPagesMarker))
                    it.text.replace(totalPagesMarker, total);
            }
        }
    }

private:
    // Aggregates in a whole context cover all rows. The row is m_row, which is -1 before the
    // master band has run and the last row after it.
    Context wholeContext() const
    {
        Context c;
        c.row = m_row;
        return c;
    }

    // With a named data set that does not exist, no rows print; the warning comes from runMaster.
    int masterRowCount() const
    {
        if (m_master->dataSet.isEmpty())
            return 1;   // a master band without data set prints once
        return m_eval.master() ? m_eval.master()->rowCount() : 0;
    }

    // For each row, the groups that ended are closed with their footers, innermost first. The
    // group's first row is then kept with its new headers, the new headers are placed, and the
    // cell follows. After the last row, every open group is closed and the column footer placed.
    void runMaster()
    {
        const int rows = masterRowCount();
        if (!m_master->dataSet.isEmpty() && !m_eval.master())
            m_doc.warnings << QStringLiteral("没有数据集：%1").arg(m_master->dataSet);
        m_inMaster = true;
        m_pageFirstRow = 0;
        // Skipped label positions apply only when there is a row to print after them.
        m_skipCells = rows > 0 ? m_master->startPosition : 0;
        if (const Band *ch = m_tmpl->findBand(BandType::ColumnHeader))
            place(*ch, wholeContext());
        computeGroupChanges(rows);
        QList<int> groupStart(m_groupHeaders.size(), 0);
        for (int r = 0; r < rows; ++r) {
            m_row = r;
            Context ctx;
            ctx.row = r;
            ctx.inMaster = true;
            // The outermost group whose key changed closes itself and every inner one.
            const int changed = m_groupChange.isEmpty() ? 0 : m_groupChange[r];
            if (r > 0) {
                // With two levels and a change at level 0 on row r, the footer of level 1 is
                // placed and then that of level 0, both ending at row r-1.
                for (int g = int(m_groupHeaders.size()) - 1; g >= changed; --g)
                    placeGroupFooter(g, groupStart[g], r - 1);
            }
            if (changed < m_groupHeaders.size()) {
                // A group header never stands alone at the foot of a page: it goes over
                // together with the group's first row.
                finishCellRow();
                // The page breaks only when the whole block of new headers plus the row does not
                // fit, the page is past its headers, and it already holds a master row. An
                // oversized block on an empty page therefore prints where it is.
                double needed = measure(*m_master, ctx);
                for (int g = changed; g < m_groupHeaders.size(); ++g)
                    needed += measure(*m_groupHeaders[g], ctx);
                if (m_y + needed > limit() + 1e-6 && !pageIsFresh()
                    && m_pageLastRow >= m_pageFirstRow)
                    breakPage();
            }
            for (int g = changed; g < m_groupHeaders.size(); ++g) {
                groupStart[g] = r;
                Context hc = ctx;
                hc.whole = false;
                hc.first = r;
                // The header's aggregates reach the group's last row even when the group goes on
                // over later pages.
                hc.last = groupEnd(g, r, rows);
                finishCellRow();
                place(*m_groupHeaders[g], hc);
            }
            placeCell(ctx);
            // There is no break after the last row, so no empty page follows it.
            if (m_master->newPageAfter && r < rows - 1) {
                finishCellRow();
                breakPage();
            }
        }
        finishCellRow();
        // With no rows no group was ever opened, so no footer is placed.
        for (int g = int(m_groupHeaders.size()) - 1; g >= 0 && rows > 0; --g)
            placeGroupFooter(g, groupStart[g], rows - 1);
        placeColumnFooter();
        m_inMaster = false;
    }

    // For every row the outermost group level whose key differs from the row before (0 for
    // the first row, the number of levels when none does). Each key is worked out once, so
    // many levels or long groups stay linear.
    void computeGroupChanges(int rows)
    {
        m_groupChange.clear();
        const int levels = int(m_groupHeaders.size());
        if (levels == 0)
            return;
        m_groupChange.resize(rows);
        QStringList keys(levels);
        for (int r = 0; r < rows; ++r) {
            Context ctx;
            ctx.row = r;
            ctx.inMaster = true;
            // Row 0 always opens every level. For the keys (A,x), (A,y), (B,y) of two levels, the
            // change levels come out as 0, 1, 0.
            int changed = r == 0 ? 0 : levels;
            for (int g = 0; g < levels; ++g) {
                m_eval.objectName = bandCaption(BandType::GroupHeader);
                const QString k = m_eval.expand(m_groupHeaders[g]->condition, QString(), ctx);
                if (changed == levels && k != keys[g])
                    changed = g;
                keys[g] = k;
            }
            m_groupChange[r] = changed;
        }
        m_eval.objectName.clear();
    }

    // Last row of the group of level `g` that starts at `start`, so a header can show the
    // group's sums.
    int groupEnd(int g, int start, int rows) const
    {
        // The group goes on while later rows change only at a deeper level. For change levels
        // [0,2,1,0] and g=1 from row 0, row 1 (level 2) continues and row 2 (level 1) ends it,
        // giving 1.
        int r = start + 1;
        while (r < rows && m_groupChange[r] > g)
            ++r;
        return r - 1;
    }

    // A level without a footer band prints nothing. Bare fields show the group's last row, while
    // aggregates cover first..last.
    void placeGroupFooter(int g, int first, int last)
    {
        if (g >= m_groupFooters.size())
            return;
        finishCellRow();
        Context c;
        c.row = last;
        c.whole = false;
        c.first = first;
        c.last = last;
        c.inMaster = true;
        place(*m_groupFooters[g], c);
    }

    // Placed at most once per page, directly under the last rows rather than at the page foot. It
    // bypasses place(), so it never breaks the page; limit() has kept its height free while the
    // master band runs.
    void placeColumnFooter()
    {
        if (m_columnFooterPlaced)
            return;
        const Band *cf = m_tmpl->findBand(BandType::ColumnFooter);
        if (!cf)
            return;
        finishCellRow();
        Context c = pageContext();
        emitBand(*cf, c, m_area.left(), m_y, measure(*cf, c), m_area.width());
        m_y += cf->height;
        m_columnFooterPlaced = true;
    }

    // Aggregates here cover the master rows on this page, as in page-footer subtotals. On a page
    // without rows, last is first-1, so COUNT gives 0.
    Context pageContext() const
    {
        Context c;
        c.row = m_row;
        c.whole = false;
        c.first = m_pageFirstRow;
        c.last = m_pageLastRow;
        return c;
    }

    // Inside the master band, the column footer's height is also reserved above the page footer.
    double limit() const
    {
        double l = m_pageBottom;
        if (m_inMaster) {
            if (const Band *cf = m_tmpl->findBand(BandType::ColumnFooter))
                l -= cf->height;
        }
        return l;
    }

    // Headers are placed with mayBreak false, so starting a page can never break it again. A
    // column header repeats on each new page only while master rows are being printed.
    void startPage()
    {
        m_doc.pages.append(ReportPage());
        m_eval.page = int(m_doc.pages.size());
        m_y = m_area.top();
        // m_nextRow was set by the last cell placed, so page-footer sums on the new page start at
        // the row that moved over.
        m_pageFirstRow = m_nextRow;
        m_pageLastRow = m_pageFirstRow - 1;
        m_columnFooterPlaced = false;
        m_cellColumn = 0;
        if (const Band *ph = m_tmpl->findBand(BandType::PageHeader))
            place(*ph, wholeContext(), false);
        if (m_inMaster) {
            if (const Band *ch = m_tmpl->findBand(BandType::ColumnHeader))
                place(*ch, wholeContext(), false);
        }
    }

    // The page footer always goes at m_pageBottom, wherever m_y stands, and gets the page's row
    // range.
    void endPage()
    {
        finishCellRow();
        if (m_inMaster)
            placeColumnFooter();
        if (const Band *pf = m_tmpl->findBand(BandType::PageFooter)) {
            Context c = pageContext();
            emitBand(*pf, c, m_area.left(), m_pageBottom, pf->height, m_area.width());
        }
    }

    void breakPage()
    {
        endPage();
        // The row that caused the break belongs to the next page.
        startPage();
    }

    // The page breaks only when the band does not fit, something already stands below the top, and
    // the page holds more than its headers. A band taller than a page is therefore printed on a
    // fresh page and runs over its foot.
    void place(const Band &band, const Context &ctx, bool mayBreak = true)
    {
        const double h = measure(band, ctx);
        if (mayBreak && m_y + h > limit() + 1e-6 && m_y > m_area.top() + 1e-6 && !pageIsFresh())
            breakPage();
        emitBand(band, ctx, m_area.left(), m_y, h, m_area.width());
        m_y += h;
    }

    // True while only headers stand on the page, so a band taller than a page still prints.
    bool pageIsFresh() const { return m_freshY >= m_y - 1e-6 && m_freshPage == m_doc.pages.size(); }

    // Label sheets are laid out as cells across the width. With a 190 mm area, 3 columns, a 5 mm
    // gap and no fixed width, each cell is (190-10)/3 = 60 mm wide, and column 2 starts at left +
    // 2*65.
    void placeCell(const Context &ctx)
    {
        const Band &b = *m_master;
        const int cols = std::max(1, b.columns);
        const double cellWidth = b.columnWidth > 0
            ? b.columnWidth
            : (m_area.width() - (cols - 1) * b.columnGap) / cols;
        const double h = measure(b, ctx);
        // Labels already peeled off a sheet: the first ones stay empty.
        for (; m_skipCells > 0; --m_skipCells) {
            if (m_cellColumn == 0) {
                if (m_y + h > limit() + 1e-6 && m_y > m_area.top() + 1e-6)
                    breakPage();
                m_rowHeight = h;
            }
            if (++m_cellColumn >= cols)
                finishCellRow();
        }
        if (m_cellColumn == 0) {
            // The page breaks only when it already holds a row of its own; a first row taller than
            // the space left prints anyway.
            if (m_y + h > limit() + 1e-6 && m_pageLastRow >= m_pageFirstRow)
                breakPage();
            m_rowHeight = h;
        }
        // A row of cells is as tall as its tallest cell.
        m_rowHeight = std::max(m_rowHeight, h);
        emitBand(b, ctx, m_area.left() + m_cellColumn * (cellWidth + b.columnGap), m_y, h, cellWidth);
        m_pageLastRow = ctx.row;
        m_nextRow = ctx.row + 1;
        if (++m_cellColumn >= cols)
            finishCellRow();
    }

    // Calling it at column 0 does nothing, so the many calls before other bands cost nothing when
    // no row is open.
    void finishCellRow()
    {
        if (m_cellColumn == 0)
            return;
        m_y += m_rowHeight + m_master->rowGap;
        m_cellColumn = 0;
    }

    // How a band's objects move when its stretching texts need more room: a text grows to
    // hold its lines, and so does every object that ends where it ends (table frames stay
    // closed) or reaches across that edge; everything below that edge moves down by as much.
    // A row of cells on several lines so keeps its lines apart.
    struct Growth {
        QList<double> shift;   // per object
        QList<double> grow;
        double height = 0;
    };

    // Two stretching texts ending at 20 mm that need 4 and 6 mm more give one edge at 20 needing
    // 6. A frame from 10 to 20 grows by 6, an object starting at 20 moves down 6, and the band
    // grows by 6. Lines only move and never grow.
    Growth growth(const Band &band, const Context &ctx)
    {
        Growth g;
        g.height = band.height;
        const qsizetype n = band.objects.size();
        g.shift.fill(0, n);
        g.grow.fill(0, n);
        // Edge (an object's bottom) → how much the objects ending there need.
        QList<QPair<double, double>> edges;
        for (const ReportObject &o : band.objects) {
            if (o.kind != ObjectKind::Text || !o.stretch)
                continue;
            m_eval.objectName = o.name.isEmpty() ? bandCaption(band.type) : o.name;
            const QString text = m_eval.expand(o.text, o.format, ctx);
            // The need is the text's height plus its top and bottom padding, less the object's own
            // height; only a positive excess counts.
            const double need = textExtent(o, text, o.geometry.width()).height()
                + 2 * textPaddingY - o.geometry.height();
            if (need <= 1e-6)
                continue;
            bool merged = false;
            for (auto &e : edges) {
                if (std::fabs(e.first - o.geometry.bottom()) < 0.5) {
                    e.second = std::max(e.second, need);
                    merged = true;
                }
            }
            if (!merged)
                edges.append({o.geometry.bottom(), need});
        }
        if (edges.isEmpty())
            return g;
        // Separate edges add up: an object below two growing edges moves down by both needs.
        double total = 0;
        for (const auto &e : edges)
            total += e.second;
        g.height = band.height + total;
        for (qsizetype i = 0; i < n; ++i) {
            const QRectF &r = band.objects[i].geometry;
            for (const auto &e : edges) {
                if (e.first <= r.top() + 0.5)
                    g.shift[i] += e.second;
                else if (e.first <= r.bottom() + 0.5 && band.objects[i].kind != ObjectKind::Line)
                    g.grow[i] += e.second;
            }
        }
        return g;
    }

    double measure(const Band &band, const Context &ctx) { return growth(band, ctx).height; }

    // The objects keep their own widths; width only tells where the band was meant to go. Each
    // item is positioned at the band's origin plus its grown geometry.
    void emitBand(const Band &band, const Context &ctx, double x, double y, double height,
                  double width)
    {
        Q_UNUSED(width);
        ReportPage &page = m_doc.pages.last();
        const Growth g = growth(band, ctx);
        // Room beyond what the texts need (a band placed taller than it measured) goes to the
        // objects at its bottom as well.
        const double extra = height - g.height;
        for (qsizetype i = 0; i < band.objects.size(); ++i) {
            const ReportObject &o = band.objects[i];
            m_eval.objectName = o.name.isEmpty() ? bandCaption(band.type) : o.name;
            PageItem it;
            it.kind = o.kind;
            it.style = &o;
            QRectF r = o.geometry.translated(x, y + g.shift[i]);
            double grow = g.grow[i];
            if (extra > 0 && o.kind != ObjectKind::Line
                && std::fabs(o.geometry.bottom() - band.height) < 0.5)
                grow += extra;
            r.setHeight(r.height() + grow);
            it.rect = r;
            switch (o.kind) {
            case ObjectKind::Text:
                it.text = m_eval.expand(o.text, o.format, ctx);
                break;
            case ObjectKind::Line:
            case ObjectKind::Rect:
                break;
            case ObjectKind::Picture:
                it.text = o.text;
                it.image = picture(o, ctx);
                break;
            case ObjectKind::Barcode: {
                it.text = m_eval.expand(o.text, QString(), ctx);
                // Symbols are cached by type and text, so equal barcodes on many rows are encoded
                // once.
                const QString key = QString::number(int(o.barcodeType)) + QLatin1Char('|') + it.text;
                auto found = m_barcodes.constFind(key);
                if (found == m_barcodes.constEnd())
                    found = m_barcodes.insert(key, std::make_shared<BarcodeSymbol>(
                                                       encodeBarcode(o.barcodeType, it.text)));
                it.barcode = found.value();
                // The invalid symbol is still put on the page; its error joins the warnings once.
                if (!it.barcode->valid) {
                    // Named like the other problems: the object, then the cause.
                    const QString where = QStringLiteral("%1：%2").arg(
                        o.name.isEmpty() ? bandCaption(band.type) : o.name, it.barcode->error);
                    if (!m_doc.warnings.contains(where))
                        m_doc.warnings << where;
                }
                break;
            }
            }
            page.items << it;
        }
        // Where a page or column header ends, the page counts as fresh; pageIsFresh stays true
        // until m_y moves past that point on the same page.
        if (band.type == BandType::PageHeader || band.type == BandType::ColumnHeader) {
            m_freshY = y + height;
            m_freshPage = m_doc.pages.size();
        }
    }

    // The source is either a bracketed expression or a plain path. An expression may yield image
    // bytes, which are decoded on every call, or a path. Paths are cached with their result,
    // failures included, so an unreadable file is warned about once.
    QImage picture(const ReportObject &o, const Context &ctx)
    {
        const QString src = o.text.trimmed();
        if (src.isEmpty())
            return {};
        QVariant v;
        if (src.startsWith(QLatin1Char('[')) && src.endsWith(QLatin1Char(']')))
            v = m_eval.value(src.mid(1, src.size() - 2).trimmed(), ctx);
        else
            v = src;
        QImage img;
        if (v.typeId() == QMetaType::QByteArray) {
            img = QImage::fromData(v.toByteArray());
        } else {
            const QString path = v.toString().trimmed();
            if (path.isEmpty())
                return {};
            auto cached = m_pictures.constFind(path);
            if (cached != m_pictures.constEnd())
                return cached.value();
            // The path is tried in its AppPaths-normalized form first, then as resolved by
            // AppPaths::file.
            QString file = AppPaths::normalized(path);
            if (!QFile::exists(file))
                file = AppPaths::file(path);
            img.load(file);
            m_pictures.insert(path, img);
            if (img.isNull())
                m_doc.warnings << QStringLiteral("图片无法读取：%1").arg(path);
        }
        return img;
    }

    std::shared_ptr<ReportTemplate> m_tmpl;
    ReportDocument &m_doc;
    const Band *m_master;
    Evaluator m_eval;
    QList<const Band *> m_groupHeaders;
    QList<const Band *> m_groupFooters;
    QList<int> m_groupChange;
    QRectF m_area;
    double m_pageBottom = 0;
    double m_y = 0;
    // -1 until a page or column header has been placed, so no page counts as fresh before that.
    double m_freshY = -1;
    qsizetype m_freshPage = -1;
    bool m_inMaster = false;
    bool m_columnFooterPlaced = false;
    int m_row = -1;
    // Also read by startPage to open the new page's row range for page-footer sums.
    int m_nextRow = 0;   // the master row that the next page starts with
    int m_pageFirstRow = 0;
    int m_pageLastRow = -1;
    int m_cellColumn = 0;
    int m_skipCells = 0;
    double m_rowHeight = 0;
    QHash<QString, std::shared_ptr<const BarcodeSymbol>> m_barcodes;
    QHash<QString, QImage> m_pictures;
};

} // namespace

// Without a layout, an A4 sheet of 210 by 297 mm is assumed.
QSizeF ReportDocument::paperSize() const
{
    return layout ? layout->page.paperSize() : QSizeF(210, 297);
}

// Only text items count, in placement order; a page number out of range gives an empty list.
QStringList ReportDocument::texts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pages.size())
        return out;
    for (const PageItem &it : pages[page].items) {
        if (it.kind == ObjectKind::Text)
            out << it.text;
    }
    return out;
}

QString ReportDocument::allText() const
{
    QStringList all;
    for (int p = 0; p < pages.size(); ++p)
        all << texts(p);
    return all.join(QLatin1Char('\n'));
}

// Matches PageItem::objectName exactly; a page number out of range gives an empty list.
QList<PageItem> ReportDocument::itemsNamed(int page, const QString &name) const
{
    QList<PageItem> out;
    if (page < 0 || page >= pages.size())
        return out;
    for (const PageItem &it : pages[page].items) {
        if (it.objectName() == name)
            out << it;
    }
    return out;
}

// The first data set whose name matches, ignoring case, wins.
DataSetPtr ReportData::find(const QString &name) const
{
    for (const auto &e : dataSets) {
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return e.second;
    }
    return nullptr;
}

ReportEngine::ReportEngine(const ReportTemplate &tmpl) : m_template(tmpl) {}

// The engine works on a copy, so expanding the automatic columns never touches the engine's own
// template.
ReportDocument ReportEngine::run() const
{
    auto tmpl = std::make_shared<ReportTemplate>(m_template);
    if (const Band *m = tmpl->findBand(BandType::MasterData); m && m->autoColumns)
        expandAutoColumns(*tmpl, m_data.find(m->dataSet).get());
    ReportDocument doc;
    doc.title = tmpl->title;
    doc.layout = tmpl;
    Layout(tmpl, m_data, doc).run();
    // relayout keeps the unexpanded template and the data by value. A new page setup then reruns
    // everything, and the automatic columns are sized again for the new paper.
    doc.relayout = [base = m_template, data = m_data](const PageSetup &page) {
        ReportTemplate t = base;
        t.page = page;
        ReportEngine engine(t);
        engine.setData(data);
        return engine.run();
    };
    return doc;
}

// The parse-only pass also finds faults in bands that never print, such as a master band without
// rows. The warnings of a real run are then added, skipping those already listed.
QStringList checkTemplate(const ReportTemplate &tmpl, const ReportData &data)
{
    QStringList problems;
    const QString page = tmpl.page.problem();
    if (!page.isEmpty())
        problems << page;
    const Band *master = tmpl.masterBand();
    if (master && !master->dataSet.isEmpty() && !data.find(master->dataSet))
        problems << QStringLiteral("没有数据集：%1").arg(master->dataSet);
    Evaluator eval(data, master ? master->dataSet : QString(), &problems);
    for (const Band &b : tmpl.bands) {
        eval.objectName = bandCaption(b.type);
        eval.check(b.condition);
        for (const ReportObject &o : b.objects) {
            eval.objectName = o.name.isEmpty() ? bandCaption(b.type) : o.name;
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode
                || (o.kind == ObjectKind::Picture && o.text.trimmed().startsWith(QLatin1Char('['))))
                eval.check(o.text);
        }
    }
    ReportEngine engine(tmpl);
    engine.setData(data);
    for (const QString &w : engine.run().warnings) {
        if (!problems.contains(w))
            problems << w;
    }
    return problems;
}

// Empty or null values print as nothing. Strings and numbers go to DisplayFormat, or to date
// formatting when the format is a date pattern; dates, date-times and booleans have defaults when
// no format is given.
QString formatValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        if (s.contains(totalPagesMarker) || format.isEmpty())
            return s;
        if (isDateFormat(format)) {
            const QDateTime dt = DisplayFormat::dateTimeOf(value);
            if (dt.isValid())
                return dt.toString(format);
            bool isDays = false;
            const double days = s.trimmed().toDouble(&isDays);
            // Text that is not a date but reads as a number is treated as a day count. "1.5" with
            // "HH:mm" becomes noon, "12:00".
            return isDays ? formatValue(days, format) : s;
        }
        return DisplayFormat::formatNumber(value, format);
    }
    if (DataSetInfo::isNumberValue(value)) {
        // Whole days are added as milliseconds, rounded to the nearest one.
        if (isDateFormat(format))   // a day count since 1899-12-30, as older data sets keep dates
            return QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                .addMSecs(qint64(std::llround(value.toDouble() * 86400000.0)))
                .toString(format);
        return DisplayFormat::formatNumber(value, format);
    }
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                                            : format);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    return value.toString();
}

// The width in millimetres less the side padding is turned into font units, at least one unit,
// with unlimited height. The measured box is turned back into millimetres.
QSizeF textExtent(const ReportObject &o, const QString &text, double width)
{
    const QFontMetricsF fm(reportFont(o));
    const double inner = std::max(1.0, (width - 2 * textPaddingX) * unitsPerMm);
    const QRectF r = fm.boundingRect(QRectF(0, 0, inner, 1e9),
                                     int(o.alignment) | (o.wordWrap ? Qt::TextWordWrap : 0), text);
    return r.size() / unitsPerMm;
}

bool textFits(const PageItem &item)
{
    if (item.kind != ObjectKind::Text || !item.style || item.text.isEmpty())
        return true;
    const QSizeF need = textExtent(*item.style, item.text, item.rect.width());
    // A hundredth of a millimetre is the unit text is laid out in.
    return need.width() <= item.rect.width() - 2 * textPaddingX + 0.01
        && need.height() <= item.rect.height() - 2 * textPaddingY + 0.01;
}

// The point size becomes pixels as pt*25.4/72 mm times unitsPerMm, at least 1, so 10 pt is about
// 3.53 mm. What the system resolves each family to is cached for the life of the program.
QFont reportFont(const ReportObject &o)
{
    QFont f(o.fontFamily);
    // Chinese the template's face lacks comes from the Simplified Chinese face, not from
    // whichever CJK face the system would pick (often the Japanese one). Latin text stays with
    // the face the system gives for the template's name: the CJK face's digits would print
    // but not come back from the PDF as text.
    static QHash<QString, QString> resolved;
    auto it = resolved.constFind(o.fontFamily);
    if (it == resolved.constEnd())
        it = resolved.insert(o.fontFamily, QFontInfo(QFont(o.fontFamily)).family());
    f.setFamilies({ o.fontFamily, it.value(), QString::fromLatin1(chineseFallbackFamily) });
    f.setPixelSize(std::max(1, int(std::lround(o.fontSize * 25.4 / 72.0 * unitsPerMm))));
    f.setBold(o.bold);
    f.setItalic(o.italic);
    f.setUnderline(o.underline);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

namespace {

// A column's room beyond its widest text: the inner space on both sides and a little more.
constexpr double columnSlack = 2 * textPaddingX + 1;
// The narrowest column, at the table's own size.
constexpr double narrowestColumn = 10;

// What a column needs, measured once at the table's own size.
struct ColumnNeed {
    double text = 0;    // widest text, label included, mm
    double token = 0;   // widest piece that cannot be broken, of texts that may need wrapping
    double hint = 0;    // the caller's width, mm (0: none)
    bool numeric = false;
};

// A column's width at font size `size`: its widest text, but never more than `room` (a longer
// text then wraps).
double columnWidth(const ColumnNeed &c, double size, double room)
{
    // Text width scales with the font size: 30 mm of text at tableFontSize takes 15 mm plus slack
    // at half that size. A caller's hint is used when it is wider, and room caps the result.
    const double w = std::max(c.hint, c.text * size / tableFontSize + columnSlack);
    return std::min(w, room);
}

// The columns in their order, line by line: each line as wide as the room allows.
QList<QList<int>> packColumns(const QList<ColumnNeed> &cols, double size, double room)
{
    // Columns are packed greedily in their order. A column is never split, so one as wide as the
    // room fills a line of its own.
    QList<QList<int>> lines;
    double used = 0;
    for (int c = 0; c < cols.size(); ++c) {
        const double w = columnWidth(cols[c], size, room);
        if (lines.isEmpty() || used + w > room + 1e-6) {
            lines.append(QList<int>());
            used = 0;
        }
        lines.last() << c;
        used += w;
    }
    return lines;
}

// The widest piece of `text` that a line cannot be broken in.
double widestToken(const QFontMetricsF &fm, const QString &text)
{
    // Each piece between two line-break opportunities is measured without its surrounding spaces.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    double widest = 0;
    qsizetype from = 0;
    while (breaks.toNextBoundary() >= 0) {
        const qsizetype to = breaks.position();
        widest = std::max(widest, fm.horizontalAdvance(text.mid(from, to - from).trimmed()));
        from = to;
    }
    return widest;
}

} // namespace

// The autoColumns flag is cleared first, so a template is expanded at most once, even when the
// data set is missing or empty. The columns are sized to every row's text, shrunk and wrapped onto
// extra lines to fit the paper, and put before any objects the user added.
void expandAutoColumns(ReportTemplate &tmpl, const DataSet *ds, const QList<int> &columnWidthsHint,
                       double *naturalWidth)
{
    if (naturalWidth)
        *naturalWidth = 0;
    Band *master = tmpl.findBand(BandType::MasterData);
    if (!master || !master->autoColumns)
        return;
    master->autoColumns = false;
    if (!ds || ds->columnCount() == 0)
        return;
    Band *header = tmpl.findBand(BandType::ColumnHeader);
    if (!header)
        header = &tmpl.addBand(BandType::ColumnHeader, 7);
    // The master is looked up again after the band list may have changed through addBand.
    master = tmpl.findBand(BandType::MasterData);

    ReportObject cell;
    cell.fontSize = tableFontSize;
    cell.frame = FrameAll;
    cell.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    const double room = tmpl.page.printableRect().width();
    // Every row is measured: a figure is never cut, and one row's longer text is what would
    // be. A text is taken as wide as its characters' advances together, each character
    // measured once, so a year's list stays quick; kerning narrows most pairs and widens a few
    // by a fifth of a millimetre at most, which the column's slack takes up.
    const QFontMetricsF fm(reportFont(cell));
    // Advances are cached per UTF-16 unit. Surrogate pairs are measured together, because one half
    // alone has no meaningful advance.
    QHash<char16_t, double> advances;
    const auto widthOf = [&fm, &advances](const QString &text) {
        double w = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c.isHighSurrogate() && i + 1 < text.size()) {
                w += fm.horizontalAdvance(text.mid(i, 2));
                ++i;
                continue;
            }
            auto found = advances.constFind(c.unicode());
            if (found == advances.constEnd())
                found = advances.insert(c.unicode(), fm.horizontalAdvance(c));
            w += found.value();
        }
        return w / unitsPerMm;
    };
    const int n = ds->columnCount();
    QList<ColumnNeed> cols(n);
    for (int c = 0; c < n; ++c) {
        ColumnNeed &need = cols[c];
        const QString format = ds->columnFormat(c);
        need.numeric = !format.isEmpty();
        // A title of two levels prints on two lines: its widest line counts.
        need.text = narrowestColumn - columnSlack;
        for (const QString &line : ds->columnLabel(c).split(QLatin1Char('\n')))
            need.text = std::max(need.text, widthOf(line));
        for (int r = 0; r < ds->rowCount(); ++r) {
            const QVariant v = ds->value(r, c);
            // A column is right-aligned as numeric when it has a format or any of its values is a
            // number.
            if (!v.isNull() && DataSetInfo::isNumberValue(v))
                need.numeric = true;
            const QString text = formatValue(v, format);
            const double w = widthOf(text);
            need.text = std::max(need.text, w);
            // Only a text wider than the paper at the table's own size may have to wrap.
            if (w + columnSlack > room)
                need.token = std::max(need.token, widestToken(fm, text) / unitsPerMm);
        }
        if (c < columnWidthsHint.size() && columnWidthsHint[c] > 0)
            need.hint = columnWidthsHint[c];
    }
    // This is what the table would need at full size with no limit of paper: each column's text
    // plus slack, or its hint when wider.
    if (naturalWidth) {
        for (const ColumnNeed &c : cols)
            *naturalWidth += std::max(c.hint, c.text + columnSlack);
    }

    // A table too wide for the paper first takes a smaller font, down to the smallest legible
    // one; what still does not fit continues on further lines of each row, at the largest size
    // that needs no more lines than the smallest does.
    const auto largestSizeFor = [&cols, room](int lines) {
        double lo = smallestTableFontSize;
        double hi = tableFontSize;
        if (packColumns(cols, hi, room).size() <= lines)
            return hi;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            (packColumns(cols, mid, room).size() <= lines ? lo : hi) = mid;
        }
        return lo;
    };
    const double size = largestSizeFor(int(packColumns(cols, smallestTableFontSize, room).size()));
    const QList<QList<int>> lines = packColumns(cols, size, room);
    cell.fontSize = size;

    const double scale = size / tableFontSize;
    const QFontMetricsF small(reportFont(cell));
    const double textHeight = small.height() / unitsPerMm + 2 * textPaddingY;
    // Row and header line heights scale with the font ratio but never drop below one line of text
    // with its padding.
    const double lineHeight = std::max(master->height * scale, textHeight);
    // Every line of the tallest title whole, as the grid shows it.
    int titleLines = 1;
    for (int c = 0; c < n; ++c)
        titleLines = std::max(titleLines, int(ds->columnLabel(c).count(QLatin1Char('\n'))) + 1);
    // A stack of as many CJK characters as the tallest title has lines is measured to get the
    // height of that many lines.
    const QString tallest = QStringList(titleLines, QStringLiteral("中")).join(u'\n');
    const double titleHeight
        = small.boundingRect(QRectF(0, 0, 1e9, 1e9), Qt::AlignHCenter, tallest).height()
            / unitsPerMm
        + 2 * textPaddingY;
    const double headerLineHeight = std::max({ header->height * scale, textHeight, titleHeight });

    // Objects the user added to the bands stay, after the generated columns.
    const QList<ReportObject> addedHeader = header->objects;
    const QList<ReportObject> addedCells = master->objects;
    header->objects.clear();
    master->objects.clear();
    for (int line = 0; line < lines.size(); ++line) {
        const QList<int> &columns = lines[line];
        double used = 0;
        for (int c : columns)
            used += columnWidth(cols[c], size, room);
        // A row on several lines is one block: every line spans the paper's width.
        const double stretch = lines.size() > 1 && used > 0 ? room / used : 1.0;
        double x = 0;
        for (int c : columns) {
            const double w = columnWidth(cols[c], size, room) * stretch;
            ReportObject h = cell;
            h.name = QStringLiteral("ColumnHeader%1").arg(c + 1);
            h.geometry = QRectF(x, line * headerLineHeight, w, headerLineHeight);
            h.text = ds->columnLabel(c);
            h.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
            header->objects << h;
            ReportObject d = cell;
            d.name = QStringLiteral("Cell%1").arg(c + 1);
            d.geometry = QRectF(x, line * lineHeight, w, lineHeight);
            QString field = ds->columnName(c);
            // A ']' in the column name would end the bracketed expression early, so it is removed
            // from the field reference.
            field.remove(QLatin1Char(']'));
            d.text = QStringLiteral("[%1.%2]").arg(master->dataSet, field);
            d.format = ds->columnFormat(c);
            if (cols[c].numeric)
                d.alignment = Qt::AlignRight | Qt::AlignVCenter;
            // A text longer than the paper is wide wraps, and its row grows.
            if (cols[c].text * scale + columnSlack > room + 1e-6) {
                d.wordWrap = true;
                d.stretch = true;
            }
            master->objects << d;
            x += w;
        }
    }
    // Added objects keep their geometry; each band grows to contain them and they follow the
    // generated columns.
    header->height = lines.size() * headerLineHeight;
    master->height = lines.size() * lineHeight;
    for (const ReportObject &o : addedHeader)
        header->height = std::max(header->height, o.geometry.bottom());
    for (const ReportObject &o : addedCells)
        master->height = std::max(master->height, o.geometry.bottom());
    header->objects << addedHeader;
    master->objects << addedCells;
}

} // namespace report
