/*
 * Drives the data import and export window, opened from menu item CD_DRDC of a started main
 * window, through its folder field, radio buttons and start button. It exports tables to .dat or
 * .xlsx files and reads them back in replace or add mode. The tables a run touches are the rows of
 * GG_XTB whose XZ flag is "T". Results are compared with table contents read through
 * TableExchange::readTable. Helpers at the top build a minimal xlsx package by hand, a zip of
 * stored members, so the workbook reader can be fed cells that the writer never produces. Each
 * test function starts its own main window and database, and cleanup stops them.
 */
#include "actions.h"
#include "apppaths.h"
#include "session.h"
#include "inifile.h"
#include "maintenance_actions.h"
#include "tableexchange.h"
#include "mainwindowfixture.h"
#include "testenv.h"
#include "mainwindow.h"
#include "tableexchangewindow.h"
#include "xlsxexchange.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using TableExchange::TableData;

namespace {

// A bitwise CRC-32, as zip needs for each member: the register starts at all ones, takes each byte
// into its low end and is inverted at the end. For an empty input no byte is taken, so the result
// is ~0xFFFFFFFF, which is 0.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip package of stored (uncompressed) members: enough for a hand-made workbook.
QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &members)
{
    // out collects each member's local header and data; central collects the matching directory
    // entries, which are appended after the last member.
    QByteArray out, central;
    // Zip fields are little-endian, so the low byte is written first.
    auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto le32 = [&](QByteArray &b, quint32 v) { le16(b, quint16(v & 0xFFFF)); le16(b, quint16(v >> 16)); };
    for (const auto &[name, data] : members) {
        // The offset is taken before the local header is written; the central entry points at that
        // header.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(data);
        // Local file header with compression method 0 (stored), so the compressed and uncompressed
        // sizes written next are both data.size().
        le32(out, 0x04034b50); le16(out, 20); le16(out, 0); le16(out, 0); le16(out, 0); le16(out, 0x21);
        le32(out, crc); le32(out, quint32(data.size())); le32(out, quint32(data.size()));
        le16(out, quint16(name.size())); le16(out, 0);
        out += name;
        out += data;
        // The central directory entry repeats the header's fields and adds the local header's
        // offset, which is how a reader finds each member.
        le32(central, 0x02014b50); le16(central, 20); le16(central, 20); le16(central, 0);
        le16(central, 0); le16(central, 0); le16(central, 0x21); le32(central, crc);
        le32(central, quint32(data.size())); le32(central, quint32(data.size()));
        le16(central, quint16(name.size())); le16(central, 0); le16(central, 0); le16(central, 0);
        le16(central, 0); le32(central, 0); le32(central, offset);
        central += name;
    }
    // The end record needs the directory's offset, which is the size of everything written before
    // it.
    const quint32 cdOffset = quint32(out.size());
    out += central;
    // End of central directory record: disk numbers 0, the member count twice, then the
    // directory's size and offset, and an empty comment.
    le32(out, 0x06054b50); le16(out, 0); le16(out, 0); le16(out, quint16(members.size()));
    le16(out, quint16(members.size())); le32(out, quint32(central.size())); le32(out, cdOffset);
    le16(out, 0);
    return out;
}

// A workbook whose Sheet1 holds `rows` (the <row> elements) and, unless null, `shared` as its
// shared strings.
void writeWorkbook(const QString &file, const QByteArray &rows, const QByteArray &shared)
{
    // The smallest workbook the reader is given: one sheet named Sheet1 with relationship id rId1,
    // which the rels member maps to worksheets/sheet1.xml.
    const QByteArray workbook = "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets>"
                                "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels = "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" "
                            "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray sheet = "<?xml version=\"1.0\"?><worksheet><sheetData>" + rows
        + "</sheetData></worksheet>";
    QList<QPair<QByteArray, QByteArray>> members = { { "xl/workbook.xml", workbook },
        { "xl/_rels/workbook.xml.rels", rels }, { "xl/worksheets/sheet1.xml", sheet } };
    // Only a null array leaves the member out; an empty but non-null array would still add an
    // empty sharedStrings.xml.
    if (!shared.isNull())
        members << qMakePair(QByteArray("xl/sharedStrings.xml"), shared);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is closed when f goes out of scope, so the package is complete before any import
    // reads it.
    f.write(storedZip(members));
}

} // namespace

