#pragma once

#include "rowdigest.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// A long result of the network edition read in slices from a cursor on the server, so that a
// year's lines show their first rows while the server still has the rest, and a statement
// that takes long can be cancelled (statementstop.h) by another thread than the one that waits
// for it (the list reader's, listreader.h).
//
// The cursors live on a second connection to the same database, the list connection, inside
// one transaction that ends when the last cursor closes: the main connection stays free for
// saves and audits, and statements run between two slices (a footer's sums, a save) leave the
// result being read alone. A cursor whose transaction had to end (another cursor's statement
// failed or was cancelled, releaseAll(), the connection made again) is declared again on its
// next read, in a new snapshot, and reads the rows it gave so far again: the same rows carry on
// where it was; other ones (rows added or removed before that point meanwhile) are given as the
// result read again from its first row, never as the rows after a position that moved.
//
// A cancel reaches only the statement it was sent for: a statement of the connection waits
// until the server has taken a cancel still on its way, and a server that does not take it
// within about a second has the connection dropped and made again.
class ServerCursor
{
public:
    ServerCursor() = default;
    ~ServerCursor();
    ServerCursor(const ServerCursor &) = delete;
    ServerCursor &operator=(const ServerCursor &) = delete;

    // Whether results of `sql` on `db` are read this way: a server connection outside a
    // transaction of its own (rows it wrote but has not committed would not be seen), the
    // client library at hand and a statement that only reads (select, values, with).
    static bool suits(const QSqlDatabase &db, const QString &sql);
    // A statement that only reads (select, values, a with that writes nothing, no row locks).
    static bool onlyReads(const QString &sql);

    // Declares the cursor; nothing is read yet. false with error().
    bool open(const QSqlDatabase &db, const QString &sql, const QVariantList &values);
    // Reads up to `max` rows (every row left for max < 0) as the driver would give them
    // (amounts as numbers, or as exact decimal text with `exactNumbers`). `atEnd` is set once
    // the last row has been read. false with error() when the statement fails or is cancelled.
    // `readAgain` is set when the cursor had to be declared again and found other rows before
    // its position than it gave: `rows` then begin with the result's first row.
    bool fetch(int max, QList<QList<QVariant>> *rows, bool *atEnd, bool *readAgain = nullptr);
    // Moves past the first `rows` rows of the result, which a list showed from an earlier run
    // of the statement (`shown`: their RowDigest value). They are read and compared: where
    // they differ, `readAgain` is set and the rows read are appended to `again`, the result
    // from its first row.
    bool skip(qint64 rows, const QByteArray &shown, QList<QList<QVariant>> *again, bool *readAgain);
    // The RowDigest value of the rows given or moved past so far.
    QByteArray digest() const { return m_digest.value(); }
    void close();
    bool isOpen() const { return m_open; }

    // The result's columns, known after the first fetch().
    const QSqlRecord &record() const { return m_record; }
    QString error() const { return m_error; }
    void setExactNumbers(bool exact) { m_exact = exact; }

    // Runs one reading statement whole on the list connection (beside the open cursors) and
    // returns all its rows: for short results such as a footer's sums.
    static bool readAll(const QSqlDatabase &db, const QString &sql, const QVariantList &values,
        QList<QList<QVariant>> *rows, QString *error, bool exactNumbers = false,
        QSqlRecord *record = nullptr);

    // Ends the list connections' transactions (and with them every cursor, declared again
    // when next read): a statement that locks a whole table (truncate, drop, alter) would wait
    // for them for ever. The list reader's connections too.
    static void releaseAll();
    // Those of the calling thread only.
    static void releaseThisThread();
    // Whether a list connection of the calling thread has its cursors' transaction open.
    static bool thisThreadHoldsTransaction();
    // Closes the calling thread's list connection of `db` (before `db` itself is closed or
    // removed).
    static void closeConnectionOf(const QString &connectionName);

private:
    bool declare();
    bool ensureDeclared(QList<QList<QVariant>> *again, bool *readAgain);
    bool readRows(qint64 max, QList<QList<QVariant>> *rows, bool *atEnd);

    QString m_connection; // the main connection's name
    QString m_sql;
    QVariantList m_values;
    QByteArray m_name;
    QSqlRecord m_record;
    QString m_error;
    qint64 m_position = 0; // rows read or skipped
    RowDigest m_digest; // of those rows
    quint64 m_generation = 0; // of the transaction the cursor was declared in
    bool m_open = false;
    bool m_exact = false;
};
