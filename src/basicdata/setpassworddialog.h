#pragma once

#include <QDialog>

class QLineEdit;

// "设置密码": a new password typed twice, never shown. Emits the password once both entries
// agree; the caller stores it (hashed).
class SetPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SetPasswordDialog(const QString &employeeName, QWidget *parent = nullptr);

    QLineEdit *firstEntry() const { return m_first; }
    QLineEdit *secondEntry() const { return m_second; }

public Q_SLOTS:
    void confirm();

Q_SIGNALS:
    void passwordChosen(const QString &password);

private:
    QLineEdit *m_first;
    QLineEdit *m_second;
};
