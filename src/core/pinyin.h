#pragma once

#include <QByteArray>
#include <QChar>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Pinyin initials of names, stored as JP of goods and members and searched by the pickers.
// The first-level GB2312 characters are ordered by pronunciation, so ranges of their codes give
// the initial; every other character is looked up in BM_JP.

// The initials of `text`: ASCII characters are kept as they are (digits, letters in their case,
// blanks, punctuation); every other character gives its initial or nothing. Empty with `error`
// set when the BM_JP look-up fails.
QString PinyinAbbrev(const QString &text, QString *error = nullptr);
QString PinyinAbbrev(QSqlDatabase db, const QString &text, QString *error = nullptr);

// The initial of one character (a QString, as characters outside the BMP take two QChars):
// the GB2312 ranges first, then BM_JP. Null when there is none.
QChar PinyinInitial(const QString &character, QString *error = nullptr);
QChar PinyinInitial(QSqlDatabase db, const QString &character, QString *error = nullptr);

namespace Pinyin {

// One row whose initials are written again: its key values and its name.
struct KeyedName
{
    QVariantList key;
    QString name;
};

// JP := PinyinAbbrev(name) for rows of `table`, one prepared update per row, all in one
// transaction. `table` and `keyColumns` come from fixed lists in code. `progress` hears each
// row's number from 1. False with `error`, and nothing written, when any step fails.
bool writeAbbrevs(QSqlDatabase db, const QString &table, const QStringList &keyColumns,
    const QList<KeyedName> &rows, const std::function<void(int)> &progress,
    QString *error = nullptr);

// The letter of a GB2312 code (first byte x 256 + second byte) from the ranges; null outside
// them (below B0A1, D189-D1B8, above D7F9) and for GBK codes whose second byte is below A1.
QChar initialOfCode(int gbCode);

// The character's GBK bytes; empty when GBK has no such character.
QByteArray toGbk(const QString &character);

} // namespace Pinyin
