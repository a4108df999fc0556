#pragma once

#include "datasetmodel.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

// A read-only model over one query's result (the reports' and lists' result sets). Rows are
// read from the one open query in chunks, never with a query per row; by default the whole
// result is read at once so that counts and footer sums cover every row.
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
    // false: rows are read as the view scrolls, `chunkSize` at a time.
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

    using DataSetModel::value;
    QVariant value(int row, int column) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    QList<QList<QVariant>> readRows(int max);
    void appendRead(QList<QList<QVariant>> rows);
    QList<FieldDef> fieldsFor(const QSqlRecord &record) const;

    QSqlQuery m_query;
    bool m_open = false;
    bool m_resetting = false;
    bool m_loadAll = true;
    int m_chunk = 256;
    QList<QList<QVariant>> m_rows;
    QHash<QString, FieldDef> m_declared; // key: lower-case name
    QStringList m_sourceTables;
    QString m_error;
};
