/*
 * Keeps the rows of one table in memory for an editor: `load` runs a query with bound values, and
 * each row keeps the values as read beside the current ones. The row also keeps the set of columns
 * changed since then. Grid edits arrive through `setData`, which applies the sign, empty-code and
 * typed-code rules before passing on to `setValue`; code-driven assignments call `setValue`
 * directly. `setValue` normalises, trims to width, marks the column changed and runs the code
 * hook. `save` (batch) and `postRow` (per row) both hand copies of rows to `writeInTransaction`,
 * so a failed write leaves the in-memory rows untouched. Deletes are written at once in per-row
 * mode or queued as original keys for the next save.
 */
#include "editormodel.h"

#include "database.h"
#include "dialect.h"
#include "errortext.h"
#include "money.h"
#include "numbersign.h"
#include "pinyin.h"
#include "prompt.h"
#include "schema.h"
#include "txguard.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Null and invalid count as the same "no value". Values of one type compare directly. Values of
// different types compare as text, so the integer 7 and the string "7" are equal, but "AB" and
// "ab" are not.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (a.metaType() == b.metaType())
        return a == b;
    return a.toString() == b.toString();
}

// Codes compare as the tables compare them: without case.
QString codeKey(const QVariant &v)
{
    // Trimming and case folding make " ab " and "AB" the same key for findCode, findKey and
    // duplicateInList.
    return v.toString().trimmed().toCaseFolded();
}

} // namespace

namespace EditorMessages {

QString duplicateCode()
{
    return QStringLiteral("编码存在重复无法保存，请删除重复后重试");
}

// A duplicate wins over any other text. Our own reason, or an empty base message, gives the cause
// alone; otherwise the base message and the cause are joined by a newline.
QString saveFailure(const EditorSaveResult &result, const QString &baseMessage)
{
    if (result.duplicateCode)
        return duplicateCode();
    // The cause in words (a locked or read-only file, a full disk, a lost server), or our own
    // refusal (an empty code), never a duplicate that is not there.
    const QString cause = ErrorText::database(result.error);
    if (result.ownReason || baseMessage.isEmpty())
        return cause;
    return baseMessage + QLatin1Char('\n') + cause;
}

} // namespace EditorMessages

EditorModel::EditorModel(const EditorTable &table, QObject *parent)
    : DataSetModel(parent)
    , m_table(table)
{
    m_editable = true;
}

QSqlDatabase EditorModel::database() const
{
    // Without a connection set through setDatabase, the main connection is used.
    return m_db.isValid() ? m_db : Db::main();
}

void EditorModel::setFieldsFromRecord(const QSqlRecord &record)
{
    // The schema column's name replaces the name the driver reported, and the schema supplies the
    // column type when it knows the column.
    const schema::Table *t = schema::findTable(m_table.table);
    QList<FieldDef> fields;
    for (int i = 0; i < record.count(); ++i) {
        FieldDef f;
        f.name = record.fieldName(i);
        f.type = DataSetInfo::typeOfMeta(record.field(i).metaType());
        if (const schema::Column *c = schema::tableColumn(t, f.name)) {
            f.name = c->name;
            DataSetInfo::takeColumnType(f, *c);
        }
        fields << f;
    }
    // Settings the window made by name (labels, formats, read-only) survive a re-query of the
    // same columns.
    const QList<FieldDef> &old = this->fields();
    for (FieldDef &f : fields) {
        for (const FieldDef &o : old) {
            if (o.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                f.label = o.label;
                f.displayFormat = o.displayFormat;
                f.visible = o.visible;
                f.readOnly = o.readOnly;
                f.displayText = o.displayText;
                break;
            }
        }
    }
    // The fields must be installed before the key and code columns are looked up by name, since
    // fieldIndex searches the new list.
    setFieldsInternal(fields);
    m_keyColumns.clear();
    for (const QString &k : m_table.keyColumns)
        m_keyColumns << fieldIndex(k);
    m_codeColumn = fieldIndex(m_table.codeColumn);
    // This runs after the old settings were copied, so a protected column or a generated key is
    // read-only whatever the window had set before.
    for (int c = 0; c < fields.size(); ++c) {
        if (isProtected(c) || (m_table.generatedKey && m_keyColumns.contains(c)))
            fieldRef(c).readOnly = true;
    }
}

