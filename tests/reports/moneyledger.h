#pragma once

#include "database.h"
#include "dialect.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

// A small ledger of money-moving bills for the money reports, one row per bill with the figures
// its save and audit leave on the header. The tests total it by what each bill means (cash in,
// cash out, debt, margin) and compare the reports with those totals.
//
// The query range is day 2..5 of March 2026; S0 lies before it, S9 after it, S3 is not audited
// and every other bill is (income and expense bills have no audit state). Today is day 10.
namespace MoneyLedger {

inline QDate day(int n)
{
    return QDate(2026, 3, n);
}

struct Bill
{
    QString table;
    QString id;
    int day;
    bool audited;
    QVariantMap figures; // header columns and their values
};

inline QList<Bill> bills()
{
    const auto m = [](std::initializer_list<std::pair<const char *, QVariant>> values) {
        QVariantMap map;
        for (const auto &v : values)
            map.insert(QString::fromLatin1(v.first), v.second);
        return map;
    };
    return {
        // Sales: cash tendered SS, change ZL, cash kept SK = SS - ZL; stored value, mobile and
        // scan-code payments apart.
        { "XSD_ZB", "S0", 1, true,
            m({ { "ZJE", 40 }, { "SS", 40 }, { "ZL", 0 }, { "SK", 40 }, { "QK", 0 }, { "ZML", 10 },
                { "JBR", QStringLiteral("张三") } }) },
        { "XSD_ZB", "S1", 2, true,
            m({ { "ZJE", 100 }, { "SS", 100 }, { "ZL", 20 }, { "SK", 80 }, { "QK", 20 },
                { "ZML", 30 }, { "KHBM", QStringLiteral("K1") },
                { "KHMC", QStringLiteral("顾客甲") }, { "JBR", QStringLiteral("张三") } }) },
        { "XSD_ZB", "S2", 3, true,
            m({ { "ZJE", 50 }, { "SS", 0 }, { "ZL", 0 }, { "SK", 0 }, { "QK", 0 }, { "ZML", 10 },
                { "SS_CZ", 20 }, { "SS_SK", 20 }, { "SS_DJQ", 10 },
                { "JBR", QStringLiteral("李四") } }) },
        { "XSD_ZB", "S3", 3, false,
            m({ { "ZJE", 999 }, { "SS", 999 }, { "ZL", 0 }, { "SK", 999 }, { "QK", 0 },
                { "ZML", 999 } }) },
        { "XSD_ZB", "S9", 6, true,
            m({ { "ZJE", 70 }, { "SS", 70 }, { "ZL", 0 }, { "SK", 70 }, { "QK", 0 },
                { "ZML", 7 } }) },
        { "XTD_ZB", "X1", 4, true,
            m({ { "ZJE", 30 }, { "SF", 30 }, { "QK", 0 }, { "ZML", 8 },
                { "KHBM", QStringLiteral("K1") }, { "KHMC", QStringLiteral("顾客甲") },
                { "JBR", QStringLiteral("张三") } }) },
        { "RKD_ZB", "R1", 2, true,
            m({ { "ZJE", 200 }, { "SF", 150 }, { "QK", 50 }, { "GHSBM", QStringLiteral("P1") },
                { "GHSMC", QStringLiteral("供货商甲") } }) },
        { "THD_ZB", "T1", 5, true, m({ { "ZJE", 20 }, { "SS", 20 }, { "QK", 0 } }) },
        { "FKD_ZB", "F1", 4, true, m({ { "SS", 50 } }) },
        { "SKD_ZB", "K0", 4, true, m({ { "SS", 0 } }) },
        { "SKD_ZB", "K1", 5, true, m({ { "SS", 20 } }) },
        { "CZD_ZB", "C1", 3, true, m({ { "JE", 100 }, { "KH", QStringLiteral("卡001") } }) },
        { "SRD_ZB", "I1", 2, false, m({ { "JE", 15 }, { "XM", QStringLiteral("房租收入") } }) },
        { "ZCD_ZB", "E1", 5, false, m({ { "JE", 12 }, { "XM", QStringLiteral("水电") } }) },
    };
}

// Goods lines of the sales and sales returns above. G1 earns 0.5 a piece and 2 % of the amount,
// G2 1 % of the amount; GX was deleted since (no goods row, no commission).
struct Line
{
    QString table;
    QString id; // the bill
    QString goods;
    double quantity;
    double price;
    double amount;
    double margin;
};

struct Rate
{
    QString goods;
    double perPiece;
    double percent;
};

inline QList<Rate> rates()
{
    return { { QStringLiteral("G1"), 0.5, 2 }, { QStringLiteral("G2"), 0, 1 } };
}

inline QList<Line> lines()
{
    return {
        { "XSD_MX", "S0", "G1", 2, 20, 40, 10 },
        { "XSD_MX", "S1", "G1", 4, 25, 100, 30 },
        { "XSD_MX", "S2", "G2", 12, 2.5, 30, 6 },
        { "XSD_MX", "S2", "GX", 1, 20, 20, 4 },
        { "XSD_MX", "S2", "G2", 1, 0, 0, 0 },
        { "XSD_MX", "S3", "G1", 99, 10, 990, 99 },
        { "XSD_MX", "S9", "G2", 7, 10, 70, 7 },
        { "XTD_MX", "X1", "G1", 1, 30, 30, 8 },
    };
}

// The handler and warehouse of the bills with lines.
inline QString handlerOf(const QString &id)
{
    for (const Bill &b : bills()) {
        if (b.id == id)
            return b.figures.value(QStringLiteral("JBR")).toString();
    }
    return {};
}
inline QString warehouseOf(const QString &id)
{
    return id == QLatin1String("S2") ? QStringLiteral("002") : QStringLiteral("001");
}

inline bool seed()
{
    const Dialect dialect = Db::dialect();
    QString failure;
    if (!Db::exec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')"), {}, &failure)
        && !Db::scalar(QStringLiteral("select count(*) from BM_CK where BM = '002'")).toInt()) {
        qWarning("BM_CK: %s", qPrintable(failure));
        return false;
    }
    for (const Rate &r : rates()) {
        if (!Db::exec(QStringLiteral("insert into BM_SP (BM, MC, TSL, TJE) values (?, ?, ?, ?)"),
                QVariantList {
                    r.goods, QString(QStringLiteral("商品") + r.goods), r.perPiece, r.percent },
                &failure)) {
            qWarning("BM_SP: %s", qPrintable(failure));
            return false;
        }
    }
    int n = 0;
    for (const Line &l : lines()) {
        if (!Db::exec(QStringLiteral("insert into %1 (ID, DJXH, SPBM, SPMC, TXM, SL, DJ, JE, ML) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(l.table),
                QVariantList { l.id, ++n, l.goods, QString(QStringLiteral("商品") + l.goods),
                    QString(QStringLiteral("69012345678") + l.goods.right(1)), l.quantity, l.price,
                    l.amount, l.margin },
                &failure)) {
            qWarning("%s: %s", qPrintable(l.table), qPrintable(failure));
            return false;
        }
    }
    for (const Bill &b : bills()) {
        QStringList names = { QStringLiteral("ID"), QStringLiteral("RQ") };
        QVariantList values = { b.id, dialect.dateValue(day(b.day)) };
        if (b.table != QLatin1String("SRD_ZB") && b.table != QLatin1String("ZCD_ZB")) {
            names << QStringLiteral("SH");
            values << (b.audited ? QStringLiteral("T") : QStringLiteral("F"));
        }
        if (b.table == QLatin1String("XSD_ZB") || b.table == QLatin1String("XTD_ZB")) {
            names << QStringLiteral("CKBM");
            values << warehouseOf(b.id);
        }
        for (auto it = b.figures.cbegin(); it != b.figures.cend(); ++it) {
            names << it.key();
            values << it.value();
        }
        QString error;
        const QString marks = QStringList(names.size(), QStringLiteral("?")).join(u',');
        if (!Db::exec(QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(b.table, names.join(u','), marks),
                values, &error)) {
            qWarning("%s %s: %s", qPrintable(b.table), qPrintable(b.id), qPrintable(error));
            return false;
        }
    }
    return true;
}

// The bills that count for day from..to: audited ones, and income and expense bills always.
inline QList<Bill> counted(int from, int to)
{
    QList<Bill> out;
    for (const Bill &b : bills()) {
        const bool stateless
            = b.table == QLatin1String("SRD_ZB") || b.table == QLatin1String("ZCD_ZB");
        if (b.day >= from && b.day <= to && (b.audited || stateless))
            out << b;
    }
    return out;
}

// Sum of one figure over the counted bills of a table.
inline double total(const QList<Bill> &list, const char *table, const char *figure)
{
    double sum = 0;
    for (const Bill &b : list) {
        if (b.table == QLatin1String(table))
            sum += b.figures.value(QLatin1String(figure)).toDouble();
    }
    return sum;
}

// Cash that moved over day from..to: in (sales kept, purchase returns, receipts, top-ups,
// other income) and out (purchase receipts, sales returns, payments, expenses).
inline double cashIn(int from, int to)
{
    const QList<Bill> l = counted(from, to);
    return total(l, "XSD_ZB", "SK") + total(l, "THD_ZB", "SS") + total(l, "SKD_ZB", "SS")
        + total(l, "CZD_ZB", "JE") + total(l, "SRD_ZB", "JE");
}
inline double cashOut(int from, int to)
{
    const QList<Bill> l = counted(from, to);
    return total(l, "RKD_ZB", "SF") + total(l, "XTD_ZB", "SF") + total(l, "FKD_ZB", "SS")
        + total(l, "ZCD_ZB", "JE");
}

} // namespace MoneyLedger
