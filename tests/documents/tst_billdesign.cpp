/*
 * Opens a purchase receipt from the main menu, adds one goods line through the quick entry, then
 * clicks the bill's design button and drives two nested modal dialogs from zero-delay timers. The
 * print-format window selects its first format and opens the designer. Inside the designer the
 * test adds a probe object, runs the field check, previews through a recording sink, and reads the
 * field list. Both dialogs block inside their own event loops, so the timer callbacks record into
 * a Seen value, and the assertions run only after the click has returned.
 */
#include "billtest.h"
#include "billwindow.h"
#include "database.h"
#include "mainwindowfixture.h"
#include "printformatwindow.h"
#include "printsink.h"
#include "programwindows.h"
#include "purchasereceiptwindow.h"
#include "reportdesigner.h"

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// 设计[J] of a bill: the print-format window, then the designer on the bill's template, which
// knows the bill's data sets (every field of its tables, its rows for the preview).

namespace {

// Inserts a goods row with a fixed purchase price of 3.5 and category '01', with the lower-cased
// code as JP. A failed insert records the failure but returns only from this helper.
void addGoods(const QString &code, const QString &name, const QString &barcode)
{
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, TXM, JJ, LB, JP) values (?, ?, ?, "
                                    "3.5, '01', ?)"),
        { code, name, barcode, code.toLower() }));
}

// What the timer callbacks saw inside the modal dialogs; it outlives them so the test can check it
// after they close.
struct Seen {
    bool designerOpened = false;
    QStringList problems;
    QStringList fields;
    QStringList previewTexts;
};

} // namespace

// Each test fills env and form through BillTest::openBill, and cleanup empties them again.
class tst_BillDesign : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;

private slots:
    // Runs once, before the first test opens any window.
    void initTestCase() { ProgramWindows::install(); }
    void cleanup()
    {
        // The main window goes before the environment it was started on, the reverse of the order
        // openBill creates them.
        form.reset();
        env.reset();
    }

    void designerKnowsTheBillsData()
    {
        // Null when the menu click fails or the opened window is not a PurchaseReceiptWindow, so
        // the QVERIFY stops the test there.
        auto *w = BillTest::openBill<PurchaseReceiptWindow>(env, form, QStringLiteral("CD_RKD"));
        QVERIFY(w);
        addGoods(QStringLiteral("G1"), QStringLiteral("大米"), QStringLiteral("6901234567892"));
        // Typing the code G1 and pressing Enter adds one line, checked next; the preview later has
        // to show it.
        BillTest::typeEntry(w, QStringLiteral("G1"));
        QCOMPARE(w->bill()->lineCount(), 1);

        Seen seen;
        // The designer, once it is up: fields that do not exist are found, every field of the
        // lines is offered, and the preview data holds the bill's line.
        auto inDesigner = [&seen] {
            // Runs from a timer queued just before design() blocks, so the designer's own modal
            // loop is already running. If no designer is active, nothing is recorded and
            // designerOpened stays false.
            auto *designer = qobject_cast<report::ReportDesigner *>(QApplication::activeModalWidget());
            if (!designer)
                return;
            seen.designerOpened = true;
            auto &tmpl = designer->editableTemplate();
            report::ReportObject o;
            o.name = QStringLiteral("Probe");
            // IDX in header and DJX in lines are expected to be reported by check(); SPMC is not.
            o.text = QStringLiteral("[header.IDX] [SUM(lines.SL*lines.DJX)] [lines.SPMC]");
            o.geometry = QRectF(0, 0, 60, 6);
            tmpl.bands.first().objects << o;
            seen.problems = designer->check();
            // The preview prints this bill's line, not sample values.
            auto *sink = new report::RecordingPrintSink;
            // While the recording sink is installed, preview() leaves its pages in
            // sink->previewed. Installing nullptr afterwards removes it again.
            report::PrintSink::install(sink);
            designer->preview();
            if (!sink->previewed.isEmpty()) {
                // Only the first page of the first preview is read; pages.value(0) gives an empty
                // page when there is none.
                for (const report::PageItem &item : sink->previewed[0].pages.value(0).items)
                    seen.previewTexts << item.text;
            }
            report::PrintSink::install(nullptr);
            auto *field = designer->findChild<QComboBox *>(QStringLiteral("PropField"));
            for (int i = 0; field && i < field->count(); ++i)
                seen.fields << field->itemText(i);
            designer->reject();
        };
        auto inFormatWindow = [&seen, inDesigner] {
            auto *formats = qobject_cast<PrintFormatWindow *>(QApplication::activeModalWidget());
            if (!formats)
                return;
            // Picks the first format row, so design() opens the designer on that template.
            formats->grid()->setCurrentIndex(formats->model()->index(0, PrintFormatWindow::ColMC));
            // Queued before design(), because design() returns only after inDesigner has rejected
            // the designer.
            QTimer::singleShot(0, inDesigner);
            formats->design();
            formats->reject();
        };
        // Two No answers are queued for prompts the button click may raise.
        env->prompt().answers << Prompt::Answer::No << Prompt::Answer::No;
        // The click opens the format window modally and does not return until it is closed, so the
        // callback must be queued beforehand.
        QTimer::singleShot(0, inFormatWindow);
        BillTest::child<QToolButton>(w, "SpeedButton4")->click();

        QVERIFY(seen.designerOpened);
        const QString problems = seen.problems.join(QLatin1Char('\n'));
        QVERIFY2(problems.contains(QStringLiteral("IDX")), qPrintable(problems));
        QVERIFY2(problems.contains(QStringLiteral("DJX")), qPrintable(problems));
        QVERIFY2(!problems.contains(QStringLiteral("SPMC")), qPrintable(problems));
        QVERIFY2(seen.fields.contains(QStringLiteral("[lines.TXM]")),
            qPrintable(seen.fields.join(QLatin1Char(' '))));
        QVERIFY(seen.fields.contains(QStringLiteral("[header.ZJE]")));
        // Compared case-insensitively, so the company field is found whatever the case of gsmc.
        QVERIFY(seen.fields.contains(QStringLiteral("[company.gsmc]"), Qt::CaseInsensitive));
        const QString printed = seen.previewTexts.join(QLatin1Char('|'));
        QVERIFY2(printed.contains(QStringLiteral("大米")), qPrintable(printed));
        QVERIFY2(printed.contains(w->bill()->id()), qPrintable(printed));
        // A misspelt field of a known data set is not offered as if it were one.
        QVERIFY(!seen.fields.contains(QStringLiteral("[header.IDX]")));
    }
};

QTEST_MAIN(tst_BillDesign)
#include "tst_billdesign.moc"
