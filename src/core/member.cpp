#include "member.h"

#include "bookrows.h"
#include "database.h"
#include "errortext.h"
#include "schema.h"
#include "txguard.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Yes/no columns hold 1/0; older rows may say "T" or "true".
bool isYes(const QVariant &v)
{
    const QString s = v.toString().trimmed();
    return s == QLatin1String("1") || s.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QStringLiteral("是");
}

// Decimals of a BM_KH money column, as the schema gives them.
int scaleOf(const QString &column)
{
    return schema::moneyScale(QStringLiteral("BM_KH"), column);
}

} // namespace

QString memberAccountRefusal(QSqlDatabase db, const QString &memberCode,
    const Decimal &balanceTaken, const Decimal &pointsTaken)
{
    QSqlQuery q = Db::query(
        db, QStringLiteral("select ZHYE, ZJF - DXJF from BM_KH where BM = ?"), { memberCode });
    if (!q.next())
        return BookRows::missingText(QStringLiteral("BM_KH"), memberCode);
    const Decimal balance = Money::round(Decimal::fromVariant(q.value(0)), 2);
    const Decimal points = Money::round(Decimal::fromVariant(q.value(1)), 2);
    if (balanceTaken.sign() > 0 && balance < balanceTaken)
        return QStringLiteral("会员“%1”的预存款余额只有 %2 元，不够扣减 %3 元！")
            .arg(memberCode, balance.toString(2), Money::round(balanceTaken, 2).toString(2));
    return QStringLiteral("会员“%1”的剩余积分只有 %2，不够扣减 %3 积分！")
        .arg(memberCode, points.toString(2), Money::round(pointsTaken, 2).toString(2));
}

bool UpdateMemberAccount(const QString &memberCode, bool add, const Decimal &spend,
    const Decimal &debt, const Decimal &balanceUsed, const Decimal &points, QString *error)
{
    return UpdateMemberAccount(
        Db::main(), memberCode, add, spend, debt, balanceUsed, points, error);
}

