/*
 * Tests the data-initialisation window opened from its menu item, on a database that init() seeds
 * with one row in each of several document and master-data tables. Every test gets a fresh
 * environment from startMainWindow(), then fill(), and cleanup() passes it to stopMainWindow().
 * Answers queued on the prompt decide the confirmation question: No must leave every row, and Yes
 * runs one of the two modes. count() then shows which tables were emptied, which were kept and
 * which customer balances were zeroed.
 */
#include "actions.h"
#include "maintenance_actions.h"
#include "datainitialisationwindow.h"
#include "mainwindowfixture.h"
#include "testenv.h"
#include "mainwindow.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

// The initialisation window: it asks before deleting, and each mode clears its tables.
class TestDataInitialisationWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<MainWindow> m_form;

    DataInitialisationWindow *open()
    {
        if (!Actions::clickItem(QStringLiteral("CD_CSH"), m_form.get()))
            return nullptr;
        return qobject_cast<DataInitialisationWindow *>(Actions::openWindow(QStringLiteral("CD_CSH")));
    }

    // Reads the single value of the query as an int; a null or invalid result comes out as 0.
    static int count(const char *sql) { return Db::scalar(QString::fromLatin1(sql)).toInt(); }

    // The BM_KH row has non-zero ZHYE and ZJF so that a reset to 0 by the business-documents mode
    // can be seen; each QVERIFY here returns only from fill().
    static void fill()
    {
        QVERIFY(Db::exec("insert into RKD_ZB (ID) values ('R1')"));
        QVERIFY(Db::exec("insert into XSD_MX (ID) values ('X1')"));
        QVERIFY(Db::exec("insert into BM_SP (BM, MC) values ('S1', '苹果')"));
        QVERIFY(Db::exec("insert into BM_KH (BM, MC, ZHYE, ZJF) values ('K1', '会员', 10, 20)"));
        QVERIFY(Db::exec("insert into DBD_ZB (ID) values ('D1')"));
    }

private Q_SLOTS:
    void init()
    {
        // A fresh environment, window and seeded data for every test, so no test sees the deletes
        // of another.
        QVERIFY2(startMainWindow(m_env, m_form), qPrintable(m_env->error()));
        fill();
    }

    void cleanup()
    {
        stopMainWindow(m_env, m_form);
    }

    void showsTheWarningAndHidesTheLists()
    {
        DataInitialisationWindow *w = open();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QString("CSH"));
        QCOMPARE(w->windowTitle(), QString("帐套初始化"));
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w->findChild<QLabel *>("Label1")->text(),
            QString("初始化前请先备份好，以免数据丢失！"));
        QVERIFY(!w->findChild<QListWidget *>("CheckListBox1")->isVisible());
        QCOMPARE(w->findChild<QPushButton *>("BitBtn1")->text(), QString("初 始 化 业 务 单 据"));
        QCOMPARE(w->findChild<QPushButton *>("BitBtn2")->text(),
            QString("初始化所有数据（包括业务单据和基础资料）"));
    }

    void declinedQuestionDeletesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("business documents") << "BitBtn1";
        QTest::newRow("all data") << "BitBtn2";
    }
    void declinedQuestionDeletesNothing()
    {
        QFETCH(QString, button);
        DataInitialisationWindow *w = open();
        QVERIFY(w);
        // The answer is queued before the click because the question is asked during the click.
        m_env->prompt().answers << Prompt::Answer::No;
        QTest::mouseClick(w->findChild<QPushButton *>(button), Qt::LeftButton);
        // Exactly one message means neither a success nor a failure message followed the refused
        // question.
        QCOMPARE(m_env->prompt().messages.size(), 1); // the question only
        QVERIFY(m_env->prompt().lastText().contains("不能恢复"));
        QCOMPARE(count("select count(*) from RKD_ZB"), 1);
        QCOMPARE(count("select count(*) from BM_SP"), 1);
    }

    void businessDocumentsModeKeepsTheMasterData()
    {
        DataInitialisationWindow *w = open();
        QVERIFY(w);
        m_env->prompt().answers << Prompt::Answer::Yes;
        QTest::mouseClick(w->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
        QCOMPARE(m_env->prompt().lastText(), QString("帐套初始化成功！"));
        QCOMPARE(m_env->prompt().messages.last().caption, QString("提示："));
        QCOMPARE(count("select count(*) from RKD_ZB"), 0);
        QCOMPARE(count("select count(*) from XSD_MX"), 0);
        QCOMPARE(count("select count(*) from BM_SP"), 1);
        // The customer row is kept but its two balances are set to 0.
        QCOMPARE(count("select count(*) from BM_KH where BM = 'K1' and ZHYE = 0 and ZJF = 0"), 1);
        // DBD_ZB keeps its row here, and in the all-data mode below as well.
        QCOMPARE(count("select count(*) from DBD_ZB"), 1);
        auto *list = w->findChild<QListWidget *>("CheckListBox1");
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Checked);
    }

    void allDataModeLeavesTheTwoStandardParties()
    {
        DataInitialisationWindow *w = open();
        QVERIFY(w);
        // The second run goes over tables that are already empty and must still report success
        // without adding a second copy of either standard party.
        for (int run = 0; run < 2; ++run) {
            m_env->prompt().answers << Prompt::Answer::Yes;
            QTest::mouseClick(w->findChild<QPushButton *>("BitBtn2"), Qt::LeftButton);
            QCOMPARE(m_env->prompt().lastText(), QString("帐套初始化！"));
        }
        QCOMPARE(count("select count(*) from BM_SP"), 0);
        QCOMPARE(count("select count(*) from BM_KH"), 1);
        // Only customer '999' and supplier '001' remain after the all-data mode.
        QCOMPARE(count("select count(*) from BM_KH where BM = '999'"), 1);
        QCOMPARE(count("select count(*) from BM_GHS"), 1);
        QCOMPARE(count("select count(*) from BM_GHS where BM = '001'"), 1);
        QCOMPARE(count("select count(*) from DBD_ZB"), 1);
    }

    void aFailureIsReportedAndNothingIsDeleted()
    {
        // With SRD_ZB gone, one step of the initialisation fails; the message names the table in
        // lower case.
        QVERIFY(Db::exec("drop table SRD_ZB"));
        DataInitialisationWindow *w = open();
        QVERIFY(w);
        m_env->prompt().answers << Prompt::Answer::Yes;
        QTest::mouseClick(w->findChild<QPushButton *>("BitBtn1"), Qt::LeftButton);
        QVERIFY(m_env->prompt().lastText().contains("失败"));
        QVERIFY(m_env->prompt().lastText().contains("srd_zb"));
        // The RKD_ZB row and the balance of 10 are both still there, so the deletes that ran
        // before the failure were not kept.
        QCOMPARE(count("select count(*) from RKD_ZB"), 1);
        QCOMPARE(count("select count(*) from BM_KH where ZHYE = 10"), 1);
    }
};

QTEST_MAIN(TestDataInitialisationWindow)
#include "tst_datainitialisationwindow.moc"
