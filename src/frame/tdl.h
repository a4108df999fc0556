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
class Tdl : public QDialog
{
    Q_OBJECT
public:
    explicit Tdl(QWidget *parent = nullptr);

    // The boxes as they stand.
    LoginForm form() const;

    void BitBtn1Click();   // 网络设置
    void BitBtn2Click();   // 登 录 (visible)
    void BitBtn3Click();   // 退 出
    void BitBtn4Click();   // the login itself
    void CheckBox3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();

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