bool EditorModel::load(const QString &sql, const QVariantList &values)
{
    // The query and values are stored before executing, so reload repeats even a query that
    // failed.
    m_sql = sql;
    m_values = values;
    m_error.clear();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    // Rows and queued deletes are cleared on failure too: a failed load leaves an empty model, and
    // rowsReloaded is sent only on success.
    beginResetModel();
    m_rows.clear();
    m_deleted.clear();
    if (!ok) {
        // In words; a connection that went away (the server stopped) leaves the statement no
        // error of its own, and Db says so.
        m_error = Db::errorText(q.lastError());
        endResetModel();
        return false;
    }
    setFieldsFromRecord(q.record());
    const QList<FieldDef> &defs = fields();
    const int n = int(defs.size());
    // Texts are kept whole: the widths are in characters, as the tables count them.
    QList<FieldDef> plain = defs;
    for (FieldDef &f : plain)
        f.size = 0;
    while (q.next()) {
        Row r;
        r.values.reserve(n);
        for (int c = 0; c < n; ++c)
            r.values << normalized(q.value(c), plain.at(c));
        // The copy as read is what markChanged compares against and what originalKey uses to find
        // the stored row.
        r.original = r.values;
        m_rows << std::move(r);
    }
    endResetModel();
    Q_EMIT rowsReloaded();
    return true;
}

bool EditorModel::reload()
{
    return load(m_sql, m_values);
}

void EditorModel::discardChanges()
{
    // Reloading also clears the queued deletes, since load empties them; the unsaved flag is left
    // as it is.
    reload();
}

int EditorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant EditorModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).values.size())
        return {};
    return m_rows.at(row).values.at(column);
}

QVariant EditorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= fields().size())
        return {};
    const bool boolean = field(index.column()).type == FieldType::Boolean;
    if (boolean) {
        // Yes/no columns show as check boxes.
        if (role == Qt::CheckStateRole)
            return value(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
        // The display text is blanked so a check box shows no "true"/"false" beside it.
        if (role == Qt::DisplayRole)
            return QVariant();
    }
    return DataSetModel::data(index, role);
}

Qt::ItemFlags EditorModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = DataSetModel::flags(index);
    // Yes/no cells are never opened in an editor; they toggle through the check box, which is
    // offered only when the column is not read-only.
    if (index.isValid() && field(index.column()).type == FieldType::Boolean) {
        f &= ~Qt::ItemIsEditable;
        if (!field(index.column()).readOnly)
            f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

bool EditorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    const int row = index.row();
    const int column = index.column();
    const FieldDef &f = field(column);
    if (f.readOnly)
        return false;
    QVariant v = value;
    // A check state becomes a plain bool; any role other than the check state of a yes/no column
    // or EditRole is refused.
    if (role == Qt::CheckStateRole && f.type == FieldType::Boolean)
        v = (value.toInt() == Qt::Checked);
    else if (role != Qt::EditRole)
        return false;

    // Rules are keyed by upper-case field name, so "Dj" finds a rule stored as "DJ".
    if (const auto rule = m_table.notNegative.constFind(f.name.toUpper());
        rule != m_table.notNegative.cend()) {
        const QString why = Money::signRefusal(v, Money::Sign::NotNegative, *rule);
        if (!why.isEmpty()) {
            ShowMsg(why, QStringLiteral("提示"), Prompt::Icon::Warning);
            return false;
        }
    }
    if (column == m_codeColumn) {
        const QString typed = v.toString().trimmed();
        // An empty code is ignored: the cell keeps the code it had.
        if (typed.isEmpty())
            return false;
        // An unchanged code returns false, so the row is not flagged as edited and no hook runs.
        // The comparison keeps case, so retyping "ab" as "AB" does go through.
        if (sameValue(typed, m_rows.at(row).values.at(column)))
            return false;
        if (m_hooks.acceptTypedCode && !m_hooks.acceptTypedCode(*this, row, typed))
            return false;
        v = typed;
    }
    // userEdited is set only on this path. save and postRow read it to choose between dropping a
    // row without a code and refusing it.
    if (!setValue(row, column, v))
        return false;
    m_rows[row].userEdited = true;
    if (m_hooks.afterUserEdit)
        m_hooks.afterUserEdit(*this, row, f.name);
    return true;
}

