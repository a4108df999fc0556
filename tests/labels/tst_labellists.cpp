/*
 * Drives the label-list windows against a real test database for each backend, seeding goods,
 * stock and receipt rows through small insert helpers. Input goes in the way a user gives it:
 * typeInto() writes through the grid's model as the cell editor does, click() presses toolbar
 * buttons by object name, and whenModal() answers the next modal dialog. Results are read back
 * from the window's line model with linesOf(), from the saved table with savedLines(), and from
 * prompts recorded by TestEnv. init() installs a fresh recording print sink before each test and
 * cleanup() removes it, so previews and PDFs of one test never reach the next. Printed output is
 * rendered with pdftoppm and scanned with zbarimg.
 */
#include "../core/otherpc.h"
#include "barcode.h"
#include "database.h"
#include "datagrid.h"
#include "goodsrules.h"
#include "labellistwindow.h"
#include "../pickers/pickertest.h"
#include "../printing/pdftext.h"
#include "printformats.h"
#include "printsink.h"
#include "reportrenderer.h"
#include "session.h"
#include "testenv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>

// The barcode and shelf-label lists through their windows: copy counts, look-ups, the goods'
// barcode, saving per user, and the printed labels read back from the PDF (barcodes scanned
// with zbarimg, texts with pdftotext).

namespace {

// Any name other than "shelf" gives the barcode list, so a misspelt kind in a data row silently
// tests barcodes.
const LabelListKind &kindNamed(const QString &name)
{
    return name == QLatin1String("shelf") ? LabelListKind::shelfLabels() : LabelListKind::barcodeList();
}

// Every goods lands in category "01"; retail and first price default to 3.5 and 3.2. Returns the
// Db::exec result so callers can QVERIFY it.
bool addGoods(const QString &code, const QString &name, const QString &jp, const QString &barcode,
    double retail = 3.5, double price1 = 3.2, const QString &model = {}, const QString &unit = {})
{
    return Db::exec(QStringLiteral("insert into BM_SP (BM,MC,LB,JP,TXM,LSJ,SJ1,XH,DW) "
                                   "values (?,?,?,?,?,?,?,?,?)"),
        { code, name, QStringLiteral("01"), jp, barcode, retail, price1, model, unit });
}

// Stock goes into warehouse "01" at cost 2.0, its value being quantity × 2. Calling again with
// another batch adds a second row for the same goods instead of replacing the first.
bool addStock(const QString &goods, double quantity, const QString &batch = QStringLiteral("P1"))
{
    return Db::exec(QStringLiteral("insert into KC_KCDTB (CKBM,SPBM,SCPH,KCSL,KCJE,CBJJ) "
                                   "values (?,?,?,?,?,?)"),
        { QStringLiteral("01"), goods, batch, quantity, quantity * 2, 2.0 });
}

// Unit price is fixed at 2.0 and the amount is quantity × 2; XH gets a fixed text. The barcode
// goes into the receipt line only, never into BM_SP.
bool addReceiptLine(const QString &bill, int n, const QString &goods, const QString &name,
    double quantity, const QString &barcode)
{
    return Db::exec(QStringLiteral("insert into RKD_MX (ID,DJXH,SPBM,SPMC,TXM,XH,SL,DJ,JE) "
                                   "values (?,?,?,?,?,?,?,?,?)"),
        { bill, n, goods, name, barcode, QStringLiteral("箱"), quantity, 2.0, quantity * 2 });
}

// Two goods most tests start from: K01 可乐 (barcode 111) and X01 雪碧 (barcode 222).
bool addTwoGoods()
{
    // && stops at the first failure, so X01 is not added if K01 could not be.
    return addGoods("K01", "可乐", "KL", "111") && addGoods("X01", "雪碧", "XB", "222");
}

QString goodsBarcode(const QString &code)
{
    // Gives an empty string when no goods has that code.
    return Db::scalar(QStringLiteral("select TXM from BM_SP where BM=?"), { code }).toString();
}

// "SPBM:SL" of every line, in list order.
QStringList linesOf(LabelListWindow &w)
{
    QStringList out;
    // Reads the list's own model row by row, so the order is the model's and not the grid view's.
    LabelLines *m = w.list().lines();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->value(r, QStringLiteral("SPBM")).toString() + QLatin1Char(':')
                + m->value(r, QStringLiteral("SL")).toString();
    return out;
}

QStringList savedLines(const QString &table, const QString &user)
{
    QStringList out;
    // The table name can only go in through arg() because identifiers cannot be bound; the user
    // code is bound.
    QSqlQuery q = Db::query(
        QStringLiteral("select XH,SPBM,SL from %1 where ID=? order by XH").arg(table), { user });
    while (q.next())
        out << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString() + QLatin1Char(':')
                + q.value(2).toString();
    return out;
}

// Types into a cell of the window's grid as the cell editor hands it over.
void typeInto(LabelListWindow &w, int row, const QString &field, const QString &text)
{
    DataGrid *g = w.grid();
    // The index is built on the list's model and then mapped to the grid's view, since the grid
    // may show rows in another order.
    const QModelIndex source = w.list().lines()->index(row, w.list().lines()->fieldIndex(field));
    const QModelIndex view = g->dataSet()->mapFromSource(source);
    // The cell is made current first, as it would be under a typing user's editor.
    g->setCurrentIndex(view);
    // QVERIFY inside this void helper only returns from the helper; the test goes on but is
    // already marked failed.
    QVERIFY(g->model()->setData(view, text, Qt::EditRole));
}

void click(QWidget &w, const char *name)
{
    // A missing button fails the test with its object name as the message.
    auto *b = w.findChild<QToolButton *>(QLatin1String(name));
    QVERIFY2(b, name);
    b->click();
}

using PickerTest::whenModal;

// The barcodes found in a picture, "TYPE:data" each.
QStringList scan(const QImage &image, const QString &folder)
{
    // Each call overwrites the same scan.png in the folder, so scans must run one after another.
    const QString png = QDir(folder).filePath(QStringLiteral("scan.png"));
    if (!image.save(png))
        return { QStringLiteral("cannot save") };
    QProcess p;
    // With --quiet zbarimg prints only one "TYPE:data" line per symbol found, which the split
    // below turns into one entry each.
    p.start(QStandardPaths::findExecutable(QStringLiteral("zbarimg")), { QStringLiteral("--quiet"), png });
    // The wait's result is not checked; a timed-out scan gives whatever output came before it,
    // usually none.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The pages of a PDF rendered by pdftoppm at 300 dpi.
QList<QImage> renderPdf(const QString &pdf, const QString &folder)
{
    QProcess p;
    const QString prefix = QDir(folder).filePath(QStringLiteral("page"));
    // pdftoppm writes page-N.png files under the prefix, one per PDF page, at 300 dpi.
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
        { QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf, prefix });
    p.waitForFinished(60000);
    QList<QImage> pages;
    // Sorting by name puts the pages in order; files left from earlier calls in the same folder
    // would be picked up too, so callers pass a fresh folder.
    QStringList files = QDir(folder).entryList({ QStringLiteral("page-*.png") }, QDir::Files, QDir::Name);
    for (const QString &f : files)
        pages << QImage(QDir(folder).filePath(f));
    return pages;
}

} // namespace

