#include "listreader.h"

#include "database.h"
#include "dialect.h"
#include "rowdigest.h"
#include "servercursor.h"
#include "statementstop.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <sqlite3.h>

namespace {

ListReader *g_reader = nullptr;
std::function<void()> g_gate;
std::function<void(bool)> g_observer;
std::atomic<qint64> g_idleBoundMs {
    std::chrono::duration_cast<std::chrono::milliseconds>(ListReader::idleTransactionBound).count()
};
int g_readerNumber = 0;

const QString cancelledText = QStringLiteral("canceling statement due to user request");

// SQLite's progress handler of the reading connection: a look at the stop flag, nothing else.
int stopRequested(void *stop)
{
    return static_cast<StatementStop *>(stop)->requested() ? 1 : 0;
}

} // namespace

bool ListRead::isDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

void ListRead::wait()
{
    if (g_observer)
        g_observer(true);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [this] { return m_done; });
}

void ListRead::whenDone(QObject *context, std::function<void()> done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_done) {
        m_whenDone.append({ QPointer<QObject>(context), std::move(done) });
        return;
    }
    lock.unlock();
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context, [guard, done = std::move(done)] {
            if (guard)
                done();
        },
        Qt::QueuedConnection);
}

bool ListRead::complete(ListRead &answer, QObject *postOffice)
{
    QList<QPair<QPointer<QObject>, std::function<void()>>> calls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done)
            return false;
        ok = answer.ok;
        cancelled = answer.cancelled;
        error = std::move(answer.error);
        record = std::move(answer.record);
        rows = std::move(answer.rows);
        atEnd = answer.atEnd;
        result = std::exchange(answer.result, 0);
        readAgain = answer.readAgain;
        digest = std::move(answer.digest);
        m_done = true;
        calls.swap(m_whenDone);
    }
    m_finished.notify_all();
    for (auto &call : calls) {
        QMetaObject::invokeMethod(
            postOffice,
            [guard = call.first, done = std::move(call.second)] {
                if (guard)
                    done();
            },
            Qt::QueuedConnection);
    }
    return true;
}

// ---- the reading threads ---------------------------------------------------------------------

class ListReader::Thread : public QThread
{
public:
    struct Job
    {
        std::shared_ptr<ListRead> read;
        std::function<void(Thread &, ListRead &)> work;
        bool awaited = true; // someone waits for the answer (not a result let go)
    };
    // An open result: a statement of the reading connection or a cursor on the server.
    struct Result
    {
        std::unique_ptr<QSqlQuery> query;
        QString connection; // the query's
        RowDigest digest; // of the query's rows given so far
        std::unique_ptr<ServerCursor> cursor;
    };

    // `readsRows`: the thread of the lists' rows, whose cursors hold a transaction on the
    // server.
    Thread(QObject *postOffice, QString connectionName, bool readsRows)
        : m_postOffice(postOffice)
        , m_name(std::move(connectionName))
        , m_readsRows(readsRows)
    {
        setObjectName(readsRows ? QStringLiteral("list rows") : QStringLiteral("list figures"));
    }

