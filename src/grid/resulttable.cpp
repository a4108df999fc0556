/*
 * Holds rows of QVariant lists in m_rows, ordered by m_index, an optional list of key columns that
 * are each ascending or descending. appendRow binary-searches each row's place, setValue moves a
 * row whose key column changed, and appendRows and setIndexOrder sort. Between beginUpdate() and
 * endUpdate(), rows go to the end without row signals, and endUpdate() sorts them once inside a
 * single model reset. locate() builds a hash of one column on demand, and the changes that shift
 * row numbers drop it.
 */
#include "resulttable.h"

#include <algorithm>

namespace {
// Order of two values of one field: Null first, texts case-insensitively.
int compareValues(const QVariant &a, const QVariant &b)
{
    // Null sorts before any value and two nulls tie; two strings compare ignoring case.
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Less)
        return -1;
    if (o == QPartialOrdering::Greater)
        return 1;
    if (o == QPartialOrdering::Equivalent)
        return 0;
    // Pairs that QVariant::compare leaves unordered, such as a number against text, are compared
    // by their text, so every pair gets an answer.
    return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}
} // namespace

ResultTable::ResultTable(QObject *parent)
    : DataSetModel(parent)
{
}

// Goes through setFields, so adding a field resets the model and drops the rows and the look-up
// hash.
void ResultTable::addField(const QString &name, FieldType type, int size, const QString &label)
{
    QList<FieldDef> list = fields();
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.label = label;
    list.append(f);
    setFields(list);
}

void ResultTable::setFields(const QList<FieldDef> &list)
{
    beginResetModel();
    setFieldsInternal(list);
    m_rows.clear();
    m_index.clear();
    dropLookup();
    endResetModel();
}

