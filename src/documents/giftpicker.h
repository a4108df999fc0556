#pragma once

#include "pickershell.h"

#include <functional>

// "积分兑换商品选择" (TXZJFSP): the gifts of BM_JFSP, shown without blocking the exchange bill;
// a pick hands the gift's code to the bill through its callback and closes.
class GiftPicker : public PickerShell
{
    Q_OBJECT
public:
    using Handback = std::function<void(const QString &code)>;
    explicit GiftPicker(QWidget *parent = nullptr);

    // Shows the picker (one at a time) whose pick goes to `handback`.
    static GiftPicker *show(QWidget *parent, Handback handback);

protected:
    bool choose(int row) override;
    void reload() override;

private:
    Handback m_handback;
};
