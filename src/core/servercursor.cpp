#include "servercursor.h"

#include "dialect.h"
#include "errortext.h"
#include "listreader.h"
#include "pgclient.h"
#include "statementstop.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>

#include <QElapsedTimer>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// Generations of list transactions, never given twice, also across connections made again.
// Each thread keeps its own list connections (the list reader's thread, listreader.h, and the
// window's thread where a caller reads through a cursor itself).
thread_local quint64 g_generation = 0;

// A cancel request on its way to the server, sent from a thread of its own.
struct CancelRequest
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false; // the server has taken it (or refused it)
};

// The list connection of one main connection and the transaction its cursors live in.
struct ListConnection {
    QString name;
    quint64 generation = ++g_generation; // new whenever the transaction ends: its cursors are gone
    int cursors = 0;        // cursors declared in the open transaction
    bool inTransaction = false;
    bool busy = false;      // a statement is on its way
    // The cancel sent for a statement of this connection, until the server has taken it: a
    // statement sent before then could be the one it cancels.
    std::shared_ptr<CancelRequest> cancelling;
};

// By the main connection's name, per thread. A map keeps each entry in place while others are
// added.
std::map<QString, ListConnection> &lists()
{
    thread_local std::map<QString, ListConnection> all;
    return all;
}

thread_local quint64 g_cursorNumber = 0;

// Rows come in slices of this size when all of them are asked for.
constexpr int wholeSlice = 2000;

QString resultError(const PGresult *r, pg_conn *c)
{
    const char *text = r ? pq().PQresultErrorMessage(r) : nullptr;
    if (!text || !*text)
        text = pq().PQerrorMessage(c);
    return QString::fromUtf8(text).trimmed();
}

// A statement that the server has not given up this long after it was cancelled has its
// connection dropped: a backend that is stopped or swamped keeps no one waiting.
constexpr qint64 cancelDeadlineMs = 1000;

const char cancelledText[] = "canceling statement due to user request";

// A connection whose server does not answer: closed from this side at once. The server's end
// notices when it next reads.
void dropConnection(pg_conn *c)
{
    ::shutdown(pq().PQsocket(c), SHUT_RDWR);
    pq().PQconsumeInput(c); // the client library marks the connection broken
}

// The cancel goes to the server on a connection of its own, which waits for the server as
// well: it is sent from a thread of its own, so that a server that does not answer (its main
// process stopped, the network gone) holds nothing up. The thread owns what it uses: it may
// still wait for the server when the program ends.
void sendCancel(ListConnection &list, pg_conn *c)
{
    PGcancel *cancel = pq().PQgetCancel(c);
    if (!cancel)
        return;
    auto request = std::make_shared<CancelRequest>();
    list.cancelling = request;
    std::thread([cancel, request] {
        char why[256];
        pq().PQcancel(cancel, why, int(sizeof why));
        pq().PQfreeCancel(cancel);
        {
            std::lock_guard<std::mutex> lock(request->mutex);
            request->done = true;
        }
        request->answered.notify_all();
    }).detach();
}

enum class Settled {
    Yes, // no cancel of an earlier statement is on its way
    Stopped, // a stop of the caller's came first
    Dropped // the server did not take the cancel in time: the connection was dropped
};

// Before a statement goes out on `c`: a cancel sent for an earlier statement may reach the
// server late, after that statement was done, and would then cancel whatever runs next. The
// server has taken it once the request is answered (it ignores a cancel that finds the
// connection idle), so the next statement waits for that, about as long as a cancelled
// statement is waited for; a connection whose server does not take it by then is dropped.
// A stop of the caller's (`stop`) ends the wait at once.
Settled settleCancel(ListConnection &list, pg_conn *c, StatementStop *stop)
{
    const std::shared_ptr<CancelRequest> request = list.cancelling;
    if (!request)
        return Settled::Yes;
    // Nothing goes out on a connection that is gone: the cancel no longer matters.
    if (!c || pq().PQstatus(c) != CONNECTION_OK) {
        list.cancelling.reset();
        return Settled::Yes;
    }
    QElapsedTimer waited;
    waited.start();
    std::unique_lock<std::mutex> lock(request->mutex);
    while (!request->done) {
        if (stop && stop->requested())
            return Settled::Stopped;
        if (waited.elapsed() >= cancelDeadlineMs) {
            lock.unlock();
            list.cancelling.reset();
            dropConnection(c);
            return Settled::Dropped;
        }
        request->answered.wait_for(lock, std::chrono::milliseconds(50));
    }
    lock.unlock();
    list.cancelling.reset();
    return Settled::Yes;
}

