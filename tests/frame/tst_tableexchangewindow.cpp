#include "actions.h"
#include "apppaths.h"
#include "session.h"
#include "inifile.h"
#include "maintenance_actions.h"
#include "tableexchange.h"
#include "mainwindowfixture.h"
#include "testenv.h"
#include "mainwindow.h"
#include "tableexchangewindow.h"
#include "xlsxexchange.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

using TableExchange::TableData;

// The import and export window, driven through its controls, in both file formats.
class tst_TGGDC : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;

    void start(TestEnv::Backend backend = TestEnv::SQLite)
    {
        QVERIFY2(startMainWindow(m_env, m_form, backend), qPrintable(m_env->error()));
    }

    TableExchangeWindow *open()
    {
        if (!Actions::clickItem(QStringLiteral("CD_DRDC"), m_form.get()))
            return nullptr;
        return qobject_cast<TableExchangeWindow *>(Actions::openWindow(QStringLiteral("CD_DRDC")));
    }

    static void fill()
    {
        const Dialect d = Db::dialect();
        QVERIFY(Db::exec(
            "insert into BM_SP (BM, MC, BZ, LSJ, JJ, KCXX, TDZ) values (?, ?, ?, ?, ?, ?, ?)",
            { "001", "红富士苹果 \"特级\"", QString(""), "12.3456", "-3.5", "0.1", 1 }));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC, BZ, LSJ) values (?, ?, ?, ?)",
            { "A-2", "It's 梨,\n第二行", QVariant(), "1234567.25" }));
        QVERIFY(Db::exec("insert into BM_KH (BM, MC, SR, ZHYE) values (?, ?, ?, ?)",
            { "K1", "张三", d.dateValue(QDate(1990, 2, 28)), "99.99" }));
        QVERIFY(Db::exec("insert into BM_KH (BM, MC) values (?, ?)", { "K2", "" }));
    }

    static TableData read(const QString &table)
    {
        TableData t;
        TableExchange::readTable(Db::main(), table, &t, nullptr);
        return t;
    }

    // Cell by cell, so that a difference names its row and column.
    static void compareTables(const TableData &actual, const TableData &expected)
    {
        QCOMPARE(actual.rows.size(), expected.rows.size());
        for (int r = 0; r < expected.rows.size(); ++r) {
            for (int c = 0; c < expected.columns.size(); ++c) {
                const QString where = QStringLiteral("%1 row %2 column %3")
                                          .arg(expected.table)
                                          .arg(r)
                                          .arg(expected.columns.at(c).name);
                QVERIFY2(actual.rows.at(r).at(c) == expected.rows.at(r).at(c),
                    qPrintable(where + ": " + actual.rows.at(r).at(c).toString() + " / "
                        + expected.rows.at(r).at(c).toString()));
            }
        }
    }

    static void choose(TableExchangeWindow *w, const char *direction, const char *kind)
    {
        w->findChild<QRadioButton *>(QString::fromLatin1(direction))->setChecked(true);
        w->findChild<QRadioButton *>(QString::fromLatin1(kind))->setChecked(true);
    }

    void clickStart(TableExchangeWindow *w)
    {
        QTest::mouseClick(w->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_env.reset();
    }

    void opensWithTheDefaultFolderAndClearedFlags()
    {
        start();
        QVERIFY(Db::exec("update GG_XTB set XZ = 'T'"));
        TableExchangeWindow *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QString("GGDC"));
        QCOMPARE(w->windowTitle(), QString("数据导入导出"));
        QCOMPARE(w->findChild<QLineEdit *>("LabeledEdit1")->text(), AppPaths::backupDir());
        QVERIFY(w->findChild<QRadioButton *>("Export")->isChecked());
        QVERIFY(w->findChild<QRadioButton *>("Dat")->isChecked());
        QCOMPARE(Db::scalar("select count(*) from GG_XTB where XZ <> 'F'").toInt(), 0);
        QVERIFY(w->findChild<QTableView *>("DBGrid1")->model()->rowCount() > 0);
        QCOMPARE(w->findChild<QProgressBar *>("ProgressBar1")->value(), 0);

        // The flag column is edited in the grid and kept as "T" or "F".
        QAbstractItemModel *model = w->findChild<QTableView *>("DBGrid1")->model();
        const QString table = model->index(0, 0).data().toString();
        QVERIFY(model->setData(model->index(0, 2), "t"));
        QCOMPARE(
            Db::scalar("select XZ from GG_XTB where MC = ?", { table }).toString(), QString("T"));
        QCOMPARE(model->index(0, 2).data().toString(), QString("T"));
        QVERIFY(model->setData(model->index(0, 2), "x"));
        QCOMPARE(
            Db::scalar("select XZ from GG_XTB where MC = ?", { table }).toString(), QString("F"));
    }

    void folderButtonAndCloseKeepTheFolder()
    {
        start();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        const QString dir = m_env->home() + "/交换";
        m_env->prompt().files << dir;
        QTest::mouseClick(w->findChild<QToolButton *>("SpeedButton1"), Qt::LeftButton);
        QCOMPARE(w->findChild<QLineEdit *>("LabeledEdit1")->text(), dir);
        w->close();
        QCOMPARE(currentSession->ini().readString("dc", "tlj"), dir);

        TableExchangeWindow *again = open();
        QVERIFY(again);
        QCOMPARE(again->findChild<QLineEdit *>("LabeledEdit1")->text(), dir);
    }

    void exportThenReplaceRoundTrips_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("extension");
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *bn = b == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s dat", bn) << b << "Dat"
                                        << ".dat";
            QTest::addRow("%s excel", bn) << b << "Excel"
                                          << ".xlsx";
        }
    }
    void exportThenReplaceRoundTrips()
    {
        QFETCH(int, backend);
        QFETCH(QString, kind);
        QFETCH(QString, extension);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        start(TestEnv::Backend(backend));
        fill();
        if (QTest::currentTestFailed())
            return;
        // A list row naming the employees is never followed.
        QVERIFY(Db::exec("insert into GG_XTB (MC, SM, XZ) values ('BM_YG', '员工', 'F')"));
        const TableData goods = read("BM_SP");
        const TableData members = read("BM_KH");
        const TableData stock = read("KC_KCDTB");

        TableExchangeWindow *w = open();
        QVERIFY(w);
        // A folder typed with a trailing backslash names the same files.
        const QString folder = m_env->home() + "/dc";
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(folder + "\\");
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));
        QCOMPARE(m_env->prompt().messages.last().caption, QString("提示："));
        QVERIFY(QFile::exists(folder + "/BM_SP" + extension));
        QVERIFY(QFile::exists(folder + "/KC_KCDTB" + extension));
        QVERIFY(!QFile::exists(folder + "/BM_YG" + extension));

        QVERIFY(Db::exec("delete from BM_SP where BM = '001'"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('X', '多余')"));
        QVERIFY(Db::exec("update BM_KH set MC = '李四', SR = null"));

        choose(w, "ImportReplace", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导入成功！"));
        compareTables(read("BM_SP"), goods);
        compareTables(read("BM_KH"), members);
        compareTables(read("KC_KCDTB"), stock);
        QCOMPARE(Db::scalar("select count(*) from BM_SP where BZ is null").toInt(), 1);
        QCOMPARE(Db::scalar("select count(*) from BM_SP where BZ = ''").toInt(), 1);
        QCOMPARE(w->findChild<QProgressBar *>("ProgressBar1")->value(), 0);
    }

    void importAddStopsAtADuplicateAndKeepsTheTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("dat") << "Dat";
        QTest::newRow("excel") << "Excel";
    }
    void importAddStopsAtADuplicateAndKeepsTheTable()
    {
        QFETCH(QString, kind);
        start();
        fill();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(m_env->home() + "/dc");
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));

        // Only the goods are listed, so the run meets the duplicate there.
        QVERIFY(Db::exec("delete from GG_XTB where MC <> 'BM_SP'"));
        QVERIFY(Db::exec("delete from BM_SP where BM = 'A-2'"));
        const TableData before = read("BM_SP");
        choose(w, "ImportAdd", kind.toLatin1().constData());
        clickStart(w);
        QVERIFY2(m_env->prompt().lastText().startsWith("导入失败！原因："),
            qPrintable(m_env->prompt().lastText()));
        QVERIFY(m_env->prompt().lastText().contains("BM_SP"));
        QCOMPARE(read("BM_SP").rows, before.rows);
        QCOMPARE(w->findChild<QProgressBar *>("ProgressBar1")->value(), 0);
    }

    void exportingTwiceReplacesEachFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("dat") << "Dat";
        QTest::newRow("excel") << "Excel";
    }
    void exportingTwiceReplacesEachFile()
    {
        QFETCH(QString, kind);
        start();
        fill();
        TableExchangeWindow *w = open();
        QVERIFY(w);
        const QString folder = m_env->home() + "/dc";
        w->findChild<QLineEdit *>("LabeledEdit1")->setText(folder);
        choose(w, "Export", kind.toLatin1().constData());
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));
        const QStringList firstFiles = QDir(folder).entryList(QDir::Files);

        QVERIFY(Db::exec("delete from BM_SP where BM = '001'"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('N1', '新商品')"));
        clickStart(w);
        QCOMPARE(m_env->prompt().lastText(), QString("导出成功！"));
        // The same files, nothing left beside them, and the goods file holds today's rows.
        QCOMPARE(QDir(folder).entryList(QDir::Files), firstFiles);
        const TableExchange::FileFormat format
            = kind == "Dat" ? TableExchange::datFormat() : XlsxExchange::format();
        TableData file;
        QString err;
        QVERIFY2(format.read(folder + "/BM_SP" + format.extension, &file, &err), qPrintable(err));
        const int bm = file.columnIndex("BM");
        QStringList codes;
        for (const QVariantList &row : std::as_const(file.rows))
            codes << row.at(bm).toString();
        codes.sort();
        QCOMPARE(codes, QStringList({ "A-2", "N1" }));
    }

    void excelFileHoldsSheet1WithColumnNames()
    {
        start();
        fill();
        TableData goods = read("BM_SP");
        const QString file = m_env->home() + "/BM_SP.xlsx";
        QString err;
        QVERIFY2(XlsxExchange::write(file, goods, &err), qPrintable(err));
        TableData back;
        QVERIFY2(XlsxExchange::read(file, &back, &err), qPrintable(err));
        QCOMPARE(back.columns.size(), goods.columns.size());
        QCOMPARE(back.columns.first().name, goods.columns.first().name);
        QCOMPARE(back.rows.size(), 2);
        const int mc = back.columnIndex("MC");
        QCOMPARE(back.rows.at(0).at(mc).toString(), QString("红富士苹果 \"特级\""));
        QVERIFY(!XlsxExchange::read(m_env->home() + "/none.xlsx", &back, &err));
        QFile junk(m_env->home() + "/junk.xlsx");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a workbook");
        junk.close();
        QVERIFY(!XlsxExchange::read(junk.fileName(), &back, &err));
        QVERIFY(!err.isEmpty());
    }
};

QTEST_MAIN(tst_TGGDC)
#include "tst_tableexchangewindow.moc"
