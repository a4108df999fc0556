#pragma once

#include "reminderwindow.h"

#include <QDate>

class QCheckBox;
class QRadioButton;

// "有效期报警": the stock rows (warehouse, goods, batch) with a quantity other than 0 whose
// expiry date falls from today to today + N days ("未过期"), or has come ("已过期药品").
class ExpiryAlarmWindow : public ReminderWindow
{
    Q_OBJECT
public:
    explicit ExpiryAlarmWindow(QWidget *parent = nullptr);

    bool query() override;
    // Any whole number: 0 lists what expires today, a negative count nothing unexpired.
    bool acceptDayCount() override;
    // `expired`: expiry date today or earlier; else from today to today + days (when
    // `limitDays`, else from today on).
    static MemberRules::Statement statement(
        const QDate &today, int days, bool expired, bool limitDays);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QRadioButton *m_unexpired;
    QRadioButton *m_expired;
    QCheckBox *m_limitDays;
};
