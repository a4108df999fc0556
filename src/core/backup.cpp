/*
 * Makes copies of the local SQLite database when the program closes: a date-named copy when the
 * close question is answered yes, and a weekday-named copy that later weeks overwrite. Each path
 * picks a source file, builds a target name from the company record's folder (or the program's
 * backup folder), then calls copyDatabaseFile. That routine writes the copy to a ".part" file
 * through VACUUM INTO and renames it into place. In the network edition the date copy is refused
 * with a message, and the weekday copy only saves a leftover local file.
 */
#include "backup.h"

#include "errortext.h"
#include "apppaths.h"
#include "database.h"
#include "session.h"
#include "prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

namespace {
bool isNetworkEdition()
{
    // A running session decides; before one exists, the dialect of the open main connection does.
    return currentSession ? currentSession->isServer() : Db::dialect().isServer();
}

bool sameFile(const QString &a, const QString &b)
{
    // canonicalFilePath is empty for a path that does not exist, so two missing files never count
    // as the same file.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool vacuumInto(QSqlDatabase db, const QString &target, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("VACUUM INTO ?"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    q.addBindValue(target);
    // Failure here, unlike a failed prepare, is reworded to name the folder when that folder
    // cannot be written.
    if (!q.exec()) {
        // Most often the backup folder cannot be written; say so rather than "cannot open".
        const QString folder = QFileInfo(target).absolutePath();
        if (error)
            *error = QFileInfo(folder).isWritable()
                ? ErrorText::database(q.lastError())
                : ErrorText::folderNotWritable(folder) + QLatin1Char('\n') + q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

QString Backup::networkMessage()
{
    return QStringLiteral("本机为网络版，无需在本机备份。请在服务器端动行自动备份工具！")
        + QLatin1Char('\n')
        + QStringLiteral("如有特殊原因需要紧急备份，可运行“系统维护-导入导出”，此操作因数据量庞大需耐心等候！");
}

QString Backup::weekdayName(const QDate &date)
{
    // dayOfWeek() % 7 turns Sunday's 7 into index 0, so the table starts on Sunday. A Wednesday
    // (3) picks the fourth name.
    static const char *const names[] = {"星期日", "星期一", "星期二", "星期三",
                                        "星期四", "星期五", "星期六"};
    // Qt counts Monday as 1 and Sunday as 7.
    return QString::fromUtf8(names[date.dayOfWeek() % 7]);
}

QString Backup::dateFileName(const QString &folderText, const QDate &date)
{
    // Eight digits for year, month and day make the date copies of one folder sort in calendar
    // order.
    return folderText + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak");
}

QString Backup::weekdayFileName(const QString &folderText, const QDate &date)
{
    return folderText + weekdayName(date) + QStringLiteral(".bak");
}

QString Backup::companyFolder()
{
    if (!Db::isOpen())
        return {};
    // Empty when no database is open. A null or missing bf also gives an empty string, which
    // isExistingFolder rejects.
    return Db::scalar(QStringLiteral("select bf from BM_GSXX")).toString();
}

namespace {
// `bf` with "/" separators; a relative folder is one of the program folder. The trailing
// separator, or its absence, is kept: it decides where the files go.
QString resolvedFolder(const QString &bf)
{
    const QString p = AppPaths::normalized(bf.trimmed());
    if (p.isEmpty() || QDir::isAbsolutePath(p))
        return p;
    return AppPaths::home() + QLatin1Char('/') + p;
}
} // namespace

bool Backup::isExistingFolder(const QString &bf)
{
    const QString p = resolvedFolder(bf);
    // A blank or whitespace-only bf resolves to empty and is never a folder.
    return !p.isEmpty() && QFileInfo(p).isDir();
}

QString Backup::folderText(const QString &bf)
{
    if (isExistingFolder(bf))
        return resolvedFolder(bf);
    // The fallback folder is created here so that the copy has somewhere to land. Unlike bf, it is
    // always returned with a trailing "/".
    const QString dir = AppPaths::backupDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/');
}

QString Backup::localDatabaseFile()
{
    // Only an open file connection names the file in use. A server connection, or none, falls back
    // to the program folder's default file.
    const DbTarget t = Db::currentTarget();
    if (Db::isOpen() && t.kind == DbTarget::File)
        return t.filePath;
    return AppPaths::databaseFile();
}

bool Backup::copyDatabaseFile(const QString &source, const QString &target, QString *error)
{
    if (!QFileInfo(source).isFile()) {
        if (error)
            *error = QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(source));
        return false;
    }
    // VACUUM INTO refuses an existing file: copy beside the target, then put it in place.
    const QString temp = target + QStringLiteral(".part");
    // A ".part" left by an earlier failed copy would make VACUUM INTO refuse, so it goes first.
    QFile::remove(temp);
    bool ok = false;
    // The main connection belongs to the program's thread; a worker (the copies at exit)
    // reads through a connection of its own.
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no other thread to guard against, so the main
    // connection may be used.
    const bool programThread = !app || QThread::currentThread() == app->thread();
    const QSqlDatabase main = programThread ? Db::main() : QSqlDatabase();
    if (main.isOpen() && !Dialect::of(main).isServer() && sameFile(main.databaseName(), source)) {
        ok = vacuumInto(main, temp, error);
    } else {
        // A fresh name per copy keeps simultaneous copies from replacing each other's connection.
        const QString conn = QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QString err;
            if (Db::openNamed(conn, DbTarget::file(source), &err)) {
                ok = vacuumInto(QSqlDatabase::database(conn, false), temp, error);
                QSqlDatabase::database(conn, false).close();
            } else if (error) {
                *error = err;
            }
        }
        QSqlDatabase::removeDatabase(conn);
    }
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the old target is removed first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("不能替换文件：%1").arg(QDir::toNativeSeparators(target));
        return false;
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        if (error)
            *error = QStringLiteral("不能写入文件：%1").arg(QDir::toNativeSeparators(target));
        return false;
    }
    return true;
}

