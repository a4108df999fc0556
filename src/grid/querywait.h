#pragma once

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class ListRead;
class QDialog;
class QWidget;

// How the window's thread waits for the list reader (listreader.h). Inside a QueryWait, made
// by a window around work that may take long (its query, a filter, a sort), a wait lets the
// window paint: its own input is held until, after about a third of a second, the progress
// window shows, modal, with a button that cancels the statement under way and fails every
// later one of the scope at once. Elsewhere a wait blocks (the next rows of a list as it
// scrolls). Nothing that a paint reaches waits: a paint shows what is at hand.
//
//     QueryWait scope(this);
//     const bool ok = model->setQuery(sql, values);   // waits through QueryWait::wait()
//     if (scope.cancelled()) ...
class QueryWait
{
public:
    explicit QueryWait(QWidget *owner);
    ~QueryWait();
    QueryWait(const QueryWait &) = delete;
    QueryWait &operator=(const QueryWait &) = delete;

    // The user cancelled in the progress window (of this scope or of the one it sits in).
    bool cancelled() const;
    // Cancels as the progress window's button does.
    void cancel();

    // Waits for `read` as the calling thread's scope says (blocks outside any).
    static void wait(const std::shared_ptr<ListRead> &read);

private:
    void waitFor(const std::shared_ptr<ListRead> &read);
    void showProgress();

    QueryWait *m_outer = nullptr; // the scope this one sits in: it decides
    QPointer<QWidget> m_owner;
    QElapsedTimer m_clock;
    QPointer<QDialog> m_progress;
    std::shared_ptr<ListRead> m_waitingFor;
    bool m_waiting = false;
    bool m_cancelled = false;
};
