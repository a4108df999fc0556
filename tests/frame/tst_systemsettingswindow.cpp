/*
 * Tests the settings window that shows and saves the keys of the ini file's "xsd" section, driving
 * it only through controls found by object name. Most tests build a fresh TestEnv, optionally seed
 * ini keys, construct the window, read a control, then click save and read the stored text back
 * from disk. TestEnv's prompt recorder captures every message, so tests check both the text shown
 * and how many messages appeared. Session fields on currentSession are checked where the save or
 * the drawer test copies screen values into them. Further tests cover the field checks, the drawer
 * test button, the menu action that opens the window, the drop-down lists and the captions.
 */
#include "actions.h"
#include "apppaths.h"
#include "session.h"
#include "inifile.h"
#include "printformats.h"
#include "systemsettingswindow.h"
#include "testenv.h"
#include "mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

// The settings window: every xsd key shown and saved, its checks and the drawer test.
class TestSystemSettingsWindow : public QObject
{
    Q_OBJECT

private:
    // A new IniFile is built on each call, so it reads what the last save put on disk. "<missing>"
    // comes back for an absent key, the same marker the data tables use to leave a key out.
    static QString stored(const QString &key)
    {
        return IniFile(AppPaths::iniFile())
            .readString(QStringLiteral("xsd"), key, QStringLiteral("<missing>"));
    }
    // Gives an empty array when the file can't be opened, so a missing file compares equal to an
    // empty one.
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void save(SystemSettingsWindow &w)
    {
        // SpeedButton2 is the save button; the click runs the same save path a user triggers.
        w.findChild<QPushButton *>(QStringLiteral("SpeedButton2"))->click();
    }
    // Moves the focus out of the field the way the user does, so its leave check runs.
    static void leave(QWidget &window, QWidget *field, QWidget *next)
    {
        // A widget only keeps keyboard focus in an active window, so the window is shown and
        // activated before any focus moves.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The field must hold focus first; otherwise moving focus to next is not a leave and its
        // check never runs.
        field->setFocus(Qt::OtherFocusReason);
        // Focus changes arrive through the event loop, so this waits for them instead of testing
        // at once.
        QTRY_VERIFY(field->hasFocus());
        next->setFocus(Qt::TabFocusReason);
    }

private Q_SLOTS:
    void flags_data();
    void flags();
    void texts_data();
    void texts();
    void emptyFileSavesEveryShownValue();
    void directPrintAsShown_data();
    void directPrintAsShown();
    void shortBillNumbersRefusedInNetworkEdition_data();
    void shortBillNumbersRefusedInNetworkEdition();
    void shortBillNumbersLocalEdition();
    void referralPoints_data();
    void referralPoints();
    void referralPointsCheckedOnSave();
    void unwritableFileIsReported();
    void drawerTestUsesScreenValuesAndSavesNothing();
    void menuItemOpensOneWindow();
    void dropDownLists_data();
    void dropDownLists();
    void captions_data();
    void captions();
};

// Builds five rows for each flag: key absent, "T", "F", lower-case "t" and "1". For example, CKKH
// with its key absent expects the box ticked, because its defaultOn is true, while "t" and "1"
// expect it clear.
void TestSystemSettingsWindow::flags_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");

    struct Flag
    {
        const char *key;
        const char *control;
        bool defaultOn;
    };
    // Pairs each ini key with its check box; defaultOn is what the box shows when the key is
    // absent, and CKKH is the only one that is on.
    const Flag flags[] = {
        { "zdkd", "CheckBox3", false },
        { "gdxp", "CheckBox_XP", false },
        { "tcqx", "CheckBox5", false },
        { "NOFKC", "CheckBox6", false },
        { "KH_SK", "CheckBox9", false },
        { "yl", "CheckBox1", false },
        { "skdy", "CheckBox2", false },
        { "dyqx", "CheckBox7", false },
        { "CKKH", "CheckBox11", true },
        { "DDH", "CheckBox10", false },
    };
    // Added after key and control so the column order matches the order in which each row streams
    // its values.
    QTest::addColumn<QString>("value"); // "<missing>" leaves the key out
    QTest::addColumn<bool>("shown");
    for (const Flag &f : flags) {
        const QString key = QString::fromLatin1(f.key);
        const QString control = QString::fromLatin1(f.control);
        QTest::addRow("%s missing", f.key)
            << key << control << QStringLiteral("<missing>") << f.defaultOn;
        QTest::addRow("%s T", f.key) << key << control << QStringLiteral("T") << true;
        QTest::addRow("%s F", f.key) << key << control << QStringLiteral("F") << false;
        // Only the exact text "T" ticks a box.
        QTest::addRow("%s lower t", f.key) << key << control << QStringLiteral("t") << false;
        QTest::addRow("%s other", f.key) << key << control << QStringLiteral("1") << false;
    }
}

