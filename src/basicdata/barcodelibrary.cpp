/*
 * Reads goods data from the barcode library connection and merges it into goods rows. isOpen gates
 * lookUp, which returns the first bm_sp row for a barcode as an Entry. fillFrom turns that Entry
 * into a map holding only the fields a scan should change, for the caller to apply to its row.
 */
#include "barcodelibrary.h"

#include "apppaths.h"
#include "database.h"
#include "money.h"
#include "session.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace BarcodeLibrary {

bool isOpen()
{
    // The session flag alone is not enough: the named connection must also exist and be open, and
    // database(name, false) fetches it without trying to open it.
    return currentSession && currentSession->BarcodeLibraryOpen == QLatin1String("T")
        && QSqlDatabase::contains(QLatin1String(Db::barcodeName))
        && QSqlDatabase::database(QLatin1String(Db::barcodeName), false).isOpen();
}

std::optional<Entry> lookUp(const QString &barcode)
{
    if (barcode.isEmpty() || !isOpen())
        return std::nullopt;
    QSqlQuery q = Db::query(QSqlDatabase::database(QLatin1String(Db::barcodeName), false),
        QStringLiteral("select MC, XH, DW, SCCJ, LSJ from bm_sp where TXM=?"), { barcode });
    if (!q.next())
        return std::nullopt;
    // The values follow the select's column order MC, XH, DW, SCCJ, LSJ. The price stays a
    // QVariant, so a NULL price stays apart from a real one.
    return Entry { q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
        q.value(3).toString(), q.value(4) };
}

QVariantMap fillFrom(const Entry &entry, const QVariantMap &row)
{
    QVariantMap changes;
    const auto fillText = [&](const char *field, const QString &value) {
        const QString key = QLatin1String(field);
        // Example: a row with MC "" and an entry named "Pen" gives changes {MC: "Pen"}, while a
        // row with MC "Ink" adds nothing for MC.
        if (row.value(key).toString().isEmpty() && !value.isEmpty())
            changes.insert(key, value);
    };
    fillText("MC", entry.name);
    fillText("XH", entry.model);
    fillText("DW", entry.unit);
    fillText("SCCJ", entry.attribute);
    const QVariant price = row.value(QStringLiteral("LSJ"));
    bool number = false;
    const Decimal current = Decimal::fromVariant(price, &number);
    // The library price is taken when the row's LSJ is null or empty text, or is read as a number
    // that is zero. A row price of 12 stays, and an entry without a price never overwrites.
    if (!entry.retailPrice.isNull()
        && (price.isNull() || price.toString().isEmpty() || (number && current.isZero())))
        changes.insert(QStringLiteral("LSJ"), entry.retailPrice);
    return changes;
}

bool fileExists()
{
    return QFileInfo::exists(AppPaths::barcodeLibraryFile());
}

} // namespace BarcodeLibrary
