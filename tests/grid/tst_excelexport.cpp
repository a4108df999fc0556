/*
 * Exercises ExportToExcel on result tables, a filtered DataGrid and a SQL result model, then
 * checks each written .xlsx by unpacking its XML parts with the external unzip tool. readSheet
 * rebuilds a Sheet from three parts in order: the styles, then the shared strings, then the first
 * worksheet. It resolves each cell's style index through the cellXfs list to a number format, a
 * border flag and a font. goods builds the seven-field, two-row table that most tests start from.
 * init installs an opener that records paths instead of opening files, and cleanup removes it
 * along with any rights source, so a test sees only its own opened files.
 */
#include "database.h"
#include "datagrid.h"
#include "session.h"
#include "resulttable.h"
#include "sqlresultmodel.h"
#include "excelexporter.h"
#include "testenv.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// What a written workbook holds, read back from its XML parts.
struct Sheet
{
    // Resolved content and style of one cell; fields keep their defaults when the cell has no
    // value or its style index lies outside cellXfs.
    struct Cell
    {
        QString text; // string or number text
        // True for shared-string and inline-string cells; numbers and date serials keep their raw
        // value text.
        bool isString = false;
        QString format; // number format code
        // True when the cell's border entry gives its left or top edge a style.
        bool bordered = false;
        // Font name and size come from the fonts entry that the cell's style points to; an unknown
        // font index leaves an empty name and size 0.
        QString font;
        double fontSize = 0;
    };
    QHash<QString, Cell> cells; // "A1" -> cell
    // Merged ranges as written, for example "A1:F1".
    QStringList merges;
    QMap<int, double> widths; // column (1-based) -> width
    // Set only when the worksheet part was non-empty and parsed without error; the styles and
    // shared-string parts are not checked here.
    bool ok = false;
};

// Pipes one member of the zip to stdout with "unzip -p". A tool that cannot start or a run past 30
// s gives an empty array, which the readers below parse as no data.
QByteArray part(const QString &file, const QString &name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-p"), file, name });
    if (!unzip.waitForFinished(30000))
        return {};
    return unzip.readAllStandardOutput();
}

