/*
 * Builds the shared picker window and sends every way of picking down one path. Double-click, "+",
 * and Enter where PickOnEnter is set all call pick(). pick() asks the subclass's choose() about
 * the current row and accepts only on true. The grid shows either the picker's own SqlResultModel,
 * filled by runQuery from the subclass's reload, or a caller's model given to bindRows. Key
 * presses in the grid and filter box are caught by the event filter and share handleKey with the
 * dialog's own key handling.
 */
#include "pickershell.h"

#include "categorytree.h"
#include "datagrid.h"
#include "errortext.h"
#include "listreadagainnotice.h"
#include "prompt.h"
#include "sqlresultmodel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

PickerShell::PickerShell(
    const QString &objectName, const QString &caption, Options options, QWidget *parent)
    : QDialog(parent)
    , m_options(options)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(true);
    // The extra width with a tree matches the splitter's 180 plus 680 below.
    resize(options & CategoryPanel ? 860 : 720, 480);

    auto *top = new QHBoxLayout;
    if (options & FilterBox) {
        auto *label = new QLabel(QStringLiteral("过滤："), this);
        m_filter = new QLineEdit(this);
        m_filter->setObjectName(QStringLiteral("Edit1"));
        label->setBuddy(m_filter);
        top->addWidget(label);
        top->addWidget(m_filter, 1);
        // Each edit of the filter text reads the list again at once; the base reload does nothing.
        connect(m_filter, &QLineEdit::textChanged, this, [this] { reload(); });
        // The filter lets "+" and Enter typed in the box be handled before the line edit sees
        // them.
        m_filter->installEventFilter(this);
    }
    m_buttons = new QHBoxLayout;
    top->addLayout(m_buttons);
    top->addStretch();
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("Panel1"));
    m_hint->hide();
    top->addWidget(m_hint);

    m_rows = new SqlResultModel(this);
    m_rows->setLoadAll(false); // rows are read as the grid scrolls
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setFooterVisible(false);
    m_grid->setEditable(false);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setDataSet(m_rows);
    m_grid->installEventFilter(this);
    top->addWidget(new ListReadAgainNotice(m_rows, this));
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { pick(); });

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    if (options & CategoryPanel) {
        auto *split = new QSplitter(this);
        m_tree = new CategoryTree(split);
        split->addWidget(m_tree);
        split->addWidget(m_grid);
        split->setStretchFactor(1, 1);
        split->setSizes({ 180, 680 });
        main->addWidget(split, 1);
    } else {
        main->addWidget(m_grid, 1);
    }

    if (options & ExitButton) {
        QPushButton *exit = addButton(QStringLiteral("BitBtn2"), QStringLiteral("退出[&E]"));
        connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    }
}

PickerShell::~PickerShell() = default;

QPushButton *PickerShell::addButton(const QString &objectName, const QString &text)
{
    auto *b = new QPushButton(text, this);
    b->setObjectName(objectName);
    // Enter belongs to the picker, never to a default button.
    b->setAutoDefault(false);
    b->setDefault(false);
    m_buttons->addWidget(b);
    return b;
}

void PickerShell::setHint(const QString &text)
{
    m_hint->setText(text);
    m_hint->setVisible(!text.isEmpty());
}

void PickerShell::bindRows(QAbstractItemModel *model)
{
    // A null model restores the picker's own rows; either way the first row becomes current.
    m_grid->setDataSet(model ? model : m_rows);
    selectFirstRow();
}

QString PickerShell::filterText() const
{
    return m_filter ? m_filter->text() : QString();
}

void PickerShell::setFilterText(const QString &text)
{
    if (m_filter)
        m_filter->setText(text);
}

int PickerShell::currentRow() const
{
    const QModelIndex index = m_grid->currentIndex();
    if (!index.isValid())
        return -1;
    // The index is translated through the grid's data set, so the row returned is a row of the
    // bound model, not a screen position.
    return m_grid->dataSet()->mapToSource(index).row();
}

void PickerShell::pick()
{
    if (choose(currentRow()))
        accept();
}

bool PickerShell::runQuery(const QString &sql, const QVariantList &values)
{
    // The cursor is restored before the first row is selected and before any message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_rows->setQuery(sql, values);
    QApplication::restoreOverrideCursor();
    selectFirstRow();
    if (!ok)
        ShowMsg(QStringLiteral("读取列表失败：\n") + ErrorText::reading(m_rows->lastError()),
            QStringLiteral("提示"), Prompt::Icon::Warning);
    return ok;
}

void PickerShell::selectFirstRow()
{
    QAbstractItemModel *shown = m_grid->dataSet();
    if (shown && shown->rowCount() > 0) {
        // The leftmost visible column is used even if columns were moved; with no columns -1
        // becomes 0.
        const int column = qMax(0, m_grid->horizontalHeader()->logicalIndexAt(0));
        m_grid->setCurrentIndex(shown->index(0, column));
    }
}

bool PickerShell::handleKey(QKeyEvent *event)
{
    // Shift is allowed, since "+" on the main keyboard often needs it; Ctrl with "+" passes on.
    if (event->key() == Qt::Key_Plus && !(event->modifiers() & Qt::ControlModifier)) {
        pick();
        return true;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter counts too.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (m_options & PickOnEnter)
            pick();
        else
            focusNextChild();
        // Consumed in both cases, so QDialog never treats Enter as a default-button press.
        return true;
    }
    return false;
}

void PickerShell::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        return;
    QDialog::keyPressEvent(event); // Esc closes without a choice
}

bool PickerShell::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses aimed at the grid or the filter box are handled here.
    if (event->type() == QEvent::KeyPress
        && (watched == m_grid || (m_filter && watched == m_filter))) {
        if (handleKey(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void PickerShell::hideEvent(QHideEvent *event)
{
    // A hidden long-lived picker keeps no statement open on the connection.
    if (m_grid->sourceDataSet() == m_rows)
        m_rows->clear();
    QDialog::hideEvent(event);
}

int PickerShell::execAfresh()
{
    {
        // Blocking signals stops the clear from reading the list; reload below reads it once.
        const QSignalBlocker block(m_filter);
        if (m_filter)
            m_filter->clear();
    }
    reload();
    if (m_filter)
        m_filter->setFocus();
    return exec();
}
