#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Registering a new member from the till: the new BM_KH row and the points credited to the
// member who referred it, written together or not at all.
namespace AddMember {

struct NewMember
{
    QString code; // BM
    QString name; // MC
    QString cardNumber; // KH
    QString discount; // ZK as typed; empty means 1 (no discount)
    QString priceLevel; // JG
    QString sex; // XB
    QString age; // LJ
    QString mobile; // DH
    QString otherPhones; // QTDH
    QDate birthday; // invalid: none
    bool lunarBirthday = false; // the birthday is a lunar month and day: SRBAK, else SR
    QString documentType; // ZJLX
    QString documentNumber; // ZJ
    QString qq; // QQ
    QString address; // DZ
    QString note; // BZ
    QDate joined; // RQ
    QString referrerCode; // JSRBM; empty: nobody referred the member
    QString referrerName; // JSR
    bool autoUpgrade = false; // TSJ
    QString warehouse; // CKBM
};

enum class Result {
    Saved,
    Refused, // bad input or a code in use: `message` says why, nothing written
    Failed, // database error: rolled back, `message` has the error
};

// Checks the input, then in one transaction adds the member and credits `referralPoints` to
// the referrer's JSRJF, ZJF and SYJF (empty counters count as 0). The points must be a number
// when a referrer is named; empty points credit nothing.
Result save(
    QSqlDatabase db, const NewMember &member, const QString &referralPoints, QString *message);

// The code proposed for the next member: the highest code but the walk-in customer's, counted
// on and never a code in use; empty when there is no member yet.
QString proposeCode(QSqlDatabase db);

// The message shown when the code typed is taken.
inline const QString codeInUseMessage = QStringLiteral("当行会员卡号已存在，请换用别的卡号！");

} // namespace AddMember
