#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>

// A fingerprint of a result's first rows, in order, as a list was shown them. A list whose
// statement runs again (its server transaction went while it rested, a connection was made
// again, the rest of the rows comes from a second run) compares the rows it moves past with
// the ones it showed: the same rows carry on where it was, other rows mean that rows were
// added or removed before that point, and the list is read again from its first row rather
// than showing a row twice or leaving one out.
class RowDigest
{
public:
    void add(const QList<QVariant> &row);
    void add(const QList<QList<QVariant>> &rows)
    {
        for (const QList<QVariant> &row : rows)
            add(row);
    }
    // The same rows in the same order give the same value; none gives an empty one.
    QByteArray value() const;
    qint64 rows() const { return m_rows; }
    void clear()
    {
        m_first = m_second = 0;
        m_rows = 0;
    }

private:
    quint64 m_first = 0;
    quint64 m_second = 0;
    qint64 m_rows = 0;
    QByteArray m_rowBytes; // the row being added
};
