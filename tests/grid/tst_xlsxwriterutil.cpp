/*
 * Checks the XLSX sheet writer by writing a few cells with chosen options, closing the file, then
 * unzipping the first worksheet and reading its XML back to see what each cell really holds. The
 * cases cover NULL and empty text under the list-export and exchange rule sets, numbers, dates and
 * booleans typed from text, over-long text that is either cut or makes the file fail, and a file
 * that cannot be created. Each test makes a fresh temporary folder, so files never carry over from
 * one test to the next.
 */
#include "xlsxwriterutil.h"

#include <QDate>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// A cell as the sheet's XML has it.
struct Cell
{
    // Stays empty when the cell has no "t" attribute; the typed test expects "b" for a boolean
    // cell.
    QString type; // the "t" attribute
    QString formula;
    // Both <v> and an inline string's <t> land here, so whichever of them comes last in the cell
    // wins.
    QString value; // <v>, or the text of an inline string
    // Kept apart from the formula text so a cell with no <f> can be told from one whose formula is
    // present.
    bool hasFormula = false;
};

// The first sheet's cells by reference ("A2"). Rows are streamed in these tests, so texts
// stand inline in the sheet.
QHash<QString, Cell> readCells(const QString &file)
{
    // Needs an unzip program on the path; -p writes the one member to standard output instead of
    // to disk.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
        { QStringLiteral("-p"), file, QStringLiteral("xl/worksheets/sheet1.xml") });
    // If unzip cannot start or runs past 30 s, the hash comes back empty, so every later
    // comparison fails instead of hanging.
    if (!unzip.waitForFinished(30000))
        return {};
    // Standard output is read only after the process has finished, so the whole sheet is parsed in
    // one go.
    QXmlStreamReader x(unzip.readAllStandardOutput());
    QHash<QString, Cell> cells;
    // Holds the reference of the last <c> seen, so the <f>, <v> and <t> elements inside it are
    // attached to that cell.
    QString ref;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("c")) {
            // Indexing with [] creates the entry even when the cell has no child elements, which
            // is how a blank cell still shows up in contains().
            ref = x.attributes().value(QLatin1String("r")).toString();
            cells[ref].type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.name() == QLatin1String("f")) {
            cells[ref].hasFormula = true;
            // readElementText() consumes up to the closing tag, so the loop resumes after the
            // formula.
            cells[ref].formula = x.readElementText();
        } else if (x.name() == QLatin1String("v") || x.name() == QLatin1String("t")) {
            // An inline string keeps its text in <is><t>, so "t" here is the element, not the
            // cell's "t" attribute read above.
            cells[ref].value = x.readElementText();
        }
    }
    return cells;
}

} // namespace

class tst_XlsxWriterUtil : public QObject
{
    Q_OBJECT
private slots:
    void nullAndEmptyText_data();
    void nullAndEmptyText();
    void typedCells();
    void longText();
    void failureIsReported();
};

// One row per rule set: false is the list export's rules, true the table exchange's.
void tst_XlsxWriterUtil::nullAndEmptyText_data()
{
    QTest::addColumn<bool>("exchangeRules");
    QTest::newRow("list export: NULL and empty text are blank cells") << false;
    QTest::newRow("table exchange: NULL is no cell, empty text a formula") << true;
}

void tst_XlsxWriterUtil::nullAndEmptyText()
{
    QFETCH(bool, exchangeRules);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xlsx"));
    XlsxSheetWriter::Options options;
    options.streamRows = true;
    // The two flags are always set opposite each other here, so each row tests one complete rule
    // set.
    options.nullAsBlank = !exchangeRules;
    options.emptyTextAsFormula = exchangeRules;
    XlsxSheetWriter xlsx(file, options);
    QVERIFY(xlsx.isOpen());
    lxw_format *framed = xlsx.format(QStringLiteral("@"), true);
    // Asking again for the same number format and flag must hand back the same pointer, so the
    // cells share one format.
    QCOMPARE(xlsx.format(QStringLiteral("@"), true), framed);
    using T = XlsxSheetWriter::CellType;
    using W = XlsxSheetWriter::Written;
    // A NULL value writes nothing at all under the exchange rules, but a formatted blank cell
    // under the list export.
    QCOMPARE(xlsx.write(0, 0, QVariant(), T::Text, framed), exchangeRules ? W::Nothing : W::Blank);
    // Empty text typed as Number becomes text under the exchange rules, checked below as a
    // formula; under the list export it is a blank cell.
    QCOMPARE(xlsx.write(0, 1, QStringLiteral(""), T::Number, framed),
        exchangeRules ? W::Text : W::Blank);
    QCOMPARE(xlsx.write(0, 2, QStringLiteral("茶"), T::Text, framed), W::Text);
    QString detail;
    // On failure close() fills detail, which becomes the failure message.
    QVERIFY2(xlsx.close(&detail), qPrintable(detail));

    const QHash<QString, Cell> cells = readCells(file);
    // A1 is in the XML only for the list export, because its blank cell still gets a <c> element
    // while the exchange wrote none.
    QCOMPARE(cells.contains(QStringLiteral("A1")), !exchangeRules);
    const Cell empty = cells.value(QStringLiteral("B1"));
    QVERIFY(cells.contains(QStringLiteral("B1")));
    QCOMPARE(empty.hasFormula, exchangeRules);
    if (exchangeRules)
        QCOMPARE(empty.formula, QStringLiteral("\"\""));
    QCOMPARE(cells.value(QStringLiteral("C1")).value, QStringLiteral("茶"));
}