bool EditorModel::setValue(int row, const QString &field, const QVariant &value)
{
    return setValue(row, fieldIndex(field), value);
}

bool EditorModel::setValue(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= fields().size())
        return false;
    // The width is cleared for normalisation and applied here instead. For example, a 12-character
    // text in a 10-character column keeps its first 10 characters.
    FieldDef plain = field(column);
    plain.size = 0;
    QVariant v = normalized(value, plain);
    // A text longer than its column is cut at the column's width, as a cell editor with a
    // maximum length would take it.
    if (plain.type == FieldType::String && field(column).size > 0
        && v.metaType().id() == QMetaType::QString && v.toString().size() > field(column).size)
        v = v.toString().left(field(column).size);
    Row &r = m_rows[row];
    if (isProtected(column)) {
        // A protected column shows what the table holds (posted elsewhere); setting it from
        // code refreshes the display and is nothing to save.
        r.values[column] = v;
        // A stored row gets the same value as its original, so later comparisons never count it as
        // changed. A new row has no original to update. Neither the changed set nor afterAssign is
        // touched.
        if (!r.isNew)
            r.original[column] = v;
        Q_EMIT dataChanged(
            index(row, column), index(row, column), { Qt::DisplayRole, Qt::EditRole });
        return true;
    }
    // An unchanged value is a no-op, except for the code of a new row. There, assigning the same
    // code still marks it and runs afterCodeAssigned.
    if (sameValue(v, r.values.at(column)) && !(column == m_codeColumn && r.isNew))
        return true;
    r.values[column] = v;
    markChanged(row, column);
    Q_EMIT dataChanged(index(row, column), index(row, column),
        { Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole });
    afterAssign(row, column);
    return true;
}

void EditorModel::afterAssign(int row, int column)
{
    // m_inHook stops recursion when afterCodeAssigned itself sets the code column through
    // setValue.
    if (column != m_codeColumn || !m_hooks.afterCodeAssigned || m_inHook)
        return;
    m_inHook = true;
    m_hooks.afterCodeAssigned(*this, row);
    m_inHook = false;
}

void EditorModel::markChanged(int row, int column)
{
    Row &r = m_rows[row];
    // For a stored row, editing a cell back to its read value removes the column from the changed
    // set again. A new row has no original, so every assignment counts.
    if (!r.isNew) {
        if (sameValue(r.values.at(column), r.original.value(column)))
            r.changed.remove(column);
        else
            r.changed.insert(column);
    } else {
        r.changed.insert(column);
    }
    // The flag is set even when the edit only restored the original value.
    if (m_table.flagPolicy == EditorTable::FlagPolicy::OnEdits)
        setUnsaved(true);
}

void EditorModel::setUnsaved(bool unsaved)
{
    if (m_unsaved == unsaved)
        return;
    m_unsaved = unsaved;
    Q_EMIT unsavedChanged(unsaved);
}

int EditorModel::appendRow()
{
    if (m_hooks.beforeInsert && !m_hooks.beforeInsert(*this))
        return -1;
    // The row always goes at the end with every value invalid. initRow runs only after
    // endInsertRows, so its setValue calls refer to a row the views already have.
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    Row r;
    for (int c = 0; c < fields().size(); ++c)
        r.values << QVariant();
    r.isNew = true;
    m_rows << r;
    endInsertRows();
    if (m_table.flagPolicy == EditorTable::FlagPolicy::OnEdits)
        setUnsaved(true);
    if (m_hooks.initRow)
        m_hooks.initRow(*this, row);
    return row;
}

