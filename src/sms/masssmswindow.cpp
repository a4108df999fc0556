/*
 * Sends one SMS text to a list of numbers through the SMS gateway, with a member grid to pick
 * numbers from, a birthday section and the account settings. The settings are read from the
 * session's ini file once, when the window is made, and the SmsGateway is made from them at that
 * moment. Saving the account or the password afterwards writes only the ini file. Every gateway
 * call goes through wait(), which runs a local event loop until the call finishes. A send sorts
 * the recipient lines into numbers, refused lines and duplicates, has the gateway check the text,
 * then sends in batches and reports sent, failed, unknown and unsent numbers.
 */
#include "masssmswindow.h"

#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "errortext.h"
#include "gbk.h"
#include "inifile.h"
#include "prompt.h"
#include "resulttable.h"
#include "session.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

using namespace SmsRules;

namespace {

// The prefix of the SR and SRBAK grid titles, the same text the birthday reminder uses in its
// titles.
const QString birthdayTitle = QStringLiteral("生日（只能输入任意一个）|");

// One member column: its BM_KH field name, its grid title and its field type. A Date column also
// gets the yyyy-MM-dd display format.
struct Column
{
    const char *name;
    const char *title;
    FieldType type;
};

// The member grid's columns after the tick, in their order.
const QList<Column> &memberColumns()
{
    // loadRows builds both the fields and each row's values from this list, in this order. Adding
    // a column here therefore adds it to both.
    static const QList<Column> columns = {
        { "BM", "编码", FieldType::String },
        { "MC", "名称", FieldType::String },
        { "LJ", "年龄", FieldType::String },
        { "XB", "性别", FieldType::String },
        { "DH", "手机", FieldType::String },
        { "QQ", "QQ", FieldType::String },
        { "SR", "公历生日", FieldType::Date },
        { "SRBAK", "农历生日", FieldType::Date },
        { "DW", "单位", FieldType::String },
        { "DZ", "地址", FieldType::String },
        { "JB", "会员级别", FieldType::String },
        { "RQ", "日期", FieldType::Date },
        { "ZJLX", "证件类型", FieldType::String },
        { "ZJ", "证件号码", FieldType::String },
        { "JSR", "介绍人", FieldType::String },
        { "JP", "简拼", FieldType::String },
        { "JG", "适用价格", FieldType::String },
        { "ZK", "适用折扣", FieldType::Float },
        { "ZJF", "总积分", FieldType::Float },
        { "DXJF", "兑现积分", FieldType::Float },
        { "SYJF", "剩余积分", FieldType::Float },
        { "LJXF", "累计消费", FieldType::Float },
        { "ZHYE", "账户余额", FieldType::Float },
        { "ZHQK", "账户欠款", FieldType::Float },
        { "BZ", "备注", FieldType::String },
        { "ZJRQ", "最近消费日期", FieldType::Date },
        { "TSJ", "自动升级", FieldType::String },
    };
    return columns;
}

// A button whose click calls `slot` on `window`; `slot` may be a member function or a lambda.
template <class Slot>
QPushButton *button(
    const char *name, const QString &caption, QWidget *parent, MassSmsWindow *window, Slot slot)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, window, slot);
    return b;
}

// The row is made without a parent and belongs to the layout it is added to.
QHBoxLayout *rowOf(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout;
    for (QWidget *w : widgets)
        row->addWidget(w);
    return row;
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// A text file as Notepad may have written it: UTF-8, else GBK.
bool readTextFile(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = ErrorText::file(f);
        return false;
    }
    QByteArray bytes = f.readAll();
    // The UTF-8 byte order mark is dropped first, so neither decoding sees it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless: the whole file is decoded once, and the error flag tells whether any byte
    // sequence was invalid UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString t = utf8.decode(bytes);
    // A single invalid sequence makes the whole file decode as GBK; the two encodings are never
    // mixed.
    if (utf8.hasError())
        t = Gbk::decode(bytes);
    // Windows line ends become "\n", the separator recipientLines() splits on. The text is then
    // trimmed of surrounding spaces and blank lines.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    *text = t.trimmed();
    return true;
}

