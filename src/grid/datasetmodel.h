#pragma once

#include "datasetfields.h"

#include <QAbstractTableModel>
#include <QList>

// Base of our table models: a list of fields (name, label, type, width, display format,
// visibility) and the header roles of datasetfields.h. Values come from the subclass; text
// for the grid is formatted here, in data(), from the field's display format.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const QList<FieldDef> &fields() const { return m_fields; }
    const FieldDef &field(int column) const { return m_fields.at(column); }
    // Column of a field, case-insensitively; -1 when absent.
    int fieldIndex(const QString &name) const;

    // Field settings by name; unknown names are ignored (a window's set-up names its fields).
    void setFieldLabel(const QString &name, const QString &label);
    void setDisplayFormat(const QString &name, const QString &format);
    void setDisplayFormat(const QStringList &names, const QString &format);
    void setFieldVisible(const QString &name, bool visible);
    void setFieldReadOnly(const QString &name, bool readOnly);
    void setFieldType(const QString &name, FieldType type);
    void setDisplayText(const QString &name, std::function<QString(const QVariant &)> text);

    // The raw value of a cell (Qt::EditRole returns it too).
    virtual QVariant value(int row, int column) const = 0;
    QVariant value(int row, const QString &fieldName) const;
    // In-memory result tables say true (the column layouts leave their fields alone).
    virtual bool isClientDataSet() const { return false; }

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
        int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    // Replaces the field list; callers wrap this in a model reset.
    void setFieldsInternal(const QList<FieldDef> &fields) { m_fields = fields; }
    FieldDef &fieldRef(int column) { return m_fields[column]; }
    // Brings a value to the field's type (text from SQLite to a date or a number).
    static QVariant normalized(const QVariant &value, const FieldDef &field);
    bool m_editable = false;

private:
    void changedField(int column);
    QList<FieldDef> m_fields;
};