// The styles and shared strings are read before the worksheet, because a worksheet cell only
// carries indices into them.
Sheet readSheet(const QString &file)
{
    Sheet sheet;
    // Only these built-in format ids can be resolved without a numFmt entry; numFmt entries in
    // styles.xml are added on top of them.
    static const QHash<int, QString> builtIn = { { 0, QStringLiteral("General") },
        { 1, QStringLiteral("0") }, { 2, QStringLiteral("0.00") }, { 49, QStringLiteral("@") } };
    // Styles: number formats, borders, fonts and the cell formats that combine them.
    QHash<int, QString> numFmts = builtIn;
    // Name and size pairs in document order, so a fontId indexes this list directly.
    QList<QPair<QString, double>> fonts;
    // One flag per border entry, indexed by borderId.
    QList<bool> borders;
    // One cellXfs entry; a cell's s attribute indexes the xfs list of these.
    struct Xf
    {
        int numFmt, font, border;
    };
    QList<Xf> xfs;
    {
        QXmlStreamReader x(part(file, QStringLiteral("xl/styles.xml")));
        // Remembers which list was opened last, so font, border and xf elements are only counted
        // inside their own list. cellStyleXfs is tracked so its xf entries stay out of xfs, which
        // must match cellXfs order exactly.
        QString section;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            const auto n = x.name();
            const auto a = x.attributes();
            if (n == QLatin1String("numFmt"))
                numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(),
                    a.value(QLatin1String("formatCode")).toString());
            else if (n == QLatin1String("fonts") || n == QLatin1String("borders")
                || n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
                section = n.toString();
            else if (n == QLatin1String("font") && section == QLatin1String("fonts"))
                fonts.append({ QString(), 0 });
            else if (n == QLatin1String("sz") && section == QLatin1String("fonts"))
                fonts.last().second = a.value(QLatin1String("val")).toDouble();
            else if (n == QLatin1String("name") && section == QLatin1String("fonts"))
                fonts.last().first = a.value(QLatin1String("val")).toString();
            else if (n == QLatin1String("border") && section == QLatin1String("borders"))
                borders.append(false);
            else if ((n == QLatin1String("left") || n == QLatin1String("top"))
                && section == QLatin1String("borders") && a.hasAttribute(QLatin1String("style")))
                borders.last() = true;
            else if (n == QLatin1String("xf") && section == QLatin1String("cellXfs"))
                xfs.append({ a.value(QLatin1String("numFmtId")).toInt(),
                    a.value(QLatin1String("fontId")).toInt(),
                    a.value(QLatin1String("borderId")).toInt() });
        }
    }
    // The string table in order; a cell of type "s" stores an index into it, so a value of 0 means
    // the first string.
    QStringList shared;
    {
        QXmlStreamReader x(part(file, QStringLiteral("xl/sharedStrings.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("t"))
                shared << x.readElementText();
        }
    }
    // Kept as a named array so its emptiness can feed sheet.ok after parsing.
    const QByteArray xml = part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    QXmlStreamReader x(xml);
    // Carry the attributes of the current c element to the v or t child elements that follow it.
    QString ref, type;
    int style = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto a = x.attributes();
        // Each cell is recorded with its style even before any value, so a framed blank cell is
        // still present in the result.
        if (x.name() == QLatin1String("c")) {
            ref = a.value(QLatin1String("r")).toString();
            type = a.value(QLatin1String("t")).toString();
            style = a.value(QLatin1String("s")).toInt();
            Sheet::Cell cell;
            if (style < xfs.size()) {
                cell.format = numFmts.value(xfs.at(style).numFmt);
                // QList::value gives false or an empty pair for an index out of range, so a bad
                // border or font id cannot crash the reader.
                cell.bordered = borders.value(xfs.at(style).border);
                cell.font = fonts.value(xfs.at(style).font).first;
                cell.fontSize = fonts.value(xfs.at(style).font).second;
            }
            sheet.cells.insert(ref, cell);
        } else if (x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // operator[] reaches the cell just inserted under ref.
            Sheet::Cell &cell = sheet.cells[ref];
            cell.isString = type == QLatin1String("s");
            cell.text = cell.isString ? shared.value(v.toInt()) : v;
        } else if (x.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            Sheet::Cell &cell = sheet.cells[ref];
            cell.isString = true;
            cell.text = x.readElementText();
        } else if (x.name() == QLatin1String("mergeCell")) {
            sheet.merges << a.value(QLatin1String("ref")).toString();
        } else if (x.name() == QLatin1String("col")) {
            for (int c = a.value(QLatin1String("min")).toInt();
                 c <= a.value(QLatin1String("max")).toInt(); ++c)
                sheet.widths.insert(c, a.value(QLatin1String("width")).toDouble());
        }
    }
    sheet.ok = !xml.isEmpty() && !x.hasError();
    return sheet;
}

// Two rows: the first has a code with leading zeros, a long name and a date; the second has a null
// date and the amount 0.1. The parent owns the table.
ResultTable *goods(QObject *parent)
{
    auto *t = new ResultTable(parent);
    t->addField(QStringLiteral("ID"), FieldType::Integer, 0, QStringLiteral("序号"));
    t->addField(QStringLiteral("BM"), FieldType::String, 20, QStringLiteral("商品编码"));
    t->addField(QStringLiteral("MC"), FieldType::String, 50, QStringLiteral("商品名称"));
    t->addField(QStringLiteral("JJ"), FieldType::Float, 0, QStringLiteral("进价"));
    t->addField(QStringLiteral("RQ"), FieldType::Date, 0, QStringLiteral("日期"));
    t->addField(QStringLiteral("SL"), FieldType::Integer, 0, QStringLiteral("数量"));
    t->addField(QStringLiteral("JE"), FieldType::Float, 0, QStringLiteral("金额"));
    t->appendRow({ 1, QStringLiteral("00012"), QStringLiteral("红富士苹果（特级）大果"), 3.5,
        QDate(2026, 3, 9), 12, 1234.5 });
    t->appendRow({ 2, QStringLiteral("00013"), QStringLiteral("香蕉"), 2.25, QVariant(), 3, 0.1 });
    return t;
}

} // namespace