bool EditorModel::deleteRow(int row)
{
    m_error.clear();
    if (row < 0 || row >= m_rows.size())
        return false;
    if (m_hooks.beforeDelete && !m_hooks.beforeDelete(*this, row))
        return false;
    const Row &r = m_rows.at(row);
    // A new row was never stored, so it is only removed from memory. A stored row is deleted in
    // its own transaction in per-row mode, or its original key is queued in batch mode.
    if (!r.isNew) {
        if (m_table.saveMode == EditorTable::SaveMode::PerRow) {
            TransactionGuard tx(database());
            QString error;
            if (!writeDelete(database(), originalKey(r), &error) || !tx.commit()) {
                // The delete's own message, including a refuseDelete reason, is preferred over the
                // transaction's. On failure the row stays in the list.
                m_error = error.isEmpty() ? tx.lastError() : error;
                return false;
            }
        } else {
            m_deleted << originalKey(r);
        }
    }
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    if (m_table.flagPolicy == EditorTable::FlagPolicy::OnEdits)
        setUnsaved(true);
    return true;
}

QVariantList EditorModel::keyOf(int row) const
{
    QVariantList key;
    for (int c : m_keyColumns)
        key << value(row, c);
    return key;
}

QString EditorModel::codeOf(int row) const
{
    return value(row, m_codeColumn).toString();
}

int EditorModel::findCode(const QString &code) const
{
    // Without a code column nothing is found. Otherwise the first match in list order wins.
    if (m_codeColumn < 0)
        return -1;
    const QString k = codeKey(code);
    for (int i = 0; i < m_rows.size(); ++i) {
        if (codeKey(m_rows.at(i).values.at(m_codeColumn)) == k)
            return i;
    }
    return -1;
}

int EditorModel::findKey(const QVariantList &key) const
{
    if (key.size() != m_keyColumns.size())
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        bool all = true;
        // Each key value is compared case-folded as text. A key column missing from the query
        // never matches, and a key of the wrong length finds nothing.
        for (int k = 0; k < m_keyColumns.size() && all; ++k)
            all = m_keyColumns.at(k) >= 0
                && codeKey(m_rows.at(i).values.at(m_keyColumns.at(k))) == codeKey(key.at(k));
        if (all)
            return i;
    }
    return -1;
}

bool EditorModel::hasPendingChanges() const
{
    // Queued deletes, any new row (even one never filled in) and any changed column all count.
    if (!m_deleted.isEmpty())
        return true;
    for (const Row &r : m_rows) {
        if (r.isNew || !r.changed.isEmpty())
            return true;
    }
    return false;
}

bool EditorModel::isRowDirty(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    return m_rows.at(row).isNew || !m_rows.at(row).changed.isEmpty();
}

bool EditorModel::isRowNew(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).isNew;
}

