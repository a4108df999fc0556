#pragma once

#include "pickershell.h"

#include <functional>
#include <optional>

// "项目选择" (xz_xm): the income or expense items of BM_XM, filtered by code or name; a pick
// gives the item's name. One instance serves the income and the expense bill.
class ItemPicker : public PickerShell
{
    Q_OBJECT
public:
    explicit ItemPicker(QWidget *parent = nullptr);

    // Shows the items of one kind (expense items when `expense`) until one is picked.
    int run(bool expense);
    std::optional<QString> choice() const { return m_choice; }

    // The chooser the income and expense bills call; tests replace it with a scripted answer.
    using Chooser = std::function<std::optional<QString>(QWidget *parent, bool expense)>;
    static Chooser &chooser();

protected:
    bool choose(int row) override;
    void reload() override;

private:
    bool m_expense = false;
    std::optional<QString> m_choice;
};
