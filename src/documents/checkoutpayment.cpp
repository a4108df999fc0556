/*
 * Turns the five payment field texts of the checkout into checked amounts and the change.
 * settleCheckout reads each field through amountOf in a fixed order (cash, stored value, mobile,
 * scan, debt) and stops at the first bad one with its message. It then refuses a negative change
 * or a stored value above the balance. checkoutAmountText only reformats a field's text for
 * display.
 */
#include "checkoutpayment.h"

namespace {
// Blank text counts as 0. A number is rounded to two decimals, so "12.345" gives 12.35. Text that
// is no number, or a negative amount, sets `error` and gives nothing.
std::optional<Decimal> amountOf(const QString &text, const QString &what, QString *error)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Decimal(0);
    const auto v = Decimal::parse(t);
    if (!v || !v->isValid()) {
        *error = QStringLiteral("%1“%2”不是有效的金额！").arg(what, t);
        return std::nullopt;
    }
    if (v->isNegative()) {
        *error = QStringLiteral("%1不能为负数！").arg(what);
        return std::nullopt;
    }
    return v->rounded(2, Decimal::Rounding::HalfAwayFromZero);
}
} // namespace

std::optional<CheckoutResult> settleCheckout(const CheckoutTexts &texts, const Decimal &due,
                                             const Decimal &storedValueBalance, QString *error)
{
    // A caller may pass a null `error`; the messages then go to a local string.
    QString scratch;
    if (!error)
        error = &scratch;
    CheckoutPayment p;
    struct Field
    {
        const QString &text;
        const char *what;
        Decimal *target;
    };
    const Field fields[] = {
        { texts.cash, "现金金额", &p.cash },
        { texts.storedValue, "充值金额", &p.storedValue },
        { texts.mobile, "微信支付宝金额", &p.mobile },
        { texts.scan, "扫码支付金额", &p.scan },
        { texts.debt, "欠款金额", &p.debt },
    };
    for (const Field &f : fields) {
        const auto v = amountOf(f.text, QString::fromUtf8(f.what), error);
        if (!v)
            return std::nullopt;
        *f.target = *v;
    }
    // With 95.00 due and 100.00 cash, the change is 5.00 and the cash kept is 95.00.
    const Decimal change = p.change(due);
    if (change.isNegative()) {
        *error = QStringLiteral("付款金额不能小于应付金额！");
        return std::nullopt;
    }
    if (p.storedValue > storedValueBalance) {
        *error = QStringLiteral("当前客户充值金额余额不足已支付！");
        return std::nullopt;
    }
    return CheckoutResult { p, change, p.cash - change };
}

QString checkoutAmountText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("0.00");
    const auto v = Decimal::parse(t);
    return v && v->isValid() ? v->toString(2, Decimal::Rounding::HalfAwayFromZero) : text;
}