class tst_LabelLists : public QObject
{
    Q_OBJECT

    report::RecordingPrintSink *sink = nullptr;
    // Lives as long as the test object, so the PDFs of every test stay until the whole run ends.
    QTemporaryDir pdfs;

private slots:
    // Runs before every test function and every data row, so each gets an empty sink whose
    // previews start at zero.
    void init()
    {
        sink = new report::RecordingPrintSink;
        sink->pdfFolder = pdfs.path();
        report::PrintSink::install(sink);
    }
    // Removes the sink so nothing printed after a test is recorded into it.
    void cleanup() { report::PrintSink::install(nullptr); }

    void copyCounts_data();
    void copyCounts();
    void typedCodeLooksUpAndChooses_data();
    void typedCodeLooksUpAndChooses();
    void pickerFillsTheCurrentLineOfItsWindow();
    void typedBarcodeGoesToTheGoods_data();
    void typedBarcodeGoesToTheGoods();
    void barcodeGivenMeanwhileOnAnotherTill_data();
    void barcodeGivenMeanwhileOnAnotherTill();
    void receiptBarcodesNeverReachTheGoods_data();
    void receiptBarcodesNeverReachTheGoods();
    void goodsExtractAndCategory_data();
    void goodsExtractAndCategory();
    void codesAndNamesKeepTheirWidth_data();
    void codesAndNamesKeepTheirWidth();
    void eachUserKeepsOwnList_data();
    void eachUserKeepsOwnList();
    void sameLoginOnTwoTillsLastSaveWins_data();
    void sameLoginOnTwoTillsLastSaveWins();
    void failedSaveRollsBackAndPrintsNothing_data();
    void failedSaveRollsBackAndPrintsNothing();
    void printedLabelsScanBack_data();
    void printedLabelsScanBack();
    void copiesAreCappedWithAMessage();
    void defaultTemplatesPlaceTheirObjects_data();
    void defaultTemplatesPlaceTheirObjects();
};

// Goods A has 5 in stock, B 0.4, C −3 and D no stock row; the receipt brought 5, 0.4 and −3
// of A, B and C. Each column is the count of the goods' line ("-" for no line).
void tst_LabelLists::copyCounts_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");
    // Every row is added once per backend, its name prefixed with the backend.
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
        // Typed lines take the goods' stock but at least 1: A's 5 stays, B's 0.4, C's −3 and D's
        // missing stock all become 1.
        QTest::addRow("%s barcode list, typed: the stock, at least 1", db)
            << b << "barcode" << "typed" << QStringList { "5", "1", "1", "1" };
        // The stock extract drops the fraction, so B's 0.4 gives 0, keeps C's −3, and adds no line
        // for D, which has no stock row.
        QTest::addRow("%s barcode list, stock extract: the stock cut to whole labels", db)
            << b << "barcode" << "stock" << QStringList { "5", "0", "-3", "-" };
        // The receipt quantities equal the stock ones, so the counts match the stock extract.
        QTest::addRow("%s barcode list, receipt extract: the received quantity", db)
            << b << "barcode" << "receipt" << QStringList { "5", "0", "-3", "-" };
        // A shelf label list counts one per goods whatever the stock, but the extracts still leave
        // out D.
        QTest::addRow("%s shelf labels, typed: one", db)
            << b << "shelf" << "typed" << QStringList { "1", "1", "1", "1" };
        QTest::addRow("%s shelf labels, stock extract: one", db)
            << b << "shelf" << "stock" << QStringList { "1", "1", "1", "-" };
        QTest::addRow("%s shelf labels, receipt extract: one", db)
            << b << "shelf" << "receipt" << QStringList { "1", "1", "1", "-" };
    }
}

