/*
 * Tests the column-layout dialog, which lists one row per grid column with a title, a width and a
 * shown flag ("T" or "F"). BitBtn1 saves those rows to GG_BD under a key, BitBtn2 empties the
 * dialog's list, and BitBtn3, close() or reject() apply the rows to the grid. ApplyColumnLayout
 * puts a saved layout on a grid by column position, and EditColumnLayout runs the dialog modally.
 * Each test starts a TestEnv, which holds the database and records every prompt shown. The helpers
 * salesLines and rowCount give the 19-column table and the number of rows saved for a key.
 */
#include "columnlayout.h"
#include "database.h"
#include "datagrid.h"
#include "session.h"
#include "resulttable.h"
#include "sqlresultmodel.h"
#include "testenv.h"
#include "columnlayoutdialog.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_ColumnLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Adds the backend column and its rows, so the test body, which fetches "backend", runs once
    // for each row.
    void firstOpenWritesOnlyOnSave_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void firstOpenWritesOnlyOnSave();
    void protectedFieldsIgnoreTicks_data();
    void protectedFieldsIgnoreTicks();
    void tooFewShownColumnsKeepDialogOpen();
    void clearThenSaveRemovesRows_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void clearThenSaveRemovesRows();
    void applyWorksByPosition_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void applyWorksByPosition();
    void layoutNeverShowsRightsHiddenColumn();
    void closingSetsFieldVisibilityOfQueryResults();
    void saveFailureIsReported();
    void editColumnLayoutRunsModally();

private:
    // Builds nineteen string fields in a fixed order, so the tests can use positions: SPMC is 2,
    // ZQDJ 9, DJ 12, JE 13, JJ 14, ML 15 and TJFJE 17.
    static ResultTable *salesLines(QObject *parent);
    // Counts the GG_BD rows saved under a key, with the key bound as a parameter.
    static int rowCount(const QString &key);
};

ResultTable *tst_ColumnLayout::salesLines(QObject *parent)
{
    auto *t = new ResultTable(parent);
    for (const char *f : { "ID", "SPBM", "SPMC", "TXM", "XH", "DW", "SCCJ", "SCPH", "YXQZ", "ZQDJ",
             "SL", "ZK", "DJ", "JE", "JJ", "ML", "BZ", "TJFJE", "MXJF" })
        t->addField(QString::fromLatin1(f), FieldType::String, 20);
    // Adds one row so the grid has data; only its first value is given.
    t->appendRow({ QStringLiteral("X1") });
    return t;
}

int tst_ColumnLayout::rowCount(const QString &key)
{
    return Db::scalar(QStringLiteral("select count(*) from GG_BD where BBName = ?"), { key })
        .toInt();
}

void tst_ColumnLayout::firstOpenWritesOnlyOnSave()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    DataGrid grid;
    grid.setDataSet(salesLines(&grid));
    // With no saved layout, the dialog takes its rows from the grid's state: hiding ID makes row 0
    // "F", and the width of 150 on column 2 shows up as row 2's width.
    grid.setColumnVisible(QStringLiteral("ID"), false);
    grid.setColumnWidth(2, 150);

    {
        ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), QString());
        QCOMPARE(dialog.objectName(), QStringLiteral("GGBD"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("表栏"));
        const QList<ColumnLayoutDialog::Row> rows = dialog.rows();
        QCOMPARE(rows.size(), 19);
        QCOMPARE(rows.at(0).shown, QStringLiteral("F"));
        QCOMPARE(rows.at(2).title, QStringLiteral("SPMC"));
        QCOMPARE(rows.at(2).width.toInt(), 150);
        // Opening the dialog writes nothing while no layout is saved.
        QCOMPARE(rowCount(QStringLiteral("XSD")), 0);
        // Untick SPMC and close without saving: the grid takes it, the database does not.
        QVERIFY(dialog.setShown(2, false));
        dialog.show();
        // BitBtn3 hides the dialog and puts the unticked column on the grid, but GG_BD stays
        // empty.
        dialog.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
        QVERIFY(!dialog.isVisible());
    }
    QVERIFY(grid.isColumnHidden(2));
    QCOMPARE(rowCount(QStringLiteral("XSD")), 0);

    {
        ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), QString());
        // GG_BD is still empty, so this second dialog reads the hidden SPMC column back from the
        // grid.
        QCOMPARE(dialog.rows().at(2).shown, QStringLiteral("F")); // rebuilt from the grid
        // The save is reported through the prompt that env records, with its text and caption.
        dialog.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    }
    // One row is saved per column, with XH as the column's position: XH 2 holds the unticked SPMC
    // as "F", and XH 13 holds the name JE.
    QCOMPARE(rowCount(QStringLiteral("XSD")), 19);
    QCOMPARE(Db::scalar(QStringLiteral("select T_XS from GG_BD where BBName = ? and XH = ?"),
                 { QStringLiteral("XSD"), 2 })
                 .toString(),
        QStringLiteral("F"));
    QCOMPARE(Db::scalar(QStringLiteral("select T_Name from GG_BD where BBName = ? and XH = ?"),
                 { QStringLiteral("XSD"), 13 })
                 .toString(),
        QStringLiteral("JE"));
}

