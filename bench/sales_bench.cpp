// The till's two hot paths at 200,000 goods, side by side with the bare SQL each must run:
//
//   BM_BareScanSelect / BM_ScanToShownLine
//       a barcode typed into the sales bill's entry box until its line is shown, against the
//       indexed select of that goods row and its stock row. x_bare_select is the ratio (<= 3).
//   BM_BareCheckout / BM_Checkout
//       a 20-line sale's checkout: the save (header, lines) and the audit (claim, stock rows,
//       last purchase date, member account), each one transaction with its commit, against the
//       same statements prepared once. x_bare_sql is the ratio (<= 2).
//
//   cmake --build build-bench --target sales_bench
//   build-bench/bench/sales_bench                       # SQLite in a temporary folder
//   BRELNO_BENCH_PG=postgresql://user:pw@host:port/newdb build-bench/bench/sales_bench

#include "apppaths.h"
#include "benchsupport.h"
#include "billmodel.h"
#include "billno.h"
#include "database.h"
#include "posting.h"
#include "salesbillwindow.h"
#include "salesrules.h"
#include "session.h"
#include "yearofshop_sales.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Filled in main with the barcode of every goods row that has a stock row in warehouse 001 with
// batch ' '. The benchmarks walk it with n modulo its size, so with 1000 barcodes the iteration
// numbered 1003 uses barcode 3.
QStringList g_barcodes; // goods that have a stock row in warehouse 001
// Sale goods records whose code (column 0) is among the stocked codes found in main. makeSale and
// BM_Checkout pick from it at random and read BM, LSJ and JJ.
QVector<QSqlRecord> g_goods;
YearOfShop::Sizes g_sizes;
// Written by BM_BareScanSelect and read by BM_ScanToShownLine, which is registered after it and so
// runs after it. If the bare benchmark did not run, the value stays 0 and the ratio counter is
// left out.
double g_bareScanNs = 0;
double g_bareCheckoutNs = 0;

// The dialect's error text is dropped, so callers only learn that no transaction was opened.
bool begin(QSqlDatabase db)
{
    QString error;
    return Db::dialect().beginTransaction(db, &error);
}

void BM_BareScanSelect(benchmark::State &state)
{
    // Both statements are prepared once, outside the loop, so each iteration pays only for
    // binding, executing and fetching, as the header's bare case intends.
    QSqlQuery goods(Db::main()), stock(Db::main());
    goods.prepare(QStringLiteral("select BM, MC, XH, TXM, DW, JJ, SCCJ, LSJ, SJ1, SJ2, SJ3, SJ4, "
                                 "SJ5, TDZ, TJF, JFGZ from BM_SP where TXM = ?"));
    stock.prepare(QStringLiteral("select SCPH, YXQZ, KCSL, CBJJ from KC_KCDTB where CKBM = ? and "
                                 "SPBM = ?"));
    // Nothing in this loop is paused, so one timer spans the whole loop and is divided by the
    // iteration count.
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        goods.bindValue(0, g_barcodes.at(int(n % g_barcodes.size())));
        goods.exec();
        if (!goods.next())
            state.SkipWithError("goods not found");
        const QVariant code = goods.value(0);
        // finish() releases the result set before the next exec of the same prepared statement.
        goods.finish();
        stock.bindValue(0, QStringLiteral("001"));
        stock.bindValue(1, code);
        stock.exec();
        stock.next();
        // DoNotOptimize keeps the read of KCSL (column 2) from being optimised away.
        benchmark::DoNotOptimize(stock.value(2));
        stock.finish();
        ++n;
    }
    g_bareScanNs = double(t.nsecsElapsed()) / double(n);
}
BENCHMARK(BM_BareScanSelect)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ScanToShownLine(benchmark::State &state)
{
    SalesBillWindow w;
    w.newBill();
    w.show();
    auto *entry = w.findChild<QLineEdit *>(QStringLiteral("TXMXZ"));
    // The timer is restarted each iteration and only the scan and event processing are added to
    // measured. The bill reset is left out of this ratio as well as out of the framework's time.
    QElapsedTimer t;
    qint64 n = 0;
    qint64 measured = 0;
    for (auto _ : state) {
        // A till's bill: a new one after twenty scans.
        if (w.bill()->lineCount() >= 20) {
            state.PauseTiming();
            w.bill()->setModified(false);
            w.newBill();
            state.ResumeTiming();
        }
        t.start();
        entry->setText(g_barcodes.at(int(n % g_barcodes.size())));
        w.quickEntry();
        // When SALES_BENCH_NOPAINT is set, pending events are not processed, so painting the new
        // line falls outside the measured time.
        if (qEnvironmentVariableIsEmpty("SALES_BENCH_NOPAINT"))
            QCoreApplication::processEvents();
        measured += t.nsecsElapsed();
        ++n;
    }
    if (w.bill()->lineCount() == 0)
        state.SkipWithError("no line was added");
    w.bill()->setModified(false);
    // For example, 300 µs per scan against a bare select of 100 µs gives x_bare_select = 3.0.
    if (g_bareScanNs > 0)
        state.counters["x_bare_select"] = (double(measured) / double(n)) / g_bareScanNs;
}
// The look-up alone, as the scan runs it.
void BM_FindScannedGoods(benchmark::State &state)
{
    qint64 n = 0;
    for (auto _ : state) {
        // Exact match in warehouse 001, the same look-up and arguments that quickEntry's scan is
        // meant to time on its own.
        const auto rows = Sales::findSaleGoods(g_barcodes.at(int(n % g_barcodes.size())),
            QStringLiteral("001"), false, nullptr, Sales::GoodsMatch::Exact);
        if (rows.isEmpty())
            state.SkipWithError("not found");
        ++n;
    }
}
// Registered between the bare select and the scan, so it runs between them and leaves g_bareScanNs
// untouched.
BENCHMARK(BM_FindScannedGoods)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

