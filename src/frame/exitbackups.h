#pragma once

#include <QDate>

// The backups made when the program closes: the dated copy of "是" and the weekday copy of
// every close. The copies run on a worker thread while the progress window "工作进度" shows
// and the main window stays painted; questions and failures are said on the window's thread.
namespace ExitBackups {

// `dated`: the close question was answered "是". False when the network edition told the
// user that backups are made on the server (no copy is made here then).
bool run(bool dated, const QDate &today);

} // namespace ExitBackups
