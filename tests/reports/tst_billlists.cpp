#include "actions.h"
#include "billlists.h"
#include "billwindow.h"
#include "clock.h"
#include "datagrid.h"
#include "dialect.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "../printing/pdftext.h"
#include "readback.h"
#include "reportpreview.h"
#include "reporttestdata.h"
#include "reportui.h"
#include "reportwindow.h"
#include "session.h"
#include "sqlresultmodel.h"
#include "txguard.h"
#include "windowlayoutcheck.h"

#include <QComboBox>
#include <QPainter>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The bill lists through their windows, each opened from its menu item on a small database:
// rows, footers, the bill a double-click opens, the cost right, print, export, errors.

using namespace reports;
using ReportTestData::day;
using ReportUi::child;
using ReportUi::click;

namespace {

QList<Declaration> allLists()
{
    return billHeaderLists() + billLineLists();
}

Declaration listNamed(const QString &name)
{
    for (const Declaration &d : allLists()) {
        if (d.objectName == name)
            return d;
    }
    return {};
}

QString tableOf(const QString &from)
{
    return from.section(QLatin1Char(' '), 0, 0);
}

// Audited bills "R1".."Rn" of today in the list's tables, one line each, each summed figure
// `figure`, with `remark` as their header's remark.
bool seedBills(const Declaration &d, double figure, const QString &remark, int bills)
{
    const QString warehouse = currentSession->DefaultWarehouse;
    if (!Db::exec(QStringLiteral("insert into BM_SP (BM, MC, LB) values ('G1', '面包', '01')"))
        || !Db::exec(QStringLiteral("insert into BM_KH (BM, MC, CKBM) values ('M1', '会员', ?)"),
            { warehouse }))
        return false;
    const bool lines = d.fieldPrefix == QLatin1String("x.");
    const QString header = lines ? d.sourceTables.value(1) : d.sourceTables.value(0);
    const Dialect dialect = Db::dialect();
    const auto insert = [&](const QString &table, QHash<QString, QVariant> values, bool own) {
        const QStringList columns = dialect.existingColumns(Db::main(), table);
        for (const Field &f : d.fields) {
            if (own && f.sum && f.expr.isEmpty())
                values.insert(f.name.toLower(), figure);
        }
        QStringList names, marks;
        QVariantList bound;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!columns.contains(it.key(), Qt::CaseInsensitive))
                continue;
            names << it.key();
            marks << QStringLiteral("?");
            bound << it.value();
        }
        return Db::exec(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, names.join(u','), marks.join(u',')),
            bound);
    };
    for (int n = 1; n <= bills; ++n) {
        const QString id = QStringLiteral("R%1").arg(n);
        QHash<QString, QVariant> head = { { "id", id },
            { "rq", dialect.dateValue(Clock::today()) }, { "sh", QStringLiteral("T") },
            { "ckbm", warehouse }, { "qk", 0 }, { "khbm", QStringLiteral("M1") },
            { "sj", QStringLiteral("12:00") } };
        if (!remark.isEmpty())
            head.insert(QStringLiteral("bz"), remark);
        if (!insert(header, head, !lines))
            return false;
        if (lines) {
            QHash<QString, QVariant> line = { { "id", id }, { "djxh", 1 },
                { "spbm", QStringLiteral("G1") }, { "spmc", QStringLiteral("面包") },
                { "dj_id", QStringLiteral("B9") }, { "rq", dialect.dateValue(Clock::today()) } };
            if (!insert(d.sourceTables.value(0), line, true))
                return false;
        }
    }
    return true;
}

bool seedOneBill(const Declaration &d, double figure = 2.5, const QString &remark = {})
{
    return seedBills(d, figure, remark, 1);
}

// The texts a printed table shows in its `column`-th column (from 0), row after row.
QStringList printedColumn(const report::ReportDocument &doc, int column)
{
    QStringList texts;
    const QString name = QStringLiteral("Cell%1").arg(column + 1);
    for (const report::ReportPage &page : doc.pages) {
        for (const report::PageItem &it : page.items) {
            if (it.objectName() == name)
                texts << it.text;
        }
    }
    return texts;
}

// The printed table's column titles, in their order.
QStringList printedTitles(const report::ReportDocument &doc)
{
    QStringList titles;
    for (const report::PageItem &it : doc.pages.value(0).items) {
        if (it.objectName().startsWith(QLatin1String("ColumnHeader")))
            titles << it.text;
    }
    return titles;
}

