#pragma once

// A year of a busy shop's sales lines in a fresh database, for the storage benchmarks: the
// file is made once per run with the program's own schema and filled with prepared batches.

#include "database.h"
#include "txguard.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace ShopData {

// Goods codes "G00000".."G19999"; a line's goods code, date and amounts follow from its number.
inline QString goodsCode(int i)
{
    return QStringLiteral("G%1").arg(i % 20000, 5, 10, QLatin1Char('0'));
}

// Adds `lines` sales lines (XSD_MX), ten to a bill, to the database open under `connection`.
inline bool fillSalesLines(const QString &connection, int lines)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    TransactionGuard tx(db);
    constexpr int perStatement = 200;
    QString sql = QStringLiteral(
        "INSERT INTO XSD_MX (ID, DJXH, SPBM, SPMC, TXM, DW, SL, DJ, JE, JJ, ML, BZ) VALUES ");
    for (int k = 0; k < perStatement; ++k)
        sql += (k ? QStringLiteral(",") : QString()) + QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?)");
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return false;
    const QDate first(2025, 1, 1);
    for (int start = 0; start + perStatement <= lines; start += perStatement) {
        int b = 0;
        for (int i = start; i < start + perStatement; ++i) {
            const QString bill = first.addDays(i / 2740).toString(QStringLiteral("yyyyMMdd"))
                + QStringLiteral("000") + QString::number(10000 + (i / 10) % 90000);
            const QVariantList v = { bill, i % 10 + 1, goodsCode(i * 7919), QStringLiteral("商品名称%1").arg(i % 20000),
                QStringLiteral("69%1").arg(i % 20000, 11, 10, QLatin1Char('0')), QStringLiteral("个"),
                double(i % 5 + 1), 12.5, 12.5 * (i % 5 + 1), 9.75, 2.75 * (i % 5 + 1),
                QString() };
            for (const QVariant &x : v)
                q.bindValue(b++, x);
        }
        if (!q.exec())
            return false;
    }
    q.finish();
    return tx.commit();
}

} // namespace ShopData
