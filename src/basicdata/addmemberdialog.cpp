/*
 * Builds and runs the modal add-member dialog. One instance per run is kept in a QPointer and
 * shown by addMember, which holds the caller's receiver and callback for the length of exec. Each
 * show clears the fields and proposes a code, a join date and the referral points. Leaving the
 * code field rejects a code in use, and the referrer can come only from the customer picker.
 * saveMember turns the fields into a NewMember and lets AddMember::save check and write it; on
 * success it hands the code to the callback before accepting.
 */
#include "addmemberdialog.h"

#include "addmember.h"
#include "clock.h"
#include "database.h"
#include "inifile.h"
#include "mdichild.h"
#include "memberrules.h"
#include "partypickers.h"
#include "prompt.h"
#include "session.h"
#include "settings_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The QPointer drops to null if the dialog is destroyed, so createInstance makes a new one rather
// than returning a dangling pointer.
QPointer<AddMemberDialog> &theInstance()
{
    static QPointer<AddMemberDialog> dialog;
    return dialog;
}

QLineEdit *lineEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// The birthday as typed into the "yyyy-MM-dd" mask: invalid when nothing was typed, `ok`
// false when something was typed that is no date.
QDate typedDate(const QString &text, bool *ok)
{
    // Only digits count, so the mask's dashes and blanks are dropped. "1990-05-07" gives 19900507,
    // a valid date. "1990-13-01" gives an invalid date and sets `ok` false. A mask with no digits
    // gives an invalid date with `ok` true. A partly typed "1990-05" has too few digits and sets
    // `ok` false.
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    *ok = true;
    if (digits.isEmpty())
        return {};
    const QDate d = QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
    *ok = d.isValid();
    return d;
}

} // namespace

