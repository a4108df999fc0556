// The year of a busy shop in one command, on SQLite or PostgreSQL, written through the
// program's own save and audit code:
//
//   yearofshop TARGET [--days N] [--receipts-per-day N] [--goods N] [--members N]
//
// Sales: --sales-per-day N bills of 10 lines (274 by default: 100,000 bills a year), each
// saved and audited with its member posting, as the checkout does.
//
// Returns and stock: --returns-per-day N purchase returns, sales returns and transfers of 5
// lines each a day (2 by default), and a stocktaking of 20 stock rows every week.
//
// Money: sales on credit, receipts and supplier payments settling them, top-ups, a daily
// expense and now and then other income, every day unless --money 0; the final check adds that
// every bill's open amount and every party's debt agree with the confirmed settlements.
//
// TARGET is a new SQLite file or a postgresql://user:password@host:port/database URL (the
// database is created; one that already has tables is refused). Master data: 20,000 goods in
// 40 categories, 50,000 members, 300 suppliers, 3 warehouses; then purchase receipts of 20
// lines for each day of the year (10 a day by default), each saved and audited. Progress and
// the rate go to standard output; at the end every stock row is checked against the audited
// bills.

#include "apppaths.h"
#include "clock.h"
#include "database.h"
#include "session.h"
#include "yearofshop_data.h"
#include "yearofshop_ledger.h"
#include "yearofshop_money.h"
#include "yearofshop_returns.h"
#include "yearofshop_sales.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        fprintf(stderr,
            "usage: yearofshop TARGET [--days N] [--receipts-per-day N] [--goods N] "
            "[--members N] [--sales-per-day N] [--returns-per-day N] [--money 0|1]\n");
        return 2;
    }
    const QString targetText = args.takeFirst();
    YearOfShop::Sizes sizes;
    // 100,000 sales bills of 10 lines in a year: 1,000,000 lines.
    int salesPerDay = 274;
    int returnsPerDay = 2;
    bool withMoney = true;
    constexpr int returnLines = 5;
    constexpr int countedRows = 20;
    constexpr int saleLines = 10;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        const int v = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--days"))
            sizes.days = v;
        else if (args.at(i) == QLatin1String("--receipts-per-day"))
            sizes.receiptsPerDay = v;
        else if (args.at(i) == QLatin1String("--goods"))
            sizes.goods = v;
        else if (args.at(i) == QLatin1String("--members"))
            sizes.members = v;
        else if (args.at(i) == QLatin1String("--sales-per-day"))
            salesPerDay = v;
        else if (args.at(i) == QLatin1String("--returns-per-day"))
            returnsPerDay = v;
        else if (args.at(i) == QLatin1String("--money"))
            withMoney = v != 0;
    }
    // Settings and logs of the run stay out of the way.
    QTemporaryDir home;
    AppPaths::setHome(home.path());
    Session session;
    YearOfShop::logInAdministrator(session);

    const DbTarget target = DbTarget::parse(targetText);
    QString error;
    if (!Db::createDatabase(target, &error) || !Db::open(target, &error)) {
        fprintf(stderr, "yearofshop: %s\n", qPrintable(error));
        return 1;
    }
    const auto say = [](const QString &line) {
        fprintf(stdout, "%s\n", qPrintable(line));
        fflush(stdout);
    };
    QElapsedTimer total;
    total.start();
    if (!YearOfShop::fillMasterData(sizes, say, &error)) {
        fprintf(stderr, "yearofshop: %s\n", qPrintable(error));
        return 1;
    }
    say(QStringLiteral("master data in %1 s").arg(total.elapsed() / 1000.0, 0, 'f', 1));

    const QVector<QSqlRecord> goods = YearOfShop::goodsRows();
    const QVector<QSqlRecord> saleGoods = YearOfShop::saleGoodsRows();
    int sold = 0;
    int returned = 0;
    QRandomGenerator rng(2026);
    const QDate first(2026, 1, 1);
    const int receipts = sizes.days * sizes.receiptsPerDay;
    YearOfShop::MoneyYear money(sizes);
    QElapsedTimer bills;
    bills.start();
    int done = 0;
    for (int day = 0; day < sizes.days; ++day) {
        Clock::setNow(QDateTime(first.addDays(day), QTime(9, 0)));
        for (int r = 0; r < sizes.receiptsPerDay; ++r) {
            if (!YearOfShop::addReceipt(goods, sizes, rng, true, nullptr, &error)) {
                fprintf(stderr, "yearofshop: receipt %d: %s\n", done + 1, qPrintable(error));
                return 1;
            }
            ++done;
        }
        for (int r = 0; r < salesPerDay; ++r) {
            if (!YearOfShop::addSale(saleGoods, sizes, saleLines, rng, true, nullptr, &error)) {
                fprintf(stderr, "yearofshop: sale %d: %s\n", sold + 1, qPrintable(error));
                return 1;
            }
            ++sold;
        }
        // Returns, transfers and the weekly count, after the day's receipts and sales.
        for (int r = 0; r < returnsPerDay; ++r) {
            if (!YearOfShop::addPurchaseReturn(goods, sizes, returnLines, rng, true, nullptr, &error)
                || !YearOfShop::addSalesReturn(goods, sizes, returnLines, rng, true, nullptr, &error)
                || !YearOfShop::addTransfer(goods, sizes, returnLines, rng, true, nullptr, &error)) {
                fprintf(stderr, "yearofshop: return or transfer: %s\n", qPrintable(error));
                return 1;
            }
            returned += 3;
        }
        if (returnsPerDay > 0 && day % 7 == 6) {
            if (!YearOfShop::addStocktaking(goods, sizes, countedRows, rng, true, nullptr, &error)) {
                fprintf(stderr, "yearofshop: stocktaking: %s\n", qPrintable(error));
                return 1;
            }
            ++returned;
        }
        if (withMoney && !money.addDay(first.addDays(day), saleGoods, rng, &error)) {
            fprintf(stderr, "yearofshop: money bills: %s\n", qPrintable(error));
            return 1;
        }
        if (day % 30 == 29 || day == sizes.days - 1) {
            const double s = bills.elapsed() / 1000.0;
            say(QStringLiteral("采购入库单 %1/%2 (%3 lines), %4 bills/s")
                    .arg(done)
                    .arg(receipts)
                    .arg(qint64(done) * sizes.linesPerReceipt)
                    .arg(s > 0 ? done / s : 0.0, 0, 'f', 1));
            say(QStringLiteral("销售出库单 %1 (%2 lines)").arg(sold).arg(qint64(sold) * saleLines));
            say(QStringLiteral("退货单、调拨单、盘点单 %1").arg(returned));
        }
    }
    QStringList differences;
    if (!YearOfShop::checkStock(YearOfShop::allStockSources(), &differences, &error)) {
        for (const QString &d : differences.mid(0, 20))
            say(d);
        fprintf(stderr, "yearofshop: stock check failed %s(%lld rows differ)\n", qPrintable(error),
            qint64(differences.size()));
        return 1;
    }
    say(QStringLiteral("check: every stock row equals the audited bills"));
    if (withMoney) {
        differences.clear();
        if (!money.check(&differences, &error)) {
            for (const QString &d : differences.mid(0, 20))
                say(d);
            fprintf(stderr, "yearofshop: money check failed %s(%lld differ)\n", qPrintable(error),
                qint64(differences.size()));
            return 1;
        }
        say(QStringLiteral("收款单 %1, 付款单 %2, 充值单 %3, 费用支出单 %4, 其他收入单 %5")
                .arg(money.receipts())
                .arg(money.payments())
                .arg(money.topUps())
                .arg(money.expenses())
                .arg(money.incomes()));
        say(QStringLiteral("check: every bill's QK and every party's ZHQK agree with the "
                           "confirmed receipts and payments"));
    }
    say(QStringLiteral("done in %1 s: %2")
            .arg(total.elapsed() / 1000.0, 0, 'f', 1)
            .arg(target.describe()));
    Db::close();
    return 0;
}
