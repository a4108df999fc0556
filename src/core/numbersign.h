#pragma once

#include <QString>
#include <QVariant>

// What a column takes besides the size of a typed number: prices and discount rates are never
// negative, a gift's quantity is above 0.
namespace Money {

enum class Sign { Any, NotNegative, Positive };

// Why `value` (Null or blank for an empty cell) may not stand in the column titled `title`, in
// the rule's words ("“进价”不能为负数", "“数量”必须大于0"), or empty when it may.
QString signBreach(const QVariant &value, Sign rule, const QString &title);

// A breach as told to whoever typed the value: "“进价”不能为负数，请重新输入！".
QString retypeRefusal(const QString &breach);

// signBreach() as told to whoever typed the value, or empty when it may stand.
QString signRefusal(const QVariant &value, Sign rule, const QString &title);

} // namespace Money