// How a statement takes a stop (statementstop.h) asked for by another thread.
enum class Stop {
    // Fails before it starts, and is cancelled on the server while it runs.
    Cancels,
    // Ends a transaction or lets a cursor go: runs whatever was asked, cancels nothing.
    Finishes
};

// Runs one statement and waits for the server. A stop asked for by another thread makes it
// end as `how` says; when the server has not answered a second after the stop, the connection
// is dropped and the statement fails as a lost connection. The result is the caller's to clear.
PGresult *runStatement(ListConnection &list, pg_conn *c, const QByteArray &sql,
    const QVariantList &values, QString *error, Stop how = Stop::Cancels)
{
    StatementStop *stop = StatementStop::current();
    StatementStop *cancels = how == Stop::Cancels ? stop : nullptr;
    if (cancels && cancels->requested()) {
        *error = QString::fromLatin1(cancelledText);
        return nullptr;
    }
    switch (settleCancel(list, c, cancels)) {
    case Settled::Yes:
        break;
    case Settled::Stopped:
        *error = QString::fromLatin1(cancelledText);
        return nullptr;
    case Settled::Dropped:
        *error = QStringLiteral("connection to server was lost: the server did not take the "
                                "cancel of the statement before");
        return nullptr;
    }
    std::vector<QByteArray> texts(static_cast<size_t>(values.size()));
    std::vector<const char *> params(static_cast<size_t>(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        if (v.isNull() || !v.isValid())
            continue;
        texts[size_t(i)] = pgParameterText(v);
        // The client passes text up to its first NUL: a longer text would be cut silently.
        if (texts[size_t(i)].contains('\0')) {
            *error = QStringLiteral("invalid parameter %1: text with a NUL character").arg(i + 1);
            return nullptr;
        }
        params[size_t(i)] = texts[size_t(i)].constData();
    }
    if (!pq().PQsendQueryParams(c, sql.constData(), int(values.size()), nullptr,
            params.empty() ? nullptr : params.data(), nullptr, nullptr, 0)) {
        *error = resultError(nullptr, c);
        return nullptr;
    }
    QElapsedTimer sinceStop;
    while (pq().PQisBusy(c)) {
        pollfd fd { pq().PQsocket(c), POLLIN, 0 };
        ::poll(&fd, 1, stop ? 50 : 500);
        if (!pq().PQconsumeInput(c))
            break;
        // A statement whose answer is in gets no cancel.
        if (!stop || !stop->requested() || !pq().PQisBusy(c))
            continue;
        if (!sinceStop.isValid()) {
            sinceStop.start();
            if (how == Stop::Cancels)
                sendCancel(list, c);
        } else if (sinceStop.elapsed() >= cancelDeadlineMs) {
            dropConnection(c);
            *error = QStringLiteral("connection to server was lost: no answer within a second "
                                    "after the statement was cancelled");
            return nullptr;
        }
    }
    PGresult *last = nullptr;
    while (PGresult *r = pq().PQgetResult(c)) {
        if (last)
            pq().PQclear(last);
        last = r;
    }
    const ExecStatusType status = last ? pq().PQresultStatus(last) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        *error = resultError(last, c);
        if (last)
            pq().PQclear(last);
        return nullptr;
    }
    return last;
}

// A statement without an answer to keep (a transaction's end, a cursor let go).
void finishWith(ListConnection &list, pg_conn *c, const QByteArray &sql)
{
    QString ignored;
    if (PGresult *r = runStatement(list, c, sql, {}, &ignored, Stop::Finishes))
        pq().PQclear(r);
}

struct ResultHolder {
    PGresult *r = nullptr;
    ~ResultHolder()
    {
        if (r)
            pq().PQclear(r);
    }
};