BENCHMARK(BM_ScanToShownLine)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A sale of 20 lines in memory, as the window holds it when the cashier presses the checkout.
struct Sale
{
    // makeSale leaves the id empty. BM_BareCheckout sets it before run.
    QString id;
    // A six-digit code from 1 to g_sizes.members. For example, a draw of 41 gives "000042".
    QString customer;
    QList<QSqlRecord> lines; // SPBM, SL, DJ, JE, JJ
    // The sum of qty × price over the lines. The bare header binds it as ZJE, SS and SK.
    Decimal total;
};

Sale makeSale(QRandomGenerator &rng)
{
    Sale s;
    s.customer
        = QStringLiteral("%1").arg(1 + int(rng.bounded(g_sizes.members)), 6, 10, QLatin1Char('0'));
    for (int l = 0; l < 20; ++l) {
        const QSqlRecord &g = g_goods.at(int(rng.bounded(g_goods.size())));
        QSqlRecord r;
        // The fields are appended in this fixed order because setValue writes by index and
        // BareCheckout::run binds l.value(0..4) into the line insert's SPBM, SL, DJ, JE, JJ
        // placeholders.
        for (const char *f : { "SPBM", "SL", "DJ", "JE", "JJ" })
            r.append(QSqlField(QString::fromLatin1(f)));
        // The quantity runs from 1 to 5 and the price is the goods' LSJ. For example, 3 × 12.50
        // sets JE to 37.50 and adds 37.50 to total.
        const Decimal qty = Decimal(1 + int(rng.bounded(5)));
        const Decimal price = Decimal::fromVariant(g.value(QStringLiteral("LSJ")));
        r.setValue(0, g.value(QStringLiteral("BM")));
        r.setValue(1, qty.toVariant());
        r.setValue(2, price.toVariant());
        r.setValue(3, (qty * price).toVariant());
        r.setValue(4, g.value(QStringLiteral("JJ")));
        s.total += qty * price;
        s.lines << r;
    }
    return s;
}

