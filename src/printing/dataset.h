#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class DataGrid;
class QAbstractItemModel;
class QModelIndex;
class QSqlQuery;

namespace report {

struct PrintedColumn;

// Rows a template prints: a bill's header row, its lines, the company record, a list's rows,
// label copies. Field names compare without regard to case.
class DataSet
{
public:
    virtual ~DataSet() = default;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    // Caption for column headers of plain tables; the name when there is none.
    virtual QString columnLabel(int column) const { return columnName(column); }
    // Number format a plain table shows the column with ("0.00"); empty for none.
    virtual QString columnFormat(int column) const
    {
        Q_UNUSED(column);
        return {};
    }
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;

    int columnIndex(const QString &name) const;
    QVariant value(int row, const QString &name) const;
};

using DataSetPtr = std::shared_ptr<const DataSet>;

// Rows held in memory: built by hand, copied from a query or from a model.
class MemoryDataSet : public DataSet
{
public:
    MemoryDataSet() = default;
    explicit MemoryDataSet(const QStringList &names, const QStringList &labels = {});

    void addColumn(const QString &name, const QString &label = {});
    void addRow(const QVariantList &values);
    void setValue(int row, int column, const QVariant &value);
    void reserve(int rows) { m_rows.reserve(rows); }

    int columnCount() const override { return int(m_names.size()); }
    QString columnName(int column) const override { return m_names.value(column); }
    QString columnLabel(int column) const override;
    QString columnFormat(int column) const override { return m_formats.value(column); }
    void setColumnFormat(int column, const QString &format);
    int rowCount() const override { return int(m_rows.size()); }
    QVariant value(int row, int column) const override;
    using DataSet::value;

    // Every row of an executed query, with its column names.
    static std::shared_ptr<MemoryDataSet> fromQuery(QSqlQuery &query);
    // Runs a statement with bound values on the main connection; nullptr with the error.
    static std::shared_ptr<MemoryDataSet> fromSql(const QString &sql, const QVariantList &values,
                                                  QString *error = nullptr);
    // The model's rows as shown (display role); `columns` picks and orders columns (the
    // visible fields when empty). Field names from the header's UserRole, else the field's
    // name. Numeric fields keep their numbers, so they stand right and add up, and carry the
    // format they were shown with.
    static std::shared_ptr<MemoryDataSet> fromModel(const QAbstractItemModel *model,
                                                    const QList<int> &columns = {},
                                                    int role = Qt::DisplayRole);
    // A grid's rows as it shows them: its shown columns with their titles and formats, in
    // its sort and filter; columns the user's rights hide are left out.
    static std::shared_ptr<MemoryDataSet> fromGrid(const DataGrid *grid);

private:
    QStringList m_names;
    QStringList m_labels;
    QStringList m_formats;
    QList<QVariantList> m_rows;
};

// A model's rows read where they stand, row by row as the layout asks for them, instead of a
// copy of the whole model: the plain-table print of a long list. Columns, names, titles and
// formats as MemoryDataSet::fromModel and fromGrid give them. The model (and grid) must
// outlive the data set; a model that fetches on demand is fetched to its end first, the
// progress window offering to cancel when that takes long. Null when not every row could be
// read: `error` then says why (empty when the user cancelled); nothing is to be printed.
class ModelDataSet : public DataSet
{
public:
    static std::shared_ptr<ModelDataSet> fromModel(
        const QAbstractItemModel *model, const QList<int> &columns = {}, QString *error = nullptr);
    // `columns` (shown in the grid or not, as a list prints fields it does not show) instead
    // of the grid's shown columns, each with the grid's title and format. Null when the rows
    // could not all be read (`error` says why; empty when the user cancelled).
    static std::shared_ptr<ModelDataSet> fromGrid(
        const DataGrid *grid, const QList<int> &columns = {}, QString *error = nullptr);

    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int column) const override { return m_names.value(column); }
    QString columnLabel(int column) const override;
    QString columnFormat(int column) const override;
    int rowCount() const override { return m_rows; }
    QVariant value(int row, int column) const override;
    using DataSet::value;

private:
    void addColumns(const QList<PrintedColumn> &columns);

    const QAbstractItemModel *m_model = nullptr;
    QList<int> m_columns;
    QStringList m_names;
    QStringList m_labels;
    mutable QStringList m_formats;
    mutable QList<bool> m_formatKnown;
    QList<bool> m_numeric;
    int m_rows = 0;
    std::function<QVariant(const QModelIndex &)> m_text;    // a text column's value
    std::function<QString(const QModelIndex &)> m_shown;    // a cell as the user sees it
};

// Why a list was not printed when fromModel() or fromGrid() could not read its rows, in words.
QString unreadListText(const QString &error);

} // namespace report
