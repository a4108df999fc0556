#include "sqlresultmodel.h"

#include "database.h"
#include "dialect.h"
#include "schema.h"
#include "servercursor.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// Filtered rows a server reads whole.
constexpr int wholeFilterRows = 5000;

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

SqlResultModel::~SqlResultModel() = default;

void SqlResultModel::closeResult()
{
    m_query.finish();
    m_cursor.reset();
}

QList<QList<QVariant>> SqlResultModel::normalizedRows(QList<QList<QVariant>> rows) const
{
    const int n = int(fields().size());
    for (QList<QVariant> &row : rows) {
        for (int c = 0; c < n && c < row.size(); ++c)
            row[c] = normalized(row.at(c), field(c));
    }
    return rows;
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
    m_baseSql = sql;
    m_baseValues = values;
    if (hasDatabaseView()) {
        QVariantList bound;
        const QString viewed = statement(true, &bound);
        if (runQuery(db, viewed, bound))
            return true;
        // The new statement lacks the field ordered or filtered by: shown as it comes.
        m_orderField.clear();
        m_filterFields.clear();
        m_filterText.clear();
        m_likePattern.clear();
    }
    return runQuery(db, sql, values);
}

bool SqlResultModel::startOnServer(QSqlDatabase db, const QString &sql, const QVariantList &values,
    std::unique_ptr<ServerCursor> *cursor, QSqlRecord *record, QList<QList<QVariant>> *rows,
    bool *complete, QString *error) const
{
    if (m_loadAll) {
        // Read whole: the server may then share the work among its workers, which it never
        // does for a cursor.
        *complete = true;
        return ServerCursor::readAll(db, sql, values, rows, error, false, record);
    }
    // A typed filter mostly leaves few rows: up to a few thousand are read whole, which the
    // server may share among its workers, and the footer then adds them up in memory. More go
    // through a cursor.
    if (filtersInDatabase()) {
        if (!ServerCursor::readAll(db, sql + QStringLiteral(" limit %1").arg(wholeFilterRows + 1),
                values, rows, error, false, record))
            return false;
        *complete = rows->size() <= wholeFilterRows;
        if (*complete)
            return true;
        rows->clear();
        *record = QSqlRecord();
    }
    *cursor = std::make_unique<ServerCursor>();
    const bool ok = (*cursor)->open(db, sql, values) && (*cursor)->fetch(m_chunk, rows, complete);
    if (!ok)
        *error = (*cursor)->error();
    *record = (*cursor)->record();
    return ok;
}

bool SqlResultModel::runQuery(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    // Views may ask for more rows while the change is announced; they get them afterwards.
    m_resetting = true;
    closeResult();
    // Amounts are read as numbers; the footer sums them exactly from their decimal text.
    QSqlQuery query(db);
    std::unique_ptr<ServerCursor> cursor;
    QSqlRecord record;
    QList<QList<QVariant>> firstRows;
    bool firstAtEnd = false;
    bool ok = false;
    QString serverError;
    if (ServerCursor::suits(db, sql))
        ok = startOnServer(db, sql, values, &cursor, &record, &firstRows, &firstAtEnd, &serverError);
    else
        ok = runStatement(query, sql, values);
    if (!ok) {
        beginResetModel();
        m_rows.clear();
        m_query = QSqlQuery();
        m_open = false;
        m_error = !serverError.isEmpty() ? serverError : query.lastError().text();
        m_db = db;
        m_sql = sql;
        m_values = values;
        forgetAggregates();
        endResetModel();
        m_resetting = false;
        return false;
    }
    if (record.isEmpty())
        record = query.record();
    const QList<FieldDef> newFields = fieldsFor(record);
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
    m_cursor = std::move(cursor);
    m_error.clear();
    m_db = db;
    m_sql = sql;
    m_values = values;
    forgetAggregates();
    if (!sameColumns)
        setFieldsInternal(newFields);
    QList<QList<QVariant>> rows;
    if (m_cursor || firstAtEnd) {
        m_open = !firstAtEnd;
        if (!m_open)
            m_cursor.reset();
        rows = normalizedRows(std::move(firstRows));
    } else {
        m_open = m_query.isSelect();
        rows = readRows(m_loadAll ? -1 : m_chunk);
    }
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
    m_cursor.reset();
    // Holding no handle lets the connection be removed while the model lives on (a picker
    // created once and reused).
    m_db = QSqlDatabase();
    m_open = false;
    m_sql.clear();
    m_values.clear();
    m_baseSql.clear();
    m_baseValues.clear();
    forgetAggregates();
    endResetModel();
}

