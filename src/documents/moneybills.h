#pragma once

#include "billdescriptor.h"
#include "money.h"
#include "moneyposting.h"

#include <QSqlDatabase>

#include <optional>

class BillModel;

// The money bills on the bill frame, without their windows: receipts and payments (lines that
// settle open bills), the customer top-up and the other-income and expense bills (one record
// each).
namespace MoneyBills {

enum class Settlement { Receipt, Payment };

BillDescriptor settlementDescriptor(Settlement which);
const MoneyPosting::SettlementKind &settlementKind(Settlement which);
BillDescriptor topUpDescriptor();
// Income (`expense` false) or expense.
BillDescriptor incomeExpenseDescriptor(bool expense);

// The party's audited bills that are still open, as lines of the settlement bill: the line
// kind, number, date, handler, author, totals, what was paid, the signed open amount and, as
// the amount settled now, all of it.
QList<QSqlRecord> openBills(Settlement which, const QString &party, QString *error = nullptr);

// Loads the party's open bills as lines. A new bill's lines are replaced by them; a stored
// bill keeps its lines and gets only the open bills no line names yet. The number of lines
// added.
int loadOpenBills(BillModel &bill, Settlement which, const QString &party);

// The settlement's amounts from its lines: the sum of BCSK goes to CS when the stored value
// pays (receipts only), else to SS; the other one becomes 0.
void applySettlementTotal(BillModel &bill, bool storedValue);

// A top-up's total: JE + ZS in exact decimals; an empty box counts as nothing, both empty
// give nothing.
std::optional<Decimal> topUpTotal(const std::optional<Decimal> &amount,
    const std::optional<Decimal> &bonus);

} // namespace MoneyBills
