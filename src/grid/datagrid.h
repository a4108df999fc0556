#pragma once

#include "datasetfields.h"
#include "datasetfilter.h"

#include <QHash>
#include <QPointer>
#include <QTableView>

#include <optional>

class DataSetFilter;
class GridFooter;

// The one grid of every list, bill and report: a table over a data set model with a footer
// row (sums, counts or a text per column), column settings kept by field name (so they stay
// when a query replaces the rows), frozen leading columns, sorting by a click on a title,
// a filter box hook and, where editable, Enter moving to the next cell.
//
// Grid column i is the data set's field i; the saved layouts address columns by position.
//
//   auto *rows = new SqlResultModel(this);          // or a ResultTable for built results
//   rows->setSourceTables({"xsd_zb"});
//   DBGridEh1 = new DataGrid(this);
//   DBGridEh1->setObjectName("DBGridEh1");
//   DBGridEh1->setDataSet(rows);
//   DBGridEh1->setPriceColumns({"DJ", "JJ"});
//   DBGridEh1->setColumnRight("JJ", "10");           // costs only with right "10"
//   DBGridEh1->setFooter("JE", DataGrid::Footer::Sum);
//   DBGridEh1->setFilterFields({"ID", "KHMC"});      // the filter box: setFilterText(text)
//   rows->setQuery(sql, values);
//   DBGridEh1->setFooterText("ID", QString("合计:(%1条)").arg(DBGridEh1->shownRowCount()));
//   ExportToExcel(DBGridEh1, windowTitle(), "黑体", 18);
class DataGrid : public QTableView
{
    Q_OBJECT
public:
    enum class Footer { None, Sum, Count, Text };

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // The data set; the grid shows it through its own sort and filter proxy.
    void setDataSet(QAbstractItemModel *model);
    QAbstractItemModel *sourceDataSet() const { return m_source; }
    // Rows as sorting and the filter leave them: what export and print take.
    DataSetFilter *dataSet() const { return m_proxy; }

    int columnOf(const QString &field) const;
    QString fieldOf(int column) const;
    int columnCountOf() const;

    void setColumnTitle(const QString &field, const QString &title);
    QString columnTitle(int column) const;
    void setColumnWidthOf(const QString &field, int width);
    // The width a column starts at in place of the one its field's width gives; the grid
    // still widens it to what it shows, as it does every width of its own choosing.
    void setColumnStartWidth(const QString &field, int width);
    // Width of a column, also while it is hidden (the layouts store it).
    int columnWidthOf(int column) const;
    // Shows or hides a grid column. A column whose right the user lacks is never shown.
    void setColumnVisible(int column, bool visible);
    void setColumnVisible(const QString &field, bool visible);
    bool isColumnVisible(int column) const;
    // Hides the column and makes the field invisible (left out of exports).
    void hideField(const QString &field);
    // The column needs this other-rights code (e.g. "10" for costs) to be seen.
    void setColumnRight(const QString &field, const QString &code);
    bool isHiddenByRights(int column) const;

    // A display format for a column, whatever the model ("#0.00"); the footer sum uses it too.
    void setColumnFormat(const QString &field, const QString &format);
    QString columnFormat(int column) const;
    // The format the figures of a number column show with: the column's, else its field's,
    // else the field's places as a general format (empty when none is known).
    QString figureFormat(int column) const;
    // The text a cell shows (an index of dataSet()).
    QString cellText(const QModelIndex &index) const;
    // Price columns take the login's price display format (PriceFormat).
    void setPriceColumns(const QStringList &fields);

