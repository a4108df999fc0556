#pragma once

#include "money.h"

#include <QString>

#include <optional>

// How a customer pays a sales bill at the checkout: cash, stored value, mobile payment, scan
// code and debt, and what the bill keeps of it.
struct CheckoutPayment
{
    Decimal cash;          // 现金金额 -> SS
    Decimal storedValue;   // 充值金额 -> SS_CZ
    Decimal mobile;        // 微信支付宝 -> SS_SK
    Decimal scan;          // 扫码支付 -> SS_DJQ
    Decimal debt;          // 欠款 -> QK

    Decimal paid() const { return cash + storedValue + mobile + scan + debt; }
    // 找零: everything offered less the amount due.
    Decimal change(const Decimal &due) const { return (paid() - due).rounded(2, Decimal::Rounding::HalfAwayFromZero); }
    // SK, the cash the drawer keeps: cash tendered less the change.
    Decimal cashKept(const Decimal &due) const { return cash - change(due); }
};

// What OK writes into the sales bill.
struct CheckoutResult
{
    CheckoutPayment payment;
    Decimal change;     // ZL
    Decimal cashKept;   // SK
};

// The payment fields' texts as the window holds them, in the order cash, stored value,
// mobile, scan, debt. Empty counts as 0.
struct CheckoutTexts
{
    QString cash, storedValue, mobile, scan, debt;
};

// Reads the fields as they stand and checks them: every field a number not below zero, the
// change not below zero ("付款金额不能小于应付金额！"), the stored value within the balance
// ("当前客户充值金额余额不足已支付！"). Nothing on refusal, with the message.
std::optional<CheckoutResult> settleCheckout(const CheckoutTexts &texts, const Decimal &due,
                                             const Decimal &storedValueBalance, QString *error);

// A field's text with two decimals ("0.00" for nothing); the text itself when it is no number.
QString checkoutAmountText(const QString &text);
