#pragma once

#include "fieldexit.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

// The company information window: the one company record BM_GSXX that every PC shares.
// Ctrl+F12 in it shows the SQL tool.
class CompanyWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CompanyWindow(QWidget *parent = nullptr);

    // " 保 存": checks and writes the record; false when refused or failed (the user has been
    // told why).
    bool save();
    // Leaving the code fields and the points field.
    void lookUpDefaultCustomer();
    void lookUpDefaultSupplier();
    void checkReferralPoints();
    // The picture and folder icons.
    void chooseBackgroundPicture();
    void chooseBackupFolder();
    // Ctrl+F12.
    void showSqlTool();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadRecord();
    void checkPartyCode(bool customer);
    // What closing does for the main window: its label and background picture.
    void refreshMainWindow();

    QLineEdit *m_gsmc = nullptr;
    QLineEdit *m_dh = nullptr;
    QLineEdit *m_dz = nullptr;
    QLineEdit *m_log = nullptr; // Edit1
    QLineEdit *m_bf = nullptr; // Edit2
    QLineEdit *m_mrGhs = nullptr;
    QLineEdit *m_ghsmc = nullptr;
    QLineEdit *m_mrKh = nullptr;
    QLineEdit *m_khmc = nullptr;
    QLineEdit *m_xjf = nullptr;
    QLineEdit *m_tzk = nullptr;
    FieldExitWatcher m_exits;
};
