/*
 * Drives the company window, which edits the single BM_GSXX record. Each test builds its own
 * TestEnv, so the window opens on the default record; the test then sets box texts, moves focus
 * with leave to fire the per-field checks, and saves with the 保存 button or save(). Results are
 * read back with column, and messages through the environment's prompt, which also supplies the
 * answers of the file and folder dialogs. Other tests tie the window to the main window: its label
 * and background after closing, the menu item that opens a single instance, and the navigation
 * page header.
 */
#include "actions.h"
#include "apppaths.h"
#include "database.h"
#include "money.h"
#include "session.h"
#include "columnlimits.h"
#include "companywindow.h"
#include "testenv.h"
#include "mainwindow.h"
#include "navigatorwindow.h"
#include "sqltoolwindow.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

// The company window: the record's load and save, the look-ups and checks of its fields,
// the stored paths, the SQL tool key and what closing does for the main window.
class TestCompanyWindow : public QObject
{
    Q_OBJECT

private:
    // Returns null when no line edit has that name, so callers that might miss a box check with
    // QVERIFY.
    static QLineEdit *field(QWidget &w, const char *name)
    {
        return w.findChild<QLineEdit *>(QLatin1String(name));
    }
    // The column name is pasted into the query text; scalar reads the value from the table's one
    // row.
    static QVariant column(const char *name)
    {
        return Db::scalar(QStringLiteral("select %1 from BM_GSXX").arg(QLatin1String(name)));
    }
    // Focus-out checks need an active window, so it is shown and waited for; focus is first
    // settled on from and then moved to to with the Tab reason, which fires from's check.
    static void leave(QWidget &window, QWidget *from, QWidget *to)
    {
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        from->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(from->hasFocus());
        to->setFocus(Qt::TabFocusReason);
    }

private Q_SLOTS:
    // Runs after every test function; deleting a null pointer does nothing, so tests that never
    // opened SQL_YJ are unaffected.
    void cleanup() { delete SQL_YJ; }
    void opensTheRecord();
    void captions_data();
    void captions();
    void emptyDiscountShowsOne();
    void save_data();
    void save();
    void discountRange_data();
    void discountRange();
    void codeLookup_data();
    void codeLookup();
    void pointsField_data();
    void pointsField();
    void refusedSaveKeepsTheRecord_data();
    void refusedSaveKeepsTheRecord();
    void backupFolderStored_data();
    void backupFolderStored();
    void dialogsFillThePaths();
    void ctrlF12ShowsTheSqlTool();
    void closingRefreshesTheMainWindow_data();
    void closingRefreshesTheMainWindow();
    void menuItemOpensOneWindow();
    void boxesHoldTheirColumnsWidth_data();
    void boxesHoldTheirColumnsWidth();
    void savingShowsTheNameOnTheMainPage();
};

void TestCompanyWindow::opensTheRecord()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    QCOMPARE(w.objectName(), QStringLiteral("BM_GSXX"));
    QCOMPARE(w.windowTitle(), QStringLiteral("公司信息"));
    // The default record names supplier 001 and customer 999, and the window fills their names by
    // look-up when it opens.
    QCOMPARE(field(w, "GSMC")->text(), QStringLiteral("我的超市"));
    QCOMPARE(field(w, "MR_GHS")->text(), QStringLiteral("001"));
    QCOMPARE(field(w, "GHSMC")->text(), QStringLiteral("通用供货商"));
    QCOMPARE(field(w, "MR_KH")->text(), QStringLiteral("999"));
    QCOMPARE(field(w, "KHMC")->text(), QStringLiteral("普通客户"));
    QCOMPARE(field(w, "XJF")->text(), QStringLiteral("1"));
    // The discount shows with two decimals, while XJF shows as a whole number.
    QCOMPARE(field(w, "TZK")->text(), QStringLiteral("1.00"));
    QVERIFY(field(w, "GHSMC")->isReadOnly());
    QVERIFY(field(w, "KHMC")->isReadOnly());
}

