/*
 * Edits the single company record BM_GSXX. The constructor builds the form, caps the text boxes at
 * their column widths and loads the record. Leaving the customer, supplier and points boxes starts
 * lookups or checks through m_exits. save() writes the boxes back with saveCompany and reloads
 * them. Closing re-reads the record and passes the company name and background picture to form1
 * when it exists. loadRecord and save touch the same eleven boxes, so a new field needs a line in
 * both.
 */
#include "companywindow.h"

#include "partypickers.h"

#include "apppaths.h"
#include "columnlimits.h"
#include "errortext.h"
#include "fieldexit.h"
#include "mainwindow.h"
#include "prompt.h"
#include "settings_rules.h"
#include "sqltoolwindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsRules;

namespace {

// Creates a named line edit; the object name is its only setup, so the caller applies length
// limits and read-only state.
QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QToolButton *iconButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    return b;
}

} // namespace

CompanyWindow::CompanyWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BM_GSXX"));
    setWindowTitle(QStringLiteral("公司信息"));
    resize(540, 345);

    auto *own = new QGroupBox(QStringLiteral("本单位"), this);
    own->setObjectName(QStringLiteral("GroupBox1"));
    auto *ownGrid = new QGridLayout(own);
    m_gsmc = edit("GSMC", own);
    m_dh = edit("DH", own);
    m_dz = edit("DZ", own);
    ownGrid->addWidget(new QLabel(QStringLiteral("公司名称："), own), 0, 0);
    ownGrid->addWidget(m_gsmc, 0, 1);
    ownGrid->addWidget(new QLabel(QStringLiteral("电话："), own), 0, 2);
    ownGrid->addWidget(m_dh, 0, 3);
    ownGrid->addWidget(new QLabel(QStringLiteral("公司地址："), own), 1, 0);
    ownGrid->addWidget(m_dz, 1, 1, 1, 3);

    auto *defaults = new QGroupBox(QStringLiteral("默认值"), this);
    defaults->setObjectName(QStringLiteral("GroupBox2"));
    auto *grid = new QGridLayout(defaults);
    int row = 0;

    m_log = edit("Edit1", defaults);
    auto *picture = iconButton("Image1", QStringLiteral("图"), defaults);
    picture->setToolTip(QStringLiteral("选择背景图文件"));
    grid->addWidget(new QLabel(QStringLiteral("背景图文件："), defaults), row, 0);
    grid->addWidget(m_log, row, 1);
    grid->addWidget(picture, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("（请从软件安装目录内选择！）"), defaults), row, 3);
    ++row;

    m_bf = edit("Edit2", defaults);
    auto *folder = iconButton("Image2", QStringLiteral("…"), defaults);
    folder->setToolTip(QStringLiteral("选择备份位置"));
    grid->addWidget(new QLabel(QStringLiteral("备份位置："), defaults), row, 0);
    grid->addWidget(m_bf, row, 1);
    grid->addWidget(folder, row, 2);
    ++row;

    m_mrGhs = edit("MR_GHS", defaults);
    m_ghsmc = edit("GHSMC", defaults);
    // The name boxes are filled only by loading, the lookups and the pickers; the user cannot type
    // into them.
    m_ghsmc->setReadOnly(true);
    auto *ghsPick = iconButton("SpeedButton1", QStringLiteral("..."), defaults);
    grid->addWidget(new QLabel(QStringLiteral("默认供货商："), defaults), row, 0);
    grid->addWidget(m_mrGhs, row, 1);
    grid->addWidget(ghsPick, row, 2);
    grid->addWidget(m_ghsmc, row, 3);
    ++row;

    m_mrKh = edit("MR_KH", defaults);
    m_khmc = edit("KHMC", defaults);
    m_khmc->setReadOnly(true);
    auto *khPick = iconButton("SpeedButton2", QStringLiteral("..."), defaults);
    grid->addWidget(new QLabel(QStringLiteral("默认客户："), defaults), row, 0);
    grid->addWidget(m_mrKh, row, 1);
    grid->addWidget(khPick, row, 2);
    grid->addWidget(m_khmc, row, 3);
    ++row;

    m_xjf = edit("XJF", defaults);
    auto *pointsRow = new QHBoxLayout;
    pointsRow->addWidget(new QLabel(QStringLiteral("消费"), defaults));
    pointsRow->addWidget(m_xjf);
    pointsRow->addWidget(new QLabel(QStringLiteral("元，积一分"), defaults));
    // The points row has no left-hand label; its words sit around the box in column 1.
    grid->addLayout(pointsRow, row, 1);
    ++row;

    m_tzk = edit("TZK", defaults);
    auto *discountRow = new QHBoxLayout;
    discountRow->addWidget(m_tzk);
    discountRow->addWidget(new QLabel(QStringLiteral("折扣率（%）"), defaults));
    grid->addWidget(new QLabel(QStringLiteral("全场打折："), defaults), row, 0);
    grid->addLayout(discountRow, row, 1);

    auto *save = new QPushButton(QStringLiteral(" 保 存"), this);
    save->setObjectName(QStringLiteral("BitBtn1"));
    auto *quit = new QPushButton(QStringLiteral(" 退 出"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(quit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(own);
    layout->addWidget(defaults, 1);
    layout->addLayout(buttons);

    // Checks tied to leaving these three boxes; the discount box gets none here.
    m_exits.watch(m_mrKh, [this] { lookUpDefaultCustomer(); });
    m_exits.watch(m_mrGhs, [this] { lookUpDefaultSupplier(); });
    m_exits.watch(m_xjf, [this] { checkReferralPoints(); });

    // Each box holds what its column of the company record holds.
    const QList<QPair<QLineEdit *, const char *>> columns = { { m_gsmc, "gsmc" }, { m_dh, "DH" },
        { m_dz, "DZ" }, { m_log, "log" }, { m_bf, "bf" }, { m_mrGhs, "MR_GHS" },
        { m_ghsmc, "MR_GHSMC" }, { m_mrKh, "MR_KH" }, { m_khmc, "MR_KHMC" } };
    // Only these nine boxes are capped; the points and discount boxes are not listed and keep
    // unlimited length.
    for (const auto &[box, column] : columns)
        limitToColumn(box, QStringLiteral("BM_GSXX"), QLatin1String(column));

    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    connect(picture, &QToolButton::clicked, this, &CompanyWindow::chooseBackgroundPicture);
    connect(folder, &QToolButton::clicked, this, &CompanyWindow::chooseBackupFolder);
    // "..." shows the party picker when the program has one; otherwise the code is typed and
    // looked up on leaving.
    connect(ghsPick, &QToolButton::clicked, this, [this] {
        if (const auto pick = PartyPickers::pickSupplier(this, QStringLiteral("TGSXX"))) {
            m_mrGhs->setText(pick->code);
            m_ghsmc->setText(pick->name);
            return;
        }
        // selectAll lets the first keystroke replace the old code.
        m_mrGhs->setFocus();
        m_mrGhs->selectAll();
    });
    connect(khPick, &QToolButton::clicked, this, [this] {
        if (const auto pick = PartyPickers::pickCustomer(this, QStringLiteral("TGSXX"))) {
            m_mrKh->setText(pick->code);
            m_khmc->setText(pick->name);
            return;
        }
        m_mrKh->setFocus();
        m_mrKh->selectAll();
    });

    // WidgetWithChildrenShortcut makes Ctrl+F12 fire only while focus is in this window or one of
    // its children.
    auto *sqlTool = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12), this);
    sqlTool->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sqlTool, &QShortcut::activated, this, &CompanyWindow::showSqlTool);

    // Loading comes after the length caps, so QLineEdit cuts any stored text longer than its
    // column.
    loadRecord();
}

