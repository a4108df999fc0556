/*
 * Builds the login dialog, fills it from the settings file and drives the login. The constructor
 * lays out the name and password boxes, the two option boxes, the buttons and a hidden network
 * panel. loadSettings then copies Login::readSettings into the widgets, and form reads them back
 * for Login::login. The visible login button clicks a hidden one, whose logIn checks the password
 * length, calls Login::login and accepts, rejects or stays by the result. The first show centres
 * the window and, on a first start, writes the desktop launcher.
 */
#include "loginwindow.h"

#include "apppaths.h"
#include "apptitle.h"
#include "session.h"
#include "inifile.h"
#include "launcher.h"
#include "mdichild.h"
#include "passwordbox.h"
#include "prompt.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QLineEdit *makeEdit(QWidget *parent, const char *name, bool masked = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // No default button: Enter in a box moves on instead of logging in.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
} // namespace

LoginWindow::LoginWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dl"));
    setModal(true);

    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setMinimumSize(160, 160);
    m_image1->setAlignment(Qt::AlignCenter);

    auto *fields = new QFormLayout;
    m_edit1 = makeEdit(this, "Edit1");
    m_edit2 = newPasswordBox(this, "Edit2");
    fields->addRow(QStringLiteral("登录名称："), m_edit1);
    fields->addRow(QStringLiteral("登录密码："), m_edit2);

    auto *hint = new QLabel(QStringLiteral("初始密码：登录名称 sa，登录密码 638"), this);
    hint->setObjectName(QStringLiteral("Label3"));

    m_checkBox1 = new QCheckBox(QStringLiteral("记住密码"), this);
    m_checkBox1->setObjectName(QStringLiteral("CheckBox1"));
    m_checkBox2 = new QCheckBox(QStringLiteral("自动打开生日提醒"), this);
    m_checkBox2->setObjectName(QStringLiteral("CheckBox2"));
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(m_checkBox1);
    boxes->addWidget(m_checkBox2);
    boxes->addStretch();

    m_bitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("登 录"));
    // BitBtn4 has the same caption but is hidden; confirmLogin forwards BitBtn2's click to it, so
    // logIn runs by either route.
    m_bitBtn4 = makeButton(this, "BitBtn4", QStringLiteral("登 录"));
    m_bitBtn4->hide();
    m_bitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("退 出"));
    m_bitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("网络设置"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_bitBtn2);
    buttons->addWidget(m_bitBtn4);
    buttons->addWidget(m_bitBtn3);
    buttons->addWidget(m_bitBtn1);

    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(hint);
    right->addLayout(boxes);
    right->addStretch();
    right->addLayout(buttons);

    auto *top = new QHBoxLayout;
    top->addWidget(m_image1);
    top->addLayout(right, 1);

    // The network panel sits below the visible part until "网络设置" opens it.
    m_networkPanel = new QWidget(this);
    m_networkPanel->setObjectName(QStringLiteral("Panel2"));
    auto *net = new QFormLayout(m_networkPanel);
    m_checkBox3 = new QCheckBox(QStringLiteral("网络版"), m_networkPanel);
    m_checkBox3->setObjectName(QStringLiteral("CheckBox3"));
    m_edit3 = makeEdit(m_networkPanel, "Edit3");
    m_edit4 = makeEdit(m_networkPanel, "Edit4");
    m_edit5 = makeEdit(m_networkPanel, "Edit5", true);
    m_edit6 = makeEdit(m_networkPanel, "Edit6");
    m_edit7 = makeEdit(m_networkPanel, "Edit7");
    // Edit7 holds the ip value from the settings and is never added to a layout or shown, yet form
    // still returns its text.
    m_edit7->hide();
    net->addRow(m_checkBox3);
    net->addRow(QStringLiteral("服务器名："), m_edit3);
    net->addRow(QStringLiteral("SQL用户名："), m_edit4);
    net->addRow(QStringLiteral("SQL密码："), m_edit5);
    net->addRow(QStringLiteral("数据库名："), m_edit6);
    m_networkPanel->hide();

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(m_networkPanel);
    // SetFixedSize makes the dialog take its layout's size, so showing the network panel grows the
    // window instead of squeezing the boxes.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Enter in any box moves on; on a focused button it presses it.
    EnterMovesFocus(this);

    connect(m_bitBtn1, &QPushButton::clicked, this, &LoginWindow::showNetworkSettings);
    connect(m_bitBtn2, &QPushButton::clicked, this, &LoginWindow::confirmLogin);
    connect(m_bitBtn3, &QPushButton::clicked, this, &LoginWindow::cancelLogin);
    connect(m_bitBtn4, &QPushButton::clicked, this, &LoginWindow::logIn);
    // clicked, unlike toggled, fires only on a user's click, so the setChecked in loadSettings
    // does not write the setting back.
    connect(m_checkBox3, &QCheckBox::clicked, this, &LoginWindow::toggleNetworkEdition);

    // Runs after the connections and reads currentSession's settings, so a session must exist
    // before this window is built.
    loadSettings();
}

