#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One running copy per user: a lock file in the user's runtime folder, named after the fixed
// instance name. The lock is held until the object goes (the end of the process).
class SingleInstance
{
public:
    // `folder` empty: the user's runtime folder.
    explicit SingleInstance(const QString &folder = QString());
    ~SingleInstance();

    bool tryLock();
    bool isLocked() const { return m_locked; }
    QString lockFilePath() const { return m_path; }

    // Takes the lock, or tells the user "程序已运行！" and returns false.
    bool claim();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_locked = false;
};
