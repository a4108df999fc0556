#include "actions.h"
#include "clock.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "mainwindowfixture.h"
#include "programwindows.h"
#include "reportwindow.h"
#include "session.h"
#include "stocklists.h"
#include "yearofshop_ledger.h"
#include "yearofshop_returns.h"
#include "yearofshop_sales.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

// The stock reports, opened through their windows, on a short run of the year-of-a-shop
// generator (receipts, sales, returns, transfers and stocktakings audited by the program's own
// code), checked against the stock movements the generator itself noted.

using namespace reports;
using YearOfShop::StockLedger;

namespace {

const QDate firstDay(2026, 1, 1);
constexpr int days = 8;
const QDate lastDay = firstDay.addDays(days - 1);
// Stocktakings on days 3 and 6 fall on both sides of the middle split.
const QDate splitDay = firstDay.addDays(4);
const QStringList warehouses
    = { QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003") };

// Each warehouse, then all of them.
QStringList everyChoice()
{
    return warehouses + QStringList { allWarehouses };
}

// A few days of a small shop through the generator; its ledger notes every audited bill.
bool generate(QString *error)
{
    YearOfShop::Sizes sizes;
    sizes.categories = 3;
    sizes.goods = 24;
    sizes.members = 10;
    sizes.suppliers = 3;
    sizes.warehouses = int(warehouses.size());
    sizes.days = days;
    sizes.receiptsPerDay = 2;
    sizes.linesPerReceipt = 6;
    YearOfShop::logInAdministrator(*currentSession);
    if (!YearOfShop::fillMasterData(sizes, {}, error))
        return false;
    const QVector<QSqlRecord> goods = YearOfShop::goodsRows();
    const QVector<QSqlRecord> saleGoods = YearOfShop::saleGoodsRows();
    QRandomGenerator rng(32);
    for (int day = 0; day < days; ++day) {
        Clock::setNow(QDateTime(firstDay.addDays(day), QTime(9, 0)));
        for (int r = 0; r < sizes.receiptsPerDay; ++r) {
            if (!YearOfShop::addReceipt(goods, sizes, rng, true, nullptr, error))
                return false;
        }
        for (int s = 0; s < 3; ++s) {
            if (!YearOfShop::addSale(saleGoods, sizes, 4, rng, true, nullptr, error))
                return false;
        }
        if (!YearOfShop::addPurchaseReturn(goods, sizes, 3, rng, true, nullptr, error)
            || !YearOfShop::addSalesReturn(goods, sizes, 3, rng, true, nullptr, error)
            || !YearOfShop::addTransfer(goods, sizes, 4, rng, true, nullptr, error))
            return false;
        if (day % 3 == 0 && day > 0
            && !YearOfShop::addStocktaking(goods, sizes, 6, rng, true, nullptr, error))
            return false;
    }
    Clock::setNow(QDateTime(lastDay.addDays(1), QTime(9, 0)));
    return true;
}

// The goods of a ledger key.
QString goodsOf(const QString &key)
{
    return key.section(QLatin1Char('|'), 1);
}

// The ledger's sums of one warehouse (or of all), by goods, zeros left out.
QMap<QString, Decimal> byGoods(const QHash<QString, Decimal> &net, const QString &warehouse)
{
    QMap<QString, Decimal> out;
    for (auto it = net.cbegin(); it != net.cend(); ++it) {
        if (it.key().section(QLatin1Char('|'), 0, 0) == warehouse && !it.value().isZero())
            out[goodsOf(it.key())] += it.value();
    }
    return out;
}

QHash<QString, Decimal> ledgerNet(
    const StockLedger &ledger, const QString &warehouse, const QDate &from, const QDate &to)
{
    return ledger.net(from, to, warehouse != allWarehouses);
}

QString keyWarehouse(const QString &warehouse)
{
    return warehouse == allWarehouses ? QString() : warehouse;
}

// What the generator moved into (added) and out of (removed) a warehouse within [from, to],
// by goods: a transfer counts only for one warehouse, a stocktaking's gains and losses of a
// goods net out over the range.
struct InOut
{
    QMap<QString, Decimal> in;
    QMap<QString, Decimal> out;
};
InOut ledgerInOut(
    const StockLedger &ledger, const QString &warehouse, const QDate &from, const QDate &to)
{
    InOut r;
    QMap<QString, Decimal> counted;
    for (const YearOfShop::StockMove &m : ledger.moves()) {
        if (m.day < from || m.day > to)
            continue;
        const bool transfer = m.bill == QLatin1String("DBD_ZB");
        if (warehouse == allWarehouses ? transfer : m.warehouse != warehouse)
            continue;
        if (m.bill == QLatin1String("PDD_ZB"))
            counted[m.goods] += m.quantity;
        else if (m.quantity.isNegative())
            r.out[m.goods] -= m.quantity;
        else if (!m.quantity.isZero())
            r.in[m.goods] += m.quantity;
    }
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        if (it.value().isNegative())
            r.out[it.key()] -= it.value();
        else if (!it.value().isZero())
            r.in[it.key()] += it.value();
    }
    return r;
}

// The stock table's quantities of a warehouse (or of all), by goods, zeros left out.
QMap<QString, Decimal> stockTable(const QString &warehouse)
{
    QMap<QString, Decimal> out;
    QSqlQuery q = Db::query(QStringLiteral("select CKBM, upper(SPBM), KCSL from KC_KCDTB"));
    while (q.next()) {
        if (warehouse == allWarehouses || q.value(0).toString() == warehouse)
            out[q.value(1).toString()] += Decimal::fromVariant(q.value(2));
    }
    for (auto it = out.begin(); it != out.end();)
        it = it.value().isZero() ? out.erase(it) : std::next(it);
    return out;
}

QString describe(const QMap<QString, Decimal> &m)
{
    QStringList out;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        out << it.key() + u'=' + it.value().toString(2);
    return out.join(u' ');
}

Decimal cell(const ReportWindow *w, int row, const char *field)
{
    const QAbstractItemModel *rows = w->grid()->dataSet();
    return Decimal::fromVariant(
        rows->index(row, w->grid()->columnOf(QLatin1String(field))).data(Qt::EditRole));
}

QString cellText(const ReportWindow *w, int row, const char *field)
{
    const QAbstractItemModel *rows = w->grid()->dataSet();
    return rows->index(row, w->grid()->columnOf(QLatin1String(field)))
        .data(Qt::EditRole)
        .toString();
}

struct SummaryColumns
{
    QMap<QString, Decimal> before, added, removed, left;
};

// Lists the in-out-stock summary of a range and warehouse with zero stock shown, by goods,
// zeros left out.
SummaryColumns runSummary(
    ReportWindow *w, const QDate &from, const QDate &to, const QString &warehouse)
{
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(from);
    w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(to);
    auto *lookup = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK"));
    lookup->setCurrentIndex(lookup->findData(warehouse));
    w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(false);
    w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
    SummaryColumns c;
    for (int r = 0; r < w->grid()->dataSet()->rowCount(); ++r) {
        const QString goods = cellText(w, r, "SPBM").toUpper();
        const std::pair<QMap<QString, Decimal> *, const char *> columns[] = { { &c.before, "QCSL" },
            { &c.added, "RKSL" }, { &c.removed, "CKSL" }, { &c.left, "JCSL" } };
        for (const auto &[map, field] : columns) {
            const Decimal v = cell(w, r, field);
            if (!v.isZero())
                (*map)[goods] += v;
        }
    }
    return c;
}

} // namespace