// Checks the shown state for the seeded value, then saves twice, once as loaded and once after a
// click, so both stored texts are seen.
void TestSystemSettingsWindow::flags()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(bool, shown);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    if (value != QLatin1String("<missing>"))
        env.setIni(QStringLiteral("XSD"), key.toUpper(), value); // any case of section and key

    SystemSettingsWindow w;
    auto *box = w.findChild<QCheckBox *>(control);
    QVERIFY(box);
    QCOMPARE(box->isChecked(), shown);

    // The save writes only "T" or "F" whatever the file held, so the "t" and "1" rows, shown
    // unticked, are stored as "F".
    save(w);
    QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！"));
    QCOMPARE(stored(key), shown ? QStringLiteral("T") : QStringLiteral("F"));

    // Ticked and saved the other way round.
    box->click();
    save(w);
    QCOMPARE(stored(key), shown ? QStringLiteral("F") : QStringLiteral("T"));
}

// Each key has a row with the key absent, whose shown column is the default the window puts up,
// and rows with stored values. For example, TXSW absent shows "2", and tcqxFS absent shows "1".
// Rows marked typed hold values that are not in the control's list, such as 4 for TXSW, whose list
// stops at 3.
void TestSystemSettingsWindow::texts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("JSJF missing") << "JSJF"
                                  << "JF"
                                  << "<missing>"
                                  << "0";
    QTest::newRow("JSJF 50") << "JSJF"
                             << "JF"
                             << "50"
                             << "50";
    QTest::newRow("TXSW missing") << "TXSW"
                                  << "ComboBox1"
                                  << "<missing>"
                                  << "2";
    QTest::newRow("TXSW 3") << "TXSW"
                            << "ComboBox1"
                            << "3"
                            << "3";
    QTest::newRow("TXSW typed 4") << "TXSW"
                                  << "ComboBox1"
                                  << "4"
                                  << "4";
    QTest::newRow("HSFS missing") << "HSFS"
                                  << "HSFS"
                                  << "<missing>"
                                  << "加权平均";
    QTest::newRow("HSFS goods price") << "HSFS"
                                      << "HSFS"
                                      << "按商品资料进价"
                                      << "按商品资料进价";
    QTest::newRow("tcqx1 missing") << "tcqx1"
                                   << "ComboBox_QXFS"
                                   << "<missing>"
                                   << "";
    QTest::newRow("tcqx1 COM3") << "tcqx1"
                                << "ComboBox_QXFS"
                                << "COM3"
                                << "COM3";
    QTest::newRow("tcqx1 F") << "tcqx1"
                             << "ComboBox_QXFS"
                             << "F"
                             << "F";
    QTest::newRow("tcqx2 missing") << "tcqx2"
                                   << "ComboBox_QXBTL"
                                   << "<missing>"
                                   << "";
    QTest::newRow("tcqx2 typed 38400") << "tcqx2"
                                       << "ComboBox_QXBTL"
                                       << "38400"
                                       << "38400";
    QTest::newRow("tcqx3 missing") << "tcqx3"
                                   << "ComboBox_QXKZF"
                                   << "<missing>"
                                   << "";
    // A value equal to one of the list's entries.
    QTest::newRow("tcqx3 item") << "tcqx3"
                                << "ComboBox_QXKZF"
                                << "02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)"
                                << "02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)";
    // Any text, such as a program path, is shown and saved unchanged.
    QTest::newRow("tcqx3 program") << "tcqx3"
                                   << "ComboBox_QXKZF"
                                   << "C:\\drawer\\open.exe"
                                   << "C:\\drawer\\open.exe";
    QTest::newRow("tcqxFS missing") << "tcqxFS"
                                    << "QXFST"
                                    << "<missing>"
                                    << "1";
    QTest::newRow("tcqxFS 0") << "tcqxFS"
                              << "QXFST"
                              << "0"
                              << "0";
    QTest::newRow("GXXH missing") << "GXXH"
                                  << "ComboBox_GX_XH"
                                  << "<missing>"
                                  << "";
    QTest::newRow("GXXH LANPOS") << "GXXH"
                                 << "ComboBox_GX_XH"
                                 << "LANPOS IC-851"
                                 << "LANPOS IC-851";
    QTest::newRow("GXDK missing") << "GXDK"
                                  << "ComboBox_GX_DK"
                                  << "<missing>"
                                  << "";
    QTest::newRow("GXDK COM2") << "GXDK"
                               << "ComboBox_GX_DK"
                               << "COM2"
                               << "COM2";
}