bool UpdateMemberAccount(QSqlDatabase db, const QString &memberCode, bool add, const Decimal &spend,
    const Decimal &debt, const Decimal &balanceUsed, const Decimal &points, QString *error)
{
    if (!spend.isValid() || !debt.isValid() || !balanceUsed.isValid() || !points.isValid())
        return fail(error, QStringLiteral("会员记账金额不正确"));
    const int spendScale = scaleOf(QStringLiteral("LJXF"));
    const int pointsScale = scaleOf(QStringLiteral("ZJF"));
    const int debtScale = scaleOf(QStringLiteral("ZHQK"));
    const int balanceScale = scaleOf(QStringLiteral("ZHYE"));
    const int restScale = scaleOf(QStringLiteral("SYJF"));
    // Amounts are taken to the columns' decimals before the direction is applied, so a
    // posting and its reversal cancel exactly.
    const Decimal sign(add ? 1 : -1);
    const Decimal dSpend = Money::round(spend, spendScale) * sign;
    const Decimal dPoints = points.integerPart() * sign;
    const Decimal dDebt = Money::round(debt, debtScale) * sign;
    const Decimal dBalance = -Money::round(balanceUsed, balanceScale) * sign;

    TransactionGuard tx(db);
    if (!tx.isActive())
        return fail(error, tx.lastError());

    // Relative updates: what another PC posted meanwhile is kept. The row stays locked until
    // the caller's transaction ends, so the level below is judged on the total we made.
    QString err;
    // round() only snaps each sum back to the column's decimals: the local database keeps
    // money as binary floating point, where repeated additions would drift. A posting that
    // takes points or stored value away changes the row only while what is left stays at 0 or
    // above (points exchanged or stored value spent since cannot be taken back twice).
    const bool takesBalance = dBalance.isNegative();
    const bool takesPoints = dPoints.isNegative();
    QString sql
        = QStringLiteral("update BM_KH set LJXF = round(LJXF + ?, %1), ZJF = round(ZJF + ?, %2), "
                         "ZHQK = round(ZHQK + ?, %3), ZHYE = round(ZHYE + ?, %4), "
                         "SYJF = round(ZJF + ? - DXJF, %5) where BM = ?")
              .arg(spendScale)
              .arg(pointsScale)
              .arg(debtScale)
              .arg(balanceScale)
              .arg(restScale);
    QVariantList values { dSpend.toVariant(), dPoints.toVariant(), dDebt.toVariant(),
        dBalance.toVariant(), dPoints.toVariant(), memberCode };
    if (takesBalance) {
        sql += QStringLiteral(" and round(ZHYE + ?, %1) >= 0").arg(balanceScale);
        values << dBalance.toVariant();
    }
    if (takesPoints) {
        sql += QStringLiteral(" and round(ZJF + ? - DXJF, %1) >= 0").arg(restScale);
        values << dPoints.toVariant();
    }
    std::optional<QSqlQuery> q = Db::prepared(db, sql, &err);
    if (!q)
        return fail(error, err);
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    if (!q->exec())
        return fail(error, ErrorText::database(q->lastError(), QStringLiteral("BM_KH")));
    const int updated = q->numRowsAffected();
    q->finish();
    if (updated == 0) {
        return fail(error,
            memberAccountRefusal(db, memberCode, takesBalance ? -dBalance : Decimal(),
                takesPoints ? -dPoints : Decimal()));
    }

    const QList<QSqlRecord> rows = Db::preparedRecords(
        db, QStringLiteral("select ZJF, TSJ from BM_KH where BM = ?"), { memberCode }, &err);
    if (rows.isEmpty())
        return fail(error,
            err.isEmpty() ? BookRows::missingText(QStringLiteral("BM_KH"), memberCode) : err);
    const Decimal total = Decimal::fromVariant(rows.first().value(0));
    const bool autoUpgrade = isYes(rows.first().value(1));

    if (autoUpgrade) {
        // The level whose range [QJF, ZJF) holds the total, ZJF 0 being open-ended. Should
        // ranges overlap, the one starting highest wins, so the result does not depend on
        // the order rows come back in.
        QSqlQuery l = Db::query(db,
            QStringLiteral("select MC, ZK from BM_KHJB where QJF <= ? and "
                           "(ZJF > ? or ZJF = 0) order by QJF desc, BM"),
            { total.toVariant(), total.toVariant() });
        if (!l.isActive())
            return fail(error, ErrorText::database(l.lastError(), QStringLiteral("BM_KHJB")));
        if (l.next()) {
            const QVariant name = l.value(0);
            const QVariant discount = l.value(1);
            l.finish();
            if (!Db::exec(db, QStringLiteral("update BM_KH set JB = ?, ZK = ? where BM = ?"),
                    { name, discount, memberCode }, &err))
                return fail(error, err);
        }
    }
    if (!tx.commit())
        return fail(error, tx.lastError());
    return true;
}

bool RedeemMemberPoints(
    QSqlDatabase db, const QString &memberCode, const Decimal &points, int *changed, QString *error)
{
    const int scale = scaleOf(QStringLiteral("SYJF"));
    const Decimal redeemed = Money::round(points, scale);
    // The assignments read the row as it was: SYJF comes from the old ZJF and DXJF and the
    // points redeemed now.
    QString sql = QStringLiteral("update BM_KH set DXJF = round(DXJF + ?, %1), "
                                 "SYJF = round(ZJF - DXJF - ?, %1) where BM = ?")
                      .arg(scale);
    QVariantList values { redeemed.toVariant(), redeemed.toVariant(), memberCode };
    if (redeemed.sign() > 0) {
        sql += QStringLiteral(" and round(ZJF - DXJF - ?, %1) >= 0").arg(scale);
        values << redeemed.toVariant();
    }
    return Db::preparedExec(db, sql, values, error, changed);
}

std::optional<Decimal> RemainingMemberPoints(QSqlDatabase db, const QString &memberCode)
{
    QSqlQuery q = Db::query(
        db, QStringLiteral("select ZJF - DXJF from BM_KH where BM = ?"), { memberCode });
    if (!q.next())
        return std::nullopt;
    return Money::round(Decimal::fromVariant(q.value(0)), scaleOf(QStringLiteral("SYJF")));
}
