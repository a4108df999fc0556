#include "reportswindows.h"

#include "actions.h"
#include "billlists.h"
#include "reportwindow.h"

void registerReportWindows()
{
    QList<reports::Declaration> lists = reports::billHeaderLists();
    lists << reports::billLineLists();
    for (const reports::Declaration &d : lists)
        Actions::registerWindow(d.menuItem, [d] { return new ReportWindow(d); });
}
