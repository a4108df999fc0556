#include "dataset.h"

#include "columnlayout.h"
#include "database.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "errortext.h"
#include "querywait.h"
#include "sqlresultmodel.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace report {

int DataSet::columnIndex(const QString &name) const
{
    const int n = columnCount();
    for (int c = 0; c < n; ++c) {
        if (columnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QVariant DataSet::value(int row, const QString &name) const
{
    const int c = columnIndex(name);
    return c < 0 ? QVariant() : value(row, c);
}

MemoryDataSet::MemoryDataSet(const QStringList &names, const QStringList &labels)
{
    for (int i = 0; i < names.size(); ++i)
        addColumn(names[i], labels.value(i));
}

void MemoryDataSet::addColumn(const QString &name, const QString &label)
{
    m_names << name;
    m_labels << label;
    m_formats << QString();
    for (QVariantList &r : m_rows)
        r << QVariant();
}

void MemoryDataSet::addRow(const QVariantList &values)
{
    QVariantList r = values;
    r.resize(m_names.size());
    m_rows << r;
}

void MemoryDataSet::setValue(int row, int column, const QVariant &value)
{
    if (row >= 0 && row < m_rows.size() && column >= 0 && column < m_names.size())
        m_rows[row][column] = value;
}

void MemoryDataSet::setColumnFormat(int column, const QString &format)
{
    if (column >= 0 && column < m_formats.size())
        m_formats[column] = format;
}

QString MemoryDataSet::columnLabel(int column) const
{
    const QString l = m_labels.value(column);
    return l.isEmpty() ? m_names.value(column) : l;
}

QVariant MemoryDataSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_names.size())
        return {};
    return m_rows[row][column];
}

std::shared_ptr<MemoryDataSet> MemoryDataSet::fromQuery(QSqlQuery &query)
{
    auto ds = std::make_shared<MemoryDataSet>();
    const QSqlRecord rec = query.record();
    for (int c = 0; c < rec.count(); ++c)
        ds->addColumn(rec.fieldName(c));
    if (query.isActive() && query.isSelect()) {
        if (query.at() != QSql::BeforeFirstRow)
            query.seek(QSql::BeforeFirstRow);
        while (query.next()) {
            QVariantList r;
            r.reserve(rec.count());
            for (int c = 0; c < rec.count(); ++c)
                r << query.value(c);
            ds->m_rows << r;
        }
    }
    return ds;
}

std::shared_ptr<MemoryDataSet> MemoryDataSet::fromSql(const QString &sql,
                                                      const QVariantList &values, QString *error)
{
    QSqlQuery q = Db::query(sql, values);
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return nullptr;
    }
    return fromQuery(q);
}

// The columns a model or grid prints, as both kinds of data set take them.
struct PrintedColumn {
    int column = 0;
    QString name;
    QString label;
    bool numeric = false;
    QString format;   // grids: the format the column is shown with
};

