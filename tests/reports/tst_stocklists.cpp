/*
 * Tests the stock reports end to end: the in-out summary opened by menu entry N3, the stock detail
 * opened by CD_KCMX with the summary window it opens, and the low stock alarm opened by N2. Each
 * test starts the main window on a backend, seeds tables through seedExec, opens the report from
 * the menu, and drives its widgets by object name. The seed helpers and the row readers go
 * together: the readers turn grid rows into short strings that are compared with the seeded
 * figures. A fresh RecordingPrintSink is installed before each test, and it is removed again
 * before the main window stops.
 */
#include "actions.h"
#include "datagrid.h"
#include "dialect.h"
#include "errortext.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "session.h"
#include "reporttestdata.h"
#include "reportwindow.h"
#include "servercontrol.h"
#include "stocklists.h"
#include "windowlayoutcheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QToolButton>

// The stock reports through their windows, opened from the main menu.

using namespace reports;

namespace {

using ReportTestData::seedExec;

// Goods with minimums and stock over two warehouses:
//   A min 10, stock 5 + 4.5          listed (9.5)
//   B min 10, stock 10               not listed
//   C min 5, no stock row            listed (0)
//   D min 1, stock -3                listed
//   E min 0, stock 0                 never listed
//   F min 3, no category, stock 1    listed
//   G min 4, stock row "g" with 5    not listed (codes compare without case)
bool seedGoods()
{
    // One goods row for BM_SP; a null category becomes a SQL NULL in LB.
    struct Goods
    {
        const char *code;
        double minimum;
        const char *category;
    };
    // The name is the code with a fixed suffix, so each name differs from the others.
    for (const Goods &g : { Goods{ "A", 10, "01" }, Goods{ "B", 10, "01" }, Goods{ "C", 5, "01" },
             Goods{ "D", 1, "01" }, Goods{ "E", 0, "01" }, Goods{ "F", 3, nullptr },
             Goods{ "G", 4, "01" } }) {
        // The first failed insert returns false at once, so the caller's QVERIFY fails and no
        // later rows are written.
        if (!seedExec(QStringLiteral("insert into BM_SP (BM, MC, KCXX, LB) values (?, ?, ?, ?)"),
                QVariantList{ QString::fromLatin1(g.code),
                    QString(QString::fromLatin1(g.code) + QStringLiteral("品")), g.minimum,
                    g.category ? QVariant(QString::fromLatin1(g.category)) : QVariant() }))
            return false;
    }
    // One stock row for KC_KCDTB; the batch column SCPH is left empty for every row.
    struct Stock
    {
        const char *warehouse;
        const char *goods;
        double quantity;
    };
    // B's two rows, 6 and 4, add up to exactly its minimum of 10, which is why B is not listed;
    // the row for "g" is lower case on purpose.
    for (const Stock &s : { Stock{ "001", "A", 5 }, Stock{ "002", "A", 4.5 }, Stock{ "001", "B", 6 },
             Stock{ "002", "B", 4 }, Stock{ "001", "D", -3 }, Stock{ "001", "E", 0 },
             Stock{ "001", "F", 1 }, Stock{ "001", "g", 5 } }) {
        // SCPH is '' in every row, so a row is told apart only by its warehouse and goods.
        if (!seedExec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL) values (?, ?, '', ?)"),
                QVariantList{ QString::fromLatin1(s.warehouse), QString::fromLatin1(s.goods),
                    s.quantity }))
            return false;
    }
    return true;
}

