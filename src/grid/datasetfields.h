#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>

class QAbstractItemModel;

// What a grid, the column layouts and the export need to know about a model's columns (the
// "fields" of a data set). Our own models answer these header roles; for any other model the
// helpers below fall back to what QtSql or the plain header tells.

enum class FieldType {
    String, // text with a byte width (GBK)
    Memo, // unbounded text
    Integer,
    Float, // amounts, prices, quantities
    Date,
    DateTime,
    Time,
    Boolean,
    Other,
};

namespace GridRole {
enum : int {
    FieldName = Qt::UserRole + 100, // header: the field's name
    FieldLabel, // header: the field's display label (export's row 2)
    FieldTypeRole, // header: int(FieldType)
    FieldVisible, // header: bool, settable; invisible fields are not exported
    FieldSize, // header: text width in bytes, 0 = none
    FieldCalculated, // header: bool, true for calculated/lookup fields
    ClientDataSet, // header: bool, true for in-memory result tables
    FieldDisplayFormat, // header: the field's display format ("#0.00")
};
}

struct FieldDef
{
    QString name;
    QString label; // empty: the name
    FieldType type = FieldType::String;
    int size = 0; // String: width in GBK bytes; 0 = unlimited
    QString displayFormat; // "#0.00", "0.000", "#,##0.00", "yyyy-MM-dd"; empty = plain
    bool visible = true;
    bool calculated = false;
    bool readOnly = false;
    // Optional text for DisplayRole instead of the formatted value (e.g. "已审核").
    std::function<QString(const QVariant &)> displayText;

    QString displayLabel() const { return label.isEmpty() ? name : label; }
};

namespace DataSetInfo {
// Field of a column of any model; proxies are looked through.
QString fieldName(const QAbstractItemModel *model, int column);
QString fieldLabel(const QAbstractItemModel *model, int column);
FieldType fieldType(const QAbstractItemModel *model, int column);
bool fieldVisible(const QAbstractItemModel *model, int column);
bool fieldCalculated(const QAbstractItemModel *model, int column);
// Sets the field's visibility where the model supports it; false otherwise.
bool setFieldVisible(QAbstractItemModel *model, int column, bool visible);
bool isClientDataSet(const QAbstractItemModel *model);
// Column of a field by name, case-insensitively; -1 when absent.
int fieldIndex(const QAbstractItemModel *model, const QString &name);
bool isNumeric(FieldType t);
FieldType typeOfMeta(QMetaType t);
} // namespace DataSetInfo

namespace DisplayFormat {
// A value shown with a Delphi-style numeric pattern: "#0.00", "0.000", "#,##0.00", "0".
// An empty pattern shows the plain number. Rounding is half away from zero on the decimal text.
QString formatNumber(const QVariant &value, const QString &pattern);
// Number of decimals a pattern asks for (-1 for an empty pattern).
int decimalsOf(const QString &pattern);
// Value as it is shown for a field (numbers by pattern, dates "yyyy-MM-dd").
QString formatValue(const QVariant &value, FieldType type, const QString &pattern);
// Decimal text of a number without binary noise ("0.1", not "0.1000000000000000055").
QString decimalText(const QVariant &value);
} // namespace DisplayFormat

// Exact sum of decimal values (footer sums feed bill totals, so no float drift): values are
// added as integers scaled to 6 decimals.
class DecimalSum
{
public:
    void add(const QVariant &value);
    QString text() const; // "12.5", "-3", "0"
    double toDouble() const { return text().toDouble(); }
    qint64 count() const { return m_count; }

private:
    qint64 m_scaled = 0;
    qint64 m_count = 0;
};

namespace GbkText {
// Length of a text in GBK bytes (characters GBK lacks count as one byte, as they are written "?").
int byteLength(QStringView text);
// The longest prefix that fits into `bytes` GBK bytes; a character is never split.
QString cut(const QString &text, int bytes);
} // namespace GbkText
