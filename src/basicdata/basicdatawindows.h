#pragma once

// Plugs the master-data editors into their main-menu items (called through the program's registrar).
void registerBasicDataWindows();
