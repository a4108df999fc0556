/*
 * Drives the goods editor window end to end. Each slot calls start() for a main window, seeds
 * categories and goods straight into BM_SPLB and BM_SP, and opens the editor by its menu code. It
 * then acts on the editor through button clicks, typed cells, tree selections and filter text.
 * Results are read back from three places: the editor's model, the database, and the environment's
 * prompt record of messages, queued file names and queued answers. The env and form members are
 * the only state shared between slots, and cleanup drops both after every slot and every data row.
 * Some slots build side SQLite files under the connection name "mk" and remove that connection
 * before the program opens the file itself.
 */
#include "../core/otherpc.h"
#include "apppaths.h"
#include "categorytree.h"
#include "database.h"
#include "editortest.h"
#include "goodseditorwindow.h"
#include "goodspicturewindow.h"
#include "labelscale.h"
#include "login.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "readback.h"
#include "session.h"
#include "windowlayoutcheck.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>

using namespace EditorTest;

// The goods editor through its menu item: the category tree, code proposals, the typed-code
// check, the barcode library, the delete guard, clearing, opening stock, row copy, pinyin,
// pictures and the label-scale export.
class TstGoodsEditor : public QObject
{
    Q_OBJECT

private:
    // Environment of the current slot; it is filled by start() and released in cleanup after the
    // window.
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

    // Starts the main window on the given backend, SQLite unless told otherwise. The int parameter
    // lets data-driven slots pass their backend column straight through. It returns false when
    // startup fails, and every caller wraps it in QVERIFY.
    bool start(int backend = TestEnv::SQLite)
    {
        return startMainWindow(env, form, TestEnv::Backend(backend));
    }
    // Opens the editor by its menu code CD_SP. The cast yields null if the code opens another
    // window type, so callers check the pointer or rely on the later calls.
    GoodsEditorWindow *openEditor()
    {
        return qobject_cast<GoodsEditorWindow *>(open(QStringLiteral("CD_SP"), form.get()));
    }
    // Inserts a category whose name is a fixed prefix followed by its code. An empty rule is
    // stored as SQL NULL, so JFGZ stays null for every category not given a rule. A QVERIFY inside
    // a void helper returns only from the helper: a failed insert marks the test failed, but the
    // caller keeps running.
    static void addCategory(const QString &code, const QString &rule = {})
    {
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SPLB (BM, MC, JFGZ) values (?,?,?)"),
            { code, QString(QStringLiteral("类别") + code),
                rule.isEmpty() ? QVariant() : QVariant(rule) }));
    }
    // Inserts a goods row whose QCKC is always 3. The name defaults to the code, and an empty
    // barcode is stored as NULL. For example, addGoods("101", "1") stores name "101", no barcode
    // and price 0.
    static void addGoods(const QString &code, const QString &category, const QString &name = {},
        const QString &barcode = {}, double price = 0)
    {
        QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, LB, MC, TXM, LSJ, QCKC) values "
                                        "(?,?,?,?,?,3)"),
            { code, category, name.isEmpty() ? code : name,
                barcode.isEmpty() ? QVariant() : QVariant(barcode), price }));
    }
    // Returns the first column of the query's first row as an int; a null result reads as 0.
    static int count(const QString &sql, const QVariantList &values = {})
    {
        return Db::scalar(sql, values).toInt();
    }
    // Reads the row-count box Edit2, which the tests compare against the shown list; the window
    // must have a QLineEdit of that name.
    static QString rowCountText(QWidget *w)
    {
        return w->findChild<QLineEdit *>(QStringLiteral("Edit2"))->text();
    }

private Q_SLOTS:
    // Registers the program's windows once for the whole run, before any slot opens a menu item.
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        // The window is released first, while the environment it was started in still exists.
        form.reset();
        env.reset();
    }

    // QtTest runs each slot that has a _data twin once per row of that table, pairing the two by
    // name.
    void opensWithTheTreeAndEveryGoods();
    void exportShowsTheGridsColumns();
    void typedNumbersFitTheirColumn_data();
    void typedNumbersFitTheirColumn();
    void categorySelectsItsGoodsAndSubcategories();
    void filterOverALongList();
    void codeProposal_data();
    void codeProposal();
    void rootRefusesInsert();
    void typedCodeCheck();
    void barcodeLibraryFill_data();
    void barcodeLibraryFill();
    void deleteGuard_data();
    void deleteGuard();
    void deleteWhileABillIsSavedKeepsTheGoods();
    void clearAllGoods_data();
    void clearAllGoods();
    void zeroOpeningStock();
    void wholeRowCopyAndPaste();
    void pinyinRegeneration();
    void pictureButton();
    void labelScaleExportOfTheShownGoods();
    void printedTitlesAreWhole();
};

