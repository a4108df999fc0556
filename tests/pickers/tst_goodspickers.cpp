/*
 * Drives the goods pickers and match choosers through their windows. Most tests queue a whenModal
 * action, then call an entry point that opens the dialog modally and returns what was picked:
 * ChooseGoods, chooseGoodsMatch, LabelGoods::chooseMatch or LabelGoods::pickByCategory. Other
 * tests build GoodsPicker or StockGoodsPicker directly and read their grid. The session's
 * UserRights decides which cost columns are hidden, and ExcelExport's rights source decides
 * export; cleanup clears that source after each test. LabelGoods keeps one receiver per tag, each
 * tied to an owner object, and hands a picked code to the receiver of the caller's tag.
 */
#include "categorytree.h"
#include "database.h"
#include "datagrid.h"
#include "excelexporter.h"
#include "goodsfields.h"
#include "goodsmatchchooser.h"
#include "goodspicker.h"
#include "goodspickers.h"
#include "labelgoodspicker.h"
#include "listrest.h"
#include "pickertest.h"
#include "programwindows.h"
#include "resulttable.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "stockgoodspicker.h"
#include "testenv.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTest>

using namespace PickerTest;

// The goods pickers through their windows: what a pick, Esc and the exit button hand back,
// which columns the cost right hides, the label pickers' tags and hand-back, the pinyin button
// and the label picker's export.
class TstGoodsPickers : public QObject
{
    Q_OBJECT

private:
    // Categories "01" and "02" come with three goods, two of them in "01". That lets a category
    // selection narrow the list from 3 rows to 2.
    static bool fillGoods()
    {
        return addCategory("01", "食品") && addCategory("02", "日用")
            && addGoods("A001", "饼干", "01") && addGoods("A002", "面包", "01")
            && addGoods("B001", "牙刷", "02");
    }

    // Builds a three-row BM/MC model owned by parent, standing in for the several goods that match
    // a code. The choosers return the row index picked from it.
    static QStandardItemModel *matches(QObject *parent)
    {
        auto *m = new QStandardItemModel(0, 2, parent);
        m->setHorizontalHeaderLabels({ "BM", "MC" });
        for (const auto &[code, name] :
            { std::pair { "A001", "饼干" }, { "A002", "面包" }, { "A003", "蛋糕" } })
            m->appendRow({ new QStandardItem(code), new QStandardItem(QString::fromUtf8(name)) });
        return m;
    }

private Q_SLOTS:
    // Every column a goods chooser may show (the goods row and its stock row) has a Chinese title.
    void everyGoodsColumnHasItsTitle()
    {
        // The left join over tables this test leaves empty returns no rows. It still gives every
        // column of BM_SP and KC_KCDTB, whose names become the model's headers.
        TestEnv env;
        QVERIFY(env.ok());
        QSqlQuery q(Db::main());
        QVERIFY(q.exec(
            QStringLiteral("select S.*, K.* from BM_SP S left join KC_KCDTB K on S.BM = K.SPBM")));
        QStandardItemModel model;
        const QSqlRecord r = q.record();
        model.setColumnCount(r.count());
        for (int c = 0; c < r.count(); ++c)
            model.setHeaderData(c, Qt::Horizontal, r.fieldName(c));
        DataGrid grid;
        grid.setDataSet(&model);
        GoodsFields::setTitles(&grid);
        for (int c = 0; c < r.count(); ++c) {
            const QString title = grid.columnTitle(c);
            bool chinese = false;
            for (const QChar ch : title)
                chinese = chinese || ch.unicode() > 0x2000;
            QVERIFY2(chinese, qPrintable(r.fieldName(c) + QLatin1Char(' ') + title));
        }
    }
    void initTestCase() { ProgramWindows::install(); }
    // Resets the export rights source that labelPickerExport installs, so it does not carry into
    // the next test.
    void cleanup() { ExcelExport::setRightsSource(nullptr); }

    void chooseGoods_data();
    void chooseGoods();
    void chooseGoodsKeepsTheTypedText();
    void costRightHidesColumns_data();
    void costRightHidesColumns();
    void billMatchChooser_data();
    void billMatchChooser();
    void labelMatchChooser_data();
    void labelMatchChooser();
    void labelPickerHandsBackByTag_data();
    void labelPickerHandsBackByTag();
    void labelPickerToAClosedWindowDoesNothing();
    void labelPickerExport_data();
    void labelPickerExport();
    void pinyinButton_data();
    void pinyinButton();
    void restedListReadAgainSaysSo();
};

