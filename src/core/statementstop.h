#pragma once

#include <atomic>

// How one thread stops the statements another thread runs for it (the list reader's,
// listreader.h). A stop asked for before a statement starts makes it fail at once; one asked
// for while the engine works on it ends it there: SQLite's progress handler of the reading
// connection only looks at the flag, and a statement on the server is cancelled by the thread
// that waits for it, which looks at the flag while it polls. No callback of the engine does
// anything else: nothing is painted or processed from inside a statement.
class StatementStop
{
public:
    // Any thread.
    void request() { m_requested.store(true, std::memory_order_relaxed); }
    bool requested() const { return m_requested.load(std::memory_order_relaxed); }
    // The running thread, before each new piece of work.
    void reset() { m_requested.store(false, std::memory_order_relaxed); }

    // While the running thread connects to the server: that wait looks at no flag (the
    // connection's own timeout ends it), so a stop cannot shorten it.
    void setConnecting(bool connecting) { m_connecting.store(connecting); }
    bool connecting() const { return m_connecting.load(); }

    // The stop that the statements of the calling thread's list connections look at (null:
    // none), set by the thread that runs them.
    static StatementStop *current() { return s_current; }
    static void setCurrent(StatementStop *stop) { s_current = stop; }

private:
    std::atomic<bool> m_requested { false };
    std::atomic<bool> m_connecting { false };
    static inline thread_local StatementStop *s_current = nullptr;
};
