#pragma once

#include "money.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The customer picker "客户选择" (Txzkh) and the supplier picker "供货商选择" (Txzghs): both
// created at start-up and shown modally by many windows, each caller naming itself by a tag.
// A picker returns the choice; the caller writes it into its own fields as the tag's table
// below says (fieldsFor). Esc, "退出[&E]" and a tag of no known caller return nothing.
namespace CustomerSupplierPickers {

struct PartyChoice
{
    QString code;
    QString name;
    Decimal storedValue; // BM_KH.ZHYE (customers only)
    Decimal remainingPoints; // BM_KH.SYJF (customers only)
};

// What one caller field receives from a pick.
enum class Source { Code, Name, StoredValue, RemainingPoints, ChosenFlag };

struct FieldRule
{
    QString field; // the caller's control (objectName) or flag
    Source source;
};

struct CallerRule
{
    QString tag;
    QString window; // the caller's objectName
    QList<FieldRule> fields;
};

// The caller tables. "TXSD" is the sales bill to the customer picker and the purchase
// receipt to the supplier picker.
const QList<CallerRule> &customerCallers();
const QList<CallerRule> &supplierCallers();
// The rule of a tag (tags compare exactly), or nullptr.
const CallerRule *customerCaller(const QString &tag);
const CallerRule *supplierCaller(const QString &tag);

struct FieldValue
{
    QString field;
    QString text;
};
// The texts a pick writes into the caller's fields ("T" for a chosen flag); empty for an
// unknown tag.
QList<FieldValue> fieldsFor(const CallerRule *rule, const PartyChoice &choice);

// Shows the customer picker for `tag`. `warehouse` is the warehouse whose members are listed
// when each warehouse has its own members (empty: the user's default warehouse);
// `filterText` fills the filter box, which applies at once.
std::optional<PartyChoice> pickCustomer(QWidget *parent, const QString &tag,
    const QString &warehouse = {}, const QString &filterText = {});
std::optional<PartyChoice> pickSupplier(QWidget *parent, const QString &tag);

// Creates both long-lived pickers (at start-up); the first pick creates them otherwise.
void createLongLivedPickers();

} // namespace CustomerSupplierPickers