// The statements a checkout runs, prepared once: the save's transaction, then the audit's.
struct BareCheckout
{
    // Every statement is bound to the connection given here, while run takes its transactions on
    // Db::main(). The two must be the same connection, as BM_BareCheckout passes Db::main().
    QSqlQuery header, delLines, line, claim, readHeader, readLines, stock, cost, lastDate, member,
        memberRead;
    explicit BareCheckout(QSqlDatabase db)
        : header(db)
        , delLines(db)
        , line(db)
        , claim(db)
        , readHeader(db)
        , readLines(db)
        , stock(db)
        , cost(db)
        , lastDate(db)
        , member(db)
        , memberRead(db)
    {
        // Only seven values vary. In the order addBindValue supplies them, they are ID, RQ, KHBM,
        // ZJE, SS, SK and JF. Every other column is a literal. SH starts as 'F' so that the
        // audit's claim matches.
        header.prepare(QStringLiteral("insert into XSD_ZB (ID, RQ, SJ, KHBM, KHMC, JBR, ZDR, ZSL, "
                                      "ZJE, SS, SS_CZ, SS_SK, SS_DJQ, ZL, SK, QK, HK, ZML, JF, SH, "
                                      "CKBM, CKMC, MS) values (?, ?, '09:00', ?, 'x', 'x', 'x', "
                                      "20, ?, ?, 0, 0, 0, 0, ?, 0, 0, 0, ?, 'F', '001', 'x', 1)"));
        // Each id is fresh, so this delete removes no rows, but its cost is still counted in the
        // save.
        delLines.prepare(QStringLiteral("delete from XSD_MX where ID = ?"));
        line.prepare(QStringLiteral("insert into XSD_MX (ID, DJXH, SPBM, SCPH, SL, ZK, DJ, JE, JJ, "
                                    "ML, MXJF) values (?, ?, ?, ' ', ?, 1, ?, ?, ?, 0, 0)"));
        // Matches only an unaudited header (SH 'F' or null). A second claim of the same bill
        // changes no row.
        claim.prepare(
            QStringLiteral("update XSD_ZB set SH = 'T' where ID = ? and (SH = 'F' or SH is null)"));
        readHeader.prepare(QStringLiteral("select * from XSD_ZB where ID = ?"));
        readLines.prepare(QStringLiteral("select * from XSD_MX where ID = ?"));
        // RETURNING hands back the new KCSL and KCJE in the same round trip. run reads them with
        // next() before computing the cost price.
        stock.prepare(QStringLiteral(
            "update KC_KCDTB set KCSL = round(KCSL + ?, 2), KCJE = round(KCJE + ?, 2), JCSL = "
            "round(JCSL + ?, 2) where CKBM = ? and SPBM = ? and SCPH = ? returning KCSL, KCJE"));
        cost.prepare(QStringLiteral(
            "update KC_KCDTB set CBJJ = ? where CKBM = ? and SPBM = ? and SCPH = ?"));
        lastDate.prepare(QStringLiteral("update BM_KH set ZJRQ = ? where BM = ?"));
        // The right-hand expressions of an UPDATE read the row's old values. SYJF is therefore the
        // old ZJF plus the points minus DXJF, which equals the new ZJF minus DXJF.
        member.prepare(QStringLiteral(
            "update BM_KH set LJXF = round(LJXF + ?, 2), ZJF = round(ZJF + ?, 2), ZHQK = "
            "round(ZHQK + ?, 2), ZHYE = round(ZHYE + ?, 2), SYJF = round(ZJF + ? - DXJF, 2) "
            "where BM = ?"));
        memberRead.prepare(QStringLiteral("select ZJF, TSJ from BM_KH where BM = ?"));
    }

