#pragma once

// Plugs the bills, checkout and device windows into their main-menu items (called through the program's registrar).
void registerDocumentWindows();
