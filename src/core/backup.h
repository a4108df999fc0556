#pragma once

#include <QDate>
#include <QString>

// Copies of the local database: the date and weekday backups made when the program closes, and
// the copy routine that the maintenance commands use too.
namespace Backup {

// Why the network edition makes no backup on this PC (the close question and the backup
// command say the same).
QString networkMessage();

// "星期日" .. "星期六".
QString weekdayName(const QDate &date);

// The folder text followed by "yyyymmdd.bak" or by the weekday's name and ".bak". The folder
// text is used as it is: without a trailing separator the file lands beside that folder.
QString dateFileName(const QString &folderText, const QDate &date);
QString weekdayFileName(const QString &folderText, const QDate &date);

// `bf` of the company record; empty when it cannot be read.
QString companyFolder();
bool isExistingFolder(const QString &bf);
// `bf` itself (separators made "/") when it names a folder, else the program's backup/
// folder with a trailing "/", created when missing.
QString folderText(const QString &bf);

// The local database file the backups copy: the file in use, or in the network edition the
// default file of the program folder (which need not exist).
QString localDatabaseFile();

// Copies the SQLite database `source` into `target` (an existing target is replaced only once
// the copy is complete). The open main connection is used when it is that file, so the copy is
// a consistent snapshot; any other file is read through a connection of its own.
bool copyDatabaseFile(const QString &source, const QString &target, QString *error);
// The database in use, when it is a local file.
bool copyCurrentDatabase(const QString &target, QString *error);

// The "Yes" of the close question. Returns false in the network edition, after telling the
// user that backups are made on the server (the program then closes without a weekday backup).
bool dateBackupOnExit(const QDate &today);
// The weekday backup made on every close (also when the close is refused).
void weekdayBackup(const QDate &today);

} // namespace Backup