// Where an item's text puts ink, in mm on the page, drawn as the page draws it but without
// cutting it off at its box: looked for up to 30 mm round the box.
QRectF inkOf(const report::PageItem &it, double dotsPerMm)
{
    const QRectF around = it.rect.adjusted(-30, -30, 30, 30);
    QImage img((around.size() * dotsPerMm).toSize(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.scale(dotsPerMm / report::unitsPerMm, dotsPerMm / report::unitsPerMm);
        p.translate(-around.topLeft() * report::unitsPerMm);
        p.setFont(report::reportFont(*it.style));
        p.setPen(Qt::black);
        const double px = report::textPaddingX, py = report::textPaddingY;
        const QRectF inner = it.rect.adjusted(px, py, -px, -py);
        p.drawText(QRectF(inner.topLeft() * report::unitsPerMm, inner.size() * report::unitsPerMm),
                   int(it.style->alignment) | (it.style->wordWrap ? Qt::TextWordWrap : 0)
                       | Qt::TextDontClip,
                   it.text);
    }
    QRect dots;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(line[x]) < 160)
                dots |= QRect(x, y, 1, 1);
        }
    }
    if (dots.isEmpty())
        return {};
    return QRectF(around.topLeft() + QPointF(dots.topLeft()) / dotsPerMm,
                  QSizeF(dots.size()) / dotsPerMm);
}

} // namespace

class tst_BillLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    report::RecordingPrintSink *sink = nullptr;
    QTemporaryDir pdfs;

    ReportWindow *open(const QString &item)
    {
        return openFromMenu<ReportWindow>(form.get(), item);
    }

    // Each field of the window's grid shows as a column under its title.
    static void checkTitles(ReportWindow *w)
    {
        for (const Field &f : w->declaration().fields) {
            const int c = w->grid()->columnOf(f.name);
            QVERIFY2(c >= 0, qPrintable(f.name));
            const QString title = f.gridTitle.isEmpty() ? f.label : f.gridTitle;
            QCOMPARE(w->grid()->columnTitle(c), QString(title).replace(u'|', u'\n'));
        }
    }

    // The sales week (see reporttestdata.h) in a list over its seven days.
    ReportWindow *openWeek(const QString &item, TestEnv::Backend backend = TestEnv::SQLite)
    {
        if (!startMainWindow(env, form, backend) || !ReportTestData::seedSalesWeek())
            return nullptr;
        ReportWindow *w = open(item);
        if (!w)
            return nullptr;
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(1));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(day(7));
        // The list starts on the user's warehouse; these lists look at every one.
        if (auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK"))
            lookup->setCurrentIndex(lookup->findData(allWarehouses));
        return w;
    }

