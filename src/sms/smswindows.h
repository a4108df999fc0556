#pragma once

// Plugs the SMS windows into their main-menu items (called through the program's registrar).
void registerSmsWindows();