void tst_XlsxWriterUtil::typedCells()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.xlsx"));
    XlsxSheetWriter::Options options;
    options.streamRows = true;
    XlsxSheetWriter xlsx(file, options);
    using T = XlsxSheetWriter::CellType;
    using W = XlsxSheetWriter::Written;
    // Text that parses as a number is written as a number, and its <v> keeps the same digits.
    QCOMPARE(xlsx.write(0, 0, QStringLiteral("12.5"), T::Number), W::Number);
    // Text that is no number, or no date, stays the text it is.
    QCOMPARE(xlsx.write(0, 1, QStringLiteral("n/a"), T::Number), W::Text);
    // Date text is parsed and written as a date-time serial rather than as text.
    QCOMPARE(xlsx.write(0, 2, QStringLiteral("2026-03-04"), T::Date), W::DateTime);
    QCOMPARE(xlsx.write(0, 3, QStringLiteral("soon"), T::Date), W::Text);
    // A QDate value is written as a date without going through text.
    QCOMPARE(xlsx.write(0, 4, QDate(1900, 1, 2), T::Date), W::DateTime);
    QCOMPARE(xlsx.write(0, 5, true, T::Boolean), W::Boolean);
    QVERIFY(xlsx.close());

    const QHash<QString, Cell> cells = readCells(file);
    QCOMPARE(cells.value(QStringLiteral("A1")).value, QStringLiteral("12.5"));
    QCOMPARE(cells.value(QStringLiteral("B1")).value, QStringLiteral("n/a"));
    // Excel's serial day: 1900-01-01 is 1.
    QCOMPARE(cells.value(QStringLiteral("E1")).value.toDouble(), 2.0);
    // The expected serial for the date text written into C1.
    QCOMPARE(cells.value(QStringLiteral("C1")).value.toDouble(), 46085.0);
    QCOMPARE(cells.value(QStringLiteral("D1")).value, QStringLiteral("soon"));
    QCOMPARE(cells.value(QStringLiteral("F1")).type, QStringLiteral("b"));
}

void tst_XlsxWriterUtil::longText()
{
    QTemporaryDir dir;
    const QString longText(40000, u'x');
    XlsxSheetWriter::Options options;
    options.streamRows = true;
    {
        // The list export cuts it to what a cell holds.
        const QString file = dir.filePath(QStringLiteral("cut.xlsx"));
        XlsxSheetWriter xlsx(file, options);
        xlsx.write(0, 0, longText, XlsxSheetWriter::CellType::Text);
        QVERIFY(xlsx.close());
        // 40000 characters are cut to 32767, the most a cell holds.
        QCOMPARE(readCells(file).value(QStringLiteral("A1")).value.size(), 32767);
    }
    {
        // The exchange must not lose part of a value: the file fails instead.
        options.cutLongText = false;
        XlsxSheetWriter xlsx(dir.filePath(QStringLiteral("whole.xlsx")), options);
        xlsx.write(0, 0, longText, XlsxSheetWriter::CellType::Text);
        // The writer already counts as failed right after the write, before close().
        QVERIFY(xlsx.failed());
        QString detail;
        // close() must still report failure with a non-empty detail, so the caller can never take
        // the file as written.
        QVERIFY(!xlsx.close(&detail));
        QVERIFY(!detail.isEmpty());
    }
}

void tst_XlsxWriterUtil::failureIsReported()
{
    QTemporaryDir dir;
    // The folder under the temporary directory does not exist, so the file cannot be created; the
    // test uses default options.
    XlsxSheetWriter xlsx(dir.filePath(QStringLiteral("no such folder/t.xlsx")));
    // The write is still made; the failure is expected to surface at close() with a detail.
    xlsx.writeText(0, 0, QStringLiteral("a"));
    QString detail;
    QVERIFY(!xlsx.close(&detail));
    QVERIFY(!detail.isEmpty());
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_XlsxWriterUtil)
#include "tst_xlsxwriterutil.moc"
