/*
 * Tests check the report preview widget against documents that the report engine builds from small
 * in-code templates and in-memory data sets. They cover the problem label, re-layout after page
 * setup, navigation, zoom, PDF export and text search. Each test first builds a TestEnv and checks
 * it is ok. Answers to prompts, both file paths and search text, are queued in env.prompt().files.
 * Widgets and actions are found by object name with findChild, so renaming any of them breaks
 * these tests.
 */
#include "printsink.h"
#include "reportengine.h"
#include "reportpreview.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include "pagesetupwidget.h"
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

using namespace report;

namespace {

// Builds a three-page document: the single MasterData band is bound to "list" and has newPageAfter
// set, so each of the three rows ends its own page; the find test relies on page 3 reading "第3行".
ReportDocument threePages()
{
    ReportTemplate t;
    t.title = QStringLiteral("测试");
    Band &md = t.addBand(BandType::MasterData, 100);
    md.dataSet = QStringLiteral("list");
    md.newPageAfter = true;
    ReportObject o;
    o.name = QStringLiteral("N");
    o.text = QStringLiteral("第[LINE#]行");
    o.geometry = QRectF(0, 0, 50, 10);
    md.objects << o;
    auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("X")});
    // Only the row count matters here; the band text never reads column X.
    for (int i = 0; i < 3; ++i)
        ds->addRow({i});
    ReportEngine e(t);
    e.setDataSet(QStringLiteral("list"), ds);
    return e.run();
}

} // namespace

