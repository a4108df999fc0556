// Confirming a receipt of 20 lines, side by side with the bare SQL it must run:
//
//   BM_BareConfirm / BM_Confirm   a confirm and its cancel (two postings per iteration): the
//                                 engine against the same statements prepared once, each
//                                 posting one transaction with its commit. x_bare_sql is the
//                                 ratio (<= 2).
//
//   cmake --build build-rel --target money_bench
//   build-rel/bench/money_bench                             # SQLite in a temporary folder
//   BRELNO_BENCH_PG=postgresql://user:pw@host:port/newdb build-rel/bench/money_bench

#include "apppaths.h"
#include "database.h"
#include "moneyposting.h"
#include "posting.h"
#include "session.h"
#include "yearofshop_data.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// This is the receipt addBills inserts. Every confirm and cancel in both benchmarks posts this
// same receipt.
const QString receiptId = QStringLiteral("SKD-BENCH");
// Each of the 20 lines pays 25 against a bill owing 50. A confirm therefore settles 500 in all.
constexpr int lineCount = 20;
// BM_BareConfirm sets this as nanoseconds per posting and BM_Confirm reads it. It stays 0, and
// x_bare_sql is left out, when the bare benchmark has not run first.
double g_bareNs = 0;

// The statements a confirm or cancel runs, prepared once: the claim, the bill read back, one
// settlement per line and the customer.
struct BareConfirm
{
    // All seven statements are bound to one connection and prepared once in the constructor.
    // Re-running them only binds and executes.
    QSqlQuery claimConfirm, claimCancel, header, lines, settleConfirm, settleCancel, party;
    explicit BareConfirm(QSqlDatabase db)
        : claimConfirm(db)
        , claimCancel(db)
        , header(db)
        , lines(db)
        , settleConfirm(db)
        , settleCancel(db)
        , party(db)
    {
        // Confirm moves SH from 'F' or null to 'T', and cancel moves any other value back to 'F'.
        // A confirm followed by a cancel therefore leaves the receipt as it started.
        claimConfirm.prepare(
            QStringLiteral("update SKD_ZB set SH = 'T' where ID = ? and (SH = 'F' or SH is null)"));
        claimCancel.prepare(QStringLiteral(
            "update SKD_ZB set SH = 'F' where ID = ? and SH is not null and SH <> 'F'"));
        header.prepare(QStringLiteral("select * from SKD_ZB where ID = ?"));
        lines.prepare(QStringLiteral("select * from SKD_MX where ID = ?"));
        // In confirm, the guard `round(QK, 2) >= ?` stops a bill from being settled below zero.
        // Cancel has no guard and one placeholder fewer, which is why run binds index 4 only when
        // sign > 0.
        settleConfirm.prepare(QStringLiteral(
            "update XSD_ZB set QK = round(QK - ?, 2), HK = round(coalesce(HK, 0) + ?, 2) where "
            "ID = ? and SH = 'T' and KHBM = ? and round(QK, 2) >= ?"));
        settleCancel.prepare(QStringLiteral(
            "update XSD_ZB set QK = round(QK - ?, 2), HK = round(coalesce(HK, 0) + ?, 2) where "
            "ID = ? and SH = 'T' and KHBM = ?"));
        party.prepare(QStringLiteral("update BM_KH set ZHQK = round(coalesce(ZHQK, 0) - ?, 2), "
                                     "ZHYE = round(coalesce(ZHYE, 0) - ?, 2) where BM = ?"));
    }

    // A sign of 1 confirms and -1 cancels, inside one transaction. Cancel binds -25, so for a bill
    // with QK 50 the confirm gives QK 25 and HK 25, and the cancel brings back QK 50 and HK 0. The
    // result is that of the commit.
    bool run(int sign)
    {
        QSqlDatabase db = Db::main();
        QString error;
        if (!Db::dialect().beginTransaction(db, &error))
            return false;
        QSqlQuery &claim = sign > 0 ? claimConfirm : claimCancel;
        claim.bindValue(0, receiptId);
        claim.exec();
        header.bindValue(0, receiptId);
        header.exec();
        header.next();
        const QString customer = header.value(QStringLiteral("KHBM")).toString();
        // Releasing the header's result set lets the same prepared query execute again on the next
        // run. lines is finished for the same reason.
        header.finish();
        lines.bindValue(0, receiptId);
        lines.exec();
        double total = 0;
        QSqlQuery &settle = sign > 0 ? settleConfirm : settleCancel;
        while (lines.next()) {
            const double amount = lines.value(QStringLiteral("BCSK")).toDouble();
            settle.bindValue(0, sign * amount);
            settle.bindValue(1, sign * amount);
            settle.bindValue(2, lines.value(QStringLiteral("DJ_ID")));
            settle.bindValue(3, customer);
            if (sign > 0)
                settle.bindValue(4, amount);
            settle.exec();
            total += amount;
        }
        lines.finish();
        // The customer's ZHQK drops by the sum of the lines on confirm (1000 to 500) and returns
        // on cancel. ZHYE is bound to 0 and stays unchanged.
        party.bindValue(0, sign * total);
        party.bindValue(1, 0.0);
        party.bindValue(2, customer);
        party.exec();
        return db.commit();
    }
};

