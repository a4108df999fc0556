// Saving and auditing a 20-line purchase receipt, side by side with the bare SQL each must run:
//
//   BM_BareAudit / BM_Audit   an audit and its un-audit (two postings per iteration): the
//                             engine against the same statements prepared once, each posting
//                             one transaction with its commit. x_bare_sql is the ratio (<= 2).
//   BM_SingleRowCommit        one row updated and committed: the database's commit rate.
//                             BM_Audit's of_commit_rate = postings/s over commits/s (>= 0.3).
//   BM_BareSave / BM_Save     saving the bill (header, 20 lines replaced) against its bare SQL.
//
// Rates count wall-clock time (a server's work is not this process's CPU time). With
// POSTING_BENCH_YEAR naming the database yearofshop wrote (a file or a postgresql:// URL), the
// same benchmarks run again there on a new receipt (left unaudited in it), and the audit's
// x_bare_sql of the small and of the year database are printed side by side.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELNO_BUILD_BENCH=ON
//   cmake --build build-bench --target posting_bench
//   build-bench/bench/posting_bench                       # SQLite in a temporary folder
//   BRELNO_BENCH_PG=postgresql://user:pw@host:port/newdb build-bench/bench/posting_bench

#include "apppaths.h"
#include "billmodel.h"
#include "clock.h"
#include "database.h"
#include "posting.h"
#include "purchasereceiptrules.h"
#include "session.h"
#include "yearofshop_data.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

QString g_receipt; // a saved, unaudited 20-line receipt
double g_bareAuditNs = 0;
double g_commitNs = 0;
double g_bareSaveNs = 0;
double g_auditRatio = 0;
double g_auditCommitShare = 0;
QString g_label = QStringLiteral("small database");

bool begin(QSqlDatabase db)
{
    QString error;
    return Db::dialect().beginTransaction(db, &error);
}

// The statements an audit or un-audit runs, prepared once.
struct BareAudit
{
    QSqlQuery claimAudit, claimUnaudit, header, lines, stock, cost, supplier;
    explicit BareAudit(QSqlDatabase db)
        : claimAudit(db)
        , claimUnaudit(db)
        , header(db)
        , lines(db)
        , stock(db)
        , cost(db)
        , supplier(db)
    {
        claimAudit.prepare(
            QStringLiteral("update RKD_ZB set SH = 'T' where ID = ? and (SH = 'F' or SH is null)"));
        claimUnaudit.prepare(QStringLiteral(
            "update RKD_ZB set SH = 'F' where ID = ? and SH is not null and SH <> 'F'"));
        header.prepare(QStringLiteral("select * from RKD_ZB where ID = ?"));
        lines.prepare(QStringLiteral("select * from RKD_MX where ID = ?"));
        stock.prepare(QStringLiteral(
            "update KC_KCDTB set KCSL = round(KCSL + ?, 2), KCJE = round(KCJE + ?, 2), JCSL = "
            "round(JCSL + ?, 2) where CKBM = ? and SPBM = ? and SCPH = ? returning KCSL, KCJE, "
            "JCSL"));
        cost.prepare(QStringLiteral(
            "update KC_KCDTB set CBJJ = ? where CKBM = ? and SPBM = ? and SCPH = ?"));
        supplier.prepare(QStringLiteral(
            "update BM_GHS set LJJE = round(LJJE + ?, 2), ZHQK = round(ZHQK + ?, 2) where BM = ?"));
    }

