#pragma once

#include "money.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The goods table's rules that need no window: code proposals, the delete guard, clearing,
// opening stock, row copies and pinyin regeneration. The goods editor, the quick new-goods
// window and the benchmarks call them.
namespace GoodsRules {

// The tree's root stands for every category.
inline const QString rootCategory = QStringLiteral("%");

// The code that follows `lastCode` in category `category`, by the rule alone (no database):
// - no last code: the category code followed by "0001";
// - a last code that begins with the category code and is longer: the suffix plus 1 at its
//   width (category 1, last 105 gives 106; a suffix of nines wraps: 199 gives 100);
// - any other last code: the whole code plus 1 at its width (category 5, last 457 gives 458);
// - a part that is not a number: no code (empty).
// Digits of any length count exactly.
QString nextCodeAfter(const QString &category, const QString &lastCode);

// The first code from `code` on that no goods uses, counting up at the same width in the part
// after `fixedPrefix` (wrapping round). Empty when every code of that width is taken or on a
// database error; `code` itself when it is free.
QString firstFreeCode(
    const QString &code, const QString &fixedPrefix = {}, QSqlDatabase db = QSqlDatabase());

// The code to propose for a new goods row: nextCodeAfter, then the first free code from it, so
// a proposal is never a code in use. Empty when the rule gives none.
QString proposeCode(
    const QString &category, const QString &lastCode, QSqlDatabase db = QSqlDatabase());

// The highest goods code of exactly that category (empty when it has none).
QString highestCodeOf(const QString &category, QSqlDatabase db = QSqlDatabase());

// The points rule JFGZ of a category (empty for the root or an unknown code).
QString pointsRuleOf(const QString &category, QSqlDatabase db = QSqlDatabase());

// Another goods that already carries `barcode` (its code and name), so that one barcode never
// stands for two goods: empty when none does or the barcode is empty. Codes compare as the
// table compares them, without regard to case. On a database error the result is empty and
// `error` is set; callers refuse the barcode then.
struct GoodsRef
{
    QString code;
    QString name;
    bool isValid() const { return !code.isEmpty(); }
};
GoodsRef goodsWithBarcode(const QString &barcode, const QString &exceptCode,
    QString *error = nullptr, QSqlDatabase db = QSqlDatabase());
// "条形码“…”已被商品“code name”使用，不能重复！"
QString duplicateBarcodeText(const QString &barcode, const GoodsRef &owner);

// Whether the user (by code) holds an other-right, read from the user's row as it stands.
bool userHasRight(const QString &userCode, const QString &right, QSqlDatabase db = QSqlDatabase());

enum class Outcome { Done, NoRight, Failed };

// "清空商品资料": deletes every goods row when the user holds right "13", in one transaction.
Outcome clearAllGoods(
    const QString &userCode, QString *error = nullptr, QSqlDatabase db = QSqlDatabase());
// "期初归零": every opening stock to 0, in one transaction.
bool zeroOpeningStock(QString *error = nullptr, QSqlDatabase db = QSqlDatabase());

// The columns of a goods row to paste onto another row: every column but the code. Empty when
// the goods is not (or no longer) in the table.
QVariantMap copyableColumns(const QString &code, QSqlDatabase db = QSqlDatabase());

// Pinyin regeneration of goods (code, name) pairs: JP := PinyinAbbrev(name), one prepared
// update per row in one transaction. `progress` is told each row's number from 1. False with
// `error` (and nothing written) when any step fails.
struct CodeAndName
{
    QString code;
    QString name;
};
bool regeneratePinyin(const QList<CodeAndName> &goods, const std::function<void(int)> &progress,
    QString *error = nullptr, QSqlDatabase db = QSqlDatabase());

// A new goods row as the quick window writes it.
struct NewGoods
{
    QString category; // LB
    QString code; // BM
    QString name; // MC
    QString barcode; // TXM
    QString model; // XH
    QString unit; // DW
    QString attribute; // SCCJ
    QString note; // BZ
    QString purchasePrice; // JJ as typed; text that is no number counts 0
    QString retailPrice; // LSJ as typed
};
// Writes the row with TDZ and TJF set, JP from the name and JFGZ from the category. False
// with `error` when the database refuses it.
bool insertNewGoods(
    const NewGoods &goods, QString *error = nullptr, QSqlDatabase db = QSqlDatabase());
// A typed price: its value when the text is a number, else 0.
Decimal typedPrice(const QString &text);
// Why the typed prices of a new goods are refused (a negative number, "“进价”不能为负数，
// 请重新输入！"), or empty when they are taken.
QString newGoodsPriceRefusal(const NewGoods &goods);

} // namespace GoodsRules