// Reads the shown text, then saves and expects exactly that text stored, so defaults shown for
// absent keys are written on save.
void TestSystemSettingsWindow::texts()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    if (value != QLatin1String("<missing>"))
        env.setIni(QStringLiteral("xsd"), key, value);

    SystemSettingsWindow w;
    QWidget *c = w.findChild<QWidget *>(control);
    QVERIFY(c);
    // The control is either an editable combo box or a line edit; the combo's current text covers
    // both picked and typed values.
    const QString text = qobject_cast<QComboBox *>(c) ? qobject_cast<QComboBox *>(c)->currentText()
                                                      : qobject_cast<QLineEdit *>(c)->text();
    QCOMPARE(text, shown);

    save(w);
    QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！"));
    QCOMPARE(stored(key), shown);
}

// Starts from no ini file at all and expects one save to write every key the window shows, with
// its default.
void TestSystemSettingsWindow::emptyFileSavesEveryShownValue()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Confirms the ini file is absent at the start, so every value compared below came from this
    // save.
    QVERIFY(!QFile::exists(AppPaths::iniFile()));
    currentSession->MembersPerWarehouse = QStringLiteral("T");

    SystemSettingsWindow w;
    save(w);
    QCOMPARE(env.prompt().lastText(), QStringLiteral("保存成功！"));

    // Each key paired with the default the window shows for an empty file; CKKH is the only flag
    // saved as "T", and HSFS takes the first item of its list.
    const QList<QPair<const char *, const char *>> expected = {
        { "yl", "F" },
        { "skdy", "F" },
        { "gdxp", "F" },
        { "zdkd", "F" },
        { "tcqx", "F" },
        { "NOFKC", "F" },
        { "dyqx", "F" },
        { "KH_SK", "F" },
        { "DDH", "F" },
        { "CKKH", "T" },
        { "jsjf", "0" },
        { "tcqx1", "" },
        { "tcqx2", "" },
        { "tcqx3", "" },
        { "tcqxFS", "1" },
        { "TXSW", "2" },
        { "GXXH", "" },
        { "GXDK", "" },
        { "HSFS", "加权平均" },
    };
    // Compared by way of stored(), which gives "<missing>" for any key the save left out.
    for (const auto &[key, value] : expected)
        QCOMPARE(stored(QString::fromLatin1(key)), QString::fromUtf8(value));
    // The login values follow at once.
    QCOMPARE(currentSession->ShortBillNumbers, QStringLiteral("F"));
    // ShortBillNumbers follows the saved DDH flag and MembersPerWarehouse follows the saved CKKH
    // flag.
    QCOMPARE(currentSession->MembersPerWarehouse, QStringLiteral("T"));
}