void ResultTable::clear()
{
    dropLookup();
    if (m_rows.isEmpty())
        return;
    // The reset opened by beginUpdate() is still open, so the rows go without a second begin/end
    // pair.
    if (m_updating > 0) {
        m_rows.clear();
        return;
    }
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QList<QVariant> ResultTable::normalizedRow(const QVariantList &values) const
{
    QList<QVariant> row;
    const int n = int(fields().size());
    row.reserve(n);
    // Gives exactly one value per field: extra values are ignored and missing ones become null.
    for (int c = 0; c < n; ++c)
        row.append(c < values.size() ? normalized(values.at(c), field(c)) : QVariant());
    return row;
}

// The first key that differs decides, and a descending key flips it. Rows equal on every key are
// not less, which stable_sort and upper_bound rely on to keep the order of arrival.
bool ResultTable::rowLess(const QList<QVariant> &a, const QList<QVariant> &b) const
{
    for (const Key &k : m_index) {
        const int c = compareValues(a.at(k.column), b.at(k.column));
        if (c != 0)
            return k.descending ? c > 0 : c < 0;
    }
    return false;
}

int ResultTable::placeFor(const QList<QVariant> &row) const
{
    if (m_index.isEmpty())
        return int(m_rows.size());
    // After the equal ones, so rows with equal keys keep the order they came in.
    auto it = std::upper_bound(m_rows.cbegin(), m_rows.cend(), row,
        [this](const QList<QVariant> &a, const QList<QVariant> &b) { return rowLess(a, b); });
    return int(it - m_rows.cbegin());
}

int ResultTable::appendRow(const QVariantList &values)
{
    QList<QVariant> row = normalizedRow(values);
    // During an update rows always go to the end; endUpdate() sorts them.
    const int at = m_updating > 0 ? int(m_rows.size()) : placeFor(row);
    if (at == m_rows.size()) {
        // At the end: the look-up hash stays valid.
        if (m_lookupColumn >= 0) {
            const QString key = lookupKey(row.at(m_lookupColumn));
            // The hash keeps the first row for each key. With "a" at row 0, appending "A" at row 5
            // leaves row 0 as that key's entry.
            if (!m_lookup.contains(key))
                m_lookup.insert(key, at);
        }
    } else {
        // A row placed before others shifts their numbers, so the hash is left for the next
        // locate() to rebuild.
        dropLookup();
    }
    if (m_updating > 0) {
        m_rows.append(std::move(row));
        return at;
    }
    beginInsertRows({}, at, at);
    m_rows.insert(at, std::move(row));
    endInsertRows();
    return at;
}

void ResultTable::beginUpdate()
{
    // Only the outermost call opens the reset; nested calls only count.
    if (m_updating++ == 0)
        beginResetModel();
}

void ResultTable::endUpdate()
{
    // An unmatched endUpdate() does nothing. Only the call that brings the count to zero sorts the
    // rows and closes the reset.
    if (m_updating <= 0 || --m_updating > 0)
        return;
    if (!m_index.isEmpty() && m_rows.size() > 1) {
        std::stable_sort(m_rows.begin(), m_rows.end(),
            [this](const QList<QVariant> &a, const QList<QVariant> &b) { return rowLess(a, b); });
        dropLookup();
    }
    endResetModel();
}

QString ResultTable::lookupKey(const QVariant &value)
{
    // Nulls all share one fixed key, so looking up a null finds the first null row.
    if (value.isNull())
        return QStringLiteral("\x01null");
    // Other values match by their case-folded decimal text, so "ABC" and "abc" give the same key.
    return DisplayFormat::decimalText(value).toCaseFolded();
}

void ResultTable::dropLookup() const
{
    // A column of -1 marks that there is no hash, so the next locate() builds one.
    m_lookupColumn = -1;
    m_lookup.clear();
}

int ResultTable::appendRecord(const QVariantMap &valuesByField)
{
    QVariantList values;
    const int n = int(fields().size());
    values.reserve(n);
    for (int c = 0; c < n; ++c) {
        QVariant v;
        for (auto it = valuesByField.cbegin(); it != valuesByField.cend(); ++it) {
            // For each field the first map key equal to its name, ignoring case, is taken; a field
            // with no such key gets null.
            if (it.key().compare(field(c).name, Qt::CaseInsensitive) == 0) {
                v = it.value();
                break;
            }
        }
        values.append(v);
    }
    return appendRow(values);
}

void ResultTable::appendRows(const QList<QVariantList> &rows)
{
    if (m_updating > 0) {
        for (const QVariantList &r : rows)
            appendRow(r);
        return;
    }
    dropLookup();
    beginResetModel();
    m_rows.reserve(m_rows.size() + rows.size());
    for (const QVariantList &r : rows)
        m_rows.append(normalizedRow(r));
    // All rows, old and new, are sorted once under the single reset; rows with equal keys keep the
    // order they came in.
    if (!m_index.isEmpty())
        std::stable_sort(m_rows.begin(), m_rows.end(),
            [this](const QList<QVariant> &a, const QList<QVariant> &b) { return rowLess(a, b); });
    endResetModel();
}

void ResultTable::reposition(int row)
{
    // Does nothing with no index or inside an update, where endUpdate() sorts.
    if (m_index.isEmpty() || m_updating > 0)
        return;
    QList<QVariant> moving = m_rows.at(row);
    // Where the row belongs among the others.
    QList<QList<QVariant>> others = m_rows;
    others.removeAt(row);
    // The row is placed among the others after those with equal keys.
    auto it = std::upper_bound(others.cbegin(), others.cend(), moving,
        [this](const QList<QVariant> &a, const QList<QVariant> &b) { return rowLess(a, b); });
    const int target = int(it - others.cbegin());
    if (target == row)
        return;
    dropLookup();
    // beginMoveRows counts the destination before the move.
    const int dest = target > row ? target + 1 : target;
    beginMoveRows({}, row, row, {}, dest);
    m_rows.move(row, target);
    endMoveRows();
}

bool ResultTable::setValue(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= fields().size())
        return false;
    m_rows[row][column] = normalized(value, field(column));
    const QModelIndex ix = index(row, column);
    Q_EMIT dataChanged(ix, ix, { Qt::DisplayRole, Qt::EditRole });
    for (const Key &k : m_index) {
        if (k.column == column) {
            // After the move the row number the caller passed may hold another row.
            reposition(row);
            break;
        }
    }
    return true;
}

