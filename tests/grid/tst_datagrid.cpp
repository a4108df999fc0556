#include "datagrid.h"
#include "session.h"
#include "resulttable.h"
#include "testenv.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class tst_DataGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void footerSumsCountsAndTexts();
    void footerFollowsFilterAndEdits();
    void headerClickSorts();
    void enterMovesToNextCellWhenEditable();
    void enterIsLeftToTheWindowWhenReadOnly();
    void settingsSurviveNewRows();
    void columnNeedingRightStaysHidden();
    void frozenColumnsStayVisible();
    void priceColumnsUseLoginFormat();
    void numbersAreEditedAsText_data();
    void numbersAreEditedAsText();
    void filterPatterns_data();
    void filterPatterns();
    void filterWithManyWildcardsOverLongText();
    void cellTextsStayInTheirCells();
    void titlesAreMeasuredWhenTheyChange();
    void footerFollowsFrozenAndScrolledColumns();
    void figuresAreNeverCut_data();
    void figuresAreNeverCut();
    void narrowedColumnElidesItsFigures_data();
    void narrowedColumnElidesItsFigures();
    void generalFiguresShowTheirPlaces();
    void emphasisedFooterIsRedAndBold();
    void valuesFilledInWidenTheirColumns();

private:
    static ResultTable *lines(QObject *parent);
};

void tst_DataGrid::filterPatterns_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("plain text inside") << "红富士苹果" << "苹" << true;
    QTest::newRow("case folded") << "Apple Juice" << "JUICE" << true;
    QTest::newRow("pieces in order") << "a1b2c3" << "a%b%c" << true;
    QTest::newRow("pieces out of order") << "a1b2c3" << "c%a" << false;
    QTest::newRow("star is a wildcard too") << "a1b2c3" << "1*3" << true;
    QTest::newRow("wildcards only match all") << "x" << "%*%" << true;
    QTest::newRow("piece overlapping the previous one") << "aab" << "aa%ab" << false;
    QTest::newRow("repeated prefix found late") << "aaaab" << "aaab" << true;
    QTest::newRow("quote is plain text") << "O'Brien 的店" << "o'b" << true;
    QTest::newRow("regex characters are plain") << "a.b" << "a.b" << true;
    QTest::newRow("dot is no wildcard") << "axb" << "a.b" << false;
    QTest::newRow("brackets are plain") << "[1]" << "[1]" << true;
    QTest::newRow("trailing piece missing") << "abc" << "a%d" << false;
}

void tst_DataGrid::filterPatterns()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(WildcardPattern(pattern).matches(text), matches);

    // Through the grid's filter box.
    DataGrid grid;
    auto *t = new ResultTable(&grid);
    t->addField(QStringLiteral("SPMC"), FieldType::String, 50, QStringLiteral("商品名称"));
    t->appendRow({ text });
    grid.setDataSet(t);
    grid.setFilterFields({ QStringLiteral("SPMC") });
    grid.setFilterText(pattern);
    QCOMPARE(grid.dataSet()->rowCount(), matches ? 1 : 0);
}

void tst_DataGrid::filterWithManyWildcardsOverLongText()
{
    // Many wildcards over a long text of one letter: a backtracking matcher never ends here
    // (its speed is measured in the grid benchmark).
    const QString text = QString(20000, u'a');
    QString pattern;
    for (int i = 0; i < 50; ++i)
        pattern += QStringLiteral("%a");
    pattern += QStringLiteral("%1%a");
    QVERIFY(!WildcardPattern(pattern).matches(text));
    QVERIFY(WildcardPattern(pattern).matches(text + QLatin1Char('1') + QLatin1Char('a')));
}