// A text file the user chooses, read and trimmed; false when cancelled or unreadable (said).
bool chooseTextFile(const QString &caption, const QString &filter, QString *text)
{
    // An empty path means the dialog was cancelled, and nothing is shown then.
    const QString path = Prompt::instance().openFile(caption, QString(), filter);
    if (path.isEmpty())
        return false;
    QString error;
    if (!readTextFile(path, text, &error)) {
        ShowMsg(error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    return true;
}

// Joins numbers into one comma-separated line for the reports.
QString listed(const QStringList &numbers)
{
    return numbers.join(QLatin1Char(','));
}

} // namespace

MassSmsWindow::MassSmsWindow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DX_QF"));
    setWindowTitle(QStringLiteral("短信群发"));
    // The window is deleted when it closes, whether by 退出 or by the title bar.
    setAttribute(Qt::WA_DeleteOnClose);

    // m_settings is the state as opened. Saving the account or a new password writes the ini file
    // but changes neither m_settings nor m_gateway. That is why those messages ask the user to
    // reopen the window.
    m_settings = load(currentSession->ini());
    m_gateway = new SmsGateway(m_settings.address,
        { m_settings.accountId, m_settings.userName, m_settings.password }, this);

    // The controls come first, because loadMembers and updateLength write into the grid and the
    // length label made there.
    buildControls();
    loadMembers();
    updateLength();
}

MassSmsWindow::~MassSmsWindow() = default;