void tst_LabelLists::copyCounts()
{
    QFETCH(int, backend);
    QFETCH(QString, kind);
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    // Skips the row when that backend is not available.
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    const QStringList goods { "GA", "GB", "GC", "GD" };
    const double stock[] = { 5, 0.4, -3 };
    for (int i = 0; i < goods.size(); ++i) {
        QVERIFY(addGoods(goods[i], QStringLiteral("商品") + goods[i], QStringLiteral("JP") + goods[i],
            QStringLiteral("B") + goods[i]));
        // Only the first three goods get a stock row and a receipt line; GD has neither.
        if (i < 3) {
            QVERIFY(addStock(goods[i], stock[i]));
            // Receipt lines are numbered from 1 in goods order, with the goods code as their name.
            QVERIFY(addReceiptLine(QStringLiteral("RK0001"), i + 1, goods[i], goods[i], stock[i], {}));
        }
    }
    // Stock in two batches adds up: A holds 2 + 3.
    QVERIFY(Db::exec(QStringLiteral("update KC_KCDTB set KCSL=2 where SPBM='GA'")));
    // Without summing, A would show 2 or 3 and not the 5 the rows expect.
    QVERIFY(addStock(QStringLiteral("GA"), 3, QStringLiteral("P2")));

    LabelListWindow w(kindNamed(kind));
    if (source == QLatin1String("typed")) {
        for (const QString &g : goods) {
            // One line per goods, GD included, filled by typing its code.
            const int row = w.appendLine();
            typeInto(w, row, QStringLiteral("SPBM"), g);
        }
    } else if (source == QLatin1String("stock")) {
        // BitBtn1 extracts from stock, taking every goods with a stock row.
        click(w, "BitBtn1");
    } else {
        // The receipt number goes into Edit1 before BitBtn2 extracts that receipt.
        w.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("RK0001"));
        click(w, "BitBtn2");
    }
    QStringList got;
    const QStringList lines = linesOf(w);
    for (const QString &g : goods) {
        // "-" stays when no line belongs to the goods; with several lines for one goods the last
        // one's count wins.
        QString count = QStringLiteral("-");
        for (const QString &l : lines) {
            if (l.startsWith(g + QLatin1Char(':')))
                count = l.mid(g.size() + 1);
        }
        got << count;
    }
    QCOMPARE(got, expected);
    // No row may raise any prompt, not even one that leaves the counts right.
    QCOMPARE(env.prompt().messages.size(), 0);
}

void tst_LabelLists::typedCodeLooksUpAndChooses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("pick");      // row picked in the chooser; -1: no chooser, -2: cancel
    QTest::addColumn<QString>("line");  // SPBM|SPMC|TXH|LSJ|SJ1|TXM after it
    QTest::addColumn<QString>("message");
    // An exact code fills the whole line at once, with the goods' model as TXH and its barcode as
    // TXM.
    QTest::newRow("code") << "barcode" << "K01" << -1 << "K01|可乐|330ml|3.5|3.2|6901234567892" << "";
    QTest::newRow("code ignores case") << "shelf" << "k01" << -1 << "K01|可乐|330ml|3.5|3.2|6901234567892" << "";
    // "xb" matches the pinyin of both X01 and X02, so the chooser opens; row 1 is X02.
    QTest::newRow("pinyin fragment, two goods, second picked")
        << "barcode" << "xb" << 1 << "X02|雪碧大|2L|6.8|6.5|X2" << "";
    // A cancelled chooser leaves every field empty: six empty values joined by "|" give five bars.
    QTest::newRow("pinyin fragment, chooser cancelled") << "shelf" << "xb" << -2 << "|||||" << "";
    // Nothing found leaves the line empty and shows the message.
    QTest::newRow("nothing matches") << "barcode" << "ZZZ" << -1 << "|||||" << "编码不存在！";
}

void tst_LabelLists::typedCodeLooksUpAndChooses()
{
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(int, pick);
    QFETCH(QString, line);
    QFETCH(QString, message);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(addGoods("K01", "可乐", "KL", "6901234567892", 3.5, 3.2, "330ml"));
    QVERIFY(addGoods("X01", "雪碧", "XB", "X1", 3.0, 2.8, "500ml"));
    QVERIFY(addGoods("X02", "雪碧大", "XBD", "X2", 6.8, 6.5, "2L"));
    LabelListWindow w(kindNamed(kind));
    const int row = w.appendLine();
    bool chooserSeen = false;
    // A handler is registered only when a chooser is expected; pick −2 just rejects it.
    if (pick != -1) {
        whenModal([&](QDialog *d) {
            // The dialog is recognised by its object name, and the flag shows it really opened.
            chooserSeen = d->objectName() == QLatin1String("Txspx");
            auto *g = d->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
            if (pick >= 0 && g) {
                // The row is made current and Plus pressed, which is how the chooser hands its
                // pick over.
                g->setCurrentIndex(g->dataSet()->index(pick, 0));
                QTest::keyClick(g, Qt::Key_Plus);
            }
            // If the key did not close the dialog, rejecting it ends the modal loop so the test
            // cannot hang.
            if (d->isVisible())
                d->reject();
        });
    }
    typeInto(w, row, QStringLiteral("SPBM"), typed);
    // The chooser must open exactly when the row expects one.
    QCOMPARE(chooserSeen, pick != -1);
    QStringList cells;
    for (const char *f : { "SPBM", "SPMC", "TXH", "LSJ", "SJ1", "TXM" })
        cells << w.list().lines()->value(row, QLatin1String(f)).toString();
    QCOMPARE(cells.join(QLatin1Char('|')), line);
    if (message.isEmpty()) {
        QCOMPARE(env.prompt().messages.size(), 0);
    } else {
        // Both the text and the caption of the last prompt are checked.
        QCOMPARE(env.prompt().lastText(), message);
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    }
}

// The code column's button: the category picker hands its pick to the current line of the
// window that opened it, never to the other list's window.
void tst_LabelLists::pickerFillsTheCurrentLineOfItsWindow()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(addTwoGoods());
    LabelListWindow barcodes(LabelListKind::barcodeList());
    LabelListWindow shelves(LabelListKind::shelfLabels());
    barcodes.appendLine();
    // The shelf window gets two lines and the barcode window one, so a pick landing in the wrong
    // window or line shows.
    shelves.appendLine();
    const int second = shelves.appendLine();
    QString seen;
    // Picks row 1 in the picker, which is X01 since K01 was added first, and confirms with Plus.
    whenModal([&](QDialog *d) {
        seen = d->objectName();
        auto *g = d->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
        g->setCurrentIndex(g->dataSet()->index(1, 0));
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Plus);
        if (d->isVisible())
            d->reject();
    });
    // The code column's button opens the category picker for the shelf window.
    click(shelves, "SPBMButton");
    QCOMPARE(seen, QStringLiteral("TXZSP"));
    // The first shelf line stays empty and only the current, second line gets X01 with its one
    // label.
    QCOMPARE(linesOf(shelves), (QStringList { ":", "X01:1" }));
    QCOMPARE(shelves.currentRow(), second);
    // The barcode window's only line is untouched.
    QCOMPARE(linesOf(barcodes), QStringList { ":" });
}