    void push(Job job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_ending) {
                m_jobs.push_back(std::move(job));
                m_queued.notify_one();
                return;
            }
        }
        answerCancelled(*job.read, QStringLiteral("the list reader has ended"));
    }

    void cancel(const std::shared_ptr<ListRead> &read)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto queued = std::find_if(
            m_jobs.begin(), m_jobs.end(), [&read](const Job &job) { return job.read == read; });
        if (queued != m_jobs.end()) {
            m_jobs.erase(queued);
            // It may wait behind work that nobody waits for (a result let go, a transaction
            // ended) on a server that does not answer: that work stops too.
            if (m_current && !m_currentAwaited)
                m_stop.request();
            lock.unlock();
            answerCancelled(*read);
            return;
        }
        if (m_current != read)
            return;
        m_stop.request();
        if (!m_stop.connecting())
            return;
        // A connection being made waits for the server as long as its own timeout: the read
        // is answered now, and what the thread makes of it later is let go.
        lock.unlock();
        answerCancelled(*read);
    }

    // Every request still queued is answered at once; the one under way is stopped.
    void end()
    {
        std::deque<Job> left;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
            left.swap(m_jobs);
            m_stop.request();
        }
        m_queued.notify_one();
        for (Job &job : left)
            answerCancelled(*job.read, QStringLiteral("the list reader has ended"));
    }

    // On the reading thread. The connection for a new statement, by name: on SQLite one
    // without an open result (a SQLite connection reading a result keeps the data as it was
    // when the result began, and would show a later statement nothing written since), made when
    // none is free; on the server the source of the list connection, whose cursors each see the
    // data as it was when they began.
    QString connection()
    {
        if (m_server)
            return m_name;
        if (!m_free.isEmpty())
            return m_free.takeLast();
        const QString name = m_name + QLatin1Char('/') + QString::number(++m_made);
        m_connections << name;
        QSqlDatabase db = QSqlDatabase::cloneDatabase(QSqlDatabase::database(m_name, false), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return name;
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
        addSqliteFunctions(db);
        if (sqlite3 *handle = sqliteHandle(db))
            sqlite3_progress_handler(handle, 1000, stopRequested, &m_stop);
        return name;
    }
    // A SQLite connection whose statement is done (no copy of it may be held any more).
    void release(const QString &name)
    {
        if (m_server || name.isEmpty())
            return;
        // A few are kept for the next statements; the others are closed, and so is one that
        // could not be opened.
        if (m_free.size() < 2 && QSqlDatabase::database(name, false).isOpen()) {
            m_free << name;
            return;
        }
        m_connections.removeOne(name);
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    bool isServer() const { return m_server; }
    quint64 keep(Result result)
    {
        // Numbers are never given twice, not even by a later reader: a model may still hold
        // the number of a result the reader before had.
        static std::atomic<quint64> lastResult { 0 };
        const quint64 number = ++lastResult;
        m_results.emplace(number, std::move(result));
        return number;
    }
    Result *result(quint64 number)
    {
        const auto it = m_results.find(number);
        return it == m_results.end() ? nullptr : &it->second;
    }
    void drop(quint64 number)
    {
        const auto it = m_results.find(number);
        if (it == m_results.end())
            return;
        const QString connection = it->second.connection;
        m_results.erase(it);
        release(connection);
    }

protected:
    void run() override
    {
        StatementStop::setCurrent(&m_stop);
        const auto ready = [this] { return m_ending || !m_jobs.empty(); };
        for (;;) {
            Job job;
            bool idle = false;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_readsRows && m_server) {
                    const std::chrono::milliseconds bound(g_idleBoundMs.load());
                    if (!m_queued.wait_for(lock, bound, ready)) {
                        // Nobody has read on for a while: the cursors' transaction goes, so
                        // that it holds neither a snapshot nor its tables' locks.
                        if (!ServerCursor::thisThreadHoldsTransaction())
                            continue;
                        idle = true;
                        job.read = std::make_shared<ListRead>();
                        job.awaited = false;
                        job.work = [](Thread &, ListRead &answer) {
                            ServerCursor::releaseThisThread();
                            answer.ok = true;
                        };
                    }
                } else {
                    m_queued.wait(lock, ready);
                }
                if (!job.read) {
                    if (m_jobs.empty())
                        break;
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
                m_current = job.read;
                m_currentAwaited = job.awaited;
                m_stop.reset();
            }
            if (g_gate && !idle && !m_stop.requested())
                g_gate();
            ListRead answer;
            if (!m_stop.requested() && connect(&answer.error))
                job.work(*this, answer);
            // Stopped; but a statement whose connection had to be dropped failed as a lost
            // connection, and is told as one.
            if (m_stop.requested() && !answer.ok && !Db::isConnectionLost(answer.error)) {
                answer.cancelled = true;
                if (answer.error.isEmpty())
                    answer.error = cancelledText;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_current.reset();
            }
            // Answered already by a cancel: a result it opened meanwhile is let go.
            if (!job.read->complete(answer, m_postOffice) && answer.result != 0)
                drop(answer.result);
        }
        // The results and the connections belong to this thread: they go with it.
        m_results.clear();
        StatementStop::setCurrent(nullptr);
        ServerCursor::closeConnectionOf(m_name);
        for (const QString &name : std::as_const(m_connections) + QStringList { m_name }) {
            if (!QSqlDatabase::contains(name))
                continue;
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

private:
    // The settings of the reading connections, copied from the main connection at the first
    // request: the server's list connection is opened from them by ServerCursor (and opened
    // again when the server went away), SQLite's by connection().
    bool connect(QString *error)
    {
        if (QSqlDatabase::contains(m_name))
            return true;
        const QSqlDatabase db = QSqlDatabase::cloneDatabase(QLatin1String(Db::mainName), m_name);
        if (!db.isValid()) {
            QSqlDatabase::removeDatabase(m_name);
            *error = QStringLiteral("no main connection");
            return false;
        }
        m_server = Dialect::of(db).kind() == Dialect::Postgres;
        return true;
    }

    void answerCancelled(ListRead &read, const QString &why = cancelledText)
    {
        ListRead answer;
        answer.cancelled = true;
        answer.error = why;
        read.complete(answer, m_postOffice);
    }

    QObject *m_postOffice;
    QString m_name;
    bool m_readsRows;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<Job> m_jobs;
    std::shared_ptr<ListRead> m_current;
    bool m_currentAwaited = true;
    bool m_ending = false;
    StatementStop m_stop;
    // The reading thread's own.
    bool m_server = false;
    QStringList m_connections; // SQLite's, made by connection()
    QStringList m_free;        // those without an open result
    int m_made = 0;
    std::map<quint64, Result> m_results;
};

namespace {

// Up to `max` rows of a statement of the reading connection (every row for -1), added to
// `digest`.
bool readQuery(QSqlQuery &q, int max, ListRead &read, RowDigest &digest)
{
    const int columns = q.record().count();
    int n = 0;
    while (max < 0 || n < max) {
        if (!q.next()) {
            if (q.lastError().isValid()) {
                read.error = q.lastError().text();
                return false;
            }
            read.atEnd = true;
            return true;
        }
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(q.value(c));
        digest.add(row);
        read.rows.append(std::move(row));
        ++n;
    }
    return true;
}

} // namespace

// ---- ListReader ------------------------------------------------------------------------------

ListReader::ListReader()
    : m_postOffice(new QObject)
{
    const QString name
        = QStringLiteral("%1/reader%2").arg(QLatin1String(Db::mainName)).arg(++g_readerNumber);
    m_rows = new Thread(m_postOffice, name, true);
    m_figures = new Thread(m_postOffice, name + QStringLiteral("/figures"), false);
    m_rows->start();
    m_figures->start();
}

ListReader::~ListReader()
{
    for (Thread *thread : { m_rows, m_figures })
        thread->end();
    for (Thread *thread : { m_rows, m_figures }) {
        thread->wait();
        delete thread;
    }
    delete m_postOffice;
}

bool ListReader::suits(const QSqlDatabase &db, const QString &sql)
{
    if (!db.isValid() || !db.isOpen() || db.connectionName() != QLatin1String(Db::mainName))
        return false;
    if (QCoreApplication::instance() && QThread::currentThread() != db.driver()->thread())
        return false;
    switch (Dialect::of(db).kind()) {
    case Dialect::Postgres:
        return ServerCursor::suits(db, sql);
    case Dialect::SQLite: {
        sqlite3 *handle = sqliteHandle(db);
        return handle && sqlite3_get_autocommit(handle) != 0 && Db::mainIsInWalMode()
            && ServerCursor::onlyReads(sql);
    }
    case Dialect::Other:
        break;
    }
    return false;
}

ListReader &ListReader::instance()
{
    if (!g_reader) {
        g_reader = new ListReader;
        // The threads end with the application at the latest.
        static const bool once = [] {
            qAddPostRoutine(&ListReader::shutDown);
            return true;
        }();
        Q_UNUSED(once);
    }
    return *g_reader;
}

ListReader *ListReader::running()
{
    return g_reader;
}

void ListReader::shutDown()
{
    delete std::exchange(g_reader, nullptr);
}

void ListReader::releaseServerResults()
{
    // Only the rows' cursors hold a transaction; the figures run whole outside one.
    if (!g_reader)
        return;
    g_reader
        ->submit(g_reader->m_rows,
            [](Thread &thread, ListRead &answer) {
                if (thread.isServer())
                    ServerCursor::releaseThisThread();
                answer.ok = true;
            })
        ->wait();
}

std::shared_ptr<ListRead> ListReader::submit(
    Thread *thread, std::function<void(Thread &, ListRead &)> work, bool awaited)
{
    if (g_observer)
        g_observer(false);
    auto read = std::make_shared<ListRead>();
    thread->push({ read, std::move(work), awaited });
    return read;
}

std::shared_ptr<ListRead> ListReader::open(const QString &sql, const QVariantList &values,
    int firstRows, qint64 skip, bool exact, const QByteArray &shown)
{
    return submit(m_rows, openingWork(sql, values, firstRows, skip, exact, shown));
}

std::shared_ptr<ListRead> ListReader::addUp(const QString &sql, const QVariantList &values)
{
    return submit(m_figures, openingWork(sql, values, -1, 0, true, {}));
}

std::function<void(ListReader::Thread &, ListRead &)> ListReader::openingWork(const QString &sql,
    const QVariantList &values, int firstRows, qint64 skip, bool exact, const QByteArray &shown)
{
    return [sql, values, firstRows, skip, exact, shown](Thread &thread, ListRead &read) {
        const QString connection = thread.connection();
        if (thread.isServer()) {
            const QSqlDatabase db = QSqlDatabase::database(connection, false);
            if (firstRows < 0 && skip == 0) {
                read.ok = ServerCursor::readAll(
                    db, sql, values, &read.rows, &read.error, exact, &read.record);
                read.atEnd = true;
                return;
            }
            Thread::Result kept;
            kept.cursor = std::make_unique<ServerCursor>();
            ServerCursor &cursor = *kept.cursor;
            cursor.setExactNumbers(exact);
            read.ok = cursor.open(db, sql, values)
                && cursor.skip(skip, shown, &read.rows, &read.readAgain)
                && cursor.fetch(firstRows, &read.rows, &read.atEnd);
            read.record = cursor.record();
            read.digest = cursor.digest();
            if (!read.ok)
                read.error = cursor.error();
            else if (!read.atEnd)
                read.result = thread.keep(std::move(kept));
            return;
        }
        Thread::Result kept;
        kept.connection = connection;
        {
            const QSqlDatabase db = QSqlDatabase::database(connection, false);
            if (!db.isOpen())
                read.error = db.lastError().text();
            else
                kept.query = std::make_unique<QSqlQuery>(db);
        }
        if (kept.query) {
            QSqlQuery &q = *kept.query;
            q.setForwardOnly(true);
            q.setNumericalPrecisionPolicy(exact ? QSql::HighPrecision : QSql::LowPrecisionDouble);
            bool ok = q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = ok && q.exec();
            if (ok) {
                read.record = q.record();
                // The rows a list showed of an earlier run: compared before it reads on, and
                // given from the first row where they differ.
                ListRead skipped;
                ok = skip <= 0 || readQuery(q, int(skip), skipped, kept.digest);
                read.atEnd = skipped.atEnd;
                if (ok && skip > 0 && kept.digest.value() != shown) {
                    read.readAgain = true;
                    read.rows = std::move(skipped.rows);
                }
            }
            if (!ok)
                read.error = q.lastError().text();
            read.ok = ok && (read.atEnd || readQuery(q, firstRows, read, kept.digest));
            read.digest = kept.digest.value();
            if (read.ok && !read.atEnd) {
                read.result = thread.keep(std::move(kept));
                return;
            }
        }
        kept.query.reset();
        thread.release(connection);
    };
}

std::shared_ptr<ListRead> ListReader::fetch(quint64 result, int rows)
{
    return submit(m_rows, [result, rows](Thread &thread, ListRead &read) {
        Thread::Result *open = thread.result(result);
        if (!open) {
            read.error = QStringLiteral("the result is no longer open");
            return;
        }
        if (open->cursor) {
            read.ok = open->cursor->fetch(rows, &read.rows, &read.atEnd, &read.readAgain);
            read.record = open->cursor->record();
            read.digest = open->cursor->digest();
            if (!read.ok)
                read.error = open->cursor->error();
        } else {
            read.record = open->query->record();
            read.ok = readQuery(*open->query, rows, read, open->digest);
            read.digest = open->digest.value();
        }
        if (read.ok && !read.atEnd)
            read.result = result;
        else
            thread.drop(result);
    });
}

void ListReader::close(quint64 result)
{
    if (result == 0)
        return;
    submit(
        m_rows,
        [result](Thread &thread, ListRead &read) {
            thread.drop(result);
            read.ok = true;
        },
        false);
}

void ListReader::cancel(const std::shared_ptr<ListRead> &read)
{
    if (!read)
        return;
    for (Thread *thread : { m_rows, m_figures })
        thread->cancel(read);
}

void ListReader::setGateForTests(std::function<void()> gate)
{
    g_gate = std::move(gate);
}

void ListReader::setObserverForTests(std::function<void(bool)> observer)
{
    g_observer = std::move(observer);
}

void ListReader::setIdleTransactionBoundForTests(std::chrono::milliseconds bound)
{
    g_idleBoundMs = bound.count();
}