    bool run(const QString &id, int sign)
    {
        QSqlDatabase db = Db::main();
        if (!begin(db))
            return false;
        QSqlQuery &claim = sign > 0 ? claimAudit : claimUnaudit;
        claim.bindValue(0, id);
        claim.exec();
        header.bindValue(0, id);
        header.exec();
        header.next();
        const QString warehouse = header.value(QStringLiteral("CKBM")).toString();
        const double total = header.value(QStringLiteral("ZJE")).toDouble();
        const QString party = header.value(QStringLiteral("GHSBM")).toString();
        header.finish();
        lines.bindValue(0, id);
        lines.exec();
        while (lines.next()) {
            const QVariant goods = lines.value(QStringLiteral("SPBM"));
            stock.bindValue(0, sign * lines.value(QStringLiteral("SL")).toDouble());
            stock.bindValue(1, sign * lines.value(QStringLiteral("JE")).toDouble());
            stock.bindValue(2, 0.0);
            stock.bindValue(3, warehouse);
            stock.bindValue(4, goods);
            stock.bindValue(5, QStringLiteral(" "));
            stock.exec();
            stock.next();
            const double qty = stock.value(0).toDouble();
            const double amount = stock.value(1).toDouble();
            stock.finish();
            if (qty > 0) {
                cost.bindValue(0, amount / qty);
                cost.bindValue(1, warehouse);
                cost.bindValue(2, goods);
                cost.bindValue(3, QStringLiteral(" "));
                cost.exec();
            }
        }
        lines.finish();
        supplier.bindValue(0, sign * total);
        supplier.bindValue(1, sign * total);
        supplier.bindValue(2, party);
        supplier.exec();
        return db.commit();
    }
};