// A week of movements for the in-out-stock summary (the range is days 3..7):
//   1001 (category 01)   bought 10 on day 1, sold 3 on day 5, returned 1 by a customer on
//                        day 6, moved 4 from 001 to 002 on day 6; a deposit sale of 2 and an
//                        unaudited sale of 100 change nothing
//   10011 (category 0101) bought 5 on day 1, returned 2 to the supplier on day 6
//   D (deleted since)     bought 7 on day 6
//   P (category 02)       stocktaking loss of 3 on day 6 and gain of 2 on day 7
//   Z (category 02)       bought 2 on day 1, sold 2 on day 5: nothing left
bool seedMovements()
{
    // Goes through the dialect so that the same date values seed both SQLite and Postgres; n is
    // the day of one fixed month.
    const auto day = [](int n) { return Db::dialect().dateValue(QDate(2026, 3, n)); };
    // Inserts a bill header in warehouse 001. The values in more follow the four base values, and
    // extraColumns names their columns and must begin with a comma. For example, bill("xsd_zb",
    // "S1", 5, "T", { 1 }, ", MS") writes the columns "ID, RQ, SH, CKBM, MS" with five markers.
    const auto bill = [&](const char *table, const char *id, int d, const char *sh,
                          const QVariantList &more = {}, const char *extraColumns = "") {
        QString columns = QStringLiteral("ID, RQ, SH, CKBM") + QLatin1String(extraColumns);
        // One "?" for each value: the four base values plus the extras.
        QStringList marks(4 + more.size(), QStringLiteral("?"));
        return seedExec(QStringLiteral("insert into %1 (%2) values (%3)")
                        .arg(QLatin1String(table), columns, marks.join(u',')),
            QVariantList{ QString::fromLatin1(id), day(d), QString::fromLatin1(sh),
                QStringLiteral("001") }
                + more);
    };
    // Inserts the single detail line (DJXH 1) of a bill; the quantity goes to SL unless another
    // column is named, such as the YKSL of a stocktaking.
    const auto line = [&](const char *table, const char *id, const char *goods, double sl,
                          const char *column = "SL") {
        return seedExec(QStringLiteral("insert into %1 (ID, DJXH, SPBM, %2) values (?, 1, ?, ?)")
                        .arg(QLatin1String(table), QLatin1String(column)),
            { QString::fromLatin1(id), QString::fromLatin1(goods), sl });
    };
    // These goods have no minimum. D is never inserted here, so its bought line later has no goods
    // row.
    for (const auto &[code, category] : { std::pair{ "1001", "01" }, std::pair{ "10011", "0101" },
             std::pair{ "P", "02" }, std::pair{ "Z", "02" } }) {
        if (!seedExec(QStringLiteral("insert into BM_SP (BM, MC, LB) values (?, ?, ?)"),
                QVariantList{ QString::fromLatin1(code),
                    QString(QString::fromLatin1(code) + QStringLiteral("品")),
                    QString::fromLatin1(category) }))
            return false;
    }
    // The && chain stops at the first failed insert. S2 differs from S1 only in its MS value and
    // S3 only in its SH value; these are the deposit and unaudited sales that the header says
    // change nothing.
    return bill("rkd_zb", "R1", 1, "T") && line("rkd_mx", "R1", "1001", 10)
        && line("rkd_mx", "R1", "10011", 5) && line("rkd_mx", "R1", "Z", 2)
        && bill("xsd_zb", "S1", 5, "T", { 1 }, ", MS") && line("xsd_mx", "S1", "1001", 3)
        && line("xsd_mx", "S1", "Z", 2)
        && bill("xsd_zb", "S2", 5, "T", { 2 }, ", MS") && line("xsd_mx", "S2", "1001", 2)
        && bill("xsd_zb", "S3", 5, "F", { 1 }, ", MS") && line("xsd_mx", "S3", "1001", 100)
        && bill("xtd_zb", "T1", 6, "T") && line("xtd_mx", "T1", "1001", 1)
        && bill("thd_zb", "H1", 6, "T") && line("thd_mx", "H1", "10011", 2)
        && bill("pdd_zb", "P1", 6, "T") && line("pdd_mx", "P1", "P", -3, "YKSL")
        && bill("pdd_zb", "P2", 7, "T") && line("pdd_mx", "P2", "P", 2, "YKSL")
        && bill("dbd_zb", "B1", 6, "T", { QStringLiteral("002") }, ", DRCKBM")
        && line("dbd_mx", "B1", "1001", 4)
        && bill("rkd_zb", "R2", 6, "T") && line("rkd_mx", "R2", "D", 7);
}