QList<QList<QVariant>> SqlResultModel::readRows(int max)
{
    if (m_cursor) {
        QList<QList<QVariant>> got;
        bool atEnd = false;
        if (!m_cursor->fetch(max, &got, &atEnd)) {
            // Cancelled or failed: the rows read stay, the rest is not read.
            m_error = m_cursor->error();
            atEnd = true;
        }
        if (atEnd) {
            m_open = false;
            m_cursor.reset();
        }
        return normalizedRows(std::move(got));
    }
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
    // A view that asks for more while it hears of these rows gets them afterwards.
    const bool resetting = m_resetting;
    m_resetting = true;
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.append(std::move(rows));
    endInsertRows();
    m_resetting = resetting;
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
    auto it = m_sums.constFind(column);
    if (it == m_sums.cend() && m_open && DataSetInfo::isNumeric(field(column).type)) {
        // A column the footer did not ask for: its own sum.
        runAggregate({ column });
        it = m_sums.constFind(column);
    }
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

void SqlResultModel::setSumFields(const QStringList &names)
{
    m_sumFields = names;
    m_sumFieldsSet = true;
}

namespace {

// A sum as the column keeps it: REAL sums carry binary noise (0.479996 for .48) that the
// column's scale takes off; the server's NUMERIC sums are exact already.
QString sumText(const QVariant &value, const FieldDef &field)
{
    DecimalSum sum;
    sum.add(value);
    int scale = field.scale;
    if (scale < 0)
        scale = DisplayFormat::decimalsOf(field.displayFormat);
    if (scale < 0 || sum.count() == 0)
        return sum.text();
    return sum.value().rounded(scale, Decimal::Rounding::HalfAwayFromZero).toString();
}

} // namespace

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
    // Only the fields asked for: each sum over a year's lines costs as much as the count.
    QList<int> columns;
    for (int c = 0; c < fields().size(); ++c) {
        if (!DataSetInfo::isNumeric(field(c).type))
            continue;
        if (m_sumFieldsSet && !m_sumFields.contains(field(c).name, Qt::CaseInsensitive))
            continue;
        columns << c;
    }
    if (runAggregate(columns))
        return;
    // Counted the slow way, by reading the rest of the statement again.
    qint64 n = 0;
    forEachRow([&n](const QList<QVariant> &) {
        ++n;
        return true;
    });
    m_total = n;
}

bool SqlResultModel::runAggregate(const QList<int> &columns) const
{
    // The result's own column names, from the statement written in code, quoted by the
    // driver; a result with two columns of one name fails here and is summed row by row.
    // The count comes with the first aggregate only.
    const bool withCount = m_total < 0;
    QStringList parts;
    if (withCount)
        parts << QStringLiteral("count(*)");
    for (int c : columns) {
        parts << QStringLiteral("sum(t.%1)")
                     .arg(m_db.driver()->escapeIdentifier(field(c).name, QSqlDriver::FieldName));
    }
    if (parts.isEmpty())
        return true;
    QVariantList values;
    // Without the statement's order: sorting rows only to add them up costs most of the time.
    const QString inner = statement(false, &values);
    // Sums come back as the database's decimal text, not as a rounded double.
    const QString sql = QStringLiteral("select %1 from (%2) t").arg(parts.join(u", "), inner);
    QList<QVariant> row;
    if (ServerCursor::suits(m_db, sql)) {
        // Beside the open result, not instead of it.
        QList<QList<QVariant>> rows;
        if (!ServerCursor::readAll(m_db, sql, values, &rows, &m_error, true) || rows.isEmpty())
            return false;
        row = rows.first();
    } else {
        QSqlQuery q(m_db);
        if (!runStatement(q, sql, values, true) || !q.next())
            return false;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
    }
    int i = 0;
    if (withCount)
        m_total = row.value(i++).toLongLong();
    for (int c : columns)
        m_sums.insert(c, sumText(row.value(i++), field(c)));
    return true;
}

