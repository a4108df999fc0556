#pragma once

#include <QIcon>

// The program's name and icon as the desktop shows them: the application name is the product
// title, and every window (inner MDI windows included) shows the program's own icon. Window
// captions stay the windows' own texts: no display name is set, which the desktop would add to
// each of them. Called again when the settings choose another title.
void applyAppIdentity();
QIcon programIcon();