    // Two transactions, each committed in turn: the save (header, delete, lines), then the audit.
    // Only the failure of the header or a line insert, of begin, or of a commit returns false. The
    // results of the other statements are not checked.
    bool run(const Sale &s)
    {
        QSqlDatabase db = Db::main();
        const QVariant date = Db::dialect().dateValue(QDate(2026, 12, 14));
        if (!begin(db))
            return false;
        // addBindValue is positional, so this list must keep the order of the header insert's
        // placeholders.
        for (const QVariant &v : { QVariant(s.id), date, QVariant(s.customer), s.total.toVariant(),
                 s.total.toVariant(), s.total.toVariant(), s.total.integerPart().toVariant() })
            header.addBindValue(v);
        if (!header.exec())
            return false;
        delLines.bindValue(0, s.id);
        delLines.exec();
        int n = 0;
        for (const QSqlRecord &l : s.lines) {
            line.addBindValue(s.id);
            line.addBindValue(++n);
            for (int c = 0; c < 5; ++c)
                line.addBindValue(l.value(c));
            if (!line.exec())
                return false;
        }
        // If the save's commit fails, the short-circuit means the audit transaction is never
        // begun.
        if (!db.commit() || !begin(db))
            return false;
        claim.bindValue(0, s.id);
        claim.exec();
        readHeader.bindValue(0, s.id);
        readHeader.exec();
        readHeader.next();
        readHeader.finish();
        readLines.bindValue(0, s.id);
        readLines.exec();
        // The lines are read back from the table, not from the Sale. Each line lowers the stock by
        // its quantity and the stock amount by quantity × JJ, and leaves JCSL unchanged. For
        // example, qty 2 with JJ 9.75 gives KCSL −2 and KCJE −19.50.
        while (readLines.next()) {
            const QVariant goods = readLines.value(QStringLiteral("SPBM"));
            const double qty = readLines.value(QStringLiteral("SL")).toDouble();
            stock.bindValue(0, -qty);
            stock.bindValue(1, -qty * readLines.value(QStringLiteral("JJ")).toDouble());
            stock.bindValue(2, 0.0);
            stock.bindValue(3, QStringLiteral("001"));
            stock.bindValue(4, goods);
            // Batch ' ' matches the stock rows from which main chose the goods.
            stock.bindValue(5, QStringLiteral(" "));
            stock.exec();
            stock.next();
            const double left = stock.value(0).toDouble();
            const double amount = stock.value(1).toDouble();
            stock.finish();
            // Positive stock guards the division. For example, KCJE 195 with KCSL 20 sets CBJJ to
            // 9.75.
            if (left > 0) {
                cost.bindValue(0, amount / left);
                cost.bindValue(1, QStringLiteral("001"));
                cost.bindValue(2, goods);
                cost.bindValue(3, QStringLiteral(" "));
                cost.exec();
            }
        }
        readLines.finish();
        lastDate.bindValue(0, date);
        lastDate.bindValue(1, s.customer);
        lastDate.exec();
        // Points are the integer part of the total, one per unit spent, as BM_Checkout's context
        // sets. A total of 123.45 gives 123.
        const double points = s.total.integerPart().toDouble();
        for (const QVariant &v : { s.total.toVariant(), QVariant(points), QVariant(0.0),
                 QVariant(0.0), QVariant(points), QVariant(s.customer) })
            member.addBindValue(v);
        member.exec();
        memberRead.bindValue(0, s.customer);
        memberRead.exec();
        memberRead.next();
        memberRead.finish();
        return db.commit();
    }
};