class tst_ReportPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Problems of the template stand under the page; none, no line.
    void showsTheTemplatesProblems()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // threePages has no template problems, so the label must stay hidden.
        ReportPreview clean(threePages());
        QVERIFY(clean.findChild<QLabel *>(QStringLiteral("ProblemLabel"))->isHidden());

        ReportTemplate t;
        Band &title = t.addBand(BandType::ReportTitle, 10);
        ReportObject o;
        o.name = QStringLiteral("Total");
        o.text = QStringLiteral("合计：[SUM(lines.JEX)]");
        o.geometry = QRectF(0, 0, 80, 8);
        title.objects << o;
        ReportEngine e(t);
        // The data set has only column JE, so [SUM(lines.JEX)] cannot be resolved: the engine
        // prints the error marker, and the preview lists the object name with its expression.
        e.setDataSet(QStringLiteral("lines"), std::make_shared<MemoryDataSet>(QStringList{"JE"}));
        const ReportDocument doc = e.run();
        QCOMPARE(doc.texts(0).value(0), QStringLiteral("合计：#错误"));
        ReportPreview preview(doc);
        // The window must be shown, because isVisible, unlike isHidden, also requires every
        // ancestor to be shown.
        preview.show();
        auto *label = preview.findChild<QLabel *>(QStringLiteral("ProblemLabel"));
        QVERIFY(label->isVisible());
        QVERIFY2(label->text().contains(QStringLiteral("1 处问题")), qPrintable(label->text()));
        QVERIFY2(label->text().contains(QStringLiteral("Total：[SUM(lines.JEX)]")), qPrintable(label->text()));
    }

    // "页面设置" lays the report out again on the chosen paper.
    void pageSetupLaysOutAgain()
    {
        TestEnv env;
        QVERIFY(env.ok());
        ReportTemplate t;
        Band &md = t.addBand(BandType::MasterData, 10);
        md.dataSet = QStringLiteral("list");
        ReportObject o;
        o.name = QStringLiteral("N");
        o.text = QStringLiteral("[LINE#]");
        o.geometry = QRectF(0, 0, 30, 10);
        md.objects << o;
        auto ds = std::make_shared<MemoryDataSet>(QStringList{QStringLiteral("X")});
        for (int i = 0; i < 50; ++i)
            ds->addRow({i});
        ReportEngine e(t);
        e.setDataSet(QStringLiteral("list"), ds);
        ReportPreview preview(e.run());
        preview.show();
        QCOMPARE(preview.document().pageCount(), 2);   // 27 rows of 10 mm on A4

        // Through the dialog: landscape A4 holds 19 rows a page.
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<PageSetupDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QCheckBox *>(QStringLiteral("PropLandscape"))->setChecked(true);
            dialog->accept();
        });
        preview.findChild<QAction *>(QStringLiteral("actPageSetup"))->trigger();
        // Landscape swaps A4's 210 × 297 to 297 × 210, so the 50 rows need three pages.
        QCOMPARE(preview.document().paperSize(), QSizeF(297, 210));
        QCOMPARE(preview.document().pageCount(), 3);

        // A 100 × 60 mm label roll with 5 mm margins: 5 rows a page.
        PageSetup roll;
        roll.sizeId = QPageSize::Custom;
        roll.customSize = QSizeF(100, 60);
        roll.marginLeft = roll.marginTop = roll.marginRight = roll.marginBottom = 5;
        // Goes through the same re-layout as the dialog, without any modal step.
        preview.applyPageSetup(roll);
        QCOMPARE(preview.document().paperSize(), QSizeF(100, 60));
        QCOMPARE(preview.document().pageCount(), 10);
        // The page spin box's maximum follows the new page count.
        QCOMPARE(preview.findChild<QSpinBox *>(QStringLiteral("PageBox"))->maximum(), 10);
    }

    void navigatesZoomsAndSaves()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const ReportDocument doc = threePages();
        QCOMPARE(doc.pageCount(), 3);
        ReportPreview preview(doc);
        preview.show();
        QCOMPARE(preview.objectName(), QStringLiteral("ReportPreview"));
        // Returns false when no action has that name, so QVERIFY reports the missing action
        // instead of dereferencing null.
        auto act = [&preview](const char *name) {
            QAction *a = preview.findChild<QAction *>(QLatin1String(name));
            if (a)
                a->trigger();
            return a != nullptr;
        };
        QVERIFY(act("actNext"));
        QCOMPARE(preview.currentPage(), 1);
        QVERIFY(act("actLast"));
        QCOMPARE(preview.currentPage(), 2);
        QVERIFY(act("actNext"));   // stays on the last page
        QCOMPARE(preview.currentPage(), 2);
        QVERIFY(act("actFirst"));
        QCOMPARE(preview.currentPage(), 0);
        // The page box counts from 1 and currentPage from 0: value 2 shows page index 1.
        preview.findChild<QSpinBox *>(QStringLiteral("PageBox"))->setValue(2);
        QCOMPARE(preview.currentPage(), 1);

        auto *view = preview.findChild<QLabel *>(QStringLiteral("PageView"));
        // This width is taken at the default zoom; the 200% check below allows 2 px for rounding.
        const int width100 = view->pixmap().width();
        auto *zoom = preview.findChild<QComboBox *>(QStringLiteral("ZoomBox"));
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("200%")));
        QCOMPARE(preview.zoom(), 2.0);
        QVERIFY(qAbs(view->pixmap().width() - 2 * width100) <= 2);

        const QString pdf = QDir(env.home()).filePath(QStringLiteral("预览.pdf"));
        // The queued path answers the save prompt that the PDF action opens; a file over 500 bytes
        // shows that output was written.
        env.prompt().files << pdf;
        QVERIFY(act("actPdf"));
        QVERIFY(QFileInfo(pdf).size() > 500);
        QVERIFY(act("actClose"));
        QVERIFY(!preview.isVisible());
    }

    // "查找" goes to the page that holds the text, then on to the next one round to the first.
    void findGoesToThePageWithTheText()
    {
        TestEnv env;
        QVERIFY(env.ok());
        ReportPreview preview(threePages());
        preview.show();
        QAction *find = preview.findChild<QAction *>(QStringLiteral("actFind"));
        QVERIFY(find);

        // The search text comes from the same prompt queue as file paths.
        env.prompt().files << QStringLiteral("第3行");
        find->trigger();
        QCOMPARE(preview.currentPage(), 2);

        env.prompt().files << QStringLiteral("行");   // on every page: from the page shown
        find->trigger();
        // The search starts on the page already shown, which holds the text, so the page does not
        // change.
        QCOMPARE(preview.currentPage(), 2);
        env.prompt().files << QStringLiteral("行");   // again: the next page, round to the first
        find->trigger();
        // The search starts after the current page; from page 2 it wraps round to page 0.
        QCOMPARE(preview.currentPage(), 0);

        env.prompt().files << QStringLiteral("第9行");
        find->trigger();
        QCOMPARE(preview.currentPage(), 0);
        // A miss leaves the page where it was and reports the text in a message.
        QCOMPARE(env.prompt().lastText(), QStringLiteral("没有找到“第9行”。"));

        const int messages = int(env.prompt().messages.size());
        // The queue is empty now, so the prompt returns no text.
        find->trigger();   // cancelled: nothing moves, nothing said
        QCOMPARE(preview.currentPage(), 0);
        QCOMPARE(int(env.prompt().messages.size()), messages);
    }
};

// QTEST_MAIN creates the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_ReportPreview)
#include "tst_reportpreview.moc"
