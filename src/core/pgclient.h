#pragma once

#include <QSqlDatabase>

#include <libpq-fe.h>

// The server's client library, found when first needed rather than linked: linking it loads it
// and its many libraries at every start, and only a connection to the server (whose driver has
// loaded it by then) uses it. For the engine's own files only.
#define BRELNO_PG_CLIENT_FUNCTIONS(F)                                                        \
    F(PQcancel) F(PQclear) F(PQcmdStatus) F(PQconsumeInput) F(PQerrorMessage) F(PQexec)        \
    F(PQfname) F(PQfreeCancel) F(PQftype) F(PQgetCancel) F(PQgetisnull) F(PQgetlength)          \
    F(PQgetResult) F(PQgetvalue) F(PQisBusy) F(PQnfields) F(PQntuples) F(PQputCopyData)        \
    F(PQputCopyEnd) F(PQresultErrorField) F(PQresultErrorMessage) F(PQresultStatus)            \
    F(PQsendQueryParams) F(PQsocket) F(PQstatus) F(PQtransactionStatus)

// The pipeline (client library 14 and later) and what else the batches of statements take.
#define BRELNO_PG_PIPELINE_FUNCTIONS(F)                                                      \
    F(PQenterPipelineMode) F(PQexitPipelineMode) F(PQpipelineSync) F(PQsendPrepare)            \
    F(PQsendQueryPrepared) F(PQcmdTuples) F(PQunescapeBytea) F(PQfreemem) F(PQbackendPID)

struct PgClient {
#define BRELNO_PG_POINTER(name) decltype(&::name) name = nullptr;
    BRELNO_PG_CLIENT_FUNCTIONS(BRELNO_PG_POINTER)
    BRELNO_PG_PIPELINE_FUNCTIONS(BRELNO_PG_POINTER)
#undef BRELNO_PG_POINTER
    bool ok = false;
    bool pipeline = false;
};

// ok is false where the library could not be loaded, pipeline where it is older than 14.
const PgClient &pq();

// The connection's handle; null for another engine and where the client library is not at
// hand: callers then leave the connection to Qt.
pg_conn *postgresHandle(const QSqlDatabase &db);

// "?" placeholders outside quotes and comments as "$1", "$2", ... (the server's own).
QString pgNumberedPlaceholders(const QString &sql);
// A bound value in the server's text form, as Qt's driver sends it (times in UTC, as its
// sessions keep them).
QByteArray pgParameterText(const QVariant &v);
// The value type Qt's driver gives a column of the server's type `oid`, and its reading of a
// value of the result.
QMetaType::Type pgMetaType(Oid oid);
QVariant pgValue(const PGresult *result, int row, int column, QMetaType::Type type);
