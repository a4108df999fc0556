// Saving and auditing a 20-line purchase receipt, side by side with the bare SQL each must run:
//
//   BM_BareAudit / BM_Audit   an audit and its un-audit (two postings per iteration): the
//                             engine against the statements hand-written code would run,
//                             prepared once, each posting one transaction with its commit; on
//                             the server in the engine's two round trips (the begin, claim and
//                             lines; then all stock rows in one statement, the supplier and the
//                             commit), locally row by row (round_trips: the bare's per posting).
//                             x_bare_sql is the ratio (<= 2).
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
#include "baresql.h"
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

#include <cmath>
#include <memory>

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

// What an audit of a purchase receipt reads and writes, as hand-written code would have it: the
// claim hands back the header's warehouse, supplier, total and payment; the lines come summed
// per stock row in key order (the order rows are locked in on every PC); the stock rows move
// relative to what they hold and take their average cost; the supplier's account moves by the
// total and the open amount.
QString claimStatement(int sign)
{
    return sign > 0
        ? QStringLiteral("update RKD_ZB set SH = 'T' where ID = ? and (SH = 'F' or SH is null) "
                         "returning CKBM, GHSBM, ZJE, SF")
        : QStringLiteral("update RKD_ZB set SH = 'F' where ID = ? and SH is not null and SH <> "
                         "'F' returning CKBM, GHSBM, ZJE, SF");
}
const QString linesStatement = QStringLiteral(
    "select SPBM, coalesce(nullif(trim(SCPH), ''), ' ') as SCPH, max(YXQZ), sum(SL), sum(JE) "
    "from RKD_MX where ID = ? and SPBM <> '' group by SPBM, coalesce(nullif(trim(SCPH), ''), "
    "' ') order by SPBM, SCPH");
const QString supplierStatement = QStringLiteral(
    "update BM_GHS set LJJE = round(LJJE + ?, 2), ZHQK = round(ZHQK + ?, 2) where BM = ?");

// The supplier's deltas: the total, and what is left open of it (the total less the payment,
// never below zero).
QVariantList supplierValues(int sign, const QVariant &total, const QVariant &paid,
    const QVariant &supplier)
{
    const Decimal all = Decimal::fromVariant(total);
    Decimal open = paid.isNull() ? all : all - Decimal::fromVariant(paid);
    if (open.isNegative())
        open = Decimal();
    return { (sign > 0 ? all : -all).toString(), (sign > 0 ? open : -open).toString(), supplier };
}

// Locally a statement costs no round trip: each stock row moves by its own update, which
// returns the row for its average cost. Statements prepared once; one transaction a posting.
struct LocalAudit
{
    QSqlQuery claimAudit, claimUnaudit, lines, stock, cost, supplier;
    explicit LocalAudit(QSqlDatabase db)
        : claimAudit(db)
        , claimUnaudit(db)
        , lines(db)
        , stock(db)
        , cost(db)
        , supplier(db)
    {
        claimAudit.prepare(claimStatement(1));
        claimUnaudit.prepare(claimStatement(-1));
        lines.prepare(linesStatement);
        stock.prepare(QStringLiteral(
            "update KC_KCDTB set KCSL = round(KCSL + ?, 2), KCJE = round(KCJE + ?, 2) where "
            "CKBM = ? and SPBM = ? and SCPH = ? returning KCSL, KCJE"));
        cost.prepare(QStringLiteral(
            "update KC_KCDTB set CBJJ = ? where CKBM = ? and SPBM = ? and SCPH = ?"));
        supplier.prepare(supplierStatement);
    }

    bool run(const QString &id, int sign)
    {
        QSqlDatabase db = Db::main();
        if (!begin(db))
            return false;
        QSqlQuery &claim = sign > 0 ? claimAudit : claimUnaudit;
        claim.bindValue(0, id);
        if (!claim.exec() || !claim.next()) {
            db.rollback();
            return false;
        }
        const QString warehouse = claim.value(0).toString();
        const QVariantList account
            = supplierValues(sign, claim.value(2), claim.value(3), claim.value(1));
        claim.finish();
        lines.bindValue(0, id);
        lines.exec();
        bool moved = true;
        while (moved && lines.next()) {
            const QVariant goods = lines.value(0);
            const QVariant batch = lines.value(1);
            stock.bindValue(0, sign * lines.value(3).toDouble());
            stock.bindValue(1, sign * lines.value(4).toDouble());
            stock.bindValue(2, warehouse);
            stock.bindValue(3, goods);
            stock.bindValue(4, batch);
            moved = stock.exec() && stock.next();
            const double qty = moved ? stock.value(0).toDouble() : 0;
            const double amount = moved ? stock.value(1).toDouble() : 0;
            stock.finish();
            if (qty > 0) {
                cost.bindValue(0, std::round(amount / qty * 100) / 100);
                cost.bindValue(1, warehouse);
                cost.bindValue(2, goods);
                cost.bindValue(3, batch);
                moved = cost.exec();
            }
        }
        lines.finish();
        for (int i = 0; i < account.size(); ++i)
            supplier.bindValue(i, account.at(i));
        if (!moved || !supplier.exec()) {
            db.rollback();
            return false;
        }
        return db.commit();
    }
};

