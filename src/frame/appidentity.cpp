#include "appidentity.h"

#include "apptitle.h"

#include <QApplication>
#include <QImageReader>
#include <QPixmap>

// Resources of a static library must be registered by name from outside any namespace.
static void initIconAssets()
{
    Q_INIT_RESOURCE(frame_assets);
}

QIcon programIcon()
{
    initIconAssets();
    // Read as PNG with no guessing: a reader that may guess loads every image-format plug-in
    // (and the JPEG library) to ask each about the file, a cost paid before the login window.
    QIcon icon;
    for (int size : { 16, 32, 64, 128 }) {
        QImageReader reader(QStringLiteral(":/icons/brelno-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

void applyAppIdentity()
{
    QCoreApplication::setApplicationName(AppInfo::title());
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // No display name of its own: the desktop adds a set one to every window caption
        // (" — " and the title), and the captions are the windows' own texts. The display
        // name then reads as the application name.
        // The icon's pictures are read once per run: the start calls this more than once.
        if (QGuiApplication::windowIcon().isNull())
            QApplication::setWindowIcon(programIcon());
    }
}