void TstGoodsPickers::chooseGoods_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("code");
    QTest::newRow("double-click picks") << "double-click" << true << "A002";
    QTest::newRow("+ picks") << "plus" << true << "A002";
    QTest::newRow("Esc hands back nothing") << "esc" << false << "";
    QTest::newRow("the exit button hands back nothing") << "exit" << false << "";
    QTest::newRow("a row with an empty code is no choice") << "empty-code" << false << "";
    QTest::newRow("an empty list is no choice") << "empty-list" << false << "";
}

void TstGoodsPickers::chooseGoods()
{
    QFETCH(QString, action);
    QFETCH(bool, chosen);
    QFETCH(QString, code);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillGoods());
    // A goods row with an empty code goes into its own category "03". Selecting that category
    // lists only that row.
    QVERIFY(addGoods("", "无编码", "03") && addCategory("03", "空"));

    bool sawList = false;
    whenModal([&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("TFormChoiceSP"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("商品选择"));
        auto *tree = dialog->findChild<CategoryTree *>();
        auto *grid = dialog->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
        // The root lists 4 goods: the three from fillGoods plus the one with an empty code.
        sawList = grid->dataSet()->rowCount() == 4; // the root lists every goods
        if (action == "empty-code")
            tree->selectCode("03");
        else if (action == "empty-list")
            dialog->findChild<QLineEdit *>("Edit1")->setText("没有这种");
        else
            tree->selectCode("01");
        if (action == "esc") {
            QTest::keyClick(grid, Qt::Key_Escape);
        } else if (action == "exit") {
            dialog->findChild<QPushButton *>("BitBtn2")->click();
        } else if (action == "plus") {
            grid->setCurrentIndex(grid->dataSet()->index(1, 0));
            QTest::keyClick(grid, Qt::Key_Plus);
        } else if (action == "double-click" || action == "empty-code") {
            // Row 1 of category "01" is A002. For "empty-code", row 0 is the empty-code goods.
            doubleClickRow(dialog, action == "double-click" ? 1 : 0);
            if (dialog->isVisible())
                dialog->reject(); // a pick that is no choice leaves the picker open
        } else {
            // With the filter matching nothing, + finds no row and hands back nothing.
            QTest::keyClick(grid, Qt::Key_Plus);
            if (dialog->isVisible())
                dialog->reject();
        }
    });
    // choice converts to false when nothing was picked, and its code is then empty.
    const GoodsChoice choice = ChooseGoods(QString());
    QVERIFY(sawList);
    QCOMPARE(bool(choice), chosen);
    QCOMPARE(choice.code, code);
}

void TstGoodsPickers::chooseGoodsKeepsTheTypedText()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillGoods());
    GoodsPicker picker(QStringLiteral("面"));
    // The text passed to the constructor is kept, but the filter box starts empty, so all 3 goods
    // are listed.
    QCOMPARE(picker.givenFilterText(), QStringLiteral("面"));
    QVERIFY(picker.filterText().isEmpty());
    QCOMPARE(picker.grid()->dataSet()->rowCount(), 3);
}

void TstGoodsPickers::costRightHidesColumns_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("goods picker without 10")
        << "TFormChoiceSP"
        << "QX-12,21," << QStringList { "JJ" } << QStringList { "BM", "LSJ" };
    QTest::newRow("goods picker with 10")
        << "TFormChoiceSP"
        << "QX-10," << QStringList {} << QStringList { "JJ", "LSJ" };
    QTest::newRow("stock picker without 10") << "TFormChoiceKcSP"
                                             << "QX-12," << QStringList { "CBJJ", "KCJE", "JJ" }
                                             << QStringList { "KCSL", "LSJ", "SCPH" };
    QTest::newRow("stock picker with 10")
        << "TFormChoiceKcSP"
        << "QX-10,12," << QStringList {} << QStringList { "CBJJ", "KCJE", "JJ", "KCSL" };
}

void TstGoodsPickers::costRightHidesColumns()
{
    QFETCH(QString, picker);
    QFETCH(QString, rights);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, shown);
    TestEnv env;
    QVERIFY(env.ok());
    // One stock row of A001 in W1 gives the stock picker something to list.
    QVERIFY(fillGoods() && addStock("W1", "A001", " ", 2));
    currentSession->UserRights = rights;
    std::unique_ptr<PickerShell> window;
    if (picker == "TFormChoiceSP") {
        window = std::make_unique<GoodsPicker>();
    } else {
        auto stock = std::make_unique<StockGoodsPicker>();
        stock->setWarehouseCode("W1");
        // The stock picker is given its warehouse and then showRows(0) before the grid is checked.
        stock->showRows(0);
        window = std::move(stock);
    }
    DataGrid *grid = window->grid();
    QVERIFY(grid->dataSet()->rowCount() > 0);
    for (const QString &f : hidden) {
        QVERIFY2(grid->columnOf(f) >= 0, qPrintable(f));
        QVERIFY2(!grid->isColumnVisible(grid->columnOf(f)), qPrintable(f));
    }
    for (const QString &f : shown)
        QVERIFY2(grid->isColumnVisible(grid->columnOf(f)), qPrintable(f));
}

