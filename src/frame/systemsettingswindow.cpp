/*
 * Builds the two-page form for the local xsd settings, fills it from loadXsd after reloading the
 * session's ini file, and writes it back through saveXsd. The constructor creates every control,
 * wires the buttons and only then calls loadSettings, which needs all of them. save checks the
 * referral points field, gathers every control into one XsdSettings and writes it, then sets the
 * session's DDH and CKKH values from the ini as it then stands. The short-bill-number box is
 * forced off on a server session both when it is ticked and when it is saved.
 * registerSettingsWindows maps four menu keys to window factories.
 */
#include "systemsettingswindow.h"

#include "actions.h"
#include "cashdrawer.h"
#include "customerdisplay.h"
#include "session.h"
#include "fieldexit.h"
#include "inifile.h"
#include "mdichild.h"
#include "prompt.h"
#include "settings_rules.h"
#include "companywindow.h"
#include "changepasswordwindow.h"
#include "aboutwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace SettingsRules;

namespace {

// The parent takes ownership, so the window deletes every control with itself and no member needs
// freeing.
QCheckBox *checkBox(const char *name, const QString &caption, QWidget *parent)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Every list also takes typed text, so a stored value that is no item still shows as it is.
QComboBox *comboBox(const char *name, const QStringList &items, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // NoInsert keeps typed text out of the list: pressing Enter does not add it as a new item.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    // addItems on an empty box selects item 0, so the choice is cleared again: a key that is never
    // set then shows blank, not the first item.
    c->setCurrentIndex(-1);
    c->setEditText(QString());
    return c;
}

void setComboText(QComboBox *c, const QString &text)
{
    // findText gives -1 for text that is not an item, and index -1 clears the choice.
    const int i = c->findText(text, Qt::MatchExactly);
    c->setCurrentIndex(i);
    // Must follow setCurrentIndex, which replaces the edit text with the item's text or clears it.
    // For example, a stored baud rate that is not in the list gets index -1 but still shows its
    // text.
    c->setEditText(text);
}

} // namespace

