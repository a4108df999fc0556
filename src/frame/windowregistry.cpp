#include "windowregistry.h"

#include "maintenance_actions.h"
#include "tbmsz.h"

void registerAllWindows()
{
    registerSettingsWindows();
    MaintenanceActions::registerMaintenanceCommands();
}
