#pragma once

#include "pickershell.h"

// The chooser among several goods that a typed code, barcode or pinyin text matched; it shows
// the caller's own rows and reports which one was picked.
//  - BillMatches "选择库存商品"/"选择商品" (TFormShowSP), for the goods bills: double-click,
//    Enter, "+" or "选中(&O)" pick; no exit button.
//  - LabelMatches "库存商品选择"/"商品选择" (Txspx), for the label windows: double-click, "+"
//    or Enter pick for the callers "tTXM" and "tTXMBQ" only; stays on top; "退出[&E]" closes.
class GoodsMatchChooser : public PickerShell
{
    Q_OBJECT
public:
    enum Kind { BillMatches, LabelMatches };

    GoodsMatchChooser(Kind kind, bool stock, QWidget *parent = nullptr);

    void setCallerTag(const QString &tag) { m_tag = tag; }
    // The row of the bound model that was picked; -1 before a pick.
    int chosenRow() const { return m_chosen; }

protected:
    bool choose(int row) override;

private:
    Kind m_kind;
    QString m_tag;
    int m_chosen = -1;
};
