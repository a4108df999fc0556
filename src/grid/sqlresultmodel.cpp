#include "sqlresultmodel.h"

#include "database.h"
#include "dialect.h"
#include "listreader.h"
#include "querywait.h"
#include "schema.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

// Filtered rows read whole at once.
constexpr int wholeFilterRows = 5000;

// Whether typed text in the caseless form matches a column only in its caseless form too:
// where some other character folds to one of its characters (letters with a case, and the marks
// a fold may add). Digits, Chinese and punctuation match the column as it stands, which spares
// the database a function call per row.
bool foldingMatters(const QString &folded)
{
    for (const char32_t c : folded.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Letter_Lowercase:
        case QChar::Letter_Uppercase:
        case QChar::Letter_Titlecase:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            return true;
        default:
            break;
        }
        if (QChar::toLower(c) != c || QChar::toUpper(c) != c || QChar::toTitleCase(c) != c)
            return true;
    }
    return false;
}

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

SqlResultModel::~SqlResultModel()
{
    // A list that goes stops what it started: the figures on their way and its open result.
    forgetAggregates();
    closeResult();
}

void SqlResultModel::closeResult()
{
    m_query.finish();
    // A reader that ended (the database closed) took its results along.
    if (ListReader *reader = m_result != 0 ? ListReader::running() : nullptr)
        reader->close(m_result);
    m_result = 0;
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
        const int scale = f.scale;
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
        // A declared field keeps the places its column has.
        if (f.scale < 0)
            f.scale = scale;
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
    const QString oldSql = m_baseSql;
    const QVariantList oldValues = m_baseValues;
    m_baseSql = sql;
    m_baseValues = values;
    if (hasDatabaseView()) {
        QVariantList bound;
        const QString viewed = statement(true, &bound);
        if (runQuery(db, viewed, bound))
            return true;
        // The new statement lacks the field ordered or filtered by: shown as it comes.
        const QString order = std::exchange(m_orderField, QString());
        const QStringList filterFields = std::exchange(m_filterFields, QStringList());
        const QString filterText = std::exchange(m_filterText, QString());
        const QString pattern = std::exchange(m_likePattern, QString());
        if (runQuery(db, sql, values))
            return true;
        // Failed either way: everything stays as it was.
        m_orderField = order;
        m_filterFields = filterFields;
        m_filterText = filterText;
        m_likePattern = pattern;
        m_baseSql = oldSql;
        m_baseValues = oldValues;
        return false;
    }
    if (runQuery(db, sql, values))
        return true;
    m_baseSql = oldSql;
    m_baseValues = oldValues;
    return false;
}

bool SqlResultModel::openResult(
    QSqlDatabase db, const QString &sql, const QVariantList &values, Opened *out)
{
    if (!db.isOpen()) {
        // A server that went away and could not be reached again: never a failure without words.
        m_error = db.lastError().text().trimmed();
        if (m_error.isEmpty())
            m_error = QStringLiteral("connection not open");
        return false;
    }
    if (!ListReader::suits(db, sql)) {
        // Amounts are read as numbers; the footer sums them exactly from their decimal text.
        out->query = QSqlQuery(db);
        if (!runStatement(out->query, sql, values)) {
            m_error = out->query.lastError().text();
            return false;
        }
        out->record = out->query.record();
        return true;
    }
    out->onReader = true;
    ListReader &reader = ListReader::instance();
    const QScopedValueRollback busy(m_busy, true);
    std::shared_ptr<ListRead> read;
    if (!m_loadAll && filtersInDatabase()) {
        // A typed filter mostly leaves few rows: up to a few thousand are read whole in one
        // statement (which the server may share among its workers), and the footer then adds
        // them up in memory instead of reading them all a second time. More are read as the
        // list scrolls.
        read = reader.open(sql + QStringLiteral(" limit %1").arg(wholeFilterRows + 1), values, -1);
        QueryWait::wait(read);
        if (read->ok && read->rows.size() > wholeFilterRows)
            read.reset();
    }
    // Whole when the list reads everything at once: the server may then share the work among
    // its workers, which it never does for a cursor.
    if (!read) {
        read = reader.open(sql, values, m_loadAll ? -1 : m_chunk);
        QueryWait::wait(read);
    }
    if (!read->ok) {
        m_error = read->error;
        return false;
    }
    out->record = read->record;
    out->rows = std::move(read->rows);
    out->atEnd = read->atEnd;
    out->result = read->result;
    out->digest = read->digest;
    return true;
}