void tst_LabelLists::typedBarcodeGoesToTheGoods_data()
{
    // One data row per backend.
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// Typed on a line, a barcode is the goods' barcode at once, before and without any save; one
// that another goods carries is refused; an empty text leaves the goods' barcode alone.
void tst_LabelLists::typedBarcodeGoesToTheGoods()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    QVERIFY(addTwoGoods());
    LabelListWindow w(LabelListKind::barcodeList());
    const int row = w.appendLine();
    typeInto(w, row, QStringLiteral("SPBM"), QStringLiteral("K01"));

    // The typed barcode reaches BM_SP at once, with no save in between.
    typeInto(w, row, QStringLiteral("TXM"), QStringLiteral("6901234567892"));
    QCOMPARE(goodsBarcode("K01"), QStringLiteral("6901234567892"));
    QCOMPARE(w.list().lines()->value(row, QStringLiteral("TXM")).toString(), QStringLiteral("6901234567892"));
    QCOMPARE(env.prompt().messages.size(), 0);
    // Nothing is saved to the user's list by this; only the goods changed.
    QCOMPARE(savedLines(QStringLiteral("BM_TXM"), QStringLiteral("000")), QStringList());

    // 222 already belongs to X01, so the goods and the line keep the old barcode and the message
    // names X01.
    typeInto(w, row, QStringLiteral("TXM"), QStringLiteral("222"));
    QCOMPARE(goodsBarcode("K01"), QStringLiteral("6901234567892"));
    QCOMPARE(w.list().lines()->value(row, QStringLiteral("TXM")).toString(), QStringLiteral("6901234567892"));
    QVERIFY2(env.prompt().lastText().contains(QStringLiteral("X01")), qPrintable(env.prompt().lastText()));
    QCOMPARE(GoodsRules::goodsWithBarcode(QStringLiteral("222"), QStringLiteral("x01")).isValid(), false);

    // Empty text clears the line's barcode but leaves the goods' one as it was.
    typeInto(w, row, QStringLiteral("TXM"), QString());
    QCOMPARE(goodsBarcode("K01"), QStringLiteral("6901234567892"));
    QVERIFY(w.list().lines()->value(row, QStringLiteral("TXM")).toString().isEmpty());
}

void tst_LabelLists::barcodeGivenMeanwhileOnAnotherTill_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// Another till is giving the same barcode to another goods right now: this till waits for it
// and then refuses, so two goods never end up with one barcode.
void tst_LabelLists::barcodeGivenMeanwhileOnAnotherTill()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    QVERIFY(addTwoGoods());
    const QString barcode = QStringLiteral("6901234567892");
    // Set by the other connection once it holds the lock, or once it gave up, so the wait below
    // always ends.
    std::atomic<bool> holding { false };
    QString otherError;
    {
        // Plays a second till: the callback gets a connection of its own to the same database.
        OtherPc other(QStringLiteral("till2"), env.target(), [&](QSqlDatabase db) {
            TransactionGuard tx(db);
            QSqlQuery q(db);
            // Locks a key made of the column and the barcode, then gives the barcode to X01, all
            // in one open transaction.
            if (!tx.isActive()
                || !Dialect::of(db).lockKey(db, QStringLiteral("BM_SP.TXM ") + barcode, &otherError)
                || !q.prepare(QStringLiteral("update BM_SP set TXM = ? where BM = 'X01'"))) {
                // Any failure is collected for the check after the block, and holding is set so
                // the main thread does not wait forever.
                otherError += tx.lastError() + q.lastError().text();
                holding = true;
                return;
            }
            q.addBindValue(barcode);
            q.exec();
            holding = true;
            // The lock and the uncommitted update are held 400 ms, long enough for this till's
            // write to run into them.
            QThread::msleep(400);
            tx.commit();
        });
        // This till writes only once the other one holds the lock, so its write has to wait for
        // the commit.
        while (!holding)
            QThread::msleep(5);
        QString message;
        // After the other till commits, K01's write must come back as a duplicate naming X01.
        QCOMPARE(int(writeGoodsBarcode(QStringLiteral("K01"), barcode, &message)),
            int(BarcodeWrite::Duplicate));
        QVERIFY2(message.contains(QStringLiteral("X01")), qPrintable(message));
    }
    // The other till must have run without error, or the duplicate above would prove nothing.
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    // K01 keeps the 111 it was given by addTwoGoods, and X01 holds the barcode the other till
    // committed.
    QCOMPARE(goodsBarcode("K01"), QStringLiteral("111"));
    QCOMPARE(goodsBarcode("X01"), barcode);
}