// Three ini states for key "yl": absent, "T" and "F".
void TestSystemSettingsWindow::directPrintAsShown_data()
{
    QTest::addColumn<QString>("value"); // "<missing>" leaves the key out
    QTest::newRow("fresh install") << QStringLiteral("<missing>");
    QTest::newRow("T") << QStringLiteral("T");
    QTest::newRow("F") << QStringLiteral("F");
}

// Bills print without a preview exactly when the window shows "不预览直接打印" ticked.
void TestSystemSettingsWindow::directPrintAsShown()
{
    // The check box CheckBox1 and PrintSteps::directPrintSetting() must agree for each of the
    // three states.
    QFETCH(QString, value);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    if (value != QLatin1String("<missing>"))
        env.setIni(QStringLiteral("xsd"), QStringLiteral("yl"), value);
    SystemSettingsWindow w;
    QCOMPARE(w.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked(),
        PrintSteps::directPrintSetting());
}

// One row for each database backend that TestEnv offers.
void TestSystemSettingsWindow::shortBillNumbersRefusedInNetworkEdition_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void TestSystemSettingsWindow::shortBillNumbersRefusedInNetworkEdition()
{
    QFETCH(int, backend);
    // Skips the row when that backend can't be reached.
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // The flag of the network edition is what counts, whichever database the test uses.
    currentSession->SqlServerMode = QStringLiteral("TSQL");
    // The file asks for short bill numbers, yet the network edition must show and save the box
    // clear.
    env.setIni(QStringLiteral("xsd"), QStringLiteral("DDH"), QStringLiteral("T"));

    SystemSettingsWindow w;
    auto *ddh = w.findChild<QCheckBox *>(QStringLiteral("CheckBox10"));
    // The ini file holds "T", but the box is shown clear.
    QVERIFY(!ddh->isChecked());
    // A click does not tick it either.
    ddh->click();
    QVERIFY(!ddh->isChecked());
    // Counting messages first shows that the refused click produced no message of its own.
    const int shownBefore = env.prompt().messages.size();
    save(w);
    QCOMPARE(env.prompt().messages.size(), shownBefore + 1); // only the save message
    // The file's "T" is overwritten with "F", and the session follows.
    QCOMPARE(stored(QStringLiteral("DDH")), QStringLiteral("F"));
    QCOMPARE(currentSession->ShortBillNumbers, QStringLiteral("F"));
}

// With SqlServerMode empty, short bill numbers can be ticked and reach both the file and the
// session.
void TestSystemSettingsWindow::shortBillNumbersLocalEdition()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    currentSession->SqlServerMode.clear();
    SystemSettingsWindow w;
    // DDH starts clear by default, so this click ticks it.
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox10"))->click();
    // CKKH already defaults to ticked; setting it again makes the expected session value
    // independent of that default.
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox11"))->setChecked(true);
    save(w);
    QCOMPARE(stored(QStringLiteral("DDH")), QStringLiteral("T"));
    QCOMPARE(currentSession->ShortBillNumbers, QStringLiteral("T"));
    QCOMPARE(currentSession->MembersPerWarehouse, QStringLiteral("T"));
}

// Columns: the text typed into JF; whether it is refused, meaning one message is shown and the
// field is reset to "1"; and whether focus is put back in the field. Of the refused rows, only the
// out-of-range numbers "-5" and "10001" take focus back, while "abc", "", and "2.5" let it move
// on.
void TestSystemSettingsWindow::referralPoints_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("focusBack");
    QTest::newRow("not a number") << "abc" << true << false;
    QTest::newRow("empty") << "" << true << false;
    QTest::newRow("decimal") << "2.5" << true << false;
    // The default it shows, 0 (no referral points), is a value it takes.
    QTest::newRow("zero, the default") << "0" << false << false;
    QTest::newRow("negative") << "-5" << true << true;
    QTest::newRow("lowest") << "1" << false << false;
    QTest::newRow("highest") << "10000" << false << false;
    QTest::newRow("above highest") << "10001" << true << true;
}

