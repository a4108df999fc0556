/*
 * Keeps the program folder and the settings file path in two globals that setHome sets together.
 * When nothing has set them, home() and iniFile() fall back to the executable's folder. Every
 * other path is built by file() under that folder.
 */
#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString g_home;
QString g_iniFile; // the settings file's path, read on every setting looked up
}

void AppPaths::initFromArguments(const QStringList &arguments)
{
    // --home takes precedence over BRELNO_HOME, which takes precedence over the executable's
    // folder. A final --home with no value after it is ignored.
    const int i = arguments.indexOf(QStringLiteral("--home"));
    if (i >= 0 && i + 1 < arguments.size()) {
        setHome(arguments.at(i + 1));
        return;
    }
    const QString env = qEnvironmentVariable("BRELNO_HOME");
    if (!env.isEmpty()) {
        setHome(env);
        return;
    }
    setHome(QCoreApplication::applicationDirPath());
}

void AppPaths::setHome(const QString &dir)
{
    // The settings path is derived from home here, so changing home moves the settings file too.
    g_home = QDir(normalized(dir)).absolutePath();
    g_iniFile = file(QStringLiteral("Default.ini"));
}

QString AppPaths::iniFile()
{
    // home() fills both globals when they are empty.
    if (g_iniFile.isEmpty())
        home();
    return g_iniFile;
}

QString AppPaths::home()
{
    if (g_home.isEmpty())
        setHome(QCoreApplication::applicationDirPath());
    return g_home;
}

QString AppPaths::file(const QString &relative)
{
    QString rel = normalized(relative);
    // Leading slashes are dropped so the result stays inside the folder: "\data\x" becomes
    // "data/x", giving home + "/data/x".
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return QDir::cleanPath(home() + QLatin1Char('/') + rel);
}

QString AppPaths::normalized(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

bool AppPaths::moveOldDataFiles(QString *error)
{
    QStringList failed;
    for (const QString &target : { databaseFile(), barcodeLibraryFile() }) {
        // The old location is the same file name directly in the program folder.
        const QString old = file(QFileInfo(target).fileName());
        if (!QFileInfo::exists(old) || QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The journals first: a database without its journal loses what the journal held.
        for (const char *suffix : { "-wal", "-shm", "-journal", "" }) {
            const QString from = old + QLatin1String(suffix);
            // A failed file does not stop the others; every failure is listed.
            if (QFileInfo::exists(from) && !QFile::rename(from, target + QLatin1String(suffix)))
                failed << QDir::toNativeSeparators(from);
        }
    }
    if (!failed.isEmpty() && error)
        *error = QStringLiteral("不能把数据文件移到“%1”：%2")
                     .arg(QDir::toNativeSeparators(dataDir()), failed.join(QStringLiteral("、")));
    return failed.isEmpty();
}