// The list connection of `mainName`, opened when first needed and again when it went away.
pg_conn *listHandle(const QString &mainName, ListConnection **out, QString *error)
{
    ListConnection &list = lists()[mainName];
    *out = &list;
    if (list.name.isEmpty())
        list.name = mainName + QStringLiteral("/lists");
    QSqlDatabase db = QSqlDatabase::database(list.name, false);
    pg_conn *c = db.isValid() && db.isOpen() ? postgresHandle(db) : nullptr;
    // A cancel of an earlier statement that the server has not taken yet is waited for; where
    // it does not take it in time, the connection is dropped and made again below.
    if (!list.busy)
        settleCancel(list, c, StatementStop::current());
    // A server that restarted or ended the backend is noticed here, without a round trip, and
    // the connection made again; the cursors are then declared again and read up to where
    // they were (ServerCursor::skip()).
    if (c && pq().PQstatus(c) == CONNECTION_OK && (list.busy || Dialect::of(db).connectionAlive(db)))
        return c;
    // Gone or never made: whatever was declared there is gone too.
    list.generation = ++g_generation;
    list.cursors = 0;
    list.inTransaction = false;
    list.busy = false;
    list.cancelling.reset();
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(list.name);
    }
    const QSqlDatabase source = QSqlDatabase::database(mainName, false);
    if (!source.isValid()) {
        *error = QStringLiteral("no connection %1").arg(mainName);
        return nullptr;
    }
    db = QSqlDatabase::cloneDatabase(source, list.name);
    // A server that vanishes (its machine off, the network gone) is noticed by the system's
    // probes within half a minute instead of being waited for as long as the system keeps an
    // unanswered connection.
    db.setConnectOptions(source.connectOptions()
        + QStringLiteral(";keepalives=1;keepalives_idle=10;keepalives_interval=5;"
                         "keepalives_count=3;tcp_user_timeout=30000"));
    // Making a connection looks at no stop: a cancel meanwhile is answered without it.
    StatementStop *stop = StatementStop::current();
    if (stop)
        stop->setConnecting(true);
    const bool opened = db.open();
    if (stop)
        stop->setConnecting(false);
    if (!opened) {
        // A server out of reach is a lost connection, told as one; one that refuses (full, a
        // login it no longer takes) is named, with what could not be done.
        const QSqlError refused = db.lastError();
        *error = ErrorText::saysServerUnreachable(refused.text())
            ? QStringLiteral("connection to server was lost: ") + refused.text()
            : ErrorText::connectionRefused(
                QStringLiteral("没能为读取列表连上数据库服务器"), refused);
        return nullptr;
    }
    c = postgresHandle(db);
    if (!c) {
        *error = QStringLiteral("no client library");
        return nullptr;
    }
    // A list left open holds a snapshot and its tables' shared locks: the list reader lets
    // its transaction go when nobody reads on (listreader.h). Should that not happen, the
    // server ends the connection after a while; it is made again, the cursors where they
    // were, when the list is next read.
    finishWith(list, c, "set idle_in_transaction_session_timeout = '1min'");
    return c;
}

void endTransaction(ListConnection &list, pg_conn *c, bool commit)
{
    if (list.inTransaction && c)
        finishWith(list, c, commit ? "commit" : "rollback");
    list.inTransaction = false;
    list.cursors = 0;
    list.generation = ++g_generation;
}

// A failed statement takes its transaction with it: ended here, so that the other cursors
// are declared again when next read.
void afterFailure(ListConnection &list, pg_conn *c)
{
    if (c && pq().PQtransactionStatus(c) != PQTRANS_IDLE)
        list.inTransaction = true;
    endTransaction(list, c, false);
}

// The first word of a statement, comments and brackets skipped.
QString firstWord(const QString &sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype nl = sql.indexOf(QLatin1Char('\n'), i);
            i = nl < 0 ? n : nl + 1;
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && (sql.at(end).isLetter() || sql.at(end) == QLatin1Char('_')))
        ++end;
    return sql.mid(i, end - i).toLower();
}

// The rows of a result, as the driver would give them, appended to `rows`; the columns go to
// an empty `record`. The number of rows.
int takeRows(const PGresult *result, QList<QList<QVariant>> *rows, QSqlRecord *record, bool exact)
{
    constexpr Oid numericOid = 1700;
    const int n = pq().PQntuples(result);
    const int columns = pq().PQnfields(result);
    std::vector<QMetaType::Type> types(static_cast<size_t>(columns));
    std::vector<bool> asText(static_cast<size_t>(columns));
    for (int f = 0; f < columns; ++f) {
        const Oid oid = pq().PQftype(result, f);
        types[size_t(f)] = pgMetaType(oid);
        asText[size_t(f)] = exact && oid == numericOid;
    }
    if (record->isEmpty()) {
        for (int f = 0; f < columns; ++f)
            record->append(QSqlField(QString::fromUtf8(pq().PQfname(result, f)), QMetaType(types[size_t(f)])));
    }
    rows->reserve(rows->size() + n);
    for (int r = 0; r < n; ++r) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int f = 0; f < columns; ++f) {
            // Amounts as the server's exact decimal text where asked.
            if (asText[size_t(f)] && !pq().PQgetisnull(result, r, f))
                row.append(QString::fromLatin1(pq().PQgetvalue(result, r, f)));
            else
                row.append(pgValue(result, r, f, types[size_t(f)]));
        }
        rows->append(std::move(row));
    }
    return n;
}

} // namespace

