/*
 * A stay-on-top tool window: SQL text is typed in Memo1, run against the main database, and the
 * results are shown as text in Memo2. SQL_YJ holds the instance that instance() creates on demand
 * under form1; closing the window only hides it. Running passes the text to
 * SettingsRules::runSqlTool, which lays out the first lines and leaves the rest of a long result
 * in m_rest. Scrolling Memo2 near its end pulls more rows in steps. Return or Enter in either box
 * runs the text; Esc hides the window.
 */
#include "sqltoolwindow.h"

#include "apppaths.h"
#include "database.h"
#include "errortext.h"
#include "prompt.h"
#include "settings_rules.h"
#include "mainwindow.h"
#include "mdichild.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>

// Set by the first window constructed and cleared by that window's destructor. A second window
// constructed directly does not replace it.
SqlToolWindow *SQL_YJ = nullptr;

namespace {

const QString caption = QStringLiteral("提示：");
const QString fileFilter = QStringLiteral("文本文件 (*.txt);;SQL 文件 (*.sql);;所有文件 (*)");

} // namespace

SqlToolWindow::SqlToolWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SQL_YJ"));
    setWindowTitle(QStringLiteral("数据分析工具"));
    resize(640, 480);
    if (!SQL_YJ)
        SQL_YJ = this;

    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo2 = new QPlainTextEdit(this);
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    // Results are laid out in blanks, so they need a fixed-pitch font to line up.
    m_memo2->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QPlainTextEdit *m : { m_memo1, m_memo2 })
        m->installEventFilter(this);
    // The source of the rows still to show; showMoreRows reads from it and execute hands it to
    // runSqlTool.
    m_rest = std::make_unique<SettingsRules::SqlToolRows>();
    // Any scroll, by the user or by a programmatic move, can fetch more rows. The appends block
    // the bar's signals, so appending alone does not trigger a fetch.
    connect(m_memo2->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this] { showMoreRows(); });

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // The buttons leave the focus where it was: "删 除" clears the box that has it.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto *open = button("BitBtn1", QStringLiteral("打 开"));
    auto *save = button("BitBtn2", QStringLiteral("保 存"));
    auto *clear = button("BitBtn3", QStringLiteral("删 除"));
    auto *quit = button("BitBtn4", QStringLiteral("退 出"));
    auto *run = button("BitBtn5", QStringLiteral("执 行"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { open, save, clear, quit })
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(run);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_memo1, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_memo2, 2);

    connect(open, &QPushButton::clicked, this, &SqlToolWindow::openScript);
    connect(save, &QPushButton::clicked, this, &SqlToolWindow::saveScript);
    connect(clear, &QPushButton::clicked, this, &SqlToolWindow::clearScript);
    connect(quit, &QPushButton::clicked, this, &QWidget::hide);
    connect(run, &QPushButton::clicked, this, &SqlToolWindow::execute);
    m_memo1->setFocus();
}

SqlToolWindow::~SqlToolWindow()
{
    for (QPlainTextEdit *m : { m_memo1, m_memo2 })
        m->removeEventFilter(this);
    if (SQL_YJ == this)
        SQL_YJ = nullptr;
}

SqlToolWindow *SqlToolWindow::instance()
{
    // The constructor stores itself in SQL_YJ; form1, as the parent, owns the window.
    if (!SQL_YJ)
        new SqlToolWindow(form1);
    return SQL_YJ;
}

SqlToolWindow *SqlToolWindow::showTool()
{
    SqlToolWindow *tool = instance();
    // First shown over the background area, not over the menu bar; later where it was left.
    if (!tool->property("placed").toBool()) {
        tool->setProperty("placed", true);
        MdiChild::placeOverArea(tool);
    }
    tool->show();
    tool->raise();
    tool->activateWindow();
    return tool;
}