bool SqlResultModel::runQuery(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    if (m_busy) {
        // Asked again while a statement of its own is on its way (from a wait's event loop).
        m_error = QStringLiteral("the list is still reading");
        return false;
    }
    Opened next;
    if (!openResult(db, sql, values, &next))
        return false;
    takeResult(db, sql, values, std::move(next));
    return true;
}

void SqlResultModel::takeResult(
    QSqlDatabase db, const QString &sql, const QVariantList &values, Opened next)
{
    // Views may ask for more rows while the change is announced; they get them afterwards.
    m_resetting = true;
    closeResult();
    const QList<FieldDef> newFields = fieldsFor(next.record);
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
    ++m_resultNumber;
    m_cutShort = false;
    m_onReader = next.onReader;
    m_result = next.result;
    m_digest = next.digest;
    m_queryDigest.clear();
    m_query = std::move(next.query);
    m_error.clear();
    m_db = db;
    m_sql = sql;
    m_values = values;
    forgetAggregates();
    if (!sameColumns)
        setFieldsInternal(newFields);
    QList<QList<QVariant>> rows;
    if (m_onReader) {
        m_open = !next.atEnd;
        rows = normalizedRows(std::move(next.rows));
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
    m_aggregatesCancelled = false;
    m_aggregatesFailed = false;
    m_figuresError.clear();
    m_total = -1;
    m_sums.clear();
    if (const std::shared_ptr<ListRead> asked = std::exchange(m_aggregateRead, nullptr)) {
        if (ListReader *reader = ListReader::running())
            reader->cancel(asked);
    }
}

void SqlResultModel::clear()
{
    beginResetModel();
    m_rows.clear();
    closeResult();
    m_query = QSqlQuery();
    m_onReader = false;
    m_digest.clear();
    m_queryDigest.clear();
    ++m_resultNumber;
    // Holding no handle lets the connection be removed while the model lives on (a picker
    // created once and reused).
    m_db = QSqlDatabase();
    m_open = false;
    m_cutShort = false;
    m_sql.clear();
    m_values.clear();
    m_baseSql.clear();
    m_baseValues.clear();
    forgetAggregates();
    endResetModel();
}

QList<QList<QVariant>> SqlResultModel::readRows(int max)
{
    if (m_onReader) {
        if (!m_open)
            return {};
        const QScopedValueRollback busy(m_busy, true);
        ListReader &reader = ListReader::instance();
        // A read that stopped let its result go: the statement runs again and reads on after
        // the rows held, compared first like any list read on in a new run.
        const std::shared_ptr<ListRead> read = m_result != 0
            ? reader.fetch(m_result, max)
            : reader.open(m_sql, m_values, max, m_rows.size(), false, m_digest);
        QueryWait::wait(read);
        // A fetch cancelled before it ran leaves its result open: let go here.
        if (!read->ok && m_result != 0)
            reader.close(m_result);
        m_result = read->result;
        if (!read->ok) {
            // Cancelled or failed: the rows read stay and the rest is read another time (the
            // interrupted statement cannot go on). A failure stops the reading as the list
            // scrolls, so that a database that keeps failing is not asked again and again;
            // reading every row (fetchAll()) tries again.
            m_error = read->error;
            m_cutShort = !read->cancelled;
        } else if (read->atEnd) {
            m_open = false;
        }
        // A read answered before it ran has none: the rows held keep theirs.
        if (!read->digest.isEmpty())
            m_digest = read->digest;
        if (read->readAgain) {
            takeRowsReadAgain(normalizedRows(std::move(read->rows)));
            return {};
        }
        return normalizedRows(std::move(read->rows));
    }
    QList<QList<QVariant>> out;
    const int n = int(fields().size());
    int read = 0;
    bool resumed = false;
    RowDigest digest = m_queryDigest;
    while (m_open && (max < 0 || read < max)) {
        if (!m_query.next()) {
            // Some drivers (PostgreSQL) drop a result still being read when the connection
            // runs another statement; the statement then runs again and reads on after the
            // rows shown. Once per call, so a real failure ends the result.
            if (m_query.lastError().isValid() && !resumed) {
                resumed = true;
                if (runAgainAfterTheShownRows()) {
                    // Rows read since are read again after the rows shown.
                    out.clear();
                    read = 0;
                    digest = m_queryDigest;
                    continue;
                }
            }
            if (m_query.lastError().isValid()) {
                m_error = m_query.lastError().text();
                m_cutShort = true;
            }
            m_open = false;
            m_query.finish();
            break;
        }
        QList<QVariant> row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(m_query.value(c));
        digest.add(row);
        for (int c = 0; c < n; ++c)
            row[c] = normalized(row.at(c), field(c));
        out.append(std::move(row));
        ++read;
    }
    // The caller takes them all.
    m_queryDigest = digest;
    return out;
}

bool SqlResultModel::runAgainAfterTheShownRows()
{
    m_query = QSqlQuery(m_db);
    if (!runStatement(m_query, m_sql, m_values)) {
        m_error = m_query.lastError().text();
        return false;
    }
    const int n = int(fields().size());
    QList<QList<QVariant>> shown;
    RowDigest digest;
    while (shown.size() < m_rows.size() && m_query.next()) {
        QList<QVariant> row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row.append(m_query.value(c));
        digest.add(row);
        shown.append(std::move(row));
    }
    if (m_query.lastError().isValid())
        return false;
    if (digest.value() != m_queryDigest.value()) {
        m_queryDigest = digest;
        takeRowsReadAgain(normalizedRows(std::move(shown)));
    }
    return true;
}

void SqlResultModel::takeRowsReadAgain(QList<QList<QVariant>> rows)
{
    // Views that ask for more while they hear of the change get them afterwards.
    const bool resetting = std::exchange(m_resetting, true);
    if (!m_rows.isEmpty()) {
        beginRemoveRows({}, 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    }
    // The count and sums read before are another state of the data.
    ++m_resultNumber;
    forgetAggregates();
    if (!rows.isEmpty()) {
        beginInsertRows({}, 0, int(rows.size()) - 1);
        m_rows = std::move(rows);
        endInsertRows();
    }
    m_resetting = resetting;
    Q_EMIT listReadAgain();
}

bool SqlResultModel::fetchAll()
{
    if (m_open && !m_resetting && !m_busy) {
        m_cutShort = false;
        appendRead(readRows(-1));
    }
    return isFullyRead();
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
    return !parent.isValid() && m_open && !m_cutShort && !m_resetting && !m_busy;
}

void SqlResultModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // A scroll step that takes long (the rows of a rare filter match far apart) lets the window
    // paint, and after a moment offers to cancel, as a query does.
    QueryWait scope(nullptr);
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
    if (isFullyRead())
        return m_rows.size();
    readAggregates();
    return m_aggregatesRead ? m_total : -1;
}

QString SqlResultModel::columnSum(int column) const
{
    if (column < 0 || column >= fields().size())
        return QStringLiteral("0");
    readAggregates();
    if (const std::optional<QString> known = knownColumnSum(column))
        return *known;
    // Not known while its statement is on its way.
    if (m_busy)
        return QString();
    if (DataSetInfo::isNumeric(field(column).type)) {
        // A column the footer did not ask for: its own sum.
        runAggregate({ column });
        return knownColumnSum(column).value_or(QString());
    }
    // A column the aggregate does not take (text): the rows decide.
    DecimalSum sum;
    const bool read = forEachRow([&](const QList<QVariant> &row) {
        sum.add(row.value(column));
        return true;
    });
    if (!read)
        return QString();
    m_sums.insert(column, sum.text());
    return sum.text();
}

std::optional<qint64> SqlResultModel::knownRowCount() const
{
    if (isFullyRead())
        return m_rows.size();
    if (m_aggregatesRead && m_total >= 0)
        return m_total;
    if (figuresUnavailable())
        return -1;
    return std::nullopt;
}

std::optional<QString> SqlResultModel::knownColumnSum(int column) const
{
    if (column < 0 || column >= fields().size())
        return QStringLiteral("0");
    if (isFullyRead() && !m_aggregatesRead)
        readAggregates(); // in memory: no statement
    const auto it = m_sums.constFind(column);
    if (it != m_sums.cend())
        return *it;
    if (figuresUnavailable())
        return QString();
    if (!isFullyRead())
        return std::nullopt;
    DecimalSum sum;
    for (const QList<QVariant> &row : m_rows)
        sum.add(row.value(column));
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

QList<int> SqlResultModel::columnsToSum() const
{
    // Only the fields asked for: each sum over a year's lines costs as much as the count.
    QList<int> columns;
    for (int c = 0; c < fields().size(); ++c) {
        if (!DataSetInfo::isNumeric(field(c).type))
            continue;
        if (m_sumFieldsSet && !m_sumFields.contains(field(c).name, Qt::CaseInsensitive))
            continue;
        columns << c;
    }
    return columns;
}

void SqlResultModel::requestAggregates()
{
    if (aggregatesReady() || m_aggregateRead || m_busy)
        return;
    const QList<int> columns = columnsToSum();
    QVariantList values;
    const QString sql = aggregateStatement(columns, true, &values);
    if (!ListReader::suits(m_db, sql)) {
        // Read on the connection itself, after the paint that asked.
        const quint64 number = m_resultNumber;
        QTimer::singleShot(0, this, [this, number] {
            if (number == m_resultNumber)
                readAggregates();
        });
        return;
    }
    const std::shared_ptr<ListRead> read = ListReader::instance().addUp(sql, values);
    m_aggregateRead = read;
    m_aggregateColumns = columns;
    m_aggregateCounts = true;
    read->whenDone(this, [this, read] { takeRequestedFigures(read); });
}

void SqlResultModel::takeRequestedFigures(const std::shared_ptr<ListRead> &read)
{
    if (m_aggregateRead != read)
        return; // a new result came meanwhile, or the figures were read otherwise
    if (m_busy) {
        // In from inside a wait of the model's own (its rows may be read again to add up):
        // taken once that is back.
        QTimer::singleShot(20, this, [this, read] { takeRequestedFigures(read); });
        return;
    }
    m_aggregateRead.reset();
    const bool taken = takeAddedUp(*read, m_aggregateColumns, m_aggregateCounts);
    // Views that showed the footer without them paint it again.
    Q_EMIT aggregatesRead();
    if (!taken && m_aggregatesFailed)
        Q_EMIT figuresFailed();
}

bool SqlResultModel::takeAddedUp(
    const ListRead &read, const QList<int> &columns, bool withCount) const
{
    if (read.ok && !read.rows.isEmpty()) {
        takeAggregate(columns, withCount, read.rows.first());
        m_aggregatesRead = true;
        return true;
    }
    m_figuresError = read.error;
    if (read.cancelled) {
        m_aggregatesCancelled = true;
        return false;
    }
    // A statement that could not add the result up (two columns of one name) leaves it to the
    // rows; a connection that went away leaves nothing to read them from.
    if (!Db::isConnectionLost(read.error) && addUpRowByRow())
        return true;
    if (!m_aggregatesCancelled)
        m_aggregatesFailed = true;
    return false;
}

bool SqlResultModel::addUpRowByRow() const
{
    const QList<int> columns = columnsToSum();
    QHash<int, DecimalSum> sums;
    qint64 n = 0;
    // Long over a year: the window paints meanwhile and may cancel.
    QueryWait scope(nullptr);
    const bool read = forEachRow([&](const QList<QVariant> &row) {
        ++n;
        for (int c : columns)
            sums[c].add(row.value(c));
        return true;
    });
    if (!read) {
        m_figuresError = m_error;
        m_aggregatesCancelled = scope.cancelled();
        return false;
    }
    m_total = n;
    for (int c : columns)
        m_sums.insert(c, sumText(sums.value(c).text(), field(c)));
    m_aggregatesRead = true;
    return true;
}

void SqlResultModel::readAggregates() const
{
    if (m_aggregatesRead || figuresUnavailable())
        return;
    if (isFullyRead()) {
        // Everything is in memory already.
        m_aggregatesRead = true;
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
    // Asked from inside a wait of the model's own: known once that is back.
    if (m_busy)
        return;
    if (const std::shared_ptr<ListRead> asked = m_aggregateRead) {
        // Asked for already: waited for here.
        const quint64 number = m_resultNumber;
        {
            const QScopedValueRollback busy(m_busy, true);
            QueryWait::wait(asked);
        }
        if (number != m_resultNumber || m_aggregateRead != asked)
            return; // another result meanwhile, or taken by the answer's own call
        m_aggregateRead.reset();
        takeAddedUp(*asked, m_aggregateColumns, m_aggregateCounts);
    } else {
        runAggregate(columnsToSum());
    }
    // Views that showed the footer without them paint it again, after this call.
    QMetaObject::invokeMethod(
        const_cast<SqlResultModel *>(this), &SqlResultModel::aggregatesRead, Qt::QueuedConnection);
}

QString SqlResultModel::aggregateStatement(
    const QList<int> &columns, bool withCount, QVariantList *values) const
{
    // The result's own column names, from the statement written in code, quoted by the
    // driver; a result with two columns of one name fails here and is summed row by row.
    QStringList parts;
    if (withCount)
        parts << QStringLiteral("count(*)");
    for (int c : columns) {
        parts << QStringLiteral("sum(t.%1)")
                     .arg(m_db.driver()->escapeIdentifier(field(c).name, QSqlDriver::FieldName));
    }
    if (parts.isEmpty())
        return {};
    // Without the statement's order: sorting rows only to add them up costs most of the time.
    const QString inner = statement(false, values);
    // Sums come back as the database's decimal text, not as a rounded double.
    return QStringLiteral("select %1 from (%2) t").arg(parts.join(u", "), inner);
}

void SqlResultModel::takeAggregate(
    const QList<int> &columns, bool withCount, const QList<QVariant> &row) const
{
    int i = 0;
    if (withCount)
        m_total = row.value(i++).toLongLong();
    for (int c : columns)
        m_sums.insert(c, sumText(row.value(i++), field(c)));
}

bool SqlResultModel::runAggregate(const QList<int> &columns) const
{
    // The count comes with the first aggregate only.
    const bool withCount = m_total < 0;
    QVariantList values;
    const QString sql = aggregateStatement(columns, withCount, &values);
    if (sql.isEmpty()) {
        m_aggregatesRead = true;
        return true;
    }
    if (ListReader::suits(m_db, sql)) {
        const std::shared_ptr<ListRead> read = ListReader::instance().addUp(sql, values);
        {
            const QScopedValueRollback busy(m_busy, true);
            QueryWait::wait(read);
        }
        return takeAddedUp(*read, columns, withCount);
    }
    QSqlQuery q(m_db);
    ListRead answer;
    answer.ok = runStatement(q, sql, values, true) && q.next();
    if (answer.ok) {
        QList<QVariant> row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        answer.rows << row;
    } else {
        answer.error = q.lastError().text();
    }
    return takeAddedUp(answer, columns, withCount);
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
            const bool fold = foldingMatters(m_likePattern);
            for (const QString &f : m_filterFields) {
                any << QStringLiteral("%1 like ? escape '\\'")
                           .arg(fold ? d.caselessText(quoted(f)) : d.asText(quoted(f)));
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
    const bool aggregatesRead = m_aggregatesRead && !isFullyRead();
    const qint64 total = m_total;
    const QHash<int, QString> sums = m_sums;
    if (rerun()) {
        if (aggregatesRead && !isFullyRead()) {
            m_aggregatesRead = true;
            m_total = total;
            m_sums = sums;
        }
        return true;
    }
    // The rows stay in the order they had.
    m_orderField = oldField;
    m_order = oldOrder;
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
    // Matched in the caseless form, as rows in memory are (the column's side in the statement).
    const QString pattern = present.isEmpty() ? QString() : likePattern(caselessText(text));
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
    // The rows stay filtered as they were.
    m_filterFields = oldFields;
    m_filterText = oldText;
    m_likePattern = oldPattern;
    return false;
}

bool SqlResultModel::forEachRow(const std::function<bool(const QList<QVariant> &)> &row) const
{
    if (isFullyRead()) {
        for (const QList<QVariant> &r : m_rows) {
            if (!row(r))
                return true;
        }
        return true;
    }
    // The rows not read yet come from a second run of the statement. It reads the rows held
    // again first and compares them: where they changed (rows added or removed before them
    // since), the whole result comes from that run, never the rows held with a shifted rest.
    if (m_onReader) {
        if (m_busy) {
            m_error = QStringLiteral("the list is still reading");
            return false;
        }
        ListReader &reader = ListReader::instance();
        std::shared_ptr<ListRead> slice
            = reader.open(m_sql, m_values, 2000, m_rows.size(), false, m_digest);
        bool first = true;
        for (;;) {
            {
                const QScopedValueRollback busy(m_busy, true);
                QueryWait::wait(slice);
            }
            if (!slice->ok) {
                m_error = slice->error;
                return false;
            }
            if (std::exchange(first, false) && !slice->readAgain) {
                for (const QList<QVariant> &r : m_rows) {
                    if (!row(r)) {
                        reader.close(slice->result);
                        return true;
                    }
                }
            }
            for (const QList<QVariant> &r : normalizedRows(std::move(slice->rows))) {
                if (!row(r)) {
                    reader.close(slice->result);
                    return true;
                }
            }
            if (slice->atEnd)
                return true;
            slice = reader.fetch(slice->result, 2000);
        }
    }
    QSqlQuery q(m_db);
    const bool ok = runStatement(q, m_sql, m_values);
    if (!ok) {
        m_error = q.lastError().text();
        return false;
    }
    const int n = int(fields().size());
    QList<QVariant> values(n);
    QList<QList<QVariant>> again;
    RowDigest digest;
    while (again.size() < m_rows.size() && q.next()) {
        for (int c = 0; c < n; ++c)
            values[c] = q.value(c);
        digest.add(values);
        again.append(values);
    }
    if (q.lastError().isValid()) {
        m_error = q.lastError().text();
        return false;
    }
    const bool same = digest.value() == m_queryDigest.value();
    for (const QList<QVariant> &r : same ? m_rows : normalizedRows(std::move(again))) {
        if (!row(r))
            return true;
    }
    while (q.next()) {
        for (int c = 0; c < n; ++c)
            values[c] = normalized(q.value(c), field(c));
        if (!row(values))
            break;
    }
    return true;
}
