#pragma once

// Plugs the pickers into their main-menu items (called through the program's registrar).
void registerPickerWindows();
