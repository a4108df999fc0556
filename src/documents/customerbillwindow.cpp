/*
 * Shared customer-side code of the sales bill and the sales return, built on BillWindow. Each
 * subclass supplies the customer picker and how a chosen customer is taken. This code decides when
 * a look-up runs, drives it through Sales::lookUpCustomer and reacts to its outcomes. It also
 * writes the walk-in flag and the company's spending per point into the line context in m_ctx.
 * Weighing ends in a callback that runs later, so the callback checks again that the window and
 * the line are still there before writing.
 */
#include "customerbillwindow.h"

#include "cashdrawer.h"
#include "database.h"
#include "datagrid.h"
#include "prompt.h"
#include "scaleweighingwindow.h"
#include "session.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QToolButton>

CustomerBillWindow::CustomerBillWindow(const BillDescriptor &descriptor,
    Sales::LineContextPtr context, const Parts &parts, QWidget *parent)
    : BillWindow(descriptor, parent)
    , m_ctx(std::move(context))
    , m_parts(parts)
{
}

bool CustomerBillWindow::findCustomer(bool exact)
{
    // Members count as per warehouse only when the session flag is "T". Without a session the
    // look-up runs over all members.
    const bool perWarehouse
        = currentSession && currentSession->MembersPerWarehouse == QLatin1String("T");
    // The picker is held to the bill's warehouse (CKBM) unless members are not per warehouse and
    // Parts sets lookUpPickerByMemberWarehouse. Only that one case gives it an empty warehouse.
    const QString pickerWarehouse = perWarehouse || !m_parts.lookUpPickerByMemberWarehouse
        ? bill()->header(QStringLiteral("CKBM")).toString()
        : QString();
    QString error;
    // The default warehouse is passed as the search scope only in per-warehouse mode. The lambda
    // is handed over for lookUpCustomer to call when it needs a pick, with the typed text as
    // filter. `error` is filled when the query itself fails.
    const Sales::CustomerLookup found = Sales::lookUpCustomer(
        KHBM->text().trimmed(), exact, perWarehouse ? currentSession->DefaultWarehouse : QString(),
        [this, pickerWarehouse](const QString &filter) {
            // The picker shows the typed text while the fields stand empty.
            setLookedUpParty(QString(), QString());
            return pickCustomerCode(pickerWarehouse, filter);
        },
        &error);
    // Found passes the record to the subclass's takeCustomer. Unknown with an error keeps the
    // typed text. Unknown without an error clears the shown party and puts focus back on KHBM for
    // retyping. NotChosen only clears the shown code and name.
    switch (found.result) {
    case Sales::CustomerLookup::Found:
        takeCustomer(found.customer);
        return true;
    case Sales::CustomerLookup::Unknown:
        if (!error.isEmpty()) {
            // The look-up could not run (the server went away): the typed code stays.
            ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
            return false;
        }
        ShowMsg(QStringLiteral("您所输入的编码不存在！"));
        setLookedUpParty(QString(), QString());
        KHBM->setFocus();
        return false;
    case Sales::CustomerLookup::NotChosen:
        setLookedUpParty(QString(), QString());
        return false;
    }
    // Reached only for a result outside the three cases; it counts as no customer taken.
    return false;
}

std::optional<QString> CustomerBillWindow::pickCustomerByButton()
{
    if (bill()->isAudited() || !khxz->isEnabled())
        return std::nullopt;
    return pickCustomerCode(bill()->header(QStringLiteral("CKBM")).toString(), QString());
}

bool CustomerBillWindow::customerCodeToLookUp() const
{
    // An audited bill or a blank field never triggers a look-up. Example: header KHBM "0012",
    // field "0012 " and a name shown gives false after trimming. The same code with KHMC empty
    // gives true, so the customer is read again.
    if (bill()->isAudited() || KHBM->text().trimmed().isEmpty())
        return false;
    // Unchanged code: nothing to look up again.
    return KHBM->text().trimmed() != bill()->header(QStringLiteral("KHBM")).toString()
        || KHMC->text().isEmpty();
}

