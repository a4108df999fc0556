/*
 * Describes each column of a table model through a list of field definitions, while the cell
 * values come from a subclass through the pure virtual value(row, column). From those values it
 * builds the grid's text, alignment, header roles and edit flags. Every setter that takes a name
 * finds its column with fieldIndex, ignores a name it does not know, updates m_fields, and then
 * emits only the header or data change that the setting affects. normalized() is a static helper
 * that subclasses can call to bring a raw value to its field's type.
 */
#include "datasetmodel.h"

#include "textroutines.h"

#include <QDate>
#include <QDateTime>

// A linear scan where the first match wins, so of two names that differ only in case the earlier
// column is returned. For example, with fields ID and Name, a lookup of "name" gives 1, and an
// empty field list gives -1.
int DataSetModel::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Announces the whole column as changed, but only for the display and alignment roles. With zero
// rows the dataChanged signal is skipped, because index(0, column) would not be a valid index.
void DataSetModel::changedField(int column)
{
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column),
            { Qt::DisplayRole, Qt::TextAlignmentRole });
}

void DataSetModel::setFieldLabel(const QString &name, const QString &label)
{
    const int c = fieldIndex(name);
    if (c < 0)
        return;
    m_fields[c].label = label;
    // Only the header shows the label, so no cell is announced as changed.
    Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
}

void DataSetModel::setDisplayFormat(const QString &name, const QString &format)
{
    const int c = fieldIndex(name);
    if (c < 0)
        return;
    m_fields[c].displayFormat = format;
    // A new format changes the text of every cell in the column, not just the header.
    changedField(c);
}

void DataSetModel::setDisplayFormat(const QStringList &names, const QString &format)
{
    // Each name is handled on its own, so an unknown name in the list is skipped without stopping
    // the others.
    for (const QString &n : names)
        setDisplayFormat(n, format);
}

void DataSetModel::setFieldVisible(const QString &name, bool visible)
{
    const int c = fieldIndex(name);
    // When the value is unchanged, no signal is emitted and the header is not repainted.
    if (c < 0 || m_fields.at(c).visible == visible)
        return;
    m_fields[c].visible = visible;
    Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
}

void DataSetModel::setFieldReadOnly(const QString &name, bool readOnly)
{
    const int c = fieldIndex(name);
    // Emits no signal, because in this class the setting is read only by flags().
    if (c >= 0)
        m_fields[c].readOnly = readOnly;
}

void DataSetModel::setFieldType(const QString &name, FieldType type)
{
    const int c = fieldIndex(name);
    if (c < 0)
        return;
    m_fields[c].type = type;
    // The type decides both the formatting and the alignment in data(), so every cell is announced
    // as changed.
    changedField(c);
}

void DataSetModel::setDisplayText(
    const QString &name, std::function<QString(const QVariant &)> text)
{
    const int c = fieldIndex(name);
    if (c < 0)
        return;
    // A set function takes precedence over the display format for DisplayRole; an empty function
    // makes data() use the format again.
    m_fields[c].displayText = std::move(text);
    changedField(c);
}

QVariant DataSetModel::value(int row, const QString &fieldName) const
{
    const int c = fieldIndex(fieldName);
    // An unknown name gives an invalid QVariant instead of a call to the subclass with a negative
    // column.
    return c < 0 ? QVariant() : value(row, c);
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children, so it has no columns.
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range indexes return an invalid QVariant before value() is asked.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0
        || index.column() >= m_fields.size())
        return {};
    const FieldDef &f = m_fields.at(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = value(index.row(), index.column());
        // Precedence for text: the field's own function first; then, for a Float field with no
        // format, a general pattern built from its scale; otherwise the field's format. For
        // example, a Float field with scale 2 and an empty format is formatted with
        // generalPattern(2).
        if (f.displayText)
            return f.displayText(v);
        if (f.displayFormat.isEmpty() && f.type == FieldType::Float)
            return DisplayFormat::formatValue(v, f.type, DisplayFormat::generalPattern(f.scale));
        return DisplayFormat::formatValue(v, f.type, f.displayFormat);
    }
    case Qt::EditRole:
        // The unformatted value, which editors and the Excel export read.
        return value(index.row(), index.column());
    case Qt::TextAlignmentRole:
        // Numeric types are right-aligned and every other type is left-aligned, both centred
        // vertically.
        if (DataSetInfo::isNumeric(f.type))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Row numbers are one-based, so section 0 shows 1.
        if (role == Qt::DisplayRole)
            return section + 1;
        return {};
    }
    // Answered before the section check, so the answer is given for any section, even one out of
    // range.
    if (role == GridRole::ClientDataSet)
        return isClientDataSet();
    if (section < 0 || section >= m_fields.size())
        return {};
    const FieldDef &f = m_fields.at(section);
    switch (role) {
    case Qt::DisplayRole:
    // DisplayRole and FieldLabel both return displayLabel().
    case GridRole::FieldLabel:
        return f.displayLabel();
    case GridRole::FieldName:
        return f.name;
    case GridRole::FieldTypeRole:
        return int(f.type);
    case GridRole::FieldVisible:
        return f.visible;
    case GridRole::FieldSize:
        return f.size;
    case GridRole::FieldCalculated:
        return f.calculated;
    case GridRole::FieldDisplayFormat:
        return f.displayFormat;
    case GridRole::FieldScale:
        return f.scale;
    default:
        return {};
    }
}

