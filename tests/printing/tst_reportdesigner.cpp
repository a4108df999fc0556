/*
 * Drives the report designer, its canvas and side panel, and the print-format window through their
 * real widgets, found by object name, then checks the template model, the saved files and what
 * reaches the print sink. Each test builds a TestEnv that must report ok, often writes a default
 * template through PrintFormats, opens it in a ReportDesigner, and acts through QAction triggers,
 * mouse and key events, or emitted activated and editingFinished signals. Results are compared
 * through reportTemplate() before and after save and reload. Answers and file names queued on
 * env.prompt() are used up by the questions the code asks. Modal designers are closed by a
 * zero-delay timer that runs inside their own event loop.
 */
#include "printformats.h"
#include "printsink.h"
#include "reportdesigner.h"
#include "testenv.h"
#include "printformatwindow.h"
#include "pagesetupwidget.h"
#include "apppaths.h"
#include "database.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace report;

// One test function per designer feature; m_sink is replaced before every test function, so its
// printed and previewed lists start empty in each.
class tst_ReportDesigner : public QObject
{
    Q_OBJECT

    RecordingPrintSink *m_sink = nullptr;

    // Runs a designer command the way a tool bar or menu would, by the QAction's object name, so
    // tests need not know where the action sits in the UI.
    static void trigger(QWidget *w, const char *name)
    {
        QAction *a = w->findChild<QAction *>(QLatin1String(name));
        // The action name becomes the failure message, which shows which lookup failed.
        QVERIFY2(a, name);
        a->trigger();
    }

private Q_SLOTS:
    // The paper list names sizes as the packets do (B5, not the driver key "ISOB5"), and each
    // name gives its size.
    void paperSizesByTheirNames()
    {
        // A bare PageSetupWidget, with no designer around it, is enough to check the paper list
        // and the size it reports.
        PageSetupWidget page;
        auto *size = page.findChild<QComboBox *>(QStringLiteral("PropPageSize"));
        QVERIFY(size);
        QStringList names;
        for (int i = 0; i < size->count(); ++i)
            names << size->itemText(i);
        QCOMPARE(names, (QStringList { QStringLiteral("A4"), QStringLiteral("A5"),
                            QStringLiteral("A3"), QStringLiteral("B5"), QStringLiteral("Letter"),
                            QStringLiteral("自定义") }));
        size->setCurrentIndex(size->findText(QStringLiteral("B5")));
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the test emits it to reach the widget's handler.
        Q_EMIT size->activated(size->currentIndex());
        QCOMPARE(page.pageSetup().sizeId, QPageSize::B5);
        // Choosing B5 fills the width box with the ISO B5 width of 176 mm, so the name alone sets
        // the size.
        QCOMPARE(page.findChild<QDoubleSpinBox *>(QStringLiteral("PropPageWidth"))->value(), 176.0);
    }

    void init()
    {
        // QtTest calls init before every test function, so each test gets its own recording sink
        // and sees no previews left by an earlier test.
        m_sink = new RecordingPrintSink;
        PrintSink::install(m_sink);
    }
    // Uninstalls the recording sink after each test function so that later code does not write
    // into a sink from a finished test.
    void cleanup() { PrintSink::install(nullptr); }

    void addMoveUndoSaveReload()
    {
        // TestEnv sets up the program's environment for this test; every test stops at once if it
        // is not ok.
        TestEnv env;
        QVERIFY(env.ok());
        const QString file = QStringLiteral("销售出库单打印格式.frf");
        QString error;
        // Writes the built-in sales template for key "xsd" under this file name, so openFile below
        // has a real template to read.
        QVERIFY(PrintFormats::ensureDefaultTemplate(QStringLiteral("xsd"), file, &error));
        const QString path = PrintFormats::templatePath(file);

        ReportDesigner d;
        QVERIFY2(d.openFile(path, &error), qPrintable(error));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // A value copy taken before any edit; the checks after saving compare against it to show
        // the save changed the file.
        const ReportTemplate original = d.reportTemplate();

        // Click on the data band, then add a barcode to it from the tool bar.
        DesignCanvas *canvas = d.findChild<DesignCanvas *>(QStringLiteral("DesignCanvas"));
        QVERIFY(canvas);
        // Keeps the last MasterData band; the test fails below if the template has none.
        int master = -1;
        for (int i = 0; i < original.bands.size(); ++i) {
            if (original.bands[i].type == BandType::MasterData)
                master = i;
        }
        QVERIFY(master >= 0);
        const QRectF bandArea = canvas->bandRect(master);
        // Clicks 2 px inside the band's right edge at half its height, where the test expects no
        // object, so the band itself is selected and the new barcode goes into it.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(bandArea.right()) - 2, int(bandArea.center().y())));
        trigger(&d, "actBarcode");
        QCOMPARE(d.selectedBand(), master);
        const int added = d.selectedObject();
        // The new object is appended, so its index equals the band's old object count, e.g. 7
        // objects before gives index 7.
        QCOMPARE(added, original.bands[master].objects.size());
        QCOMPARE(d.currentObject()->kind, ObjectKind::Barcode);

        // Side panel: the field and the barcode type.
        auto *text = d.findChild<QPlainTextEdit *>(QStringLiteral("PropText"));
        text->setFocus();
        text->setPlainText(QStringLiteral("[lines.SPBM]"));
        // The text only reaches the object once it is handed in; Ctrl+Enter does that while focus
        // stays in the box.
        QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);   // Ctrl+Enter hands it in
        auto *type = d.findChild<QComboBox *>(QStringLiteral("PropBarcode"));
        type->setCurrentIndex(type->findText(QStringLiteral("Code128")));
        Q_EMIT type->activated(type->currentIndex());
        QCOMPARE(d.currentObject()->text, QStringLiteral("[lines.SPBM]"));
        QCOMPARE(d.currentObject()->fontFamily, QStringLiteral("宋体"));   // kept, though not installed
        QCOMPARE(d.currentObject()->barcodeType, BarcodeType::Code128);