void TstGoodsEditor::typedNumbersFitTheirColumn_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused, the old value 5 kept
    // Each row names a field, the text typed into it, and the value expected afterwards in both
    // the model and the database. A refused row must raise exactly one message.
    QTest::newRow("letters") << "JJ" << "abc" << "";
    // Prices are never negative: the message names the column.
    QTest::newRow("negative retail price") << "LSJ" << "-5" << "";
    QTest::newRow("negative purchase price") << "JJ" << "-5" << "";
    QTest::newRow("negative price level") << "SJ3" << "-0.01" << "";
    // Zero passes because only values below zero are refused; -0.01 above fails on the same rule.
    QTest::newRow("zero price") << "LSJ" << "0" << "0";
    // These texts are refused like letters. Because they do not start with '-', the message must
    // quote the typed text, up to its first ten characters.
    QTest::newRow("nan") << "LSJ" << "nan" << "";
    QTest::newRow("inf") << "LSJ" << "inf" << "";
    QTest::newRow("1e300") << "LSJ" << "1e300" << "";
    QTest::newRow("1e30") << "LSJ" << "1e30" << "";
    // Eleven integer digits with four decimals are kept exactly. The next row, with twelve integer
    // digits, is refused.
    QTest::newRow("largest that fits") << "LSJ" << "99999999999.9999" << "99999999999.9999";
    QTest::newRow("one digit more") << "LSJ" << "999999999999.9999" << "";
    // Surplus decimals are rounded to four places rather than refused: 1.23456 is stored as
    // 1.2346.
    QTest::newRow("rounded to the column") << "JJ" << "1.23456" << "1.2346";
    QTest::newRow("stock floor") << "KCXX" << "1.5" << "1.5";
}

// A number typed into a cell: one its column holds is taken, anything else is refused with
// the reason and the cell keeps its value.
void TstGoodsEditor::typedNumbersFitTheirColumn()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QVERIFY(start());
    addCategory(QStringLiteral("01"));
    // Every tested field starts at 5, so a refused entry shows up as the value still being 5.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, LB, MC, JJ, LSJ, SJ3, KCXX) values "
                                    "('A1', '01', '甲', 5, 5, 5, 5)")));
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w);
    const int row = w->model()->findCode(QStringLiteral("A1"));
    QVERIFY(row >= 0);
    // The cell's own delegate is used, so the same checks run as when the grid is edited. The
    // editor is created by hand here and owned by the unique_ptr.
    const QModelIndex i = cell(w, row, field);
    QAbstractItemDelegate *d = w->grid()->itemDelegateForIndex(i);
    std::unique_ptr<QWidget> editor(d->createEditor(w->grid()->viewport(), {}, i));
    auto *line = qobject_cast<QLineEdit *>(editor.get());
    QVERIFY(line);
    // Loads the current value first, then replaces the text, as an editor is opened and then typed
    // into.
    d->setEditorData(line, i);
    line->setText(typed);
    // Cleared just before the commit, so only the messages raised by setModelData are counted.
    env->prompt().messages.clear();
    d->setModelData(line, w->grid()->model(), i);
    const QVariant now = w->model()->value(row, w->model()->fieldIndex(field));
    if (stored.isEmpty()) {
        QCOMPARE(env->prompt().messages.size(), 1);
        // A negative entry must be reported by its column title plus the fixed suffix. Any other
        // refusal must quote the typed text's first ten characters. For example,
        // "999999999999.9999" is matched by "9999999999".
        const QString reason = typed.startsWith(QLatin1Char('-'))
            ? w->grid()->columnTitle(i.column()) + QStringLiteral("”不能为负数")
            : typed.left(10);
        QVERIFY2(env->prompt().lastText().contains(reason), qPrintable(env->prompt().lastText()));
        // Decimal's text form of the kept value; the starting 5 prints as "5".
        QCOMPARE(Decimal::fromVariant(now).toString(), QStringLiteral("5"));
        return;
    }
    QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
    QCOMPARE(Decimal::fromVariant(now).toString(), stored);
    // After SpeedButton1 the database column must read back as the same Decimal text as the model.
    click(w, "SpeedButton1");
    QCOMPARE(Decimal::fromVariant(Db::scalar(
                 QStringLiteral("select %1 from BM_SP where BM = 'A1'").arg(field)))
                 .toString(),
        stored);
}

