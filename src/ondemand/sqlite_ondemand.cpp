// The SQLite functions the bulk import calls on the connection of Qt's SQLite driver. The
// driver's plug-in loads the library when the first database opens, after the login window
// shows; the look-up then finds that same loaded library.
#include "ondemandlibrary.h"

#include <sqlite3.h>

namespace {
// The one library object that every forwarder below shares. Building it before main stores only
// the soname; nothing is opened until the first forwarder runs. It sits in an anonymous namespace,
// so only this file's forwarders reach it, and they all share one load and one handle.
OnDemandLibrary sqlite(BRELNO_SQLITE_SONAME);
}

// Each line defines an extern "C" function under the library's own name, with the signature from
// sqlite3.h. The parameter list must match that declaration, because an extern "C" function of the
// same name with other parameters does not compile. Its static local pointer is set once,
// thread-safely, through required(). The first sqlite3_step(stmt) therefore loads the library and
// resolves the function, and each later call goes straight through the cached pointer. Because
// every forwarder here uses required(), a missing library or function ends the program, naming
// both, instead of returning an error code.
BRELNO_ON_DEMAND(sqlite, sqlite3 *, sqlite3_db_handle, (sqlite3_stmt * statement), (statement))
BRELNO_ON_DEMAND(sqlite, const char *, sqlite3_errmsg, (sqlite3 * db), (db))
BRELNO_ON_DEMAND(sqlite, void, sqlite3_progress_handler,
                 (sqlite3 * db, int instructions, int (*handler)(void *), void *context),
                 (db, instructions, handler, context))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_prepare_v2,
                 (sqlite3 * db, const char *sql, int bytes, sqlite3_stmt **statement,
                  const char **tail),
                 (db, sql, bytes, statement, tail))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_step, (sqlite3_stmt * statement), (statement))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_reset, (sqlite3_stmt * statement), (statement))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_finalize, (sqlite3_stmt * statement), (statement))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_bind_null, (sqlite3_stmt * statement, int index),
                 (statement, index))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_bind_int64,
                 (sqlite3_stmt * statement, int index, sqlite3_int64 value), (statement, index, value))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_bind_double,
                 (sqlite3_stmt * statement, int index, double value), (statement, index, value))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_bind_text16,
                 (sqlite3_stmt * statement, int index, const void *text, int bytes,
                  void (*destructor)(void *)),
                 (statement, index, text, bytes, destructor))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_bind_blob64,
                 (sqlite3_stmt * statement, int index, const void *data, sqlite3_uint64 bytes,
                  void (*destructor)(void *)),
                 (statement, index, data, bytes, destructor))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_get_autocommit, (sqlite3 * db), (db))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_db_readonly, (sqlite3 * db, const char *schema), (db, schema))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_create_function_v2,
                 (sqlite3 * db, const char *name, int arguments, int flags, void *data,
                  void (*function)(sqlite3_context *, int, sqlite3_value **),
                  void (*step)(sqlite3_context *, int, sqlite3_value **),
                  void (*finish)(sqlite3_context *), void (*destroy)(void *)),
                 (db, name, arguments, flags, data, function, step, finish, destroy))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_value_type, (sqlite3_value * value), (value))
BRELNO_ON_DEMAND(sqlite, const unsigned char *, sqlite3_value_text, (sqlite3_value * value),
                 (value))
BRELNO_ON_DEMAND(sqlite, int, sqlite3_value_bytes, (sqlite3_value * value), (value))
BRELNO_ON_DEMAND(sqlite, void, sqlite3_result_null, (sqlite3_context * context), (context))
BRELNO_ON_DEMAND(sqlite, void, sqlite3_result_text,
                 (sqlite3_context * context, const char *text, int bytes,
                  void (*destructor)(void *)),
                 (context, text, bytes, destructor))