// The window stays above other windows and is modal, so the sales bill behind it waits until it
// closes.
AddMemberDialog::AddMemberDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TTJKH"));
    setWindowTitle(QStringLiteral("添加会员"));
    setModal(true);

    // Discount and age take digits and "." only.
    auto *numeric
        = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);

    auto *basic = new QGroupBox(QStringLiteral("会员基本信息："), this);
    m_code = lineEdit("Edit_BM", basic);
    m_name = lineEdit("Edit_MC", basic);
    m_priceLevel = new QComboBox(basic);
    m_priceLevel->setObjectName(QStringLiteral("ComboBox_JG"));
    // Price levels come from MemberRules; saveMember saves the level's text, not its index.
    m_priceLevel->addItems(MemberRules::priceLevels());
    m_discount = lineEdit("Edit_ZK", basic);
    m_discount->setValidator(numeric);
    m_card = lineEdit("Edit_KH", basic);
    auto *discountRow = new QHBoxLayout;
    discountRow->addWidget(m_discount);
    discountRow->addWidget(
        new QLabel(QStringLiteral("% （1表示不打折；输入0.1至1的数字）"), basic));
    auto *basicForm = new QFormLayout(basic);
    basicForm->addRow(QStringLiteral("会员编码："), m_code);
    basicForm->addRow(QStringLiteral("会员姓名："), m_name);
    basicForm->addRow(QStringLiteral("适用价格："), m_priceLevel);
    basicForm->addRow(QStringLiteral("折扣率："), discountRow);
    basicForm->addRow(QStringLiteral("卡号："), m_card);

    auto *detail = new QGroupBox(QStringLiteral("详细信息（选填）："), this);
    m_sex = new QComboBox(detail);
    m_sex->setObjectName(QStringLiteral("ComboBox_XB"));
    m_sex->addItems({ QStringLiteral("男"), QStringLiteral("女") });
    m_age = lineEdit("Edit_LJ", detail);
    m_age->setValidator(numeric);
    m_mobile = lineEdit("Edit_DH", detail);
    m_otherPhones = lineEdit("Edit_QTDH", detail);
    m_birthday = lineEdit("T_SR", detail);
    // typedDate reads only the digits out of this mask.
    m_birthday->setInputMask(QStringLiteral("9999-99-99"));
    m_solar = new QRadioButton(QStringLiteral("公历"), detail);
    m_solar->setObjectName(QStringLiteral("RadioButton1"));
    m_lunar = new QRadioButton(QStringLiteral("农历"), detail);
    m_lunar->setObjectName(QStringLiteral("RadioButton2"));
    // Solar is the default, so lunarBirthday is false unless the lunar button is chosen.
    m_solar->setChecked(true);
    auto *birthdayRow = new QHBoxLayout;
    birthdayRow->addWidget(m_birthday);
    birthdayRow->addWidget(m_solar);
    birthdayRow->addWidget(m_lunar);
    m_documentType = lineEdit("Edit_ZJLX", detail);
    m_documentNumber = lineEdit("Edit_ZJ", detail);
    m_qq = lineEdit("Edit_QQ", detail);
    m_note = lineEdit("Edit_BZ", detail);
    m_joined = new QDateEdit(detail);
    m_joined->setObjectName(QStringLiteral("DateTimePicker3"));
    m_joined->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_joined->setCalendarPopup(true);
    m_referrerCode = lineEdit("KHBM", detail);
    m_referrerName = lineEdit("KHMC", detail);
    // The referrer comes from the picker only, so the code always names a member.
    m_referrerCode->setReadOnly(true);
    m_referrerName->setReadOnly(true);
    auto *pick = new QPushButton(QStringLiteral("..."), detail);
    pick->setObjectName(QStringLiteral("khxz"));
    pick->setAutoDefault(false);
    pick->setFixedWidth(pick->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    m_points = lineEdit("JF", detail);
    auto *referrerRow = new QHBoxLayout;
    referrerRow->addWidget(m_referrerCode);
    referrerRow->addWidget(m_referrerName);
    referrerRow->addWidget(pick);
    referrerRow->addWidget(new QLabel(QStringLiteral("为该客户添加"), detail));
    referrerRow->addWidget(m_points);
    referrerRow->addWidget(new QLabel(QStringLiteral("积分"), detail));
    m_address = lineEdit("Edit_DZ", detail);
    m_autoUpgrade = new QCheckBox(QStringLiteral("自动升级"), detail);
    m_autoUpgrade->setObjectName(QStringLiteral("CheckBox1"));

    auto *detailGrid = new QGridLayout(detail);
    int r = 0;
    // Each call puts a label and its widget into a pair of grid columns on the current row `r`:
    // column 0 uses grid columns 0 and 1, and column 1 uses 2 and 3.
    const auto add = [&](const QString &label, QWidget *w, int column) {
        detailGrid->addWidget(new QLabel(label, detail), r, column * 2);
        detailGrid->addWidget(w, r, column * 2 + 1);
    };
    add(QStringLiteral("性别："), m_sex, 0);
    add(QStringLiteral("年龄："), m_age, 1);
    ++r;
    add(QStringLiteral("手机："), m_mobile, 0);
    add(QStringLiteral("其他电话："), m_otherPhones, 1);
    ++r;
    detailGrid->addWidget(new QLabel(QStringLiteral("生日："), detail), r, 0);
    detailGrid->addLayout(birthdayRow, r, 1);
    add(QStringLiteral("证件类型："), m_documentType, 1);
    ++r;
    add(QStringLiteral("证件号码："), m_documentNumber, 0);
    add(QStringLiteral("QQ："), m_qq, 1);
    ++r;
    add(QStringLiteral("其它信息："), m_note, 0);
    add(QStringLiteral("加入日期："), m_joined, 1);
    ++r;
    detailGrid->addWidget(new QLabel(QStringLiteral("介绍人："), detail), r, 0);
    // The referrer row spans grid columns 1 to 3, the full width after its label.
    detailGrid->addLayout(referrerRow, r, 1, 1, 3);
    ++r;
    add(QStringLiteral("联系地址："), m_address, 0);
    detailGrid->addWidget(m_autoUpgrade, r, 3);

    auto *ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral("退 出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *clear = new QPushButton(QStringLiteral("清 空"), this);
    clear->setObjectName(QStringLiteral("BitBtn3"));
    // No button is auto-default, so Enter never clicks one. Together with keyPressEvent and
    // EnterMovesFocus, Enter only moves the focus.
    for (QPushButton *b : { ok, quit, clear })
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(clear);
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(detail);
    layout->addLayout(buttons);

    // The lambda drops saveMember's bool, for which the clicked signal has no use.
    connect(ok, &QPushButton::clicked, this, [this] { saveMember(); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear, &QPushButton::clicked, this, &AddMemberDialog::clearFields);
    connect(pick, &QPushButton::clicked, this, &AddMemberDialog::chooseReferrer);
    // checkCode runs each time the focus leaves the code field.
    m_exits.watch(m_code, [this] { checkCode(); });
    EnterMovesFocus(this);
}

AddMemberDialog::~AddMemberDialog() = default;

AddMemberDialog *AddMemberDialog::instance()
{
    return theInstance();
}

// Makes the dialog only once; later calls return the existing one and ignore `parent`.
AddMemberDialog *AddMemberDialog::createInstance(QWidget *parent)
{
    if (!theInstance())
        theInstance() = new AddMemberDialog(parent);
    return theInstance();
}

QString AddMemberDialog::addMember(QObject *receiver, AddedCallback onAdded)
{
    // m_hasReceiver tells a call made without a receiver apart from a receiver destroyed during
    // exec, since the QPointer is null in both cases.
    m_receiver = receiver;
    m_hasReceiver = receiver != nullptr;
    m_onAdded = std::move(onAdded);
    // Cleared first, so leaving the dialog without saving returns an empty code.
    m_added.clear();
    exec();
    // The receiver and callback are dropped after exec, so a later call cannot reach the previous
    // caller.
    m_receiver = nullptr;
    m_onAdded = nullptr;
    return m_added;
}

void AddMemberDialog::clearFields()
{
    // The date edit holds its own internal QLineEdit, so its children are skipped to keep the join
    // date. The read-only referrer fields and the points field are cleared too.
    for (QLineEdit *e : findChildren<QLineEdit *>()) {
        if (e->parent() != m_joined)
            e->clear();
    }
    m_discount->setText(QStringLiteral("1"));
}

void AddMemberDialog::prepareForNewMember()
{
    // Runs on every show, so each addMember starts from a fresh form. The form gets a proposed
    // code, today's join date, and the default referral points from the xsd settings, or "0" when
    // there is no session.
    clearFields();
    m_code->setText(AddMember::proposeCode(Db::main()));
    m_joined->setDate(Clock::today());
    m_points->setText(
        currentSession ? SettingsRules::loadXsd(currentSession->ini()).JSJF : QStringLiteral("0"));
    m_name->setFocus();
}

void AddMemberDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    prepareForNewMember();
}

void AddMemberDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter belongs to the focus chain (EnterMovesFocus), never to a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void AddMemberDialog::checkCode()
{
    const QString code = m_code->text().trimmed();
    // A blank code is not checked. A code in use shows the shared in-use message and is emptied so
    // that another can be typed.
    if (!code.isEmpty() && MemberRules::codeInUse(Db::main(), code)) {
        ShowMsg(AddMember::codeInUseMessage);
        m_code->clear();
        m_code->setFocus();
    }
    // The join date is reset to today each time the code field is left, whatever date was picked
    // before.
    m_joined->setDate(Clock::today());
}

void AddMemberDialog::chooseReferrer()
{
    // A cancelled pick leaves the referrer fields as they were.
    if (const auto choice = PartyPickers::pickCustomer(this, QStringLiteral("TTJKH"))) {
        m_referrerCode->setText(choice->code);
        m_referrerName->setText(choice->name);
    }
}

bool AddMemberDialog::saveMember()
{
    // The birthday is checked first; text that is no date stops the save before any other field is
    // read.
    bool dateOk = true;
    const QDate birthday = typedDate(m_birthday->text(), &dateOk);
    if (!dateOk) {
        ShowMsg(QStringLiteral("生日不是有效的日期！"));
        m_birthday->setFocus();
        return false;
    }
    // A blank discount is written back into the field as "1", so the form shows the value that is
    // saved.
    if (m_discount->text().trimmed().isEmpty())
        m_discount->setText(QStringLiteral("1"));

    AddMember::NewMember m;
    m.code = m_code->text().trimmed();
    m.name = m_name->text();
    m.cardNumber = m_card->text();
    m.discount = m_discount->text();
    m.priceLevel = m_priceLevel->currentText();
    m.sex = m_sex->currentText();
    m.age = m_age->text();
    m.mobile = m_mobile->text();
    m.otherPhones = m_otherPhones->text();
    m.birthday = birthday;
    m.lunarBirthday = m_lunar->isChecked();
    m.documentType = m_documentType->text();
    m.documentNumber = m_documentNumber->text();
    m.qq = m_qq->text();
    m.address = m_address->text();
    m.note = m_note->text();
    m.joined = m_joined->date();
    m.referrerCode = m_referrerCode->text().trimmed();
    m.referrerName = m_referrerName->text();
    m.autoUpgrade = m_autoUpgrade->isChecked();
    // The member's warehouse is the session's default warehouse, or empty when there is no
    // session.
    m.warehouse = currentSession ? currentSession->DefaultWarehouse : QString();

    QString message;
    const AddMember::Result result = AddMember::save(Db::main(), m, m_points->text(), &message);
    // Database failures are shown as critical and refusals as warnings. Only the in-use refusal is
    // recognised, by its text, so that the code field can be emptied for a new code.
    if (result != AddMember::Result::Saved) {
        ShowMsg(message, QStringLiteral("提示"),
            result == AddMember::Result::Failed ? Prompt::Icon::Critical : Prompt::Icon::Warning);
        if (message == AddMember::codeInUseMessage) {
            m_code->clear();
            m_code->setFocus();
        }
        return false;
    }
    // m_added is set before the callback and accept, so addMember returns the code even when the
    // callback is skipped.
    m_added = m.code;
    // A caller that went away meanwhile gets nothing.
    if (m_onAdded && (!m_hasReceiver || m_receiver))
        m_onAdded(m.code);
    accept();
    return true;
}