        // Drag it 10 mm right and 2 mm down on the canvas.
        const QRectF before = d.currentObject()->geometry;
        const QPoint start = canvas->objectRect(master, added).center().toPoint();
        // canvas->scale() converts millimetres to pixels: at a scale of 4 the end point is start +
        // (40, 8), which the check below reads back as (10, 2) mm.
        const QPoint end = start + QPoint(qRound(10 * canvas->scale()), qRound(2 * canvas->scale()));
        QTest::mousePress(canvas, Qt::LeftButton, {}, start);
        // A first step of 3 px before the long move; the checks below still expect exactly 10 mm
        // and 2 mm, so this step does not add to the offset.
        QTest::mouseMove(canvas, start + QPoint(3, 0));
        QTest::mouseMove(canvas, end);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, end);
        // Only the top left moves; the unchanged size shows the press at the centre was taken as a
        // move, not a resize.
        QCOMPARE(d.currentObject()->geometry.topLeft(), before.topLeft() + QPointF(10, 2));
        QCOMPARE(d.currentObject()->geometry.size(), before.size());

        // Undo takes the move back, then the type, then the text.
        trigger(&d, "actUndo");
        QCOMPARE(d.reportTemplate().bands[master].objects[added].geometry, before);
        trigger(&d, "actUndo");
        // The second undo brings back Ean13, the type the barcode had before Code128 was chosen;
        // the text edit is not undone here.
        QCOMPARE(d.reportTemplate().bands[master].objects[added].barcodeType, BarcodeType::Ean13);

        // Move it again with the keyboard, save and read the file back.
        canvas->setFocus();
        // Reselecting after the undos gives the keyboard move a known target.
        d.select(master, added);
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
        // Shift+Right moves 5 mm, counted from the undone position, so x becomes before.x() + 5.
        QCOMPARE(d.reportTemplate().bands[master].objects[added].geometry.x(), before.x() + 5);
        trigger(&d, "actSave");
        // Saving clears the modified flag; the later Esc and close checks rely on new changes
        // setting it again.
        QVERIFY(!d.isModified());
        ReportTemplate back;
        QVERIFY2(back.load(path, &error), qPrintable(error));
        QVERIFY(back == d.reportTemplate());
        // The saved file differs from the original because it now holds the barcode.
        QVERIFY(!(back == original));

        // Deleting the object and undoing brings it back as it was.
        const ReportObject kept = d.reportTemplate().bands[master].objects[added];
        d.select(master, added);
        trigger(&d, "actDelete");
        // After the delete the band is back to its original count, which shows only the added
        // object was removed.
        QCOMPARE(d.reportTemplate().bands[master].objects.size(), original.bands[master].objects.size());
        trigger(&d, "actUndo");
        // Undo puts the whole object back, with every field equal to the copy taken before the
        // delete.
        QVERIFY(d.reportTemplate().bands[master].objects[added] == kept);

        // Preview without the caller's data shows the field names.
        trigger(&d, "actPreview");
        QCOMPARE(m_sink->previewed.size(), 1);
        // With no preview data set, the preview still prints the template, and its text contains
        // the raw field name SPMC.
        QVERIFY(m_sink->previewed[0].allText().contains(QStringLiteral("SPMC")));

        // Esc with changes asks too; Cancel keeps the designer and its changes.
        env.prompt().answers << Prompt::Answer::Cancel;
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(d.isVisible());
        // The delete and its undo left the designer modified, which is why Esc asks at all.
        QVERIFY(d.isModified());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("当前还没有保存，是否现在保存？"));

        // Closing with changes asks; No leaves the file as saved.
        env.prompt().answers << Prompt::Answer::No;
        // Answering No closes the designer without saving, so the file stays as it was at the last
        // save.
        d.close();
        QVERIFY(!d.isVisible());
        QVERIFY(env.prompt().saw(QStringLiteral("当前还没有保存，是否现在保存？")));
        ReportTemplate again;
        QVERIFY(again.load(path, &error));
        // The file on disk still matches the template read back right after the save.
        QVERIFY(again == back);
    }

    // Opened without data (from the print-format window of a key nobody printed yet), the
    // field list still offers every field the template prints, and the font box names the
    // template's font rather than the one this computer draws it with.
    void fieldListWithoutPreviewData()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const QString file = QStringLiteral("销售出库单打印格式.frf");
        QString error;
        QVERIFY(PrintFormats::ensureDefaultTemplate(QStringLiteral("xsd"), file, &error));
        ReportDesigner d;
        QVERIFY2(d.openFile(PrintFormats::templatePath(file), &error), qPrintable(error));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        // The field list is filled from the template's own fields even though no preview data was
        // given.
        auto *fields = d.findChild<QComboBox *>(QStringLiteral("PropField"));
        QVERIFY(fields);
        // MatchFixedString compares without case, so a field spelled in another case still counts
        // as found.
        for (const char *f : {"[header.ID]", "[lines.SPMC]", "[lines.JE]", "[company.gsmc]",
                              "[PAGE#]"})
            QVERIFY2(fields->findText(QLatin1String(f), Qt::MatchFixedString) >= 0, f);

        int master = -1;
        for (int i = 0; i < d.reportTemplate().bands.size(); ++i) {
            if (d.reportTemplate().bands[i].type == BandType::MasterData)
                master = i;
        }
        QVERIFY(master >= 0);
        // Selects the first object of the data band so the font box shows that object's font.
        d.select(master, 0);
        auto *font = d.findChild<QComboBox *>(QStringLiteral("PropFont"));
        // The box shows the template's family name even when this computer draws the text with
        // another font.
        QCOMPARE(font->currentText(), QStringLiteral("宋体"));

        // Picking a field puts it into the object's text.
        auto *text = d.findChild<QPlainTextEdit *>(QStringLiteral("PropText"));
        // Emptying the text first makes the check below depend only on the picked field.
        text->clear();
        const int i = fields->findText(QStringLiteral("[lines.DW]"));
        // The test needs the field at an index above 0, not just anywhere in the list.
        QVERIFY(i > 0);
        fields->setCurrentIndex(i);
        Q_EMIT fields->activated(i);
        // Picking a field adds it to the text; only containment is checked, not what surrounds it.
        QVERIFY2(d.currentObject()->text.contains(QStringLiteral("[lines.DW]")),
                 qPrintable(d.currentObject()->text));
        QCOMPARE(d.currentObject()->fontFamily, QStringLiteral("宋体"));
    }

    void bandsAndPage()
    {
        TestEnv env;
        QVERIFY(env.ok());
        ReportDesigner d;
        // No file by this name exists yet, so openFile starts a new template instead of reading
        // one.
        const QString path = PrintFormats::templatePath(QStringLiteral("新格式.frf"));
        QString error;
        // openFile still returns true for a path with no file behind it.
        QVERIFY(d.openFile(path, &error));   // a new file starts with a header and a data band
        QCOMPARE(d.reportTemplate().bands.size(), 2);
        d.addBand(BandType::Summary);
        d.addBand(BandType::ColumnHeader);
        // Bands keep print order, not insertion order: Summary went in first, yet ColumnHeader
        // sits at index 1 and Summary at the end.
        QCOMPARE(d.reportTemplate().bands[1].type, BandType::ColumnHeader);   // kept in print order
        QCOMPARE(d.reportTemplate().bands.last().type, BandType::Summary);
        // An object index of -1 selects the band itself, so actRemoveBand removes the ColumnHeader
        // and leaves 3 bands.
        d.select(1, -1);
        trigger(&d, "actRemoveBand");
        QCOMPARE(d.reportTemplate().bands.size(), 3);
        // Selecting nothing shows the page properties, where the landscape box lives.
        d.select(-1, -1);
        auto *landscape = d.findChild<QCheckBox *>(QStringLiteral("PropLandscape"));
        landscape->setChecked(true);
        QVERIFY(d.reportTemplate().page.landscape);
        d.addObject(ObjectKind::Text);
        auto *size = d.findChild<QDoubleSpinBox *>(QStringLiteral("PropSize"));
        size->setValue(18);
        // setValue alone does not hand the size in; the panel takes it on editingFinished.
        Q_EMIT size->editingFinished();
        QCOMPARE(d.currentObject()->fontSize, 18.0);
        // Typed but not yet handed in (no Enter, focus still in the box): saving takes it.
        d.findChild<QPlainTextEdit *>(QStringLiteral("PropText"))->setPlainText(QStringLiteral("合计：[SUM(JE)]"));
        // The text is set without Enter or a focus change; saving still hands it in before it
        // writes.
        trigger(&d, "actSave");
        QCOMPARE(d.currentObject()->text, QStringLiteral("合计：[SUM(JE)]"));
        ReportTemplate back;
        QVERIFY(back.load(path, &error));
        // The reread file equals the template in the designer, the late text included.
        QVERIFY(back == d.reportTemplate());
    }

    void resizeDuplicateAndBandHeight()
    {
        TestEnv env;
        QVERIFY(env.ok());
        ReportDesigner d;
        QString error;
        QVERIFY(d.openFile(PrintFormats::templatePath(QStringLiteral("标签.frf")), &error));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The same canvas the other tests find by object name, here reached through an accessor.
        DesignCanvas *canvas = d.canvas();
        // Band 1 is selected first so actText adds the new text object into it.
        d.select(1, -1);
        trigger(&d, "actText");
        const QRectF g = d.currentObject()->geometry;
        const int band = d.selectedBand();
        const int obj = d.selectedObject();

        // The corner handle resizes: 6 mm wider, 3 mm taller.
        const QRectF r = canvas->objectRect(band, obj);
        // The press point is 3 px inside the object's bottom-right corner, where the resize handle
        // is hit.
        const QPoint corner(int(r.right()) - 3, int(r.bottom()) - 3);
        const QPoint to = corner + QPoint(qRound(6 * canvas->scale()), qRound(3 * canvas->scale()));
        QTest::mousePress(canvas, Qt::LeftButton, {}, corner);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
        QCOMPARE(d.currentObject()->geometry.topLeft(), g.topLeft());
        // The top left stays put, so the corner drag grows only the size: e.g. 40 × 8 mm becomes
        // 46 × 11 mm.
        QCOMPARE(d.currentObject()->geometry.size(), g.size() + QSizeF(6, 3));

        // Dragging a band's lower edge changes its height.
        const double height = d.reportTemplate().bands[band].height;
        // The press is on the band's lower edge at its horizontal centre, which grabs the band
        // edge rather than an object.
        const QPoint edge(int(canvas->bandRect(band).center().x()), int(canvas->bandRect(band).bottom()));
        const QPoint lower = edge + QPoint(0, qRound(10 * canvas->scale()));
        QTest::mousePress(canvas, Qt::LeftButton, {}, edge);
        QTest::mouseMove(canvas, lower);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, lower);
        QCOMPARE(d.reportTemplate().bands[band].height, height + 10);
        // Dragging a band edge leaves the band selected with no object, shown as object index -1.
        QCOMPARE(d.selectedObject(), -1);

        // Copy: the same object 2 mm lower right, selected.
        d.select(band, obj);
        trigger(&d, "actCopy");
        // The copy is appended after the original, which was the band's last object, so the count
        // becomes obj + 2.
        QCOMPARE(d.reportTemplate().bands[band].objects.size(), obj + 2);
        // The copy lands 2 mm right and 2 mm down from the original and becomes the current
        // object.
        QCOMPARE(d.currentObject()->geometry.topLeft(), g.topLeft() + QPointF(2, 2));
        QCOMPARE(d.currentObject()->text, QStringLiteral("文本"));

        // Double-click puts the cursor into the text box.
        // (At its top left corner: the copy covers the rest of it.)
        QTest::mouseDClick(canvas, Qt::LeftButton, {},
                           canvas->objectRect(band, obj).topLeft().toPoint() + QPoint(3, 3));
        QCOMPARE(d.selectedObject(), obj);
        // The double-click moves keyboard focus to the panel's text box for the object under the
        // cursor.
        QCOMPARE(QApplication::focusWidget(), d.findChild<QPlainTextEdit *>(QStringLiteral("PropText")));

        // Three undos: copy, band height, resize.
        const int undos = d.undoCount();
        trigger(&d, "actUndo");
        trigger(&d, "actUndo");
        trigger(&d, "actUndo");
        QCOMPARE(d.undoCount(), undos - 3);
        QCOMPARE(d.reportTemplate().bands[band].objects[obj].geometry, g);
        // After the undos the original object's geometry and the band height are back to their
        // starting values.
        QCOMPARE(d.reportTemplate().bands[band].height, height);
        // Queues No for a save question that may still come as the designer is destroyed, so the
        // file is not written.
        env.prompt().answers << Prompt::Answer::No;
    }

    // Every property a shop sets in the side panel, set through the panel's own controls,
    // saved and read back: custom paper (kept when 横向 is ticked), margins, the label grid and
    // every object property.
    void panelPropertiesRoundTrip()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const QString path = PrintFormats::templatePath(QStringLiteral("自定义.frf"));
        ReportDesigner d;
        QString error;
        QVERIFY(d.openFile(path, &error));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        // The paper: 241 × 140 mm continuous forms, then landscape, then margins.
        d.select(-1, -1);
        auto *size = d.findChild<QComboBox *>(QStringLiteral("PropPageSize"));
        size->setCurrentIndex(size->findText(QStringLiteral("自定义")));
        Q_EMIT size->activated(size->currentIndex());
        // With custom paper chosen, the width and height boxes set customSize directly.
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropPageWidth"))->setValue(241);
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropPageHeight"))->setValue(140);
        QCOMPARE(d.reportTemplate().page.sizeId, QPageSize::Custom);
        QCOMPARE(d.reportTemplate().page.paperSize(), QSizeF(241, 140));
        d.findChild<QCheckBox *>(QStringLiteral("PropLandscape"))->setChecked(true);
        // Turning the page sideways keeps the custom size and does not fall back to a standard
        // paper.
        QCOMPARE(d.reportTemplate().page.sizeId, QPageSize::Custom);   // not turned into A4
        QCOMPARE(d.reportTemplate().page.customSize, QSizeF(241, 140));
        // Landscape swaps only the size the page reports: customSize stays 241 × 140, while
        // paperSize() gives 140 × 241.
        QCOMPARE(d.reportTemplate().page.paperSize(), QSizeF(140, 241));
        d.findChild<QCheckBox *>(QStringLiteral("PropLandscape"))->setChecked(false);
        // Landscape is turned off again, so the margins below apply to the upright 241 mm width.
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropMarginLeft"))->setValue(4.5);
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropMarginTop"))->setValue(6);
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropMarginRight"))->setValue(3);
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropMarginBottom"))->setValue(2);
        // Margins that leave no paper are not taken.
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropMarginRight"))->setValue(240);
        QCOMPARE(d.reportTemplate().page.marginRight, 3.0);
        // The box itself shows 3 again, not the refused 240.
        QCOMPARE(d.findChild<QDoubleSpinBox *>(QStringLiteral("PropMarginRight"))->value(), 3.0);

        // The label grid of the data band.
        int master = -1;
        for (int i = 0; i < d.reportTemplate().bands.size(); ++i) {
            if (d.reportTemplate().bands[i].type == BandType::MasterData)
                master = i;
        }
        QVERIFY(master >= 0);
        d.select(master, -1);
        // Each helper sets a panel control by name and sends the signal the panel acts on;
        // QVERIFY2 inside a helper reports a missing control by name.
        auto spin = [&d](const char *name, double v) {
            auto *s = d.findChild<QDoubleSpinBox *>(QLatin1String(name));
            QVERIFY2(s, name);
            s->setValue(v);
            Q_EMIT s->editingFinished();
        };
        auto ispin = [&d](const char *name, int v) {
            auto *s = d.findChild<QSpinBox *>(QLatin1String(name));
            QVERIFY2(s, name);
            s->setValue(v);
            Q_EMIT s->editingFinished();
        };
        auto tick = [&d](const char *name, bool on) {
            auto *c = d.findChild<QCheckBox *>(QLatin1String(name));
            QVERIFY2(c, name);
            c->setChecked(on);
        };
        auto choose = [&d](const char *name, const QString &text) {
            auto *c = d.findChild<QComboBox *>(QLatin1String(name));
            QVERIFY2(c, name);
            const int i = c->findText(text);
            QVERIFY2(i >= 0, qPrintable(text));
            c->setCurrentIndex(i);
            Q_EMIT c->activated(i);
        };
        // These controls belong to the selected data band, set through the band view of the panel.
        ispin("PropColumns", 3);
        spin("PropColumnWidth", 60);
        spin("PropColumnGap", 2.5);
        spin("PropRowGap", 1.5);
        ispin("PropStartPosition", 4);
        tick("PropNewPageAfter", true);
        // A reference into the designer's template; it is read right after the edits, before
        // anything else changes the bands.
        const Band &band = d.reportTemplate().bands[master];
        QCOMPARE(band.columns, 3);
        QCOMPARE(band.columnWidth, 60.0);
        QCOMPARE(band.columnGap, 2.5);
        QCOMPARE(band.rowGap, 1.5);
        // The panel counts labels from 1 and the band from 0, so 4 in the box is stored as 3.
        QCOMPARE(band.startPosition, 3);   // the fourth label is the first printed
        QVERIFY(band.newPageAfter);

        // A text with every property.
        d.addObject(ObjectKind::Text);
        auto *text = d.findChild<QPlainTextEdit *>(QStringLiteral("PropText"));
        text->setFocus();
        text->setPlainText(QStringLiteral("第一行\n[lines.SPMC]"));
        // Moving focus out of the text box hands the two-line text in, without Enter.
        d.findChild<QCheckBox *>(QStringLiteral("PropUnderline"))->setFocus();   // hands it in
        tick("PropUnderline", true);
        tick("PropWrap", true);
        tick("PropStretch", true);
        tick("PropFrameLeft", true);
        tick("PropFrameBottom", true);
        spin("PropLineWidth", 0.5);
        choose("PropLineStyle", QStringLiteral("虚线"));
        choose("PropVAlign", QStringLiteral("底端"));
        choose("PropAlign", QStringLiteral("右对齐"));
        choose("PropColor", QStringLiteral("红色"));
        auto *fill = d.findChild<QComboBox *>(QStringLiteral("PropBackground"));
        // The background box takes a typed colour; the panel reads it when its line edit reports
        // editingFinished.
        fill->setEditText(QStringLiteral("#ffeeaa"));
        Q_EMIT fill->lineEdit()->editingFinished();
        const ReportObject t = *d.currentObject();
        QCOMPARE(t.text, QStringLiteral("第一行\n[lines.SPMC]"));
        QVERIFY(t.underline && t.wordWrap && t.stretch);
        // Each frame side ticks its own flag, and the flags combine into one frame value.
        QCOMPARE(t.frame, FrameLeft | FrameBottom);
        QCOMPARE(t.lineWidth, 0.5);
        QCOMPARE(t.lineStyle, Qt::DashLine);
        QCOMPARE(t.alignment, Qt::AlignRight | Qt::AlignBottom);
        QCOMPARE(t.color, QColor(Qt::red));
        QCOMPARE(t.background, QColor(QStringLiteral("#ffeeaa")));
        // "四边" sets all four sides; the background goes again with "无".
        tick("PropFrame", true);
        // The all-sides box turns on all four flags at once, whatever sides were set before.
        QCOMPARE(d.currentObject()->frame, int(FrameAll));
        choose("PropBackground", QStringLiteral("无"));
        QVERIFY(!d.currentObject()->background.isValid());
        // The background is typed in once more, so the saved text object still has its colour.
        fill->setEditText(QStringLiteral("#ffeeaa"));
        Q_EMIT fill->lineEdit()->editingFinished();

        // A barcode without its digits, a picture chosen by file.
        d.select(master, -1);
        d.addObject(ObjectKind::Barcode);
        choose("PropBarcode", QStringLiteral("Code39"));
        tick("PropShowText", false);
        QCOMPARE(d.currentObject()->barcodeType, BarcodeType::Code39);
        QVERIFY(!d.currentObject()->showText);
        d.select(master, -1);
        d.addObject(ObjectKind::Picture);
        QDir().mkpath(AppPaths::file(QStringLiteral("pictures")));
        // Queues the path that the picture-file button's file question gets back.
        env.prompt().files << AppPaths::file(QStringLiteral("pictures/logo.png"));
        d.findChild<QPushButton *>(QStringLiteral("PropPictureFile"))->click();
        // The picked file is stored relative to the program's folder, not as the full path.
        QCOMPARE(d.currentObject()->text, QStringLiteral("pictures/logo.png"));   // kept relative
        tick("PropKeepAspect", false);
        QVERIFY(!d.currentObject()->keepAspect);

        trigger(&d, "actSave");
        ReportTemplate back;
        QVERIFY2(back.load(path, &error), qPrintable(error));
        // A reread equal to the template shows every panel property above survives a save.
        QVERIFY(back == d.reportTemplate());
        QCOMPARE(back.page.customSize, QSizeF(241, 140));
        QCOMPARE(back.page.marginLeft, 4.5);
        QCOMPARE(back.bands[master].startPosition, 3);
        // The text was the first object added to the data band, so it comes first in the saved
        // band.
        QCOMPARE(back.bands[master].objects.first().lineStyle, Qt::DashLine);

        // Reopened, the panel shows what was saved.
        ReportDesigner again;
        QVERIFY(again.openFile(path, &error));
        QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("PropPageSize"))->currentText(),
                 QStringLiteral("自定义"));
        QCOMPARE(again.findChild<QDoubleSpinBox *>(QStringLiteral("PropPageWidth"))->value(), 241.0);
        again.select(master, 0);
        QCOMPARE(again.findChild<QComboBox *>(QStringLiteral("PropLineStyle"))->currentText(),
                 QStringLiteral("虚线"));
        QCOMPARE(again.findChild<QPlainTextEdit *>(QStringLiteral("PropText"))->toPlainText(),
                 QStringLiteral("第一行\n[lines.SPMC]"));
        // The all-sides box shows ticked for an object whose frame holds all four flags.
        QVERIFY(again.findChild<QCheckBox *>(QStringLiteral("PropFrame"))->isChecked());
    }

    // "检查" lists the template's problems with the caller's data; a sound template has none.
    void checkListsProblems()
    {
        TestEnv env;
        QVERIFY(env.ok());
        ReportDesigner d;
        QString error;
        QVERIFY(d.openFile(PrintFormats::templatePath(QStringLiteral("检查.frf")), &error));
        // A data set with these three fields and no rows; check still looks fields up in it.
        auto lines = std::make_shared<MemoryDataSet>(QStringList{"SPMC", "SL", "DJ"});
        ReportData data;
        data.add(QStringLiteral("lines"), lines);   // no rows: fields are still looked up
        d.setPreviewData(data);
        // check returns a list of problems; an empty list means the template is sound, and the
        // result is shown as a prompt message.
        QVERIFY(d.check().isEmpty());
        QCOMPARE(env.prompt().lastText(), QStringLiteral("没有发现问题。"));
        int master = -1;
        for (int i = 0; i < d.reportTemplate().bands.size(); ++i) {
            if (d.reportTemplate().bands[i].type == BandType::MasterData)
                master = i;
        }
        d.select(master, -1);
        // The band is bound to "lines" through editableTemplate, writing the model directly
        // instead of going through the panel.
        d.editableTemplate().bands[master].dataSet = QStringLiteral("lines");
        d.addObject(ObjectKind::Text);
        // The object name is what the problem list puts in front of each expression.
        d.currentObject()->name = QStringLiteral("Amount");
        auto *text = d.findChild<QPlainTextEdit *>(QStringLiteral("PropText"));
        text->setFocus();
        // Two faults in one text: lines has no field DJX, and IIF gets two arguments where it
        // needs three.
        text->setPlainText(QStringLiteral("[lines.SL*lines.DJX] [IIF(lines.SL>1,'a')]"));
        // The text was not handed in by Enter; the check still sees it.
        trigger(&d, "actCheck");
        const QString shown = env.prompt().lastText();
        // A problem line names the object, then the expression, then the missing field.
        QVERIFY2(shown.contains(QStringLiteral("Amount：[lines.SL*lines.DJX] 数据集 lines 没有字段“DJX”")),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("需要 3 个参数")), qPrintable(shown));
    }

    // Report lists start with automatic columns; "转为固定列" turns them into objects for the
    // caller's columns, keeps what the user added, and the result prints both.
    void explicitColumnsKeepAddedObjects()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const QString file = PrintFormats::defaultFileName(QStringLiteral("bb_xsd"));
        QString error;
        QVERIFY(PrintFormats::ensureDefaultTemplate(QStringLiteral("bb_xsd"), file, &error));
        // The second list gives the fields' titles; the generated column header uses them.
        auto list = std::make_shared<MemoryDataSet>(QStringList{"ID", "KHMC", "ZJE"},
                                                    QStringList{"单号", "客户", "金额"});
        list->addRow({"XSD001", QStringLiteral("张三"), 12.5});
        ReportData data;
        data.add(QStringLiteral("list"), list);
        ReportDesigner d;
        QVERIFY(d.openFile(PrintFormats::templatePath(file), &error));
        d.setPreviewData(data);
        int master = -1;
        for (int i = 0; i < d.reportTemplate().bands.size(); ++i) {
            if (d.reportTemplate().bands[i].type == BandType::MasterData)
                master = i;
        }
        // The built-in list template starts with automatic columns on its data band.
        QVERIFY(d.reportTemplate().bands[master].autoColumns);
        d.select(master, -1);
        d.addObject(ObjectKind::Text);
        d.currentObject()->name = QStringLiteral("Added");
        d.findChild<QPlainTextEdit *>(QStringLiteral("PropText"))->setPlainText(QStringLiteral("备注：[list.KHMC]"));
        // Placing the added object at x = 200 mm puts it beside the generated columns.
        d.findChild<QDoubleSpinBox *>(QStringLiteral("PropX"))->setValue(200);
        // Clearing the selection hands in the panel's pending edits before the engine reads the
        // template.
        d.select(-1, -1);

        // Still automatic: the added field prints beside the generated columns.
        ReportEngine engine(d.reportTemplate());
        engine.setData(data);
        // The engine runs on a copy of the template with the one-row data set, so the added field
        // prints that row's customer name.
        QVERIFY(engine.run().allText().contains(QStringLiteral("备注：张三")));

        trigger(&d, "actExplicitColumns");
        const Band &band = *d.reportTemplate().findBand(BandType::MasterData);
        QVERIFY(!band.autoColumns);
        // 4 objects: one each for the three fields, with the user's object kept last.
        QCOMPARE(band.objects.size(), 4);
        QCOMPARE(band.objects.first().text, QStringLiteral("[list.ID]"));
        QCOMPARE(band.objects.last().name, QStringLiteral("Added"));
        const Band *header = d.reportTemplate().findBand(BandType::ColumnHeader);
        QVERIFY(header);
        QCOMPARE(header->objects.size(), 3);
        // Header cells take the titles, not the field names: index 1 holds the title of KHMC.
        QCOMPARE(header->objects[1].text, QStringLiteral("客户"));
        // The data band is searched again because the command may have inserted a column header
        // band, which can change band indices.
        for (int i = 0; i < d.reportTemplate().bands.size(); ++i) {
            if (d.reportTemplate().bands[i].type == BandType::MasterData)
                d.select(i, -1);
        }
        // The panel shows automatic columns switched off after the command.
        QVERIFY(!d.findChild<QCheckBox *>(QStringLiteral("PropAutoColumns"))->isChecked());
        trigger(&d, "actSave");

        // Printing the saved template through the report steps shows both.
        QVERIFY(PrintSteps::printReport(QStringLiteral("bb_xsd"), QStringLiteral("销售单查询"), list));
        QCOMPARE(m_sink->previewed.size(), 1);
        const QString printed = m_sink->previewed.last().allText();
        QVERIFY2(printed.contains(QStringLiteral("备注：张三")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("XSD001")));
        // The sink records warnings per preview; none here means every field in the saved template
        // resolved.
        QVERIFY(m_sink->previewed.last().warnings.isEmpty());
    }

    // An upgraded row without a file: "设计" asks for a name, the row takes it at once and the
    // designer starts from the key's default.
    void designingARowWithoutFile()
    {
        TestEnv env;
        QVERIFY(env.ok());
        // Empties the file name of the TXMBQ row, compared in lower case.
        QVERIFY(Db::exec(QStringLiteral("update gg_dj set DZ = '' where lower(DM) = 'txmbq'")));
        PrintFormatWindow w;
        w.setKey(QStringLiteral("TXMBQ"));
        w.show();
        // The queued text answers the file-name question.
        env.prompt().files << QStringLiteral("货架标签");
        QString seen;
        ReportTemplate opened;
        // A zero timer fires only once the event loop runs, which happens inside the modal
        // designer, so it can read the designer and close it.
        QTimer::singleShot(0, this, [&] {
            if (auto *d = qobject_cast<ReportDesigner *>(QApplication::activeModalWidget())) {
                seen = d->filePath();
                opened = d->reportTemplate();
                d->close();
            }
        });
        // click returns only after the modal designer has closed.
        w.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        // The name given is saved with ".frf" added, under the print-format folder.
        QCOMPARE(seen, PrintFormats::templatePath(QStringLiteral("货架标签.frf")));
        ReportTemplate def;
        QString error;
        QVERIFY(def.load(PrintFormats::defaultResource(QStringLiteral("TXMBQ")), &error));
        // The designer starts from the key's built-in default, read here from its resource.
        QVERIFY(opened == def);
        PrintFormats::FormatRow row;
        QVERIFY(PrintFormats::findRow(QStringLiteral("TXMBQ"), &row, &error));
        QCOMPARE(row.DZ, QStringLiteral("货架标签.frf"));
        // The row was written at once, so the window has no pending change.
        QVERIFY(!w.isModified());

        // Cancelling the name leaves an empty row as it was.
        QVERIFY(Db::exec(QStringLiteral("update gg_dj set DZ = '' where lower(DM) = 'txmbq'")));
        // Reloads the rows after the direct update above.
        w.openQuery();
        // With no name queued the question gets no name, so no designer opens and no timer is
        // needed.
        w.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();   // no name scripted
        QVERIFY(PrintFormats::findRow(QStringLiteral("TXMBQ"), &row, &error));
        QVERIFY(row.DZ.isEmpty());
    }

    // "恢复默认" puts the built-in template back for the current row and keeps the old file.
    void restoreDefaultForTheRow()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const QString file = PrintFormats::defaultFileName(QStringLiteral("xsd"));
        // The file name is bound as a parameter to the placeholder.
        QVERIFY(Db::exec(QStringLiteral("update gg_dj set DZ = ? where DM = 'xsd'"), {QStringLiteral("别的.frf")}));
        QDir().mkpath(AppPaths::printFormatDir());
        QFile own(PrintFormats::templatePath(file));
        QVERIFY(own.open(QIODevice::WriteOnly));
        // A minimal template with only a title, so the backup can be told apart from the default.
        own.write("<brelno-report version=\"1\" title=\"自己的\"/>");
        own.close();
        PrintFormatWindow w;
        w.setKey(QStringLiteral("xsd"));
        w.show();
        auto *restore = w.findChild<QPushButton *>(QStringLiteral("BtnRestoreDefault"));
        QVERIFY(restore);
        restore->click();   // the question is answered No: nothing changes
        // Row 0 is the only row shown for this key, and its file column still names the other
        // file.
        QCOMPARE(w.model()->item(0, PrintFormatWindow::ColDZ)->text(), QStringLiteral("别的.frf"));
        env.prompt().answers << Prompt::Answer::Yes;
        // The queued Yes lets the restore go ahead.
        restore->click();
        QCOMPARE(env.prompt().lastText(), QStringLiteral("已恢复默认打印格式。"));
        PrintFormats::FormatRow row;
        QString error;
        QVERIFY(PrintFormats::findRow(QStringLiteral("xsd"), &row, &error));
        // The row now names the key's default file again.
        QCOMPARE(row.DZ, file);
        ReportTemplate now;
        ReportTemplate def;
        QVERIFY(now.load(PrintFormats::templatePath(file), &error));
        QVERIFY(def.load(PrintFormats::defaultResource(QStringLiteral("xsd")), &error));
        QVERIFY(now == def);
        ReportTemplate kept;
        // The file that was replaced is kept next to it with ".bak" added.
        QVERIFY(kept.load(PrintFormats::templatePath(file) + QStringLiteral(".bak"), &error));
        QCOMPARE(kept.title, QStringLiteral("自己的"));
    }

    // A template of the older program's binary format: printing says what it is; designing
    // offers to start from the default and keeps the old file.
    void olderTemplatesAreRefusedWithAnOffer()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const QString file = PrintFormats::defaultFileName(QStringLiteral("rkd"));
        const QString path = PrintFormats::templatePath(file);
        QDir().mkpath(AppPaths::printFormatDir());
        // The explicit length makes the array keep bytes beyond the embedded zero byte, where the
        // plain const char* constructor would stop.
        const QByteArray old("FRF\x02\x00\x01binary report", 20);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();

        ReportData bill;
        bill.add(QStringLiteral("header"), std::make_shared<MemoryDataSet>(QStringList{"ID"}));
        // Printing refuses the old file and says what kind of file it is, rather than failing
        // silently.
        QVERIFY(!PrintSteps::printBill(QStringLiteral("rkd"), bill));
        QVERIFY2(env.prompt().saw(QStringLiteral("旧版程序的打印格式")), qPrintable(env.prompt().lastText()));
        // Nothing reached the sink, either printed or previewed.
        QVERIFY(m_sink->printed.isEmpty() && m_sink->previewed.isEmpty());

        PrintFormatWindow w;
        w.setKey(QStringLiteral("rkd"));
        w.show();
        bool opened = false;
        // Records whether a designer opened and closes it so the click can return.
        auto closeDesigner = [&opened] {
            if (auto *d = qobject_cast<ReportDesigner *>(QApplication::activeModalWidget())) {
                opened = true;
                d->close();
            }
        };
        QTimer::singleShot(0, this, closeDesigner);
        // No Yes is queued, so the offer to start from the default is declined and no designer
        // opens.
        w.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();   // answered No
        QVERIFY(!opened);
        // The last prompt was a question, not a plain message.
        QVERIFY(env.prompt().messages.last().question);
        QVERIFY(env.prompt().lastText().contains(QStringLiteral("从默认格式开始")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Declining leaves the old file exactly as written.
        QCOMPARE(f.readAll(), old);   // untouched
        f.close();

        // This time the offer is accepted.
        env.prompt().answers << Prompt::Answer::Yes;
        QTimer::singleShot(0, this, closeDesigner);
        w.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        QVERIFY(opened);
        QFile bak(path + QStringLiteral(".bak"));
        QVERIFY(bak.open(QIODevice::ReadOnly));
        // The old bytes are kept in the backup, unchanged.
        QCOMPARE(bak.readAll(), old);
        ReportTemplate now;
        QString error;
        QVERIFY2(now.load(path, &error), qPrintable(error));
        // The replaced file loads as a template and the bill now prints.
        QVERIFY(PrintSteps::printBill(QStringLiteral("rkd"), bill));
    }

    void designButtonOpensTheDesigner()
    {
        TestEnv env;
        QVERIFY(env.ok());
        PrintFormatWindow w;
        w.setKey(QStringLiteral("TXM"));
        w.show();
        QString seen;
        // The timer runs inside the designer's modal loop, records its file and closes it.
        QTimer::singleShot(0, this, [&seen] {
            if (auto *d = qobject_cast<ReportDesigner *>(QApplication::activeModalWidget())) {
                seen = d->filePath();
                d->close();
            }
        });
        w.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
        QCOMPARE(seen, PrintFormats::templatePath(QStringLiteral("条形码打印格式.frf")));
        // The designer only opens an existing file, so the default for TXM was written first.
        QVERIFY(QFile::exists(seen));   // the default was written for the designer
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every private slot as a test.
QTEST_MAIN(tst_ReportDesigner)
#include "tst_reportdesigner.moc"