// A text[] value: {"a","b"}.
QString textArray(const QStringList &items)
{
    QStringList quoted;
    for (QString item : items) {
        item.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        item.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + item + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// A number's text negated.
QString negated(const QString &number)
{
    return number.startsWith(QLatin1Char('-')) ? number.mid(1) : QLatin1Char('-') + number;
}

// On the server in two round trips, the statements kept prepared: the begin, the claim and the
// lines; then every stock row in one statement (each created when missing and locked in key
// order), the supplier's account and the commit.
struct ServerAudit
{
    pg_conn *conn;
    Bare::Pipeline pipeline;
    bool ready = false;
    explicit ServerAudit(pg_conn *c)
        : conn(c)
        , pipeline(c)
    {
        ready = Bare::Pipeline::prepare(c, "bare_claim_audit", claimStatement(1))
            && Bare::Pipeline::prepare(c, "bare_claim_unaudit", claimStatement(-1))
            && Bare::Pipeline::prepare(c, "bare_lines", linesStatement)
            && Bare::Pipeline::prepare(c, "bare_stock",
                QStringLiteral(
                    "insert into KC_KCDTB as k (CKBM, SPBM, SCPH, KCSL, KCJE, JCSL, CBJJ, YXQZ) "
                    "select ?, m.spbm, m.scph, m.dq, m.da, 0, case when m.dq > 0 then "
                    "round(m.da / m.dq, 2) else 0 end, m.yxqz from unnest(cast(? as text[]), "
                    "cast(? as text[]), cast(? as numeric[]), cast(? as numeric[]), cast(? as "
                    "date[])) with ordinality as m(spbm, scph, dq, da, yxqz, n) order by m.n "
                    "on conflict (CKBM, SPBM, SCPH) do update set KCSL = k.KCSL + "
                    "excluded.KCSL, KCJE = k.KCJE + excluded.KCJE, CBJJ = case when k.KCSL + "
                    "excluded.KCSL > 0 then round((k.KCJE + excluded.KCJE) / (k.KCSL + "
                    "excluded.KCSL), 2) else k.CBJJ end, YXQZ = coalesce(excluded.YXQZ, "
                    "k.YXQZ)"))
            && Bare::Pipeline::prepare(c, "bare_supplier", supplierStatement);
    }

    // The statements are dropped again: a benchmark may be set up more than once.
    ~ServerAudit()
    {
        for (const char *name :
            { "bare_claim_audit", "bare_claim_unaudit", "bare_lines", "bare_stock", "bare_supplier" }) {
            if (PGresult *r = PQexec(conn, QByteArray(QByteArray("deallocate ") + name).constData()))
                PQclear(r);
        }
    }
    ServerAudit(const ServerAudit &) = delete;
    ServerAudit &operator=(const ServerAudit &) = delete;

    bool fail()
    {
        if (PGresult *r = Bare::exec(conn, QStringLiteral("rollback")))
            PQclear(r);
        return false;
    }

    bool run(const QString &id, int sign)
    {
        pipeline.addText("begin");
        pipeline.add(sign > 0 ? "bare_claim_audit" : "bare_claim_unaudit", { id });
        pipeline.add("bare_lines", { id });
        if (!pipeline.run())
            return fail();
        const PGresult *header = pipeline.result(1);
        if (PQntuples(header) != 1)
            return fail();
        auto text = [](const PGresult *r, int row, int column) -> QVariant {
            if (PQgetisnull(r, row, column))
                return {};
            return QString::fromUtf8(PQgetvalue(r, row, column));
        };
        const QVariant warehouse = text(header, 0, 0);
        const QVariantList account
            = supplierValues(sign, text(header, 0, 2), text(header, 0, 3), text(header, 0, 1));
        const PGresult *lines = pipeline.result(2);
        QStringList goods, batches, quantities, amounts, expiries;
        for (int row = 0; row < PQntuples(lines); ++row) {
            goods << text(lines, row, 0).toString();
            batches << text(lines, row, 1).toString();
            const QVariant expiry = text(lines, row, 2);
            expiries << (expiry.isNull() || batches.last() == QLatin1String(" ")
                    ? QStringLiteral("NULL")
                    : expiry.toString());
            const QString qty = text(lines, row, 3).toString();
            const QString amount = text(lines, row, 4).toString();
            quantities << (sign > 0 ? qty : negated(qty));
            amounts << (sign > 0 ? amount : negated(amount));
        }
        auto plain = [](const QStringList &items) -> QString {
            return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
        };
        pipeline.add("bare_stock",
            { warehouse, textArray(goods), textArray(batches), plain(quantities), plain(amounts),
                plain(expiries) });
        pipeline.add("bare_supplier", account);
        pipeline.addText("commit");
        return (pipeline.run() && qstrcmp(PQcmdStatus(pipeline.result(2)), "COMMIT") == 0)
            || fail();
    }
};

// An audit or un-audit of `id` on the open database by the bare statements above.
class BareAudit
{
public:
    BareAudit()
    {
        if (pg_conn *c = Bare::server())
            m_server = std::make_unique<ServerAudit>(c);
        else
            m_local = std::make_unique<LocalAudit>(Db::main());
    }
    bool isReady() const { return m_local || m_server->ready; }
    bool run(const QString &id, int sign)
    {
        return m_local ? m_local->run(id, sign) : m_server->run(id, sign);
    }

private:
    std::unique_ptr<LocalAudit> m_local;
    std::unique_ptr<ServerAudit> m_server;
};

void BM_BareAudit(benchmark::State &state)
{
    BareAudit bare;
    if (!bare.isReady()) {
        state.SkipWithError("the bare statements could not be prepared");
        return;
    }
    const qint64 tripsBefore = Bare::g_roundTrips;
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
    state.counters["round_trips"] = double(Bare::g_roundTrips - tripsBefore) / double(n) / 2;
    state.SetLabel(Bare::server() ? "server: begin, claim, lines | stock rows, supplier, commit"
                                  : "claim, lines, each stock row and its cost, supplier, commit");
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