void TstGoodsEditor::opensWithTheTreeAndEveryGoods()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addCategory(QStringLiteral("2"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    addGoods(QStringLiteral("201"), QStringLiteral("2"));
    // A goods row with no LB; the root list below must leave it out.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC) values ('X', '无类别')")));
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("TFormSP"));
    QCOMPARE(w->windowTitle(), QStringLiteral("商品资料"));
    // A second open returns the window that is already open, not a new one.
    QCOMPARE(openEditor(), w);
    auto *tree = w->findChild<CategoryTree *>(QStringLiteral("TV_LB"));
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("商品类别"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    // Child items are labelled with the code, a dot, and the category name.
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("1.类别1"));
    // The root lists every goods with a category.
    QCOMPARE(shownCodes(w), (QStringList { "101", "201" }));
    QCOMPARE(rowCountText(w), QStringLiteral("2"));
    // TSL's header holds two title levels joined by a newline; the export and print tests check
    // the same title.
    const int c = w->model()->fieldIndex(QStringLiteral("TSL"));
    QCOMPARE(w->grid()->dataSet()->headerData(c, Qt::Horizontal).toString(),
        QStringLiteral("销售提成\n按数量"));
    // Every shown column under its own title, wide enough for it and its cells, whichever
    // category lists the goods.
    QStringList problems = WindowLayoutCheck::gridProblems(w);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // The layout check is repeated after category 2 has filled the list and the root has been
    // selected again with an empty code.
    QVERIFY(w->categoryTree()->selectCode(QStringLiteral("2")));
    QVERIFY(w->categoryTree()->selectCode(QString()));
    problems = WindowLayoutCheck::gridProblems(w);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// The workbook holds the columns the grid shows: no field the grid keeps out of sight (the form,
// the approval number, the picture path).
void TstGoodsEditor::exportShowsTheGridsColumns()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("矿泉水"));
    // Fills three hidden columns on every row, so any hidden column reaching the workbook would
    // show its value.
    QVERIFY(Db::exec(QStringLiteral("update BM_SP set JX = '片剂', PZWH = '国药准字', TP = 'a.jpg'")));
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w);
    const QString file = env->home() + QStringLiteral("/goods.xlsx");
    // The queued path answers the file prompt that the export button raises.
    env->prompt().files << file;
    w->findChild<QAbstractButton *>(QStringLiteral("SpeedButton4"))->click();
    const QString book = ReadBack::workbookText(file);
    QVERIFY2(book.contains(QStringLiteral("矿泉水")), qPrintable(book));
    // Neither the hidden fields' names nor their values may appear anywhere in the workbook text.
    for (const char *hidden : { "JX", "PZWH", "TP", "片剂", "国药准字", "a.jpg" })
        QVERIFY2(!book.contains(QString::fromUtf8(hidden)), qPrintable(book));
    // Headed as the grid heads them, never by the field's name.
    for (const char *heading : { "商品编码", "商品名称", "零售价", "销售提成 按数量" })
        QVERIFY2(book.contains(QStringLiteral("<t>%1</t>").arg(QString::fromUtf8(heading))),
            qPrintable(book));
    // No field name may stand as a cell of its own in place of a heading.
    for (const char *name : { "BM", "MC", "LSJ", "TSL" })
        QVERIFY2(!book.contains(QStringLiteral("<t>%1</t>").arg(QLatin1String(name))),
            qPrintable(book));
}

void TstGoodsEditor::categorySelectsItsGoodsAndSubcategories()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addCategory(QStringLiteral("11"));
    addCategory(QStringLiteral("2"));
    // Category "1_" starts with "1", so its goods appear under category 1 together with those of
    // "11".
    addCategory(QStringLiteral("1_"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    addGoods(QStringLiteral("1101"), QStringLiteral("11"));
    addGoods(QStringLiteral("201"), QStringLiteral("2"));
    addGoods(QStringLiteral("1_01"), QStringLiteral("1_"));
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w->categoryTree()->selectCode(QStringLiteral("1")));
    QCOMPARE(w->selectedCategory(), QStringLiteral("1"));
    QCOMPARE(shownCodes(w), (QStringList { "101", "1101", "1_01" }));
    // The count box follows the list shown for the selected category.
    QCOMPARE(rowCountText(w), QStringLiteral("3"));
    // "_" in a category code is itself, not any character.
    QVERIFY(w->categoryTree()->selectCode(QStringLiteral("1_")));
    // If "_" matched any character, category 11's goods 1101 would appear here as well.
    QCOMPARE(shownCodes(w), (QStringList { "1_01" }));
    QVERIFY(w->categoryTree()->selectCode(QString()));
    // The root again lists all four goods, since every one has a category.
    QCOMPARE(shownCodes(w).size(), 4);
    // A filter keystroke narrows the list to code, name, barcode, attribute or initials.
    w->filterBox()->setText(QStringLiteral("110"));
    // Only 1101 contains "110"; neither 101 nor 1_01 does.
    QCOMPARE(shownCodes(w), (QStringList { "1101" }));
}

