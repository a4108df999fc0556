#pragma once

#include "money.h"

#include <QString>

#include <optional>

class IniFile;

// Where a label scale puts the flag, the goods code, the quantity, the unit price and the
// amount in the barcode it prints for weighed goods. The layout is a setting of this PC
// (section CZ of Default.ini): the flag as typed, each part as "start,length" with the start
// counted from 1, an empty text for a part the barcode does not carry.
struct ScaleBarcodeLayout
{
    static constexpr char Section[] = "CZ";
    static constexpr char DefaultFlag[] = "cz";

    QString flag;       // BZ
    QString code;       // TM
    QString quantity;   // SL, three decimals implied
    QString price;      // DJ, two decimals implied
    QString amount;     // JE, two decimals implied

    // The five keys as the file holds them now (missing keys as empty texts), so a saved
    // layout takes effect at the next entry of every open bill.
    static ScaleBarcodeLayout read(const IniFile &ini);
    // Writes the five texts as typed; false when the file could not be written.
    bool write(IniFile &ini) const;

    // The flag a bill tests entries against: "cz" when the key is empty or missing.
    QString effectiveFlag() const;
    // True when `entry` starts with the flag. The flag is one or two characters; a longer
    // flag never matches, since only two characters are compared.
    bool matches(const QString &entry) const;
};

// The parts of a weighed-goods barcode, each present only when the layout has its position.
struct WeighedBarcode
{
    QString code;
    std::optional<Decimal> quantity;   // NN.NNN
    std::optional<Decimal> price;      // NNN.NN
    std::optional<Decimal> amount;     // NNN.NN
};

// Cuts the parts out of `entry` by the layout. A position that is no "start,length" pair, a
// part that is no number or that lies outside the entry, and a layout that has no goods code
// or neither quantity nor amount fail with a message in the program's words.
std::optional<WeighedBarcode> parseWeighedBarcode(const ScaleBarcodeLayout &layout,
                                                  const QString &entry, QString *error);

// A "start,length" position, or nothing when the text is no such pair (start counted from 1,
// both whole numbers above 0).
struct BarcodeSpan
{
    int start = 0;
    int length = 0;
};
std::optional<BarcodeSpan> parseBarcodeSpan(const QString &text);
