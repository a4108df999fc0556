/*
 * Holds the entry points the bills and label windows call. Each one builds the matching picker,
 * shows it modally and turns its result into a GoodsChoice, a row number or a code; Esc or exit
 * gives no value. The goods and match pickers live on the stack and are destroyed on return. The
 * label category picker is one parentless instance, kept in a static QPointer and reused. Its
 * picks reach the label windows through a per-tag table of receivers, and handBack drops a
 * hand-back once the receiver's context object is gone.
 */
#include "goodspickers.h"

#include "goodsmatchchooser.h"
#include "goodspicker.h"
#include "labelgoodspicker.h"
#include "stockgoodspicker.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <memory>

QVariant PickedGoods::value(const QString &field) const
{
    const int i = row.indexOf(field); // QSqlRecord compares names without case
    // An unknown field gives an invalid QVariant, so text() and code() return an empty string for
    // it.
    return i < 0 ? QVariant() : row.value(i);
}

GoodsChoice ChooseGoods(const QString &filterText, QWidget *parent)
{
    GoodsChoice result;
    {
        GoodsPicker picker(filterText, parent);
        if (picker.exec() == QDialog::Accepted && !picker.chosenCode().isEmpty()) {
            result.chosen = true;
            result.code = picker.chosenCode();
        }
    }
    QCoreApplication::processEvents();
    return result;
}

std::optional<PickedGoods> pickStockGoods(QWidget *parent, const QString &warehouse)
{
    StockGoodsPicker picker(parent);
    picker.setWarehouseCode(warehouse);
    picker.showRows(0);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return PickedGoods { picker.chosenRow() };
}

std::optional<int> chooseGoodsMatch(QWidget *parent, QAbstractItemModel *matches, bool stock)
{
    GoodsMatchChooser chooser(GoodsMatchChooser::BillMatches, stock, parent);
    chooser.bindRows(matches);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.chosenRow();
}

namespace LabelGoods {
namespace {

struct Receiver
{
    // QPointer turns null once the label window is destroyed, and handBack checks for that before
    // calling.
    QPointer<QObject> context;
    CodeReceiver receive;
};

QHash<QString, Receiver> &receivers()
{
    static QHash<QString, Receiver> r;
    return r;
}

QPointer<LabelGoodsPicker> &longLived()
{
    static QPointer<LabelGoodsPicker> p;
    return p;
}

} // namespace

bool isHonouredTag(const QString &tag)
{
    return tag == QLatin1String(barcodePrintTag) || tag == QLatin1String(shelfLabelTag);
}

bool setReceiver(const QString &tag, QObject *context, CodeReceiver receiver)
{
    if (!isHonouredTag(tag))
        return false;
    // Replaces any receiver already set for the tag, so each tag keeps exactly one.
    receivers().insert(tag, Receiver { context, std::move(receiver) });
    return true;
}

bool handBack(const QString &tag, const QString &code)
{
    const auto it = receivers().constFind(tag);
    // Nothing is handed when the tag has no entry, its context is gone or null, or the function is
    // empty.
    if (it == receivers().cend() || !it->context || !it->receive)
        return false;
    it->receive(code);
    return true;
}

void createLongLivedPicker()
{
    if (longLived())
        return;
    // Lives for the run without a parent, so no caller's closing takes it along.
    longLived() = new LabelGoodsPicker;
    // Without an application object no aboutToQuit deletion is arranged for the picker.
    if (auto *app = QCoreApplication::instance()) {
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, longLived().data(), &QObject::deleteLater);
    }
}

std::optional<QString> pickByCategory(QWidget *parent, const QString &tag)
{
    Q_UNUSED(parent); // the long-lived picker is modal for the whole application
    createLongLivedPicker();
    LabelGoodsPicker *picker = longLived();
    picker->setCallerTag(tag);
    // run clears the handed code first, so Esc gives no value instead of the previous use's code;
    // a picked row with an empty code also gives none.
    if (picker->run() != QDialog::Accepted || picker->handedCode().isEmpty())
        return std::nullopt;
    return picker->handedCode();
}

std::optional<int> chooseMatch(
    QWidget *parent, QAbstractItemModel *matches, const QString &tag, bool stock)
{
    GoodsMatchChooser chooser(GoodsMatchChooser::LabelMatches, stock, parent);
    chooser.setCallerTag(tag);
    chooser.bindRows(matches);
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.chosenRow();
}

} // namespace LabelGoods
