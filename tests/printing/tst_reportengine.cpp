/*
 * Runs a report engine end to end and checks what it produces. Templates are built in code or
 * loaded from XML files, then run against in-memory data sets and a variable callback. The tests
 * check the resulting document's pages, item texts, rectangles and warnings. Helpers in the
 * anonymous namespace build a shared list template and sample data sets. Other tests cover value
 * formatting, the expression language, exact decimal aggregates, barcode encoding and its
 * messages, pictures, and PDF export. Where zbarimg, pdffonts, the PDF text tool or the barcode
 * library is missing, the checks that need them are skipped or stop early, after the engine-side
 * checks have run.
 */
#include "barcode.h"
#include "pdftext.h"
#include "pdftextmap.h"
#include "reportengine.h"
#include "reportrenderer.h"
#include "reporttemplate.h"
#include "testenv.h"

#include <QBuffer>
#include <QProcess>
#include <QRawFont>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;

namespace {

// Sets only name, text and geometry, so every other field keeps ReportObject's defaults, such as
// alignment and frame. Geometry is in millimetres, relative to the band that holds the object.
ReportObject textObject(const QString &name, const QString &text, QRectF geometry)
{
    ReportObject o;
    o.name = name;
    o.text = text;
    o.geometry = geometry;
    return o;
}

// A list with a page header, repeated column headers, 8 mm rows and page sums.
ReportTemplate listTemplate()
{
    ReportTemplate t;
    t.title = QStringLiteral("清单");
    t.page.sizeId = QPageSize::A5;
    // These heights matter elsewhere: pageBreakingRepeatsHeadersAndSums subtracts the 8 mm column
    // footer and the 8 mm page footer from the paper height to find where rows must stop.
    Band &ph = t.addBand(BandType::PageHeader, 10);
    ph.objects << textObject(QStringLiteral("Title"), QStringLiteral("商品清单 [header.ID]"),
                             {0, 0, 100, 10});
    Band &ch = t.addBand(BandType::ColumnHeader, 8);
    ch.objects << textObject(QStringLiteral("HeadName"), QStringLiteral("名称"), {0, 0, 60, 8});
    Band &md = t.addBand(BandType::MasterData, 8);
    md.dataSet = QStringLiteral("lines");
    // [LINE#] counts rows from 1, and the unqualified [SPMC] resolves against the band's data set,
    // so the first row reads "1 商品1".
    md.objects << textObject(QStringLiteral("Name"), QStringLiteral("[LINE#] [SPMC]"), {0, 0, 60, 8})
               << textObject(QStringLiteral("Amount"), QStringLiteral("[lines.JE]"), {60, 0, 30, 8});
    md.objects[1].format = QStringLiteral("0.00");
    Band &cf = t.addBand(BandType::ColumnFooter, 8);
    // In the column footer, SUM covers only the rows on the current page, because the test
    // compares each PageSum with that page's own rows.
    cf.objects << textObject(QStringLiteral("PageSum"), QStringLiteral("[SUM(lines.JE)|0.00]"),
                             {60, 0, 30, 8});
    Band &pf = t.addBand(BandType::PageFooter, 8);
    // [TOTALPAGES] needs the final page count, so every page's footer must show the same total N
    // in its "page p of N" text.
    pf.objects << textObject(QStringLiteral("PageNo"), QStringLiteral("第[PAGE#]页 共[TOTALPAGES]页"),
                             {0, 0, 60, 8});
    Band &sum = t.addBand(BandType::Summary, 8);
    // In the summary, SUM runs over all rows; with 40 lines it gives 100.5 × 820 = 82,410.00 in
    // the #,##0.00 pattern, followed by the DXJE variable.
    sum.objects << textObject(QStringLiteral("Total"), QStringLiteral("合计：[SUM(JE)|#,##0.00] [DXJE]"),
                              {0, 0, 120, 8});
    return t;
}

// Row i holds SPMC "商品i" and JE = i × 100.5. For example, n = 3 gives 100.5, 201 and 301.5, and n
// = 40 adds up to 100.5 × (1 + … + 40) = 82410.
std::shared_ptr<MemoryDataSet> lines(int n)
{
    auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("SPMC"), QStringLiteral("JE")});
    for (int i = 1; i <= n; ++i)
        ds->addRow({QStringLiteral("商品%1").arg(i), i * 100.5});
    return ds;
}

// The goods name at 20 mm, framed, wrapping and growing its row.
ReportObject stretchingName()
{
    // The object is 20 mm wide and 6 mm tall. wordWrap with stretch lets a long name add lines and
    // push the band taller, and the full frame makes any height mismatch with its neighbours
    // visible.
    ReportObject name = textObject(QStringLiteral("Name"), QStringLiteral("[SPMC]"), {0, 0, 20, 6});
    name.wordWrap = true;
    name.stretch = true;
    name.frame = FrameAll;
    return name;
}

// Two lines, the first with a name that takes several lines at 20 mm.
std::shared_ptr<MemoryDataSet> linesWithALongName()
{
    auto ds = lines(2);
    // Overwrites row 0, column 0 (SPMC) of the two-row set, so only the first row needs extra
    // height; the second row stays at its designed size.
    ds->setValue(0, 0, QStringLiteral("一种名字非常非常非常非常长的商品需要折行显示"));
    return ds;
}

