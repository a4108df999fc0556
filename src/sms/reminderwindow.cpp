/*
 * Lists rows read by a query in a read-only grid, with a field for a count of days limited to 1
 * through m_maxDays. The constructor builds the query and exit buttons, the day field and the grid
 * bound to the result model, then attaches the window as a stay-on-top MDI child. showRows runs a
 * statement, titles and formats the columns, and fills the count label when one is set; on failure
 * clearRows empties both. acceptDayCount checks the typed count, and finished editing runs it only
 * while m_checkWhileTyping is set.
 */
#include "reminderwindow.h"

#include "database.h"
#include "datagrid.h"
#include "errortext.h"
#include "mdichild.h"
#include "prompt.h"
#include "sqlresultmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ReminderWindow::ReminderWindow(
    const char *objectName, const QString &caption, int maxDays, QWidget *parent)
    : QWidget(parent)
    , m_maxDays(maxDays)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(caption);

    auto *queryButton = new QPushButton(QStringLiteral("查询[&H]"), this);
    queryButton->setObjectName(QStringLiteral("SpeedButton1"));
    auto *exitButton = new QPushButton(QStringLiteral("退出[&E]"), this);
    exitButton->setObjectName(QStringLiteral("SpeedButton2"));
    for (QPushButton *b : { queryButton, exitButton })
        b->setAutoDefault(false);
    m_days = new QLineEdit(this);
    m_days->setObjectName(QStringLiteral("Edit1"));
    m_days->setMaximumWidth(60);

    m_rows = new SqlResultModel(this);
    m_rows->setLoadAll(true);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_rows);
    m_grid->setEditable(false);

    m_bar = new QHBoxLayout;
    m_bar->addWidget(queryButton);
    m_bar->addWidget(exitButton);
    m_bar->addSpacing(20);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_bar);
    layout->addWidget(m_grid, 1);

    connect(queryButton, &QPushButton::clicked, this, [this] { query(); });
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_days, &QLineEdit::editingFinished, this, [this] {
        if (m_checkWhileTyping)
            acceptDayCount();
    });
    MdiChild::attach(this, MdiChild::Mode::StayOnTop);
}

int ReminderWindow::days() const
{
    // Has no range check: " 7 " gives 7 and text that is not a number gives 0.
    return m_days->text().trimmed().toInt();
}

bool ReminderWindow::acceptDayCount()
{
    const QString range = QStringLiteral("请输入1至%1之间的整数！").arg(m_maxDays);
    bool ok = false;
    const int n = m_days->text().trimmed().toInt(&ok);
    if (ok && n >= 1 && n <= m_maxDays)
        return true;
    // "1" goes in before the message, which takes the focus and so finishes the editing
    // once more: that second check then finds a valid count.
    m_days->setText(QStringLiteral("1"));
    // With m_maxDays 30, "45" parses, so the error prefix comes before the range; "abc" does not
    // parse and gets only the range sentence.
    ShowMsg(ok ? QStringLiteral("输入天数有误！\r") + range : range);
    m_days->setFocus();
    return false;
}

QString ReminderWindow::columnList(const QList<Column> &columns)
{
    QStringList names;
    for (const Column &c : columns)
        names << QLatin1String(c.name);
    // Columns "K.YXQZ" and "NAME" give "K.YXQZ, NAME", and an empty list gives an empty string.
    return names.join(QStringLiteral(", "));
}

bool ReminderWindow::showRows(const MemberRules::Statement &s, const QList<Column> &columns)
{
    if (!m_rows->setQuery(s.sql, s.values)) {
        // Clearing keeps the grid and count from still showing the rows of the previous query.
        clearRows();
        // Said with what was not done: the window may have opened by itself at the login.
        ShowMsg(QStringLiteral("%1的名单没有读出。\n").arg(windowTitle())
                + ErrorText::reading(m_rows->lastError()),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    for (const Column &c : columns) {
        // "K.YXQZ" is the field YXQZ.
        const QString field = QString::fromLatin1(c.name).section(QLatin1Char('.'), -1);
        m_grid->setColumnTitle(field, QString::fromUtf8(c.title));
        if (c.format)
            m_rows->setDisplayFormat(field, QString::fromLatin1(c.format));
    }
    if (m_count)
        m_count->setText(QString::number(m_grid->shownRowCount()));
    return true;
}

void ReminderWindow::clearRows()
{
    m_rows->clear();
    if (m_count)
        m_count->clear();
}
