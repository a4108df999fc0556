#pragma once

#include "fieldexit.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The settings window: the local options of this PC in section xsd of Default.ini.
class SystemSettingsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SystemSettingsWindow(QWidget *parent = nullptr);

    // "保 存[&S]": writes every key from the controls and refreshes the login values.
    // False when Default.ini could not be written (the user has been told).
    bool save();
    // "测试钱箱": opens the drawer with the values on the screen, saving nothing.
    void testCashDrawer();
    // The referral points field lost the focus.
    void checkPointsRule();

private:
    void loadSettings();
    void checkShortBillNumbers();

    QTabWidget *m_pages = nullptr;
    QCheckBox *m_zdkd = nullptr; // CheckBox3
    QCheckBox *m_gdxp = nullptr; // CheckBox_XP
    QCheckBox *m_tcqx = nullptr; // CheckBox5
    QCheckBox *m_nofkc = nullptr; // CheckBox6
    QCheckBox *m_khsk = nullptr; // CheckBox9
    QCheckBox *m_yl = nullptr; // CheckBox1
    QCheckBox *m_skdy = nullptr; // CheckBox2
    QCheckBox *m_dyqx = nullptr; // CheckBox7
    QCheckBox *m_ckkh = nullptr; // CheckBox11
    QCheckBox *m_ddh = nullptr; // CheckBox10
    QComboBox *m_port = nullptr; // ComboBox_QXFS
    QComboBox *m_baud = nullptr; // ComboBox_QXBTL
    QComboBox *m_command = nullptr; // ComboBox_QXKZF
    QLineEdit *m_byteMode = nullptr; // QXFST
    QLineEdit *m_jf = nullptr; // JF
    QComboBox *m_decimals = nullptr; // ComboBox1
    QComboBox *m_costMethod = nullptr; // HSFS
    QComboBox *m_displayModel = nullptr; // ComboBox_GX_XH
    QComboBox *m_displayPort = nullptr; // ComboBox_GX_DK
    FieldExitWatcher m_exits;
};

// Plugs the settings, company, password and About windows into their menu items
// (CD_XTSZ, CD_GSXX, CD_MM, CD_GY). Runs by itself when this file is linked in; calling it
// again changes nothing.
void registerSettingsWindows();