ResultTable *tst_DataGrid::lines(QObject *parent)
{
    auto *t = new ResultTable(parent);
    t->addField(QStringLiteral("SPBM"), FieldType::String, 20, QStringLiteral("商品编码"));
    t->addField(QStringLiteral("SPMC"), FieldType::String, 50, QStringLiteral("商品名称"));
    t->addField(QStringLiteral("SL"), FieldType::Float, 0, QStringLiteral("数量"));
    t->addField(QStringLiteral("DJ"), FieldType::Float, 0, QStringLiteral("单价"));
    t->addField(QStringLiteral("JE"), FieldType::Float, 0, QStringLiteral("金额"));
    t->appendRow({ QStringLiteral("001"), QStringLiteral("苹果"), 1.5, 0.1, 0.15 });
    t->appendRow({ QStringLiteral("002"), QStringLiteral("香蕉"), 2, 0.2, 0.4 });
    t->appendRow({ QStringLiteral("003"), QStringLiteral("梨"), 3, 0.3, 0.9 });
    return t;
}

namespace {
// Pixels of text in a rectangle of a picture: darker than the light background.
int inkIn(const QImage &image, const QRect &rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}
} // namespace

// A name too wide for its column is cut inside its cell, a number keeps to its cell's right
// edge, and a changed text or font shows the new text, not one drawn before.
void tst_DataGrid::cellTextsStayInTheirCells()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    t->setValue(0, QStringLiteral("SPMC"), QStringLiteral("特级红富士苹果（山东烟台，二十斤装）"));
    grid.setDataSet(t);
    grid.setShowGrid(false);
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setColumnWidth(1, 60);
    auto picture = [&grid] {
        QCoreApplication::processEvents();
        return grid.viewport()->grab().toImage();
    };
    auto cell = [&grid](int row, int column) {
        return grid.visualRect(grid.dataSet()->index(row, column));
    };
    // Nothing between two cells' texts: the gap of a few pixels at each cell's edges.
    auto edge = [](const QRect &r) { return QRect(r.right() - 1, r.top(), 2, r.height()); };

    QImage image = picture();
    QVERIFY(inkIn(image, cell(0, 1)) > 0);
    QCOMPARE(inkIn(image, edge(cell(0, 1))), 0); // cut, not running into the quantity
    QVERIFY(inkIn(image, cell(0, 2)) > 0);
    QCOMPARE(inkIn(image, edge(cell(0, 2))), 0);

    // Another text in the same cell: the old one is gone.
    const QRect nameCell = cell(1, 1);
    const int shortInk = inkIn(image, nameCell);
    t->setValue(1, QStringLiteral("SPMC"), QStringLiteral("香蕉香蕉"));
    image = picture();
    QVERIFY(inkIn(image, nameCell) > shortInk);
    t->setValue(1, QStringLiteral("SPMC"), QString());
    QCOMPARE(inkIn(picture(), nameCell), 0);

    // A larger font: a text that fitted is drawn larger, and cut where it no longer fits.
    t->setValue(2, QStringLiteral("SPMC"), QStringLiteral("梨梨梨"));
    QVERIFY(grid.fontMetrics().horizontalAdvance(QStringLiteral("梨梨梨")) < 50);
    const int before = inkIn(picture(), cell(2, 1));
    QFont larger = grid.font();
    if (larger.pointSizeF() > 0)
        larger.setPointSizeF(larger.pointSizeF() * 2);
    else
        larger.setPixelSize(larger.pixelSize() * 2);
    grid.setFont(larger);
    grid.verticalHeader()->setDefaultSectionSize(QFontMetrics(larger).height() + 6);
    image = picture();
    QVERIFY(image.rect().contains(cell(2, 1)));
    QVERIFY(inkIn(image, cell(2, 1)) > before);
    QCOMPARE(inkIn(image, edge(cell(2, 1))), 0);
}

