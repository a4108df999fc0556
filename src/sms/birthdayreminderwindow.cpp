/*
 * Shows the members of the user's default warehouse whose birthday falls in the next N days, and
 * how many there are. After the window is closed, it opens the mass SMS window's birthday greeting
 * when one is due. The day count is read from the session's ini file on construction and written
 * back at every check. The greeting check only asks whether any member has a birthday on the
 * greeting day. Collecting the numbers and sending is left to MassSmsWindow::sendBirthdayGreeting.
 */
#include "birthdayreminderwindow.h"

#include "actions.h"
#include "birthdaylist.h"
#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "errortext.h"
#include "inifile.h"
#include "masssmswindow.h"
#include "prompt.h"
#include "session.h"
#include "smsrules.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

namespace {

const QString xsd = QStringLiteral("XSD");
// The section and key of the day count in the session's ini file. "30" is used when the key is not
// set.
const QString dayCountKey = QStringLiteral("srtxS");

const QList<ReminderWindow::Column> &columns()
{
    static const QList<ReminderWindow::Column> list = {
        { "BM", "编码" },
        { "MC", "名称" },
        { "LJ", "年龄" },
        { "XB", "性别" },
        { "DH", "电话" },
        { "QQ", "QQ" },
        { "SR", "生日（只能输入任意一个）|公历生日", "yyyy-MM-dd" },
        { "SRBAK", "生日（只能输入任意一个）|农历生日", "yyyy-MM-dd" },
        { "DW", "单位" },
        { "DZ", "地址" },
        { "JG", "适用价格" },
        { "ZK", "适用折扣" },
        { "ZJF", "总积分" },
        { "DXJF", "兑现积分" },
        { "SYJF", "剩余积分" },
        { "LJXF", "累计消费", "#0.00" },
        { "ZHQK", "账户欠款", "#0.00" },
        { "ZHYE", "账户余额", "#0.00" },
        { "BZ", "备注" },
        { "CKBM", "所属仓库" },
    };
    return list;
}

} // namespace

BirthdayReminderWindow::BirthdayReminderWindow(QWidget *parent)
    : ReminderWindow("TSRTX", QStringLiteral("生日提醒"), 180, parent)
{
    resize(794, 512);
    m_count = new QLineEdit(this);
    m_count->setObjectName(QStringLiteral("Edit2"));
    m_count->setReadOnly(true);
    m_count->setMaximumWidth(80);
    auto *greeting = new QPushButton(QStringLiteral("自动短信"), this);
    greeting->setObjectName(QStringLiteral("Button1"));
    greeting->setAutoDefault(false);
    connect(greeting, &QPushButton::clicked, this, &BirthdayReminderWindow::startGreetingIfDue);
    bar()->addWidget(new QLabel(QStringLiteral("查询范围："), this));
    bar()->addWidget(m_days);
    bar()->addWidget(new QLabel(QStringLiteral("天以内"), this));
    bar()->addSpacing(20);
    bar()->addWidget(new QLabel(QStringLiteral("客户数量："), this));
    bar()->addWidget(m_count);
    bar()->addWidget(greeting);
    bar()->addStretch();

    // The saved count goes into the box before the first query. query() checks the count again
    // itself.
    m_days->setText(currentSession->ini().readString(xsd, dayCountKey, QStringLiteral("30")));
    acceptDayCount();
    query();
}

bool BirthdayReminderWindow::acceptDayCount()
{
    const bool ok = ReminderWindow::acceptDayCount();
    // Written even when the check fails, so a rejected count is stored as well.
    currentSession->ini().writeString(xsd, dayCountKey, m_days->text().trimmed());
    return ok;
}

bool BirthdayReminderWindow::query()
{
    if (!acceptDayCount())
        return false;
    return showRows(BirthdayList::within(Db::dialect(), Clock::today(), days(),
                        { currentSession->DefaultWarehouse, false }, columnList(columns())),
        columns());
}

bool BirthdayReminderWindow::startGreetingIfDue()
{
    const SmsRules::Settings settings = SmsRules::load(currentSession->ini());
    const QDate today = Clock::today();
    // Greetings switched off, or already recorded for today: nothing happens and no message is
    // shown.
    if (!settings.autoSend || SmsRules::greetingSentOn(settings, today))
        return false;
    bool ok = false;
    const int ahead = settings.greetingDays.trimmed().toInt(&ok);
    // The greeting days as saved in the settings, not as they may be typed in an open mass SMS
    // window.
    if (!ok || ahead < 1) {
        ShowMsg(QStringLiteral("短信群发的提前发送天数不是大于0的整数，生日祝福短信没有发送。"),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    // The greeting window sends to the members of the user's warehouse: it opens only when
    // one of them has a birthday on the greeting day.
    const auto s = BirthdayList::on(Db::dialect(), today.addDays(ahead - 1),
        { currentSession->DefaultWarehouse, false }, QStringLiteral("BM"));
    // The greeting day is today + days − 1: 1 means today and 3 the day after tomorrow. Only BM is
    // selected, because one row is enough.
    QSqlQuery q = Db::query(s.sql, s.values);
    if (!q.isActive()) {
        ShowMsg(ErrorText::database(q.lastError(), QStringLiteral("BM_KH")), QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return false;
    }
    if (!q.next())
        return false;
    // Opens the mass SMS window through its action and then takes that window. A window of another
    // type gives false, and no greeting is sent.
    Actions::dispatch(QStringLiteral("CD_DXQF"));
    auto *sms = qobject_cast<MassSmsWindow *>(Actions::openWindow(QStringLiteral("CD_DXQF")));
    if (!sms)
        return false;
    // sendBirthdayGreeting checks today's record again and reads the greeting days from its own
    // box.
    sms->sendBirthdayGreeting();
    return true;
}

void BirthdayReminderWindow::hideEvent(QHideEvent *event)
{
    ReminderWindow::hideEvent(event);
    // A hide that comes from the system, such as minimizing, leaves the list and the greeting
    // alone.
    if (event->spontaneous())
        return;
    // Closed: the list empties until the next query, and the greeting check runs once the
    // window is out of the way.
    clearRows();
    // singleShot(0) queues the call to the event loop instead of running it inside the hide event.
    QTimer::singleShot(0, this, &BirthdayReminderWindow::startGreetingIfDue);
}
