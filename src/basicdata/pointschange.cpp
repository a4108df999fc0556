/*
 * Keeps a member's three point fields consistent while they are typed and saves a change as a
 * logged record. totalLeft, redeemedLeft and remainingLeft recompute one field from the other two
 * as text, leaving it as it was when either input is no number. save checks the typed values, then
 * in one transaction locks and rereads the member row, refuses when it differs from what
 * loadMember gave, writes a JF_XG log row under a free number and updates BM_KH.
 */
#include "pointschange.h"

#include "billno.h"
#include "database.h"
#include "errortext.h"
#include "memberrules.h"
#include "numbersign.h"
#include "txguard.h"

#include <QSqlError>
#include <QSqlQuery>

namespace PointsChange {

namespace {

std::optional<Decimal> number(const QString &text)
{
    // The text is trimmed before parsing; callers treat a missing value as not a number.
    return Decimal::parse(text.trimmed());
}

// `target` := a - b when both are numbers.
void setDifference(QString &target, const QString &a, const QString &b)
{
    const auto x = number(a);
    const auto y = number(b);
    // Total "100" and redeemed "30" set remaining to "70"; if either is no number the target keeps
    // its old text.
    if (x && y)
        target = numberText(*x - *y);
}

} // namespace

QString numberText(const Decimal &value)
{
    return value.toString();
}

Fields totalLeft(Fields f)
{
    setDifference(f.remaining, f.total, f.redeemed);
    return f;
}

Fields redeemedLeft(Fields f, const QString &oldRedeemed)
{
    // An emptied redeemed field gets its old value back before the remainder is worked out.
    if (f.redeemed.trimmed().isEmpty())
        f.redeemed = oldRedeemed;
    setDifference(f.remaining, f.total, f.redeemed);
    return f;
}

Fields remainingLeft(Fields f)
{
    // An empty remaining is filled from total - redeemed; otherwise redeemed follows the other
    // two, so total 100 and remaining 40 give redeemed 60.
    if (f.remaining.trimmed().isEmpty())
        setDifference(f.remaining, f.total, f.redeemed);
    else
        setDifference(f.redeemed, f.total, f.remaining);
    return f;
}

Fields cleared()
{
    return { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0") };
}

std::optional<MemberPoints> loadMember(QSqlDatabase db, const QString &code, QString *error)
{
    QSqlQuery q = Db::query(
        db, QStringLiteral("select BM, MC, ZJF, DXJF, SYJF from BM_KH where BM = ?"), { code });
    if (!q.isActive()) {
        if (error)
            *error = ErrorText::database(q.lastError(), QStringLiteral("BM_KH"));
        return std::nullopt;
    }
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("会员“%1”不存在").arg(code);
        return std::nullopt;
    }
    return MemberPoints { q.value(0).toString(), q.value(1).toString(),
        Decimal::fromVariant(q.value(2)), Decimal::fromVariant(q.value(3)),
        Decimal::fromVariant(q.value(4)) };
}

Result save(QSqlDatabase db, const Change &c, QString *message)
{
    const auto tell = [message](Result r, const QString &text) {
        if (message)
            *message = text;
        return r;
    };
    const struct
    {
        const QString &text;
        const char *label;
    } typed[] = { { c.after.total, "总积分" }, { c.after.redeemed, "兑现积分" },
        { c.after.remaining, "剩余积分" } };
    Decimal values[3];
    // The scale of ZJF is used for all three values.
    const int scale = MemberRules::columnScale(QStringLiteral("ZJF"));
    // The fields are checked in the order total, redeemed, remaining, so the first bad one is the
    // one reported.
    for (int i = 0; i < 3; ++i) {
        const auto v = number(typed[i].text);
        if (!v)
            return tell(Result::NotNumbers,
                QStringLiteral("%1“%2”不是有效的数字！")
                    .arg(QString::fromUtf8(typed[i].label), typed[i].text));
        // The member columns keep two decimals: judge the values as they will be stored.
        values[i] = Money::round(*v, scale);
        // Points below 0 would let a member exchange what was never earned.
        const QString why = Money::signRefusal(
            values[i].toVariant(), Money::Sign::NotNegative, QString::fromUtf8(typed[i].label));
        if (!why.isEmpty())
            return tell(Result::Negative, why);
    }
    const Decimal &total = values[0];
    const Decimal &redeemed = values[1];
    const Decimal &remaining = values[2];
    // Compared after rounding: with two decimals, total 10.004, redeemed 5 and remaining 5.00
    // pass, since 10.004 is stored as 10.00.
    if (remaining != total - redeemed)
        return tell(Result::Inconsistent, inconsistentMessage);

    const Dialect dialect = Dialect::of(db);
    TransactionGuard tx(db);
    if (!tx.isActive())
        return tell(Result::Failed, ErrorText::database(tx.lastError()));
    // Locks the member row, so a sale posting to it waits for this change or this change
    // sees what the sale posted.
    QSqlQuery now = Db::query(db,
        QStringLiteral("select ZJF, DXJF, SYJF from BM_KH where BM = ?") + dialect.forUpdate(),
        { c.before.code });
    if (!now.isActive())
        return tell(Result::Failed, ErrorText::database(now.lastError(), QStringLiteral("BM_KH")));
    if (!now.next())
        return tell(Result::Failed, QStringLiteral("会员“%1”不存在").arg(c.before.code));
    const Decimal nowTotal = Decimal::fromVariant(now.value(0));
    const Decimal nowRedeemed = Decimal::fromVariant(now.value(1));
    const Decimal nowRemaining = Decimal::fromVariant(now.value(2));
    // finish frees the result set so later statements can run on the connection; the row lock
    // stays with the transaction.
    now.finish();
    // Any difference from the values first loaded means another change came in between; the
    // rollback ends the transaction with nothing written.
    if (nowTotal != c.before.total || nowRedeemed != c.before.redeemed
        || nowRemaining != c.before.remaining) {
        tx.rollback();
        return tell(Result::Stale,
            QStringLiteral("该会员的积分刚被其他操作改动（总积分%1，兑现积分%2，剩余积分%3），"
                           "本次修改没有保存。")
                .arg(numberText(nowTotal), numberText(nowRedeemed), numberText(nowRemaining)));
    }

    QString err;
    // Another PC of the same user may have saved a change under the proposed number: this one
    // then takes the next free number instead of failing on the key.
    QString id = c.id;
    const auto insert = [&](const QString &number) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into JF_XG (ID, RQ, KHBM, KHMC, ZJF, DXJF, SYJF, X_ZJF, "
                                 "X_DXJF, X_SYJF) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                 "on conflict (ID) do nothing"));
        for (const QVariant &v : { QVariant(number), dialect.dateValue(c.date),
                 QVariant(c.before.code), QVariant(c.before.name), c.before.total.toVariant(),
                 c.before.redeemed.toVariant(), c.before.remaining.toVariant(), total.toVariant(),
                 redeemed.toVariant(), remaining.toVariant() })
            q.addBindValue(v);
        if (!q.exec()) {
            err = ErrorText::database(q.lastError(), QStringLiteral("JF_XG"), number);
            return -1;
        }
        // The callback reports 1 when the row was inserted, 0 when the ID already existed and the
        // conflict clause skipped it, and -1 on an error.
        return q.numRowsAffected() > 0 ? 1 : 0;
    };
    // id starts as the proposed c.id and is passed by pointer so the free number found can replace
    // it.
    if (!InsertUnderFreeNumber(db, QStringLiteral("JFXG"), &id, insert, &err))
        return tell(Result::Failed, err);
    // The log row and the member update share one transaction; a failing update returns before the
    // commit.
    if (!Db::exec(db, QStringLiteral("update BM_KH set ZJF = ?, DXJF = ?, SYJF = ? where BM = ?"),
            { total.toVariant(), redeemed.toVariant(), remaining.toVariant(), c.before.code },
            &err))
        return tell(Result::Failed, ErrorText::database(err, QStringLiteral("BM_KH")));
    if (!tx.commit())
        return tell(Result::Failed, ErrorText::database(tx.lastError()));
    return Result::Saved;
}

} // namespace PointsChange