void tst_DataGrid::titlesAreMeasuredWhenTheyChange()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    t->clear();
    grid.setDataSet(t);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto settle = [] { QCoreApplication::processEvents(); };
    QHeaderView *rows = grid.verticalHeader();
    QHeaderView *columns = grid.horizontalHeader();
    settle();

    // Row numbers: the first row's number fits; the tenth's two digits need more room.
    t->appendRow({ QStringLiteral("001") });
    settle();
    const int oneDigit = rows->width();
    QVERIFY(oneDigit >= rows->fontMetrics().horizontalAdvance(QStringLiteral("1")));
    for (int i = 2; i <= 10; ++i)
        t->appendRow({ QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) });
    settle();
    QVERIFY(rows->width() > oneDigit);
    // Back to a few rows: narrow again.
    t->clear();
    t->appendRow({ QStringLiteral("001") });
    settle();
    QCOMPARE(rows->width(), oneDigit);

    // Column titles: a title of two levels makes the titles taller, through a new result
    // (the views reset) as through a title set on the grid.
    const int oneLine = columns->height();
    QList<FieldDef> fields = t->fields();
    fields[1].label = QStringLiteral("商品|名称");
    t->setFields(fields);
    settle();
    const int twoLines = columns->height();
    QVERIFY(twoLines > oneLine);
    t->setFields(fields); // the same titles again
    settle();
    QCOMPARE(columns->height(), twoLines);
    fields[1].label = QStringLiteral("商品名称");
    t->setFields(fields);
    settle();
    QCOMPARE(columns->height(), oneLine);
    grid.setColumnTitle(QStringLiteral("SL"), QStringLiteral("数|量"));
    settle();
    QCOMPARE(columns->height(), twoLines);
    // A two-level title in a hidden column takes no room.
    grid.setColumnVisible(QStringLiteral("SL"), false);
    settle();
    QCOMPARE(columns->height(), oneLine);
}

void tst_DataGrid::footerSumsCountsAndTexts()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    grid.setDataSet(t);
    t->setDisplayFormat(QStringLiteral("DJ"), QStringLiteral("#0.000"));
    grid.setFooterText(QStringLiteral("SPBM"), QStringLiteral("合 计："));
    grid.setFooter(QStringLiteral("SPMC"), DataGrid::Footer::Count);
    grid.setFooter(QStringLiteral("SL"), DataGrid::Footer::Sum);
    grid.setFooter(QStringLiteral("DJ"), DataGrid::Footer::Sum);
    grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    QCOMPARE(grid.footerText(0), QStringLiteral("合 计："));
    QCOMPARE(grid.footerText(1), QStringLiteral("3"));
    QCOMPARE(grid.footerText(2), QStringLiteral("6.5"));
    QCOMPARE(grid.footerText(3), QStringLiteral("0.600")); // the field's display format
    QCOMPARE(grid.footerSum(QStringLiteral("je")), QStringLiteral("1.45")); // exact, no drift
    // The footer sits under the rows, inside the grid.
    auto *footer = grid.findChild<QWidget *>(QStringLiteral("footer"));
    QVERIFY(footer && footer->isVisible());
    QVERIFY(footer->geometry().top() >= grid.viewport()->geometry().bottom());
}

void tst_DataGrid::footerFollowsFilterAndEdits()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    t->setEditable(true);
    grid.setDataSet(t);
    grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
    QSignalSpy changed(&grid, &DataGrid::footerChanged);
    grid.setFilterFields({ QStringLiteral("SPBM"), QStringLiteral("SPMC") });
    grid.setFilterText(QStringLiteral("香"));
    QCOMPARE(grid.dataSet()->rowCount(), 1);
    QCOMPARE(grid.footerText(4), QStringLiteral("0.4"));
    QVERIFY(!changed.isEmpty());
    grid.setFilterText(QString());
    QCOMPARE(grid.footerText(4), QStringLiteral("1.45"));
    t->setValue(0, QStringLiteral("JE"), 10);
    QCOMPARE(grid.footerText(4), QStringLiteral("11.3"));
    t->appendRow({ QStringLiteral("004"), QStringLiteral("桃"), 1, 1, QStringLiteral("-0.3") });
    QCOMPARE(grid.footerText(4), QStringLiteral("11"));
    // The last row, then one in the middle, changed after the sum was taken.
    t->setValue(3, QStringLiteral("JE"), QStringLiteral("0.7"));
    QCOMPARE(grid.footerText(4), QStringLiteral("12"));
    t->setValue(1, QStringLiteral("JE"), 2);
    QCOMPARE(grid.footerText(4), QStringLiteral("13.6"));
    t->setValue(2, QStringLiteral("SL"), 100); // another column: the sum stays
    QCOMPARE(grid.footerText(4), QStringLiteral("13.6"));
}

