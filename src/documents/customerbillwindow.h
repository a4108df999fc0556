#pragma once

#include "billwindow.h"
#include "salesrules.h"

#include <optional>

class QComboBox;
class QKeyEvent;

// What the sales bill and the sales return share: the customer look-up (FindKH) with the chosen
// customer's walk-in state, price level and discount, the weighing into the current line, the
// cash drawer key and the keys both windows answer alike. Where the two differ, the difference
// is a field of Parts or a virtual each window gives.
class CustomerBillWindow : public BillWindow
{
    Q_OBJECT
public:
    struct Parts
    {
        QString weighingTag; // the scale window's bill tag
        bool weighingMarksModified = false; // the bill counts as changed after a weighing
        bool drawerWithByteMode = true; // the drawer's byte mode read again before it opens
        // The look-up's picker shows the bill's warehouse only when members belong to one;
        // else always.
        bool lookUpPickerByMemberWarehouse = false;
    };

    const Sales::LineContext &lineContext() const { return *m_ctx; }

public Q_SLOTS:
    // FindKH on the text of KHBM: exact by code, or fuzzy over code, card, name, initials and
    // phone. False when no customer was taken.
    bool findCustomer(bool exact);
    // "串口称重": the weight goes into the quantity of the line current when it started.
    void weighLine();
    // F6: the cash drawer, for the administrator "000" only.
    void openDrawerByKey();

protected:
    CustomerBillWindow(const BillDescriptor &descriptor, Sales::LineContextPtr context,
        const Parts &parts, QWidget *parent);

    // The customer picker over the members of `warehouse`, its filter set to `filter`: the code
    // chosen.
    virtual std::optional<QString> pickCustomerCode(const QString &warehouse, const QString &filter)
        = 0;
    // F2 or khxz: the picker over the bill's warehouse, unfiltered; nothing when the bill is
    // audited, the button is off or no customer was chosen.
    std::optional<QString> pickCustomerByButton();
    // Leaving KHBM: whether its text is to be looked up (editable bill, a code typed that is not
    // the customer already shown).
    bool customerCodeToLookUp() const;
    virtual void takeCustomer(const QSqlRecord &customer) = 0;
    // The part of taking a customer both windows share: code and name, the walk-in state (whose
    // name may be typed) and the customer's price level in `priceLevel`.
    void showChosenCustomer(const QSqlRecord &customer, QComboBox *priceLevel);
    // F1, F2, F6 and End as both windows answer them; false for any other key.
    bool sharedKeyPressed(QKeyEvent *key);
    // The company's spending per point (XJF, none when empty) and discount (TZK) as stored now.
    void readCompanyTerms();

    Sales::LineContextPtr m_ctx;
    QVariant m_companyDiscount; // bm_gsxx.TZK

private:
    Parts m_parts;
};
