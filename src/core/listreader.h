#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// One request to the list reader and, once it is done, its answer. The answer's fields belong
// to the reader until isDone(); then to the asking thread.
class ListRead
{
public:
    bool ok = false;
    bool cancelled = false; // stopped by ListReader::cancel()
    QString error;          // the driver's words when not ok
    QSqlRecord record;      // the result's columns
    QList<QList<QVariant>> rows;
    bool atEnd = false;     // no rows follow those read
    quint64 result = 0;     // the open result to read on with ListReader::fetch(); 0 at its end
    // The rows are the result read again from its first row: the rows given before are no
    // longer its first ones (rows were added or removed before them since they were read).
    bool readAgain = false;
    QByteArray digest; // RowDigest value of every row the result has given so far

    bool isDone() const;
    // Blocks the calling thread until the read is done.
    void wait();
    // Runs `done` from the event loop of the thread that made the reader once the read is
    // done (also when it is already), unless `context` is gone by then. Never from inside
    // this call.
    void whenDone(QObject *context, std::function<void()> done);

private:
    friend class ListReader;
    // Takes `answer`'s fields and marks the read done, unless it is done already (a cancel
    // answered it first); false then, and the answer stays the caller's. The whenDone() calls
    // go through `postOffice`.
    bool complete(ListRead &answer, QObject *postOffice);

    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    QList<QPair<QPointer<QObject>, std::function<void()>>> m_whenDone;
};

// Where the lists and reports read their rows: threads of their own with connections of their
// own to the main database (SQLite: second, read-only connections to the file; the server: the
// list connections with their cursors, servercursor.h). A statement that takes long never
// holds the window's thread, nothing the window does while it waits (painting, a timer, a
// mouse move) can run into it, and the window's thread cancels it through cancel(). Each
// thread runs one request after the other, so its connection is never used by two threads at
// once; the main connection stays the window thread's own.
//
// Rows and the figures that add a whole result up (a footer's count and sums, addUp()) run on
// two threads and connections: rows the user scrolls to never wait behind a footer's
// statement, in any list.
//
// A cancel answers at once for a request still queued, and within about a second for one
// under way whatever the server does: a statement the server does not give up by then has its
// list connection dropped and fails as a lost connection (servercursor.h); only the list
// connection is made again. A cancel stops only the request it was asked for, never one that
// runs after it. A list that nobody reads on for idleTransactionBound lets the server's
// transaction of its cursors go (its snapshot and its tables' locks): it is declared again
// when the list is read on, and the rows it gave are read again and compared; where they
// changed, the read says so (ListRead::readAgain) and gives the result from its first row.
//
//     auto read = ListReader::instance().open(sql, values, 256);
//     read->whenDone(this, [this, read] { ... read->rows ... });   // or read->wait()
class ListReader
{
public:
    static constexpr std::chrono::seconds idleTransactionBound { 20 };

    ~ListReader();
    ListReader(const ListReader &) = delete;
    ListReader &operator=(const ListReader &) = delete;

    // Whether reads of `sql` on `db` go through the reader: the main connection outside a
    // transaction of its own (rows it wrote but has not committed are seen by it only), a
    // statement that only reads, and a SQLite file whose journal took WAL mode (otherwise an
    // open read on a second connection holds up this program's own saves) or the server with
    // its client library. Other reads run on `db` itself.
    static bool suits(const QSqlDatabase &db, const QString &sql);

    // The reader of the main connection; its threads start at the first use.
    static ListReader &instance();
    // The reader if one runs (null after shutDown() until the next instance()).
    static ListReader *running();
    // Ends the threads and their connections (before the main connection closes or is
    // replaced). Results left open are gone: reading on fails.
    static void shutDown();
    // ServerCursor::releaseThisThread() on the thread that reads rows; returns when it is done.
    static void releaseServerResults();

    // Runs `sql` with `values` bound, skips `skip` rows and reads the next `firstRows` (every
    // row for -1; on the server a whole read then, which the server may share among its
    // workers). While rows remain the result stays open for fetch(). `exact`: amounts as the
    // database's decimal text instead of numbers. The rows skipped are those a list showed of
    // an earlier run, `shown` their digest (ListRead::digest): they are compared, and where
    // they differ the answer is the result read again from its first row (readAgain).
    std::shared_ptr<ListRead> open(const QString &sql, const QVariantList &values, int firstRows,
        qint64 skip = 0, bool exact = false, const QByteArray &shown = {});
    // The next `rows` rows of an open result (every row left for -1).
    std::shared_ptr<ListRead> fetch(quint64 result, int rows);
    // Lets go of an open result.
    void close(quint64 result);
    // Runs a statement that adds a whole result up (a footer's count and sums) and reads all
    // its rows, amounts exact, on the thread and connection of the figures.
    std::shared_ptr<ListRead> addUp(const QString &sql, const QVariantList &values);
    // Stops a read: one that has not started is answered at once and never runs, one under
    // way is interrupted. Either ends not ok and cancelled; a read already done stays as it is.
    void cancel(const std::shared_ptr<ListRead> &read);

    // For tests. `gate` runs on a reading thread before each request (it may hold the request
    // up until the test lets it go); `observer` runs on the asking thread at each request,
    // before it is queued (false), and when the thread blocks in ListRead::wait() (true).
    static void setGateForTests(std::function<void()> gate);
    static void setObserverForTests(std::function<void(bool blocks)> observer);
    // How long a list waits unread before its transaction goes (idleTransactionBound).
    static void setIdleTransactionBoundForTests(std::chrono::milliseconds bound);

private:
    class Thread;
    ListReader();
    std::shared_ptr<ListRead> submit(
        Thread *thread, std::function<void(Thread &, ListRead &)> work, bool awaited = true);
    static std::function<void(Thread &, ListRead &)> openingWork(const QString &sql,
        const QVariantList &values, int firstRows, qint64 skip, bool exact,
        const QByteArray &shown);

    Thread *m_rows = nullptr;
    Thread *m_figures = nullptr;
    QObject *m_postOffice = nullptr; // lives in the asking thread; whenDone() calls come through it
};
