#include "documentswindows.h"

#include "scalesettingswindow.h"

void registerDocumentWindows()
{
    registerScaleSettingsWindow();
}
