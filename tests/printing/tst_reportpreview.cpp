#include "printsink.h"
#include "reportengine.h"
#include "reportpreview.h"
#include "testenv.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSpinBox>
#include <QtTest>

using namespace report;

namespace {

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
    void navigatesZoomsAndSaves()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const ReportDocument doc = threePages();
        QCOMPARE(doc.pageCount(), 3);
        ReportPreview preview(doc);
        preview.show();
        QCOMPARE(preview.objectName(), QStringLiteral("ReportPreview"));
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
        preview.findChild<QSpinBox *>(QStringLiteral("PageBox"))->setValue(2);
        QCOMPARE(preview.currentPage(), 1);

        auto *view = preview.findChild<QLabel *>(QStringLiteral("PageView"));
        const int width100 = view->pixmap().width();
        auto *zoom = preview.findChild<QComboBox *>(QStringLiteral("ZoomBox"));
        zoom->setCurrentIndex(zoom->findText(QStringLiteral("200%")));
        QCOMPARE(preview.zoom(), 2.0);
        QVERIFY(qAbs(view->pixmap().width() - 2 * width100) <= 2);

        const QString pdf = QDir(env.home()).filePath(QStringLiteral("预览.pdf"));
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

        env.prompt().files << QStringLiteral("第3行");
        find->trigger();
        QCOMPARE(preview.currentPage(), 2);

        env.prompt().files << QStringLiteral("行");   // on every page: from the page shown
        find->trigger();
        QCOMPARE(preview.currentPage(), 2);
        env.prompt().files << QStringLiteral("行");   // again: the next page, round to the first
        find->trigger();
        QCOMPARE(preview.currentPage(), 0);

        env.prompt().files << QStringLiteral("第9行");
        find->trigger();
        QCOMPARE(preview.currentPage(), 0);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("没有找到“第9行”。"));

        const int messages = int(env.prompt().messages.size());
        find->trigger();   // cancelled: nothing moves, nothing said
        QCOMPARE(preview.currentPage(), 0);
        QCOMPARE(int(env.prompt().messages.size()), messages);
    }
};

QTEST_MAIN(tst_ReportPreview)
#include "tst_reportpreview.moc"
