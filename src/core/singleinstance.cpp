#include "singleinstance.h"

#include "apptitle.h"
#include "prompt.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString &folder)
{
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    m_path = QDir(dir).filePath(AppInfo::instanceName() + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance()
{
    // Closing the file lets the lock go. The file stays: removing it could let a copy that
    // has it open already lock a name no later copy sees.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::tryLock()
{
    if (m_locked)
        return true;
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return false;
    }
    int rc;
    do
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    m_locked = rc == 0;
    return m_locked;
}

bool SingleInstance::claim()
{
    if (tryLock())
        return true;
    ShowMsg(QStringLiteral("程序已运行！"));
    return false;
}