void TestCompanyWindow::captions_data()
{
    QTest::addColumn<QString>("caption"); // a label, group title or button text of the window
    for (const char *c : { "本单位", "公司名称：", "电话：", "公司地址：", "默认值", "背景图文件：",
             "（请从软件安装目录内选择！）", "备份位置：", "默认供货商：", "默认客户：", "消费",
             "元，积一分", "全场打折：", "折扣率（%）", " 保 存", " 退 出" })
        QTest::newRow(c) << QString::fromUtf8(c);
}

void TestCompanyWindow::captions()
{
    QFETCH(QString, caption);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    // The captions are gathered from labels, group titles and button texts together, so a caption
    // may live in any of them.
    QCOMPARE(w.size(), QSize(540, 345));
    QStringList shown;
    for (QLabel *l : w.findChildren<QLabel *>())
        shown << l->text();
    for (QGroupBox *g : w.findChildren<QGroupBox *>())
        shown << g->title();
    for (QPushButton *b : w.findChildren<QPushButton *>())
        shown << b->text();
    QVERIFY2(shown.contains(caption), qPrintable(shown.join(" | ")));
    // The name fields beside the codes are filled by the look-up only.
    QVERIFY(field(w, "GHSMC")->isReadOnly());
    QVERIFY(field(w, "KHMC")->isReadOnly());
}

void TestCompanyWindow::emptyDiscountShowsOne()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // A NULL discount opens as 1.00, and a stored 20 shows as "20".
    QVERIFY(Db::exec(QStringLiteral("update BM_GSXX set TZK = NULL, xjf = 20")));
    CompanyWindow w;
    QCOMPARE(field(w, "TZK")->text(), QStringLiteral("1.00"));
    QCOMPARE(field(w, "XJF")->text(), QStringLiteral("20"));
}

void TestCompanyWindow::save_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void TestCompanyWindow::save()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC) values ('K01', '张三')")));
    // The doubled quote in the SQL literal stores 李'四, which the save must carry into MR_GHSMC
    // unchanged.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_GHS (BM, MC) values ('G01', '李''四')")));

    CompanyWindow w;
    field(w, "GSMC")->setText(QStringLiteral("好邻居超市 O'Brien"));
    field(w, "DH")->setText(QStringLiteral("0571-8888"));
    field(w, "DZ")->setText(QStringLiteral("文一路 1 号"));
    // Backslashes in the picture path are stored as forward slashes: pics\bg.jpg becomes
    // pics/bg.jpg.
    field(w, "Edit1")->setText(QStringLiteral("pics\\bg.jpg"));
    field(w, "MR_KH")->setText(QStringLiteral("K01"));
    // Calling the look-ups fills the name boxes, which the save writes to MR_KHMC and MR_GHSMC.
    w.lookUpDefaultCustomer();
    field(w, "MR_GHS")->setText(QStringLiteral("G01"));
    w.lookUpDefaultSupplier();
    field(w, "XJF")->setText(QStringLiteral("10"));
    // 0.955 is rounded to two decimals, 0.96, both in the stored column and in the box after the
    // save.
    field(w, "TZK")->setText(QStringLiteral("0.955"));
    w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();

    QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！    "));
    // Saving updates the one record; the table still has exactly one row.
    QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_GSXX")).toInt(), 1);
    QCOMPARE(column("gsmc").toString(), QStringLiteral("好邻居超市 O'Brien"));
    QCOMPARE(column("DH").toString(), QStringLiteral("0571-8888"));
    QCOMPARE(column("DZ").toString(), QStringLiteral("文一路 1 号"));
    QCOMPARE(column("log").toString(), QStringLiteral("pics/bg.jpg"));
    QCOMPARE(column("MR_KH").toString(), QStringLiteral("K01"));
    QCOMPARE(column("MR_KHMC").toString(), QStringLiteral("张三"));
    QCOMPARE(column("MR_GHS").toString(), QStringLiteral("G01"));
    QCOMPARE(column("MR_GHSMC").toString(), QStringLiteral("李'四"));
    QCOMPARE(column("xjf").toDouble(), 10.0);
    QCOMPARE(column("TZK").toDouble(), 0.96);
    QCOMPARE(field(w, "TZK")->text(), QStringLiteral("0.96"));

    // A fresh window shows what was stored.
    CompanyWindow again;
    QCOMPARE(field(again, "KHMC")->text(), QStringLiteral("张三"));
    QCOMPARE(field(again, "XJF")->text(), QStringLiteral("10"));
}