void BM_BareCheckout(benchmark::State &state)
{
    BareCheckout bare(Db::main());
    QRandomGenerator rng(11);
    QElapsedTimer t;
    qint64 measured = 0;
    qint64 n = 0;
    // Static, so the numbers keep rising when the framework calls this function again to reach
    // MinTime. The first id is "BARE00000001".
    static qint64 serial = 0; // bill numbers stay unique over the benchmark's repeated runs
    for (auto _ : state) {
        state.PauseTiming();
        Sale s = makeSale(rng);
        s.id = QStringLiteral("BARE%1").arg(++serial, 8, 10, QLatin1Char('0'));
        state.ResumeTiming();
        t.start();
        if (!bare.run(s)) {
            state.SkipWithError(
                qPrintable(QStringLiteral("bare checkout failed: ") + Db::main().lastError().text()
                    + bare.header.lastError().text() + bare.line.lastError().text()));
            break;
        }
        measured += t.nsecsElapsed();
        ++n;
    }
    // Read by BM_Checkout, which is registered after this benchmark.
    g_bareCheckoutNs = double(measured) / double(n);
}
BENCHMARK(BM_BareCheckout)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Checkout(benchmark::State &state)
{
    const auto context = std::make_shared<Sales::LineContext>();
    context->spendingPerPoint = Decimal(1);
    // spendingPerPoint 1 matches the bare run's one point per unit of the total.
    const BillDescriptor descriptor = Sales::descriptor(context, QStringLiteral("QX-10,14,"));
    QRandomGenerator rng(11);
    QElapsedTimer t;
    qint64 measured = 0;
    qint64 n = 0;
    QString error;
    for (auto _ : state) {
        state.PauseTiming();
        // The bill as the cashier made it: 20 lines in memory, the payment written.
        BillModel bill(descriptor);
        // A fresh bill number each iteration, so every save inserts a new bill.
        bill.load(NextBillNumber(QStringLiteral("XSD")));
        // Only the customer is taken from this sale. The lines come from fillLine with their own
        // random goods and quantities, so the model computes its own total.
        const Sale s = makeSale(rng);
        bill.setHeader(QStringLiteral("KHBM"), s.customer);
        bill.setHeader(QStringLiteral("KHMC"), QStringLiteral("x"));
        bill.setHeader(QStringLiteral("CKBM"), QStringLiteral("001"));
        bill.setHeader(QStringLiteral("MS"), 1);
        for (int l = 0; l < 20; ++l) {
            const int row = bill.appendLine();
            bill.fillLine(row, g_goods.at(int(rng.bounded(g_goods.size()))),
                QString::number(1 + rng.bounded(5)));
        }
        // Paid and received are both set to the model's total ZJE, so the payment exactly covers
        // the bill.
        bill.setHeader(QStringLiteral("SS"), bill.header(QStringLiteral("ZJE")));
        bill.setHeader(QStringLiteral("SK"), bill.header(QStringLiteral("ZJE")));
        state.ResumeTiming();
        t.start();
        // post runs only after a successful save. The message carries only the error text that
        // save fills.
        if (!bill.save(&error) || !bill.post(Posting::Action::Audit).ok) {
            state.SkipWithError(qPrintable(QStringLiteral("checkout failed ") + error));
            break;
        }
        measured += t.nsecsElapsed();
        ++n;
    }
    if (g_bareCheckoutNs > 0)
        state.counters["x_bare_sql"] = (double(measured) / double(n)) / g_bareCheckoutNs;
}
BENCHMARK(BM_Checkout)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessNamed();
    QApplication app(argc, argv);
    // The folder and the database in it are deleted when main returns, unless SALES_BENCH_KEEP is
    // set.
    QTemporaryDir home;
    // SALES_BENCH_KEEP=1 keeps the program folder with its database, to look at afterwards.
    if (!qEnvironmentVariableIsEmpty("SALES_BENCH_KEEP")) {
        home.setAutoRemove(false);
        fprintf(stderr, "sales_bench: program folder %s\n", qPrintable(home.path()));
    }
    // The home folder must be set before the session logs in and the database opens.
    AppPaths::setHome(home.path());
    Session session;
    YearOfShop::logInAdministrator(session);
    QString error;
    // These sizes must be set before openBenchDatabase. makeSale later draws customer codes from
    // members.
    g_sizes.goods = 200000;
    g_sizes.members = 2000;
    g_sizes.suppliers = 10;
    g_sizes.warehouses = 1;
    g_sizes.linesPerReceipt = 50;
    if (!YearOfShop::openBenchDatabase(g_sizes, &error)) {
        fprintf(stderr, "sales_bench: %s\n", qPrintable(error));
        return 1;
    }
    // Stock rows for the goods that are sold, as in a shop that has traded a while.
    QRandomGenerator rng(7);
    const QVector<QSqlRecord> receiptGoods = YearOfShop::goodsRows();
    QVector<QSqlRecord> stocked;
    // 1000 draws with replacement, so there may be fewer distinct goods, and only these get stock.
    for (int i = 0; i < 1000; ++i)
        stocked << receiptGoods.at(int(rng.bounded(receiptGoods.size())));
    for (int i = 0; i < 40; ++i) {
        if (!YearOfShop::addReceipt(stocked, g_sizes, rng, true, nullptr, &error)) {
            fprintf(stderr, "sales_bench: %s\n", qPrintable(error));
            return 1;
        }
    }
    // Statistics, as a shop's database has them (the server's autovacuum gathers them soon
    // after a load; a plan made before would be judged on empty tables).
    if (!Db::exec(QStringLiteral("analyze"))) {
        fprintf(stderr, "sales_bench: analyze failed\n");
        return 1;
    }
    QSqlQuery q = Db::query(QStringLiteral("select S.TXM, S.BM from KC_KCDTB K join BM_SP S on "
                                           "S.BM = K.SPBM where K.CKBM = '001' and K.SCPH = ' '"));
    QSet<QString> codes;
    while (q.next()) {
        g_barcodes << q.value(0).toString();
        codes.insert(q.value(1).toString());
    }
    const QVector<QSqlRecord> all = YearOfShop::saleGoodsRows();
    for (const QSqlRecord &r : all) {
        if (codes.contains(r.value(0).toString()))
            g_goods << r;
    }
    if (g_barcodes.isEmpty() || g_goods.isEmpty()) {
        fprintf(stderr, "sales_bench: no stocked goods\n");
        return 1;
    }
    // Benchmark flags are parsed only after all the data exists, so every benchmark runs on the
    // same database.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Db::close();
    return 0;
}