void TstGoodsEditor::filterOverALongList()
{
    // Long enough for the grid to reset rather than remove rows gap by gap.
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    {
        QSqlDatabase db = Db::main();
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("insert into BM_SP (BM, LB, MC) values (?, '1', ?)")));
        for (int i = 0; i < 10050; ++i) {
            // Codes are "1" followed by the index padded to five digits; index 7 gives 100007.
            q.addBindValue(QStringLiteral("1%1").arg(i, 5, 10, QLatin1Char('0')));
            // Indexes 7, 1007, …, 10007 get the other name, eleven rows in all, which is the count
            // both filters below expect.
            q.addBindValue(i % 1000 == 7 ? QStringLiteral("特价可乐") : QStringLiteral("矿泉水"));
            QVERIFY(q.exec());
        }
        QVERIFY(db.commit());
    }
    GoodsEditorWindow *w = openEditor();
    QCOMPARE(w->grid()->dataSet()->rowCount(), 10050);
    w->filterBox()->setText(QStringLiteral("可乐"));
    // The earliest matching row, index 7, is listed first.
    QCOMPARE(shownCodes(w).size(), 11);
    QCOMPARE(shownCodes(w).first(), QStringLiteral("100007"));
    // A different part of the same name narrows the list to the same eleven rows.
    w->filterBox()->setText(QStringLiteral("特价"));
    QCOMPARE(shownCodes(w).size(), 11);
    w->filterBox()->clear();
    // Clearing the filter brings back all 10050 rows.
    QCOMPARE(w->grid()->dataSet()->rowCount(), 10050);
}

void TstGoodsEditor::codeProposal_data()
{
    QTest::addColumn<QStringList>("goods"); // code:category
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("expected");
    // Category 1 is seeded with rule 10 in the slot. The last code 105 starts with the category
    // code 1, and its suffix 05 steps to 06, giving 106.
    QTest::newRow("suffix after the category code") << QStringList { "101:1", "105:1" } << "1"
                                                    << "106";
    // With no goods in category 2, the proposal is the category code followed by 0001.
    QTest::newRow("empty category: code + 0001") << QStringList { "101:1" } << "2"
                                                 << "20001";
    // 457 does not start with category code 5, so the whole code steps by one to 458.
    QTest::newRow("last code not of the category: whole code + 1") << QStringList { "457:5" } << "5"
                                                                   << "458";
    // Suffix 99 of 199 wraps to 00, giving 100. That code is taken, so the next free code, 101, is
    // proposed.
    QTest::newRow("nines wrap to a free code") << QStringList { "100:1", "199:1" } << "1"
                                               << "101";
    // The wrapped 100 is free here, so it is proposed as it is.
    QTest::newRow("nines wrap, wrapped code free") << QStringList { "199:1" } << "1"
                                                   << "100";
    // 1AB has no numeric suffix, so no code is proposed and BM stays empty.
    QTest::newRow("non-numeric last code: no code") << QStringList { "1AB:1" } << "1"
                                                    << "";
    // Stepping from 105 gives 106, which category 2 already uses, so 107 is proposed.
    QTest::newRow("proposal used by another category: next free")
        << QStringList { "105:1", "106:2" } << "1"
        << "107";
}

void TstGoodsEditor::codeProposal()
{
    QFETCH(QStringList, goods);
    QFETCH(QString, category);
    QFETCH(QString, expected);
    QVERIFY(start());
    // Only category 1 has a rule, so the new row's JFGZ is 10 there and empty in categories 2 and
    // 5.
    addCategory(QStringLiteral("1"), QStringLiteral("10"));
    addCategory(QStringLiteral("2"));
    addCategory(QStringLiteral("5"));
    for (const QString &g : goods)
        addGoods(g.section(QLatin1Char(':'), 0, 0), g.section(QLatin1Char(':'), 1));
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w->categoryTree()->selectCode(category));
    // Insert appends a row, makes it current, and leaves the editor unsaved.
    click(w, "nbInsert");
    const int row = w->currentRow();
    QCOMPARE(row, w->model()->rowCount() - 1);
    QCOMPARE(w->model()->value(row, QStringLiteral("BM")).toString(), expected);
    QCOMPARE(w->model()->value(row, QStringLiteral("LB")).toString(), category);
    // A new row starts with TDZ and TJF set to 1.
    QCOMPARE(w->model()->value(row, QStringLiteral("TDZ")).toInt(), 1);
    QCOMPARE(w->model()->value(row, QStringLiteral("TJF")).toInt(), 1);
    QCOMPARE(w->model()->value(row, QStringLiteral("JFGZ")).toString(),
        category == QLatin1String("1") ? QStringLiteral("10") : QString());
    QVERIFY(w->isUnsaved());
    QCOMPARE(rowCountText(w), QString::number(w->model()->rowCount()));
}

void TstGoodsEditor::rootRefusesInsert()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    GoodsEditorWindow *w = openEditor();
    // Right after opening, the root is selected, so insert is refused with a prompt.
    click(w, "nbInsert");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("请选择类别！"));
    QCOMPARE(w->model()->rowCount(), 1); // no empty row
    QVERIFY(!w->isUnsaved());
}

