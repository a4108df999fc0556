/*
 * The points exchange bill's window hides the base window's goods and warehouse controls, relabels
 * the payable total as total points, and adds a read-only TYE field for the member's exchangeable
 * points. TYE is filled from a member lookup's remainingPoints, or reread from BM_KH's SYJF after
 * the picker, a load or a posting. The header's BCJF is copied into YS on load and whenever it
 * changes. checkBeforeAudit compares BCJF with TYE's text, so TYE must be current before
 * confirming.
 */
#include "pointsexchangewindow.h"

#include "database.h"
#include "datagrid.h"
#include "giftpicker.h"
#include "memberlookup.h"
#include "pointsexchangerules.h"
#include "prompt.h"
#include "purchasereturnwindow.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

PointsExchangeWindow::PointsExchangeWindow(QWidget *parent)
    : BillWindow(PointsExchange::descriptor(), parent)
{
    // No goods, no warehouse: gifts come from their own list.
    for (QWidget *w : { static_cast<QWidget *>(TXMXZ), static_cast<QWidget *>(BitBtn1),
             static_cast<QWidget *>(SpeedButton7), static_cast<QWidget *>(m_warehouse),
             static_cast<QWidget *>(DBEdit1) })
        w->hide();
    replaceLabelText(this, QStringLiteral("条码/编码："), QString());
    replaceLabelText(this, QStringLiteral("仓库："), QString());
    replaceLabelText(this, QStringLiteral("应付："), QStringLiteral("总积分："));
    TYE = new QLineEdit(this);
    TYE->setObjectName(QStringLiteral("TYE"));
    TYE->setReadOnly(true);
    headerLayout()->addWidget(new QLabel(QStringLiteral("可兑换积分："), this), 0, 4);
    headerLayout()->addWidget(TYE, 0, 5);
    // Only a change to BCJF, made by the descriptor's totals rule, updates YS, shown with 2
    // decimals.
    connect(bill(), &BillModel::headerChanged, this, [this](const QString &field) {
        if (field.compare(QLatin1String("BCJF"), Qt::CaseInsensitive) == 0)
            showText(YS, bill()->headerDecimal(QStringLiteral("BCJF")).toString(2));
    });
}

void PointsExchangeWindow::showPoints(const QVariant &points)
{
    // A null value clears the field rather than showing 0.00.
    TYE->setText(points.isNull() ? QString() : Decimal::fromVariant(points).toString(2));
}

void PointsExchangeWindow::refreshPoints()
{
    const QString code = KHBM->text().trimmed();
    showPoints(code.isEmpty()
            ? QVariant()
            : Db::scalar(QStringLiteral("select SYJF from BM_KH where BM = ?"), { code }));
}

void PointsExchangeWindow::partyCodeLeft()
{
    const QString text = KHBM->text().trimmed();
    if (text.isEmpty() || bill()->isAudited())
        return;
    if (const auto m = lookUpMember(this, text, descriptor().partyPickerTag)) {
        setLookedUpParty(m->code, m->name);
        showPoints(m->remainingPoints);
        return;
    }
    // When the lookup gives nothing and findMembers also finds no member, the party and points are
    // cleared and focus returns to the code field.
    if (findMembers(text, 1).isEmpty()) {
        setLookedUpParty(QString(), QString());
        TYE->clear();
        KHBM->setFocus();
    }
}

void PointsExchangeWindow::choosePartyWithPicker()
{
    BillWindow::choosePartyWithPicker();
    refreshPoints();
}

void PointsExchangeWindow::showGoodsPicker()
{
    if (bill()->isAudited())
        return;
    // The picker answers later: the QPointer turns null if the window is gone by then, and the
    // audit state is checked again because it may have changed meanwhile.
    QPointer<PointsExchangeWindow> self(this);
    GiftPicker::show(this, [self](const QString &code) {
        if (!self || self->bill()->isAudited() || code.isEmpty())
            return;
        self->fillGoods(code, 1);
    });
}

void PointsExchangeWindow::afterLoad()
{
    showText(YS, bill()->headerDecimal(QStringLiteral("BCJF")).toString(2));
    // A new bill has no stored member, so there are no points to read.
    if (bill()->isNewBill())
        TYE->clear();
    else
        refreshPoints();
}

bool PointsExchangeWindow::checkBeforeAudit()
{
    // The member's points as last looked up must cover the bill before anything is saved; the
    // confirmation checks them again as stored.
    if (TYE->text().trimmed().isEmpty())
        TYE->setText(QStringLiteral("0"));
    // Text that does not parse also counts as 0.
    const Decimal available = Decimal::parse(TYE->text()).value_or(Decimal());
    if (bill()->headerDecimal(QStringLiteral("BCJF")) <= available)
        return true;
    ShowMsg(PointsExchange::notEnoughPoints, QStringLiteral("提示"), Prompt::Icon::Information);
    return false;
}

void PointsExchangeWindow::afterPosting(Posting::Action)
{
    // Confirming or cancelling changes the stored SYJF, so it is read again.
    refreshPoints();
}
