#pragma once

#include "login.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The login window: chooses and opens the database, checks the user and fills the login
// values. Accepted after a login, rejected by "退 出", Esc or the third wrong password.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);

    // The boxes as they stand.
    LoginForm form() const;

    void showNetworkSettings();   // 网络设置
    void confirmLogin();   // 登 录 (visible)
    void cancelLogin();   // 退 出
    void logIn();   // the login itself
    void toggleNetworkEdition();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadSettings();
    void prepareShow();

    QLabel *m_image1 = nullptr;
    QLineEdit *m_edit1 = nullptr;
    QLineEdit *m_edit2 = nullptr;
    QLineEdit *m_edit3 = nullptr;
    QLineEdit *m_edit4 = nullptr;
    QLineEdit *m_edit5 = nullptr;
    QLineEdit *m_edit6 = nullptr;
    QLineEdit *m_edit7 = nullptr;
    QCheckBox *m_checkBox1 = nullptr;
    QCheckBox *m_checkBox2 = nullptr;
    QCheckBox *m_checkBox3 = nullptr;
    QPushButton *m_bitBtn1 = nullptr;
    QPushButton *m_bitBtn2 = nullptr;
    QPushButton *m_bitBtn3 = nullptr;
    QPushButton *m_bitBtn4 = nullptr;
    QWidget *m_networkPanel = nullptr;
    bool m_shown = false;
};