void TstGoodsEditor::typedCodeCheck()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    addGoods(QStringLiteral("102"), QStringLiteral("1"));
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w->categoryTree()->selectCode(QStringLiteral("1")));
    // Row 1 holds 102. Typing 101, which already exists, is refused and the cell keeps 102.
    type(w, 1, QStringLiteral("BM"), QStringLiteral("101"));
    QCOMPARE(env->prompt().lastText(), QStringLiteral("您输入的编码已存在，请更改编码!"));
    QCOMPARE(w->model()->codeOf(1), QStringLiteral("102"));
    type(w, 1, QStringLiteral("BM"), QString()); // empty text is ignored
    QCOMPARE(w->model()->codeOf(1), QStringLiteral("102"));
    // A free code is taken into the model at once; it is written to the database only when the row
    // is left.
    type(w, 1, QStringLiteral("BM"), QStringLiteral("109"));
    QCOMPARE(w->model()->codeOf(1), QStringLiteral("109"));
    w->setCurrentRow(0); // leaving the row writes it
    QCOMPARE(count(QStringLiteral("select count(*) from BM_SP where BM='109'")), 1);
}

void TstGoodsEditor::barcodeLibraryFill_data()
{
    QTest::addColumn<bool>("libraryOpen");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QVariant>("typedPrice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("price");
    // Typing a known barcode into a new row fills it from the library. Name and price are filled
    // only where the row has none yet, and a price of 0 counts as none. Unit, XH and SCCJ are
    // filled on every open-library row.
    QTest::newRow("empty row takes the library's") << true << "" << QVariant() << "可口可乐"
                                                   << "瓶" << 3.5;
    QTest::newRow("typed name stays, price 0 replaced") << true << "可乐" << QVariant(0) << "可乐"
                                                        << "瓶" << 3.5;
    QTest::newRow("typed price stays") << true << "" << QVariant(4.2) << "可口可乐"
                                       << "瓶" << 4.2;
    // With no library open, nothing is filled and the typed barcode alone remains.
    QTest::newRow("library closed: nothing") << false << "" << QVariant() << ""
                                             << "" << 0.0;
}

void TstGoodsEditor::barcodeLibraryFill()
{
    QFETCH(bool, libraryOpen);
    QFETCH(QString, typedName);
    QFETCH(QVariant, typedPrice);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(double, price);
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    // Builds a one-row SQLite table in the program's barcode library file, then lets the program
    // open that file through Login.
    if (libraryOpen) {
        {
            QSqlDatabase lib
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
            lib.setDatabaseName(AppPaths::barcodeLibraryFile());
            QVERIFY(lib.open());
            QSqlQuery q(lib);
            QVERIFY(q.exec(QStringLiteral("create table bm_sp (TXM text, MC text, XH text, "
                                          "DW text, SCCJ text, LSJ real)")));
            QVERIFY(q.exec(QStringLiteral("insert into bm_sp values ('6901', '可口可乐', '500ml', "
                                          "'瓶', '中粮', 3.5)")));
            lib.close();
        }
        // Removed only after the inner block has destroyed the query and the handle, because
        // QSqlDatabase::removeDatabase expects no live handle to the connection.
        QSqlDatabase::removeDatabase(QStringLiteral("mk"));
        QVERIFY(Login::openBarcodeLibrary());
    }
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w->categoryTree()->selectCode(QStringLiteral("1")));
    click(w, "nbInsert");
    const int row = w->currentRow();
    // Name and price are typed before the barcode, so the fill meets values it must keep.
    if (!typedName.isEmpty())
        type(w, row, QStringLiteral("MC"), typedName);
    if (typedPrice.isValid())
        type(w, row, QStringLiteral("LSJ"), typedPrice);
    type(w, row, QStringLiteral("TXM"), QStringLiteral("6901"));
    QCOMPARE(w->model()->value(row, QStringLiteral("MC")).toString(), name);
    QCOMPARE(w->model()->value(row, QStringLiteral("DW")).toString(), unit);
    QCOMPARE(w->model()->value(row, QStringLiteral("LSJ")).toDouble(), price);
    if (libraryOpen) {
        QCOMPARE(w->model()->value(row, QStringLiteral("XH")).toString(), QStringLiteral("500ml"));
        QCOMPARE(w->model()->value(row, QStringLiteral("SCCJ")).toString(), QStringLiteral("中粮"));
    }
    // BitBtn1's first message starts with the fixed text only when the library is open.
    click(w, "BitBtn1");
    QCOMPARE(
        env->prompt().messages.first().text.startsWith(QStringLiteral("添加商品后")), libraryOpen);
    // With the library there, the barcode column turns red.
    const int txm = w->grid()->columnOf(QStringLiteral("TXM"));
    // The barcode column gets its own delegate only when the library is open.
    QCOMPARE(w->grid()->itemDelegateForColumn(txm) != nullptr, libraryOpen);
}

void TstGoodsEditor::deleteGuard_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    // Every delete case runs once on each backend, named by a suffix.
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *sfx = b == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s: purchase receipt", sfx) << b << "RKD_MX"
                                                   << "当前商品在入库单使用过，无法删除！";
        QTest::addRow("%s: sales", sfx) << b << "XSD_MX"
                                        << "当前商品在销售单使用过，无法删除！";
        QTest::addRow("%s: stocktaking", sfx) << b << "PDD_MX"
                                              << "当前商品在盘点单使用过，无法删除！";
        // A line only in XTD_MX does not block the delete. The empty message means the goods must
        // leave both the table and the model.
        QTest::addRow("%s: only a sales return", sfx) << b << "XTD_MX"
                                                      << "";
    }
}

