#pragma once

#include <QString>

// The desktop launcher written at the first start: a .desktop file in the user's desktop
// folder, named after the product title, that starts this executable on this program folder.
namespace Launcher {

// The user's desktop folder (XDG_DESKTOP_DIR, else ~/Desktop).
QString desktopFolder();
QString desktopFilePath(const QString &title);

// The file's text. `home` is passed with --home unless it is the executable's own folder.
QString desktopEntry(const QString &title, const QString &executable, const QString &home);

// Writes the launcher for this executable and program folder. Nothing is written when the
// user has no desktop folder.
bool write(const QString &title, QString *error = nullptr);

} // namespace Launcher
