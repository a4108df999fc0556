#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString g_home;
QString g_iniFile; // the settings file's path, read on every setting looked up
}

void AppPaths::initFromArguments(const QStringList &arguments)
{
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
    g_home = QDir(normalized(dir)).absolutePath();
    g_iniFile = file(QStringLiteral("Default.ini"));
}

QString AppPaths::iniFile()
{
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
