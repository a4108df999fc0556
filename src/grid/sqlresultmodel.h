#pragma once

#include "datasetmodel.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

#include <functional>

// A read-only model over one query's result (the reports' and lists' result sets). Rows are
// read from the one open query in chunks as the view scrolls (canFetchMore/fetchMore), never
// with a query per row, so a year's lines open at once. Counts and sums of the whole result
// come from one aggregate query over the same statement (totalRowCount(), columnSum()), and
// exports walk the result without keeping it (forEachRow()). rowCount() is the rows read so
// far; sorting or filtering in the grid reads the rest first.
//
// Field settings (label, display format, visibility, type) made by name stay across queries,
// as the fields of a report window are fixed. Declared source tables give dates and widths
// their types where the driver reports text (SQLite).
class SqlResultModel : public DataSetModel
{
    Q_OBJECT
public:
    explicit SqlResultModel(QObject *parent = nullptr);

    // Settings applied to the field of that name at every query.
    void declareField(const FieldDef &field);
    // Tables whose schema types the result's columns take (first table that has the column).
    void setSourceTables(const QStringList &tables) { m_sourceTables = tables; }
    // true: the whole result is read at once (the default reads it as the view scrolls,
    // `chunkSize` rows at a time).
    void setLoadAll(bool all) { m_loadAll = all; }
    void setChunkSize(int rows) { m_chunk = qMax(1, rows); }

    // Runs the statement with the values bound; false with lastError() on failure, and the
    // model is then empty.
    bool setQuery(const QString &sql, const QVariantList &values = {});
    bool setQuery(QSqlDatabase db, const QString &sql, const QVariantList &values);
    void clear();
    QString lastError() const { return m_error; }
    // Reads the rest of the result now.
    void fetchAll();
    // Every row of the result has been read into the model.
    bool isFullyRead() const { return !m_open; }

    // Rows of the whole result, also those not read yet; -1 when it cannot be counted.
    qint64 totalRowCount() const;
    // Exact sum of a numeric column over the whole result as decimal text ("0" for none).
    // One aggregate query gives the sums of every numeric column at once; the answer is kept
    // until the next query.
    QString columnSum(int column) const;
    // Calls `row` with each row of the whole result in order (values as value() gives them),
    // reading rows not yet read from a second run of the statement without keeping them.
    // Stops when `row` returns false; false with lastError() when the statement fails.
    bool forEachRow(const std::function<bool(const QList<QVariant> &)> &row) const;

    using DataSetModel::value;
    QVariant value(int row, int column) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    QList<QList<QVariant>> readRows(int max);
    void readAggregates() const;
    void forgetAggregates();
    // The result's fields are the ones shown now (names, types and widths).
    bool hasColumns(const QList<FieldDef> &fields) const;
    bool runAgainSkipping(qsizetype rows);
    void appendRead(QList<QList<QVariant>> rows);
    QList<FieldDef> fieldsFor(const QSqlRecord &record) const;

    QSqlQuery m_query;
    bool m_open = false;
    bool m_resetting = false;
    bool m_loadAll = false;
    int m_chunk = 256;
    QList<QList<QVariant>> m_rows;
    QHash<QString, FieldDef> m_declared; // key: lower-case name
    QStringList m_sourceTables;
    mutable QString m_error;
    QSqlDatabase m_db;
    QString m_sql;
    QVariantList m_values;
    // Whole-result aggregates, read once per query.
    mutable bool m_aggregatesRead = false;
    mutable qint64 m_total = -1;
    mutable QHash<int, QString> m_sums;
};