void SqlToolWindow::execute()
{
    const QString text = m_memo1->toPlainText();
    if (text.trimmed().isEmpty())
        return;
    // When there is earlier output, the new result is appended after an empty line instead of
    // replacing the box.
    const bool hasLines = !m_memo2->document()->isEmpty();
    // A long query's first rows are laid out now, the rest as the box is scrolled.
    const SettingsRules::SqlToolRun run
        = SettingsRules::runSqlTool(Db::main(), text, hasLines, m_rest.get());
    if (!run.error.isEmpty())
        qWarning().noquote() << "SQL tool:" << run.error;
    if (!run.lines.isEmpty()) {
        // Skips the existing lines and the empty separating line. With 10 lines so far, the empty
        // line is block 10 and the new result starts at block 11.
        const int firstNew = hasLines ? m_memo2->blockCount() + 1 : 0;
        QStringList added = run.lines;
        // appendPlainText() starts a line of its own: the separating empty line is one.
        if (hasLines && !added.isEmpty() && added.first().isEmpty())
            added.removeFirst();
        QScrollBar *bar = m_memo2->verticalScrollBar();
        {
            // Blocked so that changing the text cannot call showMoreRows before the scroll
            // position is set below.
            const QSignalBlocker quiet(bar);
            if (hasLines)
                m_memo2->appendPlainText(QString());
            if (hasLines)
                m_memo2->appendPlainText(added.join(QLatin1Char('\n')));
            else
                m_memo2->setPlainText(added.join(QLatin1Char('\n')));
        }
        // A result still being read shows from its head; otherwise the end shows.
        bar->setValue(m_rest->hasMore() ? firstNew : bar->maximum());
    }
    if (!run.message.isEmpty())
        ShowMsg(run.message, caption);
}

void SqlToolWindow::showMoreRows()
{
    QScrollBar *bar = m_memo2->verticalScrollBar();
    // Fetches only when the bar is within one page step of the bottom. With maximum 500 and page
    // step 40, values of 460 and above fetch.
    if (!m_rest || !m_rest->hasMore() || bar->value() < bar->maximum() - bar->pageStep())
        return;
    const QStringList lines = m_rest->next(SettingsRules::sqlToolRowsPerStep);
    if (lines.isEmpty())
        return;
    const QSignalBlocker quiet(bar);
    // The position is kept across the append, so the view does not jump to the new rows.
    const int value = bar->value();
    m_memo2->appendPlainText(lines.join(QLatin1Char('\n')));
    bar->setValue(value);
}

void SqlToolWindow::openScript()
{
    const QString file
        = Prompt::instance().openFile(QStringLiteral("打开"), AppPaths::home(), fileFilter);
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMsg(ErrorText::file(f), caption);
        return;
    }
    // The file is read as UTF-8, the same encoding saveScript writes.
    m_memo1->setPlainText(QString::fromUtf8(f.readAll()));
    // Remembered, so a later save writes back to this file without asking.
    m_fileName = file;
}

void SqlToolWindow::saveScript()
{
    QString file = m_fileName;
    if (file.isEmpty()) {
        file = Prompt::instance().saveFile(
            QStringLiteral("保存为"), AppPaths::home() + QLatin1Char('/'), fileFilter);
        if (file.isEmpty())
            return;
        // ".txt" is added only when the chosen name has no suffix.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".txt");
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(m_memo1->toPlainText().toUtf8()) < 0
        || !f.commit()) {
        ShowMsg(ErrorText::file(f), caption);
        return;
    }
    m_fileName = file;
}

void SqlToolWindow::clearScript()
{
    // The buttons take no focus, so this is the box the user was in. If neither box has focus,
    // Memo2 is cleared.
    if (focusWidget() == m_memo1)
        m_memo1->clear();
    else
        m_memo2->clear();
}

bool SqlToolWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Return and Enter in either box run the text instead of starting a new line.
    if (event->type() == QEvent::KeyPress && (watched == m_memo1 || watched == m_memo2)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            execute();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SqlToolWindow::keyPressEvent(QKeyEvent *event)
{
    // Handles the same keys when neither box holds the focus.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        execute();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SqlToolWindow::closeEvent(QCloseEvent *event)
{
    // The tool lives for the run; closing it only hides it.
    event->ignore();
    hide();
}
