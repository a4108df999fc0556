#pragma once

#include "reminderwindow.h"

class QHideEvent;

// "生日提醒": the members of the user's warehouse whose solar or lunar birthday falls within
// the next N days (today included, N kept in XSD srtxS), and their number. Closing it (or
// "自动短信") starts the automatic birthday greeting of the mass SMS window when one is due.
class BirthdayReminderWindow : public ReminderWindow
{
    Q_OBJECT
public:
    explicit BirthdayReminderWindow(QWidget *parent = nullptr);

    bool query() override;
    // The day count is kept in the settings as it stands after the check.
    bool acceptDayCount() override;
    // 自动短信: opens the mass SMS window and starts its greeting when greetings are switched
    // on, have not gone out today, and a member has a birthday on the greeting day. True when
    // the greeting was started.
    bool startGreetingIfDue();

protected:
    void hideEvent(QHideEvent *event) override;
};