class tst_ExcelExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void writesTitleLabelsDataAndFormats();
    void leavesOutInvisibleFields_data();
    void leavesOutInvisibleFields();
    void emptyDataSetGivesTitleAndLabels();
    void missingRightStopsBeforeDialog();
    void cancelledDialogWritesNothing();
    void dialogProposesTitleAsFileName_data();
    void dialogProposesTitleAsFileName();
    void exportsRowsAsTheGridFilterLeavesThem();
    void gridExportLeavesOutCostsTheRightsHide();
    void queryResultsKeepTypes_data();
    void queryResultsKeepTypes();
    void unwritableFileIsReported();

private:
    // Paths handed to the opener. A successful export is expected to add the written path exactly
    // once.
    QStringList m_opened;
};

void tst_ExcelExport::init()
{
    m_opened.clear();
    // Records the path instead of opening the file, so tests can check what would have been
    // opened.
    ExcelExport::setOpener([this](const QString &path) { m_opened << path; });
}

void tst_ExcelExport::cleanup()
{
    // Cleared so that nothing calls the lambda after this test object's slot has finished.
    ExcelExport::setOpener(nullptr);
    ExcelExport::setRightsSource(nullptr);
}

// With ID hidden, the six visible fields become columns A to F: the title is merged across row 1,
// the labels fill row 2 and the data starts in row 3.
void tst_ExcelExport::writesTitleLabelsDataAndFormats()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    ResultTable *t = goods(this);
    t->setFieldVisible(QStringLiteral("ID"), false);
    const QString file = env.home() + QStringLiteral("/out/商品一览");
    QDir().mkpath(env.home() + QStringLiteral("/out"));
    // Queued answers to the save dialog, taken in order.
    env.prompt().files << file; // no extension typed: ".xlsx" is added

    QVERIFY(ExportToExcel(t, QStringLiteral("商品一览"), QStringLiteral("黑体"), 18));
    const QString written = file + QStringLiteral(".xlsx");
    QVERIFY(QFileInfo::exists(written));
    // The opener receives the path with the added extension, not the typed one.
    QCOMPARE(m_opened, QStringList { written });

    const Sheet s = readSheet(written);
    QVERIFY(s.ok);
    // The merge spans exactly the visible columns, six here.
    QCOMPARE(s.merges, QStringList { QStringLiteral("A1:F1") });
    QCOMPARE(s.cells.value("A1").text, QStringLiteral("商品一览"));
    QCOMPARE(s.cells.value("A1").font, QStringLiteral("黑体"));
    QCOMPARE(s.cells.value("A1").fontSize, 18.0);
    const QStringList labels { "商品编码", "商品名称", "进价", "日期", "数量", "金额" };
    for (int i = 0; i < labels.size(); ++i) {
        // 'A' + i walks the columns A to F, matching the label order.
        const QString ref = QChar('A' + i) + QStringLiteral("2");
        QCOMPARE(s.cells.value(ref).text, labels.at(i));
        QVERIFY(s.cells.value(ref).bordered);
    }
    // No seventh label, because the hidden ID column is left out rather than written empty.
    QVERIFY(!s.cells.contains("G2"));
    // Data from row 3, each type with its number format.
    QCOMPARE(s.cells.value("A3").text, QStringLiteral("00012"));
    QVERIFY(s.cells.value("A3").isString); // a code keeps its leading zeros
    QCOMPARE(s.cells.value("A3").format, QStringLiteral("@"));
    QCOMPARE(s.cells.value("B3").text, QStringLiteral("红富士苹果（特级）大果"));
    QCOMPARE(s.cells.value("C3").text.toDouble(), 3.5);
    QCOMPARE(s.cells.value("C3").format, QStringLiteral("0.00"));
    QCOMPARE(s.cells.value("D3").format, QStringLiteral("yyyy.mm.dd"));
    QCOMPARE(s.cells.value("D3").text.toDouble(), 46090.0); // 2026-03-09 as an Excel day
    // The integer quantity gets its own format, distinct from the two-decimal price.
    QCOMPARE(s.cells.value("E3").format, QStringLiteral("0_ "));
    QCOMPARE(s.cells.value("E3").text, QStringLiteral("12"));
    // F4 is the second row's amount, checking that a small fraction survives.
    QCOMPARE(s.cells.value("F4").text.toDouble(), 0.1);
    // An empty date is a framed blank cell.
    QVERIFY(s.cells.contains("D4"));
    QVERIFY(s.cells.value("D4").text.isEmpty());
    QVERIFY(s.cells.value("D4").bordered);
    // Only two data rows, so row 5 stays empty.
    QVERIFY(!s.cells.contains("A5"));
    // Widths fitted: the long name is wider than the short code column.
    QVERIFY(s.widths.value(2) > s.widths.value(1));
    QVERIFY(s.widths.value(2) >= 22);
}