// Each row gives a field, an extra comma list and whether the field is expected to be protected.
// With no extra list JJ, JE, ML and TJFJE are protected while SL and DJ are not; the list
// "DJ,ZQDJ" adds DJ and its last entry ZQDJ.
void tst_ColumnLayout::protectedFieldsIgnoreTicks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("isProtected");
    QTest::newRow("JJ listed") << "JJ"
                               << "" << true;
    QTest::newRow("JE ends TJFJE,") << "JE"
                                    << "" << true;
    QTest::newRow("ML ends XSML,") << "ML"
                                   << "" << true;
    QTest::newRow("TJFJE listed") << "TJFJE"
                                  << "" << true;
    QTest::newRow("SL is free") << "SL"
                                << "" << false;
    QTest::newRow("DJ is free") << "DJ"
                                << "" << false;
    QTest::newRow("extra list") << "DJ"
                                << "DJ,ZQDJ" << true;
    QTest::newRow("extra list last entry") << "ZQDJ"
                                           << "DJ,ZQDJ" << true;
}

void tst_ColumnLayout::protectedFieldsIgnoreTicks()
{
    QFETCH(QString, field);
    QFETCH(QString, extra);
    QFETCH(bool, isProtected);
    // First checks the static rule on its own, then checks that the dialog honours it.
    QCOMPARE(ColumnLayout::isProtectedField(field, extra), isProtected);

    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    DataGrid grid;
    ResultTable *t = salesLines(&grid);
    grid.setDataSet(t);
    const int col = t->fieldIndex(field);
    ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), extra);
    // setShown returns false for a protected field and leaves its row "T"; only a free field is
    // hidden in the grid once the dialog closes.
    QCOMPARE(dialog.setShown(col, false), !isProtected);
    QCOMPARE(dialog.rows().at(col).shown, isProtected ? QStringLiteral("T") : QStringLiteral("F"));
    dialog.show();
    // close() applies the rows too, without any button being clicked.
    dialog.close();
    QCOMPARE(grid.isColumnHidden(col), !isProtected);

    // The same through the dialog's own grid: Space on the 显示 cell of the row.
    DataGrid other;
    other.setDataSet(salesLines(&other));
    // A second dialog over a fresh grid checks the same rule through the dialog's own table, whose
    // column 2, titled 显示, holds each row's check state.
    ColumnLayoutDialog viaGrid(&other, QStringLiteral("XSD"), extra);
    viaGrid.show();
    auto *view = viaGrid.findChild<QTableView *>(QStringLiteral("DBGridEh1"));
    QVERIFY(view);
    QCOMPARE(view->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("显示"));
    view->setFocus();
    view->setCurrentIndex(view->model()->index(col, 2));
    // Space toggles the current check cell; on a protected row both the shown flag and the check
    // state stay ticked.
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(viaGrid.rows().at(col).shown, isProtected ? QStringLiteral("T") : QStringLiteral("F"));
    QCOMPARE(view->model()->index(col, 2).data(Qt::CheckStateRole).toInt(),
             int(isProtected ? Qt::Checked : Qt::Unchecked));
    viaGrid.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    QCOMPARE(other.isColumnHidden(col), !isProtected);
}

