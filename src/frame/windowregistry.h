#pragma once

// Plugs every window and command of the program into its main-menu item. Called once when the
// main menu is installed; each module keeps its own registration function, listed here so that
// nothing depends on a static initialiser surviving the link of a static library.
void registerAllWindows();
