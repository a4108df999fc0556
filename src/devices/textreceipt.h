#pragma once

#include "money.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The plain-text receipt of a sales bill for the receipt printer. Its lines come from the
// layout file PrintFormat/xpjlt.piv (INI format): sections Title, Data and Footer, each with
// Count and the lines T0.., D0.., F0... Title lines print once at the top, the Data lines once
// for every line of the bill, the Footer lines once at the end. A placeholder is a name in
// square brackets with an optional width ("[spmc,16]"); widths count the printer's bytes.
struct TextReceiptLayout
{
    QStringList title;
    QStringList data;
    QStringList footer;

    // A missing file is an empty layout; a missing Count counts as 0, a missing line as empty.
    static TextReceiptLayout read(const QString &path);
    // PrintFormat/xpjlt.piv of the program folder.
    static QString defaultPath();
};

struct TextReceiptLine
{
    QString spbm;
    QString spmc;
    Decimal sl;
    Decimal dj;
    Decimal je;
    QString bz;
};

struct TextReceiptBill
{
    QString id;
    QDateTime now;
    QString czybm;
    QString khbm;
    QString khmc;
    Decimal zje;
    Decimal ss;
    Decimal qk;
    QString jf;
    QList<TextReceiptLine> lines;
    int currentLine = 0;   // the line the Title lines take their line values from
};

// One layout line with its placeholders replaced, in one pass over the layout text: a value
// is never scanned again, and a "[" without a "]" after it is printed as it stands. A width
// that is no whole number fails with a message.
std::optional<QString> expandReceiptLine(const QString &layoutLine, const TextReceiptBill &bill,
                                         int lineIndex, QString *error);

// The whole receipt as the printer gets it: 1C 26 (Chinese characters on), the lines in GBK,
// each ended by CR LF, then 1C 2E (Chinese characters off).
std::optional<QByteArray> renderTextReceipt(const TextReceiptLayout &layout,
                                            const TextReceiptBill &bill, QString *error);

// Renders the receipt and sends it to the raw port ("LPT1"); false with the reason.
bool printTextReceipt(const QString &portName, const TextReceiptLayout &layout,
                      const TextReceiptBill &bill, QString *error);
