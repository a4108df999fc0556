#pragma once

#include <QSqlDatabase>

#include <libpq-fe.h>

#include <functional>

// The server's client library, found when first needed rather than linked: linking it loads it
// and its many libraries at every start, and only a connection to the server (whose driver has
// loaded it by then) uses it. For the engine's own files only.
#define BRELNO_PG_CLIENT_FUNCTIONS(F)                                                        \
    F(PQcancel) F(PQclear) F(PQcmdStatus) F(PQconsumeInput) F(PQerrorMessage) F(PQexec)        \
    F(PQfname) F(PQfreeCancel) F(PQftype) F(PQgetCancel) F(PQgetisnull) F(PQgetlength)          \
    F(PQgetResult) F(PQgetvalue) F(PQisBusy) F(PQnfields) F(PQntuples) F(PQputCopyData)        \
    F(PQputCopyEnd) F(PQresultErrorField) F(PQresultErrorMessage) F(PQresultStatus)            \
    F(PQsendQueryParams) F(PQsocket) F(PQstatus) F(PQtransactionStatus)

struct PgClient {
#define BRELNO_PG_POINTER(name) decltype(&::name) name = nullptr;
    BRELNO_PG_CLIENT_FUNCTIONS(BRELNO_PG_POINTER)
#undef BRELNO_PG_POINTER
    bool ok = false;
};

// ok is false where the library could not be loaded.
const PgClient &pq();

// The connection's handle; null for another engine and where the client library is not at
// hand: callers then leave the connection to Qt.
pg_conn *postgresHandle(const QSqlDatabase &db);

// The tick watchStatements() was given for the connection of that name (empty for none).
std::function<bool()> serverStatementTick(const QString &connectionName);
