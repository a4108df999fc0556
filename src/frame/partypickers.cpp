/*
 * Holds one customer and one supplier picker in function-local statics, set by the program at
 * start-up and called through pickCustomer and pickSupplier.
 */
#include "partypickers.h"

namespace PartyPickers {
namespace {
Picker &customerPicker()
{
    static Picker p;
    return p;
}
Picker &supplierPicker()
{
    static Picker p;
    return p;
}
} // namespace

void setCustomerPicker(Picker picker) { customerPicker() = std::move(picker); }
void setSupplierPicker(Picker picker) { supplierPicker() = std::move(picker); }
bool hasCustomerPicker() { return bool(customerPicker()); }
bool hasSupplierPicker() { return bool(supplierPicker()); }

std::optional<Choice> pickCustomer(QWidget *parent, const QString &tag)
{
    // An unset picker gives nothing, the same as a cancelled choice, so callers need no separate
    // check before picking.
    return customerPicker() ? customerPicker()(parent, tag) : std::nullopt;
}

std::optional<Choice> pickSupplier(QWidget *parent, const QString &tag)
{
    return supplierPicker() ? supplierPicker()(parent, tag) : std::nullopt;
}

} // namespace PartyPickers