QString SqlResultModel::withoutOrderBy(const QString &sql, bool *stripped)
{
    if (stripped)
        *stripped = false;
    // Trailing blanks and semicolons go in any case: the statement is wrapped.
    qsizetype end = sql.size();
    while (end > 0 && (sql.at(end - 1).isSpace() || sql.at(end - 1) == QLatin1Char(';')))
        --end;
    const QString text = sql.left(end);
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    auto wordAt = [&](qsizetype i, QLatin1StringView word) {
        if (i + word.size() > text.size()
            || QStringView(text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const bool startOk = i == 0 || !isWordChar(text.at(i - 1));
        const qsizetype after = i + word.size();
        return startOk && (after >= text.size() || !isWordChar(text.at(after)));
    };
    // Top-level words only: not inside brackets, quotes or comments.
    qsizetype orderAt = -1;
    bool tailAfterOrder = false;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(c, i + 1);
            if (close < 0)
                return text; // unbalanced: left as it is
            i = close;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('-')) {
            const qsizetype nl = text.indexOf(QLatin1Char('\n'), i);
            if (nl < 0)
                break;
            i = nl;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('*')) {
            const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0)
                return text;
            i = close + 1;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char(')')) {
            --depth;
            continue;
        }
        if (depth != 0 || !c.isLetter())
            continue;
        if (wordAt(i, QLatin1StringView("order"))) {
            qsizetype j = i + 5;
            while (j < text.size() && text.at(j).isSpace())
                ++j;
            if (wordAt(j, QLatin1StringView("by"))) {
                orderAt = i;
                tailAfterOrder = false;
            }
        } else if (orderAt >= 0
            && (wordAt(i, QLatin1StringView("limit")) || wordAt(i, QLatin1StringView("offset"))
                || wordAt(i, QLatin1StringView("fetch")) || wordAt(i, QLatin1StringView("for"))
                || wordAt(i, QLatin1StringView("union")) || wordAt(i, QLatin1StringView("except"))
                || wordAt(i, QLatin1StringView("intersect")))) {
            tailAfterOrder = true;
        }
        while (i + 1 < text.size() && isWordChar(text.at(i + 1)))
            ++i;
    }
    if (orderAt < 0 || tailAfterOrder)
        return text;
    if (stripped)
        *stripped = true;
    return text.left(orderAt).trimmed();
}

QString SqlResultModel::likePattern(const QString &typed)
{
    // The pieces between wildcards, each matched as it stands.
    QStringList pieces;
    QString piece;
    const QString text = typed + QLatin1Char('%');
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('*')) {
            if (!piece.isEmpty())
                pieces << piece;
            piece.clear();
            continue;
        }
        if (c == QLatin1Char('\\') || c == QLatin1Char('_'))
            piece += QLatin1Char('\\');
        piece += c;
    }
    if (pieces.isEmpty())
        return {};
    return QLatin1Char('%') + pieces.join(QLatin1Char('%')) + QLatin1Char('%');
}

