#pragma once

#include "customersupplierpickers.h"
#include "pickershell.h"

#include <optional>

// "客户选择" (Txzkh): the customers and members, created at start-up and shown again for each
// use. With members per warehouse it lists the members of the caller's warehouse and the
// walk-in customer "999", else every customer. Double-click, "+" or Enter pick.
class CustomerPicker : public PickerShell
{
    Q_OBJECT
public:
    explicit CustomerPicker(QWidget *parent = nullptr);

    // Lists the customers for `warehouse` (empty: the user's default warehouse) with the filter
    // box holding `filterText`, then shows the picker modally.
    int run(const QString &tag, const QString &warehouse, const QString &filterText);
    QString callerTag() const { return m_tag; }
    QString warehouse() const { return m_warehouse; }

    std::optional<CustomerSupplierPickers::PartyChoice> choice() const { return m_choice; }

protected:
    bool choose(int row) override;
    void reload() override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_tag;
    QString m_warehouse;
    std::optional<CustomerSupplierPickers::PartyChoice> m_choice;
};
