#pragma once

#include "customersupplierpickers.h"
#include "pickershell.h"

#include <optional>

// "供货商选择" (Txzghs): the suppliers, created at start-up and shown again for each use, the
// list read anew each time. Double-click, "+" or Enter pick.
class SupplierPicker : public PickerShell
{
    Q_OBJECT
public:
    explicit SupplierPicker(QWidget *parent = nullptr);

    int run(const QString &tag);
    QString callerTag() const { return m_tag; }
    std::optional<CustomerSupplierPickers::PartyChoice> choice() const { return m_choice; }

protected:
    bool choose(int row) override;
    void reload() override;

private:
    QString m_tag;
    std::optional<CustomerSupplierPickers::PartyChoice> m_choice;
};