void tst_LabelLists::receiptBarcodesNeverReachTheGoods_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_LabelLists::receiptBarcodesNeverReachTheGoods()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    QVERIFY(addGoods("K01", "可乐", "KL", "6901234567892"));
    QVERIFY(addGoods("X01", "雪碧", "XB", "X-NEW"));
    // An old receipt with an old barcode and one without any.
    QVERIFY(addReceiptLine("RK0009", 1, "K01", "可乐", 2, "OLD-1"));
    QVERIFY(addReceiptLine("RK0009", 2, "X01", "雪碧", 1, ""));
    LabelListWindow w(LabelListKind::barcodeList());
    w.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("RK0009"));
    click(w, "BitBtn2");
    QCOMPARE(w.list().lines()->rowCount(), 2);
    // The line shows the receipt's old barcode, while both goods keep theirs.
    QCOMPARE(w.list().lines()->value(0, QStringLiteral("TXM")).toString(), QStringLiteral("OLD-1"));
    QCOMPARE(goodsBarcode("K01"), QStringLiteral("6901234567892"));
    QCOMPARE(goodsBarcode("X01"), QStringLiteral("X-NEW"));
    // A receipt number that does not exist adds nothing.
    w.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("RK9999"));
    // A receipt number with no lines adds nothing and says nothing.
    click(w, "BitBtn2");
    QCOMPARE(w.list().lines()->rowCount(), 2);
    QCOMPARE(env.prompt().messages.size(), 0);
}

void tst_LabelLists::goodsExtractAndCategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("stockLines");
    QTest::addColumn<QString>("goodsLines");
    // "%" is the item data that stands for all categories. The goods extract orders by category
    // then code, so A2 (01) comes before A1 (0101) and B1 (02).
    QTest::newRow("all, by category then code") << "%" << "A1:4 B1:7" << "A2:1 A1:1 B1:1";
    // Category 01 also takes in goods of 0101, so A1 and A2 both come with it.
    QTest::newRow("category 01 and below") << "01" << "A1:4" << "A2:1 A1:1";
    QTest::newRow("category 02") << "02" << "B1:7" << "B1:1";
}

void tst_LabelLists::goodsExtractAndCategory()
{
    QFETCH(QString, category);
    QFETCH(QString, stockLines);
    QFETCH(QString, goodsLines);
    TestEnv env;
    QVERIFY(env.ok());
    // 0101 is a subcategory of 01, which is what the "and below" row relies on.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM,MC) values ('01','饮料'),('02','零食'),('0101','汽水')")));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM,MC,LB) values ('A1','a','0101'),('A2','b','01'),('B1','c','02')")));
    QVERIFY(addStock("A1", 4));
    QVERIFY(addStock("B1", 7));
    // The same data is used for both kinds, each in a fresh window, so nothing saved carries from
    // one to the other.
    for (const QString &kind : { QStringLiteral("barcode"), QStringLiteral("shelf") }) {
        LabelListWindow w(kindNamed(kind));
        auto *combo = w.findChild<QComboBox *>(QStringLiteral("TSPLB"));
        QCOMPARE(combo->itemText(0), QStringLiteral("全部"));
        QCOMPARE(combo->currentIndex(), 0);
        // Selects the category by its item data, not by its text.
        combo->setCurrentIndex(combo->findData(category));
        click(w, "BitBtn1");
        QString expected = stockLines;
        if (kind == QLatin1String("shelf")) {
            // Shelf labels count one per goods, so the stock counts 4 and 7 become 1.
            expected.replace(QStringLiteral(":4"), QStringLiteral(":1")).replace(QStringLiteral(":7"), QStringLiteral(":1"));
            QCOMPARE(linesOf(w).join(QLatin1Char(' ')), expected);
            // BitBtn3 adds every goods of the category after the stock lines already there, so A1
            // can show up twice.
            click(w, "BitBtn3");
            QCOMPARE(linesOf(w).join(QLatin1Char(' ')), expected + QLatin1Char(' ') + goodsLines);
        } else {
            QCOMPARE(linesOf(w).join(QLatin1Char(' ')), expected);
            // The barcode window has no goods extract button at all.
            QVERIFY(!w.findChild<QToolButton *>(QStringLiteral("BitBtn3")));
        }
    }
}

void tst_LabelLists::codesAndNamesKeepTheirWidth_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_LabelLists::codesAndNamesKeepTheirWidth()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    // The widths come from the schema, so the test follows it if a column is made wider.
    const int codeWidth = schema::tableColumn(QStringLiteral("BM_SP"), QStringLiteral("BM"))->size;
    const int nameWidth = schema::tableColumn(QStringLiteral("BM_SP"), QStringLiteral("MC"))->size;
    // A code that fills its column exactly, its last character differing, so cutting off even one
    // character shows.
    const QString code = QString(codeWidth - 1, QLatin1Char('7')) + QLatin1Char('8');
    // A name of exactly the column's width in characters, again with a different last character.
    const QString name = QString(nameWidth - 1, QChar(0x5546)) + QChar(0x54C1);
    QVERIFY(addGoods(code, name, "LONG", "L1"));
    {
        LabelListWindow w(LabelListKind::shelfLabels());
        const int row = w.appendLine();
        typeInto(w, row, QStringLiteral("SPBM"), code);
        QCOMPARE(w.list().lines()->value(row, QStringLiteral("SPMC")).toString(), name);
        // The list is saved and the window closed at the end of the block, so the next window
        // reads it back from the database.
        QVERIFY(w.save());
    }
    LabelListWindow again(LabelListKind::shelfLabels());
    // The saved line must come back with its code and name whole.
    QCOMPARE(again.list().lines()->value(0, QStringLiteral("SPBM")).toString(), code);
    QCOMPARE(again.list().lines()->value(0, QStringLiteral("SPMC")).toString(), name);
}