void MassSmsWindow::buildControls()
{
    // --- members ---
    m_filter = edit("Edit1", this);
    m_members = new ResultTable(this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_members);
    m_grid->setFilterFields(
        { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("JP"), QStringLiteral("DH") });
    connect(m_filter, &QLineEdit::textChanged, m_grid, &DataGrid::setFilterText);
    connect(m_grid, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // Only a click in the QF column toggles a tick. compare() returns zero for equal names, so
        // a click in any other column returns.
        if (m_grid->fieldOf(index.column()).compare(QLatin1String("QF"), Qt::CaseInsensitive))
            return;
        // The clicked index is a row as the grid shows it. mapToSource gives the row of m_members
        // whose tick is flipped.
        const int row = m_grid->dataSet()->mapToSource(index).row();
        setTick(row, !m_members->value(row, QStringLiteral("QF")).toBool());
    });

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("过滤："), this));
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(
        button("btnSelectAll", QStringLiteral("全选"), this, this, [this] { selectAll(true); }));
    filterRow->addWidget(
        button("btnSelectNone", QStringLiteral("全撤"), this, this, [this] { selectAll(false); }));
    filterRow->addWidget(button("btnAddMembers", QStringLiteral("添加电话到[接收短信号码列表]中"),
        this, this, &MassSmsWindow::addTickedMembers));

    // --- birthdays ---
    auto *birthdays = new QGroupBox(QStringLiteral("会员生日"), this);
    m_listDays = edit("Edit5", birthdays);
    // The birthday boxes start from the saved settings. 保存 writes the greeting days and text, and
    // 仅显示 writes the list days.
    m_listDays->setText(m_settings.listDays);
    m_listDays->setMaximumWidth(50);
    m_birthdaysOnly = new QCheckBox(QStringLiteral("仅显示"), birthdays);
    m_birthdaysOnly->setObjectName(QStringLiteral("CheckBox1"));
    connect(m_birthdaysOnly, &QCheckBox::clicked, this, &MassSmsWindow::showBirthdays);
    m_greetingDays = edit("Edit7", birthdays);
    m_greetingDays->setText(m_settings.greetingDays);
    m_greetingDays->setMaximumWidth(50);
    m_greetingText = new QPlainTextEdit(m_settings.greetingText, birthdays);
    m_greetingText->setObjectName(QStringLiteral("Memo2"));
    m_greetingText->setMaximumHeight(60);
    m_autoSend = new QCheckBox(QStringLiteral("自动发送"), birthdays);
    m_autoSend->setObjectName(QStringLiteral("CheckBox2"));
    m_autoSend->setChecked(m_settings.autoSend);
    connect(m_autoSend, &QCheckBox::clicked, this, [this](bool on) {
        // Saved as soon as the box is clicked, without 保存. A failed write is shown, and the box
        // stays as clicked.
        if (!saveAutoSend(currentSession->ini(), on))
            ShowMsg(
                currentSession->ini().lastError(), QStringLiteral("提示"), Prompt::Icon::Warning);
    });
    auto *saveBirthday = button(
        "btnSaveGreeting", QStringLiteral("保存"), birthdays, this, &MassSmsWindow::saveGreeting);
    auto *querySend = button("btnQueryAndSend", QStringLiteral("查询并发送"), birthdays, this,
        &MassSmsWindow::sendBirthdayGreeting);
    auto *b1 = new QHBoxLayout;
    b1->addWidget(m_listDays);
    b1->addWidget(new QLabel(QStringLiteral("天内过生日的客户"), birthdays));
    b1->addWidget(m_birthdaysOnly);
    b1->addSpacing(20);
    b1->addWidget(new QLabel(QStringLiteral("提前"), birthdays));
    b1->addWidget(m_greetingDays);
    b1->addWidget(new QLabel(QStringLiteral("天发送"), birthdays));
    b1->addWidget(m_autoSend);
    b1->addWidget(saveBirthday);
    b1->addWidget(querySend);
    b1->addStretch();
    auto *b2 = new QHBoxLayout;
    b2->addWidget(new QLabel(QStringLiteral("短信内容："), birthdays));
    b2->addWidget(m_greetingText, 1);
    auto *bl = new QVBoxLayout(birthdays);
    bl->addLayout(b1);
    bl->addLayout(b2);

    auto *left = new QVBoxLayout;
    left->addLayout(filterRow);
    left->addWidget(m_grid, 1);
    left->addWidget(birthdays);

    // --- recipients ---
    auto *recipients = new QGroupBox(QStringLiteral("接收短信号码列表"), this);
    m_numbers = new QPlainTextEdit(recipients);
    m_numbers->setObjectName(QStringLiteral("mmoDstNo"));
    m_typedNumber = edit("Edit2", recipients);
    auto *add = button(
        "btnAdd", QStringLiteral("添加"), recipients, this, &MassSmsWindow::addTypedNumber);
    auto *del = button(
        "btnDelete", QStringLiteral("删除"), recipients, this, &MassSmsWindow::deleteCurrentLine);
    auto *clear = button(
        "btnClear", QStringLiteral("清空"), recipients, this, &MassSmsWindow::clearNumbers);
    auto *dedupe = button("btnRemoveDuplicates", QStringLiteral("删除重复"), recipients, this,
        &MassSmsWindow::removeDuplicates);
    auto *importNumbers = button("btnImportNumbers", QStringLiteral("导入号码"), recipients, this,
        &MassSmsWindow::importNumbers);
    auto *r1 = new QHBoxLayout;
    r1->addWidget(m_typedNumber, 1);
    r1->addWidget(add);
    auto *r2 = rowOf({ del, clear, dedupe, importNumbers });
    auto *rl = new QVBoxLayout(recipients);
    rl->addWidget(m_numbers, 1);
    rl->addLayout(r1);
    rl->addLayout(r2);

    // --- message ---
    auto *message = new QGroupBox(QStringLiteral("短信内容"), this);
    m_message = new QPlainTextEdit(message);
    m_message->setObjectName(QStringLiteral("mmoMsg"));
    m_length = new QLabel(message);
    m_length->setObjectName(QStringLiteral("Label6"));
    m_length->setWordWrap(true);
    auto *importMessage = button("btnImportMessage", QStringLiteral("导入短信"), message, this,
        &MassSmsWindow::importMessage);
    auto *check = button(
        "btnCheck", QStringLiteral("内容检查"), message, this, &MassSmsWindow::checkContent);
    auto *send = button("btnSend", QStringLiteral("发  送"), message, this, &MassSmsWindow::send);
    connect(m_message, &QPlainTextEdit::textChanged, this, &MassSmsWindow::updateLength);
    auto *m1 = rowOf({ importMessage, check, send });
    auto *ml = new QVBoxLayout(message);
    ml->addWidget(m_message, 1);
    ml->addWidget(m_length);
    ml->addLayout(m1);

    // --- account ---
    auto *account = new QGroupBox(QStringLiteral("短信账号"), this);
    m_address = edit("GatewayEdt", account);
    m_address->setText(m_settings.address);
    // Wide enough for the saved address plus 24 pixels, so the address shows in full on opening.
    m_address->setMinimumWidth(m_address->fontMetrics().horizontalAdvance(m_settings.address) + 24);
    m_userName = edit("Edit3", account);
    m_userName->setText(m_settings.userName);
    m_password = edit("Edit4", account);
    // The password is shown masked; it comes from the settings and is written back by 保 存.
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setText(m_settings.password);
    m_signature = edit("Edit6", account);
    m_signature->setText(m_settings.signature);
    // The signature is part of the sent text, so its length counts too.
    connect(m_signature, &QLineEdit::textChanged, this, &MassSmsWindow::updateLength);
    auto *saveAccountButton = button(
        "btnSaveAccount", QStringLiteral("保 存"), account, this, &MassSmsWindow::saveAccount);
    auto *balance = button(
        "btnBalance", QStringLiteral("余额查询"), account, this, &MassSmsWindow::queryBalance);
    auto *password = button("btnChangePassword", QStringLiteral("修改密码"), account, this,
        &MassSmsWindow::changePassword);
    auto *exit = button("btnExit", QStringLiteral("退出"), account, this, &QWidget::close);
    auto *al = new QGridLayout(account);
    al->addWidget(new QLabel(QStringLiteral("网关地址："), account), 0, 0);
    al->addWidget(m_address, 0, 1, 1, 3);
    al->addWidget(new QLabel(QStringLiteral("用户名："), account), 1, 0);
    al->addWidget(m_userName, 1, 1);
    al->addWidget(new QLabel(QStringLiteral("密码："), account), 1, 2);
    al->addWidget(m_password, 1, 3);
    al->addWidget(new QLabel(QStringLiteral("公司名称："), account), 2, 0);
    al->addWidget(m_signature, 2, 1);
    auto *a1 = rowOf({ saveAccountButton, balance, password, exit });
    al->addLayout(a1, 2, 2, 1, 2);
    left->addWidget(account);

    auto *notice = new QLabel(
        QStringLiteral(
            "短信服务须遵守国家有关规定和短信服务商的使用条款，不得发送违法、骚扰或未经客户同意的"
            "营销信息；客户回复T即退订。\n"
            "友情提示：请在发送前先给自己手机发一条，这样就可以知道短信接收情况！"),
        this);
    notice->setObjectName(QStringLiteral("Label7"));
    notice->setWordWrap(true);

    auto *right = new QVBoxLayout;
    right->addWidget(recipients, 3);
    right->addWidget(message, 2);
    right->addWidget(notice);
    auto *rightPanel = new QWidget(this);
    rightPanel->setLayout(right);
    // The right side keeps 360 pixels, and the member grid on the left takes the rest of the
    // width.
    rightPanel->setFixedWidth(360);

    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(rightPanel);
}