void CompanyWindow::loadRecord()
{
    CompanyRecord r;
    QString error;
    // On a failed read the boxes keep what they held: empty at construction, the typed values
    // after a save.
    if (!loadCompany(&r, &error)) {
        ShowMsg(QStringLiteral("读取公司信息失败：") + ErrorText::reading(error));
        return;
    }
    m_gsmc->setText(r.gsmc);
    m_dh->setText(r.DH);
    m_dz->setText(r.DZ);
    m_log->setText(r.log);
    m_bf->setText(r.bf);
    m_mrGhs->setText(r.MR_GHS);
    m_ghsmc->setText(r.MR_GHSMC);
    m_mrKh->setText(r.MR_KH);
    m_khmc->setText(r.MR_KHMC);
    m_xjf->setText(r.xjf);
    m_tzk->setText(r.TZK);
}

void CompanyWindow::lookUpDefaultCustomer()
{
    checkPartyCode(true);
}

void CompanyWindow::lookUpDefaultSupplier()
{
    checkPartyCode(false);
}

void CompanyWindow::checkPartyCode(bool customer)
{
    QLineEdit *code = customer ? m_mrKh : m_mrGhs;
    QLineEdit *name = customer ? m_khmc : m_ghsmc;
    if (code->text().trimmed().isEmpty()) {
        // No default party: a name without its code would only mislead the bills.
        name->clear();
        return;
    }
    QString found;
    QString error;
    // There are three outcomes. A found name fills the name box. A lookup error is shown as a
    // warning and both boxes stay as typed. An unknown code clears both boxes and returns focus to
    // the code for retyping.
    if (lookupPartyName(
            customer ? PartyKind::Customer : PartyKind::Supplier, code->text(), &found, &error)) {
        name->setText(found);
    } else if (!error.isEmpty()) {
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
    } else {
        ShowMsg(QStringLiteral("您所输入的编码不存在！"));
        code->clear();
        name->clear();
        code->setFocus();
    }
}