void tst_LabelLists::eachUserKeepsOwnList_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// Two logins keep two lists in one table; saving and deleting touch only the own lines.
void tst_LabelLists::eachUserKeepsOwnList()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    QVERIFY(addTwoGoods());
    // User 000 saves two lines first.
    currentSession->CurrentUserCode = QStringLiteral("000");
    {
        LabelListWindow w(LabelListKind::barcodeList());
        typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QStringLiteral("K01"));
        typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QStringLiteral("X01"));
        QVERIFY(w.save());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！"));
    }
    currentSession->CurrentUserCode = QStringLiteral("002");
    {
        LabelListWindow w(LabelListKind::barcodeList());
        // User 002 starts with an empty list, although 000's lines are in the same table.
        QCOMPARE(w.list().lines()->rowCount(), 0);
        typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QStringLiteral("X01"));
        QVERIFY(w.save());
        QCOMPARE(savedLines("BM_TXM", "002"), QStringList { "1:X01:1" });
        QCOMPARE(savedLines("BM_TXM", "000"), (QStringList { "1:K01:1", "2:X01:1" }));
        // A Yes is queued for the delete confirmation that SpeedButton3 asks.
        env.prompt().answers << Prompt::Answer::Yes;
        click(w, "SpeedButton3");
        QCOMPARE(env.prompt().lastText(), QStringLiteral("删除成功！"));
        QCOMPARE(w.list().lines()->rowCount(), 0);
        // Only 002's rows are gone; 000's are checked after reopening its list below.
        QCOMPARE(savedLines("BM_TXM", "002"), QStringList());
    }
    // The shelf list is a table of its own.
    QCOMPARE(savedLines("BM_TXMBQ", "000"), QStringList());
    currentSession->CurrentUserCode = QStringLiteral("000");
    LabelListWindow w(LabelListKind::barcodeList());
    // Reopened as 000, the window loads the two lines saved earlier.
    QCOMPARE(linesOf(w), (QStringList { "K01:1", "X01:1" }));
    // Lines deleted in the window and a new order are saved renumbered.
    w.setCurrentRow(0);
    click(w, "nbDelete");
    typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QStringLiteral("K01"));
    // Answering No to the delete confirmation must leave the saved rows as they were.
    env.prompt().answers << Prompt::Answer::No;
    click(w, "SpeedButton3");
    QCOMPARE(savedLines("BM_TXM", "000"), (QStringList { "1:K01:1", "2:X01:1" }));
    QVERIFY(w.save());
    // The save replaces the rows and numbers them from 1 in window order: X01 now first, K01
    // second.
    QCOMPARE(savedLines("BM_TXM", "000"), (QStringList { "1:X01:1", "2:K01:1" }));
}

void tst_LabelLists::sameLoginOnTwoTillsLastSaveWins_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

// One login on two tills, each with its own connection: a save replaces the user's whole list,
// so the list is always one till's list, numbered from 1, never a mix of both.
void tst_LabelLists::sameLoginOnTwoTillsLastSaveWins()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    QVERIFY(addTwoGoods());
    QString error;
    // A second named connection plays the other till.
    QVERIFY2(Db::openNamed(QStringLiteral("till2"), env.target(), &error), qPrintable(error));
    {
        LabelList till1(LabelListKind::shelfLabels());
        // Two lists without windows, the second bound to till2's connection.
        LabelList till2(LabelListKind::shelfLabels());
        till2.setDatabase(QSqlDatabase::database(QStringLiteral("till2")));
        QVERIFY(till1.load(QStringLiteral("000"), &error));
        QVERIFY(till2.load(QStringLiteral("000"), &error));
        for (const char *code : { "K01", "X01" })
            QVERIFY(till1.fillLine(till1.appendLine(), till1.findGoods(QLatin1String(code), &error).value(0), &error));
        QVERIFY(till2.fillLine(till2.appendLine(), till2.findGoods(QStringLiteral("X01"), &error).value(0), &error));
        // till2 saves first, so its single line is the whole list for the moment.
        QVERIFY2(till2.save(QStringLiteral("000"), &error), qPrintable(error));
        QCOMPARE(savedLines("BM_TXMBQ", "000"), QStringList { "1:X01:1" });
        // till1's later save replaces it entirely with till1's two lines, numbered from 1.
        QVERIFY2(till1.save(QStringLiteral("000"), &error), qPrintable(error));
        QCOMPARE(savedLines("BM_TXMBQ", "000"), (QStringList { "1:K01:1", "2:X01:1" }));
        // Reloaded, till2 sees till1's list.
        QVERIFY(till2.load(QStringLiteral("000"), &error));
        QCOMPARE(till2.lines()->rowCount(), 2);
    }
    // The connection is closed and removed only after both lists went out of scope, so nothing
    // still uses it.
    QSqlDatabase::database(QStringLiteral("till2")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("till2"));
}

void tst_LabelLists::failedSaveRollsBackAndPrintsNothing_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_LabelLists::failedSaveRollsBackAndPrintsNothing()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    QVERIFY(addTwoGoods());
    LabelListWindow w(LabelListKind::barcodeList());
    typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QStringLiteral("K01"));
    typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QStringLiteral("X01"));
    // The first save stores both lines with one label each; the checks below expect exactly those
    // rows back.
    QVERIFY(w.save());
    // The database refuses a line with 99 labels.
    if (backend == TestEnv::SQLite) {
        QVERIFY(Db::exec(QStringLiteral("create trigger refuse99 before insert on BM_TXM when new.SL = 99 "
                                        "begin select raise(abort, 'refused'); end")));
    } else {
        QVERIFY(Db::exec(QStringLiteral("create function refuse99() returns trigger as $$ begin "
                                        "if new.SL = 99 then raise exception 'refused'; end if; "
                                        "return new; end $$ language plpgsql")));
        QVERIFY(Db::exec(QStringLiteral("create trigger refuse99 before insert on BM_TXM for each row "
                                        "execute function refuse99()")));
    }
    typeInto(w, 0, QStringLiteral("SL"), QStringLiteral("3"));
    // 99 labels on the second line makes the insert that the save issues fail.
    typeInto(w, 1, QStringLiteral("SL"), QStringLiteral("99"));
    const qsizetype before = env.prompt().messages.size();
    // SpeedButton6 saves before it prints, so the failing save must stop the print.
    click(w, "SpeedButton6");
    // Exactly one new prompt: a warning whose text starts with the save-failure message.
    QCOMPARE(env.prompt().messages.size(), before + 1);
    QVERIFY2(env.prompt().lastText().startsWith(QStringLiteral("保存失败！")), qPrintable(env.prompt().lastText()));
    QCOMPARE(env.prompt().messages.last().icon, Prompt::Icon::Warning);
    QCOMPARE(sink->previewed.size(), 0);
    // The rows saved earlier are still there, so the failed save did not leave the list half
    // replaced.
    QCOMPARE(savedLines("BM_TXM", "000"), (QStringList { "1:K01:1", "2:X01:1" }));
    // The edits stay in the window, ready for another try.
    QCOMPARE(linesOf(w), (QStringList { "K01:3", "X01:99" }));
}

