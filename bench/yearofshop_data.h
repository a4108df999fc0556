#pragma once

#include <QRandomGenerator>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// The year of a busy shop, written through the program's own code: master data by bulk
// inserts, bills through the bill model's save and the posting engine's audit, exactly as the
// windows do. Used by the yearofshop command and by the benchmarks' set-up.
class Session;

namespace YearOfShop {

struct Sizes
{
    int categories = 40;
    int goods = 20000;
    int members = 50000;
    int suppliers = 300;
    int warehouses = 3;
    int days = 365;
    int receiptsPerDay = 10;
    int linesPerReceipt = 20;
};

// The administrator logged in at the first warehouse: who the bills are made by.
void logInAdministrator(Session &session);

using Progress = std::function<void(const QString &line)>;

// Warehouses, categories, suppliers, goods and members, each table in one transaction.
bool fillMasterData(const Sizes &sizes, const Progress &progress, QString *error);
// A benchmark's database: a new one on the server BRELNO_BENCH_PG names, else data/data.db of
// the program folder; created, opened and filled with the master data of `sizes`.
bool openBenchDatabase(const Sizes &sizes, QString *error);

// The goods rows as a bill's goods look-up returns them, read once.
QVector<QSqlRecord> goodsRows();

// One purchase receipt of `lines` lines for a random supplier and warehouse, saved through the
// bill model under the next number of the clock's day; audited when `audit`. The number is
// put into `id`.
bool addReceipt(const QVector<QSqlRecord> &goods, const Sizes &sizes, QRandomGenerator &rng,
    bool audit, QString *id, QString *error);

// What one kind of bill moves into the stock rows when audited: each line's quantity
// column times `sign` into the row of the header's warehouse.
struct StockSource
{
    QString headerTable;
    QString linesTable;
    int sign = 1;
    QString quantityColumn = QStringLiteral("SL"); // of the lines (YKSL for a stocktaking)
    QString warehouseColumn = QStringLiteral("CKBM"); // of the header (DRCKBM: a transfer's in)
};

// The final check: every stock row's KCSL equals the sum of what the audited bills of
// `sources` moved into it (per warehouse, goods and batch, codes without letter case).
// `report` gets a line per row that differs; true when none does.
bool checkStock(const QList<StockSource> &sources, QStringList *report, QString *error);

} // namespace YearOfShop
