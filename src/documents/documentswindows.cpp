/*
 * Registers one factory with Actions for each bill menu code. Each factory creates its window,
 * attaches it as an MDI child and returns it. The goods bills and the points exchange get an empty
 * bill from newBill() after attaching. The settlement, top-up and income/expense windows are
 * returned without one. The scale settings window is registered through its own function at the
 * end.
 */
#include "documentswindows.h"

#include "actions.h"
#include "mdichild.h"
#include "pointsexchangewindow.h"
#include "incomeexpensewindow.h"
#include "purchasereceiptwindow.h"
#include "settlementwindow.h"
#include "topupwindow.h"
#include "purchasereturnwindow.h"
#include "salesreturnwindow.h"
#include "stocktakingwindow.h"
#include "stocktransferwindow.h"
#include "salesbillwindow.h"

#include "scalesettingswindow.h"

void registerDocumentWindows()
{
    // attach places the window in the area first; newBill then starts an empty bill in it, ready
    // to edit.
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
    // Money bills open without a bill: "新增" starts one, a list writes a number into it.
    Actions::registerWindow(QStringLiteral("CD_SKD"), [] {
        // The receipt and the payment share SettlementWindow; only the Settlement kind passed in
        // differs.
        auto *w = new SettlementWindow(MoneyBills::Settlement::Receipt);
        MdiChild::attach(w);
        return w;
    });
    Actions::registerWindow(QStringLiteral("CD_FKD"), [] {
        auto *w = new SettlementWindow(MoneyBills::Settlement::Payment);
        MdiChild::attach(w);
        return w;
    });
    // The one-record bills keep their own small size at the top left of the area.
    Actions::registerWindow(QStringLiteral("CD_CZD"), &MdiChild::newAtTopLeft<TopUpWindow>);
    // The loop registers CD_SRD (income, expense false) and CD_ZCD (expense true). Each lambda
    // captures its own flag, so each menu item builds the matching bill. Both windows attach in
    // tabbed mode with the extra "LT" argument.
    for (const bool expense : { false, true }) {
        Actions::registerWindow(expense ? QStringLiteral("CD_ZCD") : QStringLiteral("CD_SRD"),
            [expense] {
                auto *w = new IncomeExpenseWindow(expense);
                MdiChild::attach(w, MdiChild::Mode::Tabbed, QStringLiteral("LT"));
                return w;
            });
    }
    Actions::registerWindow(QStringLiteral("CD_DXJF"), [] {
        auto *w = new PointsExchangeWindow;
        MdiChild::attach(w);
        w->newBill();
        return w;
    });
    // Goes last, after all the bill windows.
    registerScaleSettingsWindow();
}
