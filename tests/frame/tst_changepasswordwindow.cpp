/*
 * Drives the password window against a real database and ini file. Each test builds its own
 * TestEnv, inserts a user with a known password through addUser, points the current session at
 * that user, then fills the three boxes through type and presses the confirm button or calls
 * changePassword. The change rows cover each refusal and success on both database backends and
 * check the one message shown, the stored hash of that user and that the "000" row is left alone.
 * Other tests cover the remembered login password in the ini file, the box limits, and how the
 * menu opens the password and about windows.
 */
#include "actions.h"
#include "apppaths.h"
#include "apptitle.h"
#include "database.h"
#include "session.h"
#include "inifile.h"
#include "password.h"
#include "secrettext.h"
#include "testenv.h"
#include "mainwindow.h"
#include "changepasswordwindow.h"
#include "aboutwindow.h"

#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

// The password window: the checks in their order, the stored hash and the remembered login.
class TstTggmm : public QObject
{
    Q_OBJECT

private:
    // Reads the stored MM value of one employee code, passing the code as a bound parameter.
    static QString storedHash(const QString &code)
    {
        return Db::scalar(QStringLiteral("select MM from BM_YG where BM = ?"), { code }).toString();
    }
    // Sets the texts directly rather than typing them, so no per-keystroke limit of the boxes
    // applies and length is checked only at confirm.
    static void type(ChangePasswordWindow &w, const QString &oldPw, const QString &newPw, const QString &repeat)
    {
        w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_OLD"))->setText(oldPw);
        w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_NEW"))->setText(newPw);
        w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_V"))->setText(repeat);
    }
    // Stores the password already hashed, as the window expects when it verifies the old one; a
    // failed insert ends the calling test with the database error.
    static void addUser(const QString &code, const QString &login, const QString &password)
    {
        QString err;
        QVERIFY2(
            Db::exec(QStringLiteral("insert into BM_YG (BM, MC, DLMC, MM) values (?, ?, ?, ?)"),
                { code, QStringLiteral("收银员"), login, Password::hash(password) }, &err),
            qPrintable(err));
    }

private Q_SLOTS:
    void change_data();
    void change();
    void rememberedPasswordFollows_data();
    void rememberedPasswordFollows();
    void fieldsAndCaption();
    void menuItemKeepsOneStayOnTopWindow();
    void aboutBox();
    void aboutBoxCtrlKeypad0OpensTheStockDetail_data();
    void aboutBoxCtrlKeypad0OpensTheStockDetail();
};

void TstTggmm::change_data()
{
    // Adds the int "backend" column that change fetches first, so every row below starts with its
    // backend value.
    TestEnv::addBackendColumn();
    QTest::addColumn<QString>("oldPw");
    QTest::addColumn<QString>("newPw");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("changed");

    // Every case runs once per backend; the row tag is prefixed with "sqlite" or "postgres" so the
    // two stay apart.
    for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        QTest::addRow("%s wrong old", db) << backend << "nope"
                                          << "new1"
                                          << "new1"
                                          << "原密码错！" << false;
        // The old password is compared with its case: "ABC123" does not match the stored "abc123".
        QTest::addRow("%s old differs in case", db) << backend << "ABC123"
                                                    << "new1"
                                                    << "new1"
                                                    << "原密码错！" << false;
        QTest::addRow("%s empty new", db) << backend << "abc123"
                                          << ""
                                          << ""
                                          << "新密码不能为空！" << false;
        QTest::addRow("%s mismatched repeat", db) << backend << "abc123"
                                                  << "new1"
                                                  << "new2"
                                                  << "新密码与验证密码不一致！" << false;
        QTest::addRow("%s success", db) << backend << "abc123"
                                        << "new1"
                                        << "new1"
                                        << "密码修改成功！" << true;
        // Quotes and Chinese text must reach the hash intact, and the new hash must verify against
        // exactly this text.
        QTest::addRow("%s quote and Chinese", db) << backend << "abc123"
                                                  << "a'b\"收银员1"
                                                  << "a'b\"收银员1"
                                                  << "密码修改成功！" << true;
        QTest::addRow("%s twelve characters", db) << backend << "abc123"
                                                  << "123456789012"
                                                  << "123456789012"
                                                  << "密码修改成功！" << true;
        // Set without the keyboard (no box limit applies): refused, never cut to twelve.
        QTest::addRow("%s thirteen characters", db) << backend << "abc123"
                                                    << "1234567890123"
                                                    << "1234567890123"
                                                    << "密码最多12个字符！" << false;
    }
}