void tst_DataGrid::headerClickSorts()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    t->setValue(1, QStringLiteral("JE"), 99);
    grid.setDataSet(t);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Before any click the data set's own order shows.
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("001"));
    QHeaderView *h = grid.horizontalHeader();
    const QPoint title(h->sectionViewportPosition(4) + 5, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("001"));
    QCOMPARE(grid.dataSet()->index(2, 0).data().toString(), QStringLiteral("002"));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, title);
    QCOMPARE(grid.dataSet()->index(0, 0).data().toString(), QStringLiteral("002"));
}

void tst_DataGrid::enterMovesToNextCellWhenEditable()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    t->setEditable(true);
    t->setFieldReadOnly(QStringLiteral("SPMC"), true);
    grid.setDataSet(t);
    grid.setEditable(true);
    grid.setColumnVisible(QStringLiteral("DJ"), false);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    grid.setCurrentIndex(grid.dataSet()->index(0, 1));
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(grid.currentIndex().column(), 2);

    // Typing edits the cell; Enter stores it and moves on, past the hidden column.
    QTest::keyClicks(&grid, QStringLiteral("5"));
    auto *editor = grid.findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(grid.currentIndex().column(), 4);
    QCOMPARE(t->value(0, QStringLiteral("SL")).toDouble(), 5.0);
    QTest::keyClick(&grid, Qt::Key_Enter);
    QCOMPARE(grid.currentIndex().row(), 1);
    QCOMPARE(grid.currentIndex().column(), 0);

    QSignalSpy past(&grid, &DataGrid::enterPastEnd);
    grid.setCurrentIndex(grid.dataSet()->index(2, 4));
    QTest::keyClick(&grid, Qt::Key_Return);
    QCOMPARE(past.count(), 1);
}

void tst_DataGrid::enterIsLeftToTheWindowWhenReadOnly()
{
    QWidget window;
    auto *grid = new DataGrid(&window);
    grid->setDataSet(lines(grid));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grid->setFocus();
    grid->setCurrentIndex(grid->dataSet()->index(0, 0));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(grid, &enter);
    QVERIFY(!enter.isAccepted()); // the window's "next control" handling gets it
    QCOMPARE(grid->currentIndex().column(), 0);
}

void tst_DataGrid::settingsSurviveNewRows()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    grid.setDataSet(t);
    grid.setColumnVisible(QStringLiteral("DJ"), false);
    grid.setColumnWidthOf(QStringLiteral("SPMC"), 177);
    grid.setColumnTitle(QStringLiteral("SPMC"), QStringLiteral("名称"));
    // A new result replaces the fields and rows: the settings stay by field name.
    t->setFields(t->fields());
    t->appendRow({ QStringLiteral("009") });
    QVERIFY(grid.isColumnHidden(3));
    QCOMPARE(grid.columnWidth(1), 177);
    QCOMPARE(grid.columnTitle(1), QStringLiteral("名称"));
    grid.setColumnTitle(QStringLiteral("SPBM"), QStringLiteral("商品|编码"));
    QCOMPARE(grid.columnTitle(0), QStringLiteral("商品\n编码")); // two levels, two lines
    // The export keeps the field's label.
    QCOMPARE(DataSetInfo::fieldLabel(grid.dataSet(), 1), QStringLiteral("商品名称"));
}

void tst_DataGrid::columnNeedingRightStaysHidden()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    currentSession->UserRights = QStringLiteral("QX-12,21,");
    DataGrid grid;
    grid.setDataSet(lines(&grid));
    grid.setColumnRight(QStringLiteral("DJ"), QStringLiteral("10"));
    QVERIFY(grid.isColumnHidden(3));
    grid.setColumnVisible(3, true);
    QVERIFY(grid.isColumnHidden(3));
    QVERIFY(grid.isHiddenByRights(3));
    currentSession->UserRights = QStringLiteral("QX-10,");
    grid.setColumnVisible(3, true);
    QVERIFY(!grid.isColumnHidden(3));
}

