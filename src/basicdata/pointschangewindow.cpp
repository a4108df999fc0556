/*
 * Shows one member's current points beside three editable new values and hands the edited values
 * to PointsChange::save. A JFXG bill number is taken only once the window is first on screen.
 * m_before holds the values the window showed, and save compares the database against them, so a
 * Stale result reloads m_before and the shown fields before the user tries again. Leaving each
 * new-value field runs the matching PointsChange rule through fields() and setFields(). The bill
 * number is recorded as used in closeEvent, or in the destructor when closeEvent did not run;
 * clearing m_numberTaken makes the recording happen once.
 */
#include "pointschangewindow.h"

#include "actions.h"
#include "billno.h"
#include "clock.h"
#include "database.h"
#include "mdichild.h"
#include "prompt.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace PointsChange;

namespace {

const QString captionWithColon = QStringLiteral("提示：");

// Builds one of the window's line edits, named after the field it shows. readOnly is true for
// Edit_ID, the member fields and the current values; only the three new values are editable.
QLineEdit *pointsEdit(const char *name, QWidget *parent, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

// Only builds widgets; nothing is read from the database here, because start() runs after the
// first show.
PointsChangeWindow::PointsChangeWindow(const QString &memberCode, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_memberCode(memberCode)
{
    setObjectName(QStringLiteral("TJFXG"));
    setWindowTitle(QStringLiteral("积分修改"));
    // Ctrl + keypad 0 opens the stock detail through its menu item, so its rights apply.
    Actions::addStockDetailKey(this);
    // Closing frees the window, so closeEvent is where the bill number is normally recorded.
    setAttribute(Qt::WA_DeleteOnClose);

    m_id = pointsEdit("Edit_ID", this, true);
    // Holds the bill number once start() takes it; it is never shown.
    m_id->hide();
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("RQ"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_memberCodeEdit = pointsEdit("KHBM", this, true);
    m_memberName = pointsEdit("KHMC", this, true);
    m_total = pointsEdit("ZJF", this, true);
    m_redeemed = pointsEdit("DXJF", this, true);
    m_remaining = pointsEdit("SYJF", this, true);
    m_newTotal = pointsEdit("X_ZJF", this, false);
    m_newRedeemed = pointsEdit("X_DXJF", this, false);
    m_newRemaining = pointsEdit("X_SYJF", this, false);

    auto *head = new QFormLayout;
    head->addRow(QStringLiteral("日期："), m_date);
    auto *member = new QHBoxLayout;
    member->addWidget(m_memberCodeEdit);
    member->addWidget(m_memberName);
    head->addRow(QStringLiteral("客户："), member);

    auto *now = new QFormLayout;
    now->addRow(QStringLiteral("总积分："), m_total);
    now->addRow(QStringLiteral("兑现积分："), m_redeemed);
    now->addRow(QStringLiteral("剩余积分："), m_remaining);
    auto *changed = new QGroupBox(QStringLiteral("修改为："), this);
    auto *changedForm = new QFormLayout(changed);
    changedForm->addRow(QStringLiteral("总积分："), m_newTotal);
    changedForm->addRow(QStringLiteral("兑现积分："), m_newRedeemed);
    changedForm->addRow(QStringLiteral("剩余积分："), m_newRemaining);
    auto *values = new QHBoxLayout;
    values->addLayout(now);
    values->addWidget(changed);

    auto *clear = new QPushButton(QStringLiteral("清空积分"), this);
    clear->setObjectName(QStringLiteral("BitBtn1"));
    auto *ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    auto *quit = new QPushButton(QStringLiteral("退 出"), this);
    quit->setObjectName(QStringLiteral("BitBtn3"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(clear);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(values);
    layout->addLayout(buttons);
    layout->addWidget(m_id);

    connect(clear, &QPushButton::clicked, this, &PointsChangeWindow::clearPoints);
    connect(ok, &QPushButton::clicked, this, [this] { saveChange(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);

    m_exits.watch(m_newTotal, [this] { setFields(totalLeft(fields())); });
    // An emptied redeemed field gets back the redeemed value the window showed, written in the
    // same format as the current-value fields.
    m_exits.watch(m_newRedeemed,
        [this] { setFields(redeemedLeft(fields(), numberText(m_before.redeemed))); });
    m_exits.watch(m_newRemaining, [this] { setFields(remainingLeft(fields())); });
    EnterMovesFocus(this);
}

PointsChangeWindow::~PointsChangeWindow()
{
    // Closed with its owner rather than by itself: the number still counts as used.
    if (m_numberTaken) {
        // Cleared before saving so the number is recorded once. Unlike closeEvent, this call is
        // given no error text, so a failure here goes unreported.
        m_numberTaken = false;
        SaveBillNumber(billKind, m_number);
    }
}

Fields PointsChangeWindow::fields() const
{
    return { m_newTotal->text(), m_newRedeemed->text(), m_newRemaining->text() };
}

void PointsChangeWindow::setFields(const Fields &f)
{
    m_newTotal->setText(f.total);
    m_newRedeemed->setText(f.redeemed);
    m_newRemaining->setText(f.remaining);
}

void PointsChangeWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_started keeps start() from running again when the window is hidden and shown again. The
    // zero-delay timer lets the window appear before the database work and any message box.
    if (!m_started) {
        m_started = true;
        // Right after the window is on screen, once.
        QTimer::singleShot(0, this, &PointsChangeWindow::start);
    }
}

void PointsChangeWindow::start()
{
    QString error;
    // The number is taken before the member is read, so a failed member read still leaves
    // m_numberTaken set and the number is recorded as used on close. An empty number means
    // failure: m_loaded stays false and saving does nothing.
    m_number = NextBillNumber(billKind, &error);
    if (m_number.isEmpty()) {
        ShowMsg(
            QStringLiteral("取单据号失败！\n") + error, captionWithColon, Prompt::Icon::Critical);
        return;
    }
    m_numberTaken = true;
    m_id->setText(m_number);

    const auto member = loadMember(Db::main(), m_memberCode, &error);
    if (!member) {
        ShowMsg(QStringLiteral("读取会员积分失败！\n") + error, captionWithColon,
            Prompt::Icon::Critical);
        return;
    }
    m_before = *member;
    // saveChange refuses to run until this is set.
    m_loaded = true;
    m_date->setDate(Clock::today());
    m_memberCodeEdit->setText(m_before.code);
    m_memberName->setText(m_before.name);
    m_total->setText(numberText(m_before.total));
    m_redeemed->setText(numberText(m_before.redeemed));
    m_remaining->setText(numberText(m_before.remaining));
    // The new values start as copies of the current texts, so untouched fields save exactly what
    // was shown.
    setFields({ m_total->text(), m_redeemed->text(), m_remaining->text() });
    m_newTotal->setFocus();
    m_newTotal->selectAll();
}

void PointsChangeWindow::clearPoints()
{
    setFields(cleared());
}

bool PointsChangeWindow::saveChange()
{
    // If start() failed, the button does nothing and returns false, with no message.
    if (!m_loaded || !m_numberTaken)
        return false;
    // m_before goes in unchanged: save writes only while the member's columns still hold these
    // values, which is what makes Stale possible.
    const Change change { m_number, m_date->date(), m_before, fields() };
    QString message;
    const Result result = save(Db::main(), change, &message);
    switch (result) {
    case Result::Saved:
        break;
    case Result::NotNumbers:
    case Result::Negative:
    case Result::Inconsistent:
        ShowMsg(message, captionWithColon, Prompt::Icon::Warning);
        return false;
    case Result::Stale:
        // Show what the member has now; the user types the change again against it.
        m_loaded = false;
        m_started = true;
        // The reload's own error text is not collected; the user sees only the Stale message and
        // the request to retype.
        if (const auto member = loadMember(Db::main(), m_memberCode, nullptr)) {
            m_before = *member;
            m_loaded = true;
            m_total->setText(numberText(m_before.total));
            m_redeemed->setText(numberText(m_before.redeemed));
            m_remaining->setText(numberText(m_before.remaining));
            setFields({ m_total->text(), m_redeemed->text(), m_remaining->text() });
        }
        ShowMsg(message + QStringLiteral("\n已重新读入该会员现在的积分，请重新输入。"),
            captionWithColon, Prompt::Icon::Warning);
        return false;
    case Result::Failed:
        ShowMsg(QStringLiteral("修改失败！\n") + message, QStringLiteral("提示"),
            Prompt::Icon::Critical);
        return false;
    }
    // Only Saved reaches this point; every other case returns above.
    ShowMsg(QStringLiteral("修改成功！"), captionWithColon);
    // The member list reads the new points; a failure there is the list's to report.
    Q_EMIT pointsChanged(m_memberCode);
    // close() runs closeEvent, which records the bill number.
    close();
    return true;
}

void PointsChangeWindow::closeEvent(QCloseEvent *event)
{
    // Records the number as used whether or not anything was saved. A failure is only logged, and
    // the close goes on.
    if (m_numberTaken) {
        m_numberTaken = false;
        QString error;
        if (!SaveBillNumber(billKind, m_number, &error))
            qWarning("JFXG number %s not recorded: %s", qPrintable(m_number), qPrintable(error));
    }
    QWidget::closeEvent(event);
}

void PointsChangeWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through close(), so the number is recorded just as with 退 出.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