// "code:before/added/removed/left" per listed goods; a deleted one says so.
QString summaryRows(ReportWindow *w)
{
    // Collects one entry per grid row, in grid order.
    QStringList out;
    const QAbstractItemModel *rows = w->grid()->dataSet();
    // Reads the raw EditRole value; a null becomes an empty string, so an empty column leaves
    // nothing between its slashes, as in "10011:5//2/3".
    const auto text = [&](int r, const char *field) {
        const QVariant v
            = rows->index(r, w->grid()->columnOf(QLatin1String(field))).data(Qt::EditRole);
        return v.isNull() ? QString() : DisplayFormat::decimalText(v);
    };
    for (int r = 0; r < rows->rowCount(); ++r) {
        // For example, goods 1001 over the whole range gives "1001:10/1/3/8": 10 before, 1
        // returned, 3 sold, 8 left.
        QString row = text(r, "SPBM") + u':' + text(r, "QCSL") + u'/' + text(r, "RKSL") + u'/'
            + text(r, "CKSL") + u'/' + text(r, "JCSL");
        // Compares the display text of BZ with the fixed message the report writes, and marks that
        // row " deleted".
        if (rows->index(r, w->grid()->columnOf(QStringLiteral("BZ"))).data().toString()
            == QStringLiteral("该商品可能已删除！"))
            row += QStringLiteral(" deleted");
        out << row;
    }
    return out.join(QStringLiteral(", "));
}

// Stock rows for the stock detail: goods A (category 01, price 8), B (category 0101, price 4)
// and N (no category, price 2).
//   001 A 5 (amount 50)   002 A 0   001 B 0 with 2 deposited   002 B 0   001 N 3
bool seedStockRows()
{
    // The third tuple spells out its types because a nullptr cannot deduce const char *.
    for (const auto &[code, category, price] : { std::tuple{ "A", "01", 8 },
             std::tuple{ "B", "0101", 4 }, std::tuple<const char *, const char *, int>{ "N", nullptr, 2 } }) {
        // JJ holds the price that the cost command is later expected to copy.
        if (!seedExec(QStringLiteral("insert into BM_SP (BM, MC, LB, JJ) values (?, ?, ?, ?)"),
                QVariantList{ QString::fromLatin1(code), QString::fromLatin1(code),
                    category ? QVariant(QString::fromLatin1(category)) : QVariant(), price }))
            return false;
    }
    // deposit is written into the JCSL column.
    struct Row
    {
        const char *warehouse;
        const char *goods;
        double quantity;
        double amount;
        double deposit;
    };
    // The rows are 001 A, 002 A, 001 B, 002 B and 001 n.
    for (const Row &r : { Row{ "001", "A", 5, 50, 0 }, Row{ "002", "A", 0, 0, 0 },
             Row{ "001", "B", 0, 0, 2 }, Row{ "002", "B", 0, 0, 0 },
             // Stock keys compare without case: this row is goods N's.
             Row{ "001", "n", 3, 9, 0 } }) {
        // CBJJ starts at 1 in every row, so a later change to it shows the cost command ran.
        if (!seedExec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, "
                                     "JCSL) values (?, ?, '', ?, ?, 1, ?)"),
                QVariantList{ QString::fromLatin1(r.warehouse), QString::fromLatin1(r.goods),
                    r.quantity, r.amount, r.deposit }))
            return false;
    }
    // Adds warehouse 002 so that it can be chosen in the warehouse lookup.
    return seedExec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')"));
}

// "warehouse goods" of the listed rows.
QString stockRows(ReportWindow *w)
{
    QStringList out;
    const QAbstractItemModel *rows = w->grid()->dataSet();
    // Reads the warehouse from the ckbm column and the goods from BM, for example "001 A".
    for (int r = 0; r < rows->rowCount(); ++r)
        out << rows->index(r, w->grid()->columnOf(QStringLiteral("ckbm"))).data().toString()
                + u' ' + rows->index(r, w->grid()->columnOf(QStringLiteral("BM"))).data().toString();
    return out.join(QStringLiteral(", "));
}

// "group=quantity" of the rows of the stock summary.
QString summaryTotals(ReportWindow *summary)
{
    QStringList out;
    const QAbstractItemModel *rows = summary->grid()->dataSet();
    // Column 0 holds the group and column 1 the quantity, for example "01:食品=5".
    for (int r = 0; r < rows->rowCount(); ++r)
        out << rows->index(r, 0).data().toString() + u'='
                + DisplayFormat::decimalText(rows->index(r, 1).data(Qt::EditRole));
    return out.join(QStringLiteral(", "));
}

