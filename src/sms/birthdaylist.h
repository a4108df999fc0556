#pragma once

#include "dialect.h"
#include "memberrules.h"

#include <QDate>
#include <QString>
#include <QVariantList>

// Members whose birthday comes up: by the solar birthday SR or the lunar birthday SRBAK (a
// date whose month and day are the lunar ones), compared by month and day, over the year end
// where the days run into January. Shared by the mass SMS window and the birthday reminder.
namespace BirthdayList {

using Statement = MemberRules::Statement;
// The warehouse a list covers; `all` lists every warehouse.
using Scope = MemberRules::Scope;

// Month-day ranges as "MMdd" texts, both ends included; a range whose end lies before its
// start runs over the year end and becomes two. A solar range that ends on 28 February of a
// year without the 29th takes in the 29th: those members are greeted on the 28th then.
struct Range
{
    QString from;
    QString to;
};
QList<Range> solarRanges(const QDate &first, int days);
QList<Range> lunarRanges(const QDate &first, int days);

// The columns of BM_KH (a fixed list of the caller's, "*" for all) of the members born within
// `days` days from `first` (1: that day only), in code order. Days below 1 count as 1; a year
// or more lists every birthday.
Statement within(const Dialect &dialect, const QDate &first, int days, const Scope &scope,
    const QString &columns = QStringLiteral("*"));
// The members born on the month-day of `day`, solar or lunar (28 February of a year without the
// 29th takes in the members born on the 29th).
Statement on(const Dialect &dialect, const QDate &day, const Scope &scope,
    const QString &columns = QStringLiteral("*"));

} // namespace BirthdayList