// Each row lists the hidden fields, the expected title merge and the label of the last visible
// column. The merge is empty when only one column is left.
void tst_ExcelExport::leavesOutInvisibleFields_data()
{
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QString>("merge");
    QTest::addColumn<QString>("lastLabel");
    QTest::newRow("3 of 5 visible") << QStringList { "ID", "JJ", "RQ", "JE" } << "A1:C1"
                                    << "数量";
    QTest::newRow("2 visible") << QStringList { "ID", "BM", "JJ", "RQ", "SL" } << "A1:B1"
                               << "金额";
    QTest::newRow("1 visible: nothing to merge")
        << QStringList { "ID", "BM", "MC", "JJ", "RQ", "SL" } << "" << "金额";
}

void tst_ExcelExport::leavesOutInvisibleFields()
{
    QFETCH(QStringList, hidden);
    QFETCH(QString, merge);
    QFETCH(QString, lastLabel);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    ResultTable *t = goods(this);
    for (const QString &f : hidden)
        t->setFieldVisible(f, false);
    const QString file = env.home() + QStringLiteral("/x.xlsx");
    env.prompt().files << file;
    QVERIFY(ExportToExcel(t, QStringLiteral("T"), QStringLiteral("黑体"), 18));
    const Sheet s = readSheet(file);
    QCOMPARE(s.merges, merge.isEmpty() ? QStringList() : QStringList { merge });
    QCOMPARE(s.cells.value("A1").text, QStringLiteral("T"));
    // Character 3 of a range such as "A1:C1" is its last column letter, 'C'; a single column means
    // A.
    const QChar last = merge.isEmpty() ? QChar('A') : merge.at(3);
    QCOMPARE(s.cells.value(last + QStringLiteral("2")).text, lastLabel);
    // The next letter, 'D' for "A1:C1", must be empty in the label row and in the first data row.
    QVERIFY(!s.cells.contains(QChar(last.unicode() + 1) + QStringLiteral("2")));
    QVERIFY(!s.cells.contains(QChar(last.unicode() + 1) + QStringLiteral("3")));
    // The hidden prices never reach the file.
    for (const Sheet::Cell &c : s.cells)
        QVERIFY(c.text != QStringLiteral("进价") && c.text != QStringLiteral("3.5"));
}

void tst_ExcelExport::emptyDataSetGivesTitleAndLabels()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    ResultTable *t = goods(this);
    // Clearing removes the rows but keeps the fields, so the labels are still written.
    t->clear();
    t->setFieldVisible(QStringLiteral("ID"), false);
    const QString file = env.home() + QStringLiteral("/empty.xlsx");
    env.prompt().files << file;
    QVERIFY(ExportToExcel(t, QStringLiteral("空表"), QStringLiteral("黑体"), 18));
    const Sheet s = readSheet(file);
    QVERIFY(s.ok);
    QCOMPARE(s.merges, QStringList { QStringLiteral("A1:F1") });
    QCOMPARE(s.cells.value("A1").text, QStringLiteral("空表"));
    QCOMPARE(s.cells.value("F2").text, QStringLiteral("金额"));
    QVERIFY(s.cells.value("F2").bordered);
    // Only the title and label rows may hold cells.
    for (auto it = s.cells.cbegin(); it != s.cells.cend(); ++it)
        QVERIFY2(it.key().endsWith('1') || it.key().endsWith('2'), qPrintable(it.key()));
}