// Picks the entry whose data is data in the tree or combo box called box: the tree is tried first,
// then the combo box.
void choose(QWidget *w, const char *box, const QVariant &data)
{
    // In a tree, every item whose UserRole data equals data is made current in turn, so the last
    // match wins; with no match the current item is left as it was.
    if (auto *t = w->findChild<QTreeWidget *>(QString::fromLatin1(box))) {
        // The category tree: its root and the categories under it carry their codes.
        const auto nodes = t->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
        for (QTreeWidgetItem *node : nodes) {
            if (node->data(0, Qt::UserRole) == data)
                t->setCurrentItem(node);
        }
        return;
    }
    auto *c = w->findChild<QComboBox *>(QString::fromLatin1(box));
    // QVERIFY in a void helper only returns from the helper; the test itself goes on.
    QVERIFY(c);
    // Only string data is looked up among the item data. Other types, or data that is not found,
    // fall back to matching the item text, which is how the grouping names are chosen.
    const int i = data.typeId() == QMetaType::QString ? c->findData(data) : -1;
    c->setCurrentIndex(i >= 0 ? i : c->findText(data.toString()));
}

} // namespace

class tst_StockLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    // The main window, created by startMainWindow and stopped in cleanup.
    std::unique_ptr<MainWindow> form;
    // Set to a new sink in init, so each test's previews are recorded apart from the others.
    report::RecordingPrintSink *sink = nullptr;

