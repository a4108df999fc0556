#pragma once

#include "pickershell.h"

// "商品选择" (TXZSP): the label windows' goods picker by category, created at start-up and
// shown again for each use. A pick (double-click or "+") hands the code to the code entry of
// the caller named by the tag and closes; with another tag a pick does nothing. "导出[&O]"
// exports the list through the shared Excel export.
class LabelGoodsPicker : public PickerShell
{
    Q_OBJECT
public:
    explicit LabelGoodsPicker(QWidget *parent = nullptr);

    void setCallerTag(const QString &tag) { m_tag = tag; }
    QString callerTag() const { return m_tag; }
    // Clears the filter, builds the tree and lists the goods, then shows the picker modally.
    int run();
    // The code handed on by the last pick; empty when none.
    QString handedCode() const { return m_handed; }

    void exportList();

protected:
    bool choose(int row) override;
    void reload() override;

private:
    QString m_tag;
    QString m_prefix;
    QString m_handed;
};