void TestCompanyWindow::discountRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    // The rows put the limit at 9999999999999.99: one more integer digit, a 20-digit number or
    // 1e18 is refused, and so is any value below zero, while 0 itself is taken.
    QTest::newRow("16 digits") << "9999999999999999.99" << "";
    QTest::newRow("20 digits") << "99999999999999999999" << "";
    QTest::newRow("1e18") << "1e18" << "";
    QTest::newRow("largest the column holds") << "9999999999999.99" << "9999999999999.99";
    QTest::newRow("a discount") << "0.9" << "0.9";
    // A discount rate is never negative.
    QTest::newRow("negative") << "-5" << "";
    QTest::newRow("just below zero") << "-0.01" << "";
    QTest::newRow("nothing off at all") << "0" << "0";
}

// 全场打折 takes what its column holds, by the same rule as every typed number.
void TestCompanyWindow::discountRange()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    field(w, "GSMC")->setText(QStringLiteral("好邻居超市"));
    field(w, "XJF")->setText(QStringLiteral("10"));
    field(w, "TZK")->setText(typed);
    w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    // A refused value shows a message beginning “全场打折” and writes nothing, so no stored discount
    // lies above 1 or below 0 and the default stays.
    if (stored.isEmpty()) {
        QVERIFY2(env.prompt().lastText().startsWith(QStringLiteral("“全场打折”")),
            qPrintable(env.prompt().lastText()));
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_GSXX where TZK > 1 or TZK < 0"))
                     .toInt(),
            0);
        return;
    }
    QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！    "));
    // Decimal::fromVariant turns the stored value back into text without padding, so 0.9 reads
    // "0.9".
    QCOMPARE(Decimal::fromVariant(column("TZK")).toString(), stored);
}

void TestCompanyWindow::codeLookup_data()
{
    QTest::addColumn<bool>("customer");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name"); // empty: refused
    QTest::newRow("customer found") << true << "999"
                                    << "普通客户";
    // Codes match without regard to case: k01 finds the K01 customer inserted by the test.
    QTest::newRow("customer code in other case") << true << "k01"
                                                 << "张三";
    QTest::newRow("customer unknown") << true << "X9"
                                      << "";
    // A code holding a quote is simply not found, with the same message as any unknown code.
    QTest::newRow("customer quote") << true << "a'b"
                                    << "";
    QTest::newRow("supplier found") << false << "001"
                                    << "通用供货商";
    // 999 exists only as a customer code, so as a supplier it is unknown.
    QTest::newRow("supplier unknown") << false << "999"
                                      << "";
}

void TestCompanyWindow::codeLookup()
{
    QFETCH(bool, customer);
    QFETCH(QString, code);
    QFETCH(QString, name);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QVERIFY(Db::exec(QStringLiteral("insert into BM_KH (BM, MC) values ('K01', '张三')")));
    CompanyWindow w;
    QLineEdit *codeField = field(w, customer ? "MR_KH" : "MR_GHS");
    QLineEdit *nameField = field(w, customer ? "KHMC" : "GHSMC");
    codeField->setText(code);
    leave(w, codeField, field(w, "XJF"));

    // A refused code empties both the code and name boxes and keeps focus in the code box.
    if (name.isEmpty()) {
        QCOMPARE(env.prompt().lastText(), QStringLiteral("您所输入的编码不存在！"));
        QVERIFY(codeField->text().isEmpty());
        QVERIFY(nameField->text().isEmpty());
        QVERIFY(codeField->hasFocus());
    } else {
        QVERIFY(env.prompt().messages.isEmpty());
        QCOMPARE(nameField->text(), name);
    }
}