bool ResultTable::setValue(int row, const QString &fieldName, const QVariant &value)
{
    return setValue(row, fieldIndex(fieldName), value);
}

QVariant ResultTable::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size())
        return {};
    return m_rows.at(row).at(column);
}

int ResultTable::locate(const QString &fieldName, const QVariant &value) const
{
    const int c = fieldIndex(fieldName);
    if (c < 0)
        return -1;
    // The hash is built on the first look-up of a column and reused until another column is asked
    // for or it is dropped.
    if (m_lookupColumn != c) {
        m_lookup.clear();
        m_lookup.reserve(m_rows.size());
        // Going from last to first lets the earliest row overwrite later ones: rows 1 and 4 both
        // holding "x" leave x mapped to 1.
        for (int r = int(m_rows.size()) - 1; r >= 0; --r)
            m_lookup.insert(lookupKey(m_rows.at(r).at(c)), r); // the first row wins
        m_lookupColumn = c;
    }
    // The sought value is normalised for its field first, so it gives the same key as the stored
    // value it should match.
    return m_lookup.value(lookupKey(normalized(value, field(c))), -1);
}

void ResultTable::setIndexOrder(const QStringList &names, const QStringList &descending)
{
    QList<Key> keys;
    for (const QString &n : names) {
        // Names are trimmed and unknown ones skipped. A key is descending when its trimmed name is
        // in `descending`, compared ignoring case.
        const int c = fieldIndex(n.trimmed());
        if (c < 0)
            continue;
        keys.append({ c, descending.contains(n.trimmed(), Qt::CaseInsensitive) });
    }
    m_index = keys;
    sortRows();
}

void ResultTable::setIndexFieldNames(const QString &names)
{
    // Empty pieces from ";;" or a trailing ";" are skipped, and every key is ascending.
    setIndexOrder(names.split(QLatin1Char(';'), Qt::SkipEmptyParts));
}

QStringList ResultTable::indexOrder() const
{
    QStringList out;
    for (const Key &k : m_index)
        out << field(k.column).name;
    return out;
}

void ResultTable::sortRows()
{
    // Without keys, with fewer than two rows, or inside an update, nothing moves.
    if (m_index.isEmpty() || m_rows.size() < 2 || m_updating > 0)
        return;
    dropLookup();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Remember which stored row each persistent index pointed at.
    QList<int> order(m_rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
        [this](int a, int b) { return rowLess(m_rows.at(a), m_rows.at(b)); });
    QList<QList<QVariant>> sorted;
    sorted.reserve(m_rows.size());
    // Row numbers are sorted, not the rows themselves, so that newPos maps each old row to its new
    // place. With order [2,0,1], newPos[2] is 0, and a persistent index on old row 2 moves to row
    // 0.
    QList<int> newPos(m_rows.size());
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(m_rows.at(order.at(i)));
        newPos[order.at(i)] = i;
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    for (const QModelIndex &ix : before)
        after.append(index(newPos.at(ix.row()), ix.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool ResultTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only EditRole writes, and only where flags() marks the cell editable.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    return setValue(index.row(), index.column(), value);
}

bool ResultTable::removeRows(int row, int count, const QModelIndex &parent)
{
    // An out-of-range span or a count of zero or less fails and changes nothing.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    dropLookup();
    if (m_updating > 0) {
        m_rows.remove(row, count);
        return true;
    }
    beginRemoveRows({}, row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

bool ResultTable::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row > m_rows.size())
        return false;
    dropLookup();
    if (m_updating > 0) {
        // Inserted rows are all null and stay at the given position; they are not put into index
        // order.
        for (int i = 0; i < count; ++i)
            m_rows.insert(row, normalizedRow({}));
        return true;
    }
    beginInsertRows({}, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_rows.insert(row, normalizedRow({}));
    endInsertRows();
    return true;
}
