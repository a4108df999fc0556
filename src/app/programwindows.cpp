/*
 * Wires the program's modules together at start-up. install gives the window registry a function
 * that registers every module's windows in a fixed order. It also plugs the customer and supplier
 * pickers and the goods chooser into modules that hold only hooks for them. createLongLivedWindows
 * later makes the pickers and the add-member dialog, the dialog parented to form1.
 */
#include "programwindows.h"

#include "addmemberdialog.h"
#include "mainwindow.h"
#include "basicdatawindows.h"
#include "customersupplierpickers.h"
#include "documentswindows.h"
#include "goodspickers.h"
#include "labelswindows.h"
#include "packagecontentswindow.h"
#include "partypickers.h"
#include "pickerswindows.h"
#include "reportswindows.h"
#include "smswindows.h"
#include "windowregistry.h"

namespace ProgramWindows {

void install()
{
    // Only the function is stored here; the registration calls run when the registry invokes it.
    setWindowRegistrar([] {
        registerFrameWindows();
        registerBasicDataWindows();
        registerPickerWindows();
        registerDocumentWindows();
        registerLabelWindows();
        registerSmsWindows();
        registerReportWindows();
    });
    // The company window's "..." buttons show the customer and supplier pickers.
    PartyPickers::setCustomerPicker([](QWidget *parent, const QString &tag)
            -> std::optional<PartyPickers::Choice> {
        // A cancelled pick is passed on as nullopt; otherwise just the code and name are copied
        // into the party pickers' Choice.
        if (const auto c = CustomerSupplierPickers::pickCustomer(parent, tag))
            return PartyPickers::Choice{c->code, c->name};
        return std::nullopt;
    });
    PartyPickers::setSupplierPicker([](QWidget *parent, const QString &tag)
            -> std::optional<PartyPickers::Choice> {
        if (const auto c = CustomerSupplierPickers::pickSupplier(parent, tag))
            return PartyPickers::Choice{c->code, c->name};
        return std::nullopt;
    });
    // The package contents take goods from the goods picker too.
    PackageContentsWindow::setGoodsChooser(
        [](QWidget *parent) { return ChooseGoods(QString(), parent).code; });
}

void createLongLivedWindows()
{
    CustomerSupplierPickers::createLongLivedPickers();
    LabelGoods::createLongLivedPicker();
    AddMemberDialog::createInstance(form1);
}

} // namespace ProgramWindows