void tst_LabelLists::printedLabelsScanBack_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("roll");
    // Four layouts per backend: each kind printed on a sheet and on a roll.
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s barcode sheet", db) << b << "barcode" << false;
        QTest::addRow("%s shelf label sheet", db) << b << "shelf" << false;
        QTest::addRow("%s barcode roll", db) << b << "barcode" << true;
        QTest::addRow("%s shelf label roll", db) << b << "shelf" << true;
    }
}

// Goods A with 2 labels, B with 0 and C with 1 print as A, A, C: each label scanned where it
// lies on the paper, its name and prices read back from the PDF's text.
void tst_LabelLists::printedLabelsScanBack()
{
    QFETCH(int, backend);
    QFETCH(QString, kind);
    QFETCH(bool, roll);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    // pdfToolPath() finds pdftotext; without any of the three tools the row is skipped rather than
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() || pdfToolPath().isEmpty())
        QSKIP("zbarimg, pdftoppm or pdftotext missing");
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY(env.ok());
    const LabelListKind &k = kindNamed(kind);
    // GA has a 13-digit barcode, GC a text barcode; GB is printed with zero copies.
    QVERIFY(addGoods("GA", "可乐", "KL", "6901234567892", 3.5, 3.2, "330ml", "罐"));
    QVERIFY(addGoods("GB", "雪碧", "XB", "6920000000012", 4.25, 4.0, "500ml", "瓶"));
    QVERIFY(addGoods("GC", "绿茶", "LC", "LC-2024", 12.8, 11.5, "1L", "瓶"));

    report::ReportTemplate tmpl;
    QString error;
    QString path;
    // Loads the template of the kind's print key and gives back the path it came from.
    QVERIFY2(PrintFormats::loadKeyTemplate(k.printKey, &tmpl, &path, &error), qPrintable(error));
    if (roll) {
        // What the designer does for a label printer: the label's size as the paper, one
        // label per page.
        report::Band *band = nullptr;
        // The last MasterData band is the one made into one label.
        for (report::Band &b : tmpl.bands)
            if (b.type == report::BandType::MasterData)
                band = &b;
        QVERIFY(band);
        tmpl.page.sizeId = QPageSize::Custom;
        tmpl.page.customSize = QSizeF(band->columnWidth, band->height);
        tmpl.page.marginLeft = tmpl.page.marginTop = tmpl.page.marginRight = tmpl.page.marginBottom = 0;
        band->columns = 1;
        band->columnGap = band->rowGap = 0;
        band->newPageAfter = true;
        // Saved back to that path, so the print below uses the roll layout.
        QVERIFY2(tmpl.save(path, &error), qPrintable(error));
    }

    LabelListWindow w(k);
    for (const char *g : { "GA", "GB", "GC" })
        typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QLatin1String(g));
    // GA gets 2 labels, GB 0 and GC 1.
    typeInto(w, 0, QStringLiteral("SL"), QStringLiteral("2"));
    typeInto(w, 1, QStringLiteral("SL"), QStringLiteral("0"));
    typeInto(w, 2, QStringLiteral("SL"), QStringLiteral("1"));
    click(w, "SpeedButton6");
    QCOMPARE(env.prompt().lastText(), QStringLiteral("打印完成！"));
    QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    // One preview, and it must have raised no warnings.
    QCOMPARE(sink->previewed.size(), 1);
    QVERIFY2(sink->previewed.first().warnings.isEmpty(), qPrintable(sink->previewed.first().warnings.join('\n')));
    // Saved first, the copies never stored.
    QCOMPARE(savedLines(k.table, "000"), (QStringList { "1:GA:2", "2:GB:0", "3:GC:1" }));

    QTemporaryDir dir;
    const QList<QImage> pages = renderPdf(sink->lastPdf(), dir.path());
    // zbarimg's names for the types: GA's barcode twice as EAN-13 and GC's as Code 128.
    const QStringList expected { "EAN-13:6901234567892", "EAN-13:6901234567892", "CODE-128:LC-2024" };
    QStringList scanned;
    // 300 dpi divided by 25.4 mm per inch gives about 11.81 dots per mm, to turn the template's
    // millimetres into pixels.
    const double dotsPerMm = 300 / 25.4;
    if (roll) {
        QCOMPARE(pages.size(), 3);
        const PdfLayout layout = pdfLayout(sink->lastPdf());
        QCOMPARE(layout.pages.size(), 3);
        // The PDF page must match the label size to within half a unit.
        QVERIFY(qAbs(layout.pages.first().width() - tmpl.page.customSize.width()) < 0.5);
        QVERIFY(qAbs(layout.pages.first().height() - tmpl.page.customSize.height()) < 0.5);
        for (const QImage &page : pages) {
            // A quiet margin round the label, as the scanner sees it on the roll.
            QImage framed(page.width() + 200, page.height() + 200, QImage::Format_RGB32);
            framed.fill(Qt::white);
            QPainter(&framed).drawImage(100, 100, page);
            scanned << scan(framed, dir.path());
        }
    } else {
        // On a sheet the three labels fit on one page.
        QCOMPARE(pages.size(), 1);
        const report::Band *band = tmpl.masterBand();
        for (int i = 0; i < 3; ++i) {
            // Labels fill a row before the next: with 3 columns, label 2 is column 2 of row 0 and
            // a label 3 would start row 1.
            const int column = i % band->columns;
            const int rowOfCells = i / band->columns;
            // Each cell's corner is margin plus column or row times size plus gap, in mm, then
            // scaled to pixels; it is cropped and scanned alone so the results keep label order.
            const QRectF cell((tmpl.page.marginLeft + column * (band->columnWidth + band->columnGap)) * dotsPerMm,
                (tmpl.page.marginTop + rowOfCells * (band->height + band->rowGap)) * dotsPerMm,
                band->columnWidth * dotsPerMm, band->height * dotsPerMm);
            scanned << scan(pages.first().copy(cell.toRect()), dir.path());
        }
    }
    QCOMPARE(scanned, expected);

    const QString text = pdfText(sink->lastPdf(), false);
    // GA's name is printed twice, GB's never, GC's once; the retail prices show in the same counts
    // with two decimals.
    QCOMPARE(text.count(QStringLiteral("可乐")), 2);
    QCOMPARE(text.count(QStringLiteral("雪碧")), 0);
    QCOMPARE(text.count(QStringLiteral("绿茶")), 1);
    QCOMPARE(text.count(QStringLiteral("3.50")), 2);
    QCOMPARE(text.count(QStringLiteral("12.80")), 1);
    // Shelf labels also carry the first price, the model and the unit; GB's unit is the same as
    // GC's, yet counts only once because GB is not printed.
    if (kind == QLatin1String("shelf")) {
        QCOMPARE(text.count(QStringLiteral("3.20")), 2);
        QCOMPARE(text.count(QStringLiteral("11.50")), 1);
        QCOMPARE(text.count(QStringLiteral("330ml")), 2);
        QCOMPARE(text.count(QStringLiteral("罐")), 2);
        QCOMPARE(text.count(QStringLiteral("瓶")), 1);
    }
}

