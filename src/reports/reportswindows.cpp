/*
 * Collects the report declarations of the bill, stock, cash and sales lists and registers one
 * factory per menu item, each building a ReportWindow from its declaration. Two more items open
 * windows of their own classes at the top left.
 */
#include "reportswindows.h"

#include "actions.h"
#include "billlists.h"
#include "cashdailywindow.h"
#include "cashjournalreport.h"
#include "mdichild.h"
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
    for (const reports::Declaration &d : lists) {
        // The declaration is captured by value, so each click builds a fresh window from its own
        // copy after the list is gone.
        Actions::registerWindow(d.menuItem, [d]() -> QWidget * {
            auto *w = new ReportWindow(d);
            // Only a declaration with a valid size is resized and attached as a tabbed child;
            // otherwise the bare window is returned.
            if (d.size.isValid()) {
                w->resize(d.size);
                MdiChild::attach(w, MdiChild::Mode::Tabbed, QStringLiteral("LT"));
            }
            return w;
        });
    }
    // Their own sizes, not the background area's.
    Actions::registerWindow(QStringLiteral("CD_LR"), &MdiChild::newAtTopLeft<ProfitCashWindow>);
    Actions::registerWindow(QStringLiteral("CD_RB"), &MdiChild::newAtTopLeft<CashDailyWindow>);
}