SystemSettingsWindow::SystemSettingsWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BMSZ"));
    setWindowTitle(QStringLiteral("系统设置"));
    resize(491, 326);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    // 常用设置
    auto *common = new QWidget(m_pages);
    common->setObjectName(QStringLiteral("TabSheet1"));
    auto *commonGrid = new QGridLayout(common);

    auto *bill = new QGroupBox(QStringLiteral("销售单设置"), common);
    bill->setObjectName(QStringLiteral("GroupBox1"));
    auto *billLayout = new QVBoxLayout(bill);
    m_zdkd = checkBox("CheckBox3", QStringLiteral("审核后自动新增"), bill);
    m_gdxp = checkBox("CheckBox_XP", QStringLiteral("使用固定打印格式"), bill);
    m_tcqx = checkBox("CheckBox5", QStringLiteral("审核后弹出钱箱"), bill);
    m_nofkc = checkBox("CheckBox6", QStringLiteral("禁止负库存销售"), bill);
    m_khsk = checkBox("CheckBox9", QStringLiteral("开单后刷卡选择客户"), bill);
    for (QCheckBox *c : { m_zdkd, m_gdxp, m_tcqx, m_nofkc, m_khsk })
        billLayout->addWidget(c);
    billLayout->addStretch();

    auto *drawer = new QGroupBox(QStringLiteral("钱箱设置"), common);
    drawer->setObjectName(QStringLiteral("GroupBox2"));
    auto *drawerLayout = new QFormLayout(drawer);
    m_port = comboBox("ComboBox_QXFS", DrawerPortItems(), drawer);
    m_baud = comboBox("ComboBox_QXBTL", DrawerBaudItems(), drawer);
    m_command = comboBox("ComboBox_QXKZF", DrawerCommandItems(), drawer);
    // The commands are long: the box shows their start, its list shows them whole.
    m_command->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_command->setMinimumContentsLength(12);
    // sizeHintForColumn(0) is the widest item; the scroll bar's width and 4 pixels are added so
    // the widest command is not cut off beside a scroll bar.
    m_command->view()->setMinimumWidth(m_command->view()->sizeHintForColumn(0)
        + m_command->view()->verticalScrollBar()->sizeHint().width() + 4);
    m_byteMode = new QLineEdit(drawer);
    m_byteMode->setObjectName(QStringLiteral("QXFST"));
    m_byteMode->setMaximumWidth(40);
    auto *commandRow = new QHBoxLayout;
    commandRow->addWidget(m_command, 1);
    commandRow->addWidget(m_byteMode);
    auto *test = new QPushButton(QStringLiteral("测试钱箱"), drawer);
    test->setObjectName(QStringLiteral("BitBtn1"));
    drawerLayout->addRow(QStringLiteral("端口："), m_port);
    drawerLayout->addRow(QStringLiteral("波特率："), m_baud);
    drawerLayout->addRow(QStringLiteral("指令："), commandRow);
    drawerLayout->addRow(test);

    auto *print = new QGroupBox(QStringLiteral("打印设置"), common);
    print->setObjectName(QStringLiteral("GroupBox3"));
    auto *printLayout = new QHBoxLayout(print);
    m_yl = checkBox("CheckBox1", QStringLiteral("不预览直接打印"), print);
    m_skdy = checkBox("CheckBox2", QStringLiteral("收款确认后打印"), print);
    m_dyqx = checkBox("CheckBox7", QStringLiteral("未审核单据禁止打印"), print);
    for (QCheckBox *c : { m_yl, m_skdy, m_dyqx })
        printLayout->addWidget(c);

    commonGrid->addWidget(bill, 0, 0);
    commonGrid->addWidget(drawer, 0, 1);
    commonGrid->addWidget(print, 1, 0, 1, 2);
    m_pages->addTab(common, QStringLiteral("常用设置"));

    // 其他设置
    auto *other = new QWidget(m_pages);
    other->setObjectName(QStringLiteral("TabSheet2"));
    auto *otherLayout = new QVBoxLayout(other);
    auto *pointsRow = new QHBoxLayout;
    m_jf = new QLineEdit(other);
    m_jf->setObjectName(QStringLiteral("JF"));
    m_jf->setMaximumWidth(80);
    // m_exits runs checkPointsRule when the focus leaves the field; as a member it lives exactly
    // as long as the window.
    m_exits.watch(m_jf, [this] { checkPointsRule(); });
    pointsRow->addWidget(new QLabel(QStringLiteral("介绍新客户获得"), other));
    pointsRow->addWidget(m_jf);
    pointsRow->addWidget(new QLabel(QStringLiteral("积分"), other));
    pointsRow->addStretch();
    otherLayout->addLayout(pointsRow);

    auto *otherForm = new QFormLayout;
    m_decimals = comboBox("ComboBox1", priceDecimals(), other);
    m_costMethod = comboBox("HSFS", costMethods(), other);
    otherForm->addRow(QStringLiteral("单价小数位："), m_decimals);
    otherForm->addRow(QStringLiteral("成本核算方式："), m_costMethod);
    otherLayout->addLayout(otherForm);
    m_ckkh = checkBox("CheckBox11", QStringLiteral("分仓库管理会员"), other);
    m_ddh = checkBox("CheckBox10", QStringLiteral("使用短单号（网络版请勿勾选）"), other);
    otherLayout->addWidget(m_ckkh);
    otherLayout->addWidget(m_ddh);

    auto *display = new QGroupBox(QStringLiteral("顾客显示屏设置"), other);
    display->setObjectName(QStringLiteral("GroupBox4"));
    auto *displayLayout = new QFormLayout(display);
    m_displayModel = comboBox("ComboBox_GX_XH", DisplayModelItems(), display);
    m_displayPort = comboBox("ComboBox_GX_DK", DisplayPortItems(), display);
    displayLayout->addRow(QStringLiteral("型号："), m_displayModel);
    displayLayout->addRow(QStringLiteral("端口："), m_displayPort);
    otherLayout->addWidget(display);
    otherLayout->addStretch();
    m_pages->addTab(other, QStringLiteral("其他设置"));

    // The buttons beside the page tabs, where they take no height of their own.
    auto *corner = new QWidget(m_pages);
    auto *save = new QPushButton(QStringLiteral("保 存[&S]"), corner);
    save->setObjectName(QStringLiteral("SpeedButton2"));
    auto *quit = new QPushButton(QStringLiteral("退 出[&E]"), corner);
    quit->setObjectName(QStringLiteral("SpeedButton1"));
    auto *buttons = new QHBoxLayout(corner);
    // The 2-pixel bottom margin keeps the buttons off the tab bar's lower edge.
    buttons->setContentsMargins(0, 0, 0, 2);
    buttons->addWidget(save);
    buttons->addWidget(quit);
    m_pages->setCornerWidget(corner, Qt::TopRightCorner);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages, 1);

    // The local button is also named save, so the member must be called as this->save(); the
    // lambda also drops save's bool result.
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    connect(test, &QPushButton::clicked, this, &SystemSettingsWindow::testCashDrawer);
    // Each change of the box runs the server check; see checkShortBillNumbers.
    connect(m_ddh, &QCheckBox::toggled, this, &SystemSettingsWindow::checkShortBillNumbers);

    // Last, since it writes into every control created above.
    loadSettings();
}