namespace {

// The format a number column was shown with, read off its shown text when the model does not
// name one: "12.50" gives "0.00", "1,234.5" gives "#,##0.0". A number shown as it is ("2.5")
// gives none, so the next rows are asked.
QString shownFormat(const QString &declared, const QVariant &value, const QString &shown)
{
    if (!declared.isEmpty())
        return declared;
    const QString t = shown.trimmed();
    if (t.isEmpty() || t == DisplayFormat::formatNumber(value, QString()))
        return {};
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const int decimals = dot < 0 ? 0 : int(t.size() - dot - 1);
    QString format = t.contains(QLatin1Char(',')) ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return format;
}

bool isNumberField(const QAbstractItemModel *model, int column)
{
    return DataSetInfo::isNumeric(DataSetInfo::fieldType(model, column));
}

// `columns` picks and orders them; the visible fields when empty. The name is the header's
// UserRole, else the field's name, else its caption.
QList<PrintedColumn> modelColumns(const QAbstractItemModel *model, const QList<int> &columns)
{
    QList<int> cols = columns;
    if (cols.isEmpty()) {
        for (int c = 0; c < model->columnCount(); ++c) {
            if (DataSetInfo::fieldVisible(model, c))
                cols << c;
        }
    }
    QList<PrintedColumn> out;
    for (int c : cols) {
        PrintedColumn p;
        p.column = c;
        p.label = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        p.name = model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        if (p.name.isEmpty())
            p.name = DataSetInfo::fieldName(model, c);
        if (p.name.isEmpty())
            p.name = p.label;
        p.numeric = isNumberField(model, c);
        out << p;
    }
    return out;
}

// The grid's shown columns (or `columns`, shown or not) with their titles and the formats the
// grid shows their figures with; columns the rights hide are left out.
QList<PrintedColumn> gridColumns(const DataGrid *grid, const QList<int> &columns = {})
{
    QList<int> cols = columns;
    if (cols.isEmpty()) {
        for (int c = 0; c < grid->columnCountOf(); ++c) {
            if (grid->isColumnVisible(c))
                cols << c;
        }
    }
    QList<PrintedColumn> out;
    for (int c : cols) {
        if (!ColumnLayout::mayShow(grid, c))
            continue;
        PrintedColumn p;
        p.column = c;
        p.name = grid->fieldOf(c);
        p.label = grid->columnTitle(c);
        p.numeric = isNumberField(grid->dataSet(), c);
        if (p.numeric)
            p.format = grid->figureFormat(c);
        out << p;
    }
    return out;
}

// Copies the rows of `cols`: numeric columns keep their numbers and take the format `shown`
// shows them with; the others take what `value` gives.
template <typename Shown, typename Value>
void copyRows(MemoryDataSet &ds, const QAbstractItemModel *model, const QList<int> &cols,
              const QList<bool> &numeric, Shown shown, Value value)
{
    const int rows = model->rowCount();
    ds.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        values.reserve(cols.size());
        for (int i = 0; i < cols.size(); ++i) {
            const QModelIndex index = model->index(r, cols[i]);
            if (!numeric[i]) {
                values << value(index);
                continue;
            }
            const QVariant v = model->data(index, Qt::EditRole);
            if (ds.columnFormat(i).isEmpty() && !v.isNull())
                ds.setColumnFormat(
                    i, shownFormat(model->headerData(cols[i], Qt::Horizontal,
                                                     GridRole::FieldDisplayFormat)
                                       .toString(),
                                   v, shown(index)));
            values << v;
        }
        ds.addRow(values);
    }
}

} // namespace

std::shared_ptr<MemoryDataSet> MemoryDataSet::fromModel(const QAbstractItemModel *model,
                                                        const QList<int> &columns, int role)
{
    auto ds = std::make_shared<MemoryDataSet>();
    if (!model)
        return ds;
    QList<int> cols;
    QList<bool> numeric;
    for (const PrintedColumn &p : modelColumns(model, columns)) {
        ds->addColumn(p.name, p.label);
        cols << p.column;
        numeric << (role == Qt::DisplayRole && p.numeric);
    }
    copyRows(
        *ds, model, cols, numeric,
        [model](const QModelIndex &index) { return model->data(index, Qt::DisplayRole).toString(); },
        [model, role](const QModelIndex &index) { return model->data(index, role); });
    return ds;
}

std::shared_ptr<MemoryDataSet> MemoryDataSet::fromGrid(const DataGrid *grid)
{
    auto ds = std::make_shared<MemoryDataSet>();
    if (!grid || !grid->dataSet())
        return ds;
    const QAbstractItemModel *model = grid->dataSet();
    QList<int> cols;
    QList<bool> numeric;
    for (const PrintedColumn &p : gridColumns(grid)) {
        ds->addColumn(p.name, p.label);
        cols << p.column;
        numeric << p.numeric;
        ds->m_formats.last() = p.format;
    }
    copyRows(*ds, model, cols, numeric,
             [grid](const QModelIndex &index) { return grid->cellText(index); },
             [grid](const QModelIndex &index) { return QVariant(grid->cellText(index)); });
    return ds;
}