// The import and export window, driven through its controls, in both file formats.
class TestTableExchangeWindow : public QObject
{
    Q_OBJECT

private:
    // Both are filled by startMainWindow and released by stopMainWindow in cleanup, so they live
    // for one test function.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;

    // SQLite unless a test names another backend.
    void start(TestEnv::Backend backend = TestEnv::SQLite)
    {
        QVERIFY2(startMainWindow(m_env, m_form, backend), qPrintable(m_env->error()));
    }

    TableExchangeWindow *open()
    {
        // Opens the window the way the menu does; a null result makes the caller's QVERIFY fail.
        if (!Actions::clickItem(QStringLiteral("CD_DRDC"), m_form.get()))
            return nullptr;
        // Null as well when the window registered for CD_DRDC is not a TableExchangeWindow.
        return qobject_cast<TableExchangeWindow *>(Actions::openWindow(QStringLiteral("CD_DRDC")));
    }

    // Rows picked to stress a round trip: quotes, an apostrophe, a comma and a newline in names,
    // an empty string beside a null BZ, a negative and a four-decimal price, a date, and an empty
    // member name.
    static void fill()
    {
        const Dialect d = Db::dialect();
        QVERIFY(Db::exec(
            "insert into BM_SP (BM, MC, BZ, LSJ, JJ, KCXX, TDZ) values (?, ?, ?, ?, ?, ?, ?)",
            { "001", "红富士苹果 \"特级\"", QString(""), "12.3456", "-3.5", "0.1", 1 }));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC, BZ, LSJ) values (?, ?, ?, ?)",
            { "A-2", "It's 梨,\n第二行", QVariant(), "1234567.25" }));
        QVERIFY(Db::exec("insert into BM_KH (BM, MC, SR, ZHYE) values (?, ?, ?, ?)",
            { "K1", "张三", d.dateValue(QDate(1990, 2, 28)), "99.99" }));
        QVERIFY(Db::exec("insert into BM_KH (BM, MC) values (?, ?)", { "K2", "" }));
    }

    static TableData read(const QString &table)
    {
        TableData t;
        TableExchange::readTable(Db::main(), table, &t, nullptr);
        return t;
    }

    // Cell by cell, so that a difference names its row and column.
    static void compareTables(const TableData &actual, const TableData &expected)
    {
        // Row counts are compared first, so the loops below never index past the shorter table.
        QCOMPARE(actual.rows.size(), expected.rows.size());
        for (int r = 0; r < expected.rows.size(); ++r) {
            // Columns are taken from expected, and actual is taken to hold them in the same order;
            // the message shows the actual value, then the expected one.
            for (int c = 0; c < expected.columns.size(); ++c) {
                const QString where = QStringLiteral("%1 row %2 column %3")
                                          .arg(expected.table)
                                          .arg(r)
                                          .arg(expected.columns.at(c).name);
                QVERIFY2(actual.rows.at(r).at(c) == expected.rows.at(r).at(c),
                    qPrintable(where + ": " + actual.rows.at(r).at(c).toString() + " / "
                        + expected.rows.at(r).at(c).toString()));
            }
        }
    }

    static void choose(TableExchangeWindow *w, const char *direction, const char *kind)
    {
        // Direction and file kind are radio buttons named Export, ImportReplace or ImportAdd, and
        // Dat or Excel.
        w->findChild<QRadioButton *>(QString::fromLatin1(direction))->setChecked(true);
        w->findChild<QRadioButton *>(QString::fromLatin1(kind))->setChecked(true);
    }

    // Ticks every listed table, as a user would in the XZ column.
    static void tickAll() { QVERIFY(Db::exec("update GG_XTB set XZ = 'T'")); }

    void clickStart(TableExchangeWindow *w)
    {
        // A real mouse click on the start button, so the run goes through the button's own signal.
        QTest::mouseClick(w->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
    }

private Q_SLOTS:
    void cleanup()
    {
        // Runs after every test function, so each one opens a fresh main window and database.
        stopMainWindow(m_env, m_form);
    }

    void opensWithTheDefaultFolderAndClearedFlags()
    {
        start();
        // Ticks every table before the window opens, to show that opening clears the flags again.
        QVERIFY(Db::exec("update GG_XTB set XZ = 'T'"));
        TableExchangeWindow *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QString("GGDC"));
        QCOMPARE(w->windowTitle(), QString("数据导入导出"));
        QCOMPARE(w->findChild<QLineEdit *>("LabeledEdit1")->text(), AppPaths::backupDir());
        QVERIFY(w->findChild<QRadioButton *>("Export")->isChecked());
        QVERIFY(w->findChild<QRadioButton *>("Dat")->isChecked());
        QCOMPARE(Db::scalar("select count(*) from GG_XTB where XZ <> 'F'").toInt(), 0);
        QVERIFY(w->findChild<QTableView *>("DBGrid1")->model()->rowCount() > 0);
        QCOMPARE(w->findChild<QProgressBar *>("ProgressBar1")->value(), 0);

        // The flag column is edited in the grid and kept as "T" or "F".
        QAbstractItemModel *model = w->findChild<QTableView *>("DBGrid1")->model();
        const QString table = model->index(0, 0).data().toString();
        // A lower-case "t" typed in the flag column is stored and shown as "T".
        QVERIFY(model->setData(model->index(0, 2), "t"));
        QCOMPARE(
            Db::scalar("select XZ from GG_XTB where MC = ?", { table }).toString(), QString("T"));
        QCOMPARE(model->index(0, 2).data().toString(), QString("T"));
        // Any other text is stored as "F".
        QVERIFY(model->setData(model->index(0, 2), "x"));
        QCOMPARE(
            Db::scalar("select XZ from GG_XTB where MC = ?", { table }).toString(), QString("F"));
    }

    void folderButtonAndCloseKeepTheFolder()
    {
        start();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        const QString dir = m_env->home() + "/交换";
        // Queues the answer the folder dialog returns when the button asks for a folder.
        m_env->prompt().files << dir;
        QTest::mouseClick(w->findChild<QToolButton *>("SpeedButton1"), Qt::LeftButton);
        QCOMPARE(w->findChild<QLineEdit *>("LabeledEdit1")->text(), dir);
        w->close();
        // Closing the window stores the folder under dc/tlj in the ini file, and the next opening
        // reads it back.
        QCOMPARE(currentSession->ini().readString("dc", "tlj"), dir);

        TableExchangeWindow *again = open();
        QVERIFY(again);
        QCOMPARE(again->findChild<QLineEdit *>("LabeledEdit1")->text(), dir);
    }

    void exportThenReplaceRoundTrips_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        // One dat row and one excel row for each of the two backends.
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *bn = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s dat", bn) << b << "Dat"
                                        << ".dat";
            QTest::addRow("%s excel", bn) << b << "Excel"
                                          << ".xlsx";
        }
    }
    void exportThenReplaceRoundTrips()
    {
        QFETCH(int, backend);
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        start(TestEnv::Backend(backend));
        fill();
        // A QVERIFY failure inside fill() returns only from fill(), so the test stops here itself.
        if (QTest::currentTestFailed())
            return;
        // A list row naming the employees is never followed.
        QVERIFY(Db::exec("insert into GG_XTB (MC, SM, XZ) values ('BM_YG', '员工', 'F')"));
        // Snapshots taken before export; the replace must bring the tables back to exactly these.
        const TableData goods = read("BM_SP");
        const TableData members = read("BM_KH");
        const TableData stock = read("KC_KCDTB");

        TableExchangeWindow *w = open();
        QVERIFY(w);
        tickAll();
        // A folder typed with a trailing backslash names the same files.
        const QString folder = m_env->home() + "/dc";
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(folder + "\\");
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));
        QCOMPARE(m_env->prompt().messages.last().caption, QString("提示："));
        QVERIFY(QFile::exists(folder + "/BM_SP" + extension));
        QVERIFY(QFile::exists(folder + "/KC_KCDTB" + extension));
        // BM_YG was ticked by tickAll, yet no file is written for it.
        QVERIFY(!QFile::exists(folder + "/BM_YG" + extension));

        // Three changes that the replace has to undo: a deleted row, an extra row, and changed
        // member names with the dates cleared.
        QVERIFY(Db::exec("delete from BM_SP where BM = '001'"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('X', '多余')"));
        QVERIFY(Db::exec("update BM_KH set MC = '李四', SR = null"));

        choose(w, "ImportReplace", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导入成功！"));
        compareTables(read("BM_SP"), goods);
        compareTables(read("BM_KH"), members);
        compareTables(read("KC_KCDTB"), stock);
        // Null and empty BZ stay distinct after the round trip, one row each.
        QCOMPARE(Db::scalar("select count(*) from BM_SP where BZ is null").toInt(), 1);
        QCOMPARE(Db::scalar("select count(*) from BM_SP where BZ = ''").toInt(), 1);
        // The progress bar is back at 0 once a run ends.
        QCOMPARE(w->findChild<QProgressBar *>("ProgressBar1")->value(), 0);
    }

    // A replace that would remove a row the books hold is refused, naming the row and why,
    // and no table of the run is written; with the row in the file the run goes through.
    void replaceKeepsRowsTheBooksHold_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("refusal");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *bn = b == TestEnv::SQLite ? "sqlite" : "postgres";
            for (const char *kind : { "Dat", "Excel" }) {
                QTest::addRow("%s %s member", bn, kind)
                    << b << kind << "BM_KH"
                    << "K1"
                    << "insert into XSD_ZB (ID, KHBM, SH) values ('B1', 'K1', 'T')"
                    << "BM_KH：文件中没有会员“K1 张三”，当前会员的账户余额为99.99，无法删除！";
            }
            QTest::addRow("%s supplier", bn)
                << b << "Dat"
                << "BM_GHS"
                << "002"
                << "update BM_GHS set ZHQK = 300 where BM = '002'"
                << "BM_GHS：文件中没有供货商“002 "
                   "粮油公司”，当前供货商的合计欠款为300.00，无法删除！";
            QTest::addRow("%s gift", bn)
                << b << "Dat"
                << "BM_JFSP"
                << "J1"
                << "insert into DJF_MX (ID, DJXH, SPBM) values ('D1', 1, 'J1')"
                << "BM_JFSP：文件中没有积分商品“J1 "
                   "保温杯”，当前积分商品在兑换积分单使用过，无法删除！";
            QTest::addRow("%s goods", bn)
                << b << "Dat"
                << "BM_SP"
                << "A-2"
                << "insert into RKD_MX (ID, DJXH, SPBM) values ('R1', 1, 'A-2')"
                << "BM_SP：文件中没有商品“A-2 It's "
                   "梨,\n第二行”，当前商品在入库单使用过，无法删除！";
        }
    }
    void replaceKeepsRowsTheBooksHold()
    {
        QFETCH(int, backend);
        QFETCH(QString, kind);
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(QString, setup);
        QFETCH(QString, refusal);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        start(TestEnv::Backend(backend));
        fill();
        if (QTest::currentTestFailed())
            return;
        // Rows shared by all cases: a supplier, a gift item, and a DJF_ZB header D1 for the gift
        // case's detail line.
        QVERIFY(Db::exec("insert into BM_GHS (BM, MC) values ('002', '粮油公司')"));
        QVERIFY(Db::exec("insert into BM_JFSP (BM, MC) values ('J1', '保温杯')"));
        QVERIFY(Db::exec("insert into DJF_ZB (ID, KHBM, SH) values ('D1', 'K2', 'T')"));
        QVERIFY2(Db::exec(setup), qPrintable(setup));
        TableExchangeWindow *w = open();
        QVERIFY(w);
        tickAll();
        const QString folder = m_env->home() + "/dc";
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(folder);
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));

        // The file of the table lacks the row; a warehouse added since is not in its file.
        const TableExchange::FileFormat format
            = kind == "Excel" ? XlsxExchange::format() : TableExchange::datFormat();
        const QString file = folder + "/" + table + format.extension;
        TableData exported;
        QString err;
        QVERIFY2(format.read(file, &exported, &err), qPrintable(err));
        TableData lacking = exported;
        const int bm = lacking.columnIndex("BM");
        // Drops the row whose BM equals code, so the replace would have to delete it.
        lacking.rows.removeIf(
            [&](const QVariantList &row) { return row.at(bm).toString() == code; });
        QCOMPARE(lacking.rows.size(), exported.rows.size() - 1);
        // A whole copy, kept to restore the file for the second run.
        QVERIFY(QFile::copy(file, file + ".whole"));
        QVERIFY2(format.write(file, lacking, &err), qPrintable(err));
        // Warehouse 003 is newer than its file, so a replace that went through would remove it.
        QVERIFY(Db::exec("insert into BM_CK (BM, MC) values ('003', '新仓')"));
        QStringList tables = TableExchange::listedTables(Db::main());
        // BM_CK comes before the refusing table in the list, so if tables were written one by one
        // the warehouse would already be changed when the refusal comes.
        QVERIFY(tables.indexOf("BM_CK") < tables.indexOf(table));
        // Every listed table is snapshotted, to prove that the refused run wrote none of them.
        QList<TableData> before;
        for (const QString &t : tables)
            before << read(t);

        // Cleared so that exactly one message, the refusal, can be counted.
        m_env->prompt().messages.clear();
        choose(w, "ImportReplace", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().messages.size(), 1);
        QCOMPARE(m_env->prompt().lastText(), "导入失败！原因：" + refusal);
        // The refusal is shown with a warning icon.
        QCOMPARE(m_env->prompt().messages.last().icon, Prompt::Icon::Warning);
        for (int i = 0; i < tables.size(); ++i)
            compareTables(read(tables.at(i)), before.at(i));
        QCOMPARE(w->findChild<QProgressBar *>("ProgressBar1")->value(), 0);

        // With the row in the file again, the run replaces every table.
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::rename(file + ".whole", file));
        // ImportReplace and the file kind are still selected from the refused run.
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导入成功！"));
        // The second run went through, so warehouse 003, absent from its file, was removed.
        QCOMPARE(Db::scalar("select count(*) from BM_CK where BM = '003'").toInt(), 0);
        QCOMPARE(Db::scalar(QString("select count(*) from %1 where BM = ?").arg(table), { code })
                     .toInt(),
            1);
    }

    void importAddStopsAtADuplicateAndKeepsTheTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("dat") << "Dat";
        QTest::newRow("excel") << "Excel";
    }
    // Adding rows whose code is already in the table fails and leaves that whole table as it was.
    void importAddStopsAtADuplicateAndKeepsTheTable()
    {
        QFETCH(QString, kind);
        start();
        fill();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        tickAll();
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(m_env->home() + "/dc");
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));

        // Only the goods are listed, so the run meets the duplicate there.
        QVERIFY(Db::exec("delete from GG_XTB where MC <> 'BM_SP'"));
        // Goods 001 stays in the table while its file still holds it, so the add meets a
        // duplicate; A-2 is removed, so the file holds one row that would not clash.
        QVERIFY(Db::exec("delete from BM_SP where BM = 'A-2'"));
        const TableData before = read("BM_SP");
        choose(w, "ImportAdd", kind.toLatin1().constData());
        clickStart(w);
        QVERIFY2(m_env->prompt().lastText().startsWith("导入失败！原因："),
            qPrintable(m_env->prompt().lastText()));
        QVERIFY(m_env->prompt().lastText().contains("BM_SP"));
        // Not even the non-clashing A-2 was added.
        QCOMPARE(read("BM_SP").rows, before.rows);
        QCOMPARE(w->findChild<QProgressBar *>("ProgressBar1")->value(), 0);
    }

    void exportingTwiceReplacesEachFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("dat") << "Dat";
        QTest::newRow("excel") << "Excel";
    }
    // A second export over the same folder rewrites each file rather than adding new ones.
    void exportingTwiceReplacesEachFile()
    {
        QFETCH(QString, kind);
        start();
        fill();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        tickAll();
        const QString folder = m_env->home() + "/dc";
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(folder);
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));
        // File names after the first export, compared after the second.
        const QStringList firstFiles = QDir(folder).entryList(QDir::Files);

        QVERIFY(Db::exec("delete from BM_SP where BM = '001'"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('N1', '新商品')"));
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));
        // The same files, nothing left beside them, and the goods file holds today's rows.
        QCOMPARE(QDir(folder).entryList(QDir::Files), firstFiles);
        const TableExchange::FileFormat format
            = kind == "Dat" ? TableExchange::datFormat() : XlsxExchange::format();
        TableData file;
        QString err;
        QVERIFY2(format.read(folder + "/BM_SP" + format.extension, &file, &err), qPrintable(err));
        const int bm = file.columnIndex("BM");
        QStringList codes;
        for (const QVariantList &row : std::as_const(file.rows))
            codes << row.at(bm).toString();
        codes.sort();
        // After sorting, only today's codes are in the file: 001 is gone and N1 is there.
        QCOMPARE(codes, QStringList({ "A-2", "N1" }));
    }

    // Calls the xlsx writer and reader directly, without the window, and checks that they fail on
    // a missing or non-workbook file.
    void excelFileHoldsSheet1WithColumnNames()
    {
        start();
        fill();
        TableData goods = read("BM_SP");
        const QString file = m_env->home() + "/BM_SP.xlsx";
        QString err;
        QVERIFY2(XlsxExchange::write(file, goods, &err), qPrintable(err));
        TableData back;
        QVERIFY2(XlsxExchange::read(file, &back, &err), qPrintable(err));
        QCOMPARE(back.columns.size(), goods.columns.size());
        QCOMPARE(back.columns.first().name, goods.columns.first().name);
        // The two goods rows from fill().
        QCOMPARE(back.rows.size(), 2);
        const int mc = back.columnIndex("MC");
        QCOMPARE(back.rows.at(0).at(mc).toString(), QString("红富士苹果 \"特级\""));
        QVERIFY(!XlsxExchange::read(m_env->home() + "/none.xlsx", &back, &err));
        QFile junk(m_env->home() + "/junk.xlsx");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a workbook");
        junk.close();
        // A file that is not a zip package is refused with a message.
        QVERIFY(!XlsxExchange::read(junk.fileName(), &back, &err));
        QVERIFY(!err.isEmpty());
    }

    void onlyTickedTablesAreProcessed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        QTest::newRow("dat") << "Dat" << ".dat";
        QTest::newRow("excel") << "Excel" << ".xlsx";
    }
    // Exports every table, then ticks only the goods, and checks that the replace and a second
    // export touch the goods alone.
    void onlyTickedTablesAreProcessed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        start();
        fill();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        const QString folder = m_env->home() + "/dc";
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(folder);
        // Every table exported once; then only the goods are ticked.
        tickAll();
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));
        QVERIFY(QFile::exists(folder + "/BM_KH" + extension));
        // Clears every flag, then ticks only BM_SP.
        QVERIFY(Db::exec("update GG_XTB set XZ = 'F'"));
        QVERIFY(Db::exec("update GG_XTB set XZ = 'T' where MC = 'BM_SP'"));

        // A new row in each table; the replace removes S9 from the goods, while K9 stays because
        // the members are not ticked.
        QVERIFY(Db::exec("insert into BM_KH (BM, MC) values ('K9', '新会员')"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S9', '新商品')"));
        const TableData members = read("BM_KH");
        choose(w, "ImportReplace", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导入成功！"));
        // The goods came back from the file; the members, not ticked, were left alone.
        QCOMPARE(Db::scalar("select count(*) from BM_SP where BM = 'S9'").toInt(), 0);
        QCOMPARE(read("BM_KH").rows, members.rows);

        // An export writes the ticked tables only.
        QVERIFY(QDir(folder).removeRecursively());
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList({ "BM_SP" + extension }));
    }

    void nothingTickedDoesNothing_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::newRow("export") << "Export";
        QTest::newRow("replace") << "ImportReplace";
        QTest::newRow("add") << "ImportAdd";
    }
    // For each direction, a run with nothing ticked shows a message naming XZ and changes neither
    // the database nor the files.
    void nothingTickedDoesNothing()
    {
        QFETCH(QString, direction);
        start();
        fill();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        const QString folder = m_env->home() + "/dc";
        // Files of every table are there, but none is ticked.
        QString err;
        // The files are written directly through TableExchange, bypassing the ticks, so an import
        // would have something to read.
        QVERIFY2(TableExchange::exportTables(Db::main(), TableExchange::listedTables(Db::main()),
                     folder, TableExchange::datFormat(), {}, &err),
            qPrintable(err));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // Goods are emptied; a count still at 0 afterward shows that no import ran.
        QVERIFY(Db::exec("delete from BM_SP"));
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(folder);
        choose(w, direction.toLatin1().constData(), "Dat");
        clickStart(w);
        QVERIFY2(m_env->prompt().lastText().contains("XZ"), qPrintable(m_env->prompt().lastText()));
        QCOMPARE(Db::scalar("select count(*) from BM_SP").toInt(), 0);
        QCOMPARE(QDir(folder).entryList(QDir::Files), files);
    }

    // The header row names columns ID and MS, and the good row holds X1 with MS 3. Each case adds
    // or substitutes one bad cell, and fragment is the text the error must contain. Where the good
    // row comes first, nothing of it may reach the table either.
    void brokenWorkbooksAreRefusedNamingTheCell_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QByteArray>("shared");
        QTest::addColumn<QString>("fragment");
        const QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                                  "<c r=\"B1\" t=\"inlineStr\"><is><t>MS</t></is></c></row>";
        const QByteArray good = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>X1</t></is></c>"
                                "<c r=\"B2\"><v>3</v></c></row>";
        // A shared-string table with one entry, so indexes 7 and -1 are both out of range.
        const QByteArray shared = "<?xml version=\"1.0\"?><sst><si><t>X9</t></si></sst>";
        QTest::newRow("seven letters") << header + good + "<row r=\"3\"><c r=\"ZZZZZZZ3\"><v>1</v></c></row>"
                                       << QByteArray() << "ZZZZZZZ3";
        QTest::newRow("six letters") << header + "<row r=\"2\"><c r=\"ZZZZZZ2\"><v>1</v></c></row>"
                                     << QByteArray() << "ZZZZZZ2";
        // XFD is the last column a worksheet has, so XFE is past it.
        QTest::newRow("beyond XFD") << header + "<row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row>"
                                    << QByteArray() << "XFE2";
        QTest::newRow("non-ASCII letters")
            << header + QString("<row r=\"2\"><c r=\"Ａ2\"><v>1</v></c></row>").toUtf8()
            << QByteArray() << "Ａ2";
        QTest::newRow("shared string index past the table")
            << header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c></row>" << shared << "A2";
        QTest::newRow("negative shared string index")
            << header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>-1</v></c></row>" << shared << "A2";
        QTest::newRow("shared strings missing")
            << header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>" << QByteArray() << "A2";
        // Malformed XML in the shared strings; its error names the member rather than a cell.
        QTest::newRow("shared strings unreadable")
            << header + good << QByteArray("<sst><si><t>X9</si>") << "sharedStrings";
        QTest::newRow("number too large for the integer column")
            << header + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>X2</t></is></c>"
                        "<c r=\"B2\"><v>12345678901</v></c></row>"
            << QByteArray() << "B2";
        QTest::newRow("1e300 in the integer column")
            << header + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>X2</t></is></c>"
                        "<c r=\"B2\"><v>1e300</v></c></row>"
            << QByteArray() << "B2";
        QTest::newRow("fraction in the integer column")
            << header + good + "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>X3</t></is></c>"
                        "<c r=\"B3\"><v>2.5</v></c></row>"
            << QByteArray() << "B3";
    }
    // Writes one broken workbook for XSD_ZB and imports it in both modes, expecting failure with
    // the cell, file and sheet named and the existing row untouched.
    void brokenWorkbooksAreRefusedNamingTheCell()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QByteArray, shared);
        QFETCH(QString, fragment);
        start();
        // One existing row; still being alone afterward shows that a replace deleted nothing and
        // an add inserted nothing.
        QVERIFY(Db::exec("insert into XSD_ZB (ID, MS) values ('OLD', 1)"));
        const QString folder = m_env->home() + "/dc";
        QDir().mkpath(folder);
        writeWorkbook(folder + "/XSD_ZB.xlsx", rows, shared);
        for (const auto mode : { TableExchange::ImportMode::Replace, TableExchange::ImportMode::Add }) {
            QString err;
            QVERIFY(!TableExchange::importTables(
                Db::main(), { "XSD_ZB" }, folder, XlsxExchange::format(), mode, {}, &err));
            QVERIFY2(err.contains(fragment), qPrintable(err));
            QVERIFY2(err.contains("XSD_ZB.xlsx"), qPrintable(err));
            // The shared-strings error is not tied to the sheet, so only cell errors must name
            // Sheet1.
            if (fragment != "sharedStrings")
                QVERIFY2(err.contains("Sheet1"), qPrintable(err));
            // Nothing of the table was imported, nothing deleted.
            QCOMPARE(Db::scalar("select count(*) from XSD_ZB").toInt(), 1);
            QCOMPARE(Db::scalar("select ID from XSD_ZB").toString(), QString("OLD"));
        }
    }

    // A hand-made workbook that uses shared strings, a skipped row, a cell without an r attribute
    // and a phonetic run imports cleanly.
    void goodHandMadeWorkbookImports()
    {
        start();
        const QString folder = m_env->home() + "/dc";
        QDir().mkpath(folder);
        // Shared strings 0 and 1 give the header ID and MS, and string 2 gives row 2 the ID B1
        // with MS 7. Row 3 is absent. In row 4 the cell has no r attribute and takes column A; its
        // two t runs join to "B2", the rPh run's "x" is not taken in, and MS stays null.
        writeWorkbook(folder + "/XSD_ZB.xlsx",
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>7</v></c></row>"
            "<row r=\"4\"><c t=\"inlineStr\"><is><t>B</t><rPh><t>x</t></rPh><t>2</t></is></c></row>",
            "<?xml version=\"1.0\"?><sst><si><t>ID</t></si><si><t>MS</t></si><si><t>B1</t></si></sst>");
        QString err;
        QVERIFY2(TableExchange::importTables(Db::main(), { "XSD_ZB" }, folder,
                     XlsxExchange::format(), TableExchange::ImportMode::Replace, {}, &err),
            qPrintable(err));
        QCOMPARE(Db::scalar("select MS from XSD_ZB where ID = 'B1'").toInt(), 7);
        QCOMPARE(Db::scalar("select count(*) from XSD_ZB where ID = 'B2' and MS is null").toInt(), 1);
    }
};

// Creates the application object the window tests need and runs every private slot, with cleanup
// after each one.
QTEST_MAIN(TestTableExchangeWindow)
#include "tst_tableexchangewindow.moc"