BirthdayList::Scope MassSmsWindow::scope() const
{
    // The same scope the birthday reminder uses: the user's default warehouse.
    return { currentSession->DefaultWarehouse, false };
}

void MassSmsWindow::loadMembers()
{
    loadRows(MemberRules::listStatement(scope()));
}

void MassSmsWindow::loadRows(const BirthdayList::Statement &s)
{
    QSqlQuery q = Db::query(s.sql, s.values);
    QString error;
    // Db::records gives the rows and an error text. The error text, not an empty result, tells
    // that the query failed.
    const QList<QSqlRecord> rows = Db::records(q, &error);
    // A failed query is shown, and the grid keeps its former rows and ticks.
    if (!error.isEmpty()) {
        ShowMsg(ErrorText::database(error, QStringLiteral("BM_KH")), QStringLiteral("提示"),
            Prompt::Icon::Warning);
        return;
    }
    // The fields are set once, on the first successful load: a QF tick shown as "√" or blank, then
    // the member columns.
    if (m_members->fields().isEmpty()) {
        QList<FieldDef> fields;
        FieldDef tick;
        tick.name = QStringLiteral("QF");
        tick.label = QStringLiteral("选择");
        tick.type = FieldType::Boolean;
        tick.displayText
            = [](const QVariant &v) { return v.toBool() ? QStringLiteral("√") : QString(); };
        fields << tick;
        for (const Column &c : memberColumns()) {
            FieldDef f;
            f.name = QLatin1String(c.name);
            f.label = QString::fromUtf8(c.title);
            f.type = c.type;
            if (c.type == FieldType::Date)
                f.displayFormat = QStringLiteral("yyyy-MM-dd");
            fields << f;
        }
        m_members->setFields(fields);
        // The SR and SRBAK titles get the shared prefix once the fields exist.
        m_grid->setColumnTitle(QStringLiteral("SR"), birthdayTitle + QStringLiteral("公历生日"));
        m_grid->setColumnTitle(QStringLiteral("SRBAK"), birthdayTitle + QStringLiteral("农历生日"));
    }
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const QSqlRecord &r : rows) {
        // Every reload starts each row unticked, so ticks do not survive a change of list.
        QVariantList row { false };
        // Values are read by field name, so the statement's columns may come in any order, as long
        // as it selects these.
        for (const Column &c : memberColumns())
            row << r.value(QLatin1String(c.name));
        values << row;
    }
    m_members->clear();
    m_members->appendRows(values);
}

void MassSmsWindow::setTick(int row, bool ticked)
{
    // `row` is a row of m_members, not a row of the filtered grid.
    m_members->setValue(row, QStringLiteral("QF"), ticked);
}

void MassSmsWindow::selectAll(bool ticked)
{
    QAbstractItemModel *shown = m_grid->dataSet();
    // Only the rows the filter shows are ticked or unticked; hidden rows keep their ticks.
    for (int r = 0; r < shown->rowCount(); ++r)
        setTick(m_grid->dataSet()->mapToSource(shown->index(r, 0)).row(), ticked);
}

QStringList MassSmsWindow::recipientLines() const
{
    const QString text = m_numbers->toPlainText();
    // Empty text gives no lines, not the single empty line that split() would give.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void MassSmsWindow::appendNumbers(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return;
    QStringList lines = recipientLines();
    // Trailing blank lines are dropped first. Text "A\n\n" plus B gives "A\nB", not "A\n\n\nB".
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    // Appended as given. Duplicates stay in the list until 删除重复, or until recipients() counts them
    // at sending.
    lines << numbers;
    m_numbers->setPlainText(lines.join(QLatin1Char('\n')));
}

