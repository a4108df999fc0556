#pragma once

#include <QIcon>

// The program's name and icon as the desktop shows them: the application name and display
// name are the product title, and every window (inner MDI windows included) shows the
// program's own icon. Called again when the settings choose another title.
void applyAppIdentity();
QIcon programIcon();
