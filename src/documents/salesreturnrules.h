#pragma once

#include "billdescriptor.h"
#include "salesrules.h"

#include <QSqlRecord>

// The sales return's own rules on the bill frame: the sales bill's customer, discount and points
// rules in their reduced form (no price levels in the prices, no stock join, no weighed
// barcodes). Its posting rule is SalesReturn::postingRule (returnandstockrules.h).
namespace SalesReturn {

// "销售退货单" (Txtd). `context` carries the window's discount, the spending per point and the
// walk-in flag; `rights` is the user's other-rights text: without "14" the price, discount and
// amount columns are read-only, without "10" the purchase price and margin are hidden.
BillDescriptor descriptor(const Sales::LineContextPtr &context, const QString &rights);

// FillSP: the goods whose code, barcode or pinyin initials match `pattern` (LIKE, wildcards as
// the caller put them), with their retail and purchase prices and points rule.
QList<QSqlRecord> findGoods(const QString &pattern, QString *error = nullptr);

inline const QString noDiscount = QStringLiteral("该商品不允许打折！");

} // namespace SalesReturn