private slots:
    void initTestCase()
    {
        ProgramWindows::install();
        QVERIFY(pdfs.isValid());
    }
    void init()
    {
        sink = new report::RecordingPrintSink;
        sink->pdfFolder = pdfs.path();
        report::PrintSink::install(sink);
    }
    void cleanup()
    {
        report::PrintSink::install(nullptr);
        stopMainWindow(env, form);
    }

    void everyList_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("list");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const Declaration &d : allLists())
                QTest::addRow("%s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres",
                    qPrintable(d.objectName))
                    << backend << d.objectName;
        }
    }
    // Opened by its menu item, empty until "汇总"; then the bill, its count and sums; a
    // double-click opens that bill.
    void everyList()
    {
        QFETCH(int, backend);
        QFETCH(QString, list);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        const Declaration d = listNamed(list);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(seedOneBill(d));
        ReportWindow *w = open(d.menuItem);
        QVERIFY(w);
        QCOMPARE(w->objectName(), list);
        QCOMPARE(w->windowTitle(), d.caption);
        QCOMPARE(w->grid()->dataSet()->rowCount(), 0);
        checkTitles(w);

        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
        // Every column wide enough for its title and its cells.
        const QStringList problems = WindowLayoutCheck::gridProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(w->grid()->footerText(0), QStringLiteral("合计:(1条)"));
        for (const Field &f : d.fields) {
            if (f.sum && f.expr.isEmpty())
                QCOMPARE(w->grid()->footerSum(f.name), QStringLiteral("2.5"));
        }
        if (const int sh = w->grid()->columnOf(QStringLiteral("SH")); sh >= 0)
            QCOMPARE(w->grid()->cellText(w->grid()->dataSet()->index(0, sh)),
                QStringLiteral("已审核"));

        w->grid()->setCurrentIndex(w->grid()->dataSet()->index(0, 0));
        w->drillDown();
        QCoreApplication::processEvents();
        if (!Actions::isRegistered(d.billItem)) {
            // Its window is not part of the program yet: said, nothing else happens.
            QVERIFY(env->prompt().saw(QStringLiteral("还不能打开")));
            return;
        }
        QWidget *bill = Actions::openWindow(d.billItem);
        QVERIFY(bill);
        QLineEdit *number = nullptr;
        for (QLineEdit *e : bill->findChildren<QLineEdit *>()) {
            if (e->objectName().compare(QLatin1String("Edit_id"), Qt::CaseInsensitive) == 0)
                number = e;
        }
        QVERIFY(number);
        QCOMPARE(number->text(), QStringLiteral("R1"));
        if (auto *goodsBill = qobject_cast<BillWindow *>(bill))
            QCOMPARE(goodsBill->bill()->id(), QStringLiteral("R1"));
    }

    // A list printed from its window never cuts a figure: the 22 columns of the sales list
    // take a smaller font, or go on a further line of each row, and every text stands whole
    // in its cell, in the layout, in the PDF and on the rendered page. The preview is headed
    // with the list's name.
    void printedFiguresAreWhole_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<double>("figure");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("printed");   // the figure as printed
        QTest::newRow("sales list, one sale of 24.00")
            << "Tbbxsd" << 24.0 << QString() << "24.00";
        QTest::newRow("sales list, large figures and a long remark")
            << "Tbbxsd" << 98765432.1 << QStringLiteral("顾客要求送货上门，").repeated(20)
            << "98765432.10";
        QTest::newRow("sales lines") << "Tbbxsdmx" << 24.0 << QString() << "24.00";
        QTest::newRow("receipt list") << "Tbbskd" << 24.0 << QString() << "24.00";
    }
    void printedFiguresAreWhole()
    {
        QFETCH(QString, list);
        QFETCH(double, figure);
        QFETCH(QString, remark);
        QFETCH(QString, printed);
        const Declaration d = listNamed(list);
        QVERIFY(startMainWindow(env, form));
        QVERIFY(seedOneBill(d, figure, remark));
        ReportWindow *w = open(d.menuItem);
        QVERIFY(w);
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
        const report::ReportDocument &doc = sink->previewed.first();
        QCOMPARE(report::ReportPreview(doc).windowTitle(), QStringLiteral("打印预览 - ") + d.caption);
        QVERIFY2(doc.allText().contains(printed), qPrintable(doc.allText()));
        for (int p = 0; p < doc.pageCount(); ++p) {
            // Drawn as the page is, but without cutting: no ink outside the cell.
            const double dpmm = 8;
            for (const report::PageItem &it : doc.pages[p].items) {
                if (it.kind != report::ObjectKind::Text || it.text.isEmpty())
                    continue;
                // The table's cells and headers, laid out by the engine, hold their text's
                // whole line boxes; every text holds its ink.
                if (it.objectName().startsWith(QLatin1String("Cell"))
                    || it.objectName().startsWith(QLatin1String("ColumnHeader")))
                    QVERIFY2(report::textFits(it),
                             qPrintable(it.objectName() + QLatin1Char(' ') + it.text));
                const QRectF ink = inkOf(it, dpmm);
                QVERIFY2(!ink.isEmpty(), qPrintable(it.objectName()));
                QVERIFY2(it.rect.adjusted(-0.15, -0.15, 0.15, 0.15).contains(ink),
                         qPrintable(it.objectName() + QLatin1Char(' ') + it.text));
            }
        }
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            return;
        // The PDF draws every word inside the cell that holds it.
        const PdfLayout paper = pdfLayout(sink->lastPdf());
        QCOMPARE(paper.pages.size(), doc.pageCount());
        int figures = 0;
        for (const PdfWord &word : paper.words) {
            const report::PageItem *holder = nullptr;
            for (const report::PageItem &it : doc.pages[word.page].items) {
                if (it.kind == report::ObjectKind::Text && it.rect.contains(word.box.center())
                    && (!holder || holder->rect.contains(it.rect)))
                    holder = &it;
            }
            QVERIFY2(holder, qPrintable(word.text));
            QVERIFY2(holder->rect.adjusted(-0.3, -0.3, 0.3, 0.3).contains(word.box),
                     qPrintable(QStringLiteral("%1 in %2").arg(word.text, holder->objectName())));
            if (word.text == printed)
                ++figures;
        }
        QVERIFY(figures > 0);
    }

    void footerFiguresFitTheirColumns_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("list");
        QTest::addColumn<double>("figure");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            for (const char *list :
                { "Tbbxsdmx", "Tbbxsd", "Tbbfkd", "Tbbrkdmx", "Tbbfkdmx", "Tbbskdmx", "Tbbzcd" }) {
                for (const double figure : { 33333333.33, -33333333.33 })
                    QTest::addRow("%s %s %s", backend == TestEnv::SQLite ? "sqlite" : "postgres",
                        list, figure < 0 ? "negative" : "positive")
                        << backend << QString::fromLatin1(list) << figure;
            }
        }
    }
    // Four bills whose sums have a digit more than any row, negative ones too: once the sums
    // are in, every footer figure and the count stand whole in their columns, measured with
    // the grid's own fonts, and read as the bills add up.
    void footerFiguresFitTheirColumns()
    {
        QFETCH(int, backend);
        QFETCH(QString, list);
        QFETCH(double, figure);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        const Declaration d = listNamed(list);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(seedBills(d, figure, QString(), 4));
        ReportWindow *w = open(d.menuItem);
        QVERIFY(w);
        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        QCoreApplication::processEvents();
        const QStringList problems = WindowLayoutCheck::gridProblems(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        const QString sum = Decimal::fromDouble(figure * 4).toString(2);
        for (const Field &f : d.fields) {
            if (!f.sum || !f.expr.isEmpty())
                continue;
            const int c = w->grid()->columnOf(f.name);
            const QString shown = w->grid()->footerText(c);
            // Quantities show as they are, money with its two places.
            QVERIFY2(shown == sum || shown + QStringLiteral("0") == sum
                    || shown + QStringLiteral(".00") == sum,
                qPrintable(f.name + QLatin1Char(' ') + shown));
        }
        QCOMPARE(w->grid()->footerText(0), QStringLiteral("合计:(4条)"));
    }

    void emphasisedFootersAreRedAndBold_data()
    {
        QTest::addColumn<QString>("list");
        for (const char *list : { "Tbbsrd", "Tbbzcd", "Tbbskdmx", "Tbbfkdmx", "Tbbdxjfd" })
            QTest::newRow(list) << QString::fromLatin1(list);
    }
    // The footer sums marked so show red and bold; the others plain.
    void emphasisedFootersAreRedAndBold()
    {
        QFETCH(QString, list);
        const Declaration d = listNamed(list);
        QVERIFY(startMainWindow(env, form));
        QVERIFY(seedOneBill(d, 98765.4));
        form->resize(1280, 900);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        ReportWindow *w = open(d.menuItem);
        QVERIFY(w);
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
        DataGrid *grid = w->grid();
        auto *footer = grid->findChild<QWidget *>(QStringLiteral("footer"));
        QVERIFY(footer);
        int emphasised = 0;
        for (const Field &f : d.fields) {
            if (!f.sum)
                continue;
            const int c = grid->columnOf(f.name);
            grid->scrollTo(grid->dataSet()->index(0, c));
            QCoreApplication::processEvents();
            const QImage image = footer->grab().toImage();
            const int left = grid->viewport()->x() - footer->x() + grid->columnViewportPosition(c);
            int red = 0;
            for (int y = 1; y < image.height() - 1; ++y) {
                for (int x = qMax(0, left + 1); x < qMin(image.width(), left + grid->columnWidth(c) - 1);
                     ++x) {
                    const QColor px = image.pixelColor(x, y);
                    red += px.red() > 150 && px.green() < 100 && px.blue() < 100 ? 1 : 0;
                }
            }
            QCOMPARE(red > 0, f.emphasised);
            QCOMPARE(grid->footerFont(c).bold(), f.emphasised);
            emphasised += f.emphasised ? 1 : 0;
        }
        QCOMPARE(emphasised, 1);
    }

    // Every printed column is headed in Chinese, fields the grid does not show included.
    void printedTitlesAreChinese_data()
    {
        QTest::addColumn<QString>("list");
        for (const Declaration &d : allLists())
            QTest::newRow(qPrintable(d.objectName)) << d.objectName;
    }
    void printedTitlesAreChinese()
    {
        QFETCH(QString, list);
        const Declaration d = listNamed(list);
        QVERIFY(startMainWindow(env, form));
        QVERIFY(seedOneBill(d));
        ReportWindow *w = open(d.menuItem);
        QVERIFY(w);
        click(w, "SpeedButton1");
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
        const QStringList titles = printedTitles(sink->previewed.first());
        QVERIFY(!titles.isEmpty());
        for (const QString &title : titles) {
            bool chinese = false;
            for (const QChar ch : title)
                chinese = chinese || ch.unicode() >= 0x4E00;
            QVERIFY2(chinese, qPrintable(title));
        }
    }

    // A printed list shows each figure as its grid does: the login's price places, money's
    // two, for the fields the grid leaves out too.
    void printedFiguresAsTheGridShowsThem()
    {
        QVERIFY(startMainWindow(env, form));
        QVERIFY(ReportTestData::seedSalesWeek());
        QVERIFY(Db::exec(QStringLiteral("update xsd_mx set ZQDJ = 14.9, ZK = 1, JJ = 6.21, "
                                        "SL = 10, JE = 149 where ID = 'A'")));
        currentSession->PriceFormat = QStringLiteral("#0.00");
        ReportWindow *w = open(QStringLiteral("CD_XSDMXCX"));
        QVERIFY(w);
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(1));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(day(7));
        if (auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK"))
            lookup->setCurrentIndex(lookup->findData(allWarehouses));
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), 4);
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
        const report::ReportDocument &doc = sink->previewed.first();
        DataGrid *grid = w->grid();
        const QAbstractItemModel *rows = grid->dataSet();
        QHash<QString, QStringList> printed; // by field
        for (int c = 0; c < grid->columnCountOf(); ++c) {
            if (!DataSetInfo::fieldVisible(rows, c) || grid->isHiddenByRights(c))
                continue;
            QStringList shown;
            for (int r = 0; r < rows->rowCount(); ++r)
                shown << grid->cellText(rows->index(r, c));
            const QStringList onPaper = printedColumn(doc, int(printed.size()));
            QCOMPARE(onPaper, shown);
            printed.insert(grid->fieldOf(c).toUpper(), onPaper);
        }
        QVERIFY2(printed.value(QStringLiteral("ZQDJ")).contains(QStringLiteral("14.90")),
            qPrintable(printed.value(QStringLiteral("ZQDJ")).join(u' ')));
        QVERIFY(printed.value(QStringLiteral("ZK")).contains(QStringLiteral("1.00")));
        QVERIFY(printed.value(QStringLiteral("JJZE")).contains(QStringLiteral("62.10")));
    }

    void computedAmountsAreExact_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("priceFormat");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *name = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s, no price places", name) << backend << QString();
            QTest::addRow("%s, two price places", name) << backend << QStringLiteral("#0.00");
            QTest::addRow("%s, three price places", name) << backend << QStringLiteral("#0.000");
        }
    }
    // The sales lines' purchase cost (cost price x quantity) and margin are amounts: every
    // cell and the footer show money's two places whatever the price places, and the footer is
    // the lines' exact decimal sum, over the whole query and over the filtered rows alike. The
    // costs of these 300 lines add up to 74640774.915 exactly, which REAL arithmetic misses by
    // a hair.
    void computedAmountsAreExact()
    {
        QFETCH(int, backend);
        QFETCH(QString, priceFormat);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(
            Db::exec(QStringLiteral("insert into BM_SP (BM, MC, LB) values ('G1', '面包', '01')")));
        QVERIFY(Db::exec(QStringLiteral("insert into xsd_zb (ID, RQ, SH, QK, CKBM) "
                                        "values ('N1', ?, 'T', 0, ?)"),
            { Db::dialect().dateValue(Clock::today()), currentSession->DefaultWarehouse }));
        Decimal cost, margin;
        {
            TransactionGuard tx;
            for (qint64 i = 1; i <= 300; ++i) {
                const Decimal price = Decimal::fromUnits(i * 49979687 % 1000000, 2);
                const Decimal quantity = Decimal::fromUnits(i * 1009 % 10000, 2) + 1;
                const Decimal lineMargin = Decimal::fromUnits(i * 7 % 1000, 1);
                cost += price * quantity;
                margin += lineMargin;
                QVERIFY(Db::exec(QStringLiteral("insert into xsd_mx (ID, DJXH, SPBM, SPMC, SL, DJ, "
                                                "JE, JJ, ML) values ('N1', ?, 'G1', '面包', ?, 0, "
                                                "0, ?, ?)"),
                    { i, quantity.toVariant(), price.toVariant(), lineMargin.toVariant() }));
            }
            QVERIFY(tx.commit());
        }
        QCOMPARE(cost.toString(), QStringLiteral("74640774.915"));
        currentSession->PriceFormat = priceFormat;
        ReportWindow *w = open(QStringLiteral("CD_XSDMXCX"));
        QVERIFY(w);
        click(w, "SpeedButton1");
        QVERIFY2(env->prompt().messages.isEmpty(), qPrintable(env->prompt().lastText()));
        DataGrid *grid = w->grid();
        const int costColumn = grid->columnOf(QStringLiteral("JJZE"));
        const int marginColumn = grid->columnOf(QStringLiteral("ML"));
        const auto checkShown = [&] {
            QCOMPARE(grid->footerText(0), QStringLiteral("合计:(300条)"));
            QCOMPARE(grid->footerText(costColumn), QStringLiteral("74640774.92"));
            QCOMPARE(grid->footerText(marginColumn), margin.toString(2));
            const QAbstractItemModel *rows = grid->dataSet();
            QVERIFY(rows->rowCount() > 0);
            for (int r = 0; r < rows->rowCount(); ++r) {
                const auto value = [&](const char *field) {
                    return Decimal::fromVariant(
                        rows->index(r, grid->columnOf(QLatin1String(field))).data(Qt::EditRole));
                };
                QCOMPARE(grid->cellText(rows->index(r, costColumn)),
                    (value("JJ") * value("SL")).toString(2));
                QCOMPARE(grid->cellText(rows->index(r, marginColumn)), value("ML").toString(2));
            }
            const QStringList problems = WindowLayoutCheck::gridProblems(w);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        };
        checkShown();
        if (QTest::currentTestFailed())
            return;
        // Every line is of that goods item: the filter leaves them all.
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("面包"));
        QCoreApplication::processEvents();
        checkShown();
    }

    void reportsBeforeTheFirstQuery_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("datesLabel"); // empty: no dates
        QTest::newRow("进销存汇总表") << QStringLiteral("N3") << QStringLiteral("日期范围：");
        QTest::newRow("销售业绩汇总表")
            << QStringLiteral("CD_XSDYJCX") << QStringLiteral("开单日期：");
        QTest::newRow("商品销售排行") << QStringLiteral("CD_XSPH") << QStringLiteral("日期范围：");
        QTest::newRow("流水账查询") << QStringLiteral("N1") << QStringLiteral("日期范围：");
        QTest::newRow("商品库存报警表") << QStringLiteral("N2") << QString();
    }
    // Opened from the menu and not queried yet: every column under its title, the dates under
    // the window's own label.
    void reportsBeforeTheFirstQuery()
    {
        QFETCH(QString, item);
        QFETCH(QString, datesLabel);
        QVERIFY(startMainWindow(env, form));
        ReportWindow *w = open(item);
        QVERIFY(w);
        QCOMPARE(w->grid()->dataSet()->rowCount(), 0);
        checkTitles(w);
        QStringList labels;
        for (QLabel *l : w->findChildren<QLabel *>()) {
            if (l->isVisibleTo(w)
                && (l->text() == QStringLiteral("开单日期：")
                    || l->text() == QStringLiteral("日期范围：")))
                labels << l->text();
        }
        QCOMPARE(labels, datesLabel.isEmpty() ? QStringList() : QStringList { datesLabel });
    }

    // A user without the cost right sees no cost, cost total or margin: not in the grid, not
    // on paper, not in the workbook.
    void costsNeedRight10_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void costsNeedRight10()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(ReportTestData::seedSalesWeek());
        currentSession->UserRights = QStringLiteral("QX-16,21,");
        ReportWindow *w = open(QStringLiteral("CD_XSDMXCX"));
        QVERIFY(w);
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(1));
        child<QDateEdit>(w, "DateTimePicker2")->setDate(day(7));
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), 4);
        for (const char *cost : { "JJ", "JJZE", "ML" })
            QVERIFY2(!w->grid()->isColumnVisible(w->grid()->columnOf(QLatin1String(cost))), cost);
        QVERIFY(w->grid()->isColumnVisible(w->grid()->columnOf(QStringLiteral("DJ"))));

        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
        const QString paper = sink->previewed.first().allText();
        QVERIFY(paper.contains(QStringLiteral("单价")));
        QVERIFY(!paper.contains(QStringLiteral("进价")));
        QVERIFY(!paper.contains(QStringLiteral("毛利")));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            const QString text = ReadBack::pdfText(sink->lastPdf());
            QVERIFY2(text.contains(QStringLiteral("单价")), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("进价")) && !text.contains(QStringLiteral("毛利")));
        }

        const QString file = env->home() + QStringLiteral("/lines.xlsx");
        env->prompt().files << file;
        click(w, "SpeedButton4");
        const QString book = ReadBack::workbookText(file);
        QVERIFY2(book.contains(QStringLiteral("单价")), qPrintable(env->prompt().lastText()));
        QVERIFY(!book.contains(QStringLiteral("进价")));
        QVERIFY(!book.contains(QStringLiteral("毛利")));

        // With the right the same list carries them.
        currentSession->UserRights = QStringLiteral("QX-10,16,21,");
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w = open(QStringLiteral("CD_XSDMXCX"));
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(1));
        click(w, "SpeedButton1");
        QVERIFY(w->grid()->isColumnVisible(w->grid()->columnOf(QStringLiteral("JJZE"))));
        QCOMPARE(w->grid()->footerSum(QStringLiteral("JJZE")), QStringLiteral("24"));
    }

    // The filter box narrows rows and sums at once; the count stays the query's; export and
    // print take the filtered rows; typed quotes are plain text.
    void filterBox()
    {
        ReportWindow *w = openWeek(QStringLiteral("CD_XSDCX"));
        QVERIFY(w);
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->footerSum(QStringLiteral("ZJE")), QStringLiteral("280"));
        QCOMPARE(w->grid()->footerText(0), QStringLiteral("合计:(7条)"));
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("顾客C"));
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
        QCOMPARE(w->grid()->footerSum(QStringLiteral("ZJE")), QStringLiteral("30"));
        QCOMPARE(w->grid()->footerText(0), QStringLiteral("合计:(7条)"));
        QCOMPARE(w->grid()->cellText(w->grid()->dataSet()->index(0, w->grid()->columnOf("SH"))),
            QStringLiteral("未审核"));

        const QString file = env->home() + QStringLiteral("/filtered.xlsx");
        env->prompt().files << file;
        click(w, "SpeedButton4");
        const QString book = ReadBack::workbookText(file);
        QVERIFY(book.contains(QStringLiteral("顾客C")));
        QVERIFY(!book.contains(QStringLiteral("顾客A")));
        QVERIFY(book.contains(QStringLiteral("销售出库单查询")));

        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("' or '1'='1"));
        QCOMPARE(w->grid()->dataSet()->rowCount(), 0);
        child<QLineEdit>(w, "Edit1")->clear();
        QCOMPARE(w->grid()->dataSet()->rowCount(), 7);

        // Text typed before a query filters its rows; the count is then the filtered one.
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("顾客"));
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->footerText(0), QStringLiteral("合计:(7条)"));
    }

    // The sales line list's field choice searches one field.
    void fieldChoice()
    {
        ReportWindow *w = openWeek(QStringLiteral("CD_XSDMXCX"));
        QVERIFY(w);
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), 4);
        child<QComboBox>(w, "ComboBox3")->setCurrentText(QStringLiteral("商品编码"));
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("G"));
        QCOMPARE(w->grid()->dataSet()->rowCount(), 4);
        child<QComboBox>(w, "ComboBox3")->setCurrentText(QStringLiteral("单号"));
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("E"));
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
        // The line of goods deleted since is listed with its own code and name.
        child<QComboBox>(w, "ComboBox3")->setCurrentText(QStringLiteral("商品名称"));
        child<QLineEdit>(w, "Edit1")->setText(QStringLiteral("GX"));
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
    }

    // "*汇总*" multiplies the shown figures in memory and says so in the title, the count,
    // the print and the export; the stored bills keep theirs; a new query shows them again.
    void scaledFigures()
    {
        ReportWindow *w = openWeek(QStringLiteral("CD_XSDCX"));
        QVERIFY(w);
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->footerSum(QStringLiteral("ZJE")), QStringLiteral("280"));
        click(w, "SpeedButton6");
        QCOMPARE(w->grid()->footerSum(QStringLiteral("ZJE")), QStringLiteral("523.6"));
        QVERIFY(w->windowTitle().contains(salesScaleMark));
        QVERIFY(w->grid()->footerText(0).contains(salesScaleMark));
        QVERIFY(!w->grid()->isColumnVisible(w->grid()->columnOf(QStringLiteral("ZSL"))));
        // Pressed again at once: nothing more.
        click(w, "SpeedButton6");
        QCOMPARE(w->grid()->footerSum(QStringLiteral("ZJE")), QStringLiteral("523.6"));
        QCOMPARE(Db::scalar(QStringLiteral("select sum(ZJE) from xsd_zb")).toDouble(), 280.0);

        click(w, "SpeedButton3");
        QVERIFY(sink->previewed.last().allText().contains(salesScaleMark));
        const QString file = env->home() + QStringLiteral("/scaled.xlsx");
        env->prompt().files << file;
        click(w, "SpeedButton4");
        QVERIFY(ReadBack::workbookText(file).contains(salesScaleMark));

        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->footerSum(QStringLiteral("ZJE")), QStringLiteral("280"));
        QVERIFY(!w->windowTitle().contains(salesScaleMark));
        QVERIFY(!w->grid()->isColumnVisible(w->grid()->columnOf(QStringLiteral("ZSL"))));
    }

    // A failed query says so in Chinese and keeps the rows the list showed, with their count:
    // the list never looks like "no bills".
    void queryError_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void queryError()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        ReportWindow *w = openWeek(QStringLiteral("CD_XSDCX"), TestEnv::Backend(backend));
        QVERIFY(w);
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), 7);
        QVERIFY(Db::exec(QStringLiteral("drop table xsd_zb")));
        click(w, "SpeedButton1");
        QVERIFY(env->prompt().saw(QStringLiteral("查询失败")));
        QCOMPARE(w->grid()->dataSet()->rowCount(), 7);
        QCOMPARE(w->grid()->footerText(0), QStringLiteral("合计:(7条)"));
    }

    // Printing without a template row, or with a template name that leads elsewhere, prints
    // the plain table under the caption.
    void printFallsBackToThePlainTable_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("no row for the key") << QStringLiteral("delete from gg_dj where DM = 'bb_xsd'");
        QTest::newRow("missing file")
            << QStringLiteral("update gg_dj set DZ = 'nosuch.frf' where DM = 'bb_xsd'");
        QTest::newRow("a path out of PrintFormat")
            << QStringLiteral("update gg_dj set DZ = '../../../etc/passwd' where DM = 'bb_xsd'");
    }
    void printFallsBackToThePlainTable()
    {
        QFETCH(QString, change);
        ReportWindow *w = openWeek(QStringLiteral("CD_XSDCX"));
        QVERIFY(w);
        click(w, "SpeedButton1");
        QVERIFY(Db::exec(change));
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 1);
        const report::ReportDocument &doc = sink->previewed.first();
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Title")).value(0).text,
            QStringLiteral("销售出库单查询"));
        QVERIFY(doc.allText().contains(QStringLiteral("顾客G")));
        QVERIFY(!env->prompt().saw(QStringLiteral("打印成功")));

        // With the template, its title and the success message.
        QVERIFY(Db::exec(QStringLiteral("delete from gg_dj where DM = 'bb_xsd'")));
        QVERIFY(Db::exec(QStringLiteral("insert into gg_dj (DM, MC, DZ) values "
                                         "('bb_xsd', '销售出库单查询', '销售出库单查询打印格式.frf')")));
        click(w, "SpeedButton3");
        QCOMPARE(sink->previewed.size(), 2);
        QCOMPARE(sink->previewed.last().itemsNamed(0, QStringLiteral("ReportTitle")).value(0).text,
            QStringLiteral("销售出库单查询"));
        QCOMPARE(env->prompt().lastText(), QStringLiteral("打印成功"));
    }

    void longQueryCanBeCancelled_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addRow("sqlite") << int(TestEnv::SQLite);
        QTest::addRow("postgres") << int(TestEnv::Postgres);
    }
    // A query that runs long shows the progress window, which cancels it (on the server too);
    // the list keeps what it showed (nothing yet), and the next query runs.
    void longQueryCanBeCancelled()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        Declaration d;
        d.objectName = QStringLiteral("SlowList");
        d.caption = QStringLiteral("慢查询");
        d.from = QStringLiteral("(with recursive c(n) as (select 1 union all select n + 1 from c "
                                "where n < 200000000) select max(n) as ID from c) z");
        d.dateCondition.clear();
        Field id;
        id.name = QStringLiteral("ID");
        id.label = QStringLiteral("单号");
        d.fields = { id };
        ReportWindow w(d);
        w.show();
        bool sawProgress = false;
        QTimer cancel;
        cancel.setInterval(20);
        connect(&cancel, &QTimer::timeout, &w, [&] {
            auto *progress = w.findChild<QWidget *>(QStringLiteral("QueryProgress"));
            if (progress && progress->isVisible()) {
                sawProgress = true;
                child<QPushButton>(progress, "CancelQuery")->click();
            }
        });
        cancel.start();
        QElapsedTimer took;
        took.start();
        QVERIFY(!w.runQuery());
        cancel.stop();
        QVERIFY(sawProgress);
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(env->prompt().saw(QStringLiteral("查询已取消")));
        QCOMPARE(w.grid()->dataSet()->rowCount(), 0);

        // The connection carries on: a short query of the same window runs to its end.
        Declaration quick = d;
        quick.from = QStringLiteral("(select 7 as ID) z");
        ReportWindow again(quick);
        again.show();
        QVERIFY(again.runQuery());
        QCOMPARE(again.grid()->dataSet()->rowCount(), 1);
        QCOMPARE(again.grid()->dataSet()->index(0, 0).data(Qt::EditRole).toInt(), 7);
    }

    // Without right "16" the warehouse is the user's own, whatever the list shows.
    void warehouseWithoutRight16()
    {
        QVERIFY(startMainWindow(env, form));
        QVERIFY(ReportTestData::seedSalesWeek());
        currentSession->UserRights = QStringLiteral("QX-10,21,");
        currentSession->DefaultWarehouse = QStringLiteral("002");
        ReportWindow *w = open(QStringLiteral("CD_XSDCX"));
        QVERIFY(w);
        auto *lookup = child<QComboBox>(w, "DBLookupComboboxEh_CK");
        QVERIFY(!lookup->isEnabled());
        QCOMPARE(lookup->currentData().toString(), QStringLiteral("002"));
        QCOMPARE(child<QLineEdit>(w, "EDIT_CKMC")->text(), QStringLiteral("分店"));
        lookup->setCurrentIndex(lookup->findData(allWarehouses));
        child<QDateEdit>(w, "DateTimePicker1")->setDate(day(1));
        click(w, "SpeedButton1");
        QCOMPARE(w->grid()->dataSet()->rowCount(), 1);
    }
};

QTEST_MAIN(tst_BillLists)
#include "tst_billlists.moc"