void TstTggmm::change()
{
    QFETCH(int, backend);
    QFETCH(QString, oldPw);
    QFETCH(QString, newPw);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    QFETCH(bool, changed);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addUser(QStringLiteral("101"), QStringLiteral("cashier"), QStringLiteral("abc123"));
    currentSession->CurrentUserCode = QStringLiteral("101");
    currentSession->CurrentUserName = QStringLiteral("收银员");
    const QString before = storedHash(QStringLiteral("101"));
    const QString adminBefore = storedHash(QStringLiteral("000"));

    ChangePasswordWindow w;
    type(w, oldPw, newPw, repeat);
    w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();

    // Exactly one message is shown per click, whether refused or accepted, and its caption is 提示：.
    QCOMPARE(env.prompt().messages.size(), 1);
    QCOMPARE(env.prompt().lastText(), message);
    QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));
    const QString after = storedHash(QStringLiteral("101"));
    if (changed) {
        // On success the stored value is a hash, holds no plain copy of the new password, accepts
        // the new one and rejects the old one.
        QVERIFY(Password::isHash(after));
        QVERIFY(!after.contains(newPw));
        QVERIFY(Password::verify(newPw, after));
        QVERIFY(!Password::verify(QStringLiteral("abc123"), after));
    } else {
        QCOMPARE(after, before);
    }
    // Only the current user's row changes: the "000" row's hash is the same before and after.
    QCOMPARE(storedHash(QStringLiteral("000")), adminBefore);
}

void TstTggmm::rememberedPasswordFollows_data()
{
    // bcmm and user are written to section dl of the ini file before the change; "<missing>"
    // leaves that key out.
    QTest::addColumn<QString>("bcmm");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    QTest::newRow("remembered") << "T"
                                << "cashier"
                                << "new-pw";
    // The login name in the ini file is matched without regard to case.
    QTest::newRow("remembered, name in other case") << "T"
                                                    << "CASHIER"
                                                    << "new-pw";
    QTest::newRow("not remembered") << "F"
                                    << "cashier"
                                    << "abc123";
    QTest::newRow("another user remembered") << "T"
                                             << "sa"
                                             << "abc123";
    // The login reads a missing bcmm as "T" and a missing user as "sa".
    QTest::newRow("flag missing") << "<missing>"
                                  << "cashier"
                                  << "new-pw";
    QTest::newRow("user missing, the login's default is another user") << "T"
                                                                       << "<missing>"
                                                                       << "abc123";
}

void TstTggmm::rememberedPasswordFollows()
{
    QFETCH(QString, bcmm);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    addUser(QStringLiteral("101"), QStringLiteral("cashier"), QStringLiteral("abc123"));
    currentSession->CurrentUserCode = QStringLiteral("101");
    if (user != QLatin1String("<missing>"))
        env.setIni(QStringLiteral("dl"), QStringLiteral("user"), user);
    env.setIni(QStringLiteral("dl"), QStringLiteral("mm"), QStringLiteral("abc123"));
    if (bcmm != QLatin1String("<missing>"))
        env.setIni(QStringLiteral("dl"), QStringLiteral("bcmm"), bcmm);

    ChangePasswordWindow w;
    type(w, QStringLiteral("abc123"), QStringLiteral("new-pw"), QStringLiteral("new-pw"));
    // changePassword is called directly and must succeed for every row; only the ini entries
    // differ between rows.
    QVERIFY(w.changePassword());
    const QString stored
        = IniFile(AppPaths::iniFile()).readString(QStringLiteral("dl"), QStringLiteral("mm"));
    // The ini keeps the new password only when remembering is on and the stored login is the
    // current user's; otherwise the value written above stays.
    QCOMPARE(SecretText::unscramble(stored), expected);
    // A password the change writes is kept scrambled.
    if (expected == QLatin1String("new-pw"))
        QVERIFY(SecretText::isScrambled(stored));
}

