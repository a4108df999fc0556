/*
 * Tests printing through the print formats: a key such as "xsd" finds its row in gg_dj, where DZ
 * names a template file, and PrintSteps then runs that template over a ReportData and either
 * previews it or prints it directly. A fresh RecordingPrintSink is installed before each test
 * function and removed after it. The sink keeps every previewed and printed ReportDocument, can
 * write a PDF into pdfFolder, and can be told to fail direct printing. Tests set the xsd section's
 * "yl" value to choose direct printing ("T") or preview, and check results through item names,
 * doc.warnings, the prompt's messages and, where the tools exist, pdftotext and zbarimg.
 */
#include "apppaths.h"
#include "datagrid.h"
#include "resulttable.h"
#include "database.h"
#include "pdftext.h"
#include "printformats.h"
#include "printsink.h"
#include "printtable.h"
#include "reportpreview.h"
#include "reportrenderer.h"
#include "schema.h"
#include "testenv.h"
#include "textroutines.h"
#include "printformatwindow.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace report;

namespace {

// A sales bill as its window hands it over: header row, lines and the DXJE variable.
ReportData salesBill(int lineCount = 3)
{
    // These are the header fields the sales bill window supplies. ZJE, SS and ZL hold the total,
    // the amount paid and the change.
    auto header = std::make_shared<MemoryDataSet>(
        QStringList{"ID", "RQ", "KHBM", "KHMC", "JBR", "ZDR", "ZJE", "SS", "ZL", "QK", "JF", "BZ", "CKMC"});
    auto lines = std::make_shared<MemoryDataSet>(
        QStringList{"SPBM", "SPMC", "XH", "DW", "SL", "DJ", "JE"});
    // Each line adds 2 × 3.5 = 7.0. Three lines give ZJE 21 and ZL 100 − 21 = 79, and 90 lines
    // give 630.
    double total = 0;
    for (int i = 1; i <= lineCount; ++i) {
        lines->addRow({QStringLiteral("SP%1").arg(i, 4, 10, QLatin1Char('0')),
                       QStringLiteral("康师傅红烧牛肉面%1").arg(i), QStringLiteral("袋"),
                       QStringLiteral("袋"), 2, 3.5, 7.0});
        total += 7.0;
    }
    // SS is fixed at 100 and ZL is derived from the total, so a bill of more than about 14 lines
    // has negative change.
    header->addRow({QStringLiteral("202612140000100001"), QStringLiteral("2026-12-14"),
                    QStringLiteral("999"), QStringLiteral("普通客户"), QStringLiteral("张三"),
                    QStringLiteral("系统管理员"), total, 100, 100 - total, 0, 21, QString(),
                    QStringLiteral("总仓库")});
    ReportData data;
    data.add(QStringLiteral("header"), header);
    data.add(QStringLiteral("lines"), lines);
    // Only DXJE answers. Every other name gets an invalid QVariant, which leaves a template free
    // to fall back to its own value.
    data.variables = [](const QString &name) -> QVariant {
        if (name == QLatin1String("DXJE"))
            return QStringLiteral("贰拾壹元整");
        return {};
    };
    return data;
}

// `rows` rows with every column of a table of the schema, each value as `valueOf` makes it.
std::shared_ptr<MemoryDataSet> schemaRows(
    const QString &table, int rows,
    const std::function<QVariant(const schema::Column &, int row)> &valueOf)
{
    // The table must be a schema table, because its columns are read straight away without a null
    // check.
    const schema::Table *t = schema::findTable(table);
    auto ds = std::make_shared<MemoryDataSet>();
    // Columns are added in the schema's order, and valueOf is then called for every column of
    // every row in that same order.
    for (const schema::Column &c : t->columns)
        ds->addColumn(c.name);
    for (int r = 0; r < rows; ++r) {
        QVariantList values;
        for (const schema::Column &c : t->columns)
            values << valueOf(c, r);
        ds->addRow(values);
    }
    return ds;
}

} // namespace

class tst_PrintFormats : public QObject
{
    Q_OBJECT

    RecordingPrintSink *m_sink = nullptr;

private Q_SLOTS:
    // init runs before each test function and before each data row, so every case starts with
    // empty previewed and printed lists.
    void init()
    {
        m_sink = new RecordingPrintSink;
        PrintSink::install(m_sink);
    }
    // Removing the sink after each case keeps one case's sink from receiving another case's
    // output.
    void cleanup() { PrintSink::install(nullptr); }

    // Every row of gg_dj must load its template. QFile::exists proves that the file is on disk
    // after loading, and a template with no bands fails.
    void everyKeyHasAWorkingDefault()
    {
        TestEnv env;
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QSqlQuery q = Db::query(QStringLiteral("select DM, DZ from gg_dj"));
        int rows = 0;
        while (q.next()) {
            ++rows;
            const QString key = q.value(0).toString();
            ReportTemplate t;
            QString path;
            QString error;
            QVERIFY2(PrintFormats::loadKeyTemplate(key, &t, &path, &error),
                     qPrintable(key + QLatin1Char(' ') + error));
            QVERIFY(QFile::exists(path));
            QVERIFY2(!t.bands.isEmpty(), qPrintable(key));
        }
        // At least 36 keys must be present, so an empty or shortened gg_dj table cannot pass this
        // loop.
        QVERIFY(rows >= 36);
        ReportTemplate cash;
        QString error;
        // The cash report is loaded by file name together with its key, and not through a gg_dj
        // row.
        QVERIFY2(PrintFormats::loadFileTemplate(PrintFormats::cashReportFileName(),
                                                PrintFormats::cashReportKey(), &cash, nullptr, &error),
                 qPrintable(error));
        QCOMPARE(PrintFormats::cashReportFileName(), QStringLiteral("现金报表打印格式.frf"));
    }