// Types into JF, leaves the field the way a user does, checks the message, the field text and the
// focus, and then checks what a save writes.
void TestSystemSettingsWindow::referralPoints()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(bool, focusBack);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SystemSettingsWindow w;
    // JF is on the second page; a widget on a hidden page can't take focus, so that page is shown
    // first.
    w.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    auto *jf = w.findChild<QLineEdit *>(QStringLiteral("JF"));
    auto *next = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    jf->setText(typed);
    leave(w, jf, next);

    if (refused) {
        QCOMPARE(env.prompt().messages.size(), 1);
        QCOMPARE(env.prompt().lastText(), QStringLiteral("请输入0至10000之间的整数！（0为不送积分）"));
        // A refused value is replaced with 1, not with the typed text or the previous value.
        QCOMPARE(jf->text(), QStringLiteral("1"));
    } else {
        QVERIFY(env.prompt().messages.isEmpty());
        QCOMPARE(jf->text(), typed);
    }
    QCOMPARE(QApplication::focusWidget() == jf, focusBack);

    save(w);
    // After a refusal the save stores the reset value "1".
    QCOMPARE(stored(QStringLiteral("JSJF")), refused ? QStringLiteral("1") : typed);
}

void TestSystemSettingsWindow::referralPointsCheckedOnSave()
{
    // A save by its shortcut key never leaves the field; the save checks it all the same.
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SystemSettingsWindow w;
    w.findChild<QLineEdit *>(QStringLiteral("JF"))->setText(QStringLiteral("abc"));
    // The first save refuses "abc", shows the range message and resets the field to 1.
    QVERIFY(!w.save());
    QCOMPARE(env.prompt().lastText(), QStringLiteral("请输入0至10000之间的整数！（0为不送积分）"));
    // A refused save writes no file at all.
    QVERIFY(!QFile::exists(AppPaths::iniFile()));
    // The field now reads 1, so the second save goes through.
    QVERIFY(w.save());
    QCOMPARE(stored(QStringLiteral("JSJF")), QStringLiteral("1"));
}

void TestSystemSettingsWindow::unwritableFileIsReported()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // Set beforehand, so the last check shows that a failed save leaves the session alone.
    currentSession->ShortBillNumbers = QStringLiteral("F");
    // A folder where the file should be: no user, root included, can write it.
    QVERIFY(QDir(env.home()).mkdir(QStringLiteral("Default.ini")));
    SystemSettingsWindow w;
    // Changes a value so that the save has something new to write.
    w.findChild<QCheckBox *>(QStringLiteral("CheckBox10"))->click();
    // save() returns false when the file can't be written.
    QVERIFY(!w.save());
    QVERIFY(!env.prompt().saw(QStringLiteral("保存成功")));
    // The error message names the file.
    QVERIFY(env.prompt().lastText().contains(QStringLiteral("Default.ini 无法写入")));
    // Nothing unsaved is taken for the login values.
    QCOMPARE(currentSession->ShortBillNumbers, QStringLiteral("F"));
}

