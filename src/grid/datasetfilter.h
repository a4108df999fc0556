#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringList>

// Typed filter text as a pattern: "%" and "*" match any run of characters, everything else
// (quotes included) is plain text, compared without case (in the caseless form of
// caselessText(), as the database compares rows it filters). A text matches when it contains the
// pieces between the wildcards in their order; each piece is found with a prefix table, so a
// match costs time linear in the text and the pattern, whatever the wildcards.
class WildcardPattern
{
public:
    WildcardPattern() = default;
    explicit WildcardPattern(const QString &pattern);
    bool isEmpty() const { return m_pieces.isEmpty(); }
    bool matches(const QString &text) const;

private:
    struct Piece
    {
        QString text; // caseless
        QList<int> fail; // longest proper prefix that is also a suffix, per length
    };
    QList<Piece> m_pieces;
};

// The grid's view of its data set: header-click sorting and the filter box. The filter keeps
// a row when one of the filter fields matches the typed text as a WildcardPattern. Rows held
// in memory are sorted and filtered here; a query still being read is sorted and filtered by
// the database instead (SqlResultModel::setOrder / setRowFilter, the text bound as a
// parameter), so a year's lines stay lazy. Typed text never becomes SQL text.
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
    // A filter text leaves rows out (not empty, not only wildcards).
    bool isFiltering() const { return !m_pattern.isEmpty(); }
    // The grid's title of a column, where it differs from the field's label (export keeps
    // the label).
    void setColumnTitle(const QString &field, const QString &title);

    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A query still being read is sorted by the database; rows in memory here.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The rows pass through as the source has them (no sort or filter of their own here):
    // the source's aggregates and its statement stand for what is shown.
    bool passesSourceRows() const;
    // The filter text is applied by the source query.
    bool filtersInDatabase() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    void rebuild();
    void readWholeSource();
    // The source query, when sorting and filtering go to the database.
    class SqlResultModel *databaseSource() const;

    QStringList m_fields;
    QList<int> m_columns;
    QString m_text;
    WildcardPattern m_pattern;
    QHash<QString, QString> m_titles; // key: lower-case field name
};