void TestCompanyWindow::pointsField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("focusBack");
    // Text that is not a whole number is refused without taking focus back, while 0 and 10001
    // parse but fall outside 1 to 10000 and do take focus back.
    QTest::newRow("not a number") << "abc" << true << false;
    QTest::newRow("decimal") << "2.5" << true << false;
    QTest::newRow("zero") << "0" << true << true;
    QTest::newRow("above range") << "10001" << true << true;
    QTest::newRow("in range") << "100" << false << false;
}

void TestCompanyWindow::pointsField()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(bool, focusBack);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    QLineEdit *xjf = field(w, "XJF");
    xjf->setText(typed);
    leave(w, xjf, field(w, "TZK"));
    // Every refusal shows the same message and puts 1 back in the box.
    if (refused) {
        QCOMPARE(env.prompt().lastText(),
            QStringLiteral("“消费多少元积一分”请输入1至10000之间的整数！"));
        QCOMPARE(xjf->text(), QStringLiteral("1"));
    } else {
        QVERIFY(env.prompt().messages.isEmpty());
        QCOMPARE(xjf->text(), typed);
    }
    QCOMPARE(xjf->hasFocus(), focusBack);
}

void TestCompanyWindow::refusedSaveKeepsTheRecord_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("points not a number") << "XJF"
                                         << "abc"
                                         << "“消费多少元积一分”请输入1至10000之间的整数！";
    QTest::newRow("points out of range") << "XJF"
                                         << "0"
                                         << "“消费多少元积一分”请输入1至10000之间的整数！";
    QTest::newRow("discount not a number") << "TZK"
                                           << "九折"
                                           << "“全场打折”请输入数字！";
    QTest::newRow("discount empty") << "TZK"
                                    << ""
                                    << "“全场打折”请输入数字！";
    // A backup folder that does not exist blocks the save.
    QTest::newRow("backup folder missing") << "Edit2"
                                           << "/no/such/folder/"
                                           << "不是一个已存在的文件夹";
}

void TestCompanyWindow::refusedSaveKeepsTheRecord()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    field(w, "GSMC")->setText(QStringLiteral("改过的名字"));
    w.findChild<QLineEdit *>(fieldName)->setText(typed);
    // save returns false and shows no success message; the stored name stays 我的超市 while the typed
    // name stays in its box.
    QVERIFY(!w.save());
    QVERIFY(env.prompt().lastText().contains(message));
    QVERIFY(!env.prompt().saw(QStringLiteral("保存成功")));
    QCOMPARE(column("gsmc").toString(), QStringLiteral("我的超市"));
    QCOMPARE(field(w, "GSMC")->text(), QStringLiteral("改过的名字")); // nothing typed is lost
}

void TestCompanyWindow::backupFolderStored_data()
{
    QTest::addColumn<QString>("typed"); // "@" stands for the program folder
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << ""
                           << "";
    // Every stored form is absolute, uses forward slashes and ends with a separator.
    QTest::newRow("absolute, no end separator") << "@/bk"
                                                << "@/bk/";
    QTest::newRow("backslashes") << "@\\bk\\"
                                 << "@/bk/";
    // A relative name is taken inside the program folder: bk becomes @/bk/.
    QTest::newRow("relative, in the program folder") << "bk"
                                                     << "@/bk/";
    // The backup folder names, with or without a leading backslash and in either case, all come
    // out as @/backup/.
    QTest::newRow("program backup folder") << "backup\\"
                                           << "@/backup/";
    QTest::newRow("program backup folder, drive form") << "\\Backup\\"
                                                       << "@/backup/";
}