void MassSmsWindow::addTickedMembers()
{
    QAbstractItemModel *shown = m_grid->dataSet();
    QStringList numbers;
    // The shown rows are read from last to first, so the numbers arrive in reverse display order.
    // A ticked row hidden by the filter is skipped.
    for (int r = shown->rowCount() - 1; r >= 0; --r) {
        const int row = m_grid->dataSet()->mapToSource(shown->index(r, 0)).row();
        if (!m_members->value(row, QStringLiteral("QF")).toBool())
            continue;
        const QString phone = m_members->value(row, QStringLiteral("DH")).toString().trimmed();
        // A phone that isListedNumber() refuses is skipped without a message.
        if (isListedNumber(phone))
            numbers << phone;
    }
    appendNumbers(numbers);
}

void MassSmsWindow::addTypedNumber()
{
    // Added exactly as typed, without trimming. Whether it is a mobile number is decided only when
    // sending.
    appendNumbers({ m_typedNumber->text() });
}

void MassSmsWindow::deleteCurrentLine()
{
    QTextCursor c = m_numbers->textCursor();
    // The text edit's blocks match the "\n"-separated lines, so the cursor's block number is the
    // index of the line to remove.
    const int line = c.blockNumber();
    QStringList lines = recipientLines();
    if (line < 0 || line >= lines.size())
        return;
    lines.removeAt(line);
    m_numbers->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor at(
        m_numbers->document()->findBlockByNumber(qMin(line, qMax(0, int(lines.size()) - 1))));
    m_numbers->setTextCursor(at);
}

void MassSmsWindow::clearNumbers()
{
    m_numbers->clear();
}

void MassSmsWindow::removeDuplicates()
{
    m_numbers->setPlainText(withoutDuplicates(recipientLines()).join(QLatin1Char('\n')));
}

void MassSmsWindow::importNumbers()
{
    QString text;
    if (!chooseTextFile(QStringLiteral("载入纯号码文件(注意, 系统不进行重号检查)"),
            QStringLiteral("纯号码文件 (*.txt)"), &text))
        return;
    // The file replaces the whole list. Numbers are neither checked nor deduplicated here, as the
    // dialog title says.
    m_numbers->setPlainText(text);
    // The count is the number of lines now in the list.
    ShowMsg(
        QStringLiteral("本次共导入%1个手机号码").arg(text.isEmpty() ? 0 : recipientLines().size()));
}

void MassSmsWindow::importMessage()
{
    QString text;
    if (chooseTextFile(QStringLiteral("载入文件"), QStringLiteral("文件 (*.txt)"), &text))
        m_message->setPlainText(text);
}

void MassSmsWindow::updateLength()
{
    // Recomputed on every change of the message or the signature, because messageLength counts
    // both.
    m_length->setText(lengthLine(messageLength(m_message->toPlainText(), m_signature->text())));
}

GatewayReply MassSmsWindow::wait(GatewayCall *call, QProgressDialog *progress)
{
    std::unique_ptr<QProgressDialog> busy;
    // When the caller passes no dialog, a modal busy dialog (range 0–0) is shown for this call and
    // deleted on return.
    if (!progress) {
        busy = std::make_unique<QProgressDialog>(
            QStringLiteral("正在连接短信网关，请稍候……"), QStringLiteral("取消"), 0, 0, this);
        busy->setObjectName(QStringLiteral("GatewayBusy"));
        busy->setWindowTitle(QStringLiteral("短信网关"));
        busy->setWindowModality(Qt::WindowModal);
        // Shown at once, without the dialog's usual delay.
        busy->setMinimumDuration(0);
        busy->show();
        progress = busy.get();
    }
    // Cancel on the dialog is passed to the call.
    const auto stop = connect(progress, &QProgressDialog::canceled, call, &GatewayCall::cancel);
    // The loop runs only while the call is unfinished; a call that has already finished is read at
    // once.
    if (!call->isFinished()) {
        QEventLoop loop;
        connect(call, &GatewayCall::finished, &loop, &QEventLoop::quit);
        // The local loop keeps the window painting and the cancel button working while the gateway
        // answers.
        loop.exec();
    }
    // Disconnected before the call is deleted, so a caller's dialog that outlives this wait no
    // longer reaches the call.
    disconnect(stop);
    const GatewayReply reply = call->reply();
    // wait() takes ownership of the call: the reply is copied first, then the call is deleted from
    // the event loop.
    call->deleteLater();
    return reply;
}

