/*
 * Builds the member top-up record on MoneyRecordWindow. The form holds the member code with a
 * picker, the balance and points (read-only), the entered amount, the gift amount, the computed
 * total, the gift points and the warehouse. showRecord copies the bill header into the boxes,
 * takeRecord copies the boxes back, and checkBeforeSave validates them. confirm and cancel post
 * Audit or Unaudit through the bill and then reread the member's balance and points from BM_KH.
 * While isShowing() is true, the total is not recomputed and a warehouse change does not mark the
 * record touched.
 */
#include "topupwindow.h"

#include "billwindow.h"
#include "database.h"
#include "memberlookup.h"
#include "moneybills.h"
#include "prompt.h"
#include "session.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QToolButton>

namespace {

QString money2(const QVariant &v)
{
    return v.isNull() ? QString() : Decimal::fromVariant(v).toString(2);
}

std::optional<Decimal> typed(const QLineEdit *box)
{
    // A blank box gives nullopt, meaning no value instead of zero; any other text goes through
    // Decimal::parse, whose optional result is returned as is.
    return box->text().trimmed().isEmpty() ? std::nullopt : Decimal::parse(box->text());
}

// The message shown when a save is tried without a member code.
const QString noMember = QStringLiteral("请输入姓名!");

} // namespace

