#include "programwindows.h"

#include "basicdatawindows.h"
#include "documentswindows.h"
#include "pickerswindows.h"
#include "windowregistry.h"

namespace ProgramWindows {

void install()
{
    setWindowRegistrar([] {
        registerFrameWindows();
        registerBasicDataWindows();
        registerPickerWindows();
        registerDocumentWindows();
    });
}

void createLongLivedWindows()
{
}

} // namespace ProgramWindows