std::shared_ptr<MemoryDataSet> header(const QString &id)
{
    // A one-row set with a single ID column, used to fill [header.ID] in headers and titles.
    auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("ID")});
    ds->addRow({id});
    return ds;
}

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without that suffix.
class tst_ReportEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sets many non-default fields: landscape, margin, group condition, barcode, a picture with
    // keepAspect off, three columns, and bold, frame, alignment and background on one object. Each
    // of these must survive a save and load.
    void xmlRoundTrip()
    {
        ReportTemplate t = listTemplate();
        t.page.landscape = true;
        t.page.marginLeft = 12.5;
        Band &g = t.addBand(BandType::GroupHeader, 6);
        g.condition = QStringLiteral("[lines.LB]");
        ReportObject bc;
        bc.kind = ObjectKind::Barcode;
        bc.name = QStringLiteral("Code");
        bc.barcodeType = BarcodeType::Ean13;
        bc.text = QStringLiteral("[TXM]");
        bc.geometry = QRectF(1, 2, 40, 15);
        ReportObject pic;
        pic.kind = ObjectKind::Picture;
        pic.text = QStringLiteral("[company.log]");
        pic.keepAspect = false;
        pic.geometry = QRectF(0, 0, 20, 20);
        t.findBand(BandType::MasterData)->objects << bc << pic;
        t.findBand(BandType::MasterData)->columns = 3;
        t.findBand(BandType::PageHeader)->objects[0].bold = true;
        t.findBand(BandType::PageHeader)->objects[0].frame = FrameLeft | FrameBottom;
        t.findBand(BandType::PageHeader)->objects[0].alignment = Qt::AlignRight | Qt::AlignTop;
        t.findBand(BandType::PageHeader)->objects[0].background = QColor(Qt::yellow);

        // The file name has non-ASCII characters, and the temporary directory and file are removed
        // when dir goes out of scope.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("清单.frf"));
        QString error;
        QVERIFY2(t.save(path, &error), qPrintable(error));
        ReportTemplate back;
        QVERIFY2(back.load(path, &error), qPrintable(error));
        // Comparing both the XML text and operator== catches a field that is written but not
        // compared, as well as one that is compared but not written.
        QCOMPARE(back.toXml(), t.toXml());
        QVERIFY(back == t);
        QCOMPARE(back.bands[1].type, BandType::ColumnHeader);   // bands keep print order
    }

    // Each row pairs bad file content with a fragment the load error must contain, so each message
    // must name the offending attribute or value.
    void loadRejectsBadFiles_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("not xml") << QByteArray("FRF\x02binary") << QStringLiteral("不是报表格式");
        QTest::newRow("newer version")
            << QByteArray("<brelno-report version=\"99\"/>") << QStringLiteral("版本");
        QTest::newRow("unknown band")
            << QByteArray("<brelno-report version=\"1\"><band type=\"odd\"/></brelno-report>")
            << QStringLiteral("odd");
        // Wraps the given attributes into a single masterData band of an otherwise valid version-1
        // document, so each row tests one attribute alone.
        auto band = [](const char *attributes) -> QByteArray {
            return QByteArray("<brelno-report version=\"1\"><band type=\"masterData\" ")
                + attributes + "/></brelno-report>";
        };
        // Columns are rejected when huge, not a number, zero or fractional. For zero, the message
        // states the allowed whole-number range.
        QTest::newRow("columns 1e300") << band("columns=\"1e300\"") << QStringLiteral("1e300");
        QTest::newRow("columns nan") << band("columns=\"nan\"") << QStringLiteral("columns");
        QTest::newRow("columns 0") << band("columns=\"0\"") << QStringLiteral("1 到 50 的整数");
        QTest::newRow("columns 2.5") << band("columns=\"2.5\"") << QStringLiteral("2.5");
        QTest::newRow("height nan") << band("height=\"nan\"") << QStringLiteral("height");
        QTest::newRow("height 1e300") << band("height=\"1e300\"") << QStringLiteral("height");
        QTest::newRow("start position -1") << band("startPosition=\"-1\"")
                                           << QStringLiteral("startPosition");
        QTest::newRow("custom paper inf")
            << QByteArray("<brelno-report version=\"1\"><page size=\"Custom\" width=\"inf\" "
                          "height=\"100\"/></brelno-report>")
            << QStringLiteral("width");
        // A 40 mm wide page with 20 mm left and 20 mm right margins leaves no printable width at
        // all.
        QTest::newRow("margins fill the paper")
            << QByteArray("<brelno-report version=\"1\"><page size=\"Custom\" width=\"40\" "
                          "height=\"30\" left=\"20\" right=\"20\"/></brelno-report>")
            << QStringLiteral("页边距太大");
    }
    // Writes the row's bytes to a file, then requires load to fail with a message containing the
    // fragment. A path that does not exist must also fail, with its own message.
    void loadRejectsBadFiles()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, fragment);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("x.frf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        ReportTemplate t;
        QString error;
        QVERIFY(!t.load(f.fileName(), &error));
        QVERIFY2(error.contains(fragment), qPrintable(error));
        QVERIFY(!t.load(dir.filePath(QStringLiteral("missing.frf")), &error));
        QVERIFY(error.contains(QStringLiteral("不存在")));
    }

    void formatValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two decimals") << QVariant(12.5) << "0.00" << "12.50";
        // The double nearest 1.005 lies just below it, and the same holds for 2.675. The expected
        // 1.01 and 2.68 therefore require rounding on the decimal digits, not on the binary value.
        QTest::newRow("half up at 0.005") << QVariant(1.005) << "0.00" << "1.01";
        QTest::newRow("half up 2.675") << QVariant(2.675) << "0.00" << "2.68";
        QTest::newRow("grouping") << QVariant(1234567.891) << "#,##0.00" << "1,234,567.89";
        QTest::newRow("negative") << QVariant(-3.456) << "0.0" << "-3.5";
        // -0.001 rounds to zero at two places and must print without a minus sign.
        QTest::newRow("negative zero") << QVariant(-0.001) << "0.00" << "0.00";
        QTest::newRow("prefix") << QVariant(8) << "¥0.00" << "¥8.00";
        // With no pattern, 0.1 + 0.2 (stored as 0.30000000000000004) must print in its shortest
        // decimal form, 0.3.
        QTest::newRow("plain double") << QVariant(0.1 + 0.2) << "" << "0.3";
        // A string holding a number is converted before the pattern is applied; a string holding a
        // date is parsed as yyyy-MM-dd in the "date text" row.
        QTest::newRow("numeric text") << QVariant(QStringLiteral("3")) << "0.00" << "3.00";
        QTest::newRow("date") << QVariant(QDate(2026, 3, 4)) << "" << "2026-03-04";
        QTest::newRow("date pattern") << QVariant(QDate(2026, 3, 4)) << "yyyy年M月d日"
                                      << "2026年3月4日";
        QTest::newRow("date text") << QVariant(QStringLiteral("2026-03-04")) << "yyyy.MM.dd"
                                   << "2026.03.04";
        // A null value prints as an empty string, even when a numeric pattern is given.
        QTest::newRow("null") << QVariant() << "0.00" << "";
        // '#' places are optional, so 157.0 with "0.##" drops both zero decimals.
        QTest::newRow("optional decimals") << QVariant(157.0) << "0.##" << "157";
        QTest::newRow("integer types") << QVariant(qint16(-7)) << "0.00" << "-7.00";
        QTest::newRow("boolean") << QVariant(true) << "" << "是";
    }
    void formatValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(report::formatValue(value, format), expected);
    }

    // Expressions as a template writes them, worked out on the first of three lines (in the
    // report title, where aggregates run over all rows). A fault prints "#错误" and is listed,
    // never printed as a blank or a 0.
    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");   // a fragment of the listed problem; empty: none
        // The marker that must replace any expression that fails.
        const QString bad = QStringLiteral("#错误");
        // All rows are worked out on the first data row, where SL = 2, DJ = 3.5 and JE = 7, so
        // SL*DJ = 7.
        QTest::newRow("product of fields") << "[lines.SL*lines.DJ]" << "7" << "";
        QTest::newRow("product formatted") << "[lines.SL * lines.DJ|0.00]" << "7.00" << "";
        // SUM(JE) = 7 + 3.6 + 5 = 15.6 and SUM(SL) = 2 + 3 + 0.5 = 5.5, so the difference is 10.1.
        QTest::newRow("aggregates in arithmetic") << "[SUM(lines.JE)-SUM(lines.SL)]" << "10.1" << "";
        QTest::newRow("aggregate of a product") << "[SUM(lines.SL*lines.DJ)]" << "15.6" << "";
        QTest::newRow("max of a product") << "[MAX(lines.SL*lines.DJ)]" << "7" << "";
        // The average is 15.6 / 3 = 5.2, printed as 5.20.
        QTest::newRow("average formatted") << "[AVG(lines.JE)|0.00]" << "5.20" << "";
        QTest::newRow("count of rows") << "[COUNT()]" << "3" << "";
        // header.ZJE is set to 15.6, which equals SUM(lines.JE), so the difference is 0.
        QTest::newRow("header less lines") << "[header.ZJE-SUM(lines.JE)]" << "0" << "";
        QTest::newRow("IIF with comparison") << "[IIF(lines.SL>1,'多','少')]" << "多" << "";
        QTest::newRow("IIF on text") << "[IIF(lines.SH='T','已审核','未审核')]" << "已审核" << "";
        // BZ is Null on the first row and must compare equal to an empty text.
        QTest::newRow("IIF on a Null") << "[IIF(lines.BZ='',\"无\",lines.BZ)]" << "无" << "";
        QTest::newRow("text joined with +") << "[SPMC+'/'+SL]" << "牛肉面/2" << "";
        QTest::newRow("text joined with &") << "[lines.SPMC & lines.SL]" << "牛肉面2" << "";
        QTest::newRow("brackets") << "[(1+2)*3]" << "9" << "";
        QTest::newRow("division") << "[10/4]" << "2.5" << "";
        QTest::newRow("division formatted") << "[1/3|0.0000]" << "0.3333" << "";
        QTest::newRow("decimals are exact") << "[0.1+0.2]" << "0.3" << "";
        // The result is -3.5 + 1 = -2.5.
        QTest::newRow("unary minus") << "[-lines.DJ+1]" << "-2.5" << "";
        // Here 2 >= 2 and 3.5 < 4 are both true. A boolean prints as the same word formatValue
        // uses for true.
        QTest::newRow("and") << "[lines.SL>=2 AND lines.DJ<4]" << "是" << "";
        QTest::newRow("not") << "[NOT (lines.SL=2)]" << "否" << "";
        // JE × 1000 = 7000 on the first row, so the pattern gives 7,000.00.
        QTest::newRow("number format function") << "[FORMAT(lines.JE*1000,'#,##0.00')]" << "7,000.00" << "";
        QTest::newRow("date format function") << "[FORMATDATETIME('yyyy年M月d日',lines.RQ)]"
                                               << "2026年12月14日" << "";
        QTest::newRow("date format after bar") << "[lines.RQ|yyyy/MM/dd]" << "2026/12/14" << "";
        QTest::newRow("date plus days") << "[lines.RQ+1|yyyy-MM-dd]" << "2026-12-15" << "";
        QTest::newRow("money rounding") << "[ROUND(1.005,2)]" << "1.01" << "";
        QTest::newRow("variable") << "[DXJE]" << "壹拾伍元陆角" << "";
        QTest::newRow("text functions") << "[LEFT(SPMC,2)+'…'+TRIM('  a  ')]" << "牛肉…a" << "";
        QTest::newRow("quote in text") << "['它''s']" << "它's" << "";
        QTest::newRow("bracket in text") << "['a]b']" << "a]b" << "";
        // An inner bracketed field inside an expression is accepted in place of the bare name.
        QTest::newRow("nested brackets") << "[IIF([lines.SL]>1,'x','y')]" << "x" << "";
        QTest::newRow("unknown field") << "[lines.SL*lines.DJX]" << bad << "没有字段“DJX”";
        QTest::newRow("unknown data set") << "[nosuch.FIELD]" << bad << "没有数据集“nosuch”";
        QTest::newRow("unknown name") << "[NOPE+1]" << bad << "未知的字段或变量“NOPE”";
        QTest::newRow("division by zero") << "[1/0]" << bad << "除数为零";
        QTest::newRow("text times number") << "[lines.SPMC*2]" << bad << "不是数字";
        QTest::newRow("sum of text") << "[SUM(lines.SPMC)]" << bad << "不是数字";
        QTest::newRow("IIF arguments") << "[IIF(lines.SL>1,'a')]" << bad << "需要 3 个参数";
        QTest::newRow("IIF on a text condition") << "[IIF('x','a','b')]" << bad << "不是真假值";
        QTest::newRow("unknown function") << "[NOSUCH(1)]" << bad << "未知的函数";
        QTest::newRow("dangling operator") << "[1+]" << bad << "不完整";
        QTest::newRow("open bracket") << "[(1+2]" << bad << "缺少“)”";
        // Even empty brackets produce the marker between the surrounding texts, and a problem is
        // listed.
        QTest::newRow("empty") << "x[]y" << "x" + bad + "y" << "空的表达式";
    }
    // Puts the expression in the report title, where aggregates see all three rows. The variable
    // callback answers only DXJE and returns a null QVariant for any other name.
    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        ReportTemplate t;
        Band &title = t.addBand(BandType::ReportTitle, 6);
        title.objects << textObject(QStringLiteral("Result"), text, {0, 0, 150, 6});
        Band &md = t.addBand(BandType::MasterData, 6);
        md.dataSet = QStringLiteral("lines");
        auto ds = std::make_shared<MemoryDataSet>(
            QStringList{"SPMC", "SL", "DJ", "JE", "RQ", "SH", "BZ"});
        ds->addRow({QStringLiteral("牛肉面"), 2, 3.5, 7.0, QDate(2026, 12, 14), "T", QVariant()});
        ds->addRow({QStringLiteral("矿泉水"), 3, 1.2, 3.6, QDate(2026, 12, 14), "F", "x"});
        ds->addRow({QStringLiteral("火腿肠"), 0.5, 10, 5.0, QDate(2026, 12, 15), "F", "y"});
        auto head = std::make_shared<MemoryDataSet>(QStringList{"ID", "ZJE"});
        head->addRow({"XSD1", 15.6});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("lines"), ds);
        engine.setDataSet(QStringLiteral("header"), head);
        engine.setVariables([](const QString &name) -> QVariant {
            return name == QLatin1String("DXJE") ? QVariant(QStringLiteral("壹拾伍元陆角"))
                                                 : QVariant();
        });
        const ReportDocument doc = engine.run();
        const QList<PageItem> items = doc.itemsNamed(0, QStringLiteral("Result"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().text, expected);
        // With no expected error the document must carry no warnings. Otherwise there must be
        // exactly one, starting with the object name and a full-width colon and containing the
        // fragment.
        if (error.isEmpty()) {
            QVERIFY2(doc.warnings.isEmpty(), qPrintable(doc.warnings.join('\n')));
        } else {
            QCOMPARE(doc.warnings.size(), 1);
            QVERIFY2(doc.warnings.first().startsWith(QStringLiteral("Result：")),
                     qPrintable(doc.warnings.first()));
            QVERIFY2(doc.warnings.first().contains(error), qPrintable(doc.warnings.first()));
        }
    }

    // Sums are added as decimals: ten lines of 0.1 give 1, not 0.9999999999999999.
    void aggregatesAreExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sum") << "[SUM(lines.JE)]" << "1.3";
        QTest::newRow("sum formatted") << "[SUM(lines.JE)|0.00]" << "1.30";
        QTest::newRow("count of rows") << "[COUNT(lines.JE)]" << "13";
        QTest::newRow("average of the values") << "[AVG(lines.JE)|0.000]" << "0.108";
        QTest::newRow("minimum") << "[MIN(lines.JE)]" << "-0.2";
        QTest::newRow("maximum") << "[MAX(lines.JE)]" << "0.5";
    }
    // The data is ten rows of 0.1, then -0.2, then 0.5, then a Null, so the sum is 1 - 0.2 + 0.5 =
    // 1.3. COUNT counts all 13 rows, while AVG divides by the 12 non-null values: 1.3 / 12 =
    // 0.1083, printed as 0.108 (dividing by 13 would give 0.100).
    void aggregatesAreExact()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        ReportTemplate t;
        Band &md = t.addBand(BandType::MasterData, 6);
        md.dataSet = QStringLiteral("lines");
        Band &sum = t.addBand(BandType::Summary, 6);
        sum.objects << textObject(QStringLiteral("Result"), text, {0, 0, 60, 6});
        auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("JE")});
        for (int i = 0; i < 10; ++i)
            ds->addRow({0.1});
        ds->addRow({-0.2});
        ds->addRow({0.5});
        ds->addRow({QVariant()});   // a Null adds nothing
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("lines"), ds);
        const ReportDocument doc = engine.run();
        // The summary band prints after the last row, so its item is looked for on the last page.
        const QList<PageItem> items = doc.itemsNamed(doc.pageCount() - 1, QStringLiteral("Result"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().text, expected);
    }

    // On A5 paper, 40 rows of 8 mm need more than one page. The callback records every name it is
    // asked for, to show that the summary's [DXJE] reaches it.
    void pageBreakingRepeatsHeadersAndSums()
    {
        ReportEngine engine(listTemplate());
        engine.setDataSet(QStringLiteral("header"), header(QStringLiteral("XSD-001")));
        engine.setDataSet(QStringLiteral("lines"), lines(40));
        QStringList asked;
        engine.setVariables([&asked](const QString &name) -> QVariant {
            asked << name;
            if (name == QLatin1String("DXJE"))
                return QStringLiteral("捌万贰仟叁佰捌拾元整");
            return {};
        });
        const ReportDocument doc = engine.run();
        QVERIFY(doc.pageCount() >= 2);
        QVERIFY(asked.contains(QStringLiteral("DXJE")));

        int rows = 0;
        double total = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            // Every page: page header, column header, its rows, page sum, page number.
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("Title")).size(), 1);
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("Title"))[0].text,
                     QStringLiteral("商品清单 XSD-001"));
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("HeadName")).size(), 1);
            const auto pageRows = doc.itemsNamed(p, QStringLiteral("Amount"));
            QVERIFY(!pageRows.isEmpty());
            double pageSum = 0;
            for (const PageItem &it : pageRows) {
                pageSum += it.text.toDouble();
                // A row must end no lower than the paper height minus 10 (the bottom margin this
                // test assumes), minus the 8 mm column footer and the 8 mm page footer, within
                // 0.01 mm.
                QVERIFY(it.rect.bottom() <= doc.paperSize().height() - 10 - 8 - 8 + 0.01);
            }
            rows += int(pageRows.size());
            total += pageSum;
            // Each page sum must match only that page's rows, so the column footer's SUM restarts
            // on every page.
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("PageSum"))[0].text,
                     QString::number(pageSum, 'f', 2));
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("PageNo"))[0].text,
                     QStringLiteral("第%1页 共%2页").arg(p + 1).arg(doc.pageCount()));
            // The header stays above the rows.
            QVERIFY(doc.itemsNamed(p, QStringLiteral("HeadName"))[0].rect.top()
                    < pageRows[0].rect.top());
        }
        // Every row is printed exactly once across all the pages.
        QCOMPARE(rows, 40);
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Name"))[0].text, QStringLiteral("1 商品1"));
        const auto last = doc.pageCount() - 1;
        QCOMPARE(doc.itemsNamed(last, QStringLiteral("Total")).size(), 1);
        QCOMPARE(doc.itemsNamed(last, QStringLiteral("Total"))[0].text,
                 QStringLiteral("合计：82,410.00 捌万贰仟叁佰捌拾元整"));
        // The page sums must add up to 100.5 × 820 = 82410.
        QCOMPARE(QString::number(total, 'f', 2), QStringLiteral("82410.00"));
    }

    // The condition [LB] starts a new group whenever LB changes. The header's COUNT() already
    // knows the group's row count (2 for "01") before those rows print, and the footer sums SL
    // over the group only: 1 + 2 = 3, then 5. texts(0) lists page 0's item texts in print order.
    void groupsSumTheirRows()
    {
        ReportTemplate t;
        Band &gh = t.addBand(BandType::GroupHeader, 6);
        gh.condition = QStringLiteral("[LB]");
        gh.objects << textObject(QStringLiteral("G"), QStringLiteral("类别 [LB]：[COUNT()] 行"), {0, 0, 80, 6});
        Band &md = t.addBand(BandType::MasterData, 6);
        md.dataSet = QStringLiteral("list");
        md.objects << textObject(QStringLiteral("Row"), QStringLiteral("[MC]"), {0, 0, 50, 6});
        Band &gf = t.addBand(BandType::GroupFooter, 6);
        gf.objects << textObject(QStringLiteral("GSum"), QStringLiteral("[SUM(SL)]"), {0, 0, 50, 6});
        auto ds = std::make_shared<MemoryDataSet>(
            QStringList{QStringLiteral("LB"), QStringLiteral("MC"), QStringLiteral("SL")});
        ds->addRow({QStringLiteral("01"), QStringLiteral("a"), 1});
        ds->addRow({QStringLiteral("01"), QStringLiteral("b"), 2});
        ds->addRow({QStringLiteral("02"), QStringLiteral("c"), 5});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("list"), ds);
        const ReportDocument doc = engine.run();
        QCOMPARE(doc.texts(0), (QStringList{QStringLiteral("类别 01：2 行"), QStringLiteral("a"),
                                            QStringLiteral("b"), QStringLiteral("3"),
                                            QStringLiteral("类别 02：1 行"), QStringLiteral("c"),
                                            QStringLiteral("5")}));
    }

    void groupHeaderGoesOverWithItsFirstRow()
    {
        ReportTemplate t;
        t.page.sizeId = QPageSize::A5;   // 190 mm of body: 19 rows of 10 mm
        Band &gh = t.addBand(BandType::GroupHeader, 10);
        gh.condition = QStringLiteral("[LB]");
        gh.objects << textObject(QStringLiteral("G"), QStringLiteral("[LB]"), {0, 0, 50, 10});
        Band &md = t.addBand(BandType::MasterData, 10);
        md.dataSet = QStringLiteral("list");
        md.objects << textObject(QStringLiteral("Row"), QStringLiteral("[MC]"), {0, 0, 50, 10});
        auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("LB"), QStringLiteral("MC")});
        // The 17 rows of group A plus its header fill 180 mm. Header B would reach exactly 190 mm,
        // but its row would need 200 mm, so both move to page 2.
        for (int i = 0; i < 17; ++i)
            ds->addRow({QStringLiteral("A"), QString::number(i)});
        ds->addRow({QStringLiteral("B"), QStringLiteral("b")});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("list"), ds);
        const ReportDocument doc = engine.run();
        // Page 1: header A and 17 rows = 18 bands; header B would fit but its row would not.
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("G")).size(), 1);
        QCOMPARE(doc.itemsNamed(1, QStringLiteral("G"))[0].text, QStringLiteral("B"));
        QCOMPARE(doc.itemsNamed(1, QStringLiteral("Row"))[0].text, QStringLiteral("b"));
    }

    void labelColumnsFillAcross()
    {
        ReportTemplate t;
        Band &md = t.addBand(BandType::MasterData, 30);
        md.dataSet = QStringLiteral("labels");
        // No columnWidth is set, so the width comes from the page: (190 - 2 × 5) / 3 = 60 mm per
        // column. Each step to the right is 60 + 5 = 65 mm.
        md.columns = 3;
        md.columnGap = 5;
        md.objects << textObject(QStringLiteral("N"), QStringLiteral("[SPMC]"), {0, 0, 40, 10});
        auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("SPMC")});
        for (int i = 0; i < 30; ++i)
            ds->addRow({QString::number(i)});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("labels"), ds);
        const ReportDocument doc = engine.run();
        const auto first = doc.itemsNamed(0, QStringLiteral("N"));
        QCOMPARE(first.size(), 27);   // 9 rows of 30 mm on an A4 page, 3 across
        // first[1] is the second label on the same line, which shows that labels fill across
        // before going down.
        QCOMPARE(first[1].rect.left() - first[0].rect.left(), (190.0 - 10) / 3 + 5);
        // With no rowGap, each line of labels sits one band height (30 mm) below the one above.
        QCOMPARE(first[3].rect.top() - first[0].rect.top(), 30.0);
        QCOMPARE(doc.pageCount(), 2);
        // The remaining 30 - 27 = 3 labels go on page 2.
        QCOMPARE(doc.itemsNamed(1, QStringLiteral("N")).size(), 3);
    }

    // The wrapping name makes row 0 taller than 6 mm. The framed amount beside it must take the
    // same height, and row 1 must start at the bottom of row 0.
    void stretchedRowsGrow()
    {
        ReportTemplate t;
        Band &md = t.addBand(BandType::MasterData, 6);
        md.dataSet = QStringLiteral("lines");
        const ReportObject name = stretchingName();
        md.objects << name << textObject(QStringLiteral("Je"), QStringLiteral("[JE]"), {20, 0, 20, 6});
        md.objects[1].frame = FrameAll;
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("lines"), linesWithALongName());
        const ReportDocument doc = engine.run();
        const auto names = doc.itemsNamed(0, QStringLiteral("Name"));
        const auto amounts = doc.itemsNamed(0, QStringLiteral("Je"));
        QVERIFY(names[0].rect.height() > 6);
        QCOMPARE(amounts[0].rect.height(), names[0].rect.height());   // frames stay aligned
        QCOMPARE(names[1].rect.top(), names[0].rect.bottom());
    }

    // A text that wraps grows its own line of the row: the lines under it move down, the
    // objects beside it grow with it, and nothing overlaps.
    void stretchedLinesPushTheLinesBelow()
    {
        // In the 12 mm band, Name (0–20, 0–6) and Beside (20–40, 0–6) form the top line. Below
        // (0–40, 6–12) forms the bottom line, and Tall (40–50, 0–12) spans both.
        ReportTemplate t;
        Band &md = t.addBand(BandType::MasterData, 12);
        md.dataSet = QStringLiteral("lines");
        const ReportObject name = stretchingName();
        ReportObject beside = textObject(QStringLiteral("Beside"), QStringLiteral("x"), {20, 0, 20, 6});
        ReportObject below = textObject(QStringLiteral("Below"), QStringLiteral("[JE]"), {0, 6, 40, 6});
        ReportObject tall = textObject(QStringLiteral("Tall"), QStringLiteral("y"), {40, 0, 10, 12});
        md.objects << name << beside << below << tall;
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("lines"), linesWithALongName());
        const ReportDocument doc = engine.run();
        // Returns the rectangle of the named item for the given data row on page 0; items of one
        // name come in row order.
        const auto at = [&doc](const char *n, int row) { return doc.itemsNamed(0, QLatin1String(n))[row].rect; };
        const double grown = at("Name", 0).height() - 6;
        QVERIFY(grown > 3);
        QCOMPARE(at("Beside", 0).height(), at("Name", 0).height());
        QCOMPARE(at("Below", 0).top(), at("Name", 0).bottom());
        QCOMPARE(at("Below", 0).height(), 6.0);
        // Tall spans both lines, so it grows by exactly the amount the wrapped name added.
        QCOMPARE(at("Tall", 0).height(), 12 + grown);
        QCOMPARE(at("Name", 1).top(), at("Below", 0).bottom());
        // The short row keeps its size.
        QCOMPARE(at("Name", 1).height(), 6.0);
        QCOMPARE(at("Below", 1).top(), at("Name", 1).bottom());
        // Every item on the page must pass textFits; the message names the item and its text.
        for (const PageItem &it : doc.pages[0].items)
            QVERIFY2(textFits(it), qPrintable(it.objectName() + QLatin1Char(' ') + it.text));
    }

    // A list printed with automatic columns never cuts a figure: too wide for the paper it
    // takes a smaller font, down to a legible one, then goes on further lines of each row.
    void automaticColumnsNeverCutAFigure_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<bool>("several");  // a row on several lines
        QTest::addColumn<bool>("smaller");  // a smaller font than the table's own
        QTest::newRow("fits as it is") << 6 << QStringLiteral("24.00") << true << false << false;
        QTest::newRow("a sales list's 22 figures")
            << 22 << QStringLiteral("24.00") << true << false << true;
        QTest::newRow("bill numbers on portrait paper")
            << 12 << QStringLiteral("XS202601010001") << false << true << true;
        QTest::newRow("forty large figures")
            << 40 << QStringLiteral("-12345678.90") << true << true << true;
        // Each remark fills a line of its own, at the table's own size.
        QTest::newRow("remarks longer than the paper")
            << 3 << QStringLiteral("备注").repeated(90) << true << true << false;
    }
    // Builds a data set with fields F0…Fn and captions. The first field holds "1" and the others
    // hold the row's value, over 60 rows. The band has no objects of its own; autoColumns makes
    // the headers and cells.
    void automaticColumnsNeverCutAFigure()
    {
        QFETCH(int, columns);
        QFETCH(QString, value);
        QFETCH(bool, landscape);
        QFETCH(bool, several);
        QFETCH(bool, smaller);
        QStringList names, labels;
        for (int c = 0; c < columns; ++c) {
            names << QStringLiteral("F%1").arg(c);
            // Every third caption is longer, so headers of different widths compete for space.
            labels << (c % 3 == 0 ? QStringLiteral("微信支付宝") : QStringLiteral("收款"));
        }
        auto ds = std::make_shared<MemoryDataSet>(names, labels);
        QVariantList row;
        for (int c = 0; c < columns; ++c)
            row << (c == 0 ? QVariant(QStringLiteral("1")) : QVariant(value));
        for (int r = 0; r < 60; ++r)
            ds->addRow(row);
        ReportTemplate t;
        t.page.landscape = landscape;
        Band &md = t.addBand(BandType::MasterData, 7);
        md.dataSet = QStringLiteral("list");
        md.autoColumns = true;
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("list"), ds);
        const ReportDocument doc = engine.run();
        const QRectF paper = t.page.printableRect();
        QSet<double> headerLines;
        int cells = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            const QList<PageItem> &items = doc.pages[p].items;
            for (int i = 0; i < items.size(); ++i) {
                const PageItem &it = items[i];
                QVERIFY2(textFits(it), qPrintable(QStringLiteral("%1 on page %2: %3")
                                                      .arg(it.objectName()).arg(p + 1).arg(it.text)));
                // The font never drops below smallestTableFontSize, and it is below tableFontSize
                // exactly when the row expects a smaller font.
                QVERIFY(it.style->fontSize >= smallestTableFontSize);
                QCOMPARE(it.style->fontSize < tableFontSize, smaller);
                // Every item must lie within the printable rectangle, allowing 0.01 mm for
                // rounding.
                QVERIFY(paper.adjusted(-0.01, -0.01, 0.01, 0.01).contains(it.rect));
                // Collects the distinct tops of the header items on page 1, rounded to hundredths
                // of a millimetre. More than one top means the row runs onto several lines.
                if (it.objectName().startsWith(QLatin1String("ColumnHeader")) && p == 0)
                    headerLines.insert(std::round(it.rect.top() * 100));
                if (it.objectName().startsWith(QLatin1String("Cell")))
                    ++cells;
                // Cells and headers share only their edges.
                for (int j = i + 1; j < items.size(); ++j) {
                    const QRectF both = it.rect.intersected(items[j].rect);
                    QVERIFY2(both.width() < 0.01 || both.height() < 0.01,
                             qPrintable(it.objectName() + QLatin1Char('/') + items[j].objectName()));
                }
            }
        }
        QCOMPARE(headerLines.size() > 1, several);
        // Each value must appear as exactly one Cell item: 60 rows times the number of columns.
        QCOMPARE(cells, 60 * columns);
        // Every line of a row on several lines spans the paper.
        if (several) {
            double right = 0;
            // The last item named ColumnHeader followed by the column count must end at the
            // printable right edge, which shows the final line is stretched across the paper.
            for (const PageItem &it : doc.itemsNamed(0, QStringLiteral("ColumnHeader%1").arg(columns)))
                right = it.rect.right();
            QVERIFY(std::abs(right - paper.right()) < 0.01);
        }
    }

    // An unknown name is an error: the document still lays out, the place shows "#错误" (never
    // a blank or a made-up 0) and the problem is listed with the object's name.
    void unknownNamesAreErrorsNotFatal()
    {
        // Two names are unknown: each is replaced by the marker and listed, with the object name
        // before the expression. "[unclosed" has no closing bracket, so it prints as it stands
        // with no warning, which leaves exactly two warnings.
        ReportTemplate t;
        Band &title = t.addBand(BandType::ReportTitle, 10);
        title.objects << textObject(QStringLiteral("X"), QStringLiteral("a[NOPE]b[lines.NOPE]c[unclosed"),
                                    {0, 0, 100, 10});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("lines"), lines(1));
        const ReportDocument doc = engine.run();
        QCOMPARE(doc.texts(0).value(0), QStringLiteral("a#错误b#错误c[unclosed"));
        QCOMPARE(doc.warnings.size(), 2);
        QVERIFY2(doc.warnings.join('\n').contains(QStringLiteral("X：[NOPE]")),
                 qPrintable(doc.warnings.join('\n')));
        QVERIFY(doc.warnings.join('\n').contains(QStringLiteral("没有字段“NOPE”")));
    }

    void barcodes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        // Digits in odd positions add to 6+0+2+4+6+8 = 26, and digits in even positions to
        // 9+1+3+5+7+9 = 34, times 3 gives 102. The total 128 needs 2 to reach 130, so the check
        // digit is 2.
        QTest::newRow("EAN-13 computes check digit") << int(BarcodeType::Ean13) << "690123456789"
                                                     << true << "6901234567892";
        QTest::newRow("EAN-13 with check digit") << int(BarcodeType::Ean13) << "6901234567892"
                                                 << true << "6901234567892";
        // The same digits with a final 1 instead of the computed 2 must be rejected.
        QTest::newRow("EAN-13 wrong check digit") << int(BarcodeType::Ean13) << "6901234567891"
                                                  << false << "";
        QTest::newRow("EAN-13 letters") << int(BarcodeType::Ean13) << "69012345678A" << false << "";
        // Weight 3 falls on the 1st, 3rd, 5th and 7th digits: (9+3+5+7) × 3 = 72, plus 6+8+0 = 14,
        // gives 86, so the check digit is 4.
        QTest::newRow("EAN-8") << int(BarcodeType::Ean8) << "9638507" << true << "96385074";
        QTest::newRow("Code 128") << int(BarcodeType::Code128) << "SP-0001" << true << "SP-0001";
        // The human-readable Code 39 text carries the start and stop asterisks around the data.
        QTest::newRow("Code 39") << int(BarcodeType::Code39) << "ABC123" << true << "*ABC123*";
        QTest::newRow("empty") << int(BarcodeType::Code128) << "" << false << "";
    }
    // An invalid symbol must carry an error. A valid one must have the expected text and more than
    // 10 entries in bars.
    void barcodes()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        if (!barcodeLibraryAvailable())
            QSKIP("built without libzint");
        const BarcodeSymbol s = encodeBarcode(BarcodeType(type), data);
        QCOMPARE(s.valid, valid);
        if (!valid) {
            QVERIFY(!s.error.isEmpty());
            return;
        }
        QCOMPARE(s.text, text);
        QVERIFY(s.bars.size() > 10);

        // The picture of the bars scans back as the same kind and number when zbarimg is there.
        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty())
            return;
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("code.png"));
        // Draws a 600 × 240 image and scans it with zbarimg, which prints the kind and data
        // separated by a colon. Code 39's asterisks are not part of the decoded data, so they are
        // removed before comparing.
        QVERIFY(barcodeImage(BarcodeType(type), data, QSize(600, 240), true).save(png));
        QProcess p;
        p.start(zbar, {QStringLiteral("--quiet"), png});
        QVERIFY(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        const QString kind = type == int(BarcodeType::Ean13)  ? QStringLiteral("EAN-13")
                             : type == int(BarcodeType::Ean8) ? QStringLiteral("EAN-8")
                             : type == int(BarcodeType::Code128) ? QStringLiteral("CODE-128")
                                                                 : QStringLiteral("CODE-39");
        QString plain = text;
        plain.remove(QLatin1Char('*'));
        QCOMPARE(out, kind + QLatin1Char(':') + plain);
    }

    void picturesFromFilesAndFields()
    {
        // Makes three pictures: a 40 × 20 red file given by path, an 8 × 8 PNG held as bytes in a
        // data set field, and a file name that does not exist.
        QTemporaryDir dir;
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QVERIFY(logo.save(dir.filePath(QStringLiteral("log.png"))));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");

        ReportTemplate t;
        Band &title = t.addBand(BandType::ReportTitle, 30);
        ReportObject file;
        file.kind = ObjectKind::Picture;
        file.name = QStringLiteral("File");
        file.text = dir.filePath(QStringLiteral("log.png"));
        file.geometry = QRectF(0, 0, 20, 20);
        ReportObject field = file;
        field.name = QStringLiteral("Field");
        field.text = QStringLiteral("[goods.TP]");
        field.geometry.moveLeft(50);
        ReportObject missing = file;
        missing.name = QStringLiteral("Missing");
        missing.text = QStringLiteral("nothing-here.jpg");
        missing.geometry.moveLeft(100);
        title.objects << file << field << missing;
        auto goods = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("TP")});
        // The field holds the raw PNG bytes, which the engine must decode itself.
        goods->addRow({bytes});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("goods"), goods);
        const ReportDocument doc = engine.run();
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("File"))[0].image.size(), QSize(40, 20));
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Field"))[0].image.size(), QSize(8, 8));
        QVERIFY(doc.itemsNamed(0, QStringLiteral("Missing"))[0].image.isNull());
        // Only the missing file gives a warning; the picture still lays out with a null image.
        QCOMPARE(doc.warnings.size(), 1);
        // Painted: the red logo keeps its aspect inside its 20 mm box.
        const QImage page = renderPage(doc, 0, 254);   // 10 dots per mm
        // At 254 dpi a millimetre is 10 dots, and the first 100 dots are the 10 mm margin this
        // test assumes. Kept to its 2:1 aspect, the 40 × 20 logo fills 20 × 10 mm of the box, so a
        // point 10 mm down is on the picture and a point 17 mm down is white paper.
        QCOMPARE(QColor(page.pixel(100 + 100, 100 + 100)), QColor(Qt::red));
        QCOMPARE(QColor(page.pixel(100 + 100, 100 + 170)), QColor(Qt::white));
    }

    // A bill on 241 × 140 mm continuous forms: the PDF page has that size (turned when
    // landscape is ticked) and the text stands where the template puts it.
    void pdfOfACustomSizePage()
    {
        // A 241 × 140 mm custom page with 5 mm left and top margins; the page header holds one
        // object at 100, 8 mm within the band.
        ReportTemplate t;
        t.page.sizeId = QPageSize::Custom;
        t.page.customSize = QSizeF(241, 140);
        t.page.marginLeft = t.page.marginTop = 5;
        Band &ph = t.addBand(BandType::PageHeader, 20);
        ReportObject o = textObject(QStringLiteral("No"), QStringLiteral("No.[header.ID]"), {100, 8, 60, 6});
        o.alignment = Qt::AlignLeft | Qt::AlignTop;
        ph.objects << o;
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("header"), header(QStringLiteral("XSD0009")));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
        QString error;
        QVERIFY2(exportPdf(engine.run(), pdf, &error), qPrintable(error));
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        PdfLayout layout = pdfLayout(pdf);
        QCOMPARE(layout.pages.size(), 1);
        QVERIFY(std::abs(layout.pages[0].width() - 241) < 0.5);
        QVERIFY(std::abs(layout.pages[0].height() - 140) < 0.5);
        QCOMPARE(layout.words.size(), 1);
        QCOMPARE(layout.words[0].text, QStringLiteral("No.XSD0009"));
        // 5 mm margin + 100 mm + the text's inner space.
        QVERIFY2(std::abs(layout.words[0].box.left() - (105 + textPaddingX)) < 1.0,
                 qPrintable(QString::number(layout.words[0].box.left())));
        // The expected top is 5 mm of margin plus the object's 8 mm = 13, plus the inner padding.
        // The vertical check allows a looser 1.5 mm tolerance.
        QVERIFY2(std::abs(layout.words[0].box.top() - (13 + textPaddingY)) < 1.5,
                 qPrintable(QString::number(layout.words[0].box.top())));

        // Ticking landscape on the same template must swap the PDF page to 140 × 241 mm; a new
        // engine is built from the changed template.
        t.page.landscape = true;
        ReportEngine turned(t);
        turned.setDataSet(QStringLiteral("header"), header(QStringLiteral("XSD0009")));
        QVERIFY(exportPdf(turned.run(), pdf, &error));
        layout = pdfLayout(pdf);
        QVERIFY(std::abs(layout.pages[0].width() - 140) < 0.5);
        QVERIFY(std::abs(layout.pages[0].height() - 241) < 0.5);
    }

    // A label sheet: 3 labels of 60 × 30 mm across with 5 mm and 2 mm gaps, the first label
    // already used, 7 labels printed. Each label's text is read back from the PDF where the
    // sheet has it.
    void pdfOfALabelSheet()
    {
        ReportTemplate t;
        t.page.marginLeft = t.page.marginTop = 10;
        Band &md = t.addBand(BandType::MasterData, 30);
        md.dataSet = QStringLiteral("labels");
        md.columns = 3;
        md.columnWidth = 60;
        md.columnGap = 5;
        md.rowGap = 2;
        // startPosition 1 leaves the first cell unused, so 1 + 7 = 8 cells are filled, which fits
        // three lines of 32 mm on one page.
        md.startPosition = 1;
        ReportObject o = textObject(QStringLiteral("Name"), QStringLiteral("L[LINE#]"), {2, 2, 40, 6});
        o.alignment = Qt::AlignLeft | Qt::AlignTop;
        md.objects << o;
        auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("SPMC")});
        for (int i = 0; i < 7; ++i)
            ds->addRow({i});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("labels"), ds);
        const ReportDocument doc = engine.run();
        QCOMPARE(doc.pageCount(), 1);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        QString error;
        QVERIFY2(exportPdf(doc, pdf, &error), qPrintable(error));
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const PdfLayout layout = pdfLayout(pdf);
        QCOMPARE(layout.words.size(), 7);
        for (const PdfWord &w : layout.words) {
            const int label = w.text.mid(1).toInt();   // L1 ... L7
            QVERIFY2(label >= 1 && label <= 7, qPrintable(w.text));
            const int cell = label;   // cell 0 stays empty
            const double x = 10 + (cell % 3) * 65 + 2 + textPaddingX;
            const double y = 10 + (cell / 3) * 32 + 2 + textPaddingY;
            QVERIFY2(std::abs(w.box.left() - x) < 1.0,
                     qPrintable(QStringLiteral("%1 at x %2, expected %3").arg(w.text).arg(w.box.left()).arg(x)));
            QVERIFY2(std::abs(w.box.top() - y) < 1.5,
                     qPrintable(QStringLiteral("%1 at y %2, expected %3").arg(w.text).arg(w.box.top()).arg(y)));
        }
    }

    // One label a page (a label printer's roll): every label on its own 60 × 40 mm page.
    void oneLabelPerPage()
    {
        // The 60 × 40 mm page with 2 mm margins leaves a 36 mm body, enough for one 30 mm band.
        // newPageAfter then puts each row on a page of its own.
        ReportTemplate t;
        t.page.sizeId = QPageSize::Custom;
        t.page.customSize = QSizeF(60, 40);
        t.page.marginLeft = t.page.marginTop = t.page.marginRight = t.page.marginBottom = 2;
        Band &md = t.addBand(BandType::MasterData, 30);
        md.dataSet = QStringLiteral("labels");
        md.newPageAfter = true;
        md.objects << textObject(QStringLiteral("Name"), QStringLiteral("[SPMC]"), {0, 0, 50, 6});
        auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("SPMC")});
        for (const char *n : {"甲", "乙", "丙"})
            ds->addRow({QString::fromUtf8(n)});
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("labels"), ds);
        const ReportDocument doc = engine.run();
        QCOMPARE(doc.pageCount(), 3);
        QCOMPARE(doc.paperSize(), QSizeF(60, 40));
        QCOMPARE(doc.texts(2), QStringList{QStringLiteral("丙")});
    }

    void pdfHoldsTheTexts()
    {
        ReportEngine engine(listTemplate());
        engine.setDataSet(QStringLiteral("header"), header(QStringLiteral("XSD0002")));
        engine.setDataSet(QStringLiteral("lines"), lines(3));
        const ReportDocument doc = engine.run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        QString error;
        QVERIFY2(exportPdf(doc, pdf, &error), qPrintable(error));
        QVERIFY(QFileInfo(pdf).size() > 1000);
        const QImage img = renderPage(doc, 0, 72);
        // A5 is 148 mm wide, and at 72 dpi that is 148 × 72 / 25.4 ≈ 419.5, which rounds to 420
        // pixels.
        QCOMPARE(img.width(), qRound(148 * 72 / 25.4));
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("商品清单 XSD0002")), qPrintable(text));
        // 301.50 is the third row's amount, 3 × 100.5 in the 0.00 pattern.
        QVERIFY(text.contains(QStringLiteral("301.50")));
        QVERIFY2(text.contains(QStringLiteral("第1页 共1页")), qPrintable(text));
    }

    // Chinese in a PDF is searchable: the characters printed come back as themselves, not as
    // the radicals that share their glyphs (⽇ U+2F47 for 日, ⻚ U+2EDA for 页).
    void pdfTextIsTheTextPrinted()
    {
        const QString printed
            = QStringLiteral("日期 金额 金额大写 单价 数量 页 角 大 人 水 片 食 马 鱼 门 见 客户 户口 ／～");
        ReportTemplate t;
        t.page.sizeId = QPageSize::A5;
        Band &title = t.addBand(BandType::ReportTitle, 20);
        title.objects << textObject(QStringLiteral("Words"), printed, {0, 0, 140, 10});
        const ReportDocument doc = ReportEngine(t).run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("words.pdf"));
        QString error;
        QVERIFY2(exportPdf(doc, pdf, &error), qPrintable(error));
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = pdfText(pdf, false).trimmed();
        // The extracted text, trimmed, must equal the printed string character for character.
        QCOMPARE(text, printed);
        // No character may come back from the CJK Radicals Supplement or Kangxi Radicals blocks
        // (U+2E80–U+2FDF).
        for (const char32_t c : text.toUcs4())
            QVERIFY2(c < 0x2E80 || c > 0x2FDF, qPrintable(QString::number(uint(c), 16)));
        // The template's 宋体 is not on the PC: the Chinese comes from the Simplified face.
        const QString fonts = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
        if (fonts.isEmpty())
            return;
        QProcess p;
        p.start(fonts, { pdf });
        QVERIFY(p.waitForFinished(20000));
        const QString list = QString::fromUtf8(p.readAllStandardOutput());
        // The font list must name the Simplified Chinese Noto face and not the Japanese one.
        QVERIFY2(list.contains(QStringLiteral("NotoSansCJKsc")), qPrintable(list));
        QVERIFY2(!list.contains(QStringLiteral("NotoSansCJKjp")), qPrintable(list));
    }

    // The PDF writer names a glyph by the lowest code point that has it; the characters
    // printed are put back wherever that is another one.
    void sharedGlyphsComeBackAsPrinted_data()
    {
        QTest::addColumn<QString>("printed");
        QTest::addColumn<uint>("written");
        QTest::newRow("Kangxi sun") << QStringLiteral("日") << 0x2F47u;
        QTest::newRow("Kangxi gold") << QStringLiteral("金") << 0x2FA6u;
        QTest::newRow("simplified leaf") << QStringLiteral("页") << 0x2EDAu;
        QTest::newRow("simplified horse") << QStringLiteral("马") << 0x2EE2u;
        // The radical's compatibility ideograph is 戶; the face draws it as 户.
        QTest::newRow("door, not its traditional form") << QStringLiteral("户") << 0x2F3Eu;
        QTest::newRow("mouth") << QStringLiteral("口") << 0x2F1Du;
        QTest::newRow("full-width slash") << QStringLiteral("／") << 0x2215u;
        QTest::newRow("full-width tilde") << QStringLiteral("～") << 0x301Cu;
        QTest::newRow("a glyph of its own") << QStringLiteral("客") << 0x5BA2u;
    }
    void sharedGlyphsComeBackAsPrinted()
    {
        QFETCH(QString, printed);
        QFETCH(uint, written);
        // Checks first that the fallback face, at 40 px, leads the PDF writer to name the printed
        // character by the expected code point.
        const char32_t c = printed.toUcs4().first();
        QFont face(QString::fromLatin1(chineseFallbackFamily));
        face.setPixelSize(40);
        QCOMPARE(uint(pdfWriterCodePoint(QRawFont::fromFont(face), c)), written);
        ReportObject cell;
        // textMappingRepairs maps each written code point back to the character printed. It stays
        // empty when the two are the same, as in the "a glyph of its own" row.
        const QHash<char32_t, char32_t> repairs = textMappingRepairs({{reportFont(cell), printed}});
        if (written == c) {
            QVERIFY(repairs.isEmpty());
        } else {
            QCOMPARE(repairs.size(), 1);
            QCOMPARE(uint(repairs.value(char32_t(written))), uint(c));
        }
        // Printed itself as well, the code point keeps its own name.
        const QString both = printed + QString::fromUcs4(reinterpret_cast<const char32_t *>(&written), 1);
        QVERIFY(!textMappingRepairs({{reportFont(cell), both}}).contains(char32_t(written)));
    }

    // A barcode that cannot be made is named like other template problems, in the shop's
    // words, and prints as a crossed box that still shows the whole code.
    void faultyBarcodeIsNamedAndLegible()
    {
        // The check digit for 692000000001 works out as 6+2+0+0+0+0 = 8 plus (9+0+0+0+0+1) × 3 =
        // 30, giving 38, so it must be 2, not 7. The warning is compared in full, object name
        // included.
        if (!barcodeLibraryAvailable())
            QSKIP("built without libzint");
        ReportTemplate t;
        t.page.sizeId = QPageSize::A5;
        Band &md = t.addBand(BandType::MasterData, 30);
        md.dataSet = QStringLiteral("lines");
        ReportObject bc;
        bc.kind = ObjectKind::Barcode;
        bc.name = QStringLiteral("Code");
        bc.barcodeType = BarcodeType::Ean13;
        bc.text = QStringLiteral("[TXM]");
        bc.showText = true;
        bc.geometry = QRectF(0, 0, 40, 20);
        md.objects << bc;
        auto ds = std::make_shared<MemoryDataSet>(QStringList { QStringLiteral("TXM") });
        ds->addRow({ QStringLiteral("6920000000017") });
        ReportEngine engine(t);
        engine.setDataSet(QStringLiteral("lines"), ds);
        const ReportDocument doc = engine.run();
        QCOMPARE(doc.warnings,
            QStringList { QStringLiteral("Code：条码“6920000000017”的校验位不对：最后一位应为 2") });
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("code.pdf"));
        QString error;
        QVERIFY2(exportPdf(doc, pdf, &error), qPrintable(error));
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = pdfText(pdf);
        // With showText on, the PDF must still hold the whole code as text, even though no symbol
        // could be made.
        QVERIFY2(text.contains(QStringLiteral("6920000000017")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Error")));
    }

    void barcodeErrorsInWords_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("check digit") << int(BarcodeType::Ean13) << QStringLiteral("6901234567891")
                                     << QStringLiteral("条码“6901234567891”的校验位不对：最后一位应为 2");
        QTest::newRow("letters") << int(BarcodeType::Ean13) << QStringLiteral("69012345678A")
                                 << QStringLiteral("条码“69012345678A”只能由数字组成（EAN13）");
        // EAN-8 accepts 8 digits, or 7 without the check digit, so 5 digits are rejected with the
        // count given in the message.
        QTest::newRow("length") << int(BarcodeType::Ean8) << QStringLiteral("12345")
                                << QStringLiteral("条码“12345”的位数不对：EAN8 条码要 8 位（或不带校验位的 7 位），这里是 5 位");
        QTest::newRow("Code 39 lower case")
            << int(BarcodeType::Code39) << QStringLiteral("ab~c")
            << QStringLiteral("条码“ab~c”含有 Code39 条码不能用的字符");
    }
    void barcodeErrorsInWords()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        QFETCH(QString, error);
        if (!barcodeLibraryAvailable())
            QSKIP("built without libzint");
        // An invalid symbol keeps the input as its text, and its error message must match word for
        // word.
        const BarcodeSymbol s = encodeBarcode(BarcodeType(type), data);
        QVERIFY(!s.valid);
        QCOMPARE(s.error, error);
        QCOMPARE(s.text, data);
    }
};

// Generates main() to run every slot. The moc include is needed because this .cpp file declares a
// Q_OBJECT class.
QTEST_MAIN(tst_ReportEngine)
#include "tst_reportengine.moc"
