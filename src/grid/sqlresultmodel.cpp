#include "sqlresultmodel.h"

#include "database.h"
#include "schema.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// Runs a statement forward-only with its values bound; amounts come as numbers (`exact`:
// as the database's decimal text).
bool runStatement(QSqlQuery &q, const QString &sql, const QVariantList &values, bool exact = false)
{
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(exact ? QSql::HighPrecision : QSql::LowPrecisionDouble);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

} // namespace

SqlResultModel::SqlResultModel(QObject *parent)
    : DataSetModel(parent)
{
}

void SqlResultModel::declareField(const FieldDef &field)
{
    m_declared.insert(field.name.toLower(), field);
    const int c = fieldIndex(field.name);
    if (c >= 0) {
        FieldDef &f = fieldRef(c);
        const QString name = f.name;
        f = field;
        f.name = name;
        Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
    }
}

QList<FieldDef> SqlResultModel::fieldsFor(const QSqlRecord &record) const
{
    QList<FieldDef> out;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField qf = record.field(i);
        FieldDef f;
        f.name = qf.name();
        f.type = DataSetInfo::typeOfMeta(qf.metaType());
        bool fromSchema = false;
        for (const QString &t : m_sourceTables) {
            const schema::Table *table = schema::findTable(t);
            if (!table)
                continue;
            for (const schema::Column &c : table->columns) {
                if (c.name.compare(f.name, Qt::CaseInsensitive) != 0)
                    continue;
                DataSetInfo::takeColumnType(f, c);
                fromSchema = true;
                break;
            }
            if (fromSchema)
                break;
        }
        // Settings made on the previous result's field of that name stay; a declared type
        // other than plain text wins over what the driver reports.
        const FieldType detected = f.type;
        const int size = f.size;
        const int old = fieldIndex(f.name);
        const auto declared = m_declared.constFind(f.name.toLower());
        if (old >= 0) {
            const QString name = f.name;
            f = field(old);
            f.name = name;
        } else if (declared != m_declared.cend()) {
            const QString name = f.name;
            f = *declared;
            f.name = name;
        }
        f.type = (declared != m_declared.cend() && declared->type != FieldType::String)
            ? declared->type
            : detected;
        if (f.size == 0)
            f.size = size;
        out.append(f);
    }
    return out;
}

bool SqlResultModel::setQuery(const QString &sql, const QVariantList &values)
{
    return setQuery(Db::main(), sql, values);
}

bool SqlResultModel::setQuery(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    // Views may ask for more rows while the change is announced; they get them afterwards.
    m_resetting = true;
    m_query.finish();
    // Amounts are read as numbers; the footer sums them exactly from their decimal text.
    QSqlQuery query(db);
    if (!runStatement(query, sql, values)) {
        beginResetModel();
        m_rows.clear();
        m_query = QSqlQuery();
        m_open = false;
        m_error = query.lastError().text();
        m_db = db;
        m_sql = sql;
        m_values = values;
        forgetAggregates();
        endResetModel();
        m_resetting = false;
        return false;
    }
    const QList<FieldDef> newFields = fieldsFor(query.record());
    // The same columns again (a list's filter or category changed): only the rows are
    // replaced, so views keep their column widths and header instead of laying them out anew.
    const bool sameColumns = hasColumns(newFields);
    if (sameColumns) {
        if (!m_rows.isEmpty()) {
            beginRemoveRows({}, 0, int(m_rows.size()) - 1);
            m_rows.clear();
            m_open = false;
            forgetAggregates();
            endRemoveRows();
        }
    } else {
        beginResetModel();
        m_rows.clear();
    }
    m_query = std::move(query);
    m_error.clear();
    m_db = db;
    m_sql = sql;
    m_values = values;
    forgetAggregates();
    if (!sameColumns)
        setFieldsInternal(newFields);
    m_open = m_query.isSelect();
    QList<QList<QVariant>> rows = readRows(m_loadAll ? -1 : m_chunk);
    if (sameColumns) {
        appendRead(std::move(rows));
    } else {
        m_rows = std::move(rows);
        endResetModel();
    }
    m_resetting = false;
    return true;
}

bool SqlResultModel::hasColumns(const QList<FieldDef> &fields) const
{
    if (fields.size() != this->fields().size())
        return false;
    for (int c = 0; c < fields.size(); ++c) {
        const FieldDef &now = field(c);
        if (fields.at(c).name != now.name || fields.at(c).type != now.type
            || fields.at(c).size != now.size)
            return false;
    }
    return true;
}

void SqlResultModel::forgetAggregates()
{
    m_aggregatesRead = false;
    m_total = -1;
    m_sums.clear();
}

void SqlResultModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_query = QSqlQuery();
    // Holding no handle lets the connection be removed while the model lives on (a picker
    // created once and reused).
    m_db = QSqlDatabase();
    m_open = false;
    m_sql.clear();
    m_values.clear();
    forgetAggregates();
    endResetModel();
}