private slots:
    // Registers the program's windows once, for all tests.
    void initTestCase() { ProgramWindows::install(); }
    void init()
    {
        sink = new report::RecordingPrintSink;
        // Installed before the window starts, so a print preview goes to the sink.
        report::PrintSink::install(sink);
    }
    void cleanup()
    {
        // The sink is removed before the main window stops.
        report::PrintSink::install(nullptr);
        // Puts back the interval of 3000, because one test sets it to 0.
        Db::setReconnectIntervalForTests(3000);
        stopMainWindow(env, form);
    }

    void inOutStock_data()
    {
        // Each row gives a backend, the warehouse and category to choose, the hide-zero choice,
        // and the expected summaryRows text.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("warehouse");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("hideZero");
        QTest::addColumn<QString>("listed");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            // Prefixes each row name with its backend and puts the backend first.
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", db, name) << backend;
            };
            // Over all warehouses the transfer of 4 adds and removes in equal measure, so 1001 is
            // 10 before, 1 added, 3 removed and 8 left. P nets its -3 and +2 to 1 removed, and Z's
            // 2 - 2 leaves 0.
            row("all warehouses: transfers net out")
                << allWarehouses << QStringLiteral("%") << false
                << QStringLiteral("1001:10/1/3/8, 10011:5//2/3, D:/7//7 deleted, P://1/-1, Z:2//2/0");
            // Only Z, left with 0, drops out.
            row("zero stock hidden") << allWarehouses << QStringLiteral("%") << true
                                     << QStringLiteral("1001:10/1/3/8, 10011:5//2/3, D:/7//7 deleted, P://1/-1");
            // Warehouse 001 counts the transfer out: 1001 removes 3 + 4 = 7 and keeps 10 + 1 - 7 =
            // 4.
            row("one warehouse counts its transfers out")
                << QStringLiteral("001") << QStringLiteral("%") << true
                << QStringLiteral("1001:10/1/7/4, 10011:5//2/3, D:/7//7 deleted, P://1/-1");
            // Warehouse 002 only received 1001's transfer of 4.
            row("and the other its transfers in") << QStringLiteral("002") << QStringLiteral("%")
                                                  << true << QStringLiteral("1001:/4//4");
            // Category 01 also takes 0101 (10011), but not P and Z in 02 or D, which has no goods
            // row.
            row("a category and those under it") << allWarehouses << QStringLiteral("01") << true
                                                  << QStringLiteral("1001:10/1/3/8, 10011:5//2/3");
            row("a sub-category alone") << allWarehouses << QStringLiteral("0101") << true
                                        << QStringLiteral("10011:5//2/3");
        }
    }
    // Before, added, removed and left per goods from the audited bills of a range.
    void inOutStock()
    {
        QFETCH(int, backend);
        QFETCH(QString, warehouse);
        QFETCH(QString, category);
        QFETCH(bool, hideZero);
        QFETCH(QString, listed);
        // Skips when this backend is not available.
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        // Warehouse 002 must exist for the lookup to offer it.
        QVERIFY(seedExec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')")));
        QVERIFY(seedMovements());
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("N3"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TBBKCHZ"));
        // The range is days 3 to 7, so the day-1 purchases count as stock before the range.
        w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 3));
        w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 7));
        auto *lookup = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK"));
        lookup->setCurrentIndex(lookup->findData(warehouse));
        auto *categories = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboBox_LB"));
        // The category box may not list the code, so the code is added with itself as its data.
        if (categories->findData(category) < 0)
            categories->addItem(category, category);
        categories->setCurrentIndex(categories->findData(category));
        auto *zero = w->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
        // Hiding zero stock is on by default.
        QVERIFY(zero->isChecked());
        zero->setChecked(hideZero);
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        // No prompt may appear; if one does, its text explains the failure.
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QCOMPARE(summaryRows(w), listed);
        // Only the rows that listed zeros check the checkbox toggle.
        if (!hideZero) {
            // Ticked again: the goods with nothing left go at once.
            zero->setChecked(true);
            QVERIFY(!summaryRows(w).contains(QStringLiteral("Z:")));
        }
    }

    void emptyColumnsSumStandsRight_data()
    {
        // One data row per backend.
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // A quantity column without a figure in any row (nothing before the range, nothing taken
    // out) sums to 0 under it, standing at the right as the footer's other figures do.
    void emptyColumnsSumStandsRight()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(seedExec(QStringLiteral("insert into BM_CK (BM, MC) values ('002', '分店')")));
        QVERIFY(seedMovements());
        // Shown at a fixed size so that the footer is painted and can be grabbed.
        form->resize(1280, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("N3"));
        QVERIFY(w);
        w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker1"))->setDate(QDate(2026, 3, 3));
        w->findChild<QDateEdit *>(QStringLiteral("DateTimePicker2"))->setDate(QDate(2026, 3, 7));
        auto *lookup = w->findChild<QComboBox *>(QStringLiteral("DBLookupComboboxEh_CK"));
        lookup->setCurrentIndex(lookup->findData(QStringLiteral("002")));
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        QCOMPARE(summaryRows(w), QStringLiteral("1001:/4//4"));
        DataGrid *grid = w->grid();
        auto *footer = grid->findChild<QWidget *>(QStringLiteral("footer"));
        QVERIFY(footer);
        // With warehouse 002 the before and removed columns have no figure in any row, yet their
        // footers must read 0.
        for (const auto &[field, sum] : { std::pair { "QCSL", "0" }, std::pair { "RKSL", "4" },
                 std::pair { "CKSL", "0" }, std::pair { "JCSL", "4" } }) {
            const int c = grid->columnOf(QLatin1String(field));
            QCOMPARE(grid->footerText(c), QLatin1String(sum));
            // Scrolls the column into view so that its footer cell is on screen.
            grid->scrollTo(grid->dataSet()->index(0, c));
            QCoreApplication::processEvents();
            // The ink of the footer cell, inside its border lines.
            const QImage image = footer->grab().toImage();
            // The column's left edge in footer coordinates: the viewport's offset from the footer
            // plus the column's place in the viewport.
            const int left = grid->viewport()->x() - footer->x() + grid->columnViewportPosition(c);
            const int right = left + grid->columnWidth(c) - 1;
            int first = -1, last = -1;
            // Skips two pixels at each border. For each x it takes the first dark pixel (gray
            // below 100) going down, and records the first and last x that have ink.
            for (int x = qMax(0, left + 2); x <= qMin(image.width() - 1, right - 2); ++x) {
                for (int y = 2; y < image.height() - 2; ++y) {
                    if (qGray(image.pixel(x, y)) < 100) {
                        first = first < 0 ? x : first;
                        last = x;
                        break;
                    }
                }
            }
            QVERIFY2(first >= 0, field);
            // Right alignment: the ink starts past the middle and ends within 10 pixels of the
            // right edge. For a column at 100..199, first must be above 149 and last at least 189.
            QVERIFY2(first > (left + right) / 2 && last >= right - 10,
                qPrintable(QStringLiteral("%1: ink %2..%3 in %4..%5")
                               .arg(QLatin1String(field))
                               .arg(first)
                               .arg(last)
                               .arg(left)
                               .arg(right)));
        }
    }

    void stockDetail_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Lists at once on the user's warehouse without empty rows; category, warehouse and the
    // zero choice list again; the two maintenance commands.
    void stockDetail()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(seedStockRows());
        // Only category 01 gets a name, so the tree shows one child, while B's 0101 has no node.
        QVERIFY(seedExec(QStringLiteral("insert into BM_SPLB (BM, MC) values ('01', '食品')")));
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("CD_KCMX"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TKC_KCDTB"));
        // The category tree: its root and one node per category.
        auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TV_LB"));
        QVERIFY(tree);
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("商品类别"));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("01.食品"));
        // The root is current at the start, meaning all categories.
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QCoreApplication::processEvents();
        // The first list shows the user's warehouse, 001, without zero rows: N 3 and A 5, so the
        // KCSL footer is 8.
        QCOMPARE(stockRows(w), QStringLiteral("001 N, 001 A"));
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QCOMPARE(w->grid()->footerSum(QStringLiteral("KCSL")), QStringLiteral("8"));
        // Category 01 leaves only A: N has no category and B's zero row is hidden.
        choose(w, "TV_LB", QStringLiteral("01"));
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QCOMPARE(stockRows(w), QStringLiteral("001 A"));
        choose(w, "ComboBox2", QStringLiteral("全部商品"));
        // Showing all goods brings back B's zero row.
        QCOMPARE(stockRows(w), QStringLiteral("001 A, 001 B"));
        choose(w, "ComboBox2", QStringLiteral("只显示数量为零的商品"));
        // Showing only zeros leaves B alone.
        QCOMPARE(stockRows(w), QStringLiteral("001 B"));
        choose(w, "ComboBox2", QStringLiteral("全部商品"));
        // "%" is the root's code, meaning all categories; with all warehouses, all five rows show.
        choose(w, "TV_LB", QStringLiteral("%"));
        choose(w, "DBLookupComboboxEh_CK", allWarehouses);
        QCOMPARE(stockRows(w), QStringLiteral("001 N, 001 A, 001 B, 002 A, 002 B"));

        // Declined: nothing goes. Confirmed: the empty rows go, the deposit stays.
        w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt(), 5);
        env->prompt().answers << Prompt::Answer::Yes;
        // Confirmed: 002 A and 002 B go, and 001 B stays because of its deposit of 2.
        w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        QCOMPARE(stockRows(w), QStringLiteral("001 N, 001 A, 001 B"));

        env->prompt().answers << Prompt::Answer::Yes;
        // The cost command sets the amount to quantity times price (A: 5 × 8 = 40) and the cost to
        // the price (N: 2), so KCJE totals 40 + 3 × 2 = 46.
        w->findChild<QPushButton *>(QStringLiteral("HSFS"))->click();
        QCOMPARE(Db::scalar(QStringLiteral("select KCJE from KC_KCDTB where SPBM = 'A'")).toDouble(), 40.0);
        QCOMPARE(Db::scalar(QStringLiteral("select CBJJ from KC_KCDTB where SPBM = 'N'")).toDouble(), 2.0);
        QCOMPARE(w->grid()->footerSum(QStringLiteral("KCJE")), QStringLiteral("46"));

        // The totals by category of the chosen warehouse.
        choose(w, "DBLookupComboboxEh_CK", QStringLiteral("001"));
        // Opens the summary window, found on the main window by its object name.
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCoreApplication::processEvents();
        auto *summary = form->findChild<ReportWindow *>(QStringLiteral("TBBKCDTBHZ"));
        QVERIFY(summary);
        QVERIFY(summary->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCoreApplication::processEvents();
        // N has no category (3), A is in 01 (5), and B is in 0101 with 0.
        QCOMPARE(summaryTotals(summary), QStringLiteral(":=3, 01:食品=5, 0101:=0"));
        QVERIFY(summary->grid()->isColumnVisible(2));
        // A QPointer becomes null if the summary is deleted, so it covers both the closed case and
        // the deleted case.
        QPointer<ReportWindow> gone = summary;
        w->close();
        // Deferred deletes are sent twice, so that deletes posted during the first pass also run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gone || !gone->isVisible());
    }

    void stockFiguresStandWhole_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    // Stock amounts below zero whose total has a digit more than any row: the footer shows
    // the whole total with its sign, and every figure fits its column.
    void stockFiguresStandWhole()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        // Four goods, each with -3 in stock and an amount of -45443416.36, whose total of
        // -181773665.44 has one more digit.
        for (int i = 1; i <= 4; ++i) {
            const QString code = QStringLiteral("N%1").arg(i);
            QVERIFY(seedExec(QStringLiteral("insert into BM_SP (BM, MC) values (?, '负库存')"),
                { code }));
            QVERIFY(seedExec(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE) "
                                            "values ('001', ?, '', -3, -45443416.36)"),
                { code }));
        }
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("CD_KCMX"));
        QVERIFY(w);
        QCoreApplication::processEvents();
        QCOMPARE(w->grid()->dataSet()->rowCount(), 4);
        QCOMPARE(w->grid()->footerText(w->grid()->columnOf(QStringLiteral("KCJE"))),
            QStringLiteral("-181773665.44"));
        QCoreApplication::processEvents();
        // Lists every cell or footer figure that does not fit its column.
        const QStringList problems = WindowLayoutCheck::gridProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // The network edition with its server away: the stock list says why in words and keeps
    // the rows it showed; once the server is back the same button lists again.
    void stockDetailKeepsItsRowsWhileTheServerIsAway()
    {
        // Runs only on Postgres, where the server can be stopped from taking connections.
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
        QVERIFY(startMainWindow(env, form, TestEnv::Postgres));
        QVERIFY(seedStockRows());
        // Set to 0 for this test; cleanup puts 3000 back.
        Db::setReconnectIntervalForTests(0);
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("CD_KCMX"));
        QVERIFY(w);
        // Waits until the count text shows that the first listing finished.
        QTRY_VERIFY(w->countText().startsWith(QStringLiteral("合计:(")));
        const int rows = w->grid()->dataSet()->rowCount();
        QVERIFY(rows > 0);
        const QString count = w->countText();

        ServerControl server(env->target());
        QVERIFY(server.ok());
        // New connections are refused and open sessions are ended, so the next query loses its
        // connection.
        QVERIFY(server.allowConnections(false));
        QVERIFY(server.endSessions());
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        const QString said = env->prompt().lastText();
        QVERIFY2(said.contains(ErrorText::connectionLost()), qPrintable(said));
        // The rows and the count from before stay in place.
        QCOMPARE(w->grid()->dataSet()->rowCount(), rows);
        QCOMPARE(w->countText(), count);

        QVERIFY(server.allowConnections(true));
        // The zero rows now hold 1. 001 B is the only one in the user's warehouse, so one more row
        // is listed.
        QVERIFY(seedExec(QStringLiteral("update KC_KCDTB set KCSL = 1 where KCSL = 0")));
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        QCOMPARE(w->grid()->dataSet()->rowCount(), rows + 1);
    }

    void stockSummaryGrouping_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("grouping");
        QTest::addColumn<QString>("totals");
        // Warehouse 001 holds A 5 (made by 1号厂, note 进口), B 0 (1号厂, no note) and N 3
        // (2号厂, 进口).
        const struct
        {
            const char *grouping;
            const char *totals;
        } cases[] = {
            { "按类别", ":=3, 01:食品=5, 0101:=0" },
            { "按其他属性", "1号厂=5, 2号厂=3" },
            { "按备注", "=0, 进口=8" },
        };
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const auto &c : cases)
                QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres",
                    c.grouping)
                    << backend << QString::fromUtf8(c.grouping) << QString::fromUtf8(c.totals);
        }
    }
    // Each grouping of the summary totals the stock of the detail's warehouse by its own
    // column of the goods, under its own title.
    void stockSummaryGrouping()
    {
        QFETCH(int, backend);
        QFETCH(QString, grouping);
        QFETCH(QString, totals);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(seedStockRows());
        QVERIFY(seedExec(QStringLiteral("insert into BM_SPLB (BM, MC) values ('01', '食品')")));
        // B's note is left null, so it falls into an empty group.
        for (const auto &[code, maker, note] : { std::tuple{ "A", "1号厂", "进口" },
                 std::tuple<const char *, const char *, const char *>{ "B", "1号厂", nullptr },
                 std::tuple{ "N", "2号厂", "进口" } }) {
            // Sets the maker (SCCJ) and the note (BZ) that two of the groupings use.
            QVERIFY(seedExec(QStringLiteral("update BM_SP set SCCJ = ?, BZ = ? where BM = ?"),
                { QString::fromUtf8(maker), note ? QVariant(QString::fromUtf8(note)) : QVariant(),
                    QString::fromLatin1(code) }));
        }
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("CD_KCMX"));
        QVERIFY(w);
        // The summary totals the warehouse chosen in the detail.
        choose(w, "DBLookupComboboxEh_CK", QStringLiteral("001"));
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCoreApplication::processEvents();
        auto *summary = form->findChild<ReportWindow *>(QStringLiteral("TBBKCDTBHZ"));
        QVERIFY(summary);
        QCoreApplication::processEvents();
        // The grouping is passed as a string, so choose tries it as item data first and then as
        // text.
        choose(summary, "ComboBox1", grouping);
        QCoreApplication::processEvents();
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QCOMPARE(summary->grid()->columnTitle(0), grouping);
        // By note, A 5 + N 3 = 8 under 进口, and B's 0 under the empty group.
        QCOMPARE(summaryTotals(summary), totals);
    }

    // Without right "16" only the user's warehouse loses its empty rows; without "11" no
    // amount, without "10" no cost and no cost reset.
    void stockDetailRights()
    {
        // Runs on the default backend only.
        QVERIFY(startMainWindow(env, form));
        QVERIFY(seedStockRows());
        // This rights list has neither 10, 11 nor 16.
        currentSession->UserRights = QStringLiteral("QX-21,");
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("CD_KCMX"));
        QVERIFY(w);
        QCoreApplication::processEvents();
        // Without right 11 the amount column is hidden, and without right 10 the cost column is
        // hidden.
        QVERIFY(!w->grid()->isColumnVisible(w->grid()->columnOf(QStringLiteral("KCJE"))));
        QVERIFY(!w->grid()->isColumnVisible(w->grid()->columnOf(QStringLiteral("CBJJ"))));
        QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("HSFS"))->isVisibleTo(w));
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCoreApplication::processEvents();
        auto *summary = form->findChild<ReportWindow *>(QStringLiteral("TBBKCDTBHZ"));
        QVERIFY(summary);
        // The summary hides its total amount in the same way.
        QVERIFY(!summary->grid()->isColumnVisible(summary->grid()->columnOf(QStringLiteral("ZJE"))));
        env->prompt().answers << Prompt::Answer::Yes;
        w->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
        // 002 keeps both of its empty rows; 001 keeps A, N and B, which is kept by its deposit.
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB where CKBM = '002'")).toInt(), 2);
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from KC_KCDTB where CKBM = '001'")).toInt(), 3);
    }

    void lowStockAlarm_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void lowStockAlarm()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(seedGoods());
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("N2"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TBBKCBJ"));
        // Edit1 is hidden and the footer is off in this report.
        QVERIFY(!w->findChild<QLineEdit *>(QStringLiteral("Edit1"))->isVisibleTo(w));
        QVERIFY(!w->grid()->footerVisible());
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        QStringList listed;
        const QAbstractItemModel *rows = w->grid()->dataSet();
        // Column 0 holds the goods code and column 6 the stock quantity.
        for (int r = 0; r < rows->rowCount(); ++r)
            listed << rows->index(r, 0).data(Qt::EditRole).toString() + QLatin1Char('=')
                    + DisplayFormat::decimalText(rows->index(r, 6).data(Qt::EditRole));
        // A sums 5 + 4.5 over the two warehouses, C has no stock row and lists as 0, D is
        // negative, and F has no category. B meets its minimum, E's minimum is 0, and G is matched
        // by the "g" row.
        QCOMPARE(listed.join(u' '), QStringLiteral("A=9.5 C=0 D=-3 F=1"));

        // Design does nothing here; print is the plain table, upright, under the caption.
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton5"))->click();
        QVERIFY(env->prompt().messages.isEmpty());
        // The print button sends one document to the recording sink.
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton3"))->click();
        QCOMPARE(sink->previewed.size(), 1);
        const report::ReportDocument &doc = sink->previewed.first();
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Title")).value(0).text,
            QStringLiteral("商品库存报警表"));
        // The page is upright, not landscape.
        QVERIFY(!doc.layout->page.landscape);
        QVERIFY(doc.allText().contains(QStringLiteral("最低库存")));
    }
};

// Creates the application and runs every private slot as a test.
QTEST_MAIN(tst_StockLists)
#include "tst_stocklists.moc"
