/*
 * Implements the window-free member rules over BM_KH: the price level list, a live rights check,
 * the scope a warehouse choice yields, and the statements and queries built on that scope. Each
 * list or count statement starts with its fixed condition and then lets addScope append the
 * warehouse filter, so the bound values stay in the order of their placeholders. Queries that can
 * fail report through an optional error text and return nothing or an empty string.
 * proposeNextCode touches no database and asks the caller's inUse callback about each candidate.
 */
#include "memberrules.h"

#include "database.h"
#include "errortext.h"
#include "schema.h"
#include "session.h"
#include "textroutines.h"

#include <QSqlError>
#include <QSqlQuery>

namespace MemberRules {

const QStringList &priceLevels()
{
    static const QStringList levels { QStringLiteral("原价"), QStringLiteral("售价一"),
        QStringLiteral("售价二"), QStringLiteral("售价三"), QStringLiteral("售价四"),
        QStringLiteral("售价五") };
    return levels;
}

bool userHasRight(const QString &right)
{
    // No session, no user code or a closed database gives false before any query runs, so a right
    // is never granted on missing data.
    if (!currentSession || currentSession->CurrentUserCode.isEmpty() || !Db::isOpen())
        return false;
    // The row as it stands, so a change in the rights editor counts at once.
    QSqlQuery q = Db::query(
        QStringLiteral("select QXQT from BM_YG where BM = ?"), { currentSession->CurrentUserCode });
    return q.next() && Session::rightsGrant(q.value(0).toString(), right);
}

Scope scopeFor(bool mayChooseWarehouse, const QString &choice, const QString &defaultWarehouse)
{
    // Without the right to choose, the choice is ignored entirely, so even "全部" falls back to the
    // default warehouse.
    if (!mayChooseWarehouse)
        return Scope { defaultWarehouse, false };
    return Scope::of(choice);
}

void addScope(Statement &s, const Scope &scope)
{
    // For every warehouse the statement is left as it is, with neither SQL nor a value added.
    if (scope.all)
        return;
    s.sql += QStringLiteral(" and CKBM = ?");
    s.values << scope.warehouse;
}

Statement listStatement(const Scope &scope)
{
    // The walk-in customer's code is bound first, so the warehouse placeholder that addScope may
    // append comes second, matching the values' order.
    Statement s { QStringLiteral("select * from BM_KH where BM <> ?"), { walkInCustomer } };
    addScope(s, scope);
    s.sql += QStringLiteral(" order by BM asc");
    return s;
}

std::optional<Counts> countMembers(QSqlDatabase db, const Scope &scope, QString *error)
{
    // Members without a level (Null or empty) make one group.
    Statement s { QStringLiteral("select coalesce(JB, ''), count(BM) from BM_KH where BM <> ?"),
        { walkInCustomer } };
    addScope(s, scope);
    // Grouping by the same coalesce expression as the select puts Null and empty levels into one
    // row, and order by 1 sorts the groups by that level text.
    s.sql += QStringLiteral(" group by coalesce(JB, '') order by 1");
    QSqlQuery q = Db::query(db, s.sql, s.values);
    if (!q.isActive()) {
        if (error)
            *error = ErrorText::database(q.lastError(), QStringLiteral("BM_KH"));
        return std::nullopt;
    }
    Counts c;
    while (q.next()) {
        const LevelCount level { q.value(0).toString(), q.value(1).toLongLong() };
        // The total is summed from the groups, so it always equals the sum of the counts shown in
        // the combo items.
        c.total += level.count;
        c.levels << level;
    }
    return c;
}

QStringList countItems(const Counts &counts)
{
    QStringList items;
    for (const LevelCount &l : counts.levels)
        items << QStringLiteral("有%1个%2").arg(l.count).arg(l.level);
    return items;
}

Statement recentMembersStatement(const Dialect &dialect, const QString &dayCountText,
    const QDate &today, bool mayChooseWarehouse, const QString &defaultWarehouse)
{
    // The recent list ignores the choice made: a user who may choose always sees every warehouse
    // here.
    const Scope scope = mayChooseWarehouse ? Scope { {}, true } : Scope { defaultWarehouse, false };
    const QString text = dayCountText.trimmed();
    if (!IsNumericText(text))
        return listStatement(scope);
    // The whole part of the day count; a count reaching before any card was issued lists
    // everyone who has a join date.
    const QDate earliest(1900, 1, 1);
    // Only the part before the first dot counts, so "7.9" gives 7 days.
    const QString whole = text.section(QLatin1Char('.'), 0, 0);
    bool ok = false;
    qint64 days = whole.isEmpty() ? 0 : whole.toLongLong(&ok);
    if (!whole.isEmpty() && !ok)
        days = earliest.daysTo(today) + 1;
    // A whole part too large for qint64, or any count beyond the span since the earliest date, is
    // clamped to that span so addDays stays in range. N = 1 gives today.addDays(0), just today; N
    // = 0 gives tomorrow to today, an empty range.
    days = qMin<qint64>(days, earliest.daysTo(today) + 1);
    Statement s { QStringLiteral("select * from BM_KH where RQ >= ? and RQ <= ?"),
        { dialect.dateValue(today.addDays(1 - days)), dialect.dateValue(today) } };
    addScope(s, scope);
    s.sql += QStringLiteral(" order by BM asc");
    return s;
}

namespace {

// Adds one to a run of decimal digits; "99" gives "100".
QString incremented(const QString &digits)
{
    QString out = digits;
    // Carries from the right: "0199" becomes "0200"; only when every digit was 9 does the leading
    // 1 widen the run, "999" becoming "1000".
    for (int i = out.size() - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('9')) {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
        out[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + out;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString proposeNextCode(const QString &lastCode, const std::function<bool(const QString &)> &inUse)
{
    const QString last = lastCode.trimmed();
    if (last.isEmpty())
        return {};
    int tail = last.size();
    // tail walks left over the trailing digits; for "VIP0041" it stops at 3, giving prefix "VIP"
    // and digits "0041".
    while (tail > 0 && isDigit(last[tail - 1]))
        --tail;
    QString prefix;
    QString digits;
    // With no trailing digits the prefix stays empty, so "ABC" yields "001" as its first proposal.
    if (tail < last.size()) {
        prefix = last.left(tail);
        digits = last.mid(tail);
    } else {
        // No digits to count on: the numbers of the code's width, from 1.
        digits = QString(last.size(), QLatin1Char('0'));
    }
    // Each turn yields a new code, so the loop ends after at most one more turn than there are
    // codes in use.
    for (;;) {
        digits = incremented(digits);
        const QString candidate = prefix + digits;
        // A null callback accepts the first candidate without asking.
        if (!inUse || !inUse(candidate))
            return candidate;
    }
}

bool codeInUse(QSqlDatabase db, const QString &code)
{
    QSqlQuery q = Db::query(db, QStringLiteral("select 1 from BM_KH where BM = ?"), { code });
    return q.next();
}

int columnScale(const QString &column)
{
    return schema::moneyScale(QStringLiteral("BM_KH"), column);
}

QString highestCode(QSqlDatabase db, QString *error)
{
    QSqlQuery q = Db::query(
        db, QStringLiteral("select max(BM) from BM_KH where BM <> ?"), { walkInCustomer });
    if (!q.isActive()) {
        if (error)
            *error = ErrorText::database(q.lastError(), QStringLiteral("BM_KH"));
        return {};
    }
    // max over no rows yields one row holding Null, which toString turns into an empty string.
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace MemberRules