void BM_BareAudit(benchmark::State &state)
{
    BareAudit bare(Db::main());
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        if (!bare.run(g_receipt, 1) || !bare.run(g_receipt, -1))
            state.SkipWithError("bare audit failed");
        ++n;
    }
    g_bareAuditNs = double(t.nsecsElapsed()) / double(n) / 2;
    state.counters["postings_per_s"]
        = benchmark::Counter(double(n) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareAudit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_SingleRowCommit(benchmark::State &state)
{
    QSqlQuery q(Db::main());
    q.prepare(QStringLiteral("update BM_GHS set LJJE = round(LJJE + ?, 2) where BM = '001'"));
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        begin(Db::main());
        q.bindValue(0, 1.0);
        q.exec();
        Db::main().commit();
        ++n;
    }
    g_commitNs = double(t.nsecsElapsed()) / double(n);
    state.counters["commits_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SingleRowCommit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_Audit(benchmark::State &state)
{
    const Posting::PostingRule rule = PurchaseReceipt::postingRule();
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        if (!Posting::post(rule, g_receipt, Posting::Action::Audit).ok
            || !Posting::post(rule, g_receipt, Posting::Action::Unaudit).ok)
            state.SkipWithError("audit failed");
        ++n;
    }
    const double perPosting = double(t.nsecsElapsed()) / double(n) / 2;
    state.counters["postings_per_s"]
        = benchmark::Counter(double(n) * 2, benchmark::Counter::kIsRate);
    if (g_bareAuditNs > 0)
        state.counters["x_bare_sql"] = g_auditRatio = perPosting / g_bareAuditNs;
    if (g_commitNs > 0)
        state.counters["of_commit_rate"] = g_auditCommitShare = g_commitNs / perPosting;
    state.SetLabel(g_label.toStdString());
}
BENCHMARK(BM_Audit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The save's statements: header updated, lines replaced, one transaction.
void BM_BareSave(benchmark::State &state)
{
    QSqlDatabase db = Db::main();
    QList<QVariantList> rows;
    QStringList columns;
    {
        QSqlQuery l = Db::query(QStringLiteral("select * from RKD_MX where ID = ?"), { g_receipt });
        const QSqlRecord rec = l.record();
        for (int c = 0; c < rec.count(); ++c)
            columns << rec.fieldName(c);
        while (l.next()) {
            QVariantList r;
            for (int c = 0; c < rec.count(); ++c)
                r << l.value(c);
            rows << r;
        }
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery header(db), del(db), ins(db);
    header.prepare(
        QStringLiteral("update RKD_ZB set RQ = ?, GHSBM = ?, GHSMC = ?, JBR = ?, ZDR = "
                       "?, ZSL = ?, ZJE = ?, SF = ?, QK = ?, BZ = ?, CKBM = ?, CKMC = ?, "
                       "HK = ? where ID = ? and (SH = 'F' or SH is null)"));
    del.prepare(QStringLiteral("delete from RKD_MX where ID = ?"));
    ins.prepare(QStringLiteral("insert into RKD_MX (%1) values (%2)")
                    .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        begin(db);
        const QVariantList hv { QStringLiteral("2026-12-01"), QStringLiteral("001"),
            QStringLiteral("通用供货商"), QStringLiteral("系统管理员"),
            QStringLiteral("系统管理员"), 100.0, 200.0, 0.0, 200.0, QString(),
            QStringLiteral("001"), QStringLiteral("总仓库"), 0.0, g_receipt };
        for (int i = 0; i < hv.size(); ++i)
            header.bindValue(i, hv.at(i));
        header.exec();
        del.bindValue(0, g_receipt);
        del.exec();
        for (const QVariantList &r : rows) {
            for (int c = 0; c < r.size(); ++c)
                ins.bindValue(c, r.at(c));
            if (!ins.exec())
                state.SkipWithError(qPrintable(ins.lastError().text()));
        }
        db.commit();
        ++n;
    }
    g_bareSaveNs = double(t.nsecsElapsed()) / double(n);
}
BENCHMARK(BM_BareSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_Save(benchmark::State &state)
{
    BillModel bill(PurchaseReceipt::descriptor());
    bill.load(g_receipt);
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    QString error;
    for (auto _ : state) {
        bill.setModified(true);
        if (!bill.save(&error))
            state.SkipWithError(qPrintable(error));
        ++n;
    }
    if (g_bareSaveNs > 0)
        state.counters["x_bare_sql"] = (double(t.nsecsElapsed()) / double(n)) / g_bareSaveNs;
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A saved, unaudited 20-line receipt on the open database, its stock rows in place.
bool prepareReceipt(int earlierReceipts, YearOfShop::Sizes sizes, QString *error)
{
    QRandomGenerator rng(7);
    const QVector<QSqlRecord> goods = YearOfShop::goodsRows();
    // Stock rows exist for the goods, as in a shop that has traded a while.
    for (int i = 0; i < earlierReceipts; ++i) {
        if (!YearOfShop::addReceipt(goods, sizes, rng, true, nullptr, error))
            return false;
    }
    // The measured receipt posts only to rows that exist (the steady state).
    sizes.linesPerReceipt = 20;
    if (!YearOfShop::addReceipt(goods, sizes, rng, false, &g_receipt, error))
        return false;
    // Make sure the bare path's rows exist too.
    for (const Posting::Action action : { Posting::Action::Audit, Posting::Action::Unaudit }) {
        const Posting::Result r = Posting::post(PurchaseReceipt::postingRule(), g_receipt, action);
        if (!r.ok) {
            *error = QStringLiteral("first audit of %1 failed: %2").arg(g_receipt, r.error);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    AppPaths::setHome(home.path());
    Session session;
    YearOfShop::logInAdministrator(session);
    QString error;
    YearOfShop::Sizes sizes;
    sizes.goods = 2000;
    sizes.members = 0;
    sizes.suppliers = 10;
    sizes.warehouses = 1;
    if (!YearOfShop::openBenchDatabase(sizes, &error) || !prepareReceipt(20, sizes, &error)) {
        fprintf(stderr, "posting_bench: %s\n", qPrintable(error));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    {
        benchmark::ConsoleReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    const double smallRatio = g_auditRatio;
    const double smallShare = g_auditCommitShare;

    const QString year = qEnvironmentVariable("POSTING_BENCH_YEAR");
    if (!year.isEmpty()) {
        Db::close();
        // Its bills run to the year's end: the new receipt is dated after them.
        Clock::setNow(QDateTime(QDate(2027, 6, 1), QTime(12, 0)));
        if (!Db::open(DbTarget::parse(year), &error) || !prepareReceipt(0, sizes, &error)) {
            fprintf(stderr, "posting_bench: %s: %s\n", qPrintable(year), qPrintable(error));
            return 1;
        }
        g_label = QStringLiteral("year database");
        g_auditRatio = 0;
        benchmark::ConsoleReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printf("audit of a 20-line receipt against its bare SQL (x_bare_sql): small database "
               "%.2f, year database %.2f; of the one-row commit rate: %.3f, %.3f\n",
            smallRatio, g_auditRatio, smallShare, g_auditCommitShare);
    }
    benchmark::Shutdown();
    Db::close();
    return 0;
}
