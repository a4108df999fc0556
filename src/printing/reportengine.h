#pragma once

#include "barcode.h"
#include "dataset.h"
#include "reporttemplate.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace report {

// Asked for a report variable by name whenever a template needs one; an invalid QVariant
// means "no such variable".
using VariableFn = std::function<QVariant(const QString &name)>;

// One laid-out object on a page with its final text: what the painter draws and what checks
// read.
struct PageItem {
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;                      // mm from the paper's top left corner
    QString text;                     // text: final text; barcode: data; picture: source
    const ReportObject *style = nullptr;
    QImage image;                     // picture
    std::shared_ptr<const BarcodeSymbol> barcode;

    QString objectName() const { return style ? style->name : QString(); }
};

struct ReportPage {
    QList<PageItem> items;
};

// The laid-out report: every page as a list of positioned items.
struct ReportDocument {
    std::shared_ptr<const ReportTemplate> layout;   // keeps the styles alive
    QString title;
    QList<ReportPage> pages;
    // Problems found while laying out: template errors (printed as "#错误"), unknown fields,
    // unreadable pictures, data a barcode cannot encode. Shown with the preview and after a
    // direct print.
    QStringList warnings;
    // Lays the same report out again on other paper (the preview's page setup); empty for a
    // document that was not made by the engine.
    std::function<ReportDocument(const PageSetup &)> relayout;

    int pageCount() const { return int(pages.size()); }
    QSizeF paperSize() const;
    QStringList texts(int page) const;              // the texts of one page, in order
    QString allText() const;                        // every text of every page, one a line
    // Items of one template object (by its name) on a page.
    QList<PageItem> itemsNamed(int page, const QString &name) const;
};

// What a template is given to print: named data sets and the variable callback.
struct ReportData {
    QList<QPair<QString, DataSetPtr>> dataSets;
    VariableFn variables;

    void add(const QString &name, DataSetPtr dataSet) { dataSets << qMakePair(name, dataSet); }
    DataSetPtr find(const QString &name) const;
};

class ReportEngine
{
public:
    explicit ReportEngine(const ReportTemplate &tmpl);

    void setData(const ReportData &data) { m_data = data; }
    void setDataSet(const QString &name, DataSetPtr dataSet) { m_data.add(name, dataSet); }
    void setVariables(VariableFn fn) { m_data.variables = std::move(fn); }

    ReportDocument run() const;

private:
    ReportTemplate m_template;
    ReportData m_data;
};

// A value as a template shows it: numbers by a pattern such as "0.00" or "#,##0.00" (half
// up on the decimal digits), dates and times by a Qt pattern, text unchanged.
QString formatValue(const QVariant &value, const QString &format);

// Fonts of templates are sized in hundredths of a millimetre, the unit of layout and paint.
QFont reportFont(const ReportObject &o);
constexpr double unitsPerMm = 100.0;
// Inner space between a text's frame and its letters, mm.
constexpr double textPaddingX = 0.6;
constexpr double textPaddingY = 0.3;

// The room `text` takes drawn as object `o` draws it in a box `width` mm wide (its inner
// space taken off; wrapped where the object wraps), mm. Layout measures with it.
QSizeF textExtent(const ReportObject &o, const QString &text, double width);
// True when an item's text is drawn whole inside its box: painting cuts off what is not.
bool textFits(const PageItem &item);

// Every problem of a template with this data: expressions that do not parse, fields and data
// sets that do not exist (also in bands without rows), errors while laying out, paper that
// cannot be printed on. Empty when there is none.
QStringList checkTemplate(const ReportTemplate &tmpl, const ReportData &data);

// The automatic columns' font: 宋体 of 14 pixels, as the table printer sets its body, and the
// smallest size a list too wide for the paper is shrunk to before its columns go on further
// lines.
constexpr double tableFontSize = 10.5;
constexpr double smallestTableFontSize = 7.5;

// Turns a master band with autoColumns into real header and cell objects for `ds`; objects
// the user added to the bands are kept. Used by plain-table printing too. Every column is as
// wide as its widest text (every row is measured), so no figure is cut. Columns too wide for
// the paper together take a smaller font, down to smallestTableFontSize; what still does not
// fit goes on further lines of each row (and of the column header), each line spanning the
// paper. A text wider than the paper wraps and its row grows.
// `naturalWidth` gets the width the columns would take at the table's own size.
void expandAutoColumns(ReportTemplate &tmpl, const DataSet *ds, const QList<int> &columnWidthsHint = {},
                       double *naturalWidth = nullptr);

} // namespace report