// The rights are read from the user's BM_YG row at export time. "QX-10,12," is refused with a
// message before any dialog, and "QX-21," is allowed.
void tst_ExcelExport::missingRightStopsBeforeDialog()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The user's row as it stands counts, not the rights read at login.
    QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = ? where BM = ?"),
        { QStringLiteral("QX-10,12,"), currentSession->CurrentUserCode }));
    env.prompt().files << env.home() + QStringLiteral("/no.xlsx");
    QVERIFY(!ExportToExcel(goods(this), QStringLiteral("T"), QStringLiteral("黑体"), 18));
    QCOMPARE(env.prompt().lastText(), QStringLiteral("您没有导出权！"));
    // The queued answer is still unused, which shows the dialog was never asked.
    QCOMPARE(env.prompt().files.size(), 1); // no file dialog was shown
    QVERIFY(!QFileInfo::exists(env.home() + QStringLiteral("/no.xlsx")));
    QVERIFY(m_opened.isEmpty());

    // Same session, only the table row is changed, and now the export writes the file.
    QVERIFY(Db::exec(QStringLiteral("update BM_YG set QXQT = ? where BM = ?"),
        { QStringLiteral("QX-21,"), currentSession->CurrentUserCode }));
    QVERIFY(ExportToExcel(goods(this), QStringLiteral("T"), QStringLiteral("黑体"), 18));
    QVERIFY(QFileInfo::exists(env.home() + QStringLiteral("/no.xlsx")));
}

// No answer is queued, so the dialog returns nothing. This counts as a cancel: the export returns
// false, shows no message and opens nothing.
void tst_ExcelExport::cancelledDialogWritesNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(!ExportToExcel(goods(this), QStringLiteral("T"), QStringLiteral("黑体"), 18));
    QVERIFY(env.prompt().messages.isEmpty());
    QVERIFY(m_opened.isEmpty());
}

// The proposed name is the title plus ".xlsx", with '/' and ':' replaced by '_'.
void tst_ExcelExport::dialogProposesTitleAsFileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("caption") << "销售明细表"
                             << "销售明细表.xlsx";
    QTest::newRow("no path parts") << "进/出库:汇总"
                                   << "进_出库_汇总.xlsx";
}

void tst_ExcelExport::dialogProposesTitleAsFileName()
{
    QFETCH(QString, title);
    QFETCH(QString, proposed);
    // Answers the save dialog with an empty name, so the export stops right after asking, and
    // keeps the arguments it was given.
    struct Recording : ScriptedPrompt
    {
        QStringList asked;
        QString saveFile(
            const QString &caption, const QString &name, const QString &filter) override
        {
            asked << caption << name << filter;
            return {};
        }
    };
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    auto *prompt = new Recording;
    Prompt::install(prompt); // replaces the environment's answerer for this test
    QVERIFY(!ExportToExcel(goods(this), title, QStringLiteral("黑体"), 18));
    // Caption, proposed file name and filter, in that order.
    QCOMPARE(prompt->asked, (QStringList { "另存为", proposed, "Excel 文件 (*.xlsx)" }));
}

// The filter on MC leaves only the second row. The header row uses the field's label, not the
// title set on the grid column.
void tst_ExcelExport::exportsRowsAsTheGridFilterLeavesThem()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    DataGrid grid;
    grid.setDataSet(goods(&grid));
    grid.setColumnTitle(QStringLiteral("MC"), QStringLiteral("名称"));
    grid.setFilterFields({ QStringLiteral("MC") });
    grid.setFilterText(QStringLiteral("香蕉"));
    const QString file = env.home() + QStringLiteral("/f.xlsx");
    env.prompt().files << file;
    QVERIFY(ExportToExcel(&grid, QStringLiteral("T"), QStringLiteral("黑体"), 18));
    const Sheet s = readSheet(file);
    QCOMPARE(s.cells.value("C2").text, QStringLiteral("商品名称")); // the field's label
    QCOMPARE(s.cells.value("C3").text, QStringLiteral("香蕉"));
    // A single data row, so row 4 is empty.
    QVERIFY(!s.cells.contains("A4"));
}