void tst_DataGrid::frozenColumnsStayVisible()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    grid.setDataSet(t);
    grid.setFrozenColumns(2);
    for (int c = 0; c < 5; ++c)
        grid.setColumnWidth(c, 200);
    grid.resize(400, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto *frozen = grid.findChild<QTableView *>(QStringLiteral("frozenColumns"));
    QVERIFY(frozen && frozen->isVisible());
    QCOMPARE(frozen->width(), 400);
    QVERIFY(!frozen->isColumnHidden(1));
    QVERIFY(frozen->isColumnHidden(2));
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    // The frozen view does not scroll sideways.
    QCOMPARE(frozen->horizontalHeader()->sectionViewportPosition(0), 0);
}

// The footer's texts stand under their columns: the frozen ones in place, the scrolled ones
// moved with the rows and cut where the frozen ones begin.
void tst_DataGrid::footerFollowsFrozenAndScrolledColumns()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    grid.setDataSet(t);
    grid.setFooterText(QStringLiteral("SPBM"), QStringLiteral("合计"));
    grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
    grid.setFrozenColumns(1);
    for (int c = 0; c < 5; ++c)
        grid.setColumnWidth(c, 150);
    grid.resize(450, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    auto *footer = grid.findChild<QWidget *>(QStringLiteral("footer"));
    QVERIFY(footer);
    auto inkUnder = [&](int column) {
        QCoreApplication::processEvents();
        const QImage image = footer->grab().toImage();
        const int x0 = grid.viewport()->x() - footer->x();
        const int left = column == 0 ? x0 : x0 + grid.columnViewportPosition(column);
        // Inside the cell, off its border lines; a scrolled cell only right of the frozen one.
        QRect inside(left + 3, 3, grid.columnWidth(column) - 6, footer->height() - 6);
        if (column > 0)
            inside &= QRect(x0 + grid.columnWidth(0) + 1, 0, image.width(), image.height());
        inside &= image.rect();
        return inside.isEmpty() ? 0 : inkIn(image, inside);
    };
    QVERIFY(inkUnder(0) > 0); // "合计"
    QCOMPARE(inkUnder(4), 0); // the sum is scrolled out of sight
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QVERIFY(inkUnder(0) > 0); // still there
    QVERIFY(inkUnder(4) > 0); // "1.45"
    QCOMPARE(grid.footerText(4), QStringLiteral("1.45"));
}

void tst_DataGrid::priceColumnsUseLoginFormat()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    currentSession->PriceFormat = QStringLiteral("#0.000");
    DataGrid grid;
    grid.setDataSet(lines(&grid));
    grid.setPriceColumns({ QStringLiteral("DJ") });
    grid.setFooter(QStringLiteral("DJ"), DataGrid::Footer::Sum);
    QCOMPARE(grid.columnFormat(3), QStringLiteral("#0.000"));
    QCOMPARE(grid.footerText(3), QStringLiteral("0.600"));
    QCOMPARE(grid.cellText(grid.dataSet()->index(0, 3)), QStringLiteral("0.100"));
    QCOMPARE(grid.cellText(grid.dataSet()->index(0, 2)), QStringLiteral("1.5"));
    currentSession->PriceFormat.clear(); // no price decimals: values as they are
    grid.setPriceColumns({ QStringLiteral("DJ") });
    QCOMPARE(grid.cellText(grid.dataSet()->index(0, 3)), QStringLiteral("0.1"));
}

void tst_DataGrid::numbersAreEditedAsText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("three decimals kept") << "2.125" << QVariant(2.125);
    QTest::newRow("not a number leaves the cell") << "abc" << QVariant(0.1);
    QTest::newRow("empty clears") << "" << QVariant();
}

void tst_DataGrid::numbersAreEditedAsText()
{
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    DataGrid grid;
    ResultTable *t = lines(&grid);
    t->setEditable(true);
    grid.setDataSet(t);
    grid.setEditable(true);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QModelIndex ix = grid.dataSet()->index(0, 3);
    grid.setCurrentIndex(ix);
    grid.edit(ix);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("0.1"));
    editor->setText(typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(grid.currentIndex().column(), 4);
    QCOMPARE(t->value(0, 3), stored);
}