void tst_LabelLists::copiesAreCappedWithAMessage()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(addGoods("GA", "可乐", "KL", "6901234567892"));
    LabelListWindow w(LabelListKind::barcodeList());
    typeInto(w, w.appendLine(), QStringLiteral("SPBM"), QStringLiteral("GA"));
    // Far more copies than the print takes.
    typeInto(w, 0, QStringLiteral("SL"), QStringLiteral("2000000000"));
    click(w, "SpeedButton6");
    // The print warns that it prints only the first 10000 labels.
    QVERIFY(env.prompt().saw(QStringLiteral("只打印前 10000 张")));
    QCOMPARE(sink->previewed.size(), 1);
    // The preview holds the name exactly maxLabelCopies times, once per label.
    QCOMPARE(sink->previewed.first().allText().count(QStringLiteral("可乐")), PrintSteps::maxLabelCopies);

    // Nothing to print: said, no empty preview.
    typeInto(w, 0, QStringLiteral("SL"), QStringLiteral("0"));
    click(w, "SpeedButton6");
    QCOMPARE(sink->previewed.size(), 1);
    QVERIFY(env.prompt().lastText().contains(QStringLiteral("没有要打印的标签")));
}

void tst_LabelLists::defaultTemplatesPlaceTheirObjects_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("perPage");
    // 3 × 8 = 24 labels per page for the barcode list and 3 × 7 = 21 for shelf labels.
    QTest::newRow("barcode list: 3 x 8 labels of 64 x 34 mm on A4") << "TXM" << 24;
    QTest::newRow("shelf labels: 3 x 7 labels of 64 x 38 mm on A4") << "TXMBQ" << 21;
}

void tst_LabelLists::defaultTemplatesPlaceTheirObjects()
{
    QFETCH(QString, key);
    QFETCH(int, perPage);
    report::ReportTemplate t;
    QString error;
    // The built-in default template for the key, not one a user may have changed.
    QVERIFY2(t.load(PrintFormats::defaultResource(key), &error), qPrintable(error));
    QCOMPARE(t.page.sizeId, QPageSize::A4);
    const report::Band *band = t.masterBand();
    QVERIFY(band);
    QCOMPARE(band->columnWidth, 64.0);
    const QRectF printable = t.page.printableRect();
    const int across = band->columns;
    // The last row needs no gap after it, so one gap is added before dividing: for instance 277 mm
    // of printable height, 34 mm rows and no gap give int(277 / 34) = 8 rows.
    const int down = int((printable.height() + band->rowGap) / (band->height + band->rowGap));
    QCOMPARE(across * down, perPage);
    // The columns and the gaps between them must fit the printable width.
    QVERIFY(across * band->columnWidth + (across - 1) * band->columnGap <= printable.width());
    for (const report::ReportObject &o : band->objects) {
        // Every object must lie inside one label's cell, or it would run into the next label.
        QVERIFY2(o.geometry.right() <= band->columnWidth && o.geometry.bottom() <= band->height,
            qPrintable(o.name));
        if (o.kind == report::ObjectKind::Barcode)
            QCOMPARE(o.barcodeType, report::BarcodeType::Auto);
    }
    // Auto draws a valid EAN-13 as EAN-13 and anything else as Code 128.
    QCOMPARE(report::resolvedBarcodeType(report::BarcodeType::Auto, "6901234567892"), report::BarcodeType::Ean13);
    // The same digits with another last digit fail the EAN-13 check digit, and twelve digits are
    // too few, so both fall back to Code 128.
    QCOMPARE(report::resolvedBarcodeType(report::BarcodeType::Auto, "6901234567893"), report::BarcodeType::Code128);
    QCOMPARE(report::resolvedBarcodeType(report::BarcodeType::Auto, "690123456789"), report::BarcodeType::Code128);
    QCOMPARE(report::resolvedBarcodeType(report::BarcodeType::Auto, "LC-2024"), report::BarcodeType::Code128);
}

// Needs a full application because the tests build windows and dialogs.
QTEST_MAIN(tst_LabelLists)
#include "tst_labellists.moc"
