#pragma once

#include "money.h"
#include "variants.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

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
    FieldScale, // header: decimals a Float column keeps, -1 when not known
};
}

struct FieldDef
{
    QString name;
    QString label; // empty: the name
    FieldType type = FieldType::String;
    int size = 0; // String: width in GBK bytes; 0 = unlimited
    int scale = -1; // Float: the decimals its column keeps; -1 when not known
    QString displayFormat; // "#0.00", "0.000", "#,##0.00", "yyyy-MM-dd"; empty = plain
    bool visible = true;
    bool calculated = false;
    bool readOnly = false;
    // Optional text for DisplayRole instead of the formatted value (e.g. "已审核").
    std::function<QString(const QVariant &)> displayText;

    QString displayLabel() const { return label.isEmpty() ? name : label; }
};

namespace schema {
struct Column;
}

namespace DataSetInfo {
// A field takes the type (and, for text, the width) of the schema column it shows.
void takeColumnType(FieldDef &field, const schema::Column &column);
// Field of a column of any model; proxies are looked through.
QString fieldName(const QAbstractItemModel *model, int column);
QString fieldLabel(const QAbstractItemModel *model, int column);
FieldType fieldType(const QAbstractItemModel *model, int column);
int fieldScale(const QAbstractItemModel *model, int column);
// Money::typedNumber for a cell of `type`.
std::optional<QVariant> typedNumber(const QString &text, FieldType type, int scale, QString *why);
bool fieldVisible(const QAbstractItemModel *model, int column);
bool fieldCalculated(const QAbstractItemModel *model, int column);
// Sets the field's visibility where the model supports it; false otherwise.
bool setFieldVisible(QAbstractItemModel *model, int column, bool visible);
bool isClientDataSet(const QAbstractItemModel *model);
// Column of a field by name, case-insensitively; -1 when absent.
int fieldIndex(const QAbstractItemModel *model, const QString &name);
bool isNumeric(FieldType t);
FieldType typeOfMeta(QMetaType t);
// Whether a value is held as a number (any integer or floating type), not as text.
using ::isNumberValue;
} // namespace DataSetInfo

namespace DisplayFormat {
// A value shown with a numeric display pattern: "#0.00", "0.000", "#,##0.00", "0", "0.##"
// ("#" decimals only where they are not zero), with text before and after it ("¥0.00元").
// An empty pattern shows the plain number. The grid, the footers and the printed reports all
// format through this, and it rounds with the money rule (Money::round), so a price shows as
// it is stored and printed. Text that is no number is returned as it stands.
QString formatNumber(const QVariant &value, const QString &pattern);
QString formatNumber(const Decimal &value, const QString &pattern);
// Number of decimals a pattern asks for at most (-1 for an empty pattern).
int decimalsOf(const QString &pattern);
// The pattern of a number shown as it is, up to the places of its column ("#0.##" for 2): a
// figure added up in binary floating point shows no noise past them. Empty for unknown places.
QString generalPattern(int scale);
// Value as it is shown for a field (numbers by pattern, dates "yyyy-MM-dd").
QString formatValue(const QVariant &value, FieldType type, const QString &pattern);
// A date or date-time value, or text holding one ("2026-03-04", "2026-03-04 10:05:00", ISO);
// invalid for anything else. A date alone is taken at midnight.
QDateTime dateTimeOf(const QVariant &value);
// Decimal text of a number without binary noise ("0.1", not "0.1000000000000000055").
QString decimalText(const QVariant &value);
} // namespace DisplayFormat

// Exact sum of decimal values (footer sums feed bill totals, so no float drift).
class DecimalSum
{
public:
    // Nulls and text that is no number are left out.
    void add(const QVariant &value);
    QString text() const { return m_sum.toString(); } // "12.5", "-3", "0"
    Decimal value() const { return m_sum; }
    double toDouble() const { return m_sum.toDouble(); }
    qint64 count() const { return m_count; }

private:
    Decimal m_sum;
    qint64 m_count = 0;
};

