#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// Bill numbers: the day as "yyyyMMdd", the user's code and a five-digit sequence per user, bill
// kind and day, counted in GG_XZ. The short form (setting "T", local edition only) drops
// characters 9 to 12 of the long number.
//
// Both routines run on the given connection and join a transaction that is open there (the bill
// save's), so the counter lands with the bill or not at all.

// Proposes the number of a new bill of `kind` for the logged-in user. The same number is
// proposed again until SaveBillNumber records it. A number that a stored bill of that kind
// holds is never proposed, whatever the counter says (a clock set back, a counter of another
// day, bills from another database): the proposal then lies past the highest stored one.
// Empty with `error` set on a database error.
QString NextBillNumber(const QString &kind, QString *error = nullptr);
QString NextBillNumber(QSqlDatabase db, const QString &kind, QString *error = nullptr);

// Records that `number` (from NextBillNumber) is used. Call after the first successful save of
// a new bill. A number of an earlier day changes nothing; the counter never moves back, so a
// second PC saving an older proposal late cannot make a used number come round again.
bool SaveBillNumber(const QString &kind, const QString &number, QString *error = nullptr);
bool SaveBillNumber(
    QSqlDatabase db, const QString &kind, const QString &number, QString *error = nullptr);

// The number a new bill of `kind` moves to when `taken` turned out to be another bill's at its
// save: the same day and user, the sequence past the highest one stored. Runs on `db` inside
// the save's transaction. Empty with `error` set when none is left or on a database error.
QString NextFreeBillNumber(
    QSqlDatabase db, const QString &kind, const QString &taken, QString *error = nullptr);

// Inserts a new bill of `kind` under `*number`, or, when another PC's bill holds that number,
// under the next free one: `insert` writes the bill's header under the number it is given and
// returns 1 when it inserted, 0 when the number is taken (an insert that does nothing on a
// conflict of the key), -1 on a database error (with `error` set). `*number` ends as the
// number the bill was inserted under. Runs inside the caller's transaction.
bool InsertUnderFreeNumber(QSqlDatabase db, const QString &kind, QString *number,
    const std::function<int(const QString &number)> &insert, QString *error = nullptr);

namespace BillNumbers {

// The header table of the bills of `kind`; empty for an unknown kind.
QString headerTable(const QString &kind);

// RKD, THD, XSD, XTD, PDD, DBD, SKD, FKD, CZD, SRD, ZCD, DJFD, JFXG.
const QStringList &kinds();

// True when numbers are given in the short form (ShortBillNumbers "T", not the server).
bool shortForm();

// The long number: day + user + the sequence's last five digits (100000 wraps to "00000").
QString longNumber(const QDate &day, const QString &user, int sequence);
// The long number with characters 9 to 12 removed, whatever they are.
QString toShortForm(const QString &longNumber);
// How many sequence digits a number shows: five in the long form; in the short form the four
// that remain after characters 9 to 12 are removed (fewer with a user code shorter than three).
int sequenceDigits(bool shortForm, const QString &user);
// The sequence a number carries in its last `digits` characters; -1 when those are not digits.
int sequenceOf(const QString &number, int digits);

} // namespace BillNumbers