void TstGoodsEditor::deleteGuard()
{
    QFETCH(int, backend);
    QFETCH(QString, table);
    QFETCH(QString, message);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    // One bill line that points at goods 101, in the table named by the row.
    QVERIFY(Db::exec(
        QStringLiteral("insert into %1 (ID, DJXH, SPBM) values ('B1', 1, '101')").arg(table)));
    GoodsEditorWindow *w = openEditor();
    w->setCurrentRow(0);
    click(w, "nbDelete");
    const int left = count(QStringLiteral("select count(*) from BM_SP where BM='101'"));
    if (message.isEmpty()) {
        QCOMPARE(left, 0);
        QCOMPARE(w->model()->rowCount(), 0);
    } else {
        QCOMPARE(env->prompt().lastText(), message);
        // Besides its text, the refusal carries a fixed caption.
        QCOMPARE(env->prompt().messages.last().caption, QStringLiteral("提示："));
        QCOMPARE(left, 1);
        QCOMPARE(w->model()->rowCount(), 1);
    }
}

// Another PC saves a sale of the goods while it is deleted here: the delete waits for the
// sale, then finds its line and keeps the goods.
void TstGoodsEditor::deleteWhileABillIsSavedKeepsTheGoods()
{
    if (!TestEnv::postgresAvailable())
        QSKIP("no PostgreSQL test server (BRELNO_TEST_PG)");
    QVERIFY(start(TestEnv::Postgres));
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    GoodsEditorWindow *w = openEditor();
    w->setCurrentRow(0);

    // saving tells this thread that pc2's line is inserted inside its still-open transaction. stop
    // ends pc2's wait loop.
    std::atomic<bool> saving { false };
    std::atomic<bool> stop { false };
    bool otherOk = false;
    // Runs on a second connection named pc2. It inserts the sale line in a transaction and holds
    // it uncommitted.
    OtherPc other(QStringLiteral("pc2"), env->target(), [&](QSqlDatabase pc2) {
        TransactionGuard tx(pc2);
        otherOk = Db::exec(pc2,
            QStringLiteral("insert into XSD_MX (ID, DJXH, SPBM) values ('B1', 1, '101')"), {},
            nullptr);
        saving = true;
        // Until the delete waits for this sale (or the test gave up on it).
        while (!stop) {
            QSqlQuery q = Db::query(
                pc2, QStringLiteral("select count(*) from pg_locks where not granted"), {});
            if (q.next() && q.value(0).toInt() > 0)
                break;
            QThread::msleep(20);
        }
        // Commits only after that wait has begun, so the delete finds the line once it continues.
        otherOk = otherOk && tx.commit();
    });
    // Stops and joins the other thread on every exit, including an early return from a failed QTRY
    // or QVERIFY.
    const auto release = qScopeGuard([&] {
        stop = true;
        other.join();
    });
    // The delete must start only after the sale line exists in pc2's open transaction.
    QTRY_VERIFY(saving);
    click(w, "nbDelete");
    // Also ends the loop in case it never saw a waiting lock.
    stop = true;
    other.join();
    QVERIFY2(other.connectError().isEmpty(), qPrintable(other.connectError()));
    QVERIFY(otherOk);
    QCOMPARE(env->prompt().lastText(), QStringLiteral("当前商品在销售单使用过，无法删除！"));
    QCOMPARE(count(QStringLiteral("select count(*) from BM_SP where BM='101'")), 1);
}

void TstGoodsEditor::clearAllGoods_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("cleared");
    for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *sfx = b == TestEnv::SQLite ? "sqlite" : "postgres";
        // The rights text goes into QXXT's column QXQT; the clear runs only for the row that
        // includes 13.
        QTest::addRow("%s: right 13", sfx) << b << "QX-13," << true;
        QTest::addRow("%s: without 13", sfx) << b << "QX-12,14," << false;
    }
}

void TstGoodsEditor::clearAllGoods()
{
    QFETCH(int, backend);
    QFETCH(QString, rights);
    QFETCH(bool, cleared);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    QVERIFY(start(backend));
    QVERIFY(Db::exec(
        QStringLiteral("insert into BM_YG (BM, MC, QXQT) values ('007', '店员', ?)"), { rights }));
    // The session user becomes the seeded clerk, whose QXQT decides the outcome.
    currentSession->CurrentUserCode = QStringLiteral("007");
    currentSession->CurrentUserName = QStringLiteral("店员");
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    addGoods(QStringLiteral("102"), QStringLiteral("1"));
    GoodsEditorWindow *w = openEditor();
    click(w, "Button1");
    QCOMPARE(env->prompt().lastText(),
        cleared ? QStringLiteral("清空成功！") : QStringLiteral("您没有权操作，请联系管理员！"));
    // In both outcomes the last message is a notice, not a question.
    QVERIFY(!env->prompt().messages.last().question);
    QCOMPARE(count(QStringLiteral("select count(*) from BM_SP")), cleared ? 0 : 2);
    QCOMPARE(w->model()->rowCount(), cleared ? 0 : 2);
    QCOMPARE(rowCountText(w), cleared ? QStringLiteral("0") : QStringLiteral("2"));
}