bool EditorModel::isProtected(int column) const
{
    const QString &name = field(column).name;
    for (const QString &p : m_table.protectedColumns) {
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariantList EditorModel::originalKey(const Row &row) const
{
    QVariantList key;
    for (int c : m_keyColumns)
        key << (row.isNew ? row.values.value(c) : row.original.value(c));
    return key;
}

bool EditorModel::writePinyin(
    const QList<int> &which, const std::function<void(int)> &progress, QString *error)
{
    // Rows outside the list are skipped. The reload afterwards runs whether or not the write
    // succeeded, and it drops any pending changes.
    const int mc = fieldIndex(QStringLiteral("MC"));
    QList<Pinyin::KeyedName> rows;
    rows.reserve(which.size());
    for (int row : which) {
        if (row >= 0 && row < rowCount())
            rows.append({ keyOf(row), value(row, mc).toString() });
    }
    const bool ok = Pinyin::writeAbbrevs(
        database(), m_table.table, m_table.keyColumns, rows, progress, error);
    reload();
    return ok;
}

QVariant EditorModel::bindValue(int column, const QVariant &value) const
{
    const FieldDef &f = field(column);
    const Dialect d = Dialect::of(database());
    // An empty value is bound as a typed null of the field's kind, with dates and times going
    // through the database's dialect.
    if (value.isNull() || !value.isValid()) {
        switch (f.type) {
        case FieldType::Date:
            return d.dateValue(QDate());
        case FieldType::DateTime:
            return d.dateTimeValue(QDateTime());
        case FieldType::Integer:
        case FieldType::Boolean:
            return QVariant(QMetaType(QMetaType::Int));
        case FieldType::Float:
            return QVariant(QMetaType(QMetaType::Double));
        default:
            return QVariant(QMetaType(QMetaType::QString));
        }
    }
    switch (f.type) {
    case FieldType::Boolean:
        return value.toBool() ? 1 : 0;
    case FieldType::Date:
        return d.dateValue(value.toDate());
    case FieldType::DateTime:
        return d.dateTimeValue(value.toDateTime());
    case FieldType::Float: {
        // Stored at the column's scale with the program's rounding, as exact decimal text.
        const schema::Column *c = schema::tableColumn(m_table.table, f.name);
        // The scale is the schema column's size, or 2 when the schema does not know the column. A
        // value that does not parse as a decimal is bound as a null double.
        const int scale = c ? c->size : 2;
        bool ok = false;
        const Decimal dec = Decimal::fromVariant(value, &ok);
        if (!ok || !dec.isValid())
            return QVariant(QMetaType(QMetaType::Double));
        return Money::round(dec, scale).toString();
    }
    default:
        return value;
    }
}

bool EditorModel::writeDelete(
    QSqlDatabase db, const QVariantList &key, QString *error, bool *refused)
{
    // The hook runs against the same connection as the delete, inside its transaction. Its refusal
    // fills `error` and `refused`, and no DELETE is sent.
    if (m_hooks.refuseDelete) {
        const QString why = m_hooks.refuseDelete(db, key);
        if (!why.isEmpty()) {
            *error = why;
            if (refused)
                *refused = true;
            return false;
        }
    }
    // The key values are bound in keyColumns order, the same order originalKey builds them in.
    QStringList where;
    for (const QString &k : m_table.keyColumns)
        where << k + QStringLiteral(" = ?");
    return Db::exec(db,
        QStringLiteral("DELETE FROM %1 WHERE %2")
            .arg(m_table.table, where.join(QStringLiteral(" AND "))),
        key, error);
}

bool EditorModel::codeExistsElsewhere(QSqlDatabase db, const Row &row) const
{
    // A generated key or a missing code column means there is nothing to check. A failed count
    // query reads as "no duplicate".
    if (m_codeColumn < 0 || m_table.generatedKey)
        return false;
    // The count runs on the table's current contents. For a renamed stored row, its own stored row
    // still has the old code, so any hit is another row.
    QSqlQuery q = Db::query(db,
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
            .arg(m_table.table, field(m_codeColumn).name),
        { row.values.at(m_codeColumn) });
    return q.isActive() && q.next() && q.value(0).toInt() > 0;
}

bool EditorModel::writeRow(QSqlDatabase db, Row &row, QString *error, bool *duplicate)
{
    QStringList names;
    QVariantList values;
    for (int c = 0; c < fields().size(); ++c) {
        // Protected, calculated and generated-key columns are never written. A new row writes only
        // its non-empty values, leaving the rest to the table's defaults; a stored row writes only
        // its changed columns.
        if (isProtected(c) || field(c).calculated)
            continue;
        if (m_table.generatedKey && m_keyColumns.contains(c))
            continue;
        if (row.isNew) {
            const QVariant &v = row.values.at(c);
            if (v.isNull() || !v.isValid())
                continue;
        } else if (!row.changed.contains(c)) {
            continue;
        }
        names << field(c).name;
        values << bindValue(c, row.values.at(c));
    }
    QSqlQuery q(db);
    QString sql;
    if (row.isNew) {
        QStringList marks(names.size(), QStringLiteral("?"));
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(m_table.table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        // A new row with no values at all is inserted with the table's defaults.
        if (names.isEmpty())
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table.table);
        // With a generated key, the insert returns the new key columns, which are read back below.
        if (m_table.generatedKey)
            sql += QStringLiteral(" RETURNING ") + m_table.keyColumns.join(QLatin1Char(','));
    } else {
        // A stored row with nothing writable changed succeeds without any statement.
        if (names.isEmpty())
            return true;
        QStringList sets;
        for (const QString &n : names)
            sets << n + QStringLiteral(" = ?");
        QStringList where;
        for (const QString &k : m_table.keyColumns)
            where << k + QStringLiteral(" = ?");
        // The SET values come first and the original key after, matching the placeholders in
        // order.
        values += originalKey(row);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                  .arg(m_table.table, sets.join(QStringLiteral(", ")),
                      where.join(QStringLiteral(" AND ")));
    }
    // Both checks run before the statement, inside the same transaction, and report the failure as
    // a duplicate with no database error.
    if (row.isNew && !m_table.generatedKey && codeExistsElsewhere(db, row)) {
        *duplicate = true;
        return false;
    }
    if (!row.isNew && m_codeColumn >= 0 && row.changed.contains(m_codeColumn)
        && codeExistsElsewhere(db, row)) {
        *duplicate = true;
        return false;
    }
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) {
        // A code another PC took since the check above is a duplicate like any other.
        *duplicate = ErrorText::isDuplicateKey(q.lastError());
        *error = Db::errorText(q.lastError());
        return false;
    }
    // Another PC deleted the row (or changed its code) since the list was read: saying so
    // beats reporting a save that changed nothing.
    if (!row.isNew && q.numRowsAffected() == 0) {
        *error = QStringLiteral("“%1”已被删除或修改，请重新打开后再修改")
                     .arg(originalKey(row).value(0).toString());
        return false;
    }
    // The returned keys go into the row's values; writeInTransaction then copies them into its
    // original, so later updates find the row.
    if (row.isNew && m_table.generatedKey && q.next()) {
        for (int k = 0; k < m_keyColumns.size(); ++k) {
            if (m_keyColumns.at(k) >= 0)
                row.values[m_keyColumns.at(k)] = q.value(k);
        }
    }
    return true;
}

QString EditorModel::missingCodeText()
{
    return QStringLiteral("有编码为空的行，请输入编码后再保存");
}

QString EditorModel::duplicateInList() const
{
    // Empty codes are skipped. The second occurrence's text is returned, so "A1" followed by "a1"
    // gives "a1".
    if (m_codeColumn < 0 || m_table.generatedKey)
        return {};
    QSet<QString> seen;
    for (const Row &r : m_rows) {
        const QString k = codeKey(r.values.at(m_codeColumn));
        if (k.isEmpty())
            continue;
        if (seen.contains(k))
            return r.values.at(m_codeColumn).toString();
        seen.insert(k);
    }
    return {};
}

bool EditorModel::lacksCode(const Row &row) const
{
    // Only new rows are checked: a stored row with an empty code is not refused here.
    return m_table.codeRequired && row.isNew && m_codeColumn >= 0
        && row.values.at(m_codeColumn).toString().trimmed().isEmpty();
}

EditorSaveResult EditorModel::refused(const QString &reason, bool duplicate)
{
    EditorSaveResult result;
    result.ok = false;
    result.duplicateCode = duplicate;
    // Only the missing-code text counts as our own reason; lastError gets the duplicate message or
    // the reason.
    result.ownReason = reason == missingCodeText();
    result.error = reason;
    m_error = duplicate ? EditorMessages::duplicateCode() : reason;
    return result;
}

EditorSaveResult EditorModel::writeInTransaction(
    QList<Row> &rows, const QList<QVariantList> &deletes)
{
    QSqlDatabase db = database();
    TransactionGuard tx(db);
    QString error;
    bool duplicate = false;
    bool deleteRefused = false;
    // A transaction that could not start fails at once with its own error, and no statement is
    // sent.
    bool ok = tx.isActive();
    if (!ok)
        error = tx.lastError();
    for (int i = 0; ok && i < deletes.size(); ++i)
        ok = writeDelete(db, deletes.at(i), &error, &deleteRefused);
    // Changes before inserts: a code renamed away may be reused by a new row.
    for (int pass = 0; pass < 2 && ok; ++pass) {
        for (Row &r : rows) {
            if (!ok)
                break;
            // Pass 0 writes stored rows and pass 1 new rows; a stored row with no changed column
            // is skipped in both.
            if ((pass == 0) == r.isNew || (!r.isNew && r.changed.isEmpty()))
                continue;
            ok = writeRow(db, r, &error, &duplicate);
        }
    }
    if (ok && !tx.commit()) {
        ok = false;
        error = tx.lastError();
    }
    if (!ok) {
        tx.rollback();
        EditorSaveResult result = refused(error, duplicate);
        // A refuseDelete reason is shown alone, like our own reasons.
        result.ownReason = result.ownReason || deleteRefused;
        return result;
    }
    // Only reached after the commit. Every row passed in is marked clean, including rows that
    // needed no write.
    for (Row &r : rows) {
        r.original = r.values;
        r.changed.clear();
        r.isNew = false;
        r.userEdited = false;
    }
    return {};
}

EditorSaveResult EditorModel::save()
{
    m_error.clear();
    // With nothing pending, the save succeeds without opening a transaction.
    if (!hasPendingChanges())
        return {};

    // New rows never filled in are dropped; filled ones without a code are refused.
    QList<int> unfilled;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!lacksCode(m_rows.at(i)))
            continue;
        // One edited row without a code refuses the whole save before any unfilled row is dropped.
        if (m_rows.at(i).userEdited)
            return refused(missingCodeText());
        unfilled << i;
    }
    // Unfilled rows are removed from the highest index down, so the earlier indexes stay valid.
    // This removal is not undone if the write below fails.
    for (int k = int(unfilled.size()) - 1; k >= 0; --k) {
        beginRemoveRows({}, unfilled.at(k), unfilled.at(k));
        m_rows.removeAt(unfilled.at(k));
        endRemoveRows();
    }
    if (!duplicateInList().isEmpty())
        return refused(EditorMessages::duplicateCode(), true);

    // The rows are written into a copy, so a rollback leaves them exactly as they were.
    QList<Row> written = m_rows;
    const EditorSaveResult result = writeInTransaction(written, m_deleted);
    if (!result.ok)
        return result;
    // The written copy carries generated keys and clean flags. The whole range is reported changed
    // because new keys may have been filled in.
    m_rows = written;
    m_deleted.clear();
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, int(fields().size()) - 1));
    Q_EMIT saved();
    return result;
}

EditorSaveResult EditorModel::postRow(int row)
{
    m_error.clear();
    // A clean row and a new row never filled in both succeed without writing; only an edited row
    // without a code is refused.
    if (!isRowDirty(row))
        return {};
    if (lacksCode(m_rows.at(row))) {
        if (!m_rows.at(row).userEdited)
            return {}; // left for the user to fill in, or dropped by the save
        return refused(missingCodeText());
    }
    // Only the table is checked for a taken code here; duplicates within the list are checked by
    // save alone.
    QList<Row> one { m_rows.at(row) };
    const EditorSaveResult result = writeInTransaction(one, {});
    if (!result.ok)
        return result;
    // The written copy replaces the row, bringing in its generated key and clean state.
    m_rows[row] = one.first();
    Q_EMIT dataChanged(index(row, 0), index(row, int(fields().size()) - 1));
    return result;
}
