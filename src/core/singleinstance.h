#pragma once

#include <QString>

// One running copy per user: a lock file in the user's runtime folder, named after the fixed
// instance name. The lock is held until the object goes (the end of the process).
//
// The lock is an flock() on the open file, so the system lets it go when the process ends,
// however it ends: no process number is written, nothing is synced to disk and no stale lock
// is left to judge after a crash.
class SingleInstance
{
public:
    // `folder` empty: the user's runtime folder.
    explicit SingleInstance(const QString &folder = QString());
    ~SingleInstance();

    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    bool tryLock();
    bool isLocked() const { return m_locked; }
    QString lockFilePath() const { return m_path; }

    // Takes the lock, or tells the user "程序已运行！" and returns false.
    bool claim();

private:
    QString m_path;
    int m_fd = -1;
    bool m_locked = false;
};