void tst_ColumnLayout::tooFewShownColumnsKeepDialogOpen()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    DataGrid grid;
    grid.setDataSet(salesLines(&grid));
    // Two frozen columns set the least number of columns that must stay shown.
    grid.setFrozenColumns(2);
    ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), QString());
    for (int i = 2; i < 19; ++i)
        dialog.setShown(i, false); // JE, JJ, ML, TJFJE stay ticked: protected
    for (int i : { 13, 14, 15, 17 })
        QCOMPARE(dialog.rows().at(i).shown, QStringLiteral("T"));
    // Six shown: enough for two frozen columns.
    dialog.setShown(0, false);
    dialog.setShown(1, false);
    dialog.show();

    // Only as many shown as frozen: refused.
    ColumnLayoutDialog small(&grid, QStringLiteral("SMALL"), QString());
    for (int i = 0; i < 19; ++i)
        small.setShown(i, false);
    // Protected ones cannot be unticked, so use a grid without them.
    DataGrid plain;
    // A table of four plain fields with nothing protected, so every tick can be removed.
    auto *t = new ResultTable(&plain);
    for (const char *f : { "A", "B", "C", "D" })
        t->addField(QString::fromLatin1(f), FieldType::String, 10);
    plain.setDataSet(t);
    plain.setFrozenColumns(2);
    ColumnLayoutDialog refuse(&plain, QStringLiteral("PLAIN"), QString());
    // Unticking C and D leaves two columns shown, as many as are frozen. With two frozen columns
    // the refusal asks for at least three.
    refuse.setShown(2, false);
    refuse.setShown(3, false);
    refuse.show();
    // The refused BitBtn3 keeps the dialog open and leaves the grid untouched.
    refuse.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    QVERIFY(refuse.isVisible());
    QCOMPARE(env.prompt().lastText(), QStringLiteral("显示列不能少于3！"));
    QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    QVERIFY(!plain.isColumnHidden(3)); // nothing applied
    // Re-ticking C gives three shown columns; reject() then closes the dialog and applies the
    // rows, hiding D and showing C.
    refuse.setShown(2, true);
    refuse.reject();
    QVERIFY(!refuse.isVisible());
    QVERIFY(plain.isColumnHidden(3));
    QVERIFY(!plain.isColumnHidden(2));
    dialog.close();
    QVERIFY(!dialog.isVisible());
}

void tst_ColumnLayout::clearThenSaveRemovesRows()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    DataGrid grid;
    grid.setDataSet(salesLines(&grid));
    {
        ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), QString());
        // save() can be called directly; it writes one row per column.
        QVERIFY(dialog.save());
    }
    QCOMPARE(rowCount(QStringLiteral("XSD")), 19);
    {
        ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), QString());
        // BitBtn2 empties only the dialog's list; GG_BD is changed by the next save.
        dialog.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        QCOMPARE(dialog.rows().size(), 0);
        QCOMPARE(rowCount(QStringLiteral("XSD")), 19); // not before "保存"
        // Saving an empty list deletes every row stored under the key.
        dialog.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(rowCount(QStringLiteral("XSD")), 0);
        dialog.show();
        dialog.close(); // no rows: nothing to apply
    }
    // Closing with no rows applied nothing, so column 0 is still shown.
    QVERIFY(!grid.isColumnHidden(0));
    ColumnLayoutDialog again(&grid, QStringLiteral("XSD"), QString());
    // With GG_BD empty again, the new dialog rebuilds its 19 rows from the grid's columns.
    QCOMPARE(again.rows().size(), 19); // rebuilt from the grid's columns
}

void tst_ColumnLayout::applyWorksByPosition()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Saves a row at XH 5 whose name matches no field, with width 123 and "F", to show that names
    // are ignored when the layout is applied.
    QVERIFY(Db::exec(QStringLiteral("insert into GG_BD (BBName, XH, T_Name, T_KD, T_XS) "
                                    "values (?, ?, ?, ?, ?)"),
        { QStringLiteral("XSD"), 5, QStringLiteral("whatever"), 123, QStringLiteral("F") }));
    // XH 40 lies past the 19 columns; applying the layout must still work with it present.
    QVERIFY(Db::exec(QStringLiteral("insert into GG_BD (BBName, XH, T_Name, T_KD, T_XS) "
                                    "values (?, ?, ?, ?, ?)"),
        { QStringLiteral("XSD"), 40, QStringLiteral("gone"), 50, QStringLiteral("F") }));
    DataGrid grid;
    grid.setDataSet(salesLines(&grid));
    // An empty key matches no saved rows, so column 5 stays shown.
    ApplyColumnLayout(&grid, QString());
    QVERIFY(!grid.isColumnHidden(5));
    // The key is passed as a plain value: this text matches no BBName, and GG_BD is still there
    // for the next call.
    ApplyColumnLayout(&grid, QStringLiteral("xsd'; drop table GG_BD; --"));
    QVERIFY(!grid.isColumnHidden(5));
    // Rows are matched by XH: column 5 is hidden and takes width 123, while columns 4 and 6 have
    // no rows and keep their state.
    ApplyColumnLayout(&grid, QStringLiteral("XSD"));
    QVERIFY(grid.isColumnHidden(5)); // the sixth column, whatever its title
    QCOMPARE(grid.columnWidthOf(5), 123);
    QVERIFY(!grid.isColumnHidden(4));
    QVERIFY(!grid.isColumnHidden(6));
}

