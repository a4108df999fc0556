#pragma once

// Plugs the barcode and shelf-label windows into their main-menu items (called through the program's registrar).
void registerLabelWindows();