void CompanyWindow::checkReferralPoints()
{
    // Passes the bounds 1 and 10000 and the message to show when the text falls outside them.
    checkWholeNumberField(
        m_xjf, 1, 10000, QStringLiteral("“消费多少元积一分”请输入1至10000之间的整数！"));
}

void CompanyWindow::chooseBackgroundPicture()
{
    const QString file = Prompt::instance().openFile(QStringLiteral("背景图文件"), AppPaths::home(),
        QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.png);;所有文件 (*)"));
    // An empty result leaves the box unchanged.
    if (file.isEmpty())
        return;
    // Inside the program folder the picture keeps its place there; elsewhere only its name
    // is kept, as the label beside the field asks for a file of the program folder.
    const QString stored = normalizedPictureFile(file);
    // For example, a normalised "C:/pics/logo.png" is stored as "logo.png", while a relative
    // result is stored as it comes.
    m_log->setText(QDir::isAbsolutePath(stored) ? QFileInfo(stored).fileName() : stored);
}

void CompanyWindow::chooseBackupFolder()
{
    // The dialog starts at the program's home folder when the box is empty, otherwise at the
    // current entry normalised as it would be stored.
    const QString start = m_bf->text().trimmed().isEmpty() ? AppPaths::home()
                                                           : normalizedBackupFolder(m_bf->text());
    const QString dir = Prompt::instance().folder(QStringLiteral("请指定存放位置"), start);
    // An empty result leaves the box as it was. A chosen folder is stored normalised, the same
    // form used for the start folder.
    if (dir.isEmpty())
        return;
    m_bf->setText(normalizedBackupFolder(dir));
}

bool CompanyWindow::save()
{
    // The read-only name boxes are saved too, so the record keeps the names as last looked up or
    // picked.
    CompanyRecord r;
    r.gsmc = m_gsmc->text();
    r.DH = m_dh->text();
    r.DZ = m_dz->text();
    r.log = m_log->text();
    r.bf = m_bf->text();
    r.MR_GHS = m_mrGhs->text();
    r.MR_GHSMC = m_ghsmc->text();
    r.MR_KH = m_mrKh->text();
    r.MR_KHMC = m_khmc->text();
    r.xjf = m_xjf->text();
    r.TZK = m_tzk->text();
    QString message;
    // saveCompany fills the message on refusal or failure, and the window keeps the user's edits.
    if (!saveCompany(r, &message)) {
        ShowMsg(message);
        return false;
    }
    // Show the record as stored (normalised paths, rounded discount), and the new name on the
    // main page at once.
    loadRecord();
    // form1 is checked because the window can run without a main window.
    if (form1)
        form1->showCompanyName(m_gsmc->text());
    ShowMsg(QStringLiteral("保存成功！    "));
    return true;
}

void CompanyWindow::showSqlTool()
{
    SqlToolWindow::showTool();
}

void CompanyWindow::closeEvent(QCloseEvent *event)
{
    // The main window is refreshed on every close, saved or not, from the record as stored rather
    // than from the boxes.
    refreshMainWindow();
    QWidget::closeEvent(event);
}

void CompanyWindow::refreshMainWindow()
{
    if (!form1)
        return;
    CompanyRecord r;
    // A failed read here is silent; the main window keeps its current name and picture.
    if (!loadCompany(&r))
        return;
    form1->showCompanyName(r.gsmc);

    // No picture named is no error: the stand-in picture is used without a message.
    const bool named = !r.log.trimmed().isEmpty();
    QPixmap picture;
    // If no file is named, image.jpg is used without a message. A named file that loads is shown.
    // A named file that fails falls back to image.jpg and then warns. If image.jpg fails too, a
    // null pixmap is passed on.
    const bool loaded = named && picture.load(AppPaths::file(r.log));
    if (!loaded)
        picture.load(AppPaths::file(QStringLiteral("image.jpg")));
    form1->setBackgroundPicture(picture);
    if (named && !loaded)
        ShowMsg(QStringLiteral("背景图片路径不正确  "));
}
