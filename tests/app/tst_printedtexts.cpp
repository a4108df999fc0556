/*
 * Builds lists of texts, each with the font it prints in: the text objects of every built-in
 * template, the menu's top captions, item texts and quick-button captions, and each list's caption
 * and field titles. Each list becomes one data row, is laid out one text per line on a single tall
 * page, exported to PDF and read back with the PDF text tool. Whitespace is dropped on both sides,
 * the rest is compared code point by code point, and then the lengths must match. Rows are skipped
 * when no PDF tool is found.
 */
#include "../printing/pdftext.h"
#include "actions.h"
#include "billlists.h"
#include "cashjournalreport.h"
#include "printformats.h"
#include "reportrenderer.h"
#include "salesperformancereport.h"
#include "salesrankingreport.h"
#include "stocklists.h"
#include "testenv.h"

#include <QTemporaryDir>
#include <QtTest>

// Every character the program prints comes back out of its PDF as itself, so a search in the
// PDF finds what the paper shows: the texts of every built-in template (in their own fonts),
// the menu's captions (the windows' names) and every list's name and column titles.

using namespace report;

namespace {

// One text to print and the object whose font it is printed in.
struct Printed
{
    // Only its font fields matter here; documentOf sets the kind, wrapping and alignment itself.
    ReportObject style;
    QString text;
};

} // namespace

// Registers the list as a metatype so that it can be a QTest data column.
Q_DECLARE_METATYPE(QList<Printed>)

namespace {

// The font used for menu captions and column titles: 宋体 at 10.5 points, not bold unless asked.
ReportObject plainStyle(const QString &family = QStringLiteral("宋体"), bool bold = false)
{
    ReportObject o;
    o.fontFamily = family;
    o.bold = bold;
    o.fontSize = 10.5;
    return o;
}

// The texts one under the other on one tall page.
ReportDocument documentOf(const QList<Printed> &texts)
{
    // Each text gets one line of height max(8, fontSize × 0.6); a 10.5-point text gets 8, since
    // 6.3 is less. The page is 700 wide and ends 10 below the last line.
    auto layout = std::make_shared<ReportTemplate>();
    Band &band = layout->addBand(BandType::ReportTitle, 10);
    QList<double> tops;
    double y = 10;
    for (const Printed &p : texts) {
        ReportObject o = p.style;
        o.kind = ObjectKind::Text;
        o.wordWrap = false;
        o.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        band.objects << o;
        tops << y;
        y += std::max(8.0, o.fontSize * 0.6);
    }
    layout->page.sizeId = QPageSize::Custom;
    layout->page.customSize = QSizeF(700, y + 10);
    ReportDocument doc;
    doc.layout = layout;
    doc.pages << ReportPage();
    for (int i = 0; i < texts.size(); ++i) {
        PageItem it;
        // The style points into the template's objects. The loop above has added all of them, so
        // the list no longer grows and the pointers stay valid while doc holds the layout.
        it.style = &layout->bands[0].objects[i];
        it.text = texts[i].text;
        // Same height as the line reserved for it above, 680 wide starting at x 10, so the text
        // fits within the 700-wide page.
        it.rect = QRectF(10, tops[i], 680, std::max(8.0, it.style->fontSize * 0.6));
        doc.pages[0].items << it;
    }
    return doc;
}

QString withoutBlanks(QString s)
{
    // Removes every whitespace character, so line breaks and spaces added by text extraction
    // between lines do not count as differences.
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

} // namespace

class tst_PrintedTexts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;

private Q_SLOTS:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY(env->ok());
    }
    void cleanupTestCase() { env.reset(); }

    void textComesBackAsPrinted_data()
    {
        QTest::addColumn<QList<Printed>>("texts");
        for (const QString &key : PrintFormats::defaultKeys()) {
            ReportTemplate t;
            QString error;
            QVERIFY2(PrintFormats::loadFileTemplate(PrintFormats::defaultFileName(key), key, &t,
                                                    nullptr, &error),
                     qPrintable(error));
            QList<Printed> texts;
            for (const Band &b : t.bands) {
                for (const ReportObject &o : b.objects) {
                    // Texts that are empty or only whitespace are left out.
                    if (o.kind == ObjectKind::Text && !o.text.trimmed().isEmpty())
                        texts << Printed{o, o.text};
                }
            }
            QTest::addRow("template %s", qPrintable(key)) << texts;
        }

        QList<Printed> menu;
        for (const Actions::TopMenu &m : Actions::topMenus())
            menu << Printed{plainStyle(), QString::fromUtf8(m.caption)};
        for (const Actions::MenuItem &item : Actions::items()) {
            if (!item.isSeparator())
                menu << Printed{plainStyle(), item.text()};
        }
        for (const Actions::QuickButton &b : Actions::quickButtons())
            menu << Printed{plainStyle(), QString::fromUtf8(b.caption)};
        QTest::newRow("menu captions") << menu;

        using namespace reports;
        const QList<Declaration> lists = billHeaderLists() + billLineLists()
            + QList<Declaration>{cashJournal(), salesPerformance(), salesRanking(), stockDetail(),
                                 inOutStockSummary(), lowStockAlarm()};
        for (const Declaration &d : lists) {
            // Titles print in 黑体 bold, column titles in the table's 宋体.
            QList<Printed> texts{{plainStyle(QStringLiteral("黑体"), true), d.caption}};
            for (const Field &f : d.fields) {
                texts << Printed{plainStyle(), f.label};
                // A grid title is added only when the field has one.
                if (!f.gridTitle.isEmpty())
                    texts << Printed{plainStyle(), f.gridTitle};
            }
            QTest::addRow("list %s", qPrintable(d.objectName)) << texts;
        }
    }
    void textComesBackAsPrinted()
    {
        QFETCH(QList<Printed>, texts);
        if (pdfToolPath().isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("texts.pdf"));
        QString error;
        QVERIFY2(exportPdf(documentOf(texts), pdf, &error), qPrintable(error));
        QString printed;
        for (const Printed &p : texts)
            printed += p.text;
        // Compared as UCS-4, so a character outside the BMP is one value and is reported whole.
        const QList<uint> expected = withoutBlanks(printed).toUcs4();
        const QList<uint> read = withoutBlanks(pdfText(pdf, false)).toUcs4();
        // Only the shared length is compared here, so the first wrong character is named; missing
        // or extra characters fail at the size check that follows.
        for (qsizetype i = 0; i < std::min(expected.size(), read.size()); ++i) {
            QVERIFY2(expected[i] == read[i],
                     qPrintable(QStringLiteral("“%1” (U+%2) came back as “%3” (U+%4)")
                                    .arg(QString::fromUcs4(reinterpret_cast<const char32_t *>(&expected[i]), 1))
                                    .arg(expected[i], 4, 16, QLatin1Char('0'))
                                    .arg(QString::fromUcs4(reinterpret_cast<const char32_t *>(&read[i]), 1))
                                    .arg(read[i], 4, 16, QLatin1Char('0'))));
        }
        QCOMPARE(read.size(), expected.size());
    }
};

QTEST_MAIN(tst_PrintedTexts)
#include "tst_printedtexts.moc"