void TstGoodsPickers::billMatchChooser_data()
{
    QTest::addColumn<bool>("stock");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    // row is the 0-based model row handed back, and -1 means no choice.
    QTest::newRow("double-click") << false << "double-click" << 1;
    QTest::newRow("Enter") << true << "enter" << 2;
    QTest::newRow("the keypad's Enter") << false << "keypad-enter" << 2;
    QTest::newRow("+") << false << "plus" << 2;
    QTest::newRow("选中(&O)") << true << "button" << 2;
    QTest::newRow("Esc") << false << "esc" << -1;
}

void TstGoodsPickers::billMatchChooser()
{
    QFETCH(bool, stock);
    QFETCH(QString, action);
    QFETCH(int, row);
    TestEnv env;
    QVERIFY(env.ok());
    QObject owner;
    QStandardItemModel *rows = matches(&owner);
    whenModal([&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("TFormShowSP"));
        QCOMPARE(dialog->windowTitle(),
            stock ? QStringLiteral("选择库存商品") : QStringLiteral("选择商品"));
        QVERIFY(!dialog->findChild<QPushButton *>("BitBtn2")); // no exit button
        auto *grid = dialog->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
        QCOMPARE(grid->dataSet()->rowCount(), 3);
        // Row 2 is made current, so keys and the button pick row 2, while the double-click targets
        // row 1 directly.
        grid->setCurrentIndex(grid->dataSet()->index(2, 0));
        if (action == "double-click")
            doubleClickRow(dialog, 1);
        else if (action == "enter")
            QTest::keyClick(grid, Qt::Key_Return);
        else if (action == "keypad-enter")
            QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
        else if (action == "plus")
            QTest::keyClick(grid, Qt::Key_Plus);
        else if (action == "button")
            dialog->findChild<QPushButton *>("BitBtn1")->click();
        else
            QTest::keyClick(grid, Qt::Key_Escape);
    });
    const std::optional<int> picked = chooseGoodsMatch(nullptr, rows, stock);
    QCOMPARE(picked.value_or(-1), row);
}

void TstGoodsPickers::labelMatchChooser_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::newRow("barcode print, double-click") << "tTXM"
                                                 << "double-click" << 1;
    QTest::newRow("shelf label, Enter") << "tTXMBQ"
                                        << "enter" << 2;
    QTest::newRow("shelf label, +") << "tTXMBQ"
                                    << "plus" << 2;
    // A tag other than the two label tags hands back nothing, even on Enter.
    QTest::newRow("another tag picks nothing") << "TXSD"
                                               << "enter" << -1;
    QTest::newRow("the exit button") << "tTXM"
                                     << "exit" << -1;
}

void TstGoodsPickers::labelMatchChooser()
{
    QFETCH(QString, tag);
    QFETCH(QString, action);
    QFETCH(int, row);
    TestEnv env;
    QVERIFY(env.ok());
    QObject owner;
    QStandardItemModel *rows = matches(&owner);
    whenModal([&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("Txspx"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("商品选择"));
        // The label match chooser stays on top of other windows.
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        auto *grid = dialog->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
        grid->setCurrentIndex(grid->dataSet()->index(2, 0));
        if (action == "double-click")
            doubleClickRow(dialog, 1);
        else if (action == "enter")
            QTest::keyClick(grid, Qt::Key_Return);
        else if (action == "plus")
            QTest::keyClick(grid, Qt::Key_Plus);
        else
            dialog->findChild<QPushButton *>("BitBtn2")->click();
        // Cases that hand nothing back may leave the dialog open, so it is closed here to let the
        // call return.
        if (dialog->isVisible())
            dialog->reject();
    });
    QCOMPARE(LabelGoods::chooseMatch(nullptr, rows, tag).value_or(-1), row);
}

void TstGoodsPickers::labelPickerHandsBackByTag_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("barcodeGot");
    QTest::addColumn<QString>("shelfGot");
    QTest::newRow("barcode print") << "tTXM"
                                   << "A002"
                                   << "";
    QTest::newRow("shelf label fills the shelf label, not the barcode line") << "tTXMBQ"
                                                                             << ""
                                                                             << "A002";
    QTest::newRow("another tag picks nothing") << "TXSD"
                                               << ""
                                               << "";
}

