#pragma once

// The whole program's windows: makes registerAllWindows plug in every module's windows and
// wires the hooks between modules that cannot see each other (the frame's windows and the
// pickers, the bills and the master-data windows). Called once by main() before the main
// window is made; window tests of the later modules call it in initTestCase.
namespace ProgramWindows {
void install();
// Creates the long-lived windows of the run (pickers, add-member dialog) after the login.
void createLongLivedWindows();
} // namespace ProgramWindows
