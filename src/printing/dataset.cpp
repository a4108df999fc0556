#include "dataset.h"

#include "database.h"

#include <QAbstractItemModel>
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

std::shared_ptr<MemoryDataSet> MemoryDataSet::fromModel(const QAbstractItemModel *model,
                                                        const QList<int> &columns, int role)
{
    auto ds = std::make_shared<MemoryDataSet>();
    if (!model)
        return ds;
    QList<int> cols = columns;
    if (cols.isEmpty()) {
        for (int c = 0; c < model->columnCount(); ++c)
            cols << c;
    }
    for (int c : cols) {
        const QString label = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QString name = model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        if (name.isEmpty())
            name = label;
        ds->addColumn(name, label);
    }
    const int rows = model->rowCount();
    ds->m_rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        values.reserve(cols.size());
        for (int c : cols)
            values << model->data(model->index(r, c), role);
        ds->m_rows << values;
    }
    return ds;
}

} // namespace report