// Rights are set on the session directly here. Without right "10" the hidden price stays out,
// while the date, hidden only on screen, is still exported.
void tst_ExcelExport::gridExportLeavesOutCostsTheRightsHide()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    currentSession->UserRights = QStringLiteral("QX-21,");
    DataGrid grid;
    grid.setDataSet(goods(&grid));
    // The window hides the purchase price for a user without right "10", and the date just
    // because it is not wanted on screen.
    grid.setColumnVisible(QStringLiteral("JJ"), false);
    grid.setColumnVisible(QStringLiteral("RQ"), false);
    const QString file = env.home() + QStringLiteral("/c.xlsx");
    env.prompt().files << file;
    QVERIFY(ExportToExcel(&grid, QStringLiteral("T"), QStringLiteral("黑体"), 18));
    Sheet s = readSheet(file);
    QStringList labels;
    for (const char *ref : { "A2", "B2", "C2", "D2", "E2", "F2", "G2" })
        labels << s.cells.value(QString::fromLatin1(ref)).text;
    // Six labels, with the date in place of the price; G2 is empty.
    QCOMPARE(labels, (QStringList { "序号", "商品编码", "商品名称", "日期", "数量", "金额", "" }));

    // With the right the price goes out as well.
    currentSession->UserRights = QStringLiteral("QX-10,21,");
    // A second answer for the second dialog; the same file is written over.
    env.prompt().files << file;
    QVERIFY(ExportToExcel(&grid, QStringLiteral("T"), QStringLiteral("黑体"), 18));
    s = readSheet(file);
    QCOMPARE(s.cells.value("D2").text, QStringLiteral("进价"));
}

// One data row per database backend.
void tst_ExcelExport::queryResultsKeepTypes_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_ExcelExport::queryResultsKeepTypes()
{
    QFETCH(int, backend);
    // Skips the row when that backend is not available.
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The dialect converts the date into the form that the backend accepts.
    QVERIFY(Db::exec(QStringLiteral("insert into XSD_ZB (ID, RQ, ZJE, SH) values (?, ?, ?, ?)"),
        { QStringLiteral("XSD0001"), Db::dialect().dateValue(QDate(2026, 5, 1)), 12.35,
            QStringLiteral("T") }));
    SqlResultModel result;
    result.setSourceTables({ QStringLiteral("xsd_zb") });
    QVERIFY2(result.setQuery(QStringLiteral("select ID, RQ, ZJE, SH from XSD_ZB")),
        qPrintable(result.lastError()));
    const QString file = env.home() + QStringLiteral("/q.xlsx");
    env.prompt().files << file;
    QVERIFY(ExportToExcel(&result, QStringLiteral("销售单"), QStringLiteral("黑体"), 18));
    const Sheet s = readSheet(file);
    // Column B is RQ; the value read from the query keeps its date format and is written as a day
    // serial.
    QCOMPARE(s.cells.value("B3").format, QStringLiteral("yyyy.mm.dd"));
    QCOMPARE(s.cells.value("B3").text.toDouble(), 46143.0); // 2026-05-01
    QCOMPARE(s.cells.value("C3").format, QStringLiteral("0.00"));
    QCOMPARE(s.cells.value("C3").text.toDouble(), 12.35);
    QCOMPARE(s.cells.value("D3").text, QStringLiteral("T"));
}

// The folder does not exist, so the save fails. The message begins with the failure text and names
// the file, and nothing is opened.
void tst_ExcelExport::unwritableFileIsReported()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    env.prompt().files << env.home() + QStringLiteral("/missing/folder/x.xlsx");
    QVERIFY(!ExportToExcel(goods(this), QStringLiteral("T"), QStringLiteral("黑体"), 18));
    QVERIFY2(env.prompt().lastText().startsWith(QStringLiteral("保存Excel文件失败：")),
             qPrintable(env.prompt().lastText()));
    QVERIFY(env.prompt().lastText().contains(QStringLiteral("x.xlsx")));
    QVERIFY(m_opened.isEmpty());
}

QTEST_MAIN(tst_ExcelExport)
#include "tst_excelexport.moc"