void LoginWindow::loadSettings()
{
    QPixmap picture;
    if (picture.load(AppPaths::logoPicture())) {
        // Scaled to fit 160 by 160 with proportions kept, so a 320×200 picture shows as 160×100.
        m_image1->setPixmap(picture.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        // Without the shop's own picture the space carries the product's name.
        m_image1->setWordWrap(true);
        // Regular weight: a bold title would open a second Chinese font file before the
        // window shows.
        m_image1->setStyleSheet(QStringLiteral(
            "QLabel#Image1 { background: #2f6f9f; color: white; font-size: 18px; padding: 12px; }"));
        m_image1->setText(AppInfo::title());
    }

    const LoginForm f = Login::readSettings(currentSession->ini());
    m_edit1->setText(f.name);
    m_edit2->setText(f.password);
    m_checkBox1->setChecked(f.rememberPassword);
    m_checkBox2->setChecked(f.birthdayReminder);
    m_checkBox3->setChecked(f.networkEdition);
    m_edit3->setText(f.server);
    m_edit4->setText(f.sqlUser);
    m_edit5->setText(f.sqlPassword);
    m_edit6->setText(f.database);
    m_edit7->setText(f.ip);

    Login::openBarcodeLibrary();
    setWindowTitle(AppInfo::title() + QLatin1Char(' ') + AppInfo::version());
}

LoginForm LoginWindow::form() const
{
    LoginForm f;
    f.name = m_edit1->text();
    f.password = m_edit2->text();
    f.rememberPassword = m_checkBox1->isChecked();
    f.birthdayReminder = m_checkBox2->isChecked();
    f.networkEdition = m_checkBox3->isChecked();
    f.server = m_edit3->text();
    f.sqlUser = m_edit4->text();
    f.sqlPassword = m_edit5->text();
    f.database = m_edit6->text();
    f.ip = m_edit7->text();
    return f;
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; m_shown limits prepareShow to the first one, so showing the
    // dialog again neither recentres it nor rewrites the launcher.
    if (!m_shown) {
        m_shown = true;
        prepareShow();
    }
}

void LoginWindow::prepareShow()
{
    // Subtracts the window's centre from the screen's: a 1920×1040 available area gives centre
    // 959,519, and a 400×300 window gives 199,149, so the top left lands at 760,370.
    if (QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
    // The first start puts a launcher on the user's desktop.
    if (currentSession->ini().readInteger(QStringLiteral("dl"), QStringLiteral("cs"), 0) == 0) {
        QString err;
        // A failed write only logs the reason, and the login goes on.
        if (!Launcher::write(AppInfo::title(), &err))
            qInfo("brelno: no desktop launcher written: %s", qPrintable(err));
    }
}

void LoginWindow::showNetworkSettings()
{
    m_networkPanel->show();
}

void LoginWindow::confirmLogin()
{
    // Clicking the hidden button keeps logIn as the single path into the login.
    m_bitBtn4->click();
}

void LoginWindow::cancelLogin()
{
    reject();
}

void LoginWindow::toggleNetworkEdition()
{
    // The choice is stored as soon as the box is clicked, not at login.
    Login::setNetworkEdition(currentSession->ini(), m_checkBox3->isChecked());
}

void LoginWindow::logIn()
{
    // The length check comes before Login::login, so an over-long password never reaches it, and
    // the focus returns to the password box.
    if (const QString tooLong = passwordLengthError(m_edit2->text()); !tooLong.isEmpty()) {
        ShowMsg(tooLong, QStringLiteral("提示"));
        m_edit2->setFocus();
        return;
    }
    // Only LoggedIn accepts the dialog; Quit rejects it as the exit button does, and Stay leaves
    // the boxes for another try.
    switch (Login::login(form())) {
    case Login::Result::LoggedIn:
        accept();
        break;
    case Login::Result::Quit:
        reject();
        break;
    case Login::Result::Stay:
        break;
    }
}
