#include "reportswindows.h"

#include "actions.h"
#include "billlists.h"
#include "cashdailywindow.h"
#include "cashjournalreport.h"
#include "profitcashwindow.h"
#include "reportwindow.h"
#include "salesperformancereport.h"
#include "salesrankingreport.h"
#include "stocklists.h"

void registerReportWindows()
{
    QList<reports::Declaration> lists = reports::billHeaderLists();
    lists << reports::billLineLists() << reports::stockDetail() << reports::inOutStockSummary()
          << reports::lowStockAlarm() << reports::cashJournal() << reports::salesPerformance()
          << reports::salesRanking();
    for (const reports::Declaration &d : lists)
        Actions::registerWindow(d.menuItem, [d] { return new ReportWindow(d); });
    Actions::registerWindow(QStringLiteral("CD_LR"), [] { return new ProfitCashWindow; });
    Actions::registerWindow(QStringLiteral("CD_RB"), [] { return new CashDailyWindow; });
}
