/*
 * Maps the RJMC setting to a product title and holds the title chosen for this run. An unset title
 * reads as the default.
 */
#include "apptitle.h"

namespace {
QString g_title;
}

QString AppInfo::defaultTitle()
{
    return QStringLiteral("Brelno超市管理系统（链锁版）");
}

QString AppInfo::titleForSelection(const QString &rjmc)
{
    const QString s = rjmc.trimmed();
    // Only "0", "1" and "3", after trimming, pick their own titles; any other text gives the
    // default.
    if (s == QLatin1String("0"))
        return QStringLiteral("Brelno超市管理系统（单店版）");
    if (s == QLatin1String("1"))
        return QStringLiteral("Brelno便利店管理系统");
    if (s == QLatin1String("3"))
        return QStringLiteral("Brelno商场管理系统（链锁版）");
    return defaultTitle();
}

QString AppInfo::title()
{
    return g_title.isEmpty() ? defaultTitle() : g_title;
}

void AppInfo::setTitle(const QString &title)
{
    g_title = title;
}

QString AppInfo::version()
{
    return QStringLiteral("V1.0");
}

QString AppInfo::instanceName()
{
    return QStringLiteral("Brelno超市管理系统");
}
