#pragma once

#include "yearofshop_data.h"

// The sales of the year of a shop: sales bills saved through the sales bill's model and audited
// through its posting rule (stock, member account), exactly as the checkout does.
namespace YearOfShop {

// The goods rows as the sales bill's goods look-up returns them (with the stock columns empty).
QVector<QSqlRecord> saleGoodsRows();

// One sales bill of `lines` lines for a random member (or the walk-in customer), paid in cash
// (now and then half by phone, or with change given), saved under the next number of the
// clock's day; audited when `audit`. The number is put into
// `id`. A sale `onCredit` goes to `creditMember` and stays open in full (QK = ZJE).
bool addSale(const QVector<QSqlRecord> &goods, const Sizes &sizes, int lines, QRandomGenerator &rng,
    bool audit, QString *id, QString *error, bool onCredit = false,
    const QString &creditMember = {});

} // namespace YearOfShop
