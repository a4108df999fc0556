/*
 * Lists the members of every warehouse whose last purchase date falls outside the last N days; N
 * is 365 when the window opens. statement() builds the query from a date and a count, and query()
 * runs it after checking the count. Closing the window empties the list.
 */
#include "churnreminderwindow.h"

#include "clock.h"
#include "database.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

const QList<ReminderWindow::Column> &columns()
{
    static const QList<ReminderWindow::Column> list = {
        { "BM", "编码" },
        { "MC", "名称" },
        { "ZK", "适用折扣" },
        { "ZJF", "总积分" },
        { "RQ", "办卡日期", "yyyy-MM-dd" },
        { "ZJRQ", "最后消费", "yyyy-MM-dd" },
        { "JSR", "介绍人" },
        { "JB", "级别" },
        { "SYJF", "剩余积分" },
        { "LJXF", "累计消费", "#0.00" },
        { "ZHQK", "账户欠款", "#0.00" },
        { "ZHYE", "账户余额", "#0.00" },
        { "BZ", "备注" },
    };
    return list;
}

} // namespace

ChurnReminderWindow::ChurnReminderWindow(QWidget *parent)
    : ReminderWindow("TXFTX", QStringLiteral("客户流失提醒"), 1000, parent)
{
    resize(794, 512);
    m_count = new QLineEdit(this);
    m_count->setObjectName(QStringLiteral("Edit2"));
    m_count->setReadOnly(true);
    m_count->setMaximumWidth(80);
    bar()->addWidget(new QLabel(QStringLiteral("查询范围："), this));
    bar()->addWidget(m_days);
    bar()->addWidget(new QLabel(QStringLiteral("天内未消费"), this));
    bar()->addSpacing(20);
    bar()->addWidget(new QLabel(QStringLiteral("客户数量："), this));
    bar()->addWidget(m_count);
    bar()->addStretch();
    m_days->setText(QStringLiteral("365"));
    query();
}

MemberRules::Statement ChurnReminderWindow::statement(const QDate &today, int days)
{
    // Compared as date texts, so a purchase stamped with a time of day counts for its day.
    const QString bought = Db::dialect().dateText(QStringLiteral("ZJRQ"));
    // A null ZJRQ makes the test unknown, and "not" of unknown is not true, so such a member never
    // matches. A date after today does match. Today 2024-05-20 with 30 days gives 2024-04-20 to
    // 2024-05-20: a purchase on 04-20 is inside the range and not listed, while one on 04-19 is
    // listed.
    return { QStringLiteral("select %1 from BM_KH where not (%2 >= ? and %2 <= ?) order by BM asc")
                 .arg(columnList(columns()), bought),
        { today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")),
            today.toString(QStringLiteral("yyyy-MM-dd")) } };
}

bool ChurnReminderWindow::query()
{
    if (!acceptDayCount())
        return false;
    return showRows(statement(Clock::today(), days()), columns());
}

void ChurnReminderWindow::hideEvent(QHideEvent *event)
{
    ReminderWindow::hideEvent(event);
    if (event->spontaneous())
        return;
    clearRows();
    // After closing, the day box holds 1, not the 365 set on opening.
    m_days->setText(QStringLiteral("1"));
}
