#pragma once

#include "database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// A small week of sales for the lists: seven bills A..G, one a day from 2026-03-01, with every
// kind of audit state, debt and time the lists tell apart, and one line each; purchase
// receipts A..G with the same states.
//
//   bill  SH    QK    CKBM  SJ     line goods
//   A     T     5     001   09:00  G1 (category 01)
//   B     F     0     002   10:00  G1
//   C     ""    -5    001   Null   G1
//   D     Null  0     001   ""     G1
//   E     T     0     001   23:00  G2 (category 02)
//   F     T     -5    001   12:00  GX (goods deleted since)
//   G     T     0     001   08:00  G1
//
// QK is kept NOT NULL (0 when a bill is saved without it), so no bill has an empty debt.
namespace ReportTestData {

inline QDate day(int n)
{
    return QDate(2026, 3, n);
}

// A statement of the seed; a failure is told with the database's words.
inline bool seedExec(const QString &sql, const QVariantList &values = {})
{
    QString error;
    if (Db::exec(sql, values, &error))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(error));
    return false;
}

inline bool seedSalesWeek()
{
    struct Bill
    {
        const char *id;
        QVariant sh;
        QVariant qk;
        const char *ckbm;
        QVariant sj;
        const char *goods;
    };
    const QVariant null;
    const Bill bills[] = {
        { "A", QStringLiteral("T"), 5, "001", QStringLiteral("09:00"), "G1" },
        { "B", QStringLiteral("F"), 0, "002", QStringLiteral("10:00"), "G1" },
        { "C", QStringLiteral(""), -5, "001", null, "G1" },
        { "D", null, 0, "001", QStringLiteral(""), "G1" },
        { "E", QStringLiteral("T"), 0, "001", QStringLiteral("23:00"), "G2" },
        { "F", QStringLiteral("T"), -5, "001", QStringLiteral("12:00"), "GX" },
        { "G", QStringLiteral("T"), 0, "001", QStringLiteral("08:00"), "G1" },
    };
    if (!seedExec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')"))
        || !seedExec(QStringLiteral("insert into BM_SPLB (BM, MC) values ('01', '食品')"))
        || !seedExec(QStringLiteral("insert into BM_SPLB (BM, MC) values ('02', '日用')"))
        || !seedExec(QStringLiteral("insert into BM_SP (BM, MC, LB) values ('G1', '面包', '01')"))
        || !seedExec(QStringLiteral("insert into BM_SP (BM, MC, LB) values ('G2', '牙刷', '02')")))
        return false;
    int n = 1;
    for (const Bill &b : bills) {
        const QString id = QString::fromLatin1(b.id);
        if (!seedExec(QStringLiteral("insert into xsd_zb (ID, RQ, SH, QK, CKBM, SJ, KHMC, ZJE, ZSL) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                QVariantList{ id, Db::dialect().dateValue(day(n)), b.sh, b.qk,
                    QString::fromLatin1(b.ckbm), b.sj, QString(QStringLiteral("顾客") + id), 10 * n,
                    n }))
            return false;
        if (!seedExec(QStringLiteral("insert into xsd_mx (ID, DJXH, SPBM, SPMC, SL, DJ, JE, JJ, ML) "
                                     "values (?, 1, ?, ?, 2, 5, 10, 3, 4)"),
                QVariantList{ id, QString::fromLatin1(b.goods),
                    QString(QStringLiteral("商品") + QLatin1String(b.goods)) }))
            return false;
        // The same states on a purchase receipt, for the other header lists.
        if (!seedExec(QStringLiteral("insert into rkd_zb (ID, RQ, SH, QK, CKBM, ZJE) "
                                     "values (?, ?, ?, ?, ?, ?)"),
                QVariantList{ id, Db::dialect().dateValue(day(n)), b.sh, b.qk,
                    QString::fromLatin1(b.ckbm), 10 * n }))
            return false;
        ++n;
    }
    return true;
}

} // namespace ReportTestData