namespace {

// Two money columns whose rows hold `figure` each: their sums have more digits than any row.
ResultTable *figures(QObject *parent, const QString &figure, int rows)
{
    auto *t = new ResultTable(parent);
    t->addField(QStringLiteral("ID"), FieldType::String, 6, QStringLiteral("单号"));
    t->addField(QStringLiteral("JE"), FieldType::Float, 0, QStringLiteral("金额"));
    t->addField(QStringLiteral("QK"), FieldType::Float, 0, QStringLiteral("欠"));
    for (int i = 0; i < rows; ++i)
        t->appendRow({ QStringLiteral("R%1").arg(i), figure, figure });
    return t;
}

// Ink of the footer picture left of `x` and right of `right`: a text running out of its cell.
int inkOutside(const QImage &image, int left, int right)
{
    int n = 0;
    if (left > 0)
        n += inkIn(image, QRect(0, 2, left, image.height() - 4));
    if (right < image.width() - 1)
        n += inkIn(image, QRect(right + 1, 2, image.width() - right - 1, image.height() - 4));
    return n;
}

} // namespace

void tst_DataGrid::figuresAreNeverCut_data()
{
    QTest::addColumn<QString>("figure");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("later"); // rows read after the first ones, wider still
    QTest::newRow("sums with two digits more than the rows") << "60789659.99" << 120 << 0;
    QTest::newRow("a negative sum keeps its sign") << "-61773665.43" << 12 << 0;
    QTest::newRow("a row read later is wider than the first") << "5.5" << 60 << 3;
    QTest::newRow("one row: the count text is the widest") << "1" << 1 << 0;
}