TopUpWindow::TopUpWindow(QWidget *parent)
    : MoneyRecordWindow(MoneyBills::topUpDescriptor(), parent)
{
    setAmountColumn(QStringLiteral("ZJE"));
    KHBM = line("KHBM");
    xmxz = new QToolButton(this);
    xmxz->setObjectName(QStringLiteral("xmxz"));
    xmxz->setText(QStringLiteral("..."));
    KHMC = line("KHMC");
    // Name, balance, points and total are filled by code, never typed.
    KHMC->setEnabled(false);
    TYE = line("TYE");
    TYE->setEnabled(false);
    TSYJF = line("TSYJF");
    TSYJF->setEnabled(false);
    SRD_JE = line("SRD_JE");
    ZS_JE = line("ZS_JE");
    ZJE = line("ZJE");
    ZJE->setEnabled(false);
    ZS_JF = line("ZS_JF");
    m_warehouse = new QComboBox(this);
    m_warehouse->setObjectName(QStringLiteral("DBLookupComboboxEh_CK"));
    DBEdit1 = line("DBEdit1", true);
    QSqlQuery q = Db::query(QStringLiteral("select BM, MC from BM_CK order by BM"));
    while (q.next())
        m_warehouse->addItem(q.value(0).toString(), q.value(1));
    m_warehouse->setCurrentIndex(-1);

    QGridLayout *f = formLayout();
    auto label = [this](const QString &t) { return new QLabel(t, this); };
    f->addWidget(label(QStringLiteral("会员：")), 1, 0);
    auto *member = new QHBoxLayout;
    member->addWidget(KHBM);
    member->addWidget(xmxz);
    f->addLayout(member, 1, 1);
    f->addWidget(KHMC, 1, 2, 1, 2);
    f->addWidget(label(QStringLiteral("余额：")), 2, 0);
    f->addWidget(TYE, 2, 1);
    f->addWidget(label(QStringLiteral("剩余积分：")), 2, 2);
    f->addWidget(TSYJF, 2, 3);
    f->addWidget(label(QStringLiteral("金额：")), 3, 0);
    f->addWidget(SRD_JE, 3, 1);
    f->addWidget(label(QStringLiteral("赠送：")), 3, 2);
    f->addWidget(ZS_JE, 3, 3);
    f->addWidget(label(QStringLiteral("总金额：")), 4, 0);
    f->addWidget(ZJE, 4, 1);
    f->addWidget(label(QStringLiteral("赠送积分：")), 4, 2);
    f->addWidget(ZS_JF, 4, 3);
    f->addWidget(label(QStringLiteral("仓    库：")), 5, 0);
    f->addWidget(m_warehouse, 5, 1);
    f->addWidget(DBEdit1, 5, 2, 1, 2);

    BitBtn1 = new QPushButton(QStringLiteral("审核通过"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消审核"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    buttonRow()->addWidget(BitBtn1);
    buttonRow()->addWidget(BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, &TopUpWindow::confirm);
    connect(BitBtn2, &QPushButton::clicked, this, &TopUpWindow::cancel);
    connect(xmxz, &QToolButton::clicked, this, &TopUpWindow::chooseMember);
    // memberLeft runs whenever m_exits reports that KHBM has been left.
    m_exits.watch(KHBM, [this] { memberLeft(); });
    // The total follows both amounts at every change, a cleared box included.
    connect(SRD_JE, &QLineEdit::textChanged, this, &TopUpWindow::totalChanged);
    connect(ZS_JE, &QLineEdit::textChanged, this, &TopUpWindow::totalChanged);
    // DBEdit1 always mirrors the chosen warehouse's name, but only a user change, not one made by
    // showRecord, marks the record touched.
    connect(m_warehouse, &QComboBox::currentIndexChanged, this, [this] {
        DBEdit1->setText(m_warehouse->currentData().toString());
        if (!isShowing())
            touched();
    });
    resize(560, 360);
}

void TopUpWindow::totalChanged()
{
    if (isShowing())
        return;
    // The two amounts may each be absent; when topUpTotal gives no value, the total box is
    // emptied.
    const auto total = MoneyBills::topUpTotal(typed(SRD_JE), typed(ZS_JE));
    ZJE->setText(total ? total->toString() : QString());
}

void TopUpWindow::showMember(
    const QString &code, const QString &name, const QVariant &balance, const QVariant &points)
{
    KHBM->setText(code);
    KHMC->setText(name);
    TYE->setText(money2(balance));
    // Points are shown without the two-decimal formatting used for the balance.
    TSYJF->setText(points.isNull() ? QString() : Decimal::fromVariant(points).toString());
    touched();
}

void TopUpWindow::memberLeft()
{
    const QString text = KHBM->text().trimmed();
    // Nothing happens for an empty code or on an audited record.
    if (text.isEmpty() || m_bill->isAudited())
        return;
    // A member that lookUpMember resolves fills every member box. When none resolves and
    // findMembers finds no match for the text, the code and name are cleared and focus goes back;
    // when some member still matches, the text is left as typed.
    if (const auto m = lookUpMember(this, text, descriptor().partyPickerTag)) {
        showMember(m->code, m->name, m->storedValue, m->remainingPoints);
        return;
    }
    if (findMembers(text, 1).isEmpty()) {
        KHBM->clear();
        KHMC->clear();
        KHBM->setFocus();
    }
}

void TopUpWindow::chooseMember()
{
    // No choosing on an audited record, or when no party picker is registered.
    if (m_bill->isAudited() || !BillLookups::current().pickParty)
        return;
    const auto c = BillLookups::current().pickParty(
        this, BillDescriptor::Party::Customer, descriptor().partyPickerTag);
    if (!c)
        return;
    const QVariantList none;
    QSqlQuery q = Db::query(
        QStringLiteral("select ZHYE, SYJF from BM_KH where BM = ?"), { c->first });
    // A picked customer with no BM_KH row shows a blank balance and blank points.
    const bool found = q.next();
    showMember(c->first, c->second, found ? q.value(0) : QVariant(), found ? q.value(1) : QVariant());
}

void TopUpWindow::showRecord()
{
    // A record counts as stored only when it is not new and has an id; otherwise all member and
    // amount boxes start empty.
    const bool stored = !m_bill->isNewBill() && !m_bill->id().isEmpty();
    KHBM->setText(stored ? m_bill->header(QStringLiteral("KHBM")).toString() : QString());
    KHMC->setText(stored ? m_bill->header(QStringLiteral("KH")).toString() : QString());
    if (!stored) {
        TYE->clear();
        TSYJF->clear();
    }
    auto show = [this, stored](QLineEdit *box, const char *column) {
        const QVariant v = stored ? m_bill->header(QString::fromLatin1(column)) : QVariant();
        // Stored amounts are shown with Decimal's default formatting, not the two decimals used
        // for the balance.
        box->setText(v.isNull() ? QString() : Decimal::fromVariant(v).toString());
    };
    show(SRD_JE, "JE");
    show(ZS_JE, "ZS");
    show(ZJE, "ZJE");
    show(ZS_JF, "ZSJF");
    QString warehouse = m_bill->header(QStringLiteral("CKBM")).toString();
    // A new record starts on the session's default warehouse and a stored one on its CKBM. A code
    // not in the list selects nothing.
    if (!stored && currentSession)
        warehouse = currentSession->DefaultWarehouse;
    m_warehouse->setCurrentIndex(m_warehouse->findText(warehouse, Qt::MatchFixedString));
    DBEdit1->setText(m_warehouse->currentData().toString());
    showState();
}

void TopUpWindow::takeRecord()
{
    m_bill->setHeader(QStringLiteral("KHBM"), KHBM->text().trimmed());
    m_bill->setHeader(QStringLiteral("KH"), KHMC->text());
    auto take = [this](QLineEdit *box, const char *column) {
        const auto v = typed(box);
        // A blank box is stored as 0, never as null.
        m_bill->setHeader(QString::fromLatin1(column), v ? v->toVariant() : QVariant(0));
    };
    take(SRD_JE, "JE");
    take(ZS_JE, "ZS");
    take(ZS_JF, "ZSJF");
    // The total is what the two amounts give, whatever the box shows.
    const auto total = MoneyBills::topUpTotal(typed(SRD_JE), typed(ZS_JE));
    // The stored total is recomputed here, so a stale ZJE box cannot disagree with the amounts; no
    // total gives Decimal().
    m_bill->setHeader(QStringLiteral("ZJE"), total.value_or(Decimal()).toVariant());
    m_bill->setHeader(QStringLiteral("CKBM"), m_warehouse->currentText());
    m_bill->setHeader(QStringLiteral("CKMC"), m_warehouse->currentData());
}

bool TopUpWindow::checkBeforeSave()
{
    if (KHBM->text().trimmed().isEmpty()) {
        ShowMsg(noMember, QStringLiteral("提示"), Prompt::Icon::Information);
        return false;
    }
    // Blank amount boxes are allowed; only text that does not parse stops the save, with focus on
    // the offending box.
    for (QLineEdit *box : { SRD_JE, ZS_JE, ZS_JF }) {
        if (!box->text().trimmed().isEmpty() && !Decimal::parse(box->text())) {
            ShowMsg(QStringLiteral("请输入正确的金额！"));
            box->setFocus();
            return false;
        }
    }
    return true;
}

void TopUpWindow::showState()
{
    // Confirm and cancel need a record with an id, so an unsaved record can do neither.
    const bool loaded = !Edit_ID->text().isEmpty();
    const bool audited = m_bill->isAudited();
    BitBtn1->setEnabled(loaded && !audited);
    BitBtn2->setEnabled(loaded && audited);
    // A confirmed top-up keeps the member and amounts it credited.
    for (QWidget *w : { static_cast<QWidget *>(KHBM), static_cast<QWidget *>(xmxz),
             static_cast<QWidget *>(SRD_JE), static_cast<QWidget *>(ZS_JE),
             static_cast<QWidget *>(ZS_JF) })
        w->setEnabled(!audited);
    // Without a session the warehouse may be chosen; with one, right "16" is required.
    const bool mayChooseWarehouse = !currentSession || currentSession->hasRight(QStringLiteral("16"));
    m_warehouse->setEnabled(!audited && mayChooseWarehouse);
}

void TopUpWindow::confirm()
{
    // The button's enabled state, set by showState, is the guard, so confirm runs only on a
    // loaded, unaudited record.
    if (!BitBtn1->isEnabled())
        return;
    post(true);
}

void TopUpWindow::cancel()
{
    // Cancelling also requires the unaudit right, checked after the button state.
    if (!BitBtn2->isEnabled() || !checkUnauditRight())
        return;
    post(false);
}

void TopUpWindow::post(bool confirming)
{
    // Confirming saves first and stops if the save fails; cancelling posts without saving.
    if (confirming && !save())
        return;
    // The wait cursor is restored before any message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Posting::Result r
        = m_bill->post(confirming ? Posting::Action::Audit : Posting::Action::Unaudit);
    QApplication::restoreOverrideCursor();
    // Buttons and boxes are refreshed even when posting fails, so they follow the bill's state as
    // it now stands.
    showState();
    if (!r.ok) {
        // The posting error, when present, goes on a second line under the fixed failure text.
        ShowMsg((confirming ? QStringLiteral("审核失败！") : QStringLiteral("取消审核失败！"))
            + (r.error.isEmpty() ? QString() : QLatin1Char('\n') + r.error));
        return;
    }
    // The member's balance and points as they now stand.
    QSqlQuery q = Db::query(QStringLiteral("select ZHYE, SYJF from BM_KH where BM = ?"),
        { m_bill->header(QStringLiteral("KHBM")) });
    // If the member row is gone, the balance and points boxes keep their earlier values.
    if (q.next()) {
        TYE->setText(money2(q.value(0)));
        TSYJF->setText(Decimal::fromVariant(q.value(1)).toString());
    }
    ShowMsg(confirming ? QStringLiteral("审核成功！") : QStringLiteral("取消审核成功！"));
}

void TopUpWindow::deleteBill()
{
    // Audited top-ups cannot be deleted; the base deletion runs only for unaudited ones.
    if (m_bill->isAudited()) {
        ShowMsg(QStringLiteral("当前充值单已审核，不能删除！"));
        return;
    }
    MoneyRecordWindow::deleteBill();
}
