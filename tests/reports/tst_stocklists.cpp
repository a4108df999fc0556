#include "actions.h"
#include "datagrid.h"
#include "mainwindowfixture.h"
#include "printsink.h"
#include "programwindows.h"
#include "reportwindow.h"
#include "stocklists.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// The stock reports through their windows, opened from the main menu.

using namespace reports;

namespace {

bool seed(const QString &sql, const QVariantList &values = {})
{
    QString error;
    if (Db::exec(sql, values, &error))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(error));
    return false;
}

// Goods with minimums and stock over two warehouses:
//   A min 10, stock 5 + 4.5          listed (9.5)
//   B min 10, stock 10               not listed
//   C min 5, no stock row            listed (0)
//   D min 1, stock -3                listed
//   E min 0, stock 0                 never listed
//   F min 3, no category, stock 1    listed
//   G min 4, stock row "g" with 5    not listed (codes compare without case)
bool seedGoods()
{
    struct Goods
    {
        const char *code;
        double minimum;
        const char *category;
    };
    for (const Goods &g : { Goods{ "A", 10, "01" }, Goods{ "B", 10, "01" }, Goods{ "C", 5, "01" },
             Goods{ "D", 1, "01" }, Goods{ "E", 0, "01" }, Goods{ "F", 3, nullptr },
             Goods{ "G", 4, "01" } }) {
        if (!seed(QStringLiteral("insert into BM_SP (BM, MC, KCXX, LB) values (?, ?, ?, ?)"),
                QVariantList{ QString::fromLatin1(g.code),
                    QString(QString::fromLatin1(g.code) + QStringLiteral("品")), g.minimum,
                    g.category ? QVariant(QString::fromLatin1(g.category)) : QVariant() }))
            return false;
    }
    struct Stock
    {
        const char *warehouse;
        const char *goods;
        double quantity;
    };
    for (const Stock &s : { Stock{ "001", "A", 5 }, Stock{ "002", "A", 4.5 }, Stock{ "001", "B", 6 },
             Stock{ "002", "B", 4 }, Stock{ "001", "D", -3 }, Stock{ "001", "E", 0 },
             Stock{ "001", "F", 1 }, Stock{ "001", "g", 5 } }) {
        if (!seed(QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL) values (?, ?, '', ?)"),
                QVariantList{ QString::fromLatin1(s.warehouse), QString::fromLatin1(s.goods),
                    s.quantity }))
            return false;
    }
    return true;
}

} // namespace

class tst_StockLists : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<MainWindow> form;
    report::RecordingPrintSink *sink = nullptr;

private slots:
    void initTestCase() { ProgramWindows::install(); }
    void init()
    {
        sink = new report::RecordingPrintSink;
        report::PrintSink::install(sink);
    }
    void cleanup()
    {
        report::PrintSink::install(nullptr);
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.reset();
    }

    void lowStockAlarm_data()
    {
        TestEnv::addBackendColumn();
        TestEnv::addBackendRows();
    }
    void lowStockAlarm()
    {
        QFETCH(int, backend);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        QVERIFY(startMainWindow(env, form, TestEnv::Backend(backend)));
        QVERIFY(seedGoods());
        auto *w = openFromMenu<ReportWindow>(form.get(), QStringLiteral("N2"));
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("TBBKCBJ"));
        QVERIFY(!w->findChild<QLineEdit *>(QStringLiteral("Edit1"))->isVisibleTo(w));
        QVERIFY(!w->grid()->footerVisible());
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        QStringList listed;
        const QAbstractItemModel *rows = w->grid()->dataSet();
        for (int r = 0; r < rows->rowCount(); ++r)
            listed << rows->index(r, 0).data(Qt::EditRole).toString() + QLatin1Char('=')
                    + DisplayFormat::decimalText(rows->index(r, 6).data(Qt::EditRole));
        QCOMPARE(listed.join(u' '), QStringLiteral("A=9.5 C=0 D=-3 F=1"));

        // Design does nothing here; print is the plain table, upright, under the caption.
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton5"))->click();
        QVERIFY(env->prompt().messages.isEmpty());
        w->findChild<QToolButton *>(QStringLiteral("SpeedButton3"))->click();
        QCOMPARE(sink->previewed.size(), 1);
        const report::ReportDocument &doc = sink->previewed.first();
        QCOMPARE(doc.itemsNamed(0, QStringLiteral("Title")).value(0).text,
            QStringLiteral("商品库存报警表"));
        QVERIFY(!doc.layout->page.landscape);
        QVERIFY(doc.allText().contains(QStringLiteral("最低库存")));
    }
};

QTEST_MAIN(tst_StockLists)
#include "tst_stocklists.moc"
