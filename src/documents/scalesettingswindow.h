#pragma once

#include <QWidget>

class QLineEdit;

// "电子秤设置": the layout of weighed-goods barcodes (section CZ of Default.ini). The texts are
// saved as typed; the bills read the layout at each entry, so a saved layout counts at once.
class ScaleSettingsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ScaleSettingsWindow(QWidget *parent = nullptr);

    // "保 存"
    bool save();

private:
    QLineEdit *m_flag = nullptr;      // CZ_BZ
    QLineEdit *m_code = nullptr;      // CZ_TM
    QLineEdit *m_quantity = nullptr;  // CZ_SL
    QLineEdit *m_price = nullptr;     // CZ_DJ
    QLineEdit *m_amount = nullptr;    // CZ_JE
};

// Plugs the window into its menu item.
void registerScaleSettingsWindow();