void SystemSettingsWindow::loadSettings()
{
    IniFile &ini = currentSession->ini();
    // Rereads the file first, so the form shows what the file holds now rather than values read
    // earlier.
    ini.reload();
    const XsdSettings s = loadXsd(ini);
    m_zdkd->setChecked(s.zdkd);
    m_gdxp->setChecked(s.gdxp);
    m_tcqx->setChecked(s.tcqx);
    m_nofkc->setChecked(s.NOFKC);
    m_khsk->setChecked(s.KH_SK);
    m_yl->setChecked(s.yl);
    m_skdy->setChecked(s.skdy);
    m_dyqx->setChecked(s.dyqx);
    m_ckkh->setChecked(s.CKKH);
    m_ddh->setChecked(s.DDH);
    m_jf->setText(s.JSJF);
    // Combo boxes go through setComboText so that values that are not list items still show; line
    // edits take their text directly.
    setComboText(m_decimals, s.TXSW);
    setComboText(m_port, s.tcqx1);
    setComboText(m_baud, s.tcqx2);
    setComboText(m_command, s.tcqx3);
    m_byteMode->setText(s.tcqxFS);
    setComboText(m_displayModel, s.GXXH);
    setComboText(m_displayPort, s.GXDK);
    setComboText(m_costMethod, s.HSFS);
}

void SystemSettingsWindow::checkShortBillNumbers()
{
    // Short numbers would collide between the PCs of the network edition.
    if (m_ddh->isChecked() && currentSession->isServer())
        m_ddh->setChecked(false);
}

void SystemSettingsWindow::checkPointsRule()
{
    // 0, the default, credits no referral points: the field takes what it shows at first.
    checkWholeNumberField(
        m_jf, 0, 10000, QStringLiteral("请输入0至10000之间的整数！（0为不送积分）"));
}

bool SystemSettingsWindow::save()
{
    // A bad points value stops the whole save before anything is written: the second page, which
    // holds the field, is brought up and the field's check runs again.
    if (checkWholeNumber(m_jf->text(), 0, 10000) != NumberCheck::Ok) {
        m_pages->setCurrentIndex(1);
        checkPointsRule();
        return false;
    }

    // Every key is taken from the controls, so a save rewrites all the values the form shows,
    // including untouched ones.
    XsdSettings s;
    s.yl = m_yl->isChecked();
    s.skdy = m_skdy->isChecked();
    s.gdxp = m_gdxp->isChecked();
    s.zdkd = m_zdkd->isChecked();
    s.tcqx = m_tcqx->isChecked();
    s.NOFKC = m_nofkc->isChecked();
    s.dyqx = m_dyqx->isChecked();
    s.KH_SK = m_khsk->isChecked();
    // The server rule is applied again here, so DDH is stored as false on a server session
    // whatever the box shows.
    s.DDH = m_ddh->isChecked() && !currentSession->isServer();
    s.CKKH = m_ckkh->isChecked();
    // Stored trimmed: " 50 " is written as "50".
    s.JSJF = m_jf->text().trimmed();
    // For an editable combo box, currentText is the edit text, so typed values that are not items
    // are saved as typed.
    s.tcqx1 = m_port->currentText();
    s.tcqx2 = m_baud->currentText();
    s.tcqx3 = m_command->currentText();
    s.tcqxFS = m_byteMode->text();
    s.TXSW = m_decimals->currentText();
    s.GXXH = m_displayModel->currentText();
    s.GXDK = m_displayPort->currentText();
    s.HSFS = m_costMethod->currentText();

    IniFile &ini = currentSession->ini();
    QString error;
    const bool saved = saveXsd(ini, s, &error);
    // The login values follow the file as it now is, written or not.
    const auto tf = [&ini](const char *key) {
        return SettingsRules::xsdSwitch(ini, QLatin1String(key)) ? QStringLiteral("T")
                                                                 : QStringLiteral("F");
    };
    currentSession->ShortBillNumbers = tf("DDH");
    currentSession->MembersPerWarehouse = tf("CKKH");
    if (!saved) {
        ShowMsg(QStringLiteral("设置文件 Default.ini 无法写入，设置没有保存！\n%1").arg(error));
        return false;
    }
    ShowMsg(QStringLiteral("保存成功！"));
    return true;
}

void SystemSettingsWindow::testCashDrawer()
{
    // The arguments run port, byte mode, baud, command, which is not the order the controls appear
    // in on the form.
    OpenCashDrawer(
        m_port->currentText(), m_byteMode->text(), m_baud->currentText(), m_command->currentText());
}

// Three windows open through MdiChild::newAtTopLeft; the password window is built directly and
// attached in StayOnTop mode.
void registerSettingsWindows()
{
    // The settings, company and About windows keep their own size.
    Actions::registerWindow(
        QStringLiteral("CD_XTSZ"), &MdiChild::newAtTopLeft<SystemSettingsWindow>);
    Actions::registerWindow(QStringLiteral("CD_GSXX"), &MdiChild::newAtTopLeft<CompanyWindow>);
    Actions::registerWindow(QStringLiteral("CD_GY"), &MdiChild::newAtTopLeft<AboutWindow>);
    Actions::registerWindow(QStringLiteral("CD_MM"), [] {
        auto *w = new ChangePasswordWindow;
        MdiChild::attach(w, MdiChild::Mode::StayOnTop);
        return w;
    });
}
