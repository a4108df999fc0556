#pragma once

// Plugs the report, list and reminder windows into their main-menu items (called through the program's registrar).
void registerReportWindows();
