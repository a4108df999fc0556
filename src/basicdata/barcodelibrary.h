#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The optional barcode library data/SP.db (table bm_sp: TXM, MC, XH, DW, SCCJ, LSJ), opened by
// the login as the second connection. New goods take their name and attributes from it when a
// known barcode is scanned.
namespace BarcodeLibrary {

struct Entry
{
    QString name; // MC
    QString model; // XH
    QString unit; // DW
    QString attribute; // SCCJ
    QVariant retailPrice; // LSJ
};

// True when the login opened the library.
bool isOpen();
// The library's first goods with that barcode; nothing when the library is closed, the
// barcode is empty or unknown.
std::optional<Entry> lookUp(const QString &barcode);

// What a scan changes in a goods row (keys MC, XH, DW, SCCJ, LSJ as in `row`): the library's
// values for the fields that are empty in the row, and its retail price when the row's LSJ
// is empty or 0. Fields that are filled keep their values.
QVariantMap fillFrom(const Entry &entry, const QVariantMap &row);

// "根据条形码识别商品": whether the library file is present under the program folder.
bool fileExists();

} // namespace BarcodeLibrary