void TstGoodsEditor::zeroOpeningStock()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    addGoods(QStringLiteral("102"), QStringLiteral("1"));
    GoodsEditorWindow *w = openEditor();
    // An edit in progress is kept.
    type(w, 1, QStringLiteral("MC"), QStringLiteral("改名"));
    // The pending rename of row 1 is not lost when Button2 runs.
    click(w, "Button2");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("归零成功！"));
    // No row in the table keeps a nonzero QCKC, and the model shows 0 as well.
    QCOMPARE(count(QStringLiteral("select count(*) from BM_SP where QCKC<>0")), 0);
    QCOMPARE(w->model()->value(0, QStringLiteral("QCKC")).toDouble(), 0.0);
    // The rename typed into 102 before the button reaches the database.
    QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_SP where BM='102'")).toString(),
        QStringLiteral("改名"));
}

void TstGoodsEditor::wholeRowCopyAndPaste()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("可乐"),
        QStringLiteral("6901"), 3.5);
    addGoods(QStringLiteral("102"), QStringLiteral("1"), QStringLiteral("雪碧"));
    GoodsEditorWindow *w = openEditor();
    auto *paste = w->findChild<QPushButton *>(QStringLiteral("ZHZT"));
    // Paste stays disabled until a row has been copied.
    QVERIFY(!paste->isEnabled());
    w->setCurrentRow(0);
    click(w, "ZHFZ");
    QVERIFY(paste->isEnabled());
    w->setCurrentRow(1);
    click(w, "ZHZT");
    // Pasting keeps the target's code 102 and takes the other columns from 101.
    QCOMPARE(w->model()->codeOf(1), QStringLiteral("102"));
    QCOMPARE(w->model()->value(1, QStringLiteral("MC")).toString(), QStringLiteral("可乐"));
    QCOMPARE(w->model()->value(1, QStringLiteral("TXM")).toString(), QStringLiteral("6901"));
    w->setCurrentRow(0); // written when the row is left
    // The copied price of 3.5 reaches the database once the row is written.
    QCOMPARE(Db::scalar(QStringLiteral("select LSJ from BM_SP where BM='102'")).toDouble(), 3.5);
}

void TstGoodsEditor::pinyinRegeneration()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addCategory(QStringLiteral("2"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("可口可乐"));
    addGoods(QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("雪碧"));
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w->categoryTree()->selectCode(QStringLiteral("1")));
    // Answers are queued for the confirmation that SpeedButton2 asks; No leaves JP null.
    env->prompt().answers << Prompt::Answer::No;
    click(w, "SpeedButton2");
    QVERIFY(Db::scalar(QStringLiteral("select JP from BM_SP where BM='101'")).isNull());
    env->prompt().answers << Prompt::Answer::Yes;
    click(w, "SpeedButton2");
    QCOMPARE(env->prompt().messages.last().text, QStringLiteral("您确定要重新生成简拼吗？"));
    QCOMPARE(Db::scalar(QStringLiteral("select JP from BM_SP where BM='101'")).toString(),
        QStringLiteral("KKKL"));
    QCOMPARE(w->model()->value(0, QStringLiteral("JP")).toString(), QStringLiteral("KKKL"));
    // Only the list's goods.
    QVERIFY(Db::scalar(QStringLiteral("select JP from BM_SP where BM='201'")).isNull());
}

