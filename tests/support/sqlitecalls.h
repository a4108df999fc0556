#pragma once

#include <dlfcn.h>
#include <sqlite3.h>

// The few SQLite calls of the tests' own, from the library Qt's driver loads (the program
// looks SQLite up when it first needs it rather than linking it).
struct SqliteCalls
{
    void *library = dlopen("libsqlite3.so.0", RTLD_NOW);
    template <class F> F *call(const char *name) const
    {
        return reinterpret_cast<F *>(library ? dlsym(library, name) : nullptr);
    }
    decltype(&::sqlite3_result_int) resultInt
        = call<decltype(::sqlite3_result_int)>("sqlite3_result_int");
    decltype(&::sqlite3_result_error) resultError
        = call<decltype(::sqlite3_result_error)>("sqlite3_result_error");
    decltype(&::sqlite3_value_int) valueInt
        = call<decltype(::sqlite3_value_int)>("sqlite3_value_int");
    decltype(&::sqlite3_create_function) createFunction
        = call<decltype(::sqlite3_create_function)>("sqlite3_create_function");
    decltype(&::sqlite3_auto_extension) autoExtension
        = call<decltype(::sqlite3_auto_extension)>("sqlite3_auto_extension");
    decltype(&::sqlite3_vfs_find) vfsFind = call<decltype(::sqlite3_vfs_find)>("sqlite3_vfs_find");
    decltype(&::sqlite3_vfs_register) vfsRegister
        = call<decltype(::sqlite3_vfs_register)>("sqlite3_vfs_register");
};

inline const SqliteCalls &sqlite()
{
    static const SqliteCalls calls;
    return calls;
}
