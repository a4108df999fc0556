#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QObject;
class QWidget;

// The goods pickers as the bills and the label windows call them. Each shows its window
// modally; Esc and "退出[&E]" hand nothing back. The lists are read with bound values and
// fetched as the grid scrolls, so they open at once over any number of goods.

// The goods picker "商品选择" (TFormChoiceSP) over all goods, used by the purchase receipt and
// the sales return. `chosen` is true only when a row with a non-empty code was picked.
struct GoodsChoice
{
    bool chosen = false;
    QString code;
    explicit operator bool() const { return chosen; }
};
// `filterText` is kept by the picker but not applied (the bills pass the typed text).
GoodsChoice ChooseGoods(const QString &filterText, QWidget *parent = nullptr);

// A row picked from a goods list: every field of the row, looked up by name without case
// (BM, MC, XH, TXM, DW, SCCJ, SCPH, YXQZ, KCSL, CBJJ, JJ, TDZ, TJF, JFGZ, LSJ, SJ1..SJ5, ...).
struct PickedGoods
{
    QSqlRecord row;
    QVariant value(const QString &field) const;
    QString text(const QString &field) const { return value(field).toString(); }
    QString code() const { return text(QStringLiteral("BM")); }
};

// The stock picker "库存商品选择" (TFormChoiceKcSP): the goods of a category with their stock
// rows in `warehouse` (one row per batch), as the setting NOFKC says. Used by the sale,
// purchase return, stocktaking and transfer bills. Without a warehouse the list is
// empty (the bills refuse to open it then).
std::optional<PickedGoods> pickStockGoods(QWidget *parent, const QString &warehouse);

// The chooser for a typed entry that matched several goods (TFormShowSP): shows the caller's
// rows (its own lookup result) and returns the row picked, as a row of `matches`.
// Caption "选择库存商品" when `stock`, else "选择商品".
std::optional<int> chooseGoodsMatch(QWidget *parent, QAbstractItemModel *matches, bool stock);

// The label windows' goods pickers. Their caller tags: "tTXM" the barcode-print window,
// "tTXMBQ" the shelf-label window; any other tag picks nothing.
namespace LabelGoods {
inline constexpr char barcodePrintTag[] = "tTXM";
inline constexpr char shelfLabelTag[] = "tTXMBQ";
bool isHonouredTag(const QString &tag);

// The label window's code entry for a tag: the long-lived category picker (TXZSP) hands the
// picked code to it. `context` is the label window; once it is gone the hand-back does
// nothing. false for a tag that is not honoured.
using CodeReceiver = std::function<void(const QString &code)>;
bool setReceiver(const QString &tag, QObject *context, CodeReceiver receiver);
// Hands `code` to the receiver of `tag`; false when there is none or its window is gone.
bool handBack(const QString &tag, const QString &code);

// Shows the long-lived category picker "商品选择" modally for the caller of `tag`; a pick hands
// the code to that tag's receiver and closes the picker. Returns the code handed on, if any.
std::optional<QString> pickByCategory(QWidget *parent, const QString &tag);
// Creates the long-lived category picker (at start-up); pickByCategory creates it otherwise.
void createLongLivedPicker();

// The label windows' chooser for a code or pinyin fragment with several matches (Txspx):
// the row of `matches` picked, only for an honoured tag. Caption "库存商品选择" when `stock`,
// else "商品选择".
std::optional<int> chooseMatch(
    QWidget *parent, QAbstractItemModel *matches, const QString &tag, bool stock = false);
} // namespace LabelGoods
