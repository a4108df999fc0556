#include "exitbackups.h"

#include "apppaths.h"
#include "backup.h"
#include "database.h"
#include "errorwords.h"
#include "progresswindow.h"
#include "prompt.h"
#include "session.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <memory>

namespace {

struct Copy
{
    QString source;
    QString target;
    QString failure; // said when the copy fails
    bool ok = false;
    QString error;
};

bool isNetworkEdition()
{
    return currentSession ? currentSession->isServer() : Db::dialect().isServer();
}

// Runs the copies one after the other on a worker thread; the progress window steps on as
// each one ends. The worker reads the database through a connection of its own.
void copyWithProgress(QList<Copy> &copies)
{
    if (copies.isEmpty())
        return;
    QPointer<ProgressWindow> progress = progressWindow();
    progress->setModal(true);
    progress->setProgressMin(0);
    progress->setProgressMax(int(copies.size()) + 1);
    progress->setProgressPosition(1);
    progress->show();
    for (Copy &c : copies) {
        std::unique_ptr<QThread> worker(QThread::create(
            [&c] { c.ok = Backup::copyDatabaseFile(c.source, c.target, &c.error); }));
        QEventLoop wait;
        QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
        worker->start();
        // Keeps painting; the modal progress window holds the user's input meanwhile.
        if (!worker->isFinished())
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        worker->wait();
        if (progress)
            progress->setProgressPosition(int(&c - copies.data()) + 2);
    }
    if (progress && progress->isVisible())
        progress->close();
}

} // namespace

namespace ExitBackups {

bool run(bool dated, const QDate &today)
{
    const bool network = isNetworkEdition();
    QList<Copy> copies;
    if (dated) {
        if (network) {
            ShowMsg(Backup::networkMessage());
            return false;
        }
        const QString bf = Backup::companyFolder();
        if (!Backup::isExistingFolder(bf))
            ShowMsg(QStringLiteral("备份路径错，自动备份到软件安装目录下面\"backup\""));
        copies.append({ Backup::localDatabaseFile(),
            Backup::dateFileName(Backup::folderText(bf), today), QStringLiteral("备份失败！") });
    }
    // The weekday copy; in the network edition only of a local file of an earlier local use.
    const QString source = network ? AppPaths::databaseFile() : Backup::localDatabaseFile();
    if (!network || QFileInfo(source).isFile()) {
        copies.append(
            { source, Backup::weekdayFileName(Backup::folderText(Backup::companyFolder()), today),
                QStringLiteral("备份失败，请重试！") });
    }
    copyWithProgress(copies);
    for (const Copy &c : std::as_const(copies)) {
        if (c.ok)
            continue;
        qWarning("brelno: backup failed: %s", qPrintable(c.error));
        ShowMsg(c.failure + QLatin1Char('\n') + errorInWords(c.error));
    }
    return true;
}

} // namespace ExitBackups
