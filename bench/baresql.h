#pragma once

// How the bare baselines talk to the database: on the server straight through the client
// library on the main connection, as the best hand-written code would, with the round trips
// they take counted; locally through Qt's driver, where a statement costs no round trip.

#include "benchsupport.h"
#include "pgclient.h"

#include <vector>

namespace Bare {

// Round trips to the server made through this file (none locally).
inline qint64 g_roundTrips = 0;

// The client handle of the main connection; null locally.
inline pg_conn *server()
{
    return postgresHandle(Db::main());
}

// Bound values in the server's text form, alive as long as this is.
class Params
{
public:
    explicit Params(const QVariantList &values)
    {
        m_texts.reserve(size_t(values.size()));
        for (const QVariant &v : values) {
            const bool null = v.isNull() || !v.isValid();
            m_texts.push_back(null ? QByteArray() : pgParameterText(v));
            m_values.push_back(null ? nullptr : m_texts.back().constData());
        }
    }
    int count() const { return int(m_values.size()); }
    const char *const *values() const { return m_values.empty() ? nullptr : m_values.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<const char *> m_values;
};

// The result when its statement succeeded; otherwise null, cleared, with a warning.
inline PGresult *succeeded(pg_conn *c, PGresult *r)
{
    const ExecStatusType status = r ? ::PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return r;
    qWarning("bare statement failed: %s", r ? ::PQresultErrorMessage(r) : ::PQerrorMessage(c));
    if (r)
        ::PQclear(r);
    return nullptr;
}

// One statement ("?" marks its values) in one round trip; the result is the caller's to clear.
inline PGresult *exec(pg_conn *c, const QString &sql, const QVariantList &values = {})
{
    const Params p(values);
    ++g_roundTrips;
    return succeeded(c,
        ::PQexecParams(c, pgNumberedPlaceholders(sql).toUtf8().constData(), p.count(), nullptr,
            p.values(), nullptr, nullptr, 0));
}

// Every value of a result read as a typed value, as a list shows it; the number of values.
inline qint64 cellsOf(const PGresult *r, const CellReader &cell = {})
{
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    std::vector<QMetaType::Type> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        types[size_t(c)] = pgMetaType(PQftype(r, c));
    qint64 cells = 0;
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = pgValue(r, row, c, types[size_t(c)]);
            cells += v.isValid() ? 1 : 0;
            if (cell)
                cell(c, v);
        }
    }
    return cells;
}

// Every row of `sql`, each value read (and handed to `cell` when given): on the server one
// statement run whole.
inline qint64 readAll(
    const QString &sql, const QVariantList &values = {}, const CellReader &cell = {})
{
    pg_conn *c = server();
    if (!c)
        return readCells(sql, values, -1, cell);
    PGresult *r = exec(c, sql, values);
    if (!r)
        return 0;
    const qint64 cells = cellsOf(r, cell);
    ::PQclear(r);
    return cells;
}

// The statement that opens `sql` as a cursor on the server, as the lists declare theirs.
inline QString cursorDeclaration(const QString &sql)
{
    return QStringLiteral("declare bare_rows no scroll cursor for ") + sql;
}

// The first `rows` rows of a list's statement, each value read (and handed to `cell` when
// given), the way the lists read them: on the server through a cursor (begin; declare; fetch
// forward; commit: four round trips), locally the first rows of the statement as it runs.
inline qint64 readFirstRows(
    const QString &sql, const QVariantList &values, int rows, const CellReader &cell = {})
{
    pg_conn *c = server();
    if (!c)
        return readCells(sql, values, rows, cell);
    qint64 cells = 0;
    PGresult *begin = exec(c, QStringLiteral("begin"));
    PGresult *declared = begin ? exec(c, cursorDeclaration(sql), values) : nullptr;
    if (declared) {
        if (PGresult *got = exec(c, QStringLiteral("fetch forward %1 from bare_rows").arg(rows))) {
            cells = cellsOf(got, cell);
            ::PQclear(got);
        }
    }
    for (PGresult *r : { begin, declared }) {
        if (r)
            ::PQclear(r);
    }
    if (PGresult *end
        = exec(c, declared ? QStringLiteral("commit") : QStringLiteral("rollback")))
        ::PQclear(end);
    return cells;
}

// Statements sent together and answered in one round trip (the client library's pipeline):
// prepared ones by name with their values, and ones without values (begin, commit) as text.
class Pipeline
{
public:
    explicit Pipeline(pg_conn *c)
        : m_conn(c)
    {
    }
    ~Pipeline() { clear(); }
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // Keeps `sql` prepared on the connection as `name` (a round trip of its own: made once,
    // before anything is timed).
    static bool prepare(pg_conn *c, const char *name, const QString &sql)
    {
        ++g_roundTrips;
        PGresult *r = succeeded(c,
            ::PQprepare(c, name, pgNumberedPlaceholders(sql).toUtf8().constData(), 0, nullptr));
        if (r)
            ::PQclear(r);
        return r != nullptr;
    }

    void add(const char *name, const QVariantList &values = {})
    {
        m_steps.push_back({ name, values, true });
    }
    void addText(const char *sql) { m_steps.push_back({ sql, {}, false }); }

    // Sends what was added and reads every answer; false (with a warning) when a statement
    // failed. The answers stay until the next run().
    bool run()
    {
        clear();
        if (!::PQenterPipelineMode(m_conn))
            return false;
        bool ok = true;
        for (const Step &s : m_steps) {
            const Params p(s.values);
            ok = ok
                && (s.prepared ? ::PQsendQueryPrepared(m_conn, s.text, p.count(), p.values(),
                                     nullptr, nullptr, 0)
                               : ::PQsendQueryParams(m_conn, s.text, 0, nullptr, nullptr,
                                     nullptr, nullptr, 0));
        }
        ok = ::PQpipelineSync(m_conn) && ok;
        ++g_roundTrips;
        for (size_t i = 0; i < m_steps.size(); ++i) {
            PGresult *r = succeeded(m_conn, ::PQgetResult(m_conn));
            ok = ok && r;
            m_results.push_back(r);
            // Each statement's answer ends with an empty one.
            while (PGresult *more = ::PQgetResult(m_conn))
                ::PQclear(more);
        }
        // Up to the end of the batch.
        while (PGresult *r = ::PQgetResult(m_conn)) {
            const bool sync = ::PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            ::PQclear(r);
            if (sync)
                break;
        }
        ::PQexitPipelineMode(m_conn);
        m_steps.clear();
        return ok;
    }

    PGresult *result(int i) const { return m_results.at(size_t(i)); }

private:
    struct Step
    {
        const char *text;
        QVariantList values;
        bool prepared;
    };
    void clear()
    {
        for (PGresult *r : m_results) {
            if (r)
                ::PQclear(r);
        }
        m_results.clear();
    }

    pg_conn *m_conn;
    std::vector<Step> m_steps;
    std::vector<PGresult *> m_results;
};

} // namespace Bare
