#pragma once

#include "datasetmodel.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

// An in-memory result table (the reports' client data sets; also editable bill lines):
// declared fields, rows held in memory, an optional index that keeps the rows ordered.
// Text longer than a field's width is cut to the width in GBK bytes, never inside a character.
// Nothing here is ever stored; a filter sits in the grid's proxy, not here.
class ResultTable : public DataSetModel
{
    Q_OBJECT
public:
    explicit ResultTable(QObject *parent = nullptr);

    // Declares a field; the rows are dropped when the field list changes.
    void addField(const QString &name, FieldType type, int size = 0, const QString &label = {});
    void setFields(const QList<FieldDef> &fields);
    bool isClientDataSet() const override { return true; }

    // Drops every row (the fields stay).
    void clear();
    // Appends a row (values in field order, missing ones Null); with an index the row goes
    // to its place. Returns the row it landed on.
    int appendRow(const QVariantList &values);
    int appendRecord(const QVariantMap &valuesByField);
    // Many rows at once (one reset; used for large results).
    void appendRows(const QList<QVariantList> &rows);
    // Building a large result row by row: between these, rows are appended at the end and
    // values set without telling the views; endUpdate() puts the rows in index order and
    // resets the views once. Nested calls count; do not run the event loop in between.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updating > 0; }
    bool setValue(int row, int column, const QVariant &value);
    bool setValue(int row, const QString &fieldName, const QVariant &value);
    using DataSetModel::value;
    QVariant value(int row, int column) const override;
    // First row whose field equals `value` (texts case-insensitively); -1 when none. Repeated
    // look-ups on one field use a hash, so building a summary row by row stays fast.
    int locate(const QString &fieldName, const QVariant &value) const;

    // Keeps the rows ordered by these fields (ascending unless named in `descending`).
    // An empty list keeps the order of appending.
    void setIndexOrder(const QStringList &fields, const QStringList &descending = {});
    // "A;B" form.
    void setIndexFieldNames(const QString &names);
    QStringList indexOrder() const;

    // Editing through the grid (bill lines); off for reports.
    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }

    int rowCount(const QModelIndex &parent = {}) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;

private:
    struct Key
    {
        int column;
        bool descending;
    };
    bool rowLess(const QList<QVariant> &a, const QList<QVariant> &b) const;
    int placeFor(const QList<QVariant> &row) const;
    void sortRows();
    void reposition(int row);
    QList<QVariant> normalizedRow(const QVariantList &values) const;

    static QString lookupKey(const QVariant &value);
    void dropLookup() const;

    QList<QList<QVariant>> m_rows;
    QList<Key> m_index;
    int m_updating = 0;
    // Look-up hash of one field: key text -> first row.
    mutable int m_lookupColumn = -1;
    mutable QHash<QString, int> m_lookup;
};
