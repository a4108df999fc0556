#pragma once

#include "editorwindow.h"

#include <functional>

// "积分兑换商品选择" (TXZJFSP): the gifts of BM_JFSP beside the exchange bill, without blocking
// it. The list is edited as the gift list edits it (insert, delete, save; rows written as they
// are posted); a double-click picks the gift, hands its code to the bill through the callback
// and closes.
class GiftPicker : public EditorWindow
{
    Q_OBJECT
public:
    using Handback = std::function<void(const QString &code)>;
    explicit GiftPicker(QWidget *parent = nullptr);

    // Shows the picker (one at a time) with the list read afresh; its pick goes to `handback`.
    static GiftPicker *show(QWidget *parent, Handback handback);

    // Fills the filter box; the list follows at once.
    void setFilterText(const QString &text);
    // Picks the current row, as a double-click does. A row still being edited is written
    // first; one that cannot be written, or has no code, is not picked.
    void pick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectFirstRow();

    Handback m_handback;
};
