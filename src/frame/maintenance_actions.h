#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// How the maintenance commands hand files and programs to the desktop. Tests install a
// recorder so that nothing is opened or started.
class DesktopLauncher
{
public:
    virtual ~DesktopLauncher() = default;
    // Opens a file or folder with the desktop's default program.
    virtual bool openUrl(const QUrl &url);
    // Starts a program on its own, not waiting for it.
    virtual bool startDetached(
        const QString &program, const QStringList &arguments, const QString &workingDirectory);

    static DesktopLauncher &instance();
    // Takes ownership; nullptr restores the real desktop.
    static void install(DesktopLauncher *launcher);
};

// The main menu's maintenance commands (backup, restore, compaction, reconnect, the starters)
// and the maintenance windows (upgrade, initialisation, import and export).
namespace MaintenanceActions {

void backupDatabase(); // CD_ZTBF
void restoreDatabase(); // CD_ZTHF
void compactDatabase(); // CD_YSXF
void reconnect(); // CD_DWCL
void startScreenSaver(); // CD_PB
void startUpdater(); // CD_RJSJ
void openProgramFolder(); // CD_AZML
void openManual(); // CD_SC
void startFrontEnd(); // CD_POS

// A program of the program folder found by its name in any letter case, with or without one
// of the usual endings; empty when there is none.
QString findProgram(const QString &baseName);

// Plugs the commands and windows into their menu items. Runs by itself when this file is
// linked in; calling it again changes nothing.
void registerMaintenanceCommands();

} // namespace MaintenanceActions
