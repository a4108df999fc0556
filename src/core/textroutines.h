#pragma once

#include "money.h"

#include <QString>
#include <QVariant>

// Text and number routines that many windows share. They keep no state.

// The amount in Chinese capital numerals as printed on bills ("壹仟零壹拾元整", "负叁元整").
// Amounts are taken to two decimals (half to even) first; integer parts of more than 13 digits
// give the empty text, and so does a value that is no number (Null counts as 0).
QString AmountInWords(const Decimal &amount);
QString AmountInWords(const QVariant &amount);

// A plain non-negative decimal number as typed for a quantity, price or discount: digits with at
// most one "." and at least one digit ("12.5", "100.5", "00.5", ".5" and "5." are numbers;
// "", ".", "-1", "1.2.3", "12a" are not).
bool IsNumericText(const QString &text);

// Not empty and every character one of ".0123456789".
bool IsDigitsText(const QString &text);

// How many bytes the text takes on a receipt printer (GBK): one per ASCII character, two per
// Chinese character; a character GBK writes as one byte (the euro sign) or lacks (written as
// "?") counts one.
int TextByteWidth(const QString &text);

// A typed look-up text as a search uses it: control characters (a NUL among them) removed, and
// no longer than the widest of `columns` of `table` (the schema's; "S.BM" reads as "BM"): a
// longer text matches no row anyway, and would only make the pattern too long to run.
QString LookupText(const QString &text, const QString &table, const QStringList &columns);

// The longest start of the text that takes at most `width` bytes (as TextByteWidth counts);
// a character is never cut in half. A negative width gives the empty text.
QString CutText(const QString &text, int width);

// The text fitted to exactly `width` bytes for the text receipt: alignment "L" keeps its start
// and pads with blanks on the right, any other alignment keeps its end and pads on the left.
// A double-byte character that would be cut in half at the edge becomes a blank. Width 0 gives
// the text unchanged, a negative width the empty text.
QString PadText(const QString &text, int width, const QString &alignment);

// The value with `decimals` decimals (rounded half away from zero on its exact decimal value),
// no leading blanks; the empty text for 0 unless `force`. `width` is the field width of the
// classic printf pattern, whose blanks are removed, so it never changes the result.
QString FormatNumber(int width, int decimals, bool force, double value);
QString FormatNumber(int width, int decimals, bool force, const Decimal &value);

// Whether `code` already is a code (BM) of `table` in the master-data tables. When it is, the
// user is told "您输入的编码已存在，请更改编码!" and the result is 1; otherwise 0. -1 (with
// `error`) for a table that is not a master-data table or a database error.
int CodeExists(const QString &table, const QString &code, QString *error = nullptr);
