#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The customer and supplier pickers as the frame's windows see them. The pickers live in a
// module built after the frame; the program plugs them in here at start-up. Until then (and in
// the frame's own tests) no picker is set and the windows fall back to typed codes.
namespace PartyPickers {

struct Choice
{
    QString code;
    QString name;
};

// Shows the picker modally over `parent` with the caller's tag; nothing on Esc or "退出".
using Picker = std::function<std::optional<Choice>(QWidget *parent, const QString &tag)>;

void setCustomerPicker(Picker picker);
void setSupplierPicker(Picker picker);
bool hasCustomerPicker();
bool hasSupplierPicker();
std::optional<Choice> pickCustomer(QWidget *parent, const QString &tag);
std::optional<Choice> pickSupplier(QWidget *parent, const QString &tag);

} // namespace PartyPickers
