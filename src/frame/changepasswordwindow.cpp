/*
 * A separate, always-on-top window where the signed-in user enters the old password, the new one
 * and its repeat. ::changePassword does the work with the session's user code and settings file,
 * and the result appears in a message box. Closing only hides the window, so the same instance is
 * reused; each show rewrites the caption and centres the window on the main window.
 */
#include "changepasswordwindow.h"

#include "errorwords.h"
#include "passwordbox.h"
#include "session.h"
#include "prompt.h"
#include "settings_rules.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsRules;

ChangePasswordWindow::ChangePasswordWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ggmm"));
    updateCaption();

    m_old = newPasswordBox(this, "LabeledEdit_OLD");
    m_new = newPasswordBox(this, "LabeledEdit_NEW");
    m_repeat = newPasswordBox(this, "LabeledEdit_V");
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("原 密 码："), m_old);
    form->addRow(QStringLiteral("新 密 码："), m_new);
    form->addRow(QStringLiteral("重新输入："), m_repeat);

    auto *ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("退 出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { changePassword(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
}

void ChangePasswordWindow::updateCaption()
{
    // Built afresh each time, so the name appears once however often the window opens.
    setWindowTitle(QStringLiteral("修改密码") + QStringLiteral(" :")
        + (currentSession ? currentSession->CurrentUserName : QString()));
}

bool ChangePasswordWindow::changePassword()
{
    const QString caption = QStringLiteral("提示：");
    // A text set from outside the keyboard may still be too long: refused, never cut.
    for (QLineEdit *box : { m_new, m_repeat }) {
        if (const QString tooLong = passwordLengthError(box->text()); !tooLong.isEmpty()) {
            ShowMsg(tooLong, caption);
            box->setFocus();
            return false;
        }
    }
    QString error;
    // error receives a detail text. After Ok, a non-empty error means the password was changed but
    // the login window's remembered password was not.
    const PasswordChange result = ::changePassword(currentSession->CurrentUserCode, m_old->text(),
        m_new->text(), m_repeat->text(), &currentSession->ini(), &error);
    if (result == PasswordChange::Failed) {
        ShowMsg(passwordChangeMessage(result) + QLatin1Char('\n') + errorInWords(error),
            caption,
            Prompt::Icon::Critical);
        return false;
    }
    ShowMsg(passwordChangeMessage(result), caption);
    if (result == PasswordChange::Ok && !error.isEmpty()) {
        ShowMsg(
            QStringLiteral("登录窗口记住的密码未能更新：") + error, caption, Prompt::Icon::Warning);
    }
    // Results other than Failed and Ok are shown as well, but return false.
    return result == PasswordChange::Ok;
}

void ChangePasswordWindow::showEvent(QShowEvent *event)
{
    updateCaption();
    // Centred on the main window.
    if (QWidget *owner = parentWidget()) {
        // A window of its own is moved in screen coordinates, which the owner's top-level geometry
        // also uses. Subtracting the own rect's centre makes the two centres meet.
        const QRect frame = owner->window()->geometry();
        move(frame.center() - rect().center());
    }
    QWidget::showEvent(event);
}

void ChangePasswordWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through close(), so it takes the same hide path as the 退出 button.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChangePasswordWindow::closeEvent(QCloseEvent *event)
{
    // Kept for the run: closing only hides it.
    event->ignore();
    // The widget stays alive, and nothing here clears the boxes, so typed text is still there at
    // the next show.
    hide();
}