void TstTggmm::fieldsAndCaption()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    ChangePasswordWindow w;
    // Each box name paired with the one label that must point to it as its buddy.
    const QList<QPair<const char *, const char *>> fields = {
        { "LabeledEdit_OLD", "原 密 码：" },
        { "LabeledEdit_NEW", "新 密 码：" },
        { "LabeledEdit_V", "重新输入：" },
    };
    for (const auto &[name, caption] : fields) {
        auto *e = w.findChild<QLineEdit *>(QLatin1String(name));
        QVERIFY(e);
        QStringList labels;
        // Collect every label whose buddy is this box; exactly one is allowed.
        for (QLabel *l : w.findChildren<QLabel *>()) {
            if (l->buddy() == e)
                labels << l->text();
        }
        QCOMPARE(labels, QStringList { QString::fromUtf8(caption) });
        QCOMPARE(e->echoMode(), QLineEdit::Password);
        // A longer password cannot be typed, and a longer paste is refused whole with a
        // message instead of being cut.
        w.show();
        w.activateWindow();
        // Key clicks need the window active and the box focused; QTRY_VERIFY waits for the focus
        // to land.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        e->setFocus();
        QTRY_VERIFY(e->hasFocus());
        // Message count before typing, so each refusal below is counted as one more.
        const qsizetype shown = env.prompt().messages.size();
        // Thirteen keys leave twelve characters, and the refused thirteenth brings one message;
        // QTRY waits because it may arrive after the key event returns.
        QTest::keyClicks(e, QStringLiteral("1234567890123"));
        QCOMPARE(e->text(), QStringLiteral("123456789012"));
        QTRY_COMPARE(env.prompt().messages.size(), shown + 1);
        e->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("abcdefghijklmnop"));
        // A sixteen-character paste through the keyboard is refused whole: the box stays empty and
        // a second message starts with 密码最多12个字符.
        QTest::keySequence(e, QKeySequence::Paste);
        QCOMPARE(e->text(), QString());
        QTRY_COMPARE(env.prompt().messages.size(), shown + 2);
        QVERIFY(env.prompt().lastText().startsWith(QStringLiteral("密码最多12个字符")));
        QGuiApplication::clipboard()->setText(QStringLiteral("abcdefghijkl"));
        // A paste of exactly twelve characters is taken as is.
        e->paste();
        QCOMPARE(e->text(), QStringLiteral("abcdefghijkl"));
    }
    // Show then close: closing only hides the window, which lives on the stack and is reused
    // below.
    w.show();
    w.close();
    QVERIFY(!w.isVisible());
    w.show();
    QTest::keyClick(w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_NEW")), Qt::Key_Escape);
    QVERIFY(!w.isVisible()); // Esc closes it as "退 出" does
    w.show();
    // The title is the fixed prefix followed by the session's current user name.
    QCOMPARE(w.windowTitle(), QStringLiteral("修改密码 :") + currentSession->CurrentUserName);
    QCOMPARE(
        w.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->text(), QStringLiteral("确 定"));
    QCOMPARE(
        w.findChild<QPushButton *>(QStringLiteral("BitBtn2"))->text(), QStringLiteral("退 出"));
    // Closing hides; the typed texts stay.
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("LabeledEdit_V"))->text(),
        QStringLiteral("abcdefghijkl"));
}

