/*
 * Checks a typed value against a column's sign rule and words any breach in Chinese, either bare
 * (signBreach) or with the request to retype appended (signRefusal through retypeRefusal).
 * Sign::Any never yields a breach.
 */
#include "numbersign.h"

#include "money.h"

namespace Money {

QString signBreach(const QVariant &value, Sign rule, const QString &title)
{
    if (rule == Sign::Any)
        return {};
    const bool empty = !value.isValid() || value.isNull()
        || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
    const Decimal v = empty ? Decimal() : Decimal::fromVariant(value);
    if (rule == Sign::NotNegative)
        return v.isNegative() ? QStringLiteral("“%1”不能为负数").arg(title) : QString();
    // Under Positive an empty cell is refused without consulting its Decimal, and zero fails as
    // well because sign() must be above 0.
    return empty || v.sign() <= 0 ? QStringLiteral("“%1”必须大于0").arg(title) : QString();
}

QString retypeRefusal(const QString &breach)
{
    return breach + QStringLiteral("，请重新输入！");
}

QString signRefusal(const QVariant &value, Sign rule, const QString &title)
{
    const QString breach = signBreach(value, rule, title);
    return breach.isEmpty() ? QString() : retypeRefusal(breach);
}

} // namespace Money
