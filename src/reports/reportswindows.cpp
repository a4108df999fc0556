#include "reportswindows.h"

#include "actions.h"
#include "billlists.h"
#include "reportwindow.h"
#include "stocklists.h"

void registerReportWindows()
{
    QList<reports::Declaration> lists = reports::billHeaderLists();
    lists << reports::billLineLists() << reports::stockDetail() << reports::inOutStockSummary()
          << reports::lowStockAlarm();
    for (const reports::Declaration &d : lists)
        Actions::registerWindow(d.menuItem, [d] { return new ReportWindow(d); });
}
