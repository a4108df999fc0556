/*
 * Keeps the registrar that registerAllWindows runs; passing an empty registrar restores
 * registerFrameWindows.
 */
#include "windowregistry.h"

#include "maintenance_actions.h"
#include "systemsettingswindow.h"

namespace {
std::function<void()> &registrar()
{
    // A function-local static is built on first use, so no static initialisation order matters.
    static std::function<void()> r = registerFrameWindows;
    return r;
}
} // namespace

void registerFrameWindows()
{
    registerSettingsWindows();
    MaintenanceActions::registerMaintenanceCommands();
}

void setWindowRegistrar(std::function<void()> r)
{
    registrar() = r ? std::move(r) : std::function<void()>(registerFrameWindows);
}

void registerAllWindows()
{
    registrar()();
}
