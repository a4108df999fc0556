#pragma once

#include "reminderwindow.h"

#include <QDate>

// "客户流失提醒": the members whose last purchase (ZJRQ) lies more than N days back (1 to
// 1000, 365 at first), every warehouse's; a member who never bought is not listed.
class ChurnReminderWindow : public ReminderWindow
{
    Q_OBJECT
public:
    explicit ChurnReminderWindow(QWidget *parent = nullptr);

    bool query() override;
    // The list's statement: last purchase outside today − days .. today.
    static MemberRules::Statement statement(const QDate &today, int days);

protected:
    void hideEvent(QHideEvent *event) override;
};
