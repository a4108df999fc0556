#include "reportengine.h"

#include "apppaths.h"
#include "clock.h"
#include "datasetfields.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace report {

namespace {

// Stands for the page count until the last page is known.
const QString totalPagesMarker = QStringLiteral("\x01TOTALPAGES\x01");

bool isDateFormat(const QString &format)
{
    return format.contains(QLatin1Char('y')) || format.contains(QLatin1Char('d'))
        || format.contains(QLatin1String("MM")) || format.contains(QLatin1String("HH"))
        || format.contains(QLatin1String("hh"));
}


struct Context {
    int row = -1;          // the master data set's current row
    bool whole = true;     // aggregates run over all rows ...
    int first = 0;         // ... or over these
    int last = -1;
    bool inMaster = false; // a field without data set name looks in the master data set first
};

class Evaluator
{
public:
    Evaluator(const ReportData &data, const QString &masterName, QStringList *warnings)
        : m_data(data), m_warnings(warnings)
    {
        m_master = masterName.isEmpty() ? nullptr : data.find(masterName);
    }

    const DataSet *master() const { return m_master.get(); }
    int page = 0;
    QString m_title;

    QString expand(const QString &text, const QString &format, const Context &ctx)
    {
        if (!text.contains(QLatin1Char('[')))
            return text;
        QString out;
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype open = text.indexOf(QLatin1Char('['), i);
            if (open < 0) {
                out += QStringView(text).mid(i);
                break;
            }
            const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
            if (close < 0) {
                out += QStringView(text).mid(i);   // no closing bracket: printed as it stands
                break;
            }
            out += QStringView(text).mid(i, open - i);
            QString expr = text.mid(open + 1, close - open - 1).trimmed();
            QString fmt = format;
            const qsizetype bar = expr.indexOf(QLatin1Char('|'));
            if (bar >= 0) {
                fmt = expr.mid(bar + 1).trimmed();
                expr = expr.left(bar).trimmed();
            }
            out += formatValue(value(expr, ctx), fmt);
            i = close + 1;
        }
        return out;
    }

    QVariant value(const QString &expr, const Context &ctx)
    {
        const QString upper = expr.toUpper();
        if (upper == QLatin1String("PAGE#"))
            return page;
        if (upper == QLatin1String("TOTALPAGES"))
            return totalPagesMarker;
        if (upper == QLatin1String("LINE#"))
            return ctx.row + 1;
        if (upper == QLatin1String("DATE"))
            return Clock::today();
        if (upper == QLatin1String("TIME"))
            return Clock::now().time().toString(QStringLiteral("HH:mm:ss"));
        const qsizetype paren = expr.indexOf(QLatin1Char('('));
        if (paren > 0 && expr.endsWith(QLatin1Char(')'))) {
            const QString fn = upper.left(paren).trimmed();
            if (fn == QLatin1String("SUM") || fn == QLatin1String("COUNT")
                || fn == QLatin1String("AVG") || fn == QLatin1String("MIN")
                || fn == QLatin1String("MAX"))
                return aggregate(fn, expr.mid(paren + 1, expr.size() - paren - 2).trimmed(), ctx);
        }
        const qsizetype dot = expr.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            if (DataSetPtr ds = m_data.find(expr.left(dot))) {
                const int c = ds->columnIndex(expr.mid(dot + 1));
                if (c >= 0)
                    return ds->value(rowFor(ds.get(), ctx), c);
                warn(QStringLiteral("数据集 %1 没有字段 %2").arg(expr.left(dot), expr.mid(dot + 1)));
                return {};
            }
        }
        if (ctx.inMaster && m_master) {
            const int c = m_master->columnIndex(expr);
            if (c >= 0)
                return m_master->value(rowFor(m_master.get(), ctx), c);
        }
        if (m_data.variables) {
            const QVariant v = m_data.variables(expr);
            if (v.isValid())
                return v;
        }
        if (upper == QLatin1String("TITLE"))
            return m_title;
        for (const auto &entry : m_data.dataSets) {
            if (!entry.second)
                continue;
            const int c = entry.second->columnIndex(expr);
            if (c >= 0)
                return entry.second->value(rowFor(entry.second.get(), ctx), c);
        }
        warn(QStringLiteral("未知的字段或变量：%1").arg(expr));
        return {};
    }

