#include "documentswindows.h"

#include "actions.h"
#include "mdichild.h"
#include "purchasereceiptwindow.h"
#include "purchasereturnwindow.h"
#include "salesreturnwindow.h"
#include "stocktakingwindow.h"
#include "stocktransferwindow.h"
#include "salesbillwindow.h"

#include "scalesettingswindow.h"

void registerDocumentWindows()
{
    Actions::registerWindow(QStringLiteral("CD_RKD"), [] {
        auto *w = new PurchaseReceiptWindow;
        MdiChild::attach(w);
        w->newBill();
        return w;
    });
    Actions::registerWindow(QStringLiteral("CD_XSD"), [] {
        auto *w = new SalesBillWindow;
        MdiChild::attach(w);
        w->newBill();
        return w;
    });
    Actions::registerWindow(QStringLiteral("CD_THD"), [] {
        auto *w = new PurchaseReturnWindow;
        MdiChild::attach(w);
        w->newBill();
        return w;
    });
    Actions::registerWindow(QStringLiteral("CD_XTD"), [] {
        auto *w = new SalesReturnWindow;
        MdiChild::attach(w);
        w->newBill();
        return w;
    });
    Actions::registerWindow(QStringLiteral("CD_PDD"), [] {
        auto *w = new StocktakingWindow;
        MdiChild::attach(w);
        w->newBill();
        return w;
    });
    Actions::registerWindow(QStringLiteral("CD_DBD"), [] {
        auto *w = new StockTransferWindow;
        MdiChild::attach(w);
        w->newBill();
        return w;
    });
    registerScaleSettingsWindow();
}
