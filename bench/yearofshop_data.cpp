#include "yearofshop_data.h"

#include "apppaths.h"
#include "billmodel.h"
#include "billno.h"
#include "database.h"
#include "purchasereceiptrules.h"
#include "session.h"
#include "txguard.h"
#include "yearofshop_ledger.h"

#include <QDate>
#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace YearOfShop {

namespace {

QString code(int i, int width)
{
    return QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
}

// Runs `row` for 1..count as one prepared insert inside one transaction.
bool bulkInsert(const QString &sql, int count, const std::function<QVariantList(int)> &row,
    const Progress &progress, const QString &what, QString *error)
{
    TransactionGuard tx;
    if (!tx.isActive()) {
        *error = tx.lastError();
        return false;
    }
    QSqlQuery q(Db::main());
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (int i = 1; i <= count; ++i) {
        const QVariantList values = row(i);
        for (int v = 0; v < values.size(); ++v)
            q.bindValue(v, values.at(v));
        if (!q.exec()) {
            *error = what + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    }
    if (!tx.commit()) {
        *error = tx.lastError();
        return false;
    }
    if (progress)
        progress(QStringLiteral("%1: %2").arg(what).arg(count));
    return true;
}

} // namespace

void logInAdministrator(Session &session)
{
    session.CurrentUserCode = QStringLiteral("000");
    session.CurrentUserName = QStringLiteral("系统管理员");
    session.DefaultWarehouse = QStringLiteral("001");
}

bool openBenchDatabase(const Sizes &sizes, QString *error)
{
    const QString pg = qEnvironmentVariable("BRELNO_BENCH_PG");
    const DbTarget target = pg.isEmpty()
        ? DbTarget::file(QDir(AppPaths::dataDir()).filePath(QStringLiteral("data.db")))
        : DbTarget::parse(pg);
    return Db::createDatabase(target, error) && Db::open(target, error)
        && fillMasterData(sizes, {}, error);
}

bool fillMasterData(const Sizes &s, const Progress &progress, QString *error)
{
    const QString names[] = { QStringLiteral("分店一"), QStringLiteral("分店二"),
        QStringLiteral("分店三"), QStringLiteral("分店四") };
    // The seed rows bring warehouse 001; the others are branches.
    if (s.warehouses > 1
        && !bulkInsert(
            QStringLiteral("insert into BM_CK (BM, MC) values (?, ?)"), s.warehouses - 1,
            [&](int i) -> QVariantList {
                return { code(i + 1, 3), names[(i - 1) % 4] };
            },
            progress, QStringLiteral("仓库"), error))
        return false;
    if (!bulkInsert(
            QStringLiteral("insert into BM_SPLB (BM, MC) values (?, ?)"), s.categories,
            [](int i) -> QVariantList {
                return { code(i, 2), QStringLiteral("类别%1").arg(i) };
            },
            progress, QStringLiteral("商品类别"), error))
        return false;
    // Supplier 001 is a seed row.
    if (!bulkInsert(
            QStringLiteral("insert into BM_GHS (BM, MC, LXR, DH) values (?, ?, ?, ?)"),
            s.suppliers - 1,
            [](int i) -> QVariantList {
                return { code(i + 1, 3), QStringLiteral("供货商%1有限公司").arg(i + 1),
                    QStringLiteral("联系人%1").arg(i),
                    QStringLiteral("0571%1").arg(i, 8, 10, QLatin1Char('0')) };
            },
            progress, QStringLiteral("供货商"), error))
        return false;
    const QString units[] = { QStringLiteral("个"), QStringLiteral("瓶"), QStringLiteral("包"),
        QStringLiteral("箱"), QStringLiteral("公斤") };
    if (!bulkInsert(
            QStringLiteral("insert into BM_SP (BM, MC, TXM, XH, DW, SCCJ, JJ, LSJ, JP, LB, "
                           "TDZ, TJF) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)"),
            s.goods,
            [&](int i) -> QVariantList {
                // Purchase prices from 0.50 to 99.99, retail a fifth above.
                const qint64 cents = 50 + (qint64(i) * 7919) % 9950;
                const Decimal jj = Decimal::fromUnits(cents, 2);
                const Decimal lsj = Money::round(jj * Decimal::fromUnits(12, 1), 2);
                return { code(i, 6), QStringLiteral("商品%1号（%2）").arg(i).arg(units[i % 5]),
                    QStringLiteral("69%1").arg(i, 11, 10, QLatin1Char('0')),
                    QStringLiteral("%1g").arg(100 + i % 900), units[i % 5],
                    QStringLiteral("产地%1").arg(i % 30), jj.toVariant(), lsj.toVariant(),
                    QStringLiteral("sp%1").arg(i), code(1 + i % s.categories, 2) };
            },
            progress, QStringLiteral("商品"), error))
        return false;
    const QString levels[] = { QStringLiteral("普通会员") };
    return bulkInsert(
        QStringLiteral("insert into BM_KH (BM, MC, KH, XB, DH, DZ, JB, JG, ZK, ZJF, "
                       "DXJF, SYJF, LJXF, ZHYE, ZHQK, JP, TSJ, QF, CKBM) values (?, "
                       "?, ?, ?, ?, ?, ?, '原价', 1, 0, 0, 0, 0, 0, 0, ?, 1, 0, ?)"),
        s.members,
        [&](int i) -> QVariantList {
            return { code(i, 6), QStringLiteral("会员%1").arg(i), QStringLiteral("K%1").arg(i),
                i % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                QStringLiteral("人民路%1号").arg(i % 500), levels[0], QStringLiteral("hy"),
                code(1 + i % qMax(1, s.warehouses), 3) };
        },
        progress, QStringLiteral("会员"), error);
}

QVector<QSqlRecord> goodsRows()
{
    QVector<QSqlRecord> rows;
    QSqlQuery q = Db::query(
        QStringLiteral("select BM,MC,TXM,XH,DW,SCCJ,JJ,LSJ,TDZ,TJF from BM_SP order by BM"));
    while (q.next())
        rows << q.record();
    return rows;
}

bool addReceipt(const QVector<QSqlRecord> &goods, const Sizes &s, QRandomGenerator &rng, bool audit,
    QString *id, QString *error)
{
    static const BillDescriptor descriptor = PurchaseReceipt::descriptor();
    BillModel bill(descriptor);
    const QString number = NextBillNumber(QStringLiteral("RKD"), error);
    if (number.isEmpty())
        return false;
    bill.load(number);
    const int supplier = 1 + int(rng.bounded(s.suppliers));
    const int warehouse = 1 + int(rng.bounded(qMax(1, s.warehouses)));
    bill.setHeader(QStringLiteral("GHSBM"), code(supplier, 3));
    bill.setHeader(QStringLiteral("GHSMC"),
        supplier == 1 ? QStringLiteral("通用供货商")
                      : QStringLiteral("供货商%1有限公司").arg(supplier));
    bill.setHeader(QStringLiteral("CKBM"), code(warehouse, 3));
    bill.setHeader(QStringLiteral("CKMC"), QStringLiteral("仓库%1").arg(warehouse));
    bill.setHeader(QStringLiteral("JBR"), currentSession->CurrentUserName);
    bill.setHeader(QStringLiteral("ZDR"), currentSession->CurrentUserName);
    for (int l = 0; l < s.linesPerReceipt; ++l) {
        const int row = bill.appendLine();
        bill.fillLine(
            row, goods.at(int(rng.bounded(goods.size()))), QString::number(1 + rng.bounded(48)));
    }
    // Most receipts are paid in part at once.
    const Decimal total = bill.headerDecimal(QStringLiteral("ZJE"));
    bill.setHeader(QStringLiteral("SF"),
        Money::round(total * Decimal::fromUnits(rng.bounded(11), 1), 2).toVariant());
    bill.recomputeTotals();
    if (!bill.save(error))
        return false;
    if (id)
        *id = number;
    if (audit) {
        const Posting::Result r = bill.post(Posting::Action::Audit);
        if (!r.ok) {
            *error = r.message();
            return false;
        }
        noteAuditedBill(bill);
    }
    return true;
}

bool checkStock(const QList<StockSource> &sources, QStringList *report, QString *error)
{
    QHash<QString, Decimal> expected;
    const auto keyOf = [](const QSqlQuery &q) -> QString {
        return q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
            + q.value(2).toString();
    };
    for (const StockSource &source : sources) {
        // Table names come from the caller's fixed list, never from input.
        QSqlQuery want = Db::query(
            QStringLiteral("select upper(z.%3), upper(m.SPBM), "
                           "upper(coalesce(nullif(trim(m.SCPH), ''), ' ')), sum(m.%4) from %1 m "
                           "join %2 z on z.ID = m.ID where z.SH = 'T' and m.SPBM <> '' group by "
                           "upper(z.%3), upper(m.SPBM), upper(coalesce(nullif(trim(m.SCPH), ''), "
                           "' '))")
                .arg(source.linesTable, source.headerTable, source.warehouseColumn,
                    source.quantityColumn));
        if (!want.isActive()) {
            *error = want.lastError().text();
            return false;
        }
        while (want.next())
            expected[keyOf(want)] += Decimal::fromVariant(want.value(3)) * source.sign;
    }
    QSqlQuery have = Db::query(
        QStringLiteral("select upper(CKBM), upper(SPBM), upper(SCPH), KCSL from KC_KCDTB"));
    while (have.next()) {
        const QString key = keyOf(have);
        const Decimal want = Money::round(expected.take(key), 2);
        const Decimal q = Decimal::fromVariant(have.value(3));
        if (q.toString(2) != want.toString(2))
            *report << QStringLiteral("%1: KCSL %2, bills %3")
                           .arg(key, q.toString(2), want.toString(2));
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!it.value().isZero())
            *report << QStringLiteral("%1: no stock row").arg(it.key());
    }
    return report->isEmpty();
}

} // namespace YearOfShop
