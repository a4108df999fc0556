#pragma once

#include "dialect.h"

#include <QDate>
#include <QString>
#include <QVariantList>

// Members whose birthday comes up: by the solar birthday SR or the lunar birthday SRBAK (a
// date whose month and day are the lunar ones), compared by month and day, over the year end
// where the days run into January. Shared by the mass SMS window and the birthday reminder.
namespace BirthdayList {

struct Statement
{
    QString sql;
    QVariantList values;
};

// Month-day ranges as "MMdd" texts, both ends included; a range whose end lies before its
// start runs over the year end and becomes two.
struct Range
{
    QString from;
    QString to;
};
QList<Range> solarRanges(const QDate &first, int days);
QList<Range> lunarRanges(const QDate &first, int days);

// The warehouse a list covers; `all` lists every warehouse.
struct Scope
{
    QString warehouse;
    bool all = false;
};

// Every column of BM_KH for the members born within `days` days from `first` (1: that day
// only), in code order. Days below 1 count as 1; a year or more lists every birthday.
Statement within(const Dialect &dialect, const QDate &first, int days, const Scope &scope);
// The members born on the month-day of `day`, solar or lunar.
Statement on(const Dialect &dialect, const QDate &day, const Scope &scope);

} // namespace BirthdayList