void TstGoodsPickers::labelPickerHandsBackByTag()
{
    QFETCH(QString, tag);
    QFETCH(QString, barcodeGot);
    QFETCH(QString, shelfGot);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillGoods());
    // Stand-ins for the two label windows' code entries.
    QObject barcodeWindow, shelfWindow;
    QString barcode, shelf;
    // Each label tag gets its own receiver tied to an owner object. setReceiver refuses any other
    // tag and returns false.
    QVERIFY(
        LabelGoods::setReceiver("tTXM", &barcodeWindow, [&](const QString &c) { barcode = c; }));
    QVERIFY(LabelGoods::setReceiver("tTXMBQ", &shelfWindow, [&](const QString &c) { shelf = c; }));
    QVERIFY(!LabelGoods::setReceiver("TXSD", &shelfWindow, [](const QString &) {}));

    bool stayedOpen = false;
    whenModal([&](QDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("TXZSP"));
        auto *grid = dialog->findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
        QCOMPARE(grid->dataSet()->rowCount(), 3);
        // Enter only moves on; it picks nothing.
        grid->setFocus();
        // In this picker Return does not pick, so the dialog must still be open after it.
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        doubleClickRow(dialog, 1);
        // A double-click picks for either label tag, which closes the dialog. For another tag the
        // dialog stays open and Esc closes it.
        stayedOpen = dialog->isVisible();
        if (stayedOpen)
            QTest::keyClick(grid, Qt::Key_Escape);
    });
    const auto handed = LabelGoods::pickByCategory(nullptr, tag);
    QCOMPARE(barcode, barcodeGot);
    QCOMPARE(shelf, shelfGot);
    // The handed-back code is the one the receiver got, and at most one receiver is filled, so the
    // concatenation equals it.
    QCOMPARE(handed.value_or(QString()), barcodeGot + shelfGot);
    QCOMPARE(stayedOpen, barcodeGot.isEmpty() && shelfGot.isEmpty());

    // Shown again: the filter box starts empty and the list is read anew.
    QVERIFY(addGoods("A003", "蛋糕", "01"));
    whenModal([&](QDialog *dialog) {
        QVERIFY(dialog->findChild<QLineEdit *>("Edit1")->text().isEmpty());
        QCOMPARE(dialog->findChild<DataGrid *>("DBGridEh1")->dataSet()->rowCount(), 4);
        dialog->findChild<QLineEdit *>("Edit1")->setText("蛋");
        // Typing in the box filters at once, leaving only 蛋糕.
        QCOMPARE(dialog->findChild<DataGrid *>("DBGridEh1")->dataSet()->rowCount(), 1);
        dialog->reject();
    });
    QVERIFY(!LabelGoods::pickByCategory(nullptr, tag));
}

void TstGoodsPickers::labelPickerToAClosedWindowDoesNothing()
{
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillGoods());
    QString got;
    {
        // The owner object is destroyed at the end of this block, so the receiver for "tTXM" no
        // longer has a live window.
        QObject closedWindow;
        LabelGoods::setReceiver("tTXM", &closedWindow, [&](const QString &c) { got = c; });
    }
    whenModal([](QDialog *dialog) { doubleClickRow(dialog, 0); });
    // Handing back to a tag whose owner is gone reports failure and calls nothing.
    QVERIFY(!LabelGoods::handBack("tTXM", "A001"));
    LabelGoods::pickByCategory(nullptr, "tTXM");
    QVERIFY(got.isEmpty());
}

void TstGoodsPickers::labelPickerExport_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("answerFile");
    QTest::addColumn<bool>("written");
    // Right 21 allows export. Without it, or when the file dialog is cancelled, no file is
    // written.
    QTest::newRow("with 21, a file chosen") << "QX-21," << true << true;
    QTest::newRow("with 21, the dialog cancelled writes nothing") << "QX-21," << false << false;
    QTest::newRow("without 21 nothing is exported") << "QX-10," << true << false;
}

void TstGoodsPickers::labelPickerExport()
{
    QFETCH(QString, rights);
    QFETCH(bool, answerFile);
    QFETCH(bool, written);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillGoods());
    // Export reads the rights from this lambda instead of the session.
    ExcelExport::setRightsSource([rights] { return rights; });
    const QString file = env.home() + "/商品资料.xlsx";
    // Queues the file name that the test prompt returns when the save dialog is asked. With
    // nothing queued, the dialog counts as cancelled.
    if (answerFile)
        env.prompt().files << file;
    whenModal([](QDialog *dialog) {
        // BitBtn3 runs the export while the picker is open; the picker is then closed.
        dialog->findChild<QPushButton *>("BitBtn3")->click();
        dialog->reject();
    });
    LabelGoods::pickByCategory(nullptr, "tTXM");
    QCOMPARE(QFile::exists(file), written);
    // Only the no-rights case shows a message mentioning the export right.
    if (!written && answerFile)
        QVERIFY(env.prompt().saw("导出权"));
}

