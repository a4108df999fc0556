#pragma once

#include "moneyrecordwindow.h"

class QComboBox;
class QPushButton;
class QToolButton;

// The customer top-up "客户充值单" (TCZD): money paid into a member's stored value with an
// optional bonus and gift points. Confirming credits ZJE = JE + ZS and the points through the
// posting engine; cancelling (right "12") takes both off again unless the member spent them.
class TopUpWindow : public MoneyRecordWindow
{
    Q_OBJECT
public:
    explicit TopUpWindow(QWidget *parent = nullptr);

public Q_SLOTS:
    void confirm();
    void cancel();
    void deleteBill() override;
    void chooseMember();
    // Leaving KHBM: "999" exactly, any other text by code, card, name, initials or phone.
    void memberLeft();

protected:
    bool checkBeforeSave() override;
    void showRecord() override;
    void takeRecord() override;

private:
    void post(bool confirming);
    void showMember(const QString &code, const QString &name, const QVariant &balance,
        const QVariant &points);
    void totalChanged();
    void showState();

    QLineEdit *KHBM = nullptr;
    QToolButton *xmxz = nullptr;
    QLineEdit *KHMC = nullptr;
    QLineEdit *TYE = nullptr;
    QLineEdit *TSYJF = nullptr;
    QLineEdit *SRD_JE = nullptr;
    QLineEdit *ZS_JE = nullptr;
    QLineEdit *ZJE = nullptr;
    QLineEdit *ZS_JF = nullptr;
    QComboBox *m_warehouse = nullptr; // DBLookupComboboxEh_CK
    QLineEdit *DBEdit1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
};
