#pragma once

#include <mutex>

// A shared library loaded at the first call of one of its functions instead of at the start of
// the program. The program's calls go to functions of the same name defined with
// BRELNO_ON_DEMAND, each of which looks the library's own function up at its first call.
// Linked libraries are all loaded, and their symbols bound, before main() runs: a library the
// login window does not need (and the libraries it brings along) is time lost at every start.
class OnDemandLibrary
{
public:
    explicit OnDemandLibrary(const char *soname)
        : m_soname(soname)
    {
    }

    // The library's function `name`, the library loaded at the first look-up; null, with a
    // warning that names what is missing, when the library or the function is not there.
    void *function(const char *name);
    // The same, for a function that is called only after one that reported the library
    // missing: the program stops with the library's name if it is not there after all.
    void *required(const char *name);

private:
    const char *m_soname;
    std::once_flag m_loaded;
    void *m_handle = nullptr;
};

// Defines `name` with its library's signature `params` to forward `args` to the library's own
// function, looked up at the first call.
#define BRELNO_ON_DEMAND(library, ret, name, params, args)                                     \
    extern "C" ret name params                                                                 \
    {                                                                                          \
        static const auto real = reinterpret_cast<decltype(&name)>(library.required(#name));   \
        return real args;                                                                      \
    }
