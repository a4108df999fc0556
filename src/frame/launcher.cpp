/*
 * Builds and writes a .desktop launcher for this executable. write first checks that the desktop
 * folder exists and names the file with desktopFilePath. It then commits desktopEntry's text
 * through QSaveFile and marks the file executable. desktopEntry quotes the command with
 * execArgument and escapes each value with entryValue.
 */
#include "launcher.h"

#include "apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// An argument of the Exec key: quoted, with the characters that are special inside quotes
// escaped, and "%" doubled (field codes).
QString execArgument(const QString &arg)
{
    QString out;
    // Each character is copied after an optional escape, so /opt/a$b%1 becomes "/opt/a\$b%%1",
    // surrounding quotes included.
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// A string value of a desktop entry: backslashes and line breaks escaped.
QString entryValue(const QString &value)
{
    QString v = value;
    // Backslashes are doubled before line breaks become \n, so the backslash that this escape adds
    // is not doubled again.
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return v;
}
} // namespace

QString Launcher::desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString Launcher::desktopFilePath(const QString &title)
{
    QString name = title;
    // A slash in the title would name a subfolder, so it becomes an underscore: A/B gives
    // A_B.desktop.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(desktopFolder()).filePath(name + QStringLiteral(".desktop"));
}

QString Launcher::desktopEntry(const QString &title, const QString &executable,
                               const QString &home)
{
    QString exec = execArgument(executable);
    const QString exeDir = QFileInfo(executable).absolutePath();
    // Both paths go through absolutePath, so a relative or differently written home still matches
    // the executable's folder; only a differing home adds --home.
    if (QDir(home).absolutePath() != QDir(exeDir).absolutePath())
        exec += QStringLiteral(" --home ") + execArgument(home);
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=") + entryValue(title) + QLatin1Char('\n');
    // The command is escaped twice, by execArgument for the command line and then by entryValue
    // for the file, so one backslash in a path ends up as four.
    text += QStringLiteral("Exec=") + entryValue(exec) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + entryValue(home) + QLatin1Char('\n');
    const QString icon = AppPaths::logoPicture();
    if (QFileInfo::exists(icon))
        text += QStringLiteral("Icon=") + entryValue(icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Categories=Office;Finance;\n");
    return text;
}

bool Launcher::write(const QString &title, QString *error)
{
    const QString folder = desktopFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (error)
            *error = QStringLiteral("没有桌面文件夹");
        return false;
    }
    const QString path = desktopFilePath(title);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier launcher as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.write(desktopEntry(title, QCoreApplication::applicationFilePath(), AppPaths::home()).toUtf8());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Desktops start only launchers that are marked executable.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                    | QFile::ExeOther);
    return true;
}