QList<QList<QVariant>> SqlResultModel::readRows(int max)
{
    QList<QList<QVariant>> out;
    const int n = int(fields().size());
    int read = 0;
    bool resumed = false;
    while (m_open && (max < 0 || read < max)) {
        if (!m_query.next()) {
            // Some drivers (PostgreSQL) drop a result still being read when the connection
            // runs another statement; the statement then runs again from the first row not
            // read yet. Once per call, so a real failure ends the result.
            if (m_query.lastError().isValid() && !resumed) {
                resumed = true;
                if (runAgainSkipping(m_rows.size() + out.size()))
                    continue;
            }
            m_open = false;
            m_query.finish();
            break;
        }
        QList<QVariant> row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(normalized(m_query.value(c), field(c)));
        out.append(std::move(row));
        ++read;
    }
    return out;
}

bool SqlResultModel::runAgainSkipping(qsizetype rows)
{
    m_query = QSqlQuery(m_db);
    const bool ok = runStatement(m_query, m_sql, m_values);
    if (!ok) {
        m_error = m_query.lastError().text();
        return false;
    }
    for (qsizetype i = 0; i < rows; ++i) {
        if (!m_query.next())
            return false;
    }
    return true;
}

void SqlResultModel::fetchAll()
{
    if (!m_open || m_resetting)
        return;
    appendRead(readRows(-1));
}

QVariant SqlResultModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size())
        return {};
    return m_rows.at(row).at(column);
}

int SqlResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

bool SqlResultModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_open && !m_resetting;
}

void SqlResultModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !m_open || m_resetting)
        return;
    appendRead(readRows(m_chunk));
}

void SqlResultModel::appendRead(QList<QList<QVariant>> rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
}

qint64 SqlResultModel::totalRowCount() const
{
    if (!m_open)
        return m_rows.size();
    readAggregates();
    return m_total;
}

QString SqlResultModel::columnSum(int column) const
{
    if (column < 0 || column >= fields().size())
        return QStringLiteral("0");
    readAggregates();
    const auto it = m_sums.constFind(column);
    if (it != m_sums.cend())
        return *it;
    // A column the aggregate could not take (text, or the query failed): the rows decide.
    DecimalSum sum;
    forEachRow([&](const QList<QVariant> &row) {
        sum.add(row.value(column));
        return true;
    });
    m_sums.insert(column, sum.text());
    return sum.text();
}

void SqlResultModel::readAggregates() const
{
    if (m_aggregatesRead)
        return;
    m_aggregatesRead = true;
    if (!m_open) {
        // Everything is in memory already.
        m_total = m_rows.size();
        for (int c = 0; c < fields().size(); ++c) {
            if (!DataSetInfo::isNumeric(field(c).type))
                continue;
            DecimalSum sum;
            for (const QList<QVariant> &row : m_rows)
                sum.add(row.value(c));
            m_sums.insert(c, sum.text());
        }
        return;
    }
    // The result's own column names, from the statement written in code, quoted by the
    // driver; a result with two columns of one name fails here and is summed row by row.
    QStringList parts { QStringLiteral("count(*)") };
    QList<int> columns;
    for (int c = 0; c < fields().size(); ++c) {
        if (!DataSetInfo::isNumeric(field(c).type))
            continue;
        parts << QStringLiteral("sum(t.%1)")
                     .arg(m_db.driver()->escapeIdentifier(field(c).name, QSqlDriver::FieldName));
        columns << c;
    }
    QSqlQuery q(m_db);
    // Sums come back as the database's decimal text, not as a rounded double.
    const QString sql = QStringLiteral("select %1 from (%2) t").arg(parts.join(u", "), m_sql);
    const bool ok = runStatement(q, sql, m_values, true) && q.next();
    if (!ok) {
        // Counted the slow way, by reading the rest of the statement again.
        qint64 n = 0;
        forEachRow([&n](const QList<QVariant> &) {
            ++n;
            return true;
        });
        m_total = n;
        return;
    }
    m_total = q.value(0).toLongLong();
    for (int i = 0; i < columns.size(); ++i) {
        DecimalSum sum;
        sum.add(q.value(i + 1));
        m_sums.insert(columns.at(i), sum.text());
    }
}

bool SqlResultModel::forEachRow(const std::function<bool(const QList<QVariant> &)> &row) const
{
    for (const QList<QVariant> &r : m_rows) {
        if (!row(r))
            return true;
    }
    if (!m_open)
        return true;
    // The rows not read yet, from a second run that skips the ones already in memory.
    QSqlQuery q(m_db);
    const bool ok = runStatement(q, m_sql, m_values);
    if (!ok) {
        m_error = q.lastError().text();
        return false;
    }
    const int n = int(fields().size());
    qsizetype skip = m_rows.size();
    QList<QVariant> values(n);
    while (q.next()) {
        if (skip > 0) {
            --skip;
            continue;
        }
        for (int c = 0; c < n; ++c)
            values[c] = normalized(q.value(c), field(c));
        if (!row(values))
            break;
    }
    return true;
}
