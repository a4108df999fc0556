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

const QString noNumberLeft = QStringLiteral("今天的单据编号已用完，请明天再开单。");

// `prefix` followed by a sequence of `digits` digits that is at least `from` and past every
// stored bill of `table` under that prefix. Empty with `error` when the digits run out or on a
// database error. The range keeps to the primary key's index.
QString pastStoredNumbers(QSqlDatabase db, const QString &table, const QString &prefix, int digits,
    int from, QString *error)
{
    const QString lowest = prefix + QString(digits, u'0');
    const QString highest = prefix + QString(digits, u'9');
    QSqlQuery q = Db::query(db,
        QStringLiteral("select max(ID) from %1 where ID >= ? and ID <= ? and length(ID) = ?")
            .arg(table),
        { lowest, highest, int(lowest.size()) });
    if (!q.next()) {
        setError(error, ErrorText::database(q.lastError(), table));
        return {};
    }
    const QString stored = q.value(0).toString();
    int sequence = from;
    if (!stored.isEmpty())
        sequence = qMax(sequence, BillNumbers::sequenceOf(stored, digits) + 1);
    int limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    if (sequence >= limit) {
        setError(error, noNumberLeft);
        return {};
    }
    return prefix + QString::number(sequence).rightJustified(digits, u'0');
}

} // namespace

bool InsertUnderFreeNumber(QSqlDatabase db, const QString &kind, QString *number,
    const std::function<int(const QString &number)> &insert, QString *error)
{
    // A number another PC saved meanwhile is that PC's bill: this one moves on and stays a bill
    // of its own. Each round trip finds a number past every committed bill, so only PCs saving
    // at the very same moment make it go round again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int inserted = insert(*number);
        if (inserted != 0)
            return inserted > 0;
        const QString next = NextFreeBillNumber(db, kind, *number, error);
        if (next.isEmpty())
            return false;
        *number = next;
    }
    setError(error, QStringLiteral("单据编号已被占用：%1").arg(*number));
    return false;
}

QString BillNumbers::headerTable(const QString &kind)
{
    const QString k = kind.toUpper();
    if (k == QLatin1String("DJFD"))
        return QStringLiteral("DJF_ZB");
    if (k == QLatin1String("JFXG"))
        return QStringLiteral("JF_XG");
    return kinds().contains(k) ? k + QStringLiteral("_ZB") : QString();
}

QString NextFreeBillNumber(
    QSqlDatabase db, const QString &kind, const QString &taken, QString *error)
{
    if (!checkKind(kind, error))
        return {};
    // The sequence is the number's last digits: five, or fewer in the short form.
    const int most = BillNumbers::sequenceDigits(BillNumbers::shortForm(), currentUser());
    int digits = 0;
    while (digits < most && digits < taken.size() && taken.at(taken.size() - 1 - digits).isDigit()
        && taken.at(taken.size() - 1 - digits) <= u'9')
        ++digits;
    if (digits == 0) {
        setError(error, QStringLiteral("单据编号已被占用：%1").arg(taken));
        return {};
    }
    return pastStoredNumbers(db, BillNumbers::headerTable(kind), taken.left(taken.size() - digits),
        digits, BillNumbers::sequenceOf(taken, digits) + 1, error);
}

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
    if (BillNumbers::shortForm())
        number = BillNumbers::toShortForm(number);
    // Never a number that a stored bill holds: the proposal moves past the day's stored ones.
    const int digits = BillNumbers::sequenceDigits(BillNumbers::shortForm(), user);
    number
        = pastStoredNumbers(db, BillNumbers::headerTable(kind), number.left(number.size() - digits),
            digits, BillNumbers::sequenceOf(number, digits), error);
    if (number.isEmpty())
        return {};
    if (!tx.commit()) {
        setError(error, tx.lastError());
        return {};
    }
    return number;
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