    // Every field a default template names is a column of the table its window prints from.
    void defaultsNameRealColumns_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("headerTable");
        QTest::addColumn<QString>("linesTable");
        QTest::addColumn<QString>("linesName");
        QTest::newRow("rkd") << "rkd" << "RKD_ZB" << "RKD_MX" << "lines";
        QTest::newRow("thd") << "thd" << "THD_ZB" << "THD_MX" << "lines";
        QTest::newRow("xsd") << "xsd" << "XSD_ZB" << "XSD_MX" << "lines";
        QTest::newRow("xtd") << "xtd" << "XTD_ZB" << "XTD_MX" << "lines";
        QTest::newRow("pdd") << "pdd" << "PDD_ZB" << "PDD_MX" << "lines";
        QTest::newRow("DBD") << "DBD" << "DBD_ZB" << "DBD_MX" << "lines";
        QTest::newRow("skd") << "skd" << "SKD_ZB" << "SKD_MX" << "lines";
        QTest::newRow("fkd") << "fkd" << "FKD_ZB" << "FKD_MX" << "lines";
        QTest::newRow("djf") << "djf" << "DJF_ZB" << "DJF_MX" << "lines";
        QTest::newRow("CZD") << "CZD" << "CZD_ZB" << "" << "";
        QTest::newRow("srd") << "srd" << "SRD_ZB" << "" << "";
        QTest::newRow("zcd") << "zcd" << "ZCD_ZB" << "" << "";
        // Label keys read their rows from "labels", and "bb_rkd" reads a "list" built from RKD_ZB
        // rows. These are the names their templates expect.
        QTest::newRow("TXM") << "TXM" << "" << "BM_TXM" << "labels";
        QTest::newRow("TXMBQ") << "TXMBQ" << "" << "BM_TXMBQ" << "labels";
        QTest::newRow("bb_rkd") << "bb_rkd" << "" << "RKD_ZB" << "list";
    }
    void defaultsNameRealColumns()
    {
        QFETCH(QString, key);
        QFETCH(QString, headerTable);
        QFETCH(QString, linesTable);
        QFETCH(QString, linesName);
        TestEnv env;
        QVERIFY(env.ok());
        auto fromTable = [](const QString &table, int rows) {
            return schemaRows(table, rows, [](const schema::Column &c, int) {
                // Text columns get a 13-digit string that the barcode test also prints as EAN-13.
                // Every other type gets 1.
                return c.type == schema::ColType::Text ? QVariant(QStringLiteral("6901234567892"))
                                                       : QVariant(1);
            });
        };
        ReportData data;
        if (!headerTable.isEmpty())
            data.add(QStringLiteral("header"), fromTable(headerTable, 1));
        if (!linesTable.isEmpty()) {
            auto lines = fromTable(linesTable, 3);
            // Label copies carry the goods' unit besides the list's own columns.
            if (linesName == QLatin1String("labels")) {
                // The label rows are copied column by column, with DW appended and "个" as its
                // value in each row, because label templates also name the unit.
                auto withUnit = std::make_shared<MemoryDataSet>();
                for (int c = 0; c < lines->columnCount(); ++c)
                    withUnit->addColumn(lines->columnName(c));
                withUnit->addColumn(QStringLiteral("DW"));
                for (int r = 0; r < lines->rowCount(); ++r) {
                    QVariantList row;
                    for (int c = 0; c < lines->columnCount(); ++c)
                        row << lines->value(r, c);
                    withUnit->addRow(row << QStringLiteral("个"));
                }
                lines = withUnit;
            }
            data.add(linesName, lines);
        }
        data.add(QStringLiteral("company"), PrintSteps::companyDataSet());
        // DXJE and TITLE answer with their own names, so templates that use them resolve without a
        // warning.
        data.variables = [](const QString &name) -> QVariant {
            return name == QLatin1String("DXJE") || name == QLatin1String("TITLE") ? QVariant(name)
                                                                                   : QVariant();
        };
        ReportTemplate t;
        QString error;
        QVERIFY2(PrintFormats::loadKeyTemplate(key, &t, nullptr, &error), qPrintable(error));
        ReportEngine engine(t);
        engine.setData(data);
        const ReportDocument doc = engine.run();
        // An empty warning list means every field the template names resolved against these data
        // sets. One header row and at most three lines must fit on one page.
        QVERIFY2(doc.warnings.isEmpty(), qPrintable(doc.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(doc.pageCount(), 1);
    }

    void keysIgnoreCase_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        // Each key is tried on both backends, so the lookup must ignore case even where plain
        // string comparison in the database does not.
        for (int b : {int(TestEnv::SQLite), int(TestEnv::Postgres)}) {
            const char *db = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s czd", db) << b << "czd" << "CZD";
            QTest::addRow("%s CZD", db) << b << "CZD" << "CZD";
            QTest::addRow("%s bb_LSZ", db) << b << "bb_LSZ" << "BB_LSZ";
            QTest::addRow("%s bb_lsz", db) << b << "bb_lsz" << "BB_LSZ";
            QTest::addRow("%s dbd", db) << b << "dbd" << "DBD";
        }
    }
    void keysIgnoreCase()
    {
        QFETCH(int, backend);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY(env.ok());
        PrintFormats::FormatRow row;
        QString error;
        QVERIFY2(PrintFormats::findRow(key, &row, &error), qPrintable(error));
        // The row comes back with DM as it is stored, whatever case the key was given in.
        QCOMPARE(row.DM, stored);
        // An unknown key fails and sets an error text that names the missing print format.
        QVERIFY(!PrintFormats::findRow(QStringLiteral("nokey"), &row, &error));
        QVERIFY(error.contains(QStringLiteral("没有设置打印格式")));
    }

    void billPrintsThroughItsTemplate_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void billPrintsThroughItsTemplate()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY(env.ok());
        // Setting pdfFolder makes the sink write a PDF into the test's home folder, which
        // lastPdf() returns.
        m_sink->pdfFolder = env.home();
        QVERIFY(PrintSteps::printBill(QStringLiteral("xsd"), salesBill()));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("打印成功"));
        QCOMPARE(m_sink->previewed.size(), 1);   // yl not "T": preview
        QVERIFY(m_sink->printed.isEmpty());
        const ReportDocument &doc = m_sink->previewed[0];
        QVERIFY2(doc.warnings.isEmpty(), qPrintable(doc.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("CompanyName"))[0].text, QStringLiteral("我的超市"));
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("BillNo"))[0].text,
                 QStringLiteral("单号：202612140000100001"));
        // Total8 shows 21.00, which is 3 lines × 7.0, formatted with two decimals.
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Total8"))[0].text, QStringLiteral("21.00"));

        // The text is read before the tool is checked. Without pdftotext, pdfText returns an empty
        // string and the QSKIP that follows stops the test.
        const QString text = pdfText(m_sink->lastPdf());
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // The page label "第1页 共1页" confirms that the page number and page count were both filled
        // in.
        for (const QString &expected :
             {QStringLiteral("我的超市"), QStringLiteral("销售出库单"),
              QStringLiteral("202612140000100001"), QStringLiteral("康师傅红烧牛肉面3"),
              QStringLiteral("21.00"), QStringLiteral("金额大写：贰拾壹元整"),
              QStringLiteral("2026-12-14"), QStringLiteral("第1页 共1页")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral("\n") + text));
    }

    // Every goods bill, receipt and payment prints its title, number, lines, total and the
    // total in capital numerals through its default template (read back from the PDF).
    void everyBillPrintsItsNumberAndAmount_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("headerTable");
        QTest::addColumn<QString>("linesTable");
        QTest::addColumn<bool>("money");
        QTest::newRow("purchase receipt") << "rkd" << "RKD_ZB" << "RKD_MX" << true;
        QTest::newRow("purchase return") << "thd" << "THD_ZB" << "THD_MX" << true;
        QTest::newRow("sales bill") << "xsd" << "XSD_ZB" << "XSD_MX" << true;
        QTest::newRow("sales return") << "xtd" << "XTD_ZB" << "XTD_MX" << true;
        QTest::newRow("stocktaking") << "pdd" << "PDD_ZB" << "PDD_MX" << true;
        QTest::newRow("transfer") << "DBD" << "DBD_ZB" << "DBD_MX" << true;
        QTest::newRow("customer receipt") << "skd" << "SKD_ZB" << "SKD_MX" << true;
        QTest::newRow("supplier payment") << "fkd" << "FKD_ZB" << "FKD_MX" << true;
        // Points, not money: the points total, no amount in words.
        QTest::newRow("points exchange") << "djf" << "DJF_ZB" << "DJF_MX" << false;
    }
    void everyBillPrintsItsNumberAndAmount()
    {
        QFETCH(QString, key);
        QFETCH(QString, headerTable);
        QFETCH(QString, linesTable);
        QFETCH(bool, money);
        TestEnv env;
        QVERIFY(env.ok());
        m_sink->pdfFolder = env.home();
        // Rows as the windows read them: texts, the day, and 123.45 in every amount.
        auto fromTable = [](const QString &table, int rows) {
            return schemaRows(table, rows, [](const schema::Column &c, int row) -> QVariant {
                // Any column named ID, in any case, carries the bill number, which must appear in
                // the PDF.
                if (c.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                    return QStringLiteral("BILL202612140001");
                // Every Money and Int column holds 123.45, so the two lines add up to 246.9 and
                // the header amount is 123.45.
                if (c.type == schema::ColType::Money || c.type == schema::ColType::Int)
                    return 123.45;
                if (c.type == schema::ColType::Date || c.type == schema::ColType::DateTime)
                    return QDate(2026, 12, 14);
                return QStringLiteral("货品%1").arg(row + 1);
            });
        };
        ReportData data;
        data.add(QStringLiteral("header"), fromTable(headerTable, 1));
        data.add(QStringLiteral("lines"), fromTable(linesTable, 2));
        // yl is not set in this test, so the bill goes to preview and previewed[0] holds it.
        QVERIFY(PrintSteps::printBill(key, data));
        QCOMPARE(m_sink->previewed.size(), 1);
        const ReportDocument &doc = m_sink->previewed[0];
        QVERIFY2(doc.warnings.isEmpty(), qPrintable(doc.warnings.join(QLatin1Char('\n'))));
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = pdfText(m_sink->lastPdf());
        QStringList expected{doc.title, QStringLiteral("BILL202612140001"),
                             QStringLiteral("我的超市"), QStringLiteral("2026-12-14"),
                             QStringLiteral("123.45"), QStringLiteral("246.9")};
        // Only money bills expect 123.45 written in capital numerals. The points bill must have no
        // amount in words at all.
        if (money)
            expected << QStringLiteral("金额大写：壹佰贰拾叁元肆角伍分");
        else
            QVERIFY(!text.contains(QStringLiteral("金额大写")));
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n") + text));
    }

    void longBillBreaksPagesWithHeaders()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // 90 lines at 7.0 each are enough for at least three pages and a total of 630.00.
        QVERIFY(PrintSteps::printBill(QStringLiteral("xsd"), salesBill(90)));
        const ReportDocument &doc = m_sink->previewed.value(0);
        QVERIFY(doc.pageCount() >= 3);
        int lines = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            // Each page repeats the column header Head3 and the bill number, and carries "第p页 共n页"
            // with n equal to the final page count.
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("Head3"))[0].text, QStringLiteral("商品名称"));
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("BillNo")).size(), 1);
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("PageNo"))[0].text,
                     QStringLiteral("第%1页 共%2页").arg(p + 1).arg(doc.pageCount()));
            // Summing Cell3 over all pages must give exactly 90, so no line is lost or printed
            // twice at a page break.
            lines += int(doc.itemsNamed(p, QStringLiteral("Cell3")).size());
        }
        QCOMPARE(lines, 90);
        QCOMPARE(doc.itemsNamed(doc.pageCount() - 1, QStringLiteral("Total8"))[0].text,
                 QStringLiteral("630.00"));
    }

    void directPrintWhenYlIsT()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // yl is set under the xsd section, yet the rkd bill below prints directly, so that setting
        // is what this printBill path reads.
        env.setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("T"));
        ReportData bill = salesBill();
        bill.variables = {};   // DXJE then comes from the header's ZJE
        QVERIFY(PrintSteps::printBill(QStringLiteral("rkd"), bill));
        QCOMPARE(m_sink->printed.size(), 1);
        // DXJE is missing, so the words are made from ZJE (21.0) and must equal AmountInWords for
        // the same value.
        QCOMPARE(m_sink->printed[0].itemsNamed(0, QStringLiteral("AmountInWords"))[0].text,
                 QStringLiteral("金额大写：") + AmountInWords(QVariant(21.0)));
        QVERIFY(AmountInWords(QVariant(21.0)).startsWith(QStringLiteral("贰拾壹")));
        QVERIFY(m_sink->previewed.isEmpty());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("打印成功"));

        // No printer: said so, and no success claimed.
        m_sink->failDirect = true;
        env.prompt().messages.clear();
        QVERIFY(!PrintSteps::printBill(QStringLiteral("rkd"), salesBill()));
        QVERIFY(env.prompt().saw(QStringLiteral("没有默认打印机")));
        QVERIFY(!env.prompt().saw(QStringLiteral("打印成功")));

        // The top-up previews whatever yl says.
        m_sink->failDirect = false;
        // yl is still "T", but printPreview for czd previews. This list was empty before, so its
        // size is 1.
        QVERIFY(PrintSteps::printPreview(QStringLiteral("czd"), salesBill()));
        QCOMPARE(m_sink->previewed.size(), 1);
    }

    // A bill whose template has an error still prints: the faulty place shows "#错误" (never a
    // made-up figure) and the problem is told after a direct print, or kept with the preview.
    void billWithTemplateErrorPrintsAndListsIt()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // The default xsd template is written first if it is missing, then loaded, so the edit
        // below works on the real file.
        const QString file = PrintFormats::defaultFileName(QStringLiteral("xsd"));
        QString error;
        QVERIFY(PrintFormats::ensureDefaultTemplate(QStringLiteral("xsd"), file, &error));
        ReportTemplate t;
        QVERIFY(t.load(PrintFormats::templatePath(file), &error));
        Band *summary = t.findBand(BandType::Summary);
        QVERIFY(summary);
        ReportObject bad;
        // The new summary object uses lines.CBJ, a field that salesBill does not provide, so its
        // expression cannot be evaluated.
        bad.name = QStringLiteral("Profit");
        bad.text = QStringLiteral("毛利：[SUM(lines.JE)-SUM(lines.CBJ)]");
        bad.geometry = QRectF(0, 0, 60, 6);
        summary->objects << bad;
        // The changed template is saved back, and printBill then reads it from disk.
        QVERIFY(t.save(PrintFormats::templatePath(file), &error));

        env.setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("T"));
        QVERIFY(PrintSteps::printBill(QStringLiteral("xsd"), salesBill()));
        QCOMPARE(m_sink->printed.size(), 1);
        const ReportDocument &doc = m_sink->printed.first();
        const QList<PageItem> profit = doc.itemsNamed(doc.pageCount() - 1, QStringLiteral("Profit"));
        QCOMPARE(profit.size(), 1);
        // Only the bracketed expression is replaced with "#错误". The literal "毛利：" in front of it
        // still prints.
        QCOMPARE(profit.first().text, QStringLiteral("毛利：#错误"));
        QVERIFY(doc.allText().contains(QStringLiteral("202612140000100001")));   // the rest prints
        // After a direct print, the prompt names the object, its expression and the field missing
        // from the lines data set.
        QVERIFY2(env.prompt().saw(QStringLiteral("Profit：[SUM(lines.JE)-SUM(lines.CBJ)] 数据集 lines 没有字段“CBJ”")),
                 qPrintable(env.prompt().messages.value(0).text));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("打印成功"));

        // In preview the same problem is kept as one entry in the document's warnings, and no
        // message is needed.
        env.setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("F"));
        QVERIFY(PrintSteps::printBill(QStringLiteral("xsd"), salesBill()));
        QCOMPARE(m_sink->previewed.size(), 1);
        QCOMPARE(m_sink->previewed.first().warnings.size(), 1);
    }

    // Top-up, income and expense bills print their one row, always previewed, with the
    // amount in capital numerals and a signature line, read back from the PDF.
    void singleRowBillsPrintAmountInWords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("top-up") << "czd"
            << QStringList{"ID", "RQ", "KHBM", "KH", "JE", "ZS", "ZJE", "ZSJF", "CKMC", "BZ"}
            << QVariantList{"CZD202612140001", QDate(2026, 12, 14), "0001", "李四", 100.0, 5.5,
                            105.5, 10.0, "一号仓库", ""}
            << QStringList{"充值单", "CZD202612140001", "李四", "105.50", "金额大写",
                           "壹佰零伍元伍角", "签字"};
        QTest::newRow("income") << "srd"
            << QStringList{"ID", "RQ", "XM", "JE", "BZ"}
            << QVariantList{"SRD202612140001", QDate(2026, 12, 14), "废品回收", 35.2, "纸箱"}
            << QStringList{"SRD202612140001", "废品回收", "35.20", "叁拾伍元贰角", "签字"};
        QTest::newRow("expense") << "zcd"
            << QStringList{"ID", "RQ", "XM", "JE", "BZ"}
            << QVariantList{"ZCD202612140001", QDate(2026, 12, 14), "电费", 1200.0, ""}
            << QStringList{"ZCD202612140001", "电费", "1200.00", "壹仟贰佰元整", "签字"};
    }
    void singleRowBillsPrintAmountInWords()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, fields);
        QFETCH(QVariantList, values);
        QFETCH(QStringList, expected);
        TestEnv env;
        QVERIFY(env.ok());
        // yl "T" is set to show that these single-row bills preview even when direct printing is
        // chosen.
        env.setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("T"));
        m_sink->pdfFolder = env.home();
        // Only a header data set is given. The amount in words comes from JE/ZJE, for example
        // 105.5 → "105.50" and "壹佰零伍元伍角".
        auto header = std::make_shared<MemoryDataSet>(fields);
        header->addRow(values);
        ReportData data;
        data.add(QStringLiteral("header"), header);
        QVERIFY(PrintSteps::printPreview(key, data));
        QCOMPARE(m_sink->previewed.size(), 1);   // previewed although yl is "T"
        QVERIFY(m_sink->printed.isEmpty());
        const ReportDocument &doc = m_sink->previewed[0];
        QVERIFY2(doc.warnings.isEmpty(), qPrintable(doc.warnings.join(QLatin1Char('\n'))));
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const QString text = pdfText(m_sink->lastPdf());
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n") + text));
    }

    void extraCopiesOfTheSalesBill()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // No dyld1 or dyld2 setting is made, so printExtraCopies succeeds without producing any
        // output.
        QVERIFY(PrintSteps::printExtraCopies(salesBill()));   // none asked for
        QVERIFY(m_sink->previewed.isEmpty() && m_sink->printed.isEmpty());

        // Each extra copy is switched on by dyldN = "T" and takes its template file from dyldN_DZ.
        env.setIni(QStringLiteral("xsd"), QStringLiteral("dyld1"), QStringLiteral("T"));
        env.setIni(QStringLiteral("xsd"), QStringLiteral("dyld1_DZ"), QStringLiteral("销售单存根.frf"));
        env.setIni(QStringLiteral("xsd"), QStringLiteral("dyld2"), QStringLiteral("T"));
        env.setIni(QStringLiteral("xsd"), QStringLiteral("dyld2_DZ"), QStringLiteral("送货单.frf"));
        env.setIni(QStringLiteral("xsd"), QStringLiteral("yl"), QStringLiteral("T"));
        QVERIFY(PrintSteps::printExtraCopies(salesBill()));
        // Both copies print directly because yl is "T".
        QCOMPARE(m_sink->printed.size(), 2);   // at once, yl is "T"
        // The stub template did not exist before, and printing it created the file.
        QVERIFY(QFile::exists(PrintFormats::templatePath(QStringLiteral("销售单存根.frf"))));
        QCOMPARE(m_sink->printed[0].itemsNamed(0, QStringLiteral("AmountInWords"))[0].text,
                 QStringLiteral("金额大写：贰拾壹元整"));

        // A broken second copy is reported; the first still prints.
        QFile broken(PrintFormats::templatePath(QStringLiteral("送货单.frf")));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This content has the template's root element but an unknown band type, so the file
        // cannot be read as a template.
        broken.write("<brelno-report version=\"1\"><band type=\"nope\"/></brelno-report>");
        broken.close();
        // The run fails as a whole. The count of 3 is the 2 earlier copies plus the first copy,
        // printed again before the broken second one.
        QVERIFY(!PrintSteps::printExtraCopies(salesBill()));
        QCOMPARE(m_sink->printed.size(), 3);
        QVERIFY(env.prompt().saw(QStringLiteral("无法读取")));
    }

    void missingTemplates()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // The key's own default file is written again when it has gone.
        const QString path = PrintFormats::templatePath(QStringLiteral("销售出库单打印格式.frf"));
        // The first print creates the default file. After it is removed, the next print writes it
        // again, and both prints are previewed.
        QVERIFY(PrintSteps::printBill(QStringLiteral("xsd"), salesBill()));
        QVERIFY(QFile::remove(path));
        QVERIFY(PrintSteps::printBill(QStringLiteral("xsd"), salesBill()));
        QVERIFY(QFile::exists(path));
        QCOMPARE(m_sink->previewed.size(), 2);

        // A chosen file that is not in PrintFormat is reported; nothing claims success.
        QVERIFY(Db::exec(QStringLiteral("update gg_dj set DZ = ? where DM = ?"),
                         {QStringLiteral("我的销售单.frf"), QStringLiteral("xsd")}));
        env.prompt().messages.clear();
        QVERIFY(!PrintSteps::printBill(QStringLiteral("xsd"), salesBill()));
        QVERIFY(env.prompt().saw(QStringLiteral("打印格式文件不存在")));
        QVERIFY(!env.prompt().saw(QStringLiteral("打印成功")));
        QCOMPARE(m_sink->previewed.size(), 2);

        // A file that is not a template of ours (an old binary one) is reported too.
        QFile old(PrintFormats::templatePath(QStringLiteral("我的销售单.frf")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The bytes written here are not a template this code can load, so the print reports that
        // the file cannot be read.
        old.write("FRF\x02\x00binary");
        old.close();
        env.prompt().messages.clear();
        QVERIFY(!PrintSteps::printBill(QStringLiteral("xsd"), salesBill()));
        QVERIFY(env.prompt().saw(QStringLiteral("无法读取")));

        // No row at all.
        env.prompt().messages.clear();
        // "zzz" has no gg_dj row at all, which gives the same message as an unknown key in
        // keysIgnoreCase.
        QVERIFY(!PrintSteps::printBill(QStringLiteral("zzz"), salesBill()));
        QVERIFY(env.prompt().saw(QStringLiteral("没有设置打印格式")));
    }

    void reportsFallBackToThePlainTable()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // The second list gives the column labels that a printed table can show in place of the
        // field names.
        auto list = std::make_shared<MemoryDataSet>(QStringList{"ID", "JE"},
                                                    QStringList{"单号", "金额"});
        list->addRow({QStringLiteral("A1"), 12.5});
        // With the key's template: the caption as title, every column of the list.
        QVERIFY(PrintSteps::printReport(QStringLiteral("bb_xsd"), QStringLiteral("销售出库单查询"), list));
        const ReportDocument &doc = m_sink->previewed.value(0);
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("ReportTitle"))[0].text,
                 QStringLiteral("销售出库单查询"));
        // The preview is headed with the list's name, not the template's.
        QCOMPARE(doc.title, QStringLiteral("销售出库单查询"));
        QCOMPARE(ReportPreview(doc).windowTitle(), QStringLiteral("打印预览 - 销售出库单查询"));
        QVERIFY(doc.texts(0).contains(QStringLiteral("单号")));
        QVERIFY(doc.texts(0).contains(QStringLiteral("12.5")));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("打印成功"));

        // Without a row: the plain table.
        QVERIFY(Db::exec(QStringLiteral("delete from gg_dj where DM = ?"), {QStringLiteral("bb_xsd")}));
        QVERIFY(PrintSteps::printReport(QStringLiteral("bb_xsd"), QStringLiteral("销售出库单查询"), list));
        const ReportDocument &plain = m_sink->previewed.value(1);
        QCOMPARE(plain.itemsNamed(0, QStringLiteral("Title"))[0].text, QStringLiteral("销售出库单查询"));
        QCOMPARE(plain.itemsNamed(0, QStringLiteral("PageFooter"))[0].text, QStringLiteral("第1页"));
        QVERIFY(plain.layout->page.landscape);
    }

    void plainTableLayout()
    {
        auto list = std::make_shared<MemoryDataSet>(QStringList{"BM", "MC", "SL"},
                                                    QStringList{"编码", "名称", "数量"});
        // 120 rows at this size need at least two A4 portrait pages (210 × 297 mm).
        for (int i = 0; i < 120; ++i)
            list->addRow({QString::number(i), QStringLiteral("商品%1").arg(i), i});
        // The second and third texts become the page header ("总仓库", right-aligned) and the start
        // of the footer ("合计    第2页" on page 2).
        PrintDataSetTable(QStringLiteral("库存"), QStringLiteral("总仓库"), QStringLiteral("合计"),
                          list, 9, false, 0, 2);
        const ReportDocument &doc = m_sink->previewed.value(0);
        QVERIFY(doc.pageCount() >= 2);
        QCOMPARE(doc.paperSize(), QSizeF(210, 297));
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Title")).size(), 1);
        // The title prints on the first page only, while ColumnHeader2 repeats with a full frame
        // on every page.
        QCOMPARE(doc.itemsNamed(1, QStringLiteral("Title")).size(), 0);   // title once
        QCOMPARE(doc.itemsNamed(1, QStringLiteral("PageFooter"))[0].text,
                 QStringLiteral("合计    第2页"));
        QVERIFY(doc.itemsNamed(0, QStringLiteral("PageHeader"))[0].style->alignment & Qt::AlignRight);
        for (int p = 0; p < doc.pageCount(); ++p) {
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("ColumnHeader2"))[0].text, QStringLiteral("名称"));
            QCOMPARE(doc.itemsNamed(p, QStringLiteral("ColumnHeader2"))[0].style->frame, int(FrameAll));
        }
        // Numbers stand right, text left.
        QVERIFY(doc.itemsNamed(0, QStringLiteral("Cell3"))[0].style->alignment & Qt::AlignRight);
        QVERIFY(doc.itemsNamed(0, QStringLiteral("Cell2"))[0].style->alignment & Qt::AlignLeft);

        // Portrait asked, but the columns are far wider than the page: the paper turns.
        QStringList names;
        // Fourteen columns of long text are far wider than portrait A4, so the paper turns to 297
        // × 210.
        for (int c = 0; c < 14; ++c)
            names << QStringLiteral("C%1").arg(c);
        auto wide = std::make_shared<MemoryDataSet>(names);
        QVariantList row;
        for (int c = 0; c < 14; ++c)
            row << QStringLiteral("较长的一段文字%1").arg(c);
        wide->addRow(row);
        PrintDataSetTable(QStringLiteral("宽表"), QString(), QString(), wide, 9, false, 0, 0);
        QCOMPARE(m_sink->previewed.last().paperSize(), QSizeF(297, 210));
        // Removing the wide table's document leaves only the first one, so the empty table's
        // document lands at index 1.
        m_sink->previewed.removeLast();

        // An empty list prints title and column headers only.
        PrintDataSetTable(QStringLiteral("空"), QString(), QString(),
                          std::make_shared<MemoryDataSet>(QStringList{"BM"}), 9, true, 0, 0);
        const ReportDocument &empty = m_sink->previewed.value(1);
        // An empty list yields exactly three texts: the title, the one column header and the page
        // footer.
        QCOMPARE(empty.texts(0), (QStringList{QStringLiteral("空"), QStringLiteral("BM"),
                                              QStringLiteral("第1页")}));
    }

    // A report list printed as a plain table: the columns the grid shows, with its titles and
    // formats, in its order; numbers keep their value, so they stand right and add up.
    void plainTableFromGridAndModel()
    {
        TestEnv env;
        QVERIFY(env.ok());
        ResultTable table;
        table.addField(QStringLiteral("SPBM"), FieldType::String, 20, QStringLiteral("编码"));
        table.addField(QStringLiteral("SPMC"), FieldType::String, 50, QStringLiteral("名称"));
        table.addField(QStringLiteral("JJ"), FieldType::Float, 0, QStringLiteral("进价"));
        table.addField(QStringLiteral("SL"), FieldType::Float, 0, QStringLiteral("数量"));
        table.addField(QStringLiteral("JE"), FieldType::Float, 0, QStringLiteral("金额"));
        table.setDisplayFormat(QStringLiteral("SL"), QStringLiteral("0.000"));
        table.appendRows({{QStringLiteral("000123"), QStringLiteral("苹果"), 1.2, 2.0, 12.5},
                          {QStringLiteral("000456"), QStringLiteral("香蕉"), 0.8, 1.5, 3.0},
                          {QStringLiteral("000789"), QStringLiteral("梨"), 1.0, 0.5, 1.005}});

        DataGrid grid;
        grid.setDataSet(&table);
        // JJ is hidden in the grid, and JE gets a new title and the format "#0.00". The printed
        // table must follow all three changes.
        grid.setColumnVisible(QStringLiteral("JJ"), false);
        grid.setColumnTitle(QStringLiteral("JE"), QStringLiteral("销售金额"));
        grid.setColumnFormat(QStringLiteral("JE"), QStringLiteral("#0.00"));
        // Sorting column 0 in descending order puts 000789 first, and the print must keep the
        // grid's order and not the model's.
        grid.dataSet()->sort(0, Qt::DescendingOrder);
        PrintDataSetTable(QStringLiteral("销售"), QString(), QString(), &grid, 9, true, 0, 0);
        const ReportDocument &doc = m_sink->previewed.value(0);
        QStringList heads;
        for (int c = 1; !doc.itemsNamed(0, QStringLiteral("ColumnHeader%1").arg(c)).isEmpty(); ++c)
            heads << doc.itemsNamed(0, QStringLiteral("ColumnHeader%1").arg(c))[0].text;
        QCOMPARE(heads, (QStringList{"编码", "名称", "数量", "销售金额"}));
        const auto codes = doc.itemsNamed(0, QStringLiteral("Cell1"));
        QCOMPARE(codes.size(), 3);
        // Codes such as "000789" stay text, keeping their leading zeros and aligning left.
        QCOMPARE(codes[0].text, QStringLiteral("000789"));   // the grid's order, codes as text
        QVERIFY(codes[0].style->alignment & Qt::AlignLeft);
        const auto amounts = doc.itemsNamed(0, QStringLiteral("Cell4"));
        // The "#0.00" format turns 1.005 into "1.01" and 12.5 into "12.50". These are
        // right-aligned because the values stay numbers.
        QCOMPARE(amounts[0].text, QStringLiteral("1.01"));
        QCOMPARE(amounts[2].text, QStringLiteral("12.50"));
        QVERIFY(amounts[0].style->alignment & Qt::AlignRight);
        // Row 1 (000456) has SL 1.5, which prints as "1.500" because of the model's display format
        // "0.000".
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Cell3"))[1].text, QStringLiteral("1.500"));

        // The model alone: its visible fields by name, numbers in the format it shows them.
        table.setFieldVisible(QStringLiteral("JJ"), false);
        const auto rows = MemoryDataSet::fromModel(&table);
        QCOMPARE(rows->columnCount(), 4);
        QCOMPARE(rows->columnName(2), QStringLiteral("SL"));
        QCOMPARE(rows->columnLabel(2), QStringLiteral("数量"));
        // The value stays the number 2.0, not the formatted text "2.000", so it can still be added
        // up.
        QCOMPARE(rows->value(0, QStringLiteral("SL")), QVariant(2.0));
        QCOMPARE(rows->columnFormat(2), QStringLiteral("0.000"));
        // JE's "#0.00" belonged to the grid only, so the model has no format for it and 1.005
        // prints as "1.005".
        QCOMPARE(rows->columnFormat(3), QString());   // shown as it is
        QCOMPARE(report::formatValue(rows->value(2, QStringLiteral("JE")), rows->columnFormat(3)),
                 QStringLiteral("1.005"));
    }

    // A model that fetches on demand (a query of 600 rows, read 256 at a time) prints every
    // row, read from the model itself; the table's preview can lay it out again on other paper.
    void plainTableReadsTheModelItself()
    {
        TestEnv env;
        QVERIFY(env.ok());
        QSqlQueryModel model;
        // The recursive query returns 600 rows numbered 1 to 600, with MC running from "x1" to
        // "x600".
        model.setQuery(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 "
                                      "from n where i < 600) select i as XH, 'x' || i as MC from n"),
                       Db::main());
        QVERIFY2(!model.lastError().isValid(), qPrintable(model.lastError().text()));
        // canFetchMore is true, so the model has not loaded every row yet. fromModel must fetch
        // the rest itself.
        QVERIFY(model.canFetchMore());   // not all there yet
        const auto rows = ModelDataSet::fromModel(&model);
        QCOMPARE(rows->rowCount(), 600);
        QCOMPARE(rows->value(599, QStringLiteral("MC")).toString(), QStringLiteral("x600"));
        PrintDataSetTable(QStringLiteral("序号"), QString(), QString(), &model, 9, false, 0, 0);
        QCOMPARE(m_sink->previewed.size(), 1);
        const ReportDocument &doc = m_sink->previewed.first();
        const QString text = doc.allText();
        QVERIFY(text.contains(QStringLiteral("x600")));
        // The preview's document keeps a relayout function. On A5 (148 × 210 mm) it needs more
        // pages and still holds the last row.
        QVERIFY(doc.relayout);
        PageSetup a5;
        a5.sizeId = QPageSize::A5;
        const ReportDocument smaller = doc.relayout(a5);
        QCOMPARE(smaller.paperSize(), QSizeF(148, 210));
        QVERIFY(smaller.pageCount() > doc.pageCount());
        QVERIFY(smaller.allText().contains(QStringLiteral("x600")));
    }

    void labelsPrintScannableBarcodes()
    {
        TestEnv env;
        QVERIFY(env.ok());
        auto copies = std::make_shared<MemoryDataSet>(
            QStringList{"SPBM", "SPMC", "TXH", "SL", "LSJ", "SJ1", "TXM"});
        // Two copies of one goods and one copy of another give three labels, each with its own
        // Barcode item.
        for (int i = 0; i < 2; ++i)
            copies->addRow({"0001", "可口可乐", "500ml", 1, 3.0, 2.8, "6901234567892"});
        copies->addRow({"0002", "散装花生", "", 1, 12.0, 11.0, "2000123"});
        ReportData data;
        data.add(QStringLiteral("labels"), copies);
        // The message and caption given here replace the defaults. The prompt's last message
        // carries the given caption.
        QVERIFY(PrintSteps::printPreview(QStringLiteral("TXM"), data, nullptr,
                                         QStringLiteral("打印完成！"), QStringLiteral("提示：")));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
        const ReportDocument &doc = m_sink->previewed.value(0);
        const auto codes = doc.itemsNamed(0, QStringLiteral("Barcode"));
        QCOMPARE(codes.size(), 3);
        QVERIFY(codes[0].barcode && codes[0].barcode->valid);
        // The shop's own 7-digit code keeps its text, and the zbarimg check below reads it as Code
        // 128.
        QCOMPARE(codes[2].text, QStringLiteral("2000123"));

        const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        if (zbar.isEmpty())
            QSKIP("zbarimg (zbar-tools) is not installed");
        const QString png = QDir(env.home()).filePath(QStringLiteral("labels.png"));
        // Page 0 is rendered at 300 dpi into a PNG, and zbarimg must decode every barcode on it.
        QVERIFY(renderPage(doc, 0, 300).save(png));
        QProcess p;
        p.start(zbar, {QStringLiteral("--quiet"), png});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // A valid EAN-13 prints as EAN-13, the shop's own codes as Code 128.
        QVERIFY2(out.contains(QStringLiteral("EAN-13:6901234567892")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("CODE-128:2000123")), qPrintable(out));
    }

    void dataSetsFromQueriesAndModels()
    {
        TestEnv env;
        QVERIFY(env.ok());
        QString error;
        // The query is run with a bound value. The returned column can then be found as "mc" even
        // though the query names it MC.
        auto rows = MemoryDataSet::fromSql(
            QStringLiteral("select DM, MC from gg_dj where lower(DM) = lower(?)"), {QStringLiteral("czd")}, &error);
        QVERIFY2(rows, qPrintable(error));
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(rows->value(0, QStringLiteral("mc")).toString(), QStringLiteral("充值单打印格式"));
        // A query naming an unknown column returns null and fills the error text.
        QVERIFY(!MemoryDataSet::fromSql(QStringLiteral("select nope from gg_dj"), {}, &error));
        QVERIFY(!error.isEmpty());

        // A grid's model: captions from the header, field names from its UserRole.
        QStandardItemModel model(2, 3);
        model.setHorizontalHeaderLabels({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("隐藏")});
        // Column 0 gets its field name from UserRole. Column 1 has none, so its header text "名称"
        // becomes the name.
        model.setHeaderData(0, Qt::Horizontal, QStringLiteral("BM"), Qt::UserRole);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("001")));
        model.setItem(1, 1, new QStandardItem(QStringLiteral("苹果")));
        // Only columns 0 and 1 are taken, and both rows count even though each row has just one
        // item set.
        auto shown = MemoryDataSet::fromModel(&model, {0, 1});
        QCOMPARE(shown->columnCount(), 2);
        QCOMPARE(shown->columnName(0), QStringLiteral("BM"));
        QCOMPARE(shown->columnLabel(0), QStringLiteral("编码"));
        QCOMPARE(shown->columnName(1), QStringLiteral("名称"));
        QCOMPARE(shown->value(1, QStringLiteral("名称")).toString(), QStringLiteral("苹果"));
        QCOMPARE(shown->rowCount(), 2);
    }

    void labelCopiesRepeatRows()
    {
        MemoryDataSet list(QStringList{"SPBM", "SL"});
        list.addRow({"A", 3});
        list.addRow({"B", 0});
        list.addRow({"C", -2});
        list.addRow({"D", 1});
        // Each row is repeated by its count: A 3 times, B (0) and C (−2) not at all, and D once,
        // giving 4 rows with the same 2 columns.
        const auto copies = PrintSteps::labelCopies(list);
        QCOMPARE(copies->rowCount(), 4);
        QCOMPARE(copies->value(2, 0).toString(), QStringLiteral("A"));
        QCOMPARE(copies->value(3, 0).toString(), QStringLiteral("D"));
        QCOMPARE(copies->columnCount(), 2);
    }

    // A typo in a count (1e10, 30,000,000, "inf") must neither wrap round to no labels nor
    // build millions of rows: the labels stop at the limit and the user is told.
    void labelCopiesAreCapped_data()
    {
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<int>("labels");
        QTest::addColumn<bool>("told");
        QTest::newRow("1e10") << QVariant(1e10) << PrintSteps::maxLabelCopies << true;
        QTest::newRow("30,000,000") << QVariant(30000000) << PrintSteps::maxLabelCopies << true;
        QTest::newRow("text inf") << QVariant(QStringLiteral("inf")) << PrintSteps::maxLabelCopies << true;
        // NaN gives no labels and no warning, while text "inf" counts as infinite and is capped.
        QTest::newRow("nan") << QVariant(std::nan("")) << 0 << false;
        // 2.7 is truncated to 2 labels and not rounded to 3.
        QTest::newRow("fraction") << QVariant(2.7) << 2 << false;
        // A count exactly at the limit is allowed without a warning. Only counts above the limit
        // are capped and reported.
        QTest::newRow("exactly the limit") << QVariant(PrintSteps::maxLabelCopies)
                                           << PrintSteps::maxLabelCopies << false;
    }
    void labelCopiesAreCapped()
    {
        QFETCH(QVariant, count);
        QFETCH(int, labels);
        QFETCH(bool, told);
        MemoryDataSet list(QStringList{"SPBM", "SL"});
        list.addRow({"A", count});
        QString warning;
        const auto copies = PrintSteps::labelCopies(list, QStringLiteral("SL"), &warning);
        QCOMPARE(copies->rowCount(), labels);
        QCOMPARE(!warning.isEmpty(), told);
        // The warning must state the limit as a number, so the user learns how many labels were
        // printed.
        if (told)
            QVERIFY2(warning.contains(QString::number(PrintSteps::maxLabelCopies)), qPrintable(warning));
    }

    // Report lists print their rows with the report's own variables, asked through the
    // callback: the period of the in-out-stock summary, the balances of the cash journal.
    void reportListsTakeTheirVariables_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("variables");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("in-out-stock summary") << "bb_jxchz"
            << QVariantMap{{"RQ1", QDate(2026, 12, 1)}, {"RQ2", QDate(2026, 12, 14)}}
            << QStringList{"2026-12-01", "2026-12-14"};
        QTest::newRow("cash journal") << "bb_lsz"
            << QVariantMap{{"CSRQ", "2026-12-01"}, {"CXRQ", "2026-12-14"}, {"SR", 1500.5},
                           {"ZC", 300.0}, {"YE", 1200.5}, {"CSSR", 0.0}, {"CSZC", 0.0},
                           {"CSYE", 100.0}, {"CXSR", 1500.5}, {"CXZC", 300.0}, {"CXYE", 1300.5}}
            << QStringList{"2026-12-01", "2026-12-14", "1500.50", "300.00", "1300.50"};
    }
    void reportListsTakeTheirVariables()
    {
        QFETCH(QString, key);
        QFETCH(QVariantMap, variables);
        QFETCH(QStringList, expected);
        TestEnv env;
        QVERIFY(env.ok());
        auto list = std::make_shared<MemoryDataSet>(QStringList{"SPBM", "SPMC", "JE"},
                                                    QStringList{"编码", "名称", "金额"});
        list->addRow({QStringLiteral("0001"), QStringLiteral("可口可乐"), 36.0});
        QStringList asked;
        // The callback records each name it is asked for and answers from the data row's map,
        // returning an invalid value for unknown names.
        QVERIFY(PrintSteps::printReport(key, QStringLiteral("本月报表"), list,
                                        [&](const QString &name) -> QVariant {
                                            asked << name;
                                            return variables.value(name);
                                        }));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("打印成功"));
        const ReportDocument &doc = m_sink->previewed.value(0);
        QVERIFY2(doc.warnings.isEmpty(), qPrintable(doc.warnings.join(QLatin1Char('\n'))));
        // Every variable the map offers must have been asked for, so the template reads them
        // through this callback.
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            QVERIFY2(asked.contains(it.key()), qPrintable(it.key()));
        const QString text = doc.allText();
        // Besides the variables, the caption, the list's goods name and the company name from the
        // company data set must print.
        expected << QStringLiteral("本月报表") << QStringLiteral("可口可乐") << QStringLiteral("我的超市");
        for (const QString &e : expected)
            QVERIFY2(text.contains(e), qPrintable(e + QStringLiteral("\n") + text));
    }

    void cashReportTakesItsVariables()
    {
        TestEnv env;
        QVERIFY(env.ok());
        QStringList asked;
        ReportData data;
        data.variables = [&asked](const QString &name) -> QVariant {
            asked << name;
            if (name == QLatin1String("XSJE"))
                return QStringLiteral("80.00");
            if (name == QLatin1String("kdrq1") || name == QLatin1String("kdrq2"))
                return double(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 14)));
            // Any other name ending in JE gets "0.00", so all nine amount fields have values.
            if (name.endsWith(QLatin1String("JE")))
                return QStringLiteral("0.00");
            return {};
        };
        QVERIFY(PrintSteps::printFile(PrintFormats::cashReportFileName(), PrintFormats::cashReportKey(),
                                      data, PrintSteps::Output::Preview));
        const ReportDocument &doc = m_sink->previewed.value(0);
        QVERIFY2(doc.warnings.isEmpty(), qPrintable(doc.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Val_XSJE"))[0].text, QStringLiteral("80.00"));
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Period"))[0].text,
                 QStringLiteral("收款日期：2026-12-14 至 2026-12-14"));
        for (const char *v : {"RKJE", "THJE", "XSJE", "XTJE", "SKJE", "FKJE", "QTSJE", "QTFJE", "TZJE"})
            QVERIFY2(asked.contains(QLatin1String(v)), v);
        // The cash report file exists after printing, so printFile wrote its default template.
        QVERIFY(QFile::exists(PrintFormats::templatePath(QStringLiteral("现金报表打印格式.frf"))));
    }

    void printFormatWindowEditsTheRow_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void printFormatWindowEditsTheRow()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY(env.ok());
        PrintFormatWindow w;
        // setKey("CZD") limits the window to that one gg_dj row. DM is hidden and the DZ column is
        // headed "位置".
        w.setKey(QStringLiteral("CZD"));
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("GG_DJ"));
        QCOMPARE(w.windowTitle(), QStringLiteral("打印格式设置"));
        QTableView *grid = w.findChild<QTableView *>(QStringLiteral("DBGrid1"));
        QVERIFY(grid);
        QCOMPARE(w.model()->rowCount(), 1);
        QVERIFY(grid->isColumnHidden(PrintFormatWindow::ColDM));
        QCOMPARE(w.model()->headerData(PrintFormatWindow::ColDZ, Qt::Horizontal).toString(), QStringLiteral("位置"));

        // The ellipsis button: a file from another folder, only its name is kept.
        env.prompt().files << QStringLiteral("/somewhere/else/新充值单.frf");
        const QRect cell = grid->visualRect(w.model()->index(0, PrintFormatWindow::ColDZ));
        // The click lands 5 pixels inside the right edge of the DZ cell, where the ellipsis button
        // sits.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint(cell.right() - 5, cell.center().y()));
        QCOMPARE(w.model()->item(0, PrintFormatWindow::ColDZ)->text(), QStringLiteral("新充值单.frf"));
        QVERIFY(w.isModified());

        // BitBtn1 saves, stores DZ in the database, reports success and clears the modified flag.
        w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
        QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！"));
        QCOMPARE(Db::scalar(QStringLiteral("select DZ from gg_dj where DM = ?"), {QStringLiteral("CZD")})
                     .toString(),
                 QStringLiteral("新充值单.frf"));
        QVERIFY(!w.isModified());

        // Closing with changes asks; Cancel keeps the window, No drops the edit.
        w.model()->item(0, PrintFormatWindow::ColMC)->setText(QStringLiteral("改过的名称"));
        // Answers are queued before the click. Cancel keeps the window open, and No closes it and
        // leaves the stored MC unchanged.
        env.prompt().answers << Prompt::Answer::Cancel;
        w.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
        QVERIFY(w.isVisible());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("当前还没有保存，是否现在保存？"));
        env.prompt().answers << Prompt::Answer::No;
        w.findChild<QPushButton *>(QStringLiteral("BitBtn3"))->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(Db::scalar(QStringLiteral("select MC from gg_dj where DM = ?"), {QStringLiteral("CZD")})
                     .toString(),
                 QStringLiteral("充值单打印格式"));

        // A name too long for the column (the server checks it): rolled back, said so.
        if (backend == TestEnv::Postgres) {
            w.show();
            w.model()->item(0, PrintFormatWindow::ColMC)->setText(QString(60, QLatin1Char('x')));
            w.model()->item(0, PrintFormatWindow::ColDZ)->setText(QStringLiteral("别的.frf"));
            w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
            QCOMPARE(env.prompt().lastText(), QStringLiteral("保存失败！"));
            QVERIFY(w.isModified());
            QCOMPARE(Db::scalar(QStringLiteral("select DZ from gg_dj where DM = ?"), {QStringLiteral("CZD")})
                         .toString(),
                     QStringLiteral("新充值单.frf"));
            // The queued No lets close() discard the failed edit, so the Escape part below starts
            // from a closed window.
            env.prompt().answers << Prompt::Answer::No;
            w.close();
        }

        // Esc closes the same way: it asks first.
        w.show();
        w.model()->item(0, PrintFormatWindow::ColMC)->setText(QStringLiteral("又改的名称"));
        env.prompt().answers << Prompt::Answer::Cancel;
        // Escape asks the same question as BitBtn3, with Cancel keeping the window and No closing
        // it.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("当前还没有保存，是否现在保存？"));
        env.prompt().answers << Prompt::Answer::No;
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());

        // Yes saves without the success message.
        w.show();
        w.model()->item(0, PrintFormatWindow::ColMC)->setText(QStringLiteral("充值单格式"));
        env.prompt().messages.clear();
        // With Yes, closing saves the row. The only message is the question itself, because no
        // success message follows.
        env.prompt().answers << Prompt::Answer::Yes;
        w.close();
        QCOMPARE(env.prompt().messages.size(), 1);
        QCOMPARE(Db::scalar(QStringLiteral("select MC from gg_dj where DM = ?"), {QStringLiteral("czd")})
                     .toString(),
                 QStringLiteral("充值单格式"));
    }
};

QTEST_MAIN(tst_PrintFormats)
#include "tst_printformats.moc"
