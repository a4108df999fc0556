#pragma once

#include "memberrules.h"

#include <QList>
#include <QWidget>

class DataGrid;
class QHBoxLayout;
class QLineEdit;
class SqlResultModel;

// What the reminder windows (birthdays, churn, expiry) share: a stay-on-top window made once
// and hidden on close, the buttons "查询[&H]" and "退出[&E]", a day count, a read-only list
// (stock, goods and members change only through their bills and editors) and its count.
class ReminderWindow : public QWidget
{
    Q_OBJECT
public:
    struct Column
    {
        const char *name;
        const char *title;
        const char *format = nullptr; // display format, e.g. "#0.00"
    };

    // 查询[&H]: false when the day count is refused or the query failed (its message shown;
    // an empty list then never stands for "nothing found").
    virtual bool query() = 0;
    // The day count as typed when it is a whole number from 1 to the maximum; otherwise the
    // reminder's message is shown and "1" put back. Checked when typing is done, never
    // half-way through a number.
    virtual bool acceptDayCount();
    int days() const;
    int maxDays() const { return m_maxDays; }

protected:
    ReminderWindow(
        const char *objectName, const QString &caption, int maxDays, QWidget *parent = nullptr);

    // The bar: buttons, then "查询范围：" + day count + `daysText`, then what the subclass adds.
    QHBoxLayout *bar() const { return m_bar; }
    // The list with the count (when `countEdit`) from a select of `columns`, in their order.
    bool showRows(const MemberRules::Statement &s, const QList<Column> &columns);
    // Clears the list until the next query (closing).
    void clearRows();
    // The columns' names joined for a select.
    static QString columnList(const QList<Column> &columns);

    SqlResultModel *m_rows;
    DataGrid *m_grid;
    QLineEdit *m_days;
    QLineEdit *m_count = nullptr; // Edit2, where the reminder shows one
    bool m_checkWhileTyping = true; // false: the count is checked by the query only

private:
    int m_maxDays;
    QHBoxLayout *m_bar;
};
