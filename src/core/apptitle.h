#pragma once

#include <QString>

// The product title shown in the captions of the main, login and navigation windows and in the
// About box, and the name of the desktop launcher.
namespace AppInfo {

// The title before the settings choose another one.
QString defaultTitle();
// The title for `dl` `RJMC`: "2" (the default) keeps the initial title.
QString titleForSelection(const QString &rjmc);

QString title();
void setTitle(const QString &title);

// Shown after the title in window captions.
QString version();

// Name of the single-instance lock; fixed, it does not follow the title.
QString instanceName();

} // namespace AppInfo
