#pragma once

#include <functional>

// Plugs every window and command of the program into its main-menu item. Called once when the
// main menu is installed. The frame knows only its own windows; the program (src/app) sets a
// registrar that adds the windows of the later modules, so nothing depends on a static
// initialiser surviving the link of a static library, and no module links one built after it.
void registerAllWindows();

// The frame's own windows and commands (settings, maintenance).
void registerFrameWindows();

// What registerAllWindows runs; registerFrameWindows until the program sets its own.
void setWindowRegistrar(std::function<void()> registrar);