bool MassSmsWindow::keywordsAccepted(const QString &text, bool forSend, bool *failed)
{
    // `failed` is true only when the check itself went wrong, not when the text was refused.
    const GatewayReply r = wait(m_gateway->checkKeywords(gatewayText(text)));
    *failed = !r.ok();
    if (!r.ok()) {
        // A cancelled check is silent; any other failure is shown.
        if (r.status != GatewayReply::Status::Cancelled)
            ShowMsg(QStringLiteral("内容检查失败：") + r.error, QStringLiteral("提示"),
                Prompt::Icon::Warning);
        return false;
    }
    // Checked before the refused words: a reply holding "-3" anywhere is reported as a wrong user
    // name or password.
    if (r.text.contains(QLatin1String("-3"))) {
        ShowMsg(QStringLiteral("用户名或密码出错！"));
        return false;
    }
    // Any other non-empty reply is the list of refused words, and an empty reply accepts the text.
    // `forSend` only changes the wording of the message.
    if (!r.text.trimmed().isEmpty()) {
        ShowMsg((forSend ? QStringLiteral("您发送的以下内容不合法，请检查并删除：")
                         : QStringLiteral("您发送的以下内容不合法："))
            + r.text);
        return false;
    }
    return true;
}

void MassSmsWindow::checkContent()
{
    bool failed = false;
    if (keywordsAccepted(m_message->toPlainText(), false, &failed))
        ShowMsg(QStringLiteral("内容合法，可以发送"));
}

void MassSmsWindow::send()
{
    const QString text = m_message->toPlainText();
    // A blank message stops the send before the gateway is asked anything.
    if (text.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请输入短信内容！"));
        return;
    }
    sendToList(text);
}