bool DataSetModel::setHeaderData(
    int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only horizontal sections within the field list can be changed.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return false;
    switch (role) {
    case GridRole::FieldVisible:
        // Unlike setFieldVisible, this emits the header signal even when the visibility is
        // unchanged.
        m_fields[section].visible = value.toBool();
        break;
    case Qt::DisplayRole:
    case Qt::EditRole:
    case GridRole::FieldLabel:
        // The DisplayRole, EditRole and FieldLabel roles all write the same label.
        m_fields[section].label = value.toString();
        break;
    default:
        return false;
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A cell is editable only when the model is editable and its field is neither read-only nor
    // calculated; the column check keeps at() within the list.
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_editable && index.column() < m_fields.size() && !m_fields.at(index.column()).readOnly
        && !m_fields.at(index.column()).calculated)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DataSetModel::normalized(const QVariant &value, const FieldDef &field)
{
    // A null value that has a type is returned as it is, and an invalid value stays an invalid
    // QVariant.
    if (value.isNull() || !value.isValid())
        return value.isValid() ? value : QVariant();
    switch (field.type) {
    case FieldType::Integer:
        // Text is trimmed and parsed as a long long, so " 42 " becomes 42. Blank text becomes an
        // empty QVariant, and text that does not parse, such as "4x", is kept as the original
        // string.
        if (value.metaType().id() == QMetaType::QString) {
            bool ok = false;
            const qlonglong n = value.toString().trimmed().toLongLong(&ok);
            if (ok)
                return n;
            const QString t = value.toString().trimmed();
            return t.isEmpty() ? QVariant() : value;
        }
        return value;
    case FieldType::Float:
        if (value.metaType().id() == QMetaType::QString) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            if (ok)
                return d;
            return value.toString().trimmed().isEmpty() ? QVariant() : value;
        }
        // Int and LongLong become double; other non-text types pass through unchanged.
        if (value.metaType().id() == QMetaType::Int || value.metaType().id() == QMetaType::LongLong)
            return value.toDouble();
        return value;
    case FieldType::Date:
        if (value.metaType().id() == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            // Only the first ten characters are parsed, so ISO text with a time part after the
            // date still yields the date. Text that does not parse stays the original string.
            const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
            return d.isValid() ? QVariant(d) : value;
        }
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime().date();
        return value;
    case FieldType::DateTime:
        if (value.metaType().id() == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return QVariant();
            // Up to three attempts are made: ISO, then a space-separated pattern, then the first
            // ten characters as a date at midnight. The original string is returned when all three
            // fail.
            QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
            if (!dt.isValid())
                dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(t.left(10), Qt::ISODate), QTime(0, 0));
            return dt.isValid() ? QVariant(dt) : value;
        }
        if (value.metaType().id() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        return value;
    case FieldType::String:
        // The text goes through CutText only when size is positive; a size of zero or less leaves
        // it as it is.
        if (field.size > 0 && value.metaType().id() == QMetaType::QString)
            return CutText(value.toString(), field.size);
        return value;
    default:
        return value;
    }
}
