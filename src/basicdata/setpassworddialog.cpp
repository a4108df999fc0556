/*
 * Asks for a new password twice in masked fields and emits passwordChosen only when both entries
 * match, then accepts. The dialog frees itself when closed.
 */
#include "setpassworddialog.h"

#include "prompt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SetPasswordDialog::SetPasswordDialog(const QString &employeeName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SetPasswordDialog"));
    setWindowTitle(QStringLiteral("设置密码"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("员工：") + employeeName, this));
    auto *form = new QFormLayout;
    m_first = new QLineEdit(this);
    m_first->setObjectName(QStringLiteral("Edit1"));
    m_first->setEchoMode(QLineEdit::Password);
    m_second = new QLineEdit(this);
    m_second->setObjectName(QStringLiteral("Edit2"));
    m_second->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("新密码："), m_first);
    form->addRow(QStringLiteral("确认密码："), m_second);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &SetPasswordDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A mismatch empties only the confirmation so the user retypes just that. Two empty entries are
// equal, so they pass and emit an empty password.
void SetPasswordDialog::confirm()
{
    if (m_first->text() != m_second->text()) {
        ShowMsg(QStringLiteral("两次输入的密码不一致，请重新输入！"));
        m_second->clear();
        m_second->setFocus();
        return;
    }
    // Emitted before accept(), so receivers run while the dialog is still open.
    Q_EMIT passwordChosen(m_first->text());
    accept();
}