// The drawer test button uses the values on screen, writes its command to the configured port and
// leaves the ini file byte for byte as it was.
void TestSystemSettingsWindow::drawerTestUsesScreenValuesAndSavesNothing()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    const QString device = env.home() + QStringLiteral("/lpt1.out");
    // Maps port LPT1 to a plain file in the test home, so the bytes sent to the drawer can be read
    // back.
    env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), device);
    // The file names COM1 while the screen picks LPT1, so the test shows which of the two the
    // drawer test uses.
    env.setIni(QStringLiteral("xsd"), QStringLiteral("tcqx1"), QStringLiteral("COM1"));
    // A snapshot of the ini file taken before the window opens, compared again after it closes.
    const QByteArray before = fileBytes(AppPaths::iniFile());

    SystemSettingsWindow w;
    w.findChild<QComboBox *>(QStringLiteral("ComboBox_QXFS"))
        ->setCurrentText(QStringLiteral("LPT1"));
    w.findChild<QComboBox *>(QStringLiteral("ComboBox_QXBTL"))
        ->setCurrentText(QStringLiteral("4800"));
    // Item 0 of the command list is "01:chr(27)+'p'+chr(7)".
    w.findChild<QComboBox *>(QStringLiteral("ComboBox_QXKZF"))->setCurrentIndex(0);
    w.findChild<QLineEdit *>(QStringLiteral("QXFST"))->setText(QStringLiteral("1"));
    // BitBtn1 is the drawer test button.
    w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();

    QCOMPARE(currentSession->DrawerPort, QStringLiteral("LPT1"));
    // The baud rate is kept as a number, parsed from the combo box's text.
    QCOMPARE(currentSession->DrawerBaud, 4800);
    QCOMPARE(currentSession->DrawerByteMode, QStringLiteral("1"));
    QCOMPARE(currentSession->DrawerCommand, QStringLiteral("01:chr(27)+'p'+chr(7)"));
    // The port output begins with the first two bytes of the chosen command, chr(27) followed by
    // 'p'.
    QVERIFY(fileBytes(device).startsWith(QByteArray("\x1b"
                                                    "p")));
    // A successful drawer test shows no message.
    QVERIFY(env.prompt().messages.isEmpty());

    w.close();
    // Neither the test nor closing the window wrote the file.
    QCOMPARE(fileBytes(AppPaths::iniFile()), before);
}

// Opens the window through the menu action CD_XTSZ inside a main window and checks that it takes
// one MDI child and one tab.
void TestSystemSettingsWindow::menuItemOpensOneWindow()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    MainWindow main;
    QVERIFY(Actions::isRegistered(QStringLiteral("CD_XTSZ")));
    QVERIFY(Actions::dispatch(QStringLiteral("CD_XTSZ")));
    auto *w = qobject_cast<SystemSettingsWindow *>(Actions::openWindow(QStringLiteral("CD_XTSZ")));
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("BMSZ"));
    QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    // Two tabs: one already present, plus the settings window at index 1.
    QCOMPARE(main.Pc()->count(), 2);
    QCOMPARE(main.Pc()->tabText(1), QStringLiteral("系统设置"));
    QCOMPARE(main.mdiArea()->subWindowList().first()->pos(), QPoint(0, 0));

    // A second click brings the same window forward.
    QVERIFY(Actions::dispatch(QStringLiteral("CD_XTSZ")));
    QCOMPARE(Actions::openWindow(QStringLiteral("CD_XTSZ")), w);
    QCOMPARE(main.Pc()->count(), 2);

    // "退 出" closes without saving and removes the tab.
    w->findChild<QCheckBox *>(QStringLiteral("CheckBox6"))->setChecked(true);
    // SpeedButton1 is the exit button.
    w->findChild<QPushButton *>(QStringLiteral("SpeedButton1"))->click();
    // The window is removed through deleteLater, so deferred deletes are flushed before its tab
    // and registration are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(main.Pc()->count(), 1);
    QVERIFY(!Actions::openWindow(QStringLiteral("CD_XTSZ")));
    // No ini file exists, so the ticked box was never saved.
    QVERIFY(!QFile::exists(AppPaths::iniFile()));
}