ServerCursor::~ServerCursor()
{
    close();
}

bool ServerCursor::suits(const QSqlDatabase &db, const QString &sql)
{
    if (!db.isValid() || !db.isOpen())
        return false;
    pg_conn *c = postgresHandle(db);
    if (!c || pq().PQtransactionStatus(c) != PQTRANS_IDLE)
        return false;
    return onlyReads(sql);
}

bool ServerCursor::onlyReads(const QString &sql)
{
    const QString word = firstWord(sql);
    // "with" may also change rows, which a cursor refuses; those run as they are.
    static const QRegularExpression writes(QStringLiteral("\\b(insert|update|delete|merge)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // Rows locked there would stay locked while the list is open, against this program's own
    // saves on the main connection.
    static const QRegularExpression locks(QStringLiteral("\\bfor\\s+(no\\s+key\\s+)?(update|share|key\\s+share)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (sql.contains(locks))
        return false;
    return word == QLatin1String("select") || word == QLatin1String("values")
        || (word == QLatin1String("with") && !sql.contains(writes));
}

bool ServerCursor::open(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    close();
    m_connection = db.connectionName();
    m_sql = sql;
    m_values = values;
    m_position = 0;
    m_digest.clear();
    m_record = QSqlRecord();
    m_error.clear();
    m_name = "brelno_list_" + QByteArray::number(++g_cursorNumber);
    m_open = declare();
    return m_open;
}

bool ServerCursor::declare()
{
    ListConnection *list = nullptr;
    pg_conn *c = listHandle(m_connection, &list, &m_error);
    if (!c)
        return false;
    if (list->busy) {
        m_error = QStringLiteral("the list connection is busy");
        return false;
    }
    list->busy = true;
    bool ok = true;
    if (!list->inTransaction) {
        ResultHolder begin { runStatement(*list, c, "begin", {}, &m_error) };
        ok = begin.r != nullptr;
        if (ok) {
            list->inTransaction = true;
            list->cursors = 0;
        }
    }
    if (ok) {
        const QByteArray sql = "declare " + m_name + " no scroll cursor for "
            + pgNumberedPlaceholders(m_sql).toUtf8();
        ResultHolder declared { runStatement(*list, c, sql, m_values, &m_error) };
        ok = declared.r != nullptr;
        if (ok) {
            list->cursors++;
            m_generation = list->generation;
        } else {
            afterFailure(*list, c);
        }
    }
    list->busy = false;
    return ok;
}

bool ServerCursor::ensureDeclared(QList<QList<QVariant>> *again, bool *readAgain)
{
    ListConnection *list = nullptr;
    QString error;
    if (!listHandle(m_connection, &list, &error)) {
        m_error = error;
        return false;
    }
    if (m_generation == list->generation)
        return true;
    // The transaction ended under it (a rest, another cursor's failure, the connection made
    // again): declared again in a new snapshot, and the rows read so far are read again and
    // compared before it reads on.
    const qint64 position = m_position;
    const RowDigest shown = m_digest;
    if (!declare())
        return false;
    m_position = 0;
    m_digest.clear();
    if (skip(position, shown.value(), again, readAgain))
        return true;
    // Compared again at the next read.
    m_position = position;
    m_digest = shown;
    return false;
}

bool ServerCursor::skip(
    qint64 rows, const QByteArray &shown, QList<QList<QVariant>> *again, bool *readAgain)
{
    *readAgain = false;
    if (!m_open)
        return false;
    if (rows <= 0)
        return true;
    QList<QList<QVariant>> read;
    bool atEnd = false;
    if (!readRows(rows, &read, &atEnd))
        return false;
    if (m_digest.value() == shown)
        return true;
    // Rows were added or removed before that point: the list starts again from its first row.
    *readAgain = true;
    again->append(std::move(read));
    return true;
}

bool ServerCursor::fetch(int max, QList<QList<QVariant>> *rows, bool *atEnd, bool *readAgain)
{
    *atEnd = false;
    bool again = false;
    if (readAgain)
        *readAgain = false;
    if (!m_open) {
        *atEnd = true;
        return true;
    }
    if (!ensureDeclared(rows, &again))
        return false;
    if (readAgain)
        *readAgain = again;
    return readRows(max, rows, atEnd);
}

bool ServerCursor::readRows(qint64 max, QList<QList<QVariant>> *rows, bool *atEnd)
{
    *atEnd = !m_open;
    if (!m_open)
        return true;
    ListConnection *list = nullptr;
    pg_conn *c = listHandle(m_connection, &list, &m_error);
    if (!c)
        return false;
    // Asked while a statement of this connection is on its way: nothing now, the rows come
    // with a later call.
    if (list->busy)
        return true;
    qint64 read = 0;
    while (!*atEnd && (max < 0 || read < max)) {
        const int want = int(max < 0 ? wholeSlice : qMin<qint64>(max - read, wholeSlice));
        list->busy = true;
        ResultHolder got { runStatement(*list, c,
            "fetch forward " + QByteArray::number(want) + " from " + m_name, {}, &m_error) };
        list->busy = false;
        if (!got.r) {
            afterFailure(*list, c);
            return false;
        }
        const qsizetype before = rows->size();
        const int n = takeRows(got.r, rows, &m_record, m_exact);
        for (qsizetype r = before; r < rows->size(); ++r)
            m_digest.add(rows->at(r));
        m_position += n;
        read += n;
        if (n < want)
            *atEnd = true;
    }
    if (*atEnd)
        close();
    return true;
}

void ServerCursor::close()
{
    if (!m_open)
        return;
    m_open = false;
    const auto it = lists().find(m_connection);
    if (it == lists().end())
        return;
    ListConnection &list = it->second;
    if (list.generation != m_generation || list.busy)
        return;
    QSqlDatabase db = QSqlDatabase::database(list.name, false);
    pg_conn *c = db.isValid() && db.isOpen() ? postgresHandle(db) : nullptr;
    if (!c)
        return;
    // The last cursor ends the transaction, which also closes it; others are closed singly.
    if (--list.cursors <= 0) {
        endTransaction(list, c, true);
        return;
    }
    finishWith(list, c, "close " + m_name);
}

bool ServerCursor::readAll(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
    QList<QList<QVariant>> *rows, QString *error, bool exactNumbers, QSqlRecord *record)
{
    // Run whole rather than through a cursor: the server then may share the work among
    // several processes (a year's sums), which it never does for a cursor.
    QString why;
    ListConnection *list = nullptr;
    pg_conn *c = listHandle(db.connectionName(), &list, &why);
    bool ok = c != nullptr && !list->busy;
    if (c && list->busy)
        why = QStringLiteral("the list connection is busy");
    if (ok) {
        list->busy = true;
        ResultHolder got { runStatement(
            *list, c, pgNumberedPlaceholders(sql).toUtf8(), values, &why) };
        list->busy = false;
        ok = got.r != nullptr;
        if (ok) {
            QSqlRecord columns;
            takeRows(got.r, rows, record ? record : &columns, exactNumbers);
        } else {
            afterFailure(*list, c);
        }
    }
    if (!ok && error)
        *error = why;
    return ok;
}

void ServerCursor::releaseAll()
{
    releaseThisThread();
    ListReader::releaseServerResults();
}

bool ServerCursor::thisThreadHoldsTransaction()
{
    for (const auto &[mainName, list] : lists()) {
        if (list.inTransaction)
            return true;
    }
    return false;
}

void ServerCursor::releaseThisThread()
{
    for (auto &[mainName, list] : lists()) {
        if (!list.inTransaction || list.busy)
            continue;
        QSqlDatabase db = QSqlDatabase::database(list.name, false);
        endTransaction(list, db.isValid() && db.isOpen() ? postgresHandle(db) : nullptr, true);
    }
}

void ServerCursor::closeConnectionOf(const QString &connectionName)
{
    const auto it = lists().find(connectionName);
    if (it == lists().end() || it->second.busy)
        return;
    const QString name = it->second.name;
    lists().erase(it);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}
