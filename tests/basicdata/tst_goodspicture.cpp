/*
 * Tests the goods picture window by driving it the way a user would. Each test builds a fresh
 * TestEnv and writes a BM_SP row. It then opens the window by goods code and clicks the buttons by
 * object name: BitBtn1 chooses a file, BitBtn2 clears and BitBtn3 closes. Finally it reads TP back
 * from the database. File dialog answers are queued in env.prompt().files, and a click with
 * nothing queued acts as a cancelled dialog. The window is one shared instance that open() hands
 * back each time, so it is deleted only once, after the last test function.
 */
#include "database.h"
#include "goodspicturewindow.h"
#include "testenv.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

// The goods picture window: the path it stores in BM_SP.TP, clearing, goods not yet written,
// and the caller's refresh only while the caller is open.
class tst_GoodsPicture : public QObject
{
    Q_OBJECT

private:
    // Writes a 40x20 red image under the test home folder and returns its full path. QImage::save
    // picks the format from the file suffix.
    static QString makePicture(const TestEnv &env, const QString &name)
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = env.home() + QLatin1Char('/') + name;
        image.save(path);
        return path;
    }
    // Returns a QVariant rather than a string so callers can tell a Null TP from an empty one.
    static QVariant storedPath(const QString &code)
    {
        return Db::scalar(QStringLiteral("select TP from BM_SP where BM=?"), { code });
    }
    // Looks buttons up by object name, so renaming a button in the window breaks these tests.
    static void click(QWidget *w, const char *name)
    {
        QTest::mouseClick(w->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    }

private Q_SLOTS:
    // open() reuses one window across test functions, so it is deleted here and nowhere else.
    void cleanupTestCase() { delete GoodsPictureWindow::current(); }
    void storesTheChosenPath_data();
    void storesTheChosenPath();
    void goodsNotWrittenStoresNothing();
    void storedPathsOfEitherForm_data();
    void storedPathsOfEitherForm();
    void callerRefreshedOnlyWhileOpen();
};

void tst_GoodsPicture::storesTheChosenPath_data()
{
    QTest::addColumn<QString>("before"); // TP before ("*" = a picture file)
    QTest::addColumn<QStringList>("steps"); // "choose", "cancel", "clear"
    QTest::addColumn<QString>("after"); // "*" = the chosen file, "" = Null
    QTest::newRow("choose stores the path") << "" << QStringList { "choose" } << "*";
    QTest::newRow("cancelled dialog keeps the old path") << "*" << QStringList { "cancel" } << "*";
    QTest::newRow("clear removes the stored path") << "*" << QStringList { "clear" } << "";
    QTest::newRow("clear, then choose") << "" << QStringList { "clear", "choose" } << "*";
}

void tst_GoodsPicture::storesTheChosenPath()
{
    QFETCH(QString, before);
    QFETCH(QStringList, steps);
    QFETCH(QString, after);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The non-ASCII file name checks that such paths are stored and read back unchanged.
    const QString picture = makePicture(env, QStringLiteral("图片1.png"));
    // A before value of "*" seeds TP with the picture path; any other value leaves TP Null.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, TP) values ('1001', '可乐', ?)"),
        { before == QLatin1String("*") ? QVariant(picture) : QVariant() }));
    auto *w = GoodsPictureWindow::open(QStringLiteral("1001"));
    QCOMPARE(w->objectName(), QStringLiteral("TBM_TP"));
    QCOMPARE(w->windowTitle(), QStringLiteral("商品图片预览窗口"));
    QCOMPARE(w->hasPicture(), before == QLatin1String("*"));
    for (const QString &step : steps) {
        if (step == QLatin1String("choose")) {
            // Queues the file the next file dialog returns. The "cancel" step queues nothing, so
            // its click gets no file.
            env.prompt().files << picture;
            click(w, "BitBtn1");
            QVERIFY(w->hasPicture());
        } else if (step == QLatin1String("cancel")) {
            click(w, "BitBtn1");
        } else {
            click(w, "BitBtn2");
            QVERIFY(!w->hasPicture());
        }
    }
    // TP is only read after BitBtn3 has closed the window.
    click(w, "BitBtn3");
    QVERIFY(!w->isVisible());
    const QVariant tp = storedPath(QStringLiteral("1001"));
    // A cleared path may come back as either Null or an empty string, and both are accepted.
    if (after == QLatin1String("*"))
        QCOMPARE(tp.toString(), picture);
    else
        QVERIFY(tp.isNull() || tp.toString().isEmpty());
    // None of these paths may raise a message box.
    QVERIFY(env.prompt().messages.isEmpty());
}