QString SqlResultModel::statement(bool ordered, QVariantList *values) const
{
    const bool sorting = ordered && !m_orderField.isEmpty();
    const bool filtering = !m_likePattern.isEmpty();
    *values = m_baseValues;
    if (!sorting && !filtering)
        return ordered ? m_baseSql : withoutOrderBy(m_baseSql);
    // Filtered only: the statement keeps its own order inside.
    const QString inner = sorting || !ordered ? withoutOrderBy(m_baseSql) : m_baseSql;
    QString sql = QStringLiteral("select * from (%1) t").arg(inner);
    QSqlDriver *driver = m_db.driver();
    auto quoted = [driver](const QString &name) -> QString {
        return QStringLiteral("t.") + driver->escapeIdentifier(name, QSqlDriver::FieldName);
    };
    if (filtering) {
        const Dialect d = Dialect::of(m_db);
        QStringList any;
        if (m_likePattern.contains(QChar(0))) {
            // No stored text holds a NUL (the server refuses one): nothing matches.
            any << QStringLiteral("1 = 0");
        } else {
            for (const QString &f : m_filterFields) {
                any << QStringLiteral("%1 %2 ? escape '\\'")
                           .arg(d.asText(quoted(f)), d.likeOp());
                *values << m_likePattern;
            }
        }
        sql += QStringLiteral(" where ") + any.join(QStringLiteral(" or "));
    }
    if (sorting) {
        // Empty values first going up, as the grid sorts rows it holds.
        sql += QStringLiteral(" order by %1 %2")
                   .arg(quoted(m_orderField),
                       m_order == Qt::AscendingOrder ? QStringLiteral("asc nulls first")
                                                     : QStringLiteral("desc nulls last"));
    }
    return sql;
}

bool SqlResultModel::rerun()
{
    QVariantList values;
    const QString sql = statement(true, &values);
    return runQuery(m_db, sql, values);
}

bool SqlResultModel::setOrder(const QString &field, Qt::SortOrder order)
{
    if (field.compare(m_orderField, Qt::CaseInsensitive) == 0 && (field.isEmpty() || order == m_order))
        return true;
    if (!field.isEmpty() && fieldIndex(field) < 0) {
        m_error = QStringLiteral("no field %1").arg(field);
        return false;
    }
    const QString oldField = m_orderField;
    const Qt::SortOrder oldOrder = m_order;
    m_orderField = field.isEmpty() ? QString() : this->field(fieldIndex(field)).name;
    m_order = order;
    // The order changes no count or sum: those read stay.
    const bool aggregatesRead = m_aggregatesRead && m_open;
    const qint64 total = m_total;
    const QHash<int, QString> sums = m_sums;
    if (rerun()) {
        if (aggregatesRead && m_open) {
            m_aggregatesRead = true;
            m_total = total;
            m_sums = sums;
        }
        return true;
    }
    const QString error = m_error;
    m_orderField = oldField;
    m_order = oldOrder;
    rerun();
    m_error = error;
    return false;
}

bool SqlResultModel::setRowFilter(const QStringList &fields, const QString &text)
{
    QStringList present;
    for (const QString &f : fields) {
        const int c = fieldIndex(f);
        if (c >= 0)
            present << field(c).name;
    }
    const QString pattern = present.isEmpty() ? QString() : likePattern(text);
    if (pattern == m_likePattern && (present == m_filterFields || pattern.isEmpty())) {
        m_filterText = text;
        return true;
    }
    const QStringList oldFields = m_filterFields;
    const QString oldText = m_filterText;
    const QString oldPattern = m_likePattern;
    m_filterFields = present;
    m_filterText = text;
    m_likePattern = pattern;
    if (rerun())
        return true;
    const QString error = m_error;
    m_filterFields = oldFields;
    m_filterText = oldText;
    m_likePattern = oldPattern;
    rerun();
    m_error = error;
    return false;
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
    if (ServerCursor::suits(m_db, m_sql)) {
        ServerCursor rest;
        if (!rest.open(m_db, m_sql, m_values) || !rest.skip(m_rows.size())) {
            m_error = rest.error();
            return false;
        }
        bool atEnd = false;
        while (!atEnd) {
            QList<QList<QVariant>> slice;
            if (!rest.fetch(2000, &slice, &atEnd)) {
                m_error = rest.error();
                return false;
            }
            for (const QList<QVariant> &r : normalizedRows(std::move(slice))) {
                if (!row(r))
                    return true;
            }
        }
        return true;
    }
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
