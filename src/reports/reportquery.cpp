/*
 * Builds a report window's query from its declaration and the user's choices. buildQuery gathers
 * the where conditions in a fixed order and appends each bound value in that same order, so the
 * "?" markers and the values line up. selectList supplies the field list, and Dialect supplies the
 * date values and the caseless ordering.
 */
#include "reportquery.h"

#include "dialect.h"

namespace reports {

ExtraControl goodsCategoryLookup(const char *objectName, const char *label)
{
    ExtraControl c;
    c.kind = ExtraControl::Kind::Lookup;
    c.objectName = QString::fromLatin1(objectName);
    c.label = QString::fromUtf8(label);
    c.lookupSql = QStringLiteral("select BM, MC from BM_SPLB order by BM");
    // Both keys are "%", so choosing the "全部" row leaves the value equal to inactiveValue, and
    // buildQuery adds no condition.
    c.allKey = c.inactiveValue = QStringLiteral("%");
    c.width = 100;
    c.onDateRow = false;
    return c;
}

Field field(const char *name, const char *label, const char *expr)
{
    Field f;
    f.name = QString::fromLatin1(name);
    f.label = QString::fromUtf8(label);
    // Without an expression the field stays a plain column, read as fieldPrefix plus its name.
    if (expr)
        f.expr = QString::fromLatin1(expr);
    return f;
}

const Field *Declaration::field(const QString &name) const
{
    // Names match caselessly and the first match wins. The pointer points into fields and holds
    // only while that list is unchanged.
    for (const Field &f : fields) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

AuditChoice auditChoiceOf(const QString &text)
{
    if (text == QStringLiteral("未审核"))
        return AuditChoice::Unaudited;
    if (text == QStringLiteral("已审核"))
        return AuditChoice::Audited;
    return AuditChoice::All;
}

DebtChoice debtChoiceOf(const QString &text)
{
    if (text == QStringLiteral("欠款单据"))
        return DebtChoice::InDebt;
    if (text == QStringLiteral("未欠款单据"))
        return DebtChoice::NoDebt;
    return DebtChoice::All;
}

QString effectiveWarehouse(const QString &chosen, bool mayChoose, const QString &defaultWarehouse)
{
    return mayChoose ? chosen : defaultWarehouse;
}

QString selectList(const Declaration &d)
{
    QStringList items;
    for (const Field &f : d.fields) {
        // With the default prefix, a field SL with no expression gives "z.SL as SL".
        const QString expr = f.expr.isEmpty() ? d.fieldPrefix + f.name : f.expr;
        items << expr + QStringLiteral(" as ") + f.name;
    }
    return items.join(QStringLiteral(", "));
}

Query buildQuery(const Declaration &d, const Choices &choices, const Dialect &dialect)
{
    Query q;
    QStringList where = d.fixedConditions;
    // Fixed conditions bind no value. The date condition is wrapped in parentheses so an "or"
    // inside it cannot mix with the "and" that joins the others.
    if (!d.dateCondition.isEmpty()) {
        where << QLatin1Char('(') + d.dateCondition + QLatin1Char(')');
        q.values << dialect.dateValue(choices.from) << dialect.dateValue(choices.to);
    }
    // The warehouse binds only when a specific one is chosen, or when the list has no "全部" row, in
    // which case every choice filters.
    if (d.warehouse == Presence::Shown && !d.warehouseCondition.isEmpty()
        && (choices.warehouse != allWarehouses || !d.warehouseAllRow)) {
        where << d.warehouseCondition;
        q.values << choices.warehouse;
    }
    // Audit and debt conditions bind nothing; an All choice or an empty condition adds none.
    if (d.audit == Presence::Shown) {
        if (choices.audit == AuditChoice::Unaudited && !d.unauditedCondition.isEmpty())
            where << d.unauditedCondition;
        else if (choices.audit == AuditChoice::Audited && !d.auditedCondition.isEmpty())
            where << d.auditedCondition;
    }
    if (d.debt == Presence::Shown) {
        if (choices.debt == DebtChoice::InDebt && !d.debtCondition.isEmpty())
            where << d.debtCondition;
        else if (choices.debt == DebtChoice::NoDebt && !d.noDebtCondition.isEmpty())
            where << d.noDebtCondition;
    }
    for (const ExtraControl &extra : d.extras) {
        if ((extra.condition.isEmpty() && extra.itemConditions.isEmpty())
            || !choices.extras.contains(extra.objectName))
            continue;
        const QString value = choices.extras.value(extra.objectName);
        // An item condition takes precedence over the general one and binds no value. Otherwise,
        // an inactive value or an empty condition adds nothing.
        if (extra.itemConditions.contains(value)) {
            where << extra.itemConditions.value(value);
            continue;
        }
        if (extra.condition.isEmpty() || value == extra.inactiveValue)
            continue;
        where << extra.condition;
        // With prefix set, a chosen "01" is bound as "01%" for a like condition.
        q.values << (extra.prefix ? QString(value + QLatin1Char('%')) : value);
    }
    q.sql = QStringLiteral("select ") + selectList(d) + QStringLiteral("\nfrom ") + d.from;
    if (!where.isEmpty())
        q.sql += QStringLiteral("\nwhere ") + where.join(QStringLiteral("\n  and "));
    QStringList order;
    // Caseless text keys sort first, then the plain order, such as "z.RQ, z.ID".
    for (const QString &key : d.textKeyOrder)
        order << dialect.caselessOrder(key);
    if (!d.order.isEmpty())
        order << d.order;
    if (!order.isEmpty())
        q.sql += QStringLiteral("\norder by ") + order.join(QStringLiteral(", "));
    return q;
}

} // namespace reports