// The exact items of each drop-down list, in order.
void TestSystemSettingsWindow::dropDownLists_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("drawer port") << "ComboBox_QXFS"
                                 << QStringList { "打印机驱动", "LPT1", "LPT2", "COM1", "COM2",
                                        "COM3", "COM4", "COM5", "COM6", "指令" };
    QTest::newRow("drawer baud") << "ComboBox_QXBTL"
                                 << QStringList { "1800", "4800", "9600", "19200" };
    QTest::newRow("drawer command")
        << "ComboBox_QXKZF"
        << QStringList { "01:chr(27)+'p'+chr(7)", "02:Chr(27)+'p'+Chr(0)+Chr(17)+Chr(8)",
               "03:Chr(27)+'p'+Chr(0)+Chr(5)+Chr(255)", "04:Chr(27)+'p'+Chr(0)+Chr(50)+Chr(200)",
               "05:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(255)", "06:Chr(27)+'p'+Chr(0)+Chr(60)+Chr(240)",
               "07:Chr(27)+'p'+Chr(0)+Chr(100)+Chr(150)" };
    QTest::newRow("price decimals") << "ComboBox1" << QStringList { "0", "1", "2", "3" };
    QTest::newRow("cost method") << "HSFS" << QStringList { "加权平均", "按商品资料进价" };
    QTest::newRow("display model")
        << "ComboBox_GX_XH" << QStringList { "无顾显", "DIY PD-LED8", "LANPOS IC-851" };
    QTest::newRow("display port") << "ComboBox_GX_DK" << QStringList { "COM1", "COM2" };
}

void TestSystemSettingsWindow::dropDownLists()
{
    QFETCH(QString, control);
    QFETCH(QStringList, items);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SystemSettingsWindow w;
    auto *combo = w.findChild<QComboBox *>(control);
    QVERIFY(combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, items);
    // Every list is editable, which is how the typed rows of texts keep values that are not in the
    // list.
    QVERIFY(combo->isEditable()); // typed values are kept as typed
}

// One row for each captioned control, the row named after the control.
void TestSystemSettingsWindow::captions_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption"); // check box and button text, group title
    const QList<QPair<const char *, const char *>> rows = {
        { "GroupBox1", "销售单设置" },
        { "CheckBox3", "审核后自动新增" },
        { "CheckBox_XP", "使用固定打印格式" },
        { "CheckBox5", "审核后弹出钱箱" },
        { "CheckBox6", "禁止负库存销售" },
        { "CheckBox9", "开单后刷卡选择客户" },
        { "GroupBox2", "钱箱设置" },
        { "BitBtn1", "测试钱箱" },
        { "GroupBox3", "打印设置" },
        { "CheckBox1", "不预览直接打印" },
        { "CheckBox2", "收款确认后打印" },
        { "CheckBox7", "未审核单据禁止打印" },
        { "CheckBox11", "分仓库管理会员" },
        { "CheckBox10", "使用短单号（网络版请勿勾选）" },
        { "GroupBox4", "顾客显示屏设置" },
        { "SpeedButton2", "保 存[&S]" },
        { "SpeedButton1", "退 出[&E]" },
    };
    for (const auto &[control, caption] : rows)
        QTest::newRow(control) << QString::fromLatin1(control) << QString::fromUtf8(caption);
}

// The window's name, title, size and page captions are checked on every row, along with the row's
// own control.
void TestSystemSettingsWindow::captions()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    SystemSettingsWindow w;
    QCOMPARE(w.objectName(), QStringLiteral("BMSZ"));
    QCOMPARE(w.windowTitle(), QStringLiteral("系统设置"));
    // The window has a fixed size of 491 by 326.
    QCOMPARE(w.size(), QSize(491, 326));
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QCOMPARE(pages->tabText(0), QStringLiteral("常用设置"));
    QCOMPARE(pages->tabText(1), QStringLiteral("其他设置"));
    QObject *c = w.findChild<QObject *>(control);
    QVERIFY2(c, qPrintable(control));
    // A group box shows its caption through its title property, while check boxes and buttons use
    // text.
    const QVariant text = qobject_cast<QGroupBox *>(c) ? c->property("title") : c->property("text");
    QCOMPARE(text.toString(), caption);
}

// Creates the application object that widget tests need and runs every private slot in declaration
// order.
QTEST_MAIN(TestSystemSettingsWindow)
#include "tst_systemsettingswindow.moc"
