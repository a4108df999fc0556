/*
 * Validates and writes a new member. save checks the code, discount and referral points before any
 * database work. Then, inside one transaction, it checks that the code is free, inserts the BM_KH
 * row and credits the referrer, committing only when every step succeeded. refuse and failure turn
 * a reason or a database error into the Result and the message the dialog shows. proposeCode
 * offers the next free member code.
 */
#include "addmember.h"

#include "database.h"
#include "errortext.h"
#include "memberrules.h"
#include "money.h"
#include "txguard.h"

#include <QSqlError>
#include <QSqlQuery>

namespace AddMember {

namespace {

Result refuse(QString *message, const QString &text)
{
    if (message)
        *message = text;
    return Result::Refused;
}

// The database error is rewritten by ErrorText for the BM_KH table and prefixed with the
// add-member failure text.
Result failure(QString *message, const QString &error)
{
    if (message)
        *message = QStringLiteral("添加会员失败：")
            + ErrorText::database(error, QStringLiteral("BM_KH"));
    return Result::Failed;
}

} // namespace

Result save(QSqlDatabase db, const NewMember &m, const QString &referralPoints, QString *message)
{
    const QString code = m.code.trimmed();
    if (code.isEmpty())
        return refuse(message, QStringLiteral("请输入会员编码！"));

    // A blank discount means 1. For example, " 0.9 " parses as 0.9, while "abc" is refused with
    // the text quoted as typed.
    const QString discountText
        = m.discount.trimmed().isEmpty() ? QStringLiteral("1") : m.discount.trimmed();
    const std::optional<Decimal> discount = Decimal::parse(discountText);
    if (!discount)
        return refuse(message, QStringLiteral("折扣率“%1”不是有效的数字！").arg(m.discount));

    const QString referrer = m.referrerCode.trimmed();
    Decimal points;
    // Points are read only when a referrer is named. With no referrer, or with blank points, the
    // credit stays 0 and any text in the points field is ignored.
    if (!referrer.isEmpty() && !referralPoints.trimmed().isEmpty()) {
        const std::optional<Decimal> p = Decimal::parse(referralPoints);
        if (!p)
            return refuse(
                message, QStringLiteral("介绍积分“%1”不是有效的数字！").arg(referralPoints));
        points = *p;
    }

    const Dialect dialect = Dialect::of(db);
    TransactionGuard tx(db);
    if (!tx.isActive())
        return failure(message, tx.lastError());
    // The code is checked inside the transaction, after the input checks, so bad input is refused
    // before the database is touched.
    if (MemberRules::codeInUse(db, code))
        return refuse(message, codeInUseMessage);

    const QVariant noDate = dialect.dateValue(QDate());
    // A solar birthday goes to SR and a lunar one to SRBAK, with the other column getting the
    // dialect's empty date. With no birthday, both columns get the empty date.
    const bool hasBirthday = m.birthday.isValid();
    QString err;
    if (!Db::exec(db,
            QStringLiteral("insert into BM_KH (BM, MC, KH, ZK, JG, XB, SR, SRBAK, LJ, DH, QTDH, "
                           "ZJLX, ZJ, QQ, DZ, BZ, RQ, JSRBM, JSR, TSJ, QF, CKBM) values "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { code, m.name, m.cardNumber,
                Money::round(*discount, MemberRules::columnScale(QStringLiteral("ZK"))).toVariant(),
                m.priceLevel, m.sex,
                hasBirthday && !m.lunarBirthday ? dialect.dateValue(m.birthday) : noDate,
                hasBirthday && m.lunarBirthday ? dialect.dateValue(m.birthday) : noDate, m.age,
                m.mobile, m.otherPhones, m.documentType, m.documentNumber, m.qq, m.address, m.note,
                dialect.dateValue(m.joined), referrer, m.referrerName, m.autoUpgrade ? 1 : 0, 0,
                m.warehouse },
            &err))
        return failure(message, err);

    // With points "10" and a JSRJF scale of 2, 10.00 is added to JSRJF and ZJF, and SYJF is
    // recomputed from ZJF, the credit and DXJF. Null counters count as 0.
    if (!referrer.isEmpty()) {
        // Relative update: what a sale posted to the referrer meanwhile is kept.
        const int scale = MemberRules::columnScale(QStringLiteral("JSRJF"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("update BM_KH set JSRJF = round(coalesce(JSRJF, 0) + ?, %1), "
                                 "ZJF = round(coalesce(ZJF, 0) + ?, %1), "
                                 "SYJF = round(coalesce(ZJF, 0) + ? - coalesce(DXJF, 0), %1) "
                                 "where BM = ?")
                      .arg(scale));
        const QVariant credit = Money::round(points, scale).toVariant();
        q.addBindValue(credit);
        q.addBindValue(credit);
        q.addBindValue(credit);
        q.addBindValue(referrer);
        if (!q.exec())
            return failure(message, q.lastError().text());
        // No row updated means the referrer code matches no member. The transaction is rolled
        // back, so the member inserted above is undone too, and the save is refused.
        if (q.numRowsAffected() == 0) {
            tx.rollback();
            return refuse(message, QStringLiteral("介绍人“%1”不存在！").arg(referrer));
        }
    }
    if (!tx.commit())
        return failure(message, tx.lastError());
    return Result::Saved;
}

QString proposeCode(QSqlDatabase db)
{
    // The in-use check is handed to proposeNextCode so that a proposed code is never one already
    // taken.
    const QString highest = MemberRules::highestCode(db);
    return MemberRules::proposeNextCode(
        highest, [&db](const QString &code) { return MemberRules::codeInUse(db, code); });
}

} // namespace AddMember