MassSmsWindow::SendResult MassSmsWindow::sendToList(const QString &text)
{
    // recipients() sorts the lines into the numbers to send, the refused lines and a count of
    // duplicates left out.
    const Recipients list = recipients(recipientLines());
    const QString refusedLine = list.refused.isEmpty()
        ? QString()
        : QStringLiteral("\n以下号码不是手机号码，未发送：") + listed(list.refused);
    if (list.numbers.isEmpty()) {
        ShowMsg(QStringLiteral("接收短信号码列表中没有可以发送的手机号码。") + refusedLine,
            QStringLiteral("提示"), Prompt::Icon::Warning);
        // With nothing to send, the result is the default SendResult.
        return {};
    }
    bool failed = false;
    // The text is checked as typed, without the signature, while the text sent is the signed one.
    if (!keywordsAccepted(text, true, &failed))
        return {};

    // The signature is added and the whole text put into the gateway's form once, then used for
    // every batch.
    const QString message = gatewayText(signedMessage(text, m_signature->text()));
    const int total = int(list.numbers.size());
    QProgressDialog progress(
        QStringLiteral("正在发送短信……"), QStringLiteral("取消"), 0, total, this);
    progress.setObjectName(QStringLiteral("SendProgress"));
    progress.setWindowTitle(QStringLiteral("短信群发"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Reaching the maximum neither hides nor resets the dialog; it is closed after the loop.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    progress.show();

    SendResult result;
    QStringList failures;
    int failedCount = 0;
    QStringList unknowns;
    QStringList notSent;
    // Each request carries up to m_perRequest numbers: 120 numbers with m_perRequest = 50 go as
    // 50, 50 and 20.
    for (int i = 0; i < total; i += m_perRequest) {
        const QStringList part = list.numbers.mid(i, m_perRequest);
        // Cancel is checked before each batch; this batch and all later ones are then reported as
        // not sent.
        if (progress.wasCanceled()) {
            notSent = list.numbers.mid(i);
            break;
        }
        progress.setLabelText(QStringLiteral("正在发送第%1至%2个号码（共%3个）……")
                                  .arg(i + 1)
                                  .arg(i + part.size())
                                  .arg(total));
        // The send dialog is passed in, so its cancel button also cancels the request in flight.
        const GatewayReply r = wait(m_gateway->sendSms(message, part), &progress);
        if (r.outcomeUnknown()) {
            // The request went out and no answer came: these numbers may have been sent, and
            // must not be taken for failed ones that can simply be sent again.
            result.unknown += int(part.size());
            const QString why = r.status == GatewayReply::Status::Cancelled
                ? QStringLiteral("在短信网关回复之前取消了等待。")
                : r.error;
            unknowns << why + QStringLiteral("\n结果不明的号码：") + listed(part);
            // A cancel while waiting ends the run, and the numbers after this batch are not sent.
            // Any other unknown outcome goes on with the next batch.
            if (r.status == GatewayReply::Status::Cancelled) {
                notSent = list.numbers.mid(i + part.size());
                break;
            }
        } else if (r.status == GatewayReply::Status::Cancelled) {
            // Stopped before the request went out.
            notSent = list.numbers.mid(i);
            break;
        } else if (r.ok() && sendAccepted(r.text)) {
            // A batch counts as sent only when the call succeeded and sendAccepted() takes the
            // reply text.
            result.sent += int(part.size());
        } else {
            failedCount += int(part.size());
            // If the gateway answered but did not accept the batch, its reply is shown; if the
            // call failed, its error is shown.
            const QString why = r.ok()
                ? QStringLiteral("短信网关没有接受（回复：%1）").arg(r.text.trimmed())
                : r.error;
            failures << why + QStringLiteral("\n失败的号码：") + listed(part);
        }
        // The progress counts the numbers handled so far, whatever their outcome.
        progress.setValue(i + int(part.size()));
    }
    progress.close();

    // Numbers listed more than once were sent once, and the report says how many copies were left
    // out.
    const QString duplicatesLine = list.duplicates
        ? QStringLiteral("\n重复的号码%1个只发送一次。").arg(list.duplicates)
        : QString();
    // Full success needs every number sent and no refused line; duplicates alone do not prevent
    // it.
    if (result.sent == total && list.refused.isEmpty()) {
        ShowMsg(QStringLiteral("发送成功！\n共发送%1个号码。").arg(result.sent) + duplicatesLine);
        return result;
    }
    // For example, 10 numbers with 7 sent, 2 failed and 1 unknown give
    // "发送成功7个号码，失败2个号码，结果不明1个号码。".
    QString report = result.unknown
        ? QStringLiteral("发送成功%1个号码，失败%2个号码，结果不明%3个号码。")
              .arg(result.sent)
              .arg(failedCount)
              .arg(result.unknown)
        : QStringLiteral("发送成功%1个号码，失败%2个号码。").arg(result.sent).arg(failedCount);
    if (!notSent.isEmpty())
        report
            += QStringLiteral("\n已取消，%1个号码没有发送：").arg(notSent.size()) + listed(notSent);
    if (result.unknown)
        report += QStringLiteral("\n结果不明的短信已经发给了短信网关，但没有收到它的回复，"
                                 "不知道是否已经发出。请先在短信网关的发送记录中核对这些号码，"
                                 "再决定是否重新发送，以免重复发送。");
    for (const QString &u : std::as_const(unknowns))
        report += QLatin1Char('\n') + u;
    for (const QString &f : std::as_const(failures))
        report += QLatin1Char('\n') + f;
    report += refusedLine + duplicatesLine;
    // The information icon appears when every number went out and only refused lines are reported.
    // Any failed, unknown or unsent number gives a warning.
    ShowMsg(report, QStringLiteral("提示"),
        result.sent == total ? Prompt::Icon::Information : Prompt::Icon::Warning);
    return result;
}

void MassSmsWindow::queryBalance()
{
    const GatewayReply r = wait(m_gateway->balance());
    if (!r.ok()) {
        if (r.status != GatewayReply::Status::Cancelled)
            ShowMsg(QStringLiteral("余额查询失败：") + r.error, QStringLiteral("提示"),
                Prompt::Icon::Warning);
        return;
    }
    // parseBalance() reads the reply text; a reply it cannot read is shown as it came.
    const auto balance = parseBalance(r.text);
    if (!balance) {
        ShowMsg(QStringLiteral("余额查询失败，短信网关回复：") + r.text.trimmed(),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    ShowMsg(balanceLine(*balance));
}

void MassSmsWindow::changePassword()
{
    bool ok = false;
    const QString oldPassword = Prompt::instance().text(
        QStringLiteral("输入窗口"), QStringLiteral("请输入旧密码："), QString(), &ok);
    // Cancelling either prompt stops before the gateway is asked.
    if (!ok)
        return;
    const QString newPassword = Prompt::instance().text(
        QStringLiteral("输入窗口"), QStringLiteral("请输入新密码："), QString(), &ok);
    if (!ok)
        return;
    if (newPassword.isEmpty()) {
        ShowMsg(QStringLiteral("新密码不能为空！"));
        return;
    }
    const GatewayReply r = wait(m_gateway->updatePassword(oldPassword, newPassword));
    if (!r.ok()) {
        // A change whose answer never came may still have happened, so it is reported apart from a
        // failure. A cancel before sending is silent.
        if (r.outcomeUnknown())
            ShowMsg(QStringLiteral("不知道密码是否已经修改：") + r.error, QStringLiteral("提示"),
                Prompt::Icon::Warning);
        else if (r.status != GatewayReply::Status::Cancelled)
            ShowMsg(QStringLiteral("修改密码失败：") + r.error, QStringLiteral("提示"),
                Prompt::Icon::Warning);
        return;
    }
    // Only a reply of exactly "1", once trimmed, counts as a changed password.
    if (r.text.trimmed() != QLatin1String("1")) {
        ShowMsg(QStringLiteral("修改失败，请检查旧密码是否输入正确！"));
        return;
    }
    // The edit box is updated only after the ini file took the new password. m_gateway keeps the
    // old password until the window is reopened.
    if (!savePassword(currentSession->ini(), newPassword)) {
        ShowMsg(QStringLiteral("密码已在短信网关修改，但无法保存到设置文件：")
                + currentSession->ini().lastError(),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    m_password->setText(newPassword);
    ShowMsg(QStringLiteral("修改成功！\r请退出短信群发界面重新进入！"));
}

void MassSmsWindow::saveAccount()
{
    // A copy of the settings with the account edits: the address is trimmed and the rest kept as
    // typed. m_settings itself is not changed.
    Settings s = m_settings;
    s.address = m_address->text().trimmed();
    s.userName = m_userName->text();
    s.password = m_password->text();
    s.signature = m_signature->text();
    if (!SmsRules::saveAccount(currentSession->ini(), s)) {
        ShowMsg(currentSession->ini().lastError(), QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    ShowMsg(QStringLiteral("保存成功！请退出短信群发界面重新进入！"));
}

void MassSmsWindow::saveGreeting()
{
    // The days and text are saved as typed; the days are checked only when a greeting is sent.
    if (!SmsRules::saveGreeting(
            currentSession->ini(), m_greetingDays->text(), m_greetingText->toPlainText())) {
        ShowMsg(currentSession->ini().lastError(), QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    ShowMsg(QStringLiteral("保存成功！"));
}

void MassSmsWindow::showBirthdays()
{
    // The days are saved on every click, valid or not, and a failed write is not shown.
    saveListDays(currentSession->ini(), m_listDays->text());
    // Unticked: the full member list is loaded again.
    if (!m_birthdaysOnly->isChecked()) {
        loadMembers();
        return;
    }
    bool ok = false;
    const int days = m_listDays->text().trimmed().toInt(&ok);
    // A bad count leaves the grid as it was, with the box still ticked.
    if (!ok || days < 1) {
        ShowMsg(QStringLiteral("过生日的天数必须是大于0的整数！"));
        return;
    }
    loadRows(BirthdayList::within(Db::dialect(), Clock::today(), days, scope()));
}

void MassSmsWindow::sendBirthdayGreeting()
{
    IniFile &ini = currentSession->ini();
    const QDate today = Clock::today();
    // Read fresh from the ini file rather than from m_settings, so a greeting recorded after the
    // window opened still counts.
    if (greetingSentOn(load(ini), today)) {
        ShowMsg(QStringLiteral("今天已经发送过生日祝福短信。"));
        return;
    }
    bool ok = false;
    // The days come from the box, saved or not; 1 means birthdays today.
    const int days = m_greetingDays->text().trimmed().toInt(&ok);
    if (!ok || days < 1) {
        ShowMsg(QStringLiteral("提前发送的天数必须是大于0的整数！"));
        return;
    }
    const QDate target = today.addDays(days - 1);
    // The grid is replaced by the members born on the target day, by the solar or the lunar date.
    loadRows(BirthdayList::on(Db::dialect(), target, scope()));
    QStringList numbers;
    // All rows of m_members are read, whatever the filter shows, from last to first, and only
    // mobile numbers are kept.
    for (int row = m_members->rowCount() - 1; row >= 0; --row) {
        const QString phone = m_members->value(row, QStringLiteral("DH")).toString().trimmed();
        if (isMobileNumber(phone))
            numbers << phone;
    }
    if (numbers.isEmpty()) {
        ShowMsg(QStringLiteral("%1没有过生日并留有手机号码的会员。")
                    .arg(target.toString(QStringLiteral("yyyy-MM-dd"))));
        return;
    }
    // These numbers are added after the lines already in the list. sendToList() then sends to
    // every line, these and any that were there before.
    appendNumbers(numbers);
    const QString text = m_greetingText->toPlainText();
    // The greeting goes into the message box before the blank check, so the user sees what would
    // be sent.
    m_message->setPlainText(text);
    if (text.trimmed().isEmpty()) {
        ShowMsg(QStringLiteral("请输入短信内容！"));
        return;
    }
    // Numbers whose outcome is unknown may have been greeted: today's greeting does not go to
    // them again on its own.
    const SendResult result = sendToList(text);
    // When every number failed, the day is not recorded, so a later call may try again the same
    // day.
    if (result.sent + result.unknown > 0)
        saveLastGreeting(ini, today);
}