private:
    int rowFor(const DataSet *ds, const Context &ctx) const
    {
        if (ds == m_master.get() && ctx.row >= 0)
            return std::min(ctx.row, ds->rowCount() - 1);
        return 0;
    }

    QVariant aggregate(const QString &fn, const QString &arg, const Context &ctx)
    {
        const DataSet *ds = m_master.get();
        QString field = arg;
        const qsizetype dot = arg.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            if (DataSetPtr named = m_data.find(arg.left(dot))) {
                ds = named.get();
                field = arg.mid(dot + 1);
            }
        }
        if (!ds) {
            warn(QStringLiteral("合计没有数据集：%1").arg(arg));
            return 0;
        }
        int first = 0;
        int last = ds->rowCount() - 1;
        if (ds == m_master.get() && !ctx.whole) {
            first = ctx.first;
            last = std::min(ctx.last, last);
        }
        if (fn == QLatin1String("COUNT"))
            return std::max(0, last - first + 1);
        const int c = ds->columnIndex(field);
        if (c < 0) {
            warn(QStringLiteral("合计的字段不存在：%1").arg(arg));
            return 0;
        }
        DecimalSum sum;
        QVariant lo;
        QVariant hi;
        for (int r = first; r <= last; ++r) {
            const QVariant v = ds->value(r, c);
            if (v.isNull())
                continue;
            const double d = v.toDouble();
            if (!lo.isValid() || d < lo.toDouble())
                lo = v;
            if (!hi.isValid() || d > hi.toDouble())
                hi = v;
            sum.add(v);
        }
        // Sums of money are exact decimals, not the binary noise of adding doubles.
        if (fn == QLatin1String("SUM"))
            return sum.value().toVariant();
        if (fn == QLatin1String("AVG"))
            return sum.count() ? sum.value()
                                     .divided(Decimal(sum.count()), 8,
                                              Decimal::Rounding::HalfAwayFromZero)
                                     .toVariant()
                               : QVariant(0.0);
        if (fn == QLatin1String("MIN"))
            return lo.isValid() ? lo : QVariant(0.0);
        return hi.isValid() ? hi : QVariant(0.0);
    }

    void warn(const QString &w)
    {
        if (m_warnings && !m_warnings->contains(w) && m_warnings->size() < 100)
            m_warnings->append(w);
    }

    const ReportData &m_data;
    DataSetPtr m_master;
    QStringList *m_warnings;
};

class Layout
{
public:
    Layout(std::shared_ptr<ReportTemplate> tmpl, const ReportData &data, ReportDocument &doc)
        : m_tmpl(std::move(tmpl)), m_doc(doc),
          m_master(m_tmpl->findBand(BandType::MasterData)),
          m_eval(data, m_master ? m_master->dataSet : QString(), &doc.warnings)
    {
        m_area = m_tmpl->page.printableRect();
        const Band *pf = m_tmpl->findBand(BandType::PageFooter);
        m_pageBottom = m_area.bottom() - (pf ? pf->height : 0);
        m_eval.m_title = m_tmpl->title;
        for (const Band &b : m_tmpl->bands) {
            if (b.type == BandType::GroupHeader)
                m_groupHeaders << &b;
            else if (b.type == BandType::GroupFooter)
                m_groupFooters << &b;
        }
    }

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
    Context wholeContext() const
    {
        Context c;
        c.row = m_row;
        return c;
    }

    int masterRowCount() const
    {
        if (m_master->dataSet.isEmpty())
            return 1;   // a master band without data set prints once
        return m_eval.master() ? m_eval.master()->rowCount() : 0;
    }

    void runMaster()
    {
        const int rows = masterRowCount();
        if (!m_master->dataSet.isEmpty() && !m_eval.master())
            m_doc.warnings << QStringLiteral("没有数据集：%1").arg(m_master->dataSet);
        m_inMaster = true;
        m_pageFirstRow = 0;
        if (const Band *ch = m_tmpl->findBand(BandType::ColumnHeader))
            place(*ch, wholeContext());
        QStringList keys(m_groupHeaders.size());
        QList<int> groupStart(m_groupHeaders.size(), 0);
        for (int r = 0; r < rows; ++r) {
            m_row = r;
            Context ctx;
            ctx.row = r;
            ctx.inMaster = true;
            // The outermost group whose key changed closes itself and every inner one.
            int changed = int(m_groupHeaders.size());
            for (int g = 0; g < m_groupHeaders.size(); ++g) {
                const QString k = m_eval.expand(m_groupHeaders[g]->condition, QString(), ctx);
                if (r == 0 || k != keys[g]) {
                    changed = std::min(changed, g);
                }
                keys[g] = k;
            }
            if (r > 0) {
                for (int g = int(m_groupHeaders.size()) - 1; g >= changed; --g)
                    placeGroupFooter(g, groupStart[g], r - 1);
            }
            if (changed < m_groupHeaders.size()) {
                // A group header never stands alone at the foot of a page: it goes over
                // together with the group's first row.
                finishCellRow();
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
                hc.last = groupEnd(g, r, rows, ctx);
                finishCellRow();
                place(*m_groupHeaders[g], hc);
            }
            placeCell(ctx);
            if (m_master->newPageAfter && r < rows - 1) {
                finishCellRow();
                breakPage();
            }
        }
        finishCellRow();
        for (int g = int(m_groupHeaders.size()) - 1; g >= 0 && rows > 0; --g)
            placeGroupFooter(g, groupStart[g], rows - 1);
        placeColumnFooter();
        m_inMaster = false;
    }

