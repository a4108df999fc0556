#pragma once

#include "fieldexit.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;

// "添加会员": the cashier registers a new member without leaving the sales bill; the member
// who referred the new one is credited points (xsd JSJF by default). Created once at start-up
// and shown modally, on top.
//
// The sales bill hands over a callback that takes the new member's code:
//
//   AddMemberDialog::instance()->addMember(this, [this](const QString &code) {
//       KHBM->setText(code);
//       findCustomer();
//   });
//
// The callback runs after the member is committed and before the dialog closes; it is
// skipped when `receiver` is gone by then.
class AddMemberDialog : public QDialog
{
    Q_OBJECT
public:
    using AddedCallback = std::function<void(const QString &memberCode)>;

    explicit AddMemberDialog(QWidget *parent = nullptr);
    ~AddMemberDialog() override;

    // The run's dialog, made by createInstance() at start-up (nullptr before).
    static AddMemberDialog *instance();
    static AddMemberDialog *createInstance(QWidget *parent);

    // Shows the dialog modally for `receiver`; `onAdded` gets the code of the member added.
    // The code, or empty when the user left without adding one.
    QString addMember(QObject *receiver = nullptr, AddedCallback onAdded = {});

    // "确 定": checks, writes the member and the referrer's points, hands back and closes.
    // False (with the reason shown) when nothing was written.
    bool saveMember();
    // "清 空": every field emptied, the discount back to "1".
    void clearFields();
    // Leaving the code field: a code in use is refused and emptied.
    void checkCode();
    // "...": the customer picker chooses the referrer.
    void chooseReferrer();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void prepareForNewMember();

    QLineEdit *m_code = nullptr; // Edit_BM
    QLineEdit *m_name = nullptr; // Edit_MC
    QComboBox *m_priceLevel = nullptr; // ComboBox_JG
    QLineEdit *m_discount = nullptr; // Edit_ZK
    QLineEdit *m_card = nullptr; // Edit_KH
    QComboBox *m_sex = nullptr; // ComboBox_XB
    QLineEdit *m_age = nullptr; // Edit_LJ
    QLineEdit *m_mobile = nullptr; // Edit_DH
    QLineEdit *m_otherPhones = nullptr; // Edit_QTDH
    QLineEdit *m_birthday = nullptr; // T_SR
    QRadioButton *m_solar = nullptr; // RadioButton1
    QRadioButton *m_lunar = nullptr; // RadioButton2
    QLineEdit *m_documentType = nullptr; // Edit_ZJLX
    QLineEdit *m_documentNumber = nullptr; // Edit_ZJ
    QLineEdit *m_qq = nullptr; // Edit_QQ
    QLineEdit *m_note = nullptr; // Edit_BZ
    QDateEdit *m_joined = nullptr; // DateTimePicker3
    QLineEdit *m_referrerCode = nullptr; // KHBM
    QLineEdit *m_referrerName = nullptr; // KHMC
    QLineEdit *m_points = nullptr; // JF
    QLineEdit *m_address = nullptr; // Edit_DZ
    QCheckBox *m_autoUpgrade = nullptr; // CheckBox1

    QPointer<QObject> m_receiver;
    AddedCallback m_onAdded;
    bool m_hasReceiver = false;
    QString m_added;
    FieldExitWatcher m_exits;
};