bool Backup::copyCurrentDatabase(const QString &target, QString *error)
{
    if (Db::isOpen() && Db::dialect().isServer()) {
        if (error)
            *error = QStringLiteral("网络版的数据库在服务器上，不能在本机复制。");
        return false;
    }
    return copyDatabaseFile(localDatabaseFile(), target, error);
}

bool Backup::dateBackupOnExit(const QDate &today)
{
    const QString bf = companyFolder();
    if (isNetworkEdition()) {
        ShowMsg(networkMessage());
        return false;
    }
    // A wrong folder is only reported; folderText then routes the copy to the program's backup
    // folder.
    if (!isExistingFolder(bf))
        ShowMsg(QStringLiteral("备份路径错，自动备份到软件安装目录下面\"backup\""));
    QString error;
    if (!copyCurrentDatabase(dateFileName(folderText(bf), today), &error)) {
        qWarning("brelno: backup failed: %s", qPrintable(error));
        ShowMsg(QStringLiteral("备份失败！"));
    }
    // True even when the copy failed: only the network edition returns false.
    return true;
}

void Backup::weekdayBackup(const QDate &today)
{
    QString source = localDatabaseFile();
    if (isNetworkEdition()) {
        // The server keeps its own backups; a local file of an earlier local use is still kept.
        source = AppPaths::databaseFile();
        // No local file means nothing to keep, and this return is silent.
        if (!QFileInfo(source).isFile())
            return;
    }
    const QString target = weekdayFileName(folderText(companyFolder()), today);
    QString error;
    if (copyDatabaseFile(source, target, &error))
        return;
    qWarning("brelno: backup failed: %s", qPrintable(error));
    ShowMsg(QStringLiteral("备份失败，请重试！"));
}
