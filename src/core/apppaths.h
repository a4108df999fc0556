#pragma once

#include <QString>
#include <QStringList>

// The program folder and everything the program keeps in it. Beside the executable by
// default; `--home DIR` or BRELNO_HOME points elsewhere. No other code builds these paths.
class AppPaths
{
public:
    // Picks the folder from the arguments, the environment or the executable's folder.
    static void initFromArguments(const QStringList &arguments);
    static void setHome(const QString &dir);
    static QString home();

    // A file or folder of the program folder; `relative` may use "\" or "/".
    static QString file(const QString &relative);

    static QString iniFile();
    static QString dataDir() { return file(QStringLiteral("data")); }
    static QString databaseFile() { return file(QStringLiteral("data/data.db")); }
    static QString barcodeLibraryFile() { return file(QStringLiteral("data/SP.db")); }
    // Earlier versions kept the database and the barcode library in the program folder itself.
    // Moves each one found there (with its journal files) into `data`, unless `data` already
    // has one of that name; the files that could not be moved are named in `error`.
    static bool moveOldDataFiles(QString *error = nullptr);
    static QString printFormatDir() { return file(QStringLiteral("PrintFormat")); }
    static QString navigatorDir() { return file(QStringLiteral("WYDHCK")); }
    static QString backupDir() { return file(QStringLiteral("backup")); }
    static QString logoPicture() { return file(QStringLiteral("log.jpg")); }

    // Paths stored with "\" (settings, rows) read with either separator.
    static QString normalized(const QString &path);
};
