#include "pgclient.h"

#include <QSqlDriver>
#include <QVariant>

#include <dlfcn.h>
#include <type_traits>

const PgClient &pq()
{
    static const PgClient client = [] {
        PgClient c;
        void *lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        auto load = [lib](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                dlsym(lib, name));
            return function != nullptr;
        };
#define BRELNO_PG_LOAD(name) &&load(c.name, #name)
        c.ok = true BRELNO_PG_CLIENT_FUNCTIONS(BRELNO_PG_LOAD);
#undef BRELNO_PG_LOAD
        return c;
    }();
    return client;
}

pg_conn *postgresHandle(const QSqlDatabase &db)
{
    if (!pq().ok)
        return nullptr;
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid()
        || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<pg_conn *const *>(h.constData());
}
