#include "billno.h"

#include "errortext.h"
#include "clock.h"
#include "database.h"
#include "session.h"
#include "txguard.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

QString currentUser()
{
    return currentSession ? currentSession->CurrentUserCode : QString();
}

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

bool checkKind(const QString &kind, QString *error)
{
    if (BillNumbers::kinds().contains(kind, Qt::CaseInsensitive))
        return true;
    if (error)
        *error = QStringLiteral("未知的单据类型：%1").arg(kind);
    return false;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

const QStringList &BillNumbers::kinds()
{
    static const QStringList k = {
        QStringLiteral("RKD"),
        QStringLiteral("THD"),
        QStringLiteral("XSD"),
        QStringLiteral("XTD"),
        QStringLiteral("PDD"),
        QStringLiteral("DBD"),
        QStringLiteral("SKD"),
        QStringLiteral("FKD"),
        QStringLiteral("CZD"),
        QStringLiteral("SRD"),
        QStringLiteral("ZCD"),
        QStringLiteral("DJFD"),
        QStringLiteral("JFXG"),
    };
    return k;
}

bool BillNumbers::shortForm()
{
    return currentSession && currentSession->ShortBillNumbers == QLatin1String("T") && !currentSession->isServer();
}

QString BillNumbers::longNumber(const QDate &day, const QString &user, int sequence)
{
    const QString seq = QString(QStringLiteral("00000") + QString::number(sequence)).right(5);
    return dayText(day) + user + seq;
}

QString BillNumbers::toShortForm(const QString &longNumber)
{
    QString s = longNumber;
    s.remove(8, 4);
    return s;
}

int BillNumbers::sequenceDigits(bool shortForm, const QString &user)
{
    if (!shortForm)
        return 5;
    // Of user + five digits, the first four characters go.
    return int(qBound(qsizetype(1), user.size() + 1, qsizetype(4)));
}

int BillNumbers::sequenceOf(const QString &number, int n)
{
    if (n <= 0 || number.size() < n)
        return -1;
    const QString digits = number.right(n);
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
    }
    return digits.toInt();
}

QString NextBillNumber(const QString &kind, QString *error)
{
    return NextBillNumber(Db::main(), kind, error);
}

QString NextBillNumber(QSqlDatabase db, const QString &kind, QString *error)
{
    if (!checkKind(kind, error))
        return {};
    const QDate day = Clock::today();
    const QString today = dayText(day);
    const QString user = currentUser();

    // Joins the caller's transaction when there is one; otherwise the clean-up and the new
    // row are one step of their own.
    TransactionGuard tx(db);
    if (!tx.isActive()) {
        setError(error, tx.lastError());
        return {};
    }
    QSqlQuery q
        = Db::query(db, QStringLiteral("select DJSL from GG_XZ where YGBM=? and DJLX=? and RQ=?"),
            { user, kind, today });
    if (!q.isActive()) {
        setError(error, ErrorText::database(q.lastError(), QStringLiteral("GG_XZ")));
        return {};
    }
    const int last = q.next() ? q.value(0).toInt() : 0;
    q.finish();

    QString number;
    if (last != 0) {
        number = BillNumbers::longNumber(day, user, last + 1);
    } else {
        // First proposal of the day: drop the counters of earlier days and start today's at 0.
        // The unique key on (YGBM, DJLX, RQ) and "do nothing" let two PCs do this at once.
        if (!Db::exec(db, QStringLiteral("delete from GG_XZ where YGBM=? and DJLX=? and RQ<>?"),
                { user, kind, today }, error))
            return {};
        if (!Db::exec(db,
                QStringLiteral("insert into GG_XZ (YGBM, DJLX, RQ, DJSL) values (?, ?, ?, 0) "
                               "on conflict (YGBM, DJLX, RQ) do nothing"),
                { user, kind, today }, error))
            return {};
        number = BillNumbers::longNumber(day, user, 1);
    }
    if (!tx.commit()) {
        setError(error, tx.lastError());
        return {};
    }
    return BillNumbers::shortForm() ? BillNumbers::toShortForm(number) : number;
}

bool SaveBillNumber(const QString &kind, const QString &number, QString *error)
{
    return SaveBillNumber(Db::main(), kind, number, error);
}

bool SaveBillNumber(QSqlDatabase db, const QString &kind, const QString &number, QString *error)
{
    if (!checkKind(kind, error))
        return false;
    const QString user = currentUser();
    const int sequence = BillNumbers::sequenceOf(
        number, BillNumbers::sequenceDigits(BillNumbers::shortForm(), user));
    if (sequence < 0) {
        setError(error, QStringLiteral("单据编号不正确：%1").arg(number));
        return false;
    }
    const QString today = dayText(Clock::today());
    // A number of another day (proposed before midnight, saved after it) is no count of today's.
    if (!number.startsWith(today))
        return true;
    // A counter only moves forward; 0 is the wrap after the last sequence of a day and
    // restarts it. An older database may hold Null, which counts as nothing used yet.
    const QString sql = sequence == 0
        ? QStringLiteral("update GG_XZ set DJSL=? where YGBM=? and DJLX=? and RQ=?")
        : QStringLiteral("update GG_XZ set DJSL=? where YGBM=? and DJLX=? and RQ=? "
                         "and (DJSL is null or DJSL<?)");
    QVariantList values = { sequence, user, kind, today };
    if (sequence != 0)
        values << sequence;
    return Db::preparedExec(db, sql, values, error);
}