namespace {

// Reads every row of a model that reads on demand. A query's list reads the rest in one go,
// which over a year takes a while: the progress window shows after a moment and may cancel.
// False when not every row could be read (`error` says why; empty when the user cancelled).
bool fetchAll(const QAbstractItemModel *model, QString *error)
{
    // Fetching fills the model's own cache; its rows do not change.
    auto *m = const_cast<QAbstractItemModel *>(model);
    QueryWait scope(nullptr);
    QAbstractItemModel *source = m;
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(source))
        source = proxy->sourceModel();
    if (auto *query = qobject_cast<SqlResultModel *>(source)) {
        if (query->fetchAll())
            return true;
        if (error && !scope.cancelled())
            *error = query->lastError();
        return false;
    }
    while (m->canFetchMore(QModelIndex()) && !scope.cancelled())
        m->fetchMore(QModelIndex());
    return !scope.cancelled();
}

} // namespace

QString unreadListText(const QString &error)
{
    return QStringLiteral("读取列表失败，没有打印。\n") + ErrorText::reading(error);
}

std::shared_ptr<ModelDataSet> ModelDataSet::fromModel(
    const QAbstractItemModel *model, const QList<int> &columns, QString *error)
{
    auto ds = std::make_shared<ModelDataSet>();
    if (!model)
        return ds;
    if (!fetchAll(model, error))
        return nullptr;
    ds->m_model = model;
    ds->m_rows = model->rowCount();
    ds->addColumns(modelColumns(model, columns));
    ds->m_text = [model](const QModelIndex &index) { return model->data(index, Qt::DisplayRole); };
    ds->m_shown = [model](const QModelIndex &index) {
        return model->data(index, Qt::DisplayRole).toString();
    };
    return ds;
}

std::shared_ptr<ModelDataSet> ModelDataSet::fromGrid(
    const DataGrid *grid, const QList<int> &columns, QString *error)
{
    auto ds = std::make_shared<ModelDataSet>();
    if (!grid || !grid->dataSet())
        return ds;
    const QAbstractItemModel *model = grid->dataSet();
    if (!fetchAll(model, error))
        return nullptr;
    ds->m_model = model;
    ds->m_rows = model->rowCount();
    ds->addColumns(gridColumns(grid, columns));
    ds->m_text = [grid](const QModelIndex &index) { return QVariant(grid->cellText(index)); };
    ds->m_shown = [grid](const QModelIndex &index) { return grid->cellText(index); };
    return ds;
}

void ModelDataSet::addColumns(const QList<PrintedColumn> &columns)
{
    for (const PrintedColumn &p : columns) {
        m_columns << p.column;
        m_names << p.name;
        m_labels << p.label;
        m_numeric << p.numeric;
        m_formats << p.format;
        m_formatKnown << !p.format.isEmpty();
    }
}

QString ModelDataSet::columnLabel(int column) const
{
    const QString l = m_labels.value(column);
    return l.isEmpty() ? m_names.value(column) : l;
}

QString ModelDataSet::columnFormat(int column) const
{
    if (column < 0 || column >= m_columns.size() || !m_numeric[column])
        return {};
    if (!m_formatKnown[column]) {
        // The format the column is shown with: declared, else read off the first shown value.
        m_formatKnown[column] = true;
        const int c = m_columns[column];
        const QString declared
            = m_model->headerData(c, Qt::Horizontal, GridRole::FieldDisplayFormat).toString();
        for (int r = 0; r < m_rows; ++r) {
            const QModelIndex index = m_model->index(r, c);
            const QVariant v = m_model->data(index, Qt::EditRole);
            if (v.isNull())
                continue;
            m_formats[column] = shownFormat(declared, v, m_shown(index));
            break;
        }
    }
    return m_formats[column];
}

QVariant ModelDataSet::value(int row, int column) const
{
    if (!m_model || row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return {};
    const QModelIndex index = m_model->index(row, m_columns[column]);
    // Numbers stay numbers, so they stand right and add up; other fields print as shown.
    return m_numeric[column] ? m_model->data(index, Qt::EditRole) : m_text(index);
}

} // namespace report
