#include "documentswindows.h"

void registerDocumentWindows()
{
}