// Every figure of a list fits its column, a footer's sum and count included, measured with
// the grid's own font: the columns are widened when the sums are in.
void tst_DataGrid::figuresAreNeverCut()
{
    QFETCH(QString, figure);
    QFETCH(int, rows);
    QFETCH(int, later);
    DataGrid grid;
    ResultTable *t = figures(&grid, figure, rows);
    grid.setDataSet(t);
    grid.setColumnFormat(QStringLiteral("JE"), QStringLiteral("#0.00"));
    grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
    grid.setFooter(QStringLiteral("QK"), DataGrid::Footer::Sum);
    grid.setFooterEmphasised(QStringLiteral("QK"));
    grid.resize(900, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setFooterText(QStringLiteral("ID"), QStringLiteral("合计:(%1条)").arg(108444));
    for (int i = 0; i < later; ++i)
        t->appendRow({ QStringLiteral("L%1").arg(i), QStringLiteral("-98765432.1"),
            QStringLiteral("-98765432.1") });
    QCoreApplication::processEvents();

    for (int c = 0; c < grid.columnCountOf(); ++c) {
        const QString text = grid.footerText(c);
        const QFontMetrics metrics(grid.footerFont(c));
        QVERIFY2(metrics.horizontalAdvance(text) + 6 <= grid.columnWidth(c),
            qPrintable(QStringLiteral("%1: %2 pixels").arg(text).arg(grid.columnWidth(c))));
        QCOMPARE(grid.footerShownText(c), text);
        for (int r = 0; r < grid.dataSet()->rowCount(); ++r) {
            const QString cell = grid.cellText(grid.dataSet()->index(r, c));
            QVERIFY2(grid.fontMetrics().horizontalAdvance(cell) + 6 <= grid.columnWidth(c),
                qPrintable(cell));
        }
    }
    QCOMPARE(grid.footerText(0), QStringLiteral("合计:(108444条)"));
    if (figure.startsWith(u'-'))
        QVERIFY(grid.footerText(1).startsWith(u'-'));

    // Drawn inside the cells: no ink left of the first nor right of the last.
    auto *footer = grid.findChild<QWidget *>(QStringLiteral("footer"));
    const int x0 = grid.viewport()->x() - footer->x();
    const int right = x0 + grid.columnViewportPosition(2) + grid.columnWidth(2) - 1;
    QCOMPARE(inkOutside(footer->grab().toImage(), x0, right), 0);
}

void tst_DataGrid::narrowedColumnElidesItsFigures_data()
{
    QTest::addColumn<QString>("figure");
    QTest::newRow("positive") << "60789659.99";
    QTest::newRow("negative") << "-61773665.43";
}

// A column the user made narrower than its figures keeps its width; its footer and cells show
// the figures elided with a mark, beginning with their sign and first digits, never cut off at
// an edge.
void tst_DataGrid::narrowedColumnElidesItsFigures()
{
    QFETCH(QString, figure);
    DataGrid grid;
    ResultTable *t = figures(&grid, figure, 12);
    grid.setDataSet(t);
    grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
    grid.setFooterText(QStringLiteral("ID"), QStringLiteral("合计"));
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setColumnWidthOf(QStringLiteral("JE"), 60);
    t->appendRow({ QStringLiteral("X"), figure, figure }); // new sums: the width stays
    QCoreApplication::processEvents();
    QCOMPARE(grid.columnWidth(1), 60);

    const QString whole = grid.footerText(1);
    const QString shown = grid.footerShownText(1);
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(shown.startsWith(whole.left(2)), qPrintable(shown)); // the sign or first digits
    QVERIFY(QFontMetrics(grid.footerFont(1)).horizontalAdvance(shown) <= 60 - 6);

    // Drawn inside its cell, and the first column's text is whole in its own.
    auto *footer = grid.findChild<QWidget *>(QStringLiteral("footer"));
    QCoreApplication::processEvents();
    const QImage image = footer->grab().toImage();
    const int x0 = grid.viewport()->x() - footer->x();
    const int left = x0 + grid.columnViewportPosition(1);
    QCOMPARE(inkIn(image, QRect(left - 4, 2, 4, image.height() - 4)), 0);
    QVERIFY(inkIn(image, QRect(left + 2, 2, 56, image.height() - 4)) > 0);
}

// A figure with no display format shows at the places its column keeps: a sum of REAL
// amounts carries binary noise past them.
void tst_DataGrid::generalFiguresShowTheirPlaces()
{
    DataGrid grid;
    auto *t = new ResultTable(&grid);
    FieldDef amount;
    amount.name = QStringLiteral("JE");
    amount.type = FieldType::Float;
    amount.scale = 2;
    FieldDef quantity = amount;
    quantity.name = QStringLiteral("SL");
    quantity.scale = -1; // places not known: as it stands
    t->setFields({ amount, quantity });
    t->appendRow({ 94651.51000000005, 1.25 });
    t->appendRow({ 49265.240000000056, 2.5 });
    grid.setDataSet(t);
    grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
    grid.setFooter(QStringLiteral("SL"), DataGrid::Footer::Sum);
    QCOMPARE(grid.cellText(grid.dataSet()->index(0, 0)), QStringLiteral("94651.51"));
    QCOMPARE(grid.cellText(grid.dataSet()->index(1, 0)), QStringLiteral("49265.24"));
    QCOMPARE(grid.footerText(0), QStringLiteral("143916.75"));
    QCOMPARE(grid.footerText(1), QStringLiteral("3.75"));
}

// A footer marked for it shows its figure in red bold.
void tst_DataGrid::emphasisedFooterIsRedAndBold()
{
    DataGrid grid;
    ResultTable *t = lines(&grid);
    grid.setDataSet(t);
    grid.setFooter(QStringLiteral("SL"), DataGrid::Footer::Sum);
    grid.setFooter(QStringLiteral("JE"), DataGrid::Footer::Sum);
    grid.setFooterEmphasised(QStringLiteral("JE"));
    grid.resize(600, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCoreApplication::processEvents();
    QVERIFY(grid.footerFont(4).bold());
    QVERIFY(!grid.footerFont(2).bold());
    auto *footer = grid.findChild<QWidget *>(QStringLiteral("footer"));
    const QImage image = footer->grab().toImage();
    const int x0 = grid.viewport()->x() - footer->x();
    auto redIn = [&](int column) {
        const QRect cell(x0 + grid.columnViewportPosition(column) + 1, 1,
            grid.columnWidth(column) - 2, image.height() - 2);
        int n = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right() && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
            }
        return n;
    };
    QVERIFY(redIn(4) > 0);
    QCOMPARE(redIn(2), 0);
}

// Columns that start at widths of the window's choosing (a bill's, fitting a small screen)
// widen as values come into the lines afterwards: a barcode or a large amount shows whole, a
// long name takes as much as a text may; a width the user chose stays, and an empty list
// goes back to the starting widths.
void tst_DataGrid::valuesFilledInWidenTheirColumns()
{
    DataGrid grid;
    auto *t = new ResultTable(&grid);
    t->addField(QStringLiteral("SPBM"), FieldType::String, 20, QStringLiteral("商品编码"));
    t->addField(QStringLiteral("SPMC"), FieldType::String, 50, QStringLiteral("商品名称"));
    t->addField(QStringLiteral("TXM"), FieldType::String, 30, QStringLiteral("条码"));
    t->addField(QStringLiteral("SL"), FieldType::Float, 0, QStringLiteral("数量"));
    t->addField(QStringLiteral("DJ"), FieldType::Float, 0, QStringLiteral("单价"));
    t->addField(QStringLiteral("JE"), FieldType::Float, 0, QStringLiteral("金额"));
    grid.setDataSet(t);
    grid.setColumnFormat(QStringLiteral("JE"), QStringLiteral("#0.00"));
    grid.resize(1000, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const QFontMetrics metrics = grid.fontMetrics();
    const auto need = [&](const QString &text) { return metrics.horizontalAdvance(text) + 6; };
    const int title
        = grid.horizontalHeader()->sectionSizeHint(grid.columnOf(QStringLiteral("TXM")));
    for (const char *field : { "TXM", "SPMC", "JE", "DJ" })
        grid.setColumnStartWidth(QLatin1String(field), 40);
    grid.setColumnWidthOf(QStringLiteral("SL"), 30); // the user's
    const int txm = grid.columnOf(QStringLiteral("TXM"));
    QCOMPARE(grid.columnWidth(txm), qMax(40, title));

    // A line is added empty and filled in after, as a bill's is.
    const int row = t->appendRow({});
    const QString barcode = QStringLiteral("6901234567892");
    const QString name
        = QStringLiteral("特级红富士苹果（山东烟台，二十斤装，礼盒包装，顺丰冷链直达）");
    const QString amount = QStringLiteral("99999890000.01");
    t->setValue(row, QStringLiteral("TXM"), barcode);
    t->setValue(row, QStringLiteral("SPMC"), name);
    t->setValue(row, QStringLiteral("JE"), amount.toDouble());
    t->setValue(row, QStringLiteral("SL"), 123456789.5);
    QCoreApplication::processEvents();
    QVERIFY2(
        grid.columnWidth(txm) >= need(barcode), qPrintable(QString::number(grid.columnWidth(txm))));
    QVERIFY(grid.columnWidth(grid.columnOf(QStringLiteral("JE"))) >= need(amount));
    const int limit = metrics.horizontalAdvance(QString(20, QChar(0x4E2D)));
    const int nameWidth = grid.columnWidth(grid.columnOf(QStringLiteral("SPMC")));
    QVERIFY2(nameWidth >= limit && nameWidth < need(name), qPrintable(QString::number(nameWidth)));
    QCOMPARE(grid.columnWidth(grid.columnOf(QStringLiteral("SL"))), 30);
    // The price column got nothing: it stays at its start.
    QCOMPARE(grid.columnWidth(grid.columnOf(QStringLiteral("DJ"))),
        qMax(40, grid.horizontalHeader()->sectionSizeHint(grid.columnOf(QStringLiteral("DJ")))));

    t->clear();
    QCoreApplication::processEvents();
    QCOMPARE(grid.columnWidth(txm), qMax(40, title));
    QCOMPARE(grid.columnWidth(grid.columnOf(QStringLiteral("SL"))), 30);
}

QTEST_MAIN(tst_DataGrid)
#include "tst_datagrid.moc"