class tst_StockReportsYear : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<StockLedger> ledger;

    // The main window on a fresh database of the backend, filled by the generator.
    bool start(int backend)
    {
        if (!startMainWindow(env, form, TestEnv::Backend(backend)))
            return false;
        ledger = std::make_unique<StockLedger>();
        QString error;
        if (!generate(&error)) {
            qWarning("generator: %s", qPrintable(error));
            return false;
        }
        if (!env->prompt().messages.isEmpty()) {
            qWarning("generator asked: %s", qPrintable(env->prompt().lastText()));
            return false;
        }
        return !ledger->moves().isEmpty();
    }

    // The summary of [from, to]: opening is what the generator moved before `from`, added and
    // removed what it moved within, and opening + added − removed = closing = what it moved up
    // to `to`.
    void checkRange(ReportWindow *w, const QString &warehouse, const QDate &from, const QDate &to)
    {
        const QString range
            = warehouse + u' ' + from.toString(Qt::ISODate) + u' ' + to.toString(Qt::ISODate);
        const QString at = keyWarehouse(warehouse);
        const SummaryColumns c = runSummary(w, from, to, warehouse);
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QVERIFY2(describe(c.before)
                == describe(byGoods(ledgerNet(*ledger, warehouse, {}, from.addDays(-1)), at)),
            qPrintable(range + QStringLiteral(" opening: ") + describe(c.before)));
        const InOut moved = ledgerInOut(*ledger, warehouse, from, to);
        QVERIFY2(describe(c.added) == describe(moved.in),
            qPrintable(range + QStringLiteral(" added: ") + describe(c.added)));
        QVERIFY2(describe(c.removed) == describe(moved.out),
            qPrintable(range + QStringLiteral(" removed: ") + describe(c.removed)));
        QMap<QString, Decimal> sum = c.before;
        for (auto it = c.added.cbegin(); it != c.added.cend(); ++it)
            sum[it.key()] += it.value();
        for (auto it = c.removed.cbegin(); it != c.removed.cend(); ++it)
            sum[it.key()] -= it.value();
        for (auto it = sum.begin(); it != sum.end();)
            it = it.value().isZero() ? sum.erase(it) : std::next(it);
        QVERIFY2(describe(sum) == describe(c.left),
            qPrintable(range + QStringLiteral(" closing: ") + describe(c.left)));
        QVERIFY2(describe(c.left) == describe(byGoods(ledgerNet(*ledger, warehouse, {}, to), at)),
            qPrintable(range + QStringLiteral(" closing: ") + describe(c.left)));
    }