    void setFooter(const QString &field, Footer kind, const QString &text = {});
    void setFooterText(const QString &field, const QString &text);
    void setFooterVisible(bool visible);
    bool footerVisible() const { return m_footerVisible; }
    // Text shown under a column ("" when none).
    QString footerText(int column) const;
    // Exact sum of a field over the rows shown, as decimal text ("0" for none). Over a query
    // that is not filtered it comes from the database's aggregate, not from the rows read
    // (waited for when it is not in yet; empty when it could not be read).
    QString footerSum(const QString &field) const;
    // Rows the grid stands for: the whole result of a query still being read (-1 when its
    // count could not be read), else the rows the filter leaves.
    qint64 shownRowCount() const;
    // The same as far as it is known without a statement (`mayQuery` false: nullopt while a
    // query's count is not in yet).
    std::optional<qint64> shownRowCountOf(bool mayQuery) const;
    // The footer's text as far as it is known without a statement (`mayQuery` false: what a
    // paint shows; empty when a query's figure is not in yet), or as footerText() gives it.
    std::optional<QString> footerTextOf(int column, bool mayQuery) const;
    // The footer text as the footer paints it now: whole where the column holds it, else
    // elided with a mark ("-6078…"), never cut at an edge.
    QString footerShownText(int column) const;
    // Whether the footer's text is a figure, right-aligned as figures are.
    bool footerIsFigure(int column) const;
    // Red bold figures in the footer of that field.
    void setFooterEmphasised(const QString &field, bool emphasised = true);
    bool isFooterEmphasised(int column) const;
    QFont footerFont(int column) const;

    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozen; }

    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    void setFilterFields(const QStringList &fields);
    void setFilterText(const QString &text);

Q_SIGNALS:
    // Enter on the last cell of the last row of an editable grid (a bill appends a line).
    void enterPastEnd();
    void footerChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct ColumnState
    {
        int width = -1;
        bool widthChosen = false; // set, laid out or dragged; else the grid's own
        int startWidth = -1; // the grid's own width before content, when not the field's
        bool visible = true;
        Footer footer = Footer::None;
        QString footerText;
        QString right;
        QString format;
        bool emphasised = false; // red bold footer
    };
    friend class GridFooter;
    friend class GridDelegate;

    ColumnState &columnState(const QString &field);
    const ColumnState *stateOf(int column) const;
    void applyStates();
    void applyColumn(int column);
    // The width a column of the grid's own choosing takes: its title, the field's width and
    // the text of the first of `rows` rows.
    int automaticWidth(int column, int rows) const;
    // Widens the columns first..last whose width is the grid's own to what they need now.
    void fitColumns(int first, int last, int rows);
    // Widens columns of the grid's own width to the figures of rows first..last, and with
    // `texts` to their texts too (as far as a text may take).
    void fitCells(int first, int last, int firstColumn, int lastColumn, bool texts);
    // Widens columns of the grid's own width to their footer's text once it is known (on
    // the next pass of the event loop: a bill's lines change the sums with every key).
    void fitFooters();
    void scheduleFooterFit();
    // Width a footer cell needs for its whole text; 0 while it is not known.
    int footerWidthNeeded(int column) const;
    // Makes a column of the grid's own width at least `width` wide (a chosen width stays).
    void widenTo(int column, int width);
    void invalidateFooter();
    void forgetRowValues();
    class SqlResultModel *wholeQuery() const;
    // Tells a query which fields the footer sums (its aggregate reads only those).
    void passSumFields();
    // Starts reading a query's count and sums that a paint of the footer lacked; the footer
    // is painted again when they are in.
    void requestFooter() const;
    std::optional<QString> footerSumOf(int column, bool mayQuery) const;
    void moveToNextCell();
    void updateFrozenView();
    void placeOverlays();
    int frozenWidth() const;

    QPointer<QAbstractItemModel> m_source;
    DataSetFilter *m_proxy = nullptr;
    GridFooter *m_footer = nullptr;
    QTableView *m_frozenView = nullptr;
    QHash<QString, ColumnState> m_states; // key: lower-case field name
    bool m_footerVisible = true;
    int m_frozen = 0;
    bool m_editable = false;
    bool m_inGeometry = false;
    bool m_sizing = false; // the grid sets widths itself (not a choice)
    bool m_footerFitPending = false;
    // Display format of each column, by position (columnFormat()).
    mutable QList<QString> m_formats;
    mutable bool m_formatsValid = false;
    mutable QHash<int, QString> m_footerCache;
    mutable bool m_footerValid = false;
    // Each source row's value of a summed column as a decimal, made once per row so that a
    // filter change only adds (key: source column).
    mutable QHash<int, QList<Decimal>> m_rowValues;
};
