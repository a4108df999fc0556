#include "appidentity.h"

#include "apptitle.h"

#include <QApplication>

// Resources of a static library must be registered by name from outside any namespace.
static void initIconAssets()
{
    Q_INIT_RESOURCE(frame_assets);
}

QIcon programIcon()
{
    initIconAssets();
    QIcon icon;
    for (int size : { 16, 32, 64, 128 })
        icon.addFile(QStringLiteral(":/icons/brelno-%1.png").arg(size), QSize(size, size));
    return icon;
}

void applyAppIdentity()
{
    QCoreApplication::setApplicationName(AppInfo::title());
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setApplicationDisplayName(AppInfo::title());
        // The icon's pictures are read once per run: the start calls this more than once.
        if (QGuiApplication::windowIcon().isNull())
            QApplication::setWindowIcon(programIcon());
    }
}