void TestCompanyWindow::backupFolderStored()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // bk is created so the rows that name it point at an existing folder.
    QVERIFY(QDir(env.home()).mkpath(QStringLiteral("bk")));
    // The "@" placeholder in both columns becomes the environment's home folder before use.
    typed.replace(QLatin1Char('@'), env.home());
    stored.replace(QLatin1Char('@'), env.home());
    CompanyWindow w;
    field(w, "Edit2")->setText(typed);
    QVERIFY(w.save());
    QCOMPARE(column("bf").toString(), stored);
    QCOMPARE(field(w, "Edit2")->text(), stored);
    // For every non-empty row the stored path must be an existing folder, including the backup
    // rows, whose folder this test does not make.
    if (!stored.isEmpty())
        QVERIFY(QFileInfo(stored).isDir());
}

void TestCompanyWindow::dialogsFillThePaths()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    auto *picture = w.findChild<QToolButton *>(QStringLiteral("Image1"));
    auto *folder = w.findChild<QToolButton *>(QStringLiteral("Image2"));

    // Each queued entry answers one dialog; a picture inside the home folder is stored relative to
    // it.
    env.prompt().files << env.home() + QStringLiteral("/pics/bg.jpg");
    picture->click();
    QCOMPARE(field(w, "Edit1")->text(), QStringLiteral("pics/bg.jpg"));
    // A picture outside the home folder keeps only its file name.
    env.prompt().files << QStringLiteral("/elsewhere/shop.png");
    picture->click();
    QCOMPARE(field(w, "Edit1")->text(), QStringLiteral("shop.png"));
    picture->click(); // cancelled
    QCOMPARE(field(w, "Edit1")->text(), QStringLiteral("shop.png"));

    // The folder dialog's answer is stored with a trailing slash.
    env.prompt().files << env.home();
    folder->click();
    QCOMPARE(field(w, "Edit2")->text(), env.home() + QLatin1Char('/'));
    folder->click(); // cancelled
    QCOMPARE(field(w, "Edit2")->text(), env.home() + QLatin1Char('/'));
}

void TestCompanyWindow::ctrlF12ShowsTheSqlTool()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Ctrl+F12 pressed in a box, here the phone box, must create and show SQL_YJ.
    field(w, "DH")->setFocus();
    QTest::keyClick(field(w, "DH"), Qt::Key_F12, Qt::ControlModifier);
    QVERIFY(SQL_YJ);
    QVERIFY(SQL_YJ->isVisible());
}

void TestCompanyWindow::closingRefreshesTheMainWindow_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("told");
    // Only a named picture that cannot be found brings a message; an empty name leaves the
    // background without a picture and says nothing.
    QTest::newRow("picture found") << "shop.png" << false;
    QTest::newRow("picture missing") << "gone.jpg" << true;
    QTest::newRow("no picture named") << "" << false;
}

void TestCompanyWindow::closingRefreshesTheMainWindow()
{
    QFETCH(QString, picture);
    QFETCH(bool, told);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QPixmap shop(40, 30);
    shop.fill(Qt::red);
    // A real red image is written to the home folder so the found case can check the pixel colour
    // later.
    QVERIFY(shop.save(env.home() + QStringLiteral("/shop.png")));

    MainWindow main;
    main.resize(400, 300);
    main.Label1()->setText(QStringLiteral("总仓"));
    QPixmap before(40, 30);   // the picture the main window started with
    before.fill(Qt::blue);
    // The blue picture set first must not survive: after closing, the background holds the red
    // image or no texture at all.
    main.setBackgroundPicture(before);
    auto *w = new CompanyWindow;
    field(*w, "GSMC")->setText(QStringLiteral("新店名"));
    field(*w, "Edit1")->setText(picture);
    QVERIFY(w->save());
    // Messages from the save are cleared so only what closing shows is checked.
    env.prompt().messages.clear();
    // Closing pushes the saved name into the main window's label and reloads its background
    // picture.
    w->close();
    delete w;
    QCOMPARE(main.Label1()->text(), QStringLiteral("新店名"));
    if (told) {
        QCOMPARE(env.prompt().lastText(), QStringLiteral("背景图片路径不正确  "));
        QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示"));
    } else {
        QVERIFY(env.prompt().messages.isEmpty());
    }
    const QBrush background = main.mdiArea()->background();
    QCOMPARE(background.texture().isNull(), picture != QLatin1String("shop.png"));
    // the new picture stays when the main window is resized afterwards
    main.resize(500, 380);
    // Resizing posts events; flushing them runs the resize handling before the background is
    // checked again.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(main.mdiArea()->background().texture().isNull(), picture != QLatin1String("shop.png"));
    if (picture == QLatin1String("shop.png"))
        QCOMPARE(main.mdiArea()->background().texture().toImage().pixelColor(5, 5), QColor(Qt::red));
}