    // Last row of the group that starts at `start`, so a header can show the group's sums.
    int groupEnd(int g, int start, int rows, const Context &ctx)
    {
        QStringList startKeys;
        Context c = ctx;
        for (int k = 0; k <= g; ++k)
            startKeys << m_eval.expand(m_groupHeaders[k]->condition, QString(), c);
        int r = start + 1;
        for (; r < rows; ++r) {
            c.row = r;
            bool same = true;
            for (int k = 0; k <= g && same; ++k)
                same = m_eval.expand(m_groupHeaders[k]->condition, QString(), c) == startKeys[k];
            if (!same)
                break;
        }
        return r - 1;
    }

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

    Context pageContext() const
    {
        Context c;
        c.row = m_row;
        c.whole = false;
        c.first = m_pageFirstRow;
        c.last = m_pageLastRow;
        return c;
    }

    double limit() const
    {
        double l = m_pageBottom;
        if (m_inMaster) {
            if (const Band *cf = m_tmpl->findBand(BandType::ColumnFooter))
                l -= cf->height;
        }
        return l;
    }

    void startPage()
    {
        m_doc.pages.append(ReportPage());
        m_eval.page = int(m_doc.pages.size());
        m_y = m_area.top();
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

    void placeCell(const Context &ctx)
    {
        const Band &b = *m_master;
        const int cols = std::max(1, b.columns);
        const double cellWidth = (m_area.width() - (cols - 1) * b.columnGap) / cols;
        const double h = measure(b, ctx);
        if (m_cellColumn == 0) {
            if (m_y + h > limit() + 1e-6 && m_pageLastRow >= m_pageFirstRow)
                breakPage();
            m_rowHeight = h;
        }
        m_rowHeight = std::max(m_rowHeight, h);
        emitBand(b, ctx, m_area.left() + m_cellColumn * (cellWidth + b.columnGap), m_y, h, cellWidth);
        m_pageLastRow = ctx.row;
        m_nextRow = ctx.row + 1;
        if (++m_cellColumn >= cols)
            finishCellRow();
    }

    void finishCellRow()
    {
        if (m_cellColumn == 0)
            return;
        m_y += m_rowHeight + m_master->rowGap;
        m_cellColumn = 0;
    }

    double measure(const Band &band, const Context &ctx)
    {
        double h = band.height;
        for (const ReportObject &o : band.objects) {
            if (o.kind != ObjectKind::Text || !o.stretch)
                continue;
            const QString text = m_eval.expand(o.text, o.format, ctx);
            const QFontMetricsF fm(reportFont(o));
            const double w = (o.geometry.width() - 2 * textPaddingX) * unitsPerMm;
            const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, w), 1e9),
                                             int(o.alignment) | (o.wordWrap ? Qt::TextWordWrap : 0),
                                             text);
            h = std::max(h, o.geometry.y() + r.height() / unitsPerMm + 2 * textPaddingY);
        }
        return h;
    }

    void emitBand(const Band &band, const Context &ctx, double x, double y, double height,
                  double width)
    {
        Q_UNUSED(width);
        ReportPage &page = m_doc.pages.last();
        const double grow = height - band.height;
        for (const ReportObject &o : band.objects) {
            PageItem it;
            it.kind = o.kind;
            it.style = &o;
            QRectF r = o.geometry.translated(x, y);
            // Objects that reach the band's bottom grow with it, so table frames stay closed.
            if (grow > 0 && o.kind != ObjectKind::Line
                && std::fabs(o.geometry.bottom() - band.height) < 0.5)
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
                const QString key = QString::number(int(o.barcodeType)) + QLatin1Char('|') + it.text;
                auto found = m_barcodes.constFind(key);
                if (found == m_barcodes.constEnd())
                    found = m_barcodes.insert(key, std::make_shared<BarcodeSymbol>(
                                                       encodeBarcode(o.barcodeType, it.text)));
                it.barcode = found.value();
                if (!it.barcode->valid && !m_doc.warnings.contains(it.barcode->error))
                    m_doc.warnings << it.barcode->error;
                break;
            }
            }
            page.items << it;
        }
        if (band.type == BandType::PageHeader || band.type == BandType::ColumnHeader) {
            m_freshY = y + height;
            m_freshPage = m_doc.pages.size();
        }
    }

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
    QRectF m_area;
    double m_pageBottom = 0;
    double m_y = 0;
    double m_freshY = -1;
    qsizetype m_freshPage = -1;
    bool m_inMaster = false;
    bool m_columnFooterPlaced = false;
    int m_row = -1;
    int m_nextRow = 0;   // the master row that the next page starts with
    int m_pageFirstRow = 0;
    int m_pageLastRow = -1;
    int m_cellColumn = 0;
    double m_rowHeight = 0;
    QHash<QString, std::shared_ptr<const BarcodeSymbol>> m_barcodes;
    QHash<QString, QImage> m_pictures;
};

} // namespace

