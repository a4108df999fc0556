#include "apppaths.h"
#include "backup.h"
#include "clock.h"
#include "database.h"
#include "dm_cs.h"
#include "testenv.h"
#include "tform1.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The close question of the main window and the backups it leaves behind.
class tst_Shutdown : public QObject
{
    Q_OBJECT

private:
    static const QString question()
    {
        return QStringLiteral("退出时备份数据吗（是-备份；否-不备份；取消-不退出）？");
    }

    // Every .bak file under `dir`, relative to it.
    static QStringList backups(const QString &dir)
    {
        QStringList found;
        const QDir d(dir);
        for (const QFileInfo &fi : d.entryInfoList({QStringLiteral("*.bak")}, QDir::Files))
            found << fi.fileName();
        for (const QFileInfo &fi : d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString &f : backups(fi.filePath()))
                found << fi.fileName() + QLatin1Char('/') + f;
        }
        found.sort();
        return found;
    }

private Q_SLOTS:
    void closeQuestion_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("bfValid");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("files");      // relative to the program folder
        QTest::addColumn<QString>("message");        // a message besides the question, or empty

        const int yes = int(Prompt::Answer::Yes);
        const int no = int(Prompt::Answer::No);
        const int cancel = int(Prompt::Answer::Cancel);
        const QString wrongPath = QStringLiteral("备份路径错，自动备份到软件安装目录下面\"backup\"");
        const QString network = QStringLiteral("本机为网络版，无需在本机备份。请在服务器端动行自动备份工具！");
        const QString day = QStringLiteral("星期一.bak");
        const QString date = QStringLiteral("20261214.bak");

        QTest::newRow("local yes, bf folder") << int(TestEnv::SQLite) << yes << true << true
            << QStringList{QStringLiteral("bf/") + date, QStringLiteral("bf/") + day} << QString();
        QTest::newRow("local no, bf folder") << int(TestEnv::SQLite) << no << true << true
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("local cancel, bf folder") << int(TestEnv::SQLite) << cancel << true << false
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("local yes, bf wrong") << int(TestEnv::SQLite) << yes << false << true
            << QStringList{QStringLiteral("backup/") + date, QStringLiteral("backup/") + day} << wrongPath;
        QTest::newRow("local no, bf wrong") << int(TestEnv::SQLite) << no << false << true
            << QStringList{QStringLiteral("backup/") + day} << QString();
        QTest::newRow("local cancel, bf wrong") << int(TestEnv::SQLite) << cancel << false << false
            << QStringList{QStringLiteral("backup/") + day} << QString();
        // The network edition copies nothing on Yes; No and Cancel keep a weekday copy of the
        // local file when there is one.
        QTest::newRow("network yes, bf folder") << int(TestEnv::Postgres) << yes << true << true
            << QStringList{} << network;
        QTest::newRow("network no, bf folder") << int(TestEnv::Postgres) << no << true << true
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("network cancel, bf folder") << int(TestEnv::Postgres) << cancel << true << false
            << QStringList{QStringLiteral("bf/") + day} << QString();
        QTest::newRow("network yes, bf wrong") << int(TestEnv::Postgres) << yes << false << true
            << QStringList{} << network;
        QTest::newRow("network no, bf wrong") << int(TestEnv::Postgres) << no << false << true
            << QStringList{QStringLiteral("backup/") + day} << QString();
        QTest::newRow("network cancel, bf wrong") << int(TestEnv::Postgres) << cancel << false << false
            << QStringList{QStringLiteral("backup/") + day} << QString();
    }

    void closeQuestion()
    {
        QFETCH(int, backend);
        QFETCH(int, answer);
        QFETCH(bool, bfValid);
        QFETCH(bool, closes);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        BRELNO_SKIP_WITHOUT_BACKEND(TestEnv::Backend(backend));
        TestEnv env{TestEnv::Backend(backend)};
        QVERIFY2(env.ok(), qPrintable(env.error()));
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));   // a Monday
        if (backend == TestEnv::Postgres) {
            // A local file left from the shop's local days.
            QString err;
            QVERIFY2(Db::createDatabase(DbTarget::file(AppPaths::databaseFile()), &err), qPrintable(err));
        }
        QDir(env.home()).mkpath(QStringLiteral("bf"));
        const QString bf = bfValid ? env.home() + QStringLiteral("/bf/")
                                   : env.home() + QStringLiteral("/no-such-folder/");
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET bf = ?"), {bf}));

        Tform1 form;
        form.show();
        env.prompt().answers << Prompt::Answer(answer);
        QCOMPARE(form.close(), closes);
        QCOMPARE(form.isVisible(), !closes);
        QCOMPARE(env.prompt().messages.first().text, question());
        QCOMPARE(backups(env.home()), files);
        if (message.isEmpty()) {
            QCOMPARE(env.prompt().messages.size(), 1);
        } else {
            QCOMPARE(env.prompt().messages.size(), 2);
            QVERIFY(env.prompt().messages.at(1).text.startsWith(message));
        }
    }

    void bfWithoutSeparatorNamesFilesBesideIt()
    {
        TestEnv env;
        Clock::setNow(QDateTime(QDate(2026, 12, 16), QTime(18, 0)));   // a Wednesday
        QDir(env.home()).mkpath(QStringLiteral("bf"));
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET bf = ?"), {QString(env.home() + QStringLiteral("/bf"))}));
        Tform1 form;
        env.prompt().answers << Prompt::Answer::Yes;
        QVERIFY(form.close());
        QCOMPARE(backups(env.home()),
                 (QStringList{QStringLiteral("bf20261216.bak"), QStringLiteral("bf星期三.bak")}));
    }

    void backupsUseTheChosenFile()
    {
        // Logged in on a file named by Tdbdz: that file is what gets copied.
        TestEnv env;
        const QString other = env.home() + QStringLiteral("/shop2.db");
        QString err;
        QVERIFY2(Db::createDatabase(DbTarget::file(other), &err), qPrintable(err));
        QVERIFY(Db::open(DbTarget::file(other), &err));
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET gsmc = ?"), {QStringLiteral("二号店")}));
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
        Tform1 form;
        env.prompt().answers << Prompt::Answer::No;
        QVERIFY(form.close());
        const QString copy = AppPaths::backupDir() + QStringLiteral("/星期一.bak");
        QVERIFY(Db::open(DbTarget::file(copy), &err));
        QCOMPARE(Db::scalar(QStringLiteral("select gsmc from BM_GSXX")).toString(), QStringLiteral("二号店"));
    }

    void failedCopiesAreReported()
    {
        TestEnv env;
        Clock::setNow(QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
        // Folders where the backup files should go make both copies fail.
        QDir(env.home()).mkpath(QStringLiteral("bf/20261214.bak"));
        QDir(env.home()).mkpath(QStringLiteral("bf/星期一.bak/x"));
        QVERIFY(Db::exec(QStringLiteral("UPDATE BM_GSXX SET bf = ?"), {QString(env.home() + QStringLiteral("/bf/"))}));
        Tform1 form;
        env.prompt().answers << Prompt::Answer::Yes;
        QVERIFY(form.close());   // the close goes on
        QVERIFY(env.prompt().saw(QStringLiteral("备份失败！")));
        QCOMPARE(env.prompt().lastText(), QStringLiteral("备份失败，请重试！"));
    }
};

QTEST_MAIN(tst_Shutdown)
#include "tst_shutdown.moc"