void TstTggmm::menuItemKeepsOneStayOnTopWindow()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    MainWindow main;
    // dispatch runs the item's registered handler; openWindow then returns the window it made for
    // CD_MM.
    QVERIFY(Actions::dispatch(QStringLiteral("CD_MM")));
    auto *w = qobject_cast<ChangePasswordWindow *>(Actions::openWindow(QStringLiteral("CD_MM")));
    QVERIFY(w);
    QVERIFY(w->isVisible());
    // The window is kept above others and gets no tab, so the tab bar still holds just its first
    // tab.
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(main.Pc()->count(), 1); // no tab of its own
    w->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_OLD"))->setText(QStringLiteral("x"));
    // Closing hides rather than frees it: the next dispatch shows the same object, with the text
    // typed earlier still in the old-password box.
    w->close();
    QVERIFY(!w->isVisible());
    QVERIFY(Actions::dispatch(QStringLiteral("CD_MM")));
    QCOMPARE(Actions::openWindow(QStringLiteral("CD_MM")), w);
    QVERIFY(w->isVisible());
    // In this environment the session user name is 系统管理员, and the title is built from it.
    QCOMPARE(w->windowTitle(), QStringLiteral("修改密码 :系统管理员"));
    QCOMPARE(
        w->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_OLD"))->text(), QStringLiteral("x"));
}

void TstTggmm::aboutBox()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    MainWindow main;
    QVERIFY(Actions::dispatch(QStringLiteral("CD_GY")));
    // The about window gets a tab titled like the window, and its two labels show the application
    // title and version.
    auto *w = qobject_cast<AboutWindow *>(Actions::openWindow(QStringLiteral("CD_GY")));
    QVERIFY(w);
    QCOMPARE(w->objectName(), QStringLiteral("GY"));
    QCOMPARE(w->windowTitle(), QStringLiteral("关于本软件"));
    QCOMPARE(main.Pc()->tabText(main.Pc()->count() - 1), QStringLiteral("关于本软件"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label1"))->text(), AppInfo::title());
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("Label2"))->text(), AppInfo::version());
    // BitBtn1 closes the about window and frees it; once deferred deletes run, openWindow finds
    // none and only the first tab remains.
    w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Actions::openWindow(QStringLiteral("CD_GY")));
    QCOMPARE(main.Pc()->count(), 1);
}

void TstTggmm::aboutBoxCtrlKeypad0OpensTheStockDetail_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("itemEnabled");
    QTest::addColumn<int>("runs");
    // Only Control together with keypad 0 counts; keypad 0 alone or Control with the main-row 0
    // must not run the stock item.
    const int ctrlPad = int(Qt::ControlModifier | Qt::KeypadModifier);
    QTest::newRow("ctrl + keypad 0") << ctrlPad << true << 1;
    QTest::newRow("ctrl + keypad 0, item disabled by the rights") << ctrlPad << false << 0;
    QTest::newRow("ctrl + main keyboard 0") << int(Qt::ControlModifier) << true << 0;
    QTest::newRow("keypad 0 alone") << int(Qt::KeypadModifier) << true << 0;
}

void TstTggmm::aboutBoxCtrlKeypad0OpensTheStockDetail()
{
    QFETCH(int, modifiers);
    QFETCH(bool, itemEnabled);
    QFETCH(int, runs);
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    MainWindow main;
    int opened = 0;
    Actions::registerAction(QStringLiteral("CD_KCMX"), [&opened] { ++opened; });
    // The enabled state of the item's action decides whether the shortcut runs it: disabled by
    // rights, the key does nothing.
    Actions::menuAction(QStringLiteral("CD_KCMX"), &main)->setEnabled(itemEnabled);
    QVERIFY(Actions::dispatch(QStringLiteral("CD_GY")));
    auto *w = qobject_cast<AboutWindow *>(Actions::openWindow(QStringLiteral("CD_GY")));
    QVERIFY(w);
    auto *ok = w->findChild<QPushButton *>(QStringLiteral("BitBtn1"));
    // The key goes to the OK button, so the shortcut must work while focus sits on a control of
    // the about window.
    QTest::keyClick(ok, Qt::Key_0, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(opened, runs);
    // Re-registering an empty handler keeps later tests from calling the lambda that refers to the
    // local opened.
    Actions::registerAction(QStringLiteral("CD_KCMX"), [] {});
}

QTEST_MAIN(TstTggmm)
#include "tst_changepasswordwindow.moc"
