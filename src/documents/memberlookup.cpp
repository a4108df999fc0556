/*
 * Searches BM_KH for members by typed text and turns the text into at most one member. findMembers
 * runs the query and keeps only the first `limit` rows. lookUpMember uses the default limit of 2
 * only to tell none, one and several apart. Several matches go on to the customer picker.
 */
#include "memberlookup.h"

#include "customersupplierpickers.h"
#include "database.h"
#include "prompt.h"
#include "session.h"

#include <QSqlQuery>

QList<MemberFound> findMembers(const QString &text, int limit)
{
    QString sql = QStringLiteral("select BM, MC, ZHYE, SYJF from BM_KH where ");
    QVariantList values;
    // "999" is matched exactly by code, with no warehouse restriction. Any other text is a
    // substring search.
    if (text == QLatin1String("999")) {
        sql += QStringLiteral("BM = ?");
        values << text;
    } else {
        const QString like = Db::dialect().likeOp();
        sql += QStringLiteral("(BM %1 ? or KH %1 ? or MC %1 ? or JP %1 ? or DH %1 ?)").arg(like);
        // Example: "138" becomes "%138%", so it matches a member when any of the five columns
        // contains "138".
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        values << pattern << pattern << pattern << pattern << pattern;
        if (currentSession && currentSession->MembersPerWarehouse == QLatin1String("T")) {
            sql += QStringLiteral(" and CKBM = ?");
            values << currentSession->DefaultWarehouse;
        }
    }
    QSqlQuery q = Db::query(sql + QStringLiteral(" order by BM"), values);
    QList<MemberFound> rows;
    // Reading stops after `limit` rows even when more match; with order by BM these are the lowest
    // codes.
    while (rows.size() < limit && q.next())
        rows << MemberFound { q.value(0).toString(), q.value(1).toString(), q.value(2), q.value(3) };
    return rows;
}

std::optional<MemberFound> lookUpMember(QWidget *parent, const QString &text, const QString &tag)
{
    const QList<MemberFound> rows = findMembers(text);
    if (rows.isEmpty()) {
        ShowMsg(QStringLiteral("您所输入的编码不存在！"));
        return std::nullopt;
    }
    if (rows.size() == 1)
        return rows.first();
    // The picker gets the default warehouse and the typed text as its filter. Its stored value and
    // points come back as Decimals and are turned into QVariants here.
    const auto c = CustomerSupplierPickers::pickCustomer(
        parent, tag, currentSession ? currentSession->DefaultWarehouse : QString(), text);
    // Closing the picker without a pick yields no member.
    if (!c)
        return std::nullopt;
    return MemberFound { c->code, c->name, c->storedValue.toVariant(),
        c->remainingPoints.toVariant() };
}
