#include "windowregistry.h"

#include "maintenance_actions.h"
#include "systemsettingswindow.h"

void registerAllWindows()
{
    registerSettingsWindows();
    MaintenanceActions::registerMaintenanceCommands();
}