void CustomerBillWindow::readCompanyTerms()
{
    // Only the first row of BM_GSXX is read. With no row, spendingPerPoint and m_companyDiscount
    // keep their previous values.
    QSqlQuery q = Db::query(QStringLiteral("select XJF, TZK from BM_GSXX"));
    if (!q.next())
        return;
    // A NULL XJF becomes 0. TZK is kept as the raw QVariant, NULL included.
    m_ctx->spendingPerPoint = q.value(0).isNull() ? Decimal(0) : Decimal::fromVariant(q.value(0));
    m_companyDiscount = q.value(1);
}

void CustomerBillWindow::showChosenCustomer(const QSqlRecord &customer, QComboBox *priceLevel)
{
    const QString code = customer.value(QStringLiteral("BM")).toString();
    setLookedUpParty(code, customer.value(QStringLiteral("MC")).toString());
    // The flag is set again on every call, so choosing any other customer turns walk-in off.
    m_ctx->walkIn = code == Sales::walkInCustomer;
    if (m_ctx->walkIn) {
        // The buyer's name may be typed.
        priceLevel->setCurrentIndex(0);
        KHMC->setReadOnly(false);
        KHMC->setEnabled(true);
        KHMC->setFocus();
    } else {
        // Another customer's JG level is applied only when priceLevelOf recognises it; otherwise
        // the combo keeps its index. KHMC becomes read-only, but its enabled state is left as it
        // was.
        if (const auto level = Sales::priceLevelOf(customer.value(QStringLiteral("JG")).toString()))
            priceLevel->setCurrentIndex(*level);
        KHMC->setReadOnly(true);
    }
}

void CustomerBillWindow::weighLine()
{
    if (bill()->isAudited())
        return;
    // With no current line, row is negative and goods and name stay empty. The scale window then
    // opens with no product name.
    const int row = currentLine();
    const QString goods
        = row >= 0 ? bill()->line(row, QStringLiteral("SPBM")).toString() : QString();
    const QString name
        = row >= 0 ? bill()->line(row, QStringLiteral("SPMC")).toString() : QString();
    // The QPointer lets the later callback see that this window was destroyed while the scale
    // window was open.
    QPointer<CustomerBillWindow> self(this);
    const bool marksModified = m_parts.weighingMarksModified;
    // The line's name is passed only when the line has a goods code.
    ScaleWeighingWindow::openFor(m_parts.weighingTag, this, goods.isEmpty() ? QString() : name,
        [self, row, goods, marksModified](const Decimal &weight) {
            // The line that was current when the weighing started, if it is still there.
            if (!self || self->bill()->isAudited() || row >= self->bill()->lineCount()
                || self->bill()->line(row, QStringLiteral("SPBM")).toString() != goods)
                return false;
            // The weight becomes the line's quantity SL. The callback returns false when nothing
            // was written.
            self->bill()->setLineDecimal(row, QStringLiteral("SL"), weight);
            if (marksModified)
                self->bill()->setModified(true);
            // postLine commits the edited line.
            self->bill()->postLine();
            return true;
        });
}

void CustomerBillWindow::openDrawerByKey()
{
    // Having no session counts as not being the administrator.
    if (!currentSession || currentSession->CurrentUserCode != QLatin1String("000")) {
        ShowMsg(QStringLiteral("本功能仅管理员可用！"));
        return;
    }
    // drawerWithByteMode comes straight from Parts.
    OpenStoredCashDrawer(m_parts.drawerWithByteMode);
}

bool CustomerBillWindow::sharedKeyPressed(QKeyEvent *k)
{
    // Keys held with Ctrl or Alt are left to the caller, so Ctrl+F1 does not start a bill.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (k->key()) {
    case Qt::Key_F1:
        newBill();
        return true;
    // F2 is consumed even when khxz is disabled, so the key does nothing rather than reaching
    // other handlers.
    case Qt::Key_F2:
        if (khxz->isEnabled())
            choosePartyWithPicker();
        return true;
    case Qt::Key_F6:
        openDrawerByKey();
        return true;
    case Qt::Key_End:
        // End moves focus from the header fields to the lines grid.
        grid()->setFocus();
        return true;
    default:
        return false;
    }
}