QSizeF ReportDocument::paperSize() const
{
    return layout ? layout->page.paperSize() : QSizeF(210, 297);
}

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

DataSetPtr ReportData::find(const QString &name) const
{
    for (const auto &e : dataSets) {
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return e.second;
    }
    return nullptr;
}

ReportEngine::ReportEngine(const ReportTemplate &tmpl) : m_template(tmpl) {}

ReportDocument ReportEngine::run() const
{
    auto tmpl = std::make_shared<ReportTemplate>(m_template);
    if (const Band *m = tmpl->findBand(BandType::MasterData); m && m->autoColumns)
        expandAutoColumns(*tmpl, m_data.find(m->dataSet).get());
    ReportDocument doc;
    doc.title = tmpl->title;
    doc.layout = tmpl;
    Layout(tmpl, m_data, doc).run();
    return doc;
}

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
            return isDays ? formatValue(days, format) : s;
        }
        return DisplayFormat::formatNumber(value, format);
    }
    if (DataSetInfo::isNumberValue(value)) {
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

QFont reportFont(const ReportObject &o)
{
    QFont f(o.fontFamily);
    f.setPixelSize(std::max(1, int(std::lround(o.fontSize * 25.4 / 72.0 * unitsPerMm))));
    f.setBold(o.bold);
    f.setItalic(o.italic);
    f.setUnderline(o.underline);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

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
    master = tmpl.findBand(BandType::MasterData);

    ReportObject cell;
    cell.fontSize = 10.5;   // 宋体 of 14 pixels, as the table printer sets its body
    cell.frame = FrameAll;
    cell.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QFontMetricsF fm(reportFont(cell));
    const int n = ds->columnCount();
    const int sample = std::min(ds->rowCount(), 200);
    QList<double> widths;
    QList<bool> numeric;
    for (int c = 0; c < n; ++c) {
        double w = fm.horizontalAdvance(ds->columnLabel(c));
        const QString format = ds->columnFormat(c);
        bool isNum = !format.isEmpty();
        for (int r = 0; r < sample; ++r) {
            const QVariant v = ds->value(r, c);
            if (!v.isNull() && DataSetInfo::isNumberValue(v))
                isNum = true;
            w = std::max(w, fm.horizontalAdvance(formatValue(v, format)));
        }
        double mm = w / unitsPerMm + 2 * textPaddingX + 1;
        if (c < columnWidthsHint.size() && columnWidthsHint[c] > 0)
            mm = columnWidthsHint[c];
        widths << std::clamp(mm, 10.0, 80.0);
        numeric << isNum;
    }
    double total = 0;
    for (double w : widths)
        total += w;
    if (naturalWidth)
        *naturalWidth = total;
    const double avail = tmpl.page.printableRect().width();
    if (total > avail) {
        for (double &w : widths)
            w *= avail / total;
    }
    header->objects.clear();
    master->objects.clear();
    double x = 0;
    for (int c = 0; c < n; ++c) {
        ReportObject h = cell;
        h.name = QStringLiteral("ColumnHeader%1").arg(c + 1);
        h.geometry = QRectF(x, 0, widths[c], header->height);
        h.text = ds->columnLabel(c);
        h.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        header->objects << h;
        ReportObject d = cell;
        d.name = QStringLiteral("Cell%1").arg(c + 1);
        d.geometry = QRectF(x, 0, widths[c], master->height);
        QString field = ds->columnName(c);
        field.remove(QLatin1Char(']'));
        d.text = QStringLiteral("[%1.%2]").arg(master->dataSet, field);
        d.format = ds->columnFormat(c);
        if (numeric[c])
            d.alignment = Qt::AlignRight | Qt::AlignVCenter;
        master->objects << d;
        x += widths[c];
    }
}

} // namespace report
