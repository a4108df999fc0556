#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringList>

// The grid's view of its data set: header-click sorting and the filter box. The filter keeps
// a row when one of the filter fields contains the typed text ("%" and "*" in it match any
// run of characters), compared without case. It works on the loaded rows only: typed text
// never reaches SQL.
class DataSetFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DataSetFilter(QObject *parent = nullptr);

    void setFilterFields(const QStringList &fields);
    QStringList filterFields() const { return m_fields; }
    // Empty text shows every row.
    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }
    // The grid's title of a column, where it differs from the field's label (export keeps
    // the label).
    void setColumnTitle(const QString &field, const QString &title);

    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void rebuild();

    QStringList m_fields;
    QList<int> m_columns;
    QString m_text;
    QRegularExpression m_pattern;
    QHash<QString, QString> m_titles; // key: lower-case field name
};
