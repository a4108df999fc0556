/*
 * Looks up functions in an on-demand library, loading it on the first look-up. A missing library
 * or function gives null with a warning, or stops the program when called through required().
 */
#include "ondemandlibrary.h"

#include <QtGlobal>

#include <dlfcn.h>

void *OnDemandLibrary::function(const char *name)
{
    // call_once loads the library exactly once, even when first calls run concurrently; a failed
    // dlopen is not retried later in the run.
    std::call_once(m_loaded, [this] {
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            qWarning("brelno: %s not loaded: %s", m_soname, dlerror());
    });
    if (!m_handle)
        return nullptr;
    void *f = dlsym(m_handle, name);
    if (!f)
        qWarning("brelno: %s has no %s", m_soname, name);
    return f;
}

void *OnDemandLibrary::required(const char *name)
{
    void *f = function(name);
    if (!f)
        qFatal("brelno: %s is missing %s", m_soname, name);
    return f;
}