void tst_GoodsPicture::storedPathsOfEitherForm_data()
{
    QTest::addColumn<QString>("stored"); // "<home>" stands for the program folder
    QTest::newRow("relative with a backslash") << "图片\\a.png";
    QTest::newRow("relative with a slash") << "图片/a.png";
    QTest::newRow("full path with backslashes") << "<home>\\图片\\a.png";
}

void tst_GoodsPicture::storedPathsOfEitherForm()
{
    QFETCH(QString, stored);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The picture lives in a subfolder, so relative paths and full paths both have to resolve to
    // it.
    QVERIFY(QDir(env.home()).mkpath(QStringLiteral("图片")));
    makePicture(env, QStringLiteral("图片/a.png"));
    // Replaces the placeholder with the real home folder. The full-path case then mixes that
    // folder with backslash separators, and the window must still find the file.
    const QString tp = QString(stored).replace(QStringLiteral("<home>"), env.home());
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC, TP) values ('1001', '可乐', ?)"), { tp }));
    auto *w = GoodsPictureWindow::open(QStringLiteral("1001"));
    QVERIFY(w->hasPicture());
    click(w, "BitBtn3");
    // The path is stored again as it was.
    QCOMPARE(storedPath(QStringLiteral("1001")).toString(), tp);
}

void tst_GoodsPicture::goodsNotWrittenStoresNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    env.prompt().files << makePicture(env, QStringLiteral("p.png"));
    // No BM_SP row exists for NEW1: choosing a picture and closing must neither insert a row nor
    // show a message.
    auto *w = GoodsPictureWindow::open(QStringLiteral("NEW1"));
    click(w, "BitBtn1");
    click(w, "BitBtn3");
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_SP")).toInt(), 0);
    QVERIFY(env.prompt().messages.isEmpty());
}

void tst_GoodsPicture::callerRefreshedOnlyWhileOpen()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC) values ('1001', '可乐')")));
    int refreshes = 0;
    {
        QWidget editor;
        // The caller is still alive when the window closes, so the refresh runs exactly once.
        GoodsPictureWindow::open(QStringLiteral("1001"), &editor, [&] { ++refreshes; })->close();
        QCOMPARE(refreshes, 1);
    }
    // Opened for a caller that has closed since: the path is stored, the caller left alone.
    auto *editor = new QWidget;
    // The window keeps the caller handed to this call. The caller is deleted before close, so the
    // count must stay at 1 even though the path is still saved.
    auto *w = GoodsPictureWindow::open(QStringLiteral("1001"), editor, [&] { ++refreshes; });
    env.prompt().files << makePicture(env, QStringLiteral("p.png"));
    click(w, "BitBtn1");
    delete editor;
    w->close();
    QCOMPARE(refreshes, 1);
    QVERIFY(!storedPath(QStringLiteral("1001")).toString().isEmpty());
    // Opened without a caller (a sales bill line): nothing to refresh.
    GoodsPictureWindow::open(QStringLiteral("1001"))->close();
    QCOMPARE(refreshes, 1);
    // The window is reused.
    QCOMPARE(GoodsPictureWindow::open(QStringLiteral("1001")), w);
    w->close();
}

QTEST_MAIN(tst_GoodsPicture)
#include "tst_goodspicture.moc"
