#include "singleinstance.h"

#include "apptitle.h"
#include "prompt.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString &folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(AppInfo::instanceName() + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(m_path);
    // A lock is stale only when its process is gone, never because it is old.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryLock()
{
    if (!m_locked)
        m_locked = m_lock->tryLock(0);
    return m_locked;
}

bool SingleInstance::claim()
{
    if (tryLock())
        return true;
    ShowMsg(QStringLiteral("程序已运行！"));
    return false;
}