void TstGoodsEditor::pictureButton()
{
    QVERIFY(start());
    addCategory(QStringLiteral("1"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"));
    addGoods(QStringLiteral("102"), QStringLiteral("1"));
    GoodsEditorWindow *w = openEditor();
    w->setCurrentRow(1);
    click(w, "Button7");
    // The picture window is reached through its static current instance. It must be visible and
    // bound to the current row's goods, 102.
    GoodsPictureWindow *p = GoodsPictureWindow::current();
    QVERIFY(p && p->isVisible());
    QCOMPARE(p->goodsCode(), QStringLiteral("102"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString file = env->home() + QStringLiteral("/图片.png");
    QVERIFY(image.save(file));
    // The saved 8×8 PNG answers the file prompt.
    env->prompt().files << file;
    click(p, "BitBtn1");
    click(p, "BitBtn3");
    // The list is read again and stays on the same goods.
    QCOMPARE(w->model()->value(1, QStringLiteral("TP")).toString(), file);
    QCOMPARE(w->currentRow(), 1);
    // The test deletes the picture window itself before cleanup.
    delete p;
}

void TstGoodsEditor::labelScaleExportOfTheShownGoods()
{
    QVERIFY(start());
    // A scale file holding only the empty t_base_merchandise table, created on a temporary
    // connection that is removed before the program opens the file.
    const QString scale = env->home() + QStringLiteral("/mscale.db");
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        db.setDatabaseName(scale);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("create table t_base_merchandise (mplu_no integer, "
                                      "mcode varchar(7), mname1 varchar(60), mprice float, "
                                      "madv5 integer)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mk"));
    // Points DZC/sjdz at the scale file and sets CZ/BZ to 22, the value that madv5 holds in every
    // exported row below.
    env->setIni(QStringLiteral("DZC"), QStringLiteral("sjdz"), scale);
    env->setIni(QStringLiteral("CZ"), QStringLiteral("BZ"), QStringLiteral("22"));
    addCategory(QStringLiteral("1"));
    addCategory(QStringLiteral("2"));
    addGoods(QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("苹果"),
        QStringLiteral("1001"), 6.8);
    addGoods(QStringLiteral("102"), QStringLiteral("1"), QStringLiteral("香蕉"),
        QStringLiteral("1002"), 3.5);
    addGoods(QStringLiteral("103"), QStringLiteral("1"), QStringLiteral("青苹果"),
        QStringLiteral("1003"), 7);
    // 201 has no barcode, and its name contains the filter text, so the filtered root list
    // includes it.
    addGoods(QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("苹果醋"), QString(), 9);
    GoodsEditorWindow *w = openEditor();
    auto *panel = w->findChild<QWidget *>(QStringLiteral("Panel6"));
    // Panel6 starts hidden, and Button6 shows it.
    QVERIFY(panel && panel->isHidden());
    click(w, "Button6");
    QVERIFY(!panel->isHidden());
    // The root's list holds goods without a barcode: refused before anything is written.
    w->filterBox()->setText(QStringLiteral("苹果"));
    click(w, "Button4");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("表格中有条形码为空的商品,请输入后重试！"));
    // Category 1, filtered: only the shown goods.
    QVERIFY(w->categoryTree()->selectCode(QStringLiteral("1")));
    // The filter is set again after the category change.
    w->filterBox()->setText(QStringLiteral("苹果"));
    click(w, "Button4");
    QCOMPARE(env->prompt().lastText(), QStringLiteral("成功！"));
    QSqlQuery q(LabelScale::connection());
    QVERIFY(q.exec(QStringLiteral("select mplu_no, mname1, madv5 from t_base_merchandise "
                                  "order by mplu_no")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                + q.value(2).toString();
    // Only 101 and 103 are written: 102 does not match the filter, and 201 is in category 2.
    // mplu_no carries each barcode, 1001 and 1003.
    QCOMPARE(rows, (QStringList { "1001 苹果 22", "1003 青苹果 22" }));
}

// The printed list heads its columns as the grid does, a title of two levels on two lines,
// and every title stands whole in its cell.
void TstGoodsEditor::printedTitlesAreWhole()
{
    QVERIFY(start());
    addCategory(QStringLiteral("01"));
    addGoods(QStringLiteral("0101"), QStringLiteral("01"), QStringLiteral("矿泉水"));
    // The sink records previews instead of showing them; the scope guard uninstalls it on every
    // exit from the slot.
    auto *sink = new report::RecordingPrintSink;
    report::PrintSink::install(sink);
    const auto uninstall = qScopeGuard([] { report::PrintSink::install(nullptr); });
    GoodsEditorWindow *w = openEditor();
    QVERIFY(w);
    QToolButton *print = w->findChild<QToolButton *>(QStringLiteral("SpeedButton3"));
    QVERIFY(print);
    print->click();
    QCOMPARE(sink->previewed.size(), 1);
    const report::ReportDocument &doc = sink->previewed.first();
    QStringList twoLevel;
    // Scans every page for items whose names start with ColumnHeader. Each must fit its text, and
    // titles with a newline are collected as two-level titles.
    for (int p = 0; p < doc.pageCount(); ++p) {
        for (const report::PageItem &it : doc.pages[p].items) {
            if (!it.objectName().startsWith(QLatin1String("ColumnHeader")))
                continue;
            // On failure the title is printed on one line, with | in place of its newline.
            QVERIFY2(report::textFits(it), qPrintable(QString(it.text).replace(u'\n', u'|')));
            if (it.text.contains(u'\n'))
                twoLevel << it.text;
        }
    }
    // Both TSL's title and the other two-level title must be among those printed.
    QVERIFY(twoLevel.contains(QStringLiteral("销售提成\n按数量")));
    QVERIFY(twoLevel.contains(QStringLiteral("销售提成\n按金额%")));
}

// Supplies main(), which runs every private slot in declaration order, once per _data row where
// there is one.
QTEST_MAIN(TstGoodsEditor)
#include "tst_goodseditor.moc"