void TestCompanyWindow::boxesHoldTheirColumnsWidth_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("column");
    QTest::newRow("company name") << "GSMC" << "gsmc";
    QTest::newRow("phone") << "DH" << "DH";
    QTest::newRow("address") << "DZ" << "DZ";
    QTest::newRow("background picture") << "Edit1" << "log";
    QTest::newRow("backup folder") << "Edit2" << "bf";
    QTest::newRow("default supplier") << "MR_GHS" << "MR_GHS";
    QTest::newRow("default customer") << "MR_KH" << "MR_KH";
}

void TestCompanyWindow::boxesHoldTheirColumnsWidth()
{
    QFETCH(QString, box);
    QFETCH(QString, column);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    CompanyWindow w;
    QLineEdit *e = field(w, box.toLatin1().constData());
    QVERIFY(e);
    // The width comes from the table's column definition, and each box's maxLength must equal it.
    const int width = textColumnWidth(QStringLiteral("BM_GSXX"), column);
    QVERIFY(width > 0);
    QCOMPARE(e->maxLength(), width);
    // Typing more than the column holds stops at its width.
    e->clear();
    // Typing five more characters than the width keeps exactly width characters.
    QTest::keyClicks(e, QString(width + 5, u'x'));
    QCOMPARE(e->text().size(), width);
}

void TestCompanyWindow::savingShowsTheNameOnTheMainPage()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    MainWindow main;
    main.resize(800, 600);
    QVERIFY(Actions::dispatch(QStringLiteral("CD_GSXX")));
    // dispatch made the company window as a child of the main window, so it is found there.
    auto *w = main.findChild<CompanyWindow *>();
    QVERIFY(w);
    // The navigation page took the name when it opened; a save shows the new one at once.
    auto *page = new NavigatorWindow;
    auto *header = page->findChild<QLabel *>(QStringLiteral("Label1"));
    field(*w, "GSMC")->setText(QStringLiteral("新名字超市"));
    QVERIFY(w->save());
    QCOMPARE(main.Label1()->text(), QStringLiteral("新名字超市"));
    // The page is not a child of the main window, yet its header label changes on save too.
    QCOMPARE(header->text(), QStringLiteral("新名字超市"));
    // page is freed here, since nothing else owns it.
    delete page;
}

void TestCompanyWindow::menuItemOpensOneWindow()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    MainWindow main;
    QVERIFY(Actions::dispatch(QStringLiteral("CD_GSXX")));
    auto *w = qobject_cast<CompanyWindow *>(Actions::openWindow(QStringLiteral("CD_GSXX")));
    QVERIFY(w);
    QCOMPARE(main.Pc()->tabText(main.Pc()->count() - 1), QStringLiteral("公司信息"));
    QVERIFY(Actions::dispatch(QStringLiteral("CD_GSXX")));
    // A second dispatch returns the same window and adds no second sub-window.
    QCOMPARE(Actions::openWindow(QStringLiteral("CD_GSXX")), w);
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    // BitBtn2 closes and frees the window; once deferred deletes run, openWindow finds none and
    // its tab is gone.
    w->findChild<QPushButton *>(QStringLiteral("BitBtn2"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Actions::openWindow(QStringLiteral("CD_GSXX")));
    QCOMPARE(main.Pc()->count(), 1);
    // Closing set the main window's label from the stored record.
    QCOMPARE(main.Label1()->text(), QStringLiteral("我的超市"));
}

QTEST_MAIN(TestCompanyWindow)
#include "tst_companywindow.moc"
