#pragma once

#include <QWidget>

class QLineEdit;

// The password window: the logged-in user changes their own login password. It stays on
// top and hides when closed; the typed texts stay until the next change.
class ChangePasswordWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ChangePasswordWindow(QWidget *parent = nullptr);

    // "确 定": checks the old password and the repeat, stores the new one.
    bool changePassword();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void updateCaption();

    QLineEdit *m_old = nullptr; // LabeledEdit_OLD
    QLineEdit *m_new = nullptr; // LabeledEdit_NEW
    QLineEdit *m_repeat = nullptr; // LabeledEdit_V
};