void tst_ColumnLayout::layoutNeverShowsRightsHiddenColumn()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // These rights lack "10".
    currentSession->UserRights = QStringLiteral("QX-12,21,");
    DataGrid grid;
    ResultTable *t = salesLines(&grid);
    grid.setDataSet(t);
    // The window hides the cost columns for a user without right "10".
    grid.setColumnVisible(QStringLiteral("JJ"), false);
    grid.setColumnVisible(QStringLiteral("ML"), false);
    const int jj = t->fieldIndex(QStringLiteral("JJ"));
    // A layout saved by someone who may see costs.
    for (int i = 0; i < 19; ++i)
        QVERIFY(Db::exec(QStringLiteral("insert into GG_BD (BBName, XH, T_Name, T_KD, T_XS) "
                                        "values (?, ?, ?, ?, ?)"),
            { QStringLiteral("XSD"), i, QString(), 60, QStringLiteral("T") }));
    // The saved "T" does not show JJ for this user.
    ApplyColumnLayout(&grid, QStringLiteral("XSD"));
    QVERIFY(grid.isColumnHidden(jj));
    {
        ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), QString());
        // The dialog's row for JJ reads "T", yet closing the dialog still leaves JJ and ML hidden.
        QCOMPARE(dialog.rows().at(jj).shown, QStringLiteral("T"));
        dialog.show();
        dialog.close();
    }
    QVERIFY(grid.isColumnHidden(jj));
    QVERIFY(grid.isColumnHidden(t->fieldIndex(QStringLiteral("ML"))));

    // With the right the saved layout shows them.
    currentSession->UserRights = QStringLiteral("QX-10,");
    ApplyColumnLayout(&grid, QStringLiteral("XSD"));
    QVERIFY(!grid.isColumnHidden(jj));
}

void tst_ColumnLayout::closingSetsFieldVisibilityOfQueryResults()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SqlResultModel result;
    // A query result over BM_CK with two columns, BM and MC.
    QVERIFY(result.setQuery(QStringLiteral("select BM, MC from BM_CK")));
    DataGrid grid;
    grid.setDataSet(&result);
    {
        ColumnLayoutDialog dialog(&grid, QStringLiteral("CK"), QString());
        // On a query result, unticking a column also clears that field's visible flag.
        dialog.setShown(1, false);
        dialog.show();
        dialog.close();
    }
    QVERIFY(!result.field(1).visible); // the export leaves it out now
    QVERIFY(result.field(0).visible);

    // An in-memory result table keeps its fields.
    DataGrid grid2;
    ResultTable *t = salesLines(&grid2);
    grid2.setDataSet(t);
    // On a ResultTable only the grid column is hidden; the field's visible flag stays set.
    ColumnLayoutDialog dialog(&grid2, QStringLiteral("T"), QString());
    dialog.setShown(1, false);
    dialog.show();
    dialog.close();
    QVERIFY(grid2.isColumnHidden(1));
    QVERIFY(t->field(1).visible);
}

void tst_ColumnLayout::saveFailureIsReported()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    DataGrid grid;
    grid.setDataSet(salesLines(&grid));
    // Saves one row so GG_BD holds something before the table is dropped.
    QVERIFY(Db::exec(QStringLiteral("insert into GG_BD (BBName, XH, T_Name, T_KD, T_XS) "
                                    "values (?, ?, ?, ?, ?)"),
        { QStringLiteral("XSD"), 0, QStringLiteral("ID"), 10, QStringLiteral("T") }));
    ColumnLayoutDialog dialog(&grid, QStringLiteral("XSD"), QString());
    // Dropping the table after the dialog is built makes the next save fail.
    QVERIFY(Db::exec(QStringLiteral("drop table GG_BD")));
    QVERIFY(!dialog.save());
    QVERIFY(env.prompt().lastText().startsWith(QStringLiteral("保存失败！原因：")));
    // The failure prompt adds a reason after the fixed prefix, so the text is longer than the
    // prefix alone.
    QVERIFY(env.prompt().lastText().size() > QStringLiteral("保存失败！原因：").size());
}

void tst_ColumnLayout::editColumnLayoutRunsModally()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QWidget window;
    auto *grid = new DataGrid(&window);
    grid->setDataSet(salesLines(grid));
    window.show();
    bool seen = false;
    // A zero-delay timer fires inside the modal loop that EditColumnLayout starts, where the
    // dialog is the active modal widget. If no dialog is found, seen stays false and the test
    // fails.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<ColumnLayoutDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        dialog->setShown(1, false);
        // Saves first, which writes 19 rows, then BitBtn3 closes the dialog, applies the hidden
        // column 1 and ends the modal run.
        dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
    });
    EditColumnLayout(grid, QStringLiteral("XSD"));
    QVERIFY(seen);
    QVERIFY(grid->isColumnHidden(1));
    QCOMPARE(rowCount(QStringLiteral("XSD")), 19);
    // After EditColumnLayout returns, no dialog is left as a child of the window.
    QVERIFY(window.findChildren<ColumnLayoutDialog *>().isEmpty()); // freed after use
}

QTEST_MAIN(tst_ColumnLayout)
#include "tst_columnlayout.moc"