void BM_BareConfirm(benchmark::State &state)
{
    // The statements are prepared before the timer starts, so preparing is not counted.
    BareConfirm bare(Db::main());
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        if (!bare.run(1) || !bare.run(-1))
            state.SkipWithError("bare confirm failed");
        ++n;
    }
    // The time is divided by iterations and then by two postings each. For example, 1000
    // iterations in 2 s give 1 ms per posting.
    g_bareNs = double(t.nsecsElapsed()) / double(n) / 2;
    // kIsRate divides the count by elapsed time, giving postings per second.
    state.counters["postings_per_s"]
        = benchmark::Counter(double(n) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareConfirm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Confirm(benchmark::State &state)
{
    // The rule is built once. Each iteration audits and then unaudits, which returns the receipt,
    // bills and customer to their starting state.
    const Posting::PostingRule rule = MoneyPosting::settlementRule(MoneyPosting::receipt());
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    for (auto _ : state) {
        const Posting::Result a = Posting::post(rule, receiptId, Posting::Action::Audit);
        const Posting::Result c = Posting::post(rule, receiptId, Posting::Action::Unaudit);
        if (!a.ok || !c.ok)
            state.SkipWithError(qPrintable(a.error + c.error));
        ++n;
    }
    const double perPosting = double(t.nsecsElapsed()) / double(n) / 2;
    state.counters["postings_per_s"]
        = benchmark::Counter(double(n) * 2, benchmark::Counter::kIsRate);
    // The budget is a ratio of at most 2 against the bare statements.
    if (g_bareNs > 0)
        state.counters["x_bare_sql"] = perPosting / g_bareNs;
}
BENCHMARK(BM_Confirm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool addBills(QString *error)
{
    // The customer starts owing 1000, which is 20 bills of 50, so a confirm's 500 never exceeds
    // it.
    if (!Db::exec(QStringLiteral("insert into BM_KH (BM, MC, ZHQK, ZHYE) values ('B1', 'bench', "
                                 "?, 0)"),
            { lineCount * 50.0 }, error))
        return false;
    if (!Db::exec(QStringLiteral("insert into SKD_ZB (ID, KHBM, KHMC, SS, CS, SH) values (?, "
                                 "'B1', 'bench', ?, 0, 'F')"),
            { receiptId, lineCount * 25.0 }, error))
        return false;
    for (int i = 0; i < lineCount; ++i) {
        // These are the bills "XSD-BENCH-00" to "XSD-BENCH-19". SH 'T' on each satisfies the
        // settle statements' condition.
        const QString bill = QStringLiteral("XSD-BENCH-%1").arg(i, 2, 10, QLatin1Char('0'));
        if (!Db::exec(QStringLiteral("insert into XSD_ZB (ID, KHBM, ZJE, QK, HK, SH) values (?, "
                                     "'B1', 50, 50, 0, 'T')"),
                { bill }, error)
            || !Db::exec(QStringLiteral("insert into SKD_MX (ID, DJLX, DJ_ID, QK, BCSK) values "
                                        "(?, '销售出库单', ?, 50, 25)"),
                { receiptId, bill }, error))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The temporary home holds the benchmark's files.
    QTemporaryDir home;
    AppPaths::setHome(home.path());
    Session session;
    YearOfShop::logInAdministrator(session);
    QString error;
    YearOfShop::Sizes sizes;
    sizes.goods = 200;
    sizes.members = 2000;
    sizes.suppliers = 10;
    sizes.warehouses = 1;
    // A failure to open or fill the database prints the message and exits with 1 before any
    // benchmark runs.
    if (!YearOfShop::openBenchDatabase(sizes, &error) || !addBills(&error)) {
        fprintf(stderr, "money_bench: %s\n", qPrintable(error));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Db::close();
    return 0;
}
