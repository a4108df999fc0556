#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Qt's own Chinese texts, loaded as main() loads them. The drivers' errors then read as in the
// running program: SQLite's or the server's words with Qt's Chinese after them ("database is
// locked 无法获取行"). False when the translation is not installed.
inline bool installQtChineseTranslation()
{
    static QTranslator translator;
    static const bool loaded
        = translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
              QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&translator);
    // Installed, and a driver's text is really translated.
    return loaded
        && QCoreApplication::translate("QSQLiteResult", "Unable to fetch row")
        != QLatin1String("Unable to fetch row");
}