void TstGoodsPickers::pinyinButton_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes rewrites the listed goods") << true;
    QTest::newRow("No changes nothing") << false;
}

void TstGoodsPickers::pinyinButton()
{
    QFETCH(bool, yes);
    TestEnv env;
    QVERIFY(env.ok());
    QVERIFY(fillGoods());
    Db::exec("update BM_SP set JP='old'");
    // Queues the answer the prompt gives to the confirmation that the button asks.
    env.prompt().answers << (yes ? Prompt::Answer::Yes : Prompt::Answer::No);

    GoodsPicker picker;
    // With category "01" selected, only A001 and A002 are listed, so the button's rewrite covers
    // those two.
    QVERIFY(picker.categoryTree()->selectCode("01"));
    picker.findChild<QPushButton *>("SpeedButton2")->click();
    QVERIFY(env.prompt().saw("您确定要重新生成简拼吗？"));
    const QString listed = Db::scalar("select JP from BM_SP where BM='A001'").toString();
    const QString other = Db::scalar("select JP from BM_SP where BM='B001'").toString();
    // On Yes, A001's initials are regenerated from its name as BG. On No they stay "old".
    QCOMPARE(listed, yes ? QStringLiteral("BG") : QStringLiteral("old"));
    QCOMPARE(other, QStringLiteral("old")); // not listed: untouched
    // The listed rows remain the two goods of category "01" after the button.
    QCOMPARE(picker.grid()->dataSet()->rowCount(), 2);
}

QTEST_MAIN(TstGoodsPickers)
#include "tst_goodspickers.moc"

// The network edition: the goods list rests until its server transaction goes while another
// PC adds goods that sort first. Scrolled on, the picker shows every goods once, read again
// from the top, and says so; the next list says nothing of it.
void TstGoodsPickers::restedListReadAgainSaysSo()
{
    BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Postgres);
    const ShortListRest rest(std::chrono::milliseconds(300));
    TestEnv env { TestEnv::Postgres };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(addCategory("01", "食品"));
    // 600 goods G0001..G0600 go into category "01", well over the 50-row chunk, so the list is
    // read in parts.
    QVERIFY(Db::exec("insert into BM_SP (BM, MC, LB) select 'G' || lpad(n::text, 4, '0'), "
                     "'饼干', '01' from generate_series(1, 600) n"));
    GoodsPicker picker;
    picker.rows()->setChunkSize(50);
    picker.show();
    picker.categoryTree()->selectCode("01");
    SqlResultModel *rows = picker.rows();
    QTRY_VERIFY(rows->rowCount() > 0);
    // Only some chunks are fetched at first, so fewer than 600 rows are loaded.
    QVERIFY(rows->rowCount() < 600);
    auto *notice = picker.findChild<QLabel *>("ListNotice");
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());
    // Waits up to 5 seconds until no session of this database is idle in a transaction, that is,
    // until the picker's open read has ended. Only then is a new goods row added.
    QTRY_COMPARE_WITH_TIMEOUT(Db::scalar("select count(*) from pg_stat_activity where datname = "
                                         "current_database() and state = 'idle in transaction'")
                                  .toInt(),
        0, 5000);
    // G0000 sorts before every existing code, so a read that resumed where it stopped would miss
    // it.
    QVERIFY(addGoods("G0000", "面包", "01"));

    const int before = rows->rowCount();
    QScrollBar *bar = picker.grid()->verticalScrollBar();
    // Scrolling to the bottom asks the model for more rows, which now must be read again from the
    // start.
    bar->setValue(bar->maximum());
    QTRY_VERIFY(rows->rowCount() > before);
    QStringList codes;
    QStringList expected;
    for (int r = 0; r < rows->rowCount(); ++r) {
        codes << rows->value(r, QStringLiteral("BM")).toString();
        expected << QStringLiteral("G%1").arg(r, 4, 10, QLatin1Char('0'));
    }
    // Row r must hold "G" plus r padded to four digits. For example, row 0 is G0000 and row 1 is
    // G0001, so no code is missing or repeated.
    QCOMPARE(codes, expected);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("查看期间数据有变动，列表已从头重新读取。"));

    // A new filter starts a new list, and that list hides the notice.
    picker.setFilterText("G00");
    QTRY_VERIFY(!notice->isVisible());
}