private slots:
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ledger.reset();
        env.reset();
        Clock::reset();
    }

    void inOutStock_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Per warehouse and for all: the closing quantity of the whole run is the generator's net
    // movement and the stock table's; over the whole run and either side of three splits the
    // opening, added and removed quantities are what the generator moved, and they add up to
    // the closing one.
    void inOutStock()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("N3"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TBBKCHZ"));
        for (const QString &warehouse : everyChoice()) {
            const QString at = keyWarehouse(warehouse);
            const QMap<QString, Decimal> closing
                = byGoods(ledgerNet(*ledger, warehouse, {}, {}), at);
            QVERIFY2(!closing.isEmpty(), qPrintable(warehouse));
            QCOMPARE(describe(stockTable(warehouse)), describe(closing));

            // The whole run, and the run split on a day near its start, in its middle and near
            // its end.
            checkRange(w, warehouse, firstDay, lastDay);
            if (QTest::currentTestFailed())
                return;
            for (const QDate &split : { firstDay.addDays(1), splitDay, lastDay }) {
                checkRange(w, warehouse, firstDay, split.addDays(-1));
                checkRange(w, warehouse, split, lastDay);
                if (QTest::currentTestFailed())
                    return;
            }
            QCOMPARE(describe(runSummary(w, firstDay, lastDay, warehouse).left), describe(closing));

            // Zero stock hidden: exactly the goods the generator left something of.
            w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
            QStringList listed;
            for (int r = 0; r < w->grid()->dataSet()->rowCount(); ++r)
                listed << cellText(w, r, "SPBM").toUpper();
            QCOMPARE(listed, closing.keys());
        }
    }

    void stockDetail_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // The stock detail of each warehouse and of all lists what the generator left there, and
    // its quantity total is the generator's net movement of the warehouse.
    void stockDetail()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("CD_KCMX"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TKC_KCDTB"));
        QCoreApplication::processEvents();
        const auto listed = [&] {
            QMap<QString, Decimal> out;
            for (int r = 0; r < w->grid()->dataSet()->rowCount(); ++r)
                out[cellText(w, r, "ckbm") + u'|' + cellText(w, r, "BM").toUpper()]
                    += cell(w, r, "KCSL");
            return out;
        };
        const QHash<QString, Decimal> net = ledger->net();
        for (const QString &warehouse : everyChoice()) {
            auto *lookup = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK"));
            lookup->setCurrentIndex(lookup->findData(warehouse));
            QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
            // Rows without stock are hidden at first: what is listed is what the generator left.
            QMap<QString, Decimal> want;
            Decimal total;
            for (auto it = net.cbegin(); it != net.cend(); ++it) {
                if (!it.value().isZero()
                    && (warehouse == allWarehouses || it.key().startsWith(warehouse + u'|'))) {
                    want[it.key()] = it.value();
                    total += it.value();
                }
            }
            QVERIFY2(!want.isEmpty(), qPrintable(warehouse));
            QCOMPARE(describe(listed()), describe(want));
            QCOMPARE(w->grid()->footerSum(QStringLiteral("KCSL")),
                DisplayFormat::decimalText(total.toVariant()));
            QMap<QString, Decimal> table;
            for (auto it = want.cbegin(); it != want.cend(); ++it)
                table[goodsOf(it.key())] += it.value();
            if (warehouse != allWarehouses)
                QCOMPARE(describe(stockTable(warehouse)), describe(table));
        }
    }

    void stockSummary_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("grouping");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const char *grouping : { "按类别", "按其他属性", "按备注" })
                QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres",
                    grouping)
                    << backend << QString::fromUtf8(grouping);
        }
    }
    // The stock summary of each warehouse and of all, grouped by category (code and name),
    // by the goods' other attribute or by their note, totals what the generator left of the
    // goods of each group.
    void stockSummary()
    {
        QFETCH(int, backend);
        QFETCH(QString, grouping);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        // Notes on two goods in three, none on the others.
        QVERIFY(Db::exec(QStringLiteral("update BM_SP set BZ = ? where BM in (select BM from "
                                        "BM_SP order by BM limit 8)"),
            { QStringLiteral("进口") }));
        QVERIFY(Db::exec(QStringLiteral("update BM_SP set BZ = ? where BM in (select BM from "
                                        "BM_SP order by BM desc limit 8)"),
            { QStringLiteral("本地") }));
        // The group of each goods item as the goods and category tables say.
        QHash<QString, QString> groupOf;
        QSqlQuery goods = Db::query(QStringLiteral(
            "select S.BM, S.LB, C.MC, S.SCCJ, S.BZ from BM_SP S left join BM_SPLB C on C.BM = S.LB"));
        while (goods.next()) {
            const QString code = goods.value(0).toString().toUpper();
            if (grouping == QStringLiteral("按类别"))
                groupOf[code] = goods.value(1).toString() + u':' + goods.value(2).toString();
            else if (grouping == QStringLiteral("按其他属性"))
                groupOf[code] = goods.value(3).toString();
            else
                groupOf[code] = goods.value(4).toString();
        }
        QVERIFY(groupOf.size() > 3);

        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("CD_KCMX"));
        QVERIFY(w);
        QCoreApplication::processEvents();
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCoreApplication::processEvents();
        auto *summary = form->findChild<ReportWindow *>(QStringLiteral("TBBKCDTBHZ"));
        QVERIFY(summary);
        auto *by = summary->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        by->setCurrentIndex(by->findText(grouping));
        QCOMPARE(summary->grid()->columnTitle(0), grouping);
        for (const QString &warehouse : everyChoice()) {
            auto *lookup = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK"));
            lookup->setCurrentIndex(lookup->findData(warehouse));
            summary->runQuery();
            QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
            QMap<QString, Decimal> listed;
            for (int r = 0; r < summary->grid()->dataSet()->rowCount(); ++r)
                listed[cellText(summary, r, "MC")] += cell(summary, r, "ZSL");
            QMap<QString, Decimal> want;
            const QMap<QString, Decimal> left
                = byGoods(ledgerNet(*ledger, warehouse, {}, {}), keyWarehouse(warehouse));
            for (auto it = left.cbegin(); it != left.cend(); ++it)
                want[groupOf.value(it.key().toUpper())] += it.value();
            for (QMap<QString, Decimal> *m : { &listed, &want }) {
                for (auto it = m->begin(); it != m->end();)
                    it = it.value().isZero() ? m->erase(it) : std::next(it);
            }
            QVERIFY2(want.size() > 1, qPrintable(warehouse));
            QCOMPARE(describe(listed), describe(want));
        }
    }

    void lowStockAlarm_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Minimums on some goods, some just above what the generator left of them over every
    // warehouse, some at it, some below: the alarm lists exactly those left below theirs.
    void lowStockAlarm()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(start(backend));
        const QHash<QString, Decimal> net = ledger->net({}, {}, false);
        QStringList want;
        QStringList wantStock;
        QStringList codes;
        QSqlQuery goods = Db::query(QStringLiteral("select BM from BM_SP order by BM"));
        while (goods.next())
            codes << goods.value(0).toString();
        QVERIFY(!codes.isEmpty());
        int i = 0;
        int withMinimum = 0;
        for (const QString &code : std::as_const(codes)) {
            const Decimal left = net.value(StockLedger::key({}, code));
            Decimal minimum;
            switch (i++ % 4) {
            case 0:
                minimum = left + Decimal(1);
                break; // just above
            case 1:
                minimum = left;
                break; // at it: enough
            case 2:
                minimum = left - Decimal(1);
                break; // below it
            default:
                break; // none
            }
            if (minimum > Decimal(0)) {
                ++withMinimum;
                if (left < minimum) {
                    want << code;
                    wantStock << left.toString(2);
                }
            }
            QVERIFY(Db::exec(QStringLiteral("update BM_SP set KCXX = ? where BM = ?"),
                { minimum.toVariant(), code }));
        }
        QVERIFY(!want.isEmpty());
        QVERIFY(want.size() < withMinimum);
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("N2"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TBBKCBJ"));
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QStringList listed;
        QStringList listedStock;
        for (int r = 0; r < w->grid()->dataSet()->rowCount(); ++r) {
            listed << cellText(w, r, "SPBM");
            listedStock << cell(w, r, "KCSL").toString(2);
        }
        QCOMPARE(listed, want);
        QCOMPARE(listedStock, wantStock);
    }
};

QTEST_MAIN(tst_StockReportsYear)
#include "tst_stockreportsyear.moc"
