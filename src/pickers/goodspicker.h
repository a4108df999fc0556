#pragma once

#include "pickershell.h"

// "商品选择" (TFormChoiceSP): every goods of the chosen category, for the purchase receipt and
// the sales return. A pick of a row with a code closes it with that code. Costs (JJ) need
// right "10". "简拼[&J]" rebuilds the pinyin initials of the listed goods.
class GoodsPicker : public PickerShell
{
    Q_OBJECT
public:
    // `filterText` is what the bill's user typed; the picker keeps it without applying it.
    explicit GoodsPicker(const QString &filterText = {}, QWidget *parent = nullptr);

    QString categoryPrefix() const { return m_prefix; }
    QString chosenCode() const { return m_chosen; }
    QString givenFilterText() const { return m_givenFilter; }

    // "简拼[&J]": asks, then rewrites JP of the listed goods in one transaction.
    void regeneratePinyin();

protected:
    bool choose(int row) override;
    void reload() override;

private:
    QString m_prefix;
    QString m_chosen;
    QString m_givenFilter;
};
