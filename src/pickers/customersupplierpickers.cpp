/*
 * Maps each caller tag to the fields a customer or supplier pick fills, and keeps one parentless
 * instance of each picker for the whole run. pickCustomer and pickSupplier create their picker on
 * first use and run it modally. They return its choice only when the dialog was accepted and the
 * tag has a rule. The caller then turns that choice into field texts with fieldsFor.
 */
#include "customersupplierpickers.h"

#include "customerpicker.h"
#include "supplierpicker.h"

#include <QCoreApplication>
#include <QPointer>

namespace CustomerSupplierPickers {
namespace {

// Shared rules for the two fields most tags fill: the code goes into KHBM and the name into KHMC.
const FieldRule code { QStringLiteral("KHBM"), Source::Code };
const FieldRule name { QStringLiteral("KHMC"), Source::Name };

QPointer<CustomerPicker> &customerPicker()
{
    // QPointer becomes null if the picker is deleted, so longLived builds a fresh one on the next
    // use.
    static QPointer<CustomerPicker> p;
    return p;
}

QPointer<SupplierPicker> &supplierPicker()
{
    static QPointer<SupplierPicker> p;
    return p;
}

// Lives for the run without a parent, so no caller's closing takes it along.
template <typename Picker> Picker *longLived(QPointer<Picker> &slot)
{
    // Created at the first call only. The aboutToQuit connection deletes it at the end of the run;
    // without an application object, nothing here deletes it.
    if (!slot) {
        slot = new Picker;
        if (auto *app = QCoreApplication::instance())
            QObject::connect(
                app, &QCoreApplication::aboutToQuit, slot.data(), &QObject::deleteLater);
    }
    return slot;
}

const CallerRule *findRule(const QList<CallerRule> &rules, const QString &tag)
{
    for (const CallerRule &r : rules) {
        // Tags match exactly and case-sensitively; the first rule with the tag wins.
        if (r.tag == tag)
            return &r;
    }
    return nullptr;
}

QString amountText(const Decimal &d)
{
    return d.toString();
}

} // namespace

const QList<CallerRule> &customerCallers()
{
    // Field order in each rule is the order fieldsFor writes them: for TSKD the flag comes first,
    // then KHBM, KHMC and TYE. TDXD puts remaining points into TYE, where TCZD puts the stored
    // value.
    static const QList<CallerRule> rules = {
        { QStringLiteral("TXSD"), QStringLiteral("Txsd"), { code, name } },
        { QStringLiteral("TXTD"), QStringLiteral("Txtd"), { code, name } },
        { QStringLiteral("TSKD"), QStringLiteral("Tskd"),
            { { QStringLiteral("ReceiptCustomerChosen"), Source::ChosenFlag }, code, name,
                { QStringLiteral("TYE"), Source::StoredValue } } },
        { QStringLiteral("TCZD"), QStringLiteral("TCZD"),
            { code, name, { QStringLiteral("TYE"), Source::StoredValue },
                { QStringLiteral("TSYJF"), Source::RemainingPoints } } },
        { QStringLiteral("TDXD"), QStringLiteral("TDXJFD"),
            { code, name, { QStringLiteral("TYE"), Source::RemainingPoints } } },
        { QStringLiteral("TTJKH"), QStringLiteral("TTJKH"), { code, name } },
        { QStringLiteral("TGSXX"), QStringLiteral("BM_GSXX"),
            { { QStringLiteral("MR_KH"), Source::Code }, name } },
    };
    return rules;
}

const QList<CallerRule> &supplierCallers()
{
    // TXSD also appears among the customer callers; each table is searched separately, so the same
    // tag names a different window for each picker.
    static const QList<CallerRule> rules = {
        { QStringLiteral("TXSD"), QStringLiteral("Trkd"), { code, name } },
        { QStringLiteral("Tthd"), QStringLiteral("Tthd"), { code, name } },
        { QStringLiteral("TFKD"), QStringLiteral("Tfkd"),
            { { QStringLiteral("PaymentSupplierChosen"), Source::ChosenFlag }, code, name } },
        { QStringLiteral("TGSXX"), QStringLiteral("BM_GSXX"),
            { { QStringLiteral("MR_GHS"), Source::Code },
                { QStringLiteral("GHSMC"), Source::Name } } },
    };
    return rules;
}

const CallerRule *customerCaller(const QString &tag)
{
    return findRule(customerCallers(), tag);
}

const CallerRule *supplierCaller(const QString &tag)
{
    return findRule(supplierCallers(), tag);
}

QList<FieldValue> fieldsFor(const CallerRule *rule, const PartyChoice &choice)
{
    QList<FieldValue> out;
    if (!rule)
        return out;
    // Each rule field gives one FieldValue, in rule order. For example, TCZD with code "001", name
    // "A", stored value 12.5 and 3 points gives KHBM=001, KHMC=A, TYE=12.5, TSYJF=3, with the
    // amounts written as Decimal::toString gives them.
    for (const FieldRule &f : rule->fields) {
        QString text;
        switch (f.source) {
        case Source::Code:
            text = choice.code;
            break;
        case Source::Name:
            text = choice.name;
            break;
        case Source::StoredValue:
            text = amountText(choice.storedValue);
            break;
        case Source::RemainingPoints:
            text = amountText(choice.remainingPoints);
            break;
        case Source::ChosenFlag:
            text = QStringLiteral("T");
            break;
        }
        out.append({ f.field, text });
    }
    return out;
}

void createLongLivedPickers()
{
    longLived(customerPicker());
    longLived(supplierPicker());
}

std::optional<PartyChoice> pickCustomer(
    QWidget *parent, const QString &tag, const QString &warehouse, const QString &filterText)
{
    Q_UNUSED(parent); // the long-lived picker is modal for the whole application
    CustomerPicker *picker = longLived(customerPicker());
    // An accepted pick for a tag with no rule still returns nothing, matching fieldsFor's empty
    // list for a null rule.
    if (picker->run(tag, warehouse, filterText) != QDialog::Accepted || !customerCaller(tag))
        return std::nullopt;
    return picker->choice();
}

std::optional<PartyChoice> pickSupplier(QWidget *parent, const QString &tag)
{
    Q_UNUSED(parent);
    SupplierPicker *picker = longLived(supplierPicker());
    if (picker->run(tag) != QDialog::Accepted || !supplierCaller(tag))
        return std::nullopt;
    return picker->choice();
}

} // namespace CustomerSupplierPickers
