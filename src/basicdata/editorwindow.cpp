/*
 * Builds the list editor window: a toolbar, a navigator, a filter box and a DataGrid over an
 * EditorModel, which configure() fills from an EditorConfig and open() then loads through the
 * config's query hook. The table's save mode decides how edits reach the database. A per-row
 * editor posts a row when the grid's current row changes, when focus leaves the grid for another
 * widget of this window, before an insert and at close. A batch editor writes on save() or after
 * the close or re-query question. Save, insert, delete, re-query, pinyin and close commit an open
 * cell editor first.
 */
#include "editorwindow.h"

#include "datagrid.h"
#include "excelexporter.h"
#include "mdichild.h"
#include "pinyin.h"
#include "printtable.h"
#include "progresswindow.h"
#include "prompt.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes an auto-raised, text-only tool button whose object name comes from `name`; createNavigator
// turns auto-raise back off for its own buttons.
QToolButton *toolButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// Each button goes into `buttons` under its object name, so the caller looks them up by "nbFirst"
// .. "nbDelete"; a name not in the table gives a null pointer from QHash::value.
QWidget *createNavigator(QWidget *parent, QHash<QString, QToolButton *> *buttons)
{
    auto *navigator = new QWidget(parent);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    auto *nav = new QHBoxLayout(navigator);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    // Name, glyph and tooltip of one button, as UTF-8 literals, hence QString::fromUtf8 below.
    struct NavButton
    {
        const char *name;
        const char *text;
        const char *tip;
    };
    const NavButton navButtons[] = {
        { "nbFirst", "|◀", "第一条" },
        { "nbPrior", "◀", "上一条" },
        { "nbNext", "▶", "下一条" },
        { "nbLast", "▶|", "最后一条" },
        { "nbInsert", "+", "新增" },
        { "nbDelete", "−", "删除" },
    };
    // The table order is the layout order, left to right.
    for (const NavButton &b : navButtons) {
        QToolButton *button = toolButton(b.name, QString::fromUtf8(b.text), navigator);
        button->setToolTip(QString::fromUtf8(b.tip));
        button->setAutoRaise(false);
        nav->addWidget(button);
        buttons->insert(QLatin1String(b.name), button);
    }
    return navigator;
}

EditorWindow::EditorWindow(QWidget *parent)
    : QWidget(parent)
{
    resize(760, 480);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);

    // The toolbar runs Save, then the extras layout for a derived editor's own buttons, then
    // Export, Print, Pinyin and Exit; the trailing stretch keeps them packed to the left.
    m_toolbar = new QHBoxLayout;
    m_save = toolButton("SpeedButton1", QStringLiteral("保存[&S]"), this);
    m_extras = new QHBoxLayout;
    m_export = toolButton("SpeedButton4", QStringLiteral("导出[&O]"), this);
    m_print = toolButton("SpeedButton3", QStringLiteral("打印[&P]"), this);
    m_pinyin = toolButton("SpeedButton2", QStringLiteral("简拼[&J]"), this);
    m_exit = toolButton("SpeedButton5", QStringLiteral("退出[&E]"), this);
    m_toolbar->addWidget(m_save);
    m_toolbar->addLayout(m_extras);
    m_toolbar->addWidget(m_export);
    m_toolbar->addWidget(m_print);
    m_toolbar->addWidget(m_pinyin);
    m_toolbar->addWidget(m_exit);
    m_toolbar->addStretch(1);
    main->addLayout(m_toolbar);

    auto *second = new QHBoxLayout;
    QHash<QString, QToolButton *> navButtons;
    m_navigator = createNavigator(this, &navButtons);
    connect(navButtons.value(QStringLiteral("nbInsert")), &QToolButton::clicked, this,
        [this] { insertRow(); });
    connect(navButtons.value(QStringLiteral("nbDelete")), &QToolButton::clicked, this,
        [this] { deleteCurrentRow(); });
    // The move buttons are kept in first, prior, next, last order; configure() connects each by
    // its position in m_moveButtons, so this order must match the switch there.
    for (const char *move : { "nbFirst", "nbPrior", "nbNext", "nbLast" })
        m_moveButtons << navButtons.value(QLatin1String(move));
    second->addWidget(m_navigator);

    m_filterPanel = new QWidget(this);
    auto *filterLayout = new QHBoxLayout(m_filterPanel);
    filterLayout->setContentsMargins(12, 0, 0, 0);
    filterLayout->addWidget(new QLabel(QStringLiteral("过滤："), m_filterPanel));
    m_filter = new QLineEdit(m_filterPanel);
    m_filter->setObjectName(QStringLiteral("Edit1"));
    m_filter->setClearButtonEnabled(true);
    filterLayout->addWidget(m_filter);
    second->addWidget(m_filterPanel);
    second->addStretch(1);
    main->addLayout(second);

    m_body = new QHBoxLayout;
    m_center = new QVBoxLayout;
    // The grid sits alone in m_center so addAboveGrid and addBelowGrid can place widgets around
    // it, and m_center sits in m_body so setSidePanel can put a panel to its left.
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_center->addWidget(m_grid, 1);
    m_body->addLayout(m_center, 1);
    main->addLayout(m_body, 1);

    connect(m_save, &QToolButton::clicked, this, [this] { save(); });
    connect(m_export, &QToolButton::clicked, this, &EditorWindow::exportList);
    connect(m_print, &QToolButton::clicked, this, &EditorWindow::printList);
    connect(m_pinyin, &QToolButton::clicked, this, &EditorWindow::regeneratePinyin);
    connect(m_exit, &QToolButton::clicked, this, &QWidget::close);
    // The filter text goes straight to the grid, which searches the fields configure() gives it.
    connect(m_filter, &QLineEdit::textChanged, m_grid, &DataGrid::setFilterText);
    // Focus changes anywhere in the application reach focusChanged(), which keeps only moves out
    // of this grid; the destructor disconnects this again.
    connect(qApp, &QApplication::focusChanged, this, &EditorWindow::focusChanged);
}

EditorWindow::~EditorWindow()
{
    // Children go after this destructor; their focus and row changes must not reach it.
    disconnect(qApp, nullptr, this, nullptr);
    // Before configure() gives the grid a data set there may be no selection model, so nothing is
    // disconnected then.
    if (m_grid->selectionModel())
        disconnect(m_grid->selectionModel(), nullptr, this, nullptr);
}

// Each call creates a new model and adds new connections to the navigator and selection signals,
// so it runs once, before open().
void EditorWindow::configure(const EditorConfig &config)
{
    m_config = config;
    setObjectName(config.objectName);
    setWindowTitle(config.caption);

    // The model is a child of the window and goes with it.
    m_model = new EditorModel(config.table, this);
    m_model->setHooks(config.hooks);
    m_grid->setDataSet(m_model);
    m_grid->setEditable(true);
    m_grid->setFilterFields(config.filterFields);
    for (auto it = config.titles.cbegin(); it != config.titles.cend(); ++it)
        m_grid->setColumnTitle(it.key(), it.value());
    for (auto it = config.formats.cbegin(); it != config.formats.cend(); ++it)
        m_grid->setColumnFormat(it.key(), it.value());

    // With no filter fields there is nothing to search, so the filter box is hidden; insert and
    // delete stay visible whatever navigatorMoves says.
    m_filterPanel->setVisible(!config.filterFields.isEmpty());
    for (QToolButton *b : std::as_const(m_moveButtons))
        b->setVisible(config.navigatorMoves);
    m_export->setVisible(config.exportButton);
    m_print->setVisible(config.printButton);
    m_pinyin->setVisible(config.pinyinButton);

    // The hidden, read-only and ordered columns are set again for every result the model reads.
    connect(m_model, &EditorModel::rowsReloaded, this, &EditorWindow::applyColumns);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &, const QModelIndex &previous) {
            // Only per-row editors post on a row change, and only when there was a previous row;
            // `previous` is a grid index and is mapped back to its model row first.
            if (m_config.table.saveMode != EditorTable::SaveMode::PerRow || !previous.isValid())
                return;
            const QModelIndex src = m_grid->dataSet()->mapToSource(previous);
            if (src.isValid())
                postRow(src.row());
        });
    // step is the button's position: 0 first, 1 prior, 2 next, 3 last. Example with 5 shown rows
    // and the cursor on row 4: prior gives 3, next gives qMin(4, 5) = 4, last gives 4. The column
    // is kept; with no current index a move starts from row 0, column 0.
    auto nav = [this](int step) {
        // n counts the grid's rows after filtering, so moves stay within the shown rows.
        const int n = m_grid->dataSet()->rowCount();
        if (n == 0)
            return;
        const QModelIndex cur = m_grid->currentIndex();
        int row = cur.isValid() ? cur.row() : 0;
        const int column = cur.isValid() ? cur.column() : 0;
        switch (step) {
        case 0:
            row = 0;
            break;
        case 1:
            row = qMax(0, row - 1);
            break;
        case 2:
            row = qMin(n - 1, row + 1);
            break;
        default:
            row = n - 1;
            break;
        }
        m_grid->setCurrentIndex(m_grid->dataSet()->index(row, column));
    };
    for (int i = 0; i < m_moveButtons.size(); ++i)
        connect(m_moveButtons.at(i), &QToolButton::clicked, this, [nav, i] { nav(i); });
}

void EditorWindow::open()
{
    // Attaching happens once; a later open() only reads the list again.
    if (!MdiChild::isAttached(this))
        MdiChild::attach(this, MdiChild::Mode::Tabbed, QStringLiteral("LT"));
    // Without a query hook nothing is read and the counters still run; with one, a failed load
    // shows the model's error and skips the counters.
    const EditorQuery q = m_config.query ? m_config.query() : EditorQuery();
    if (m_config.query && !m_model->load(q.sql, q.values)) {
        // One message with the cause: the counters would only fail again for the same reason.
        ShowMsg(m_model->lastError(), QStringLiteral("提示"), Prompt::Icon::Warning);
    } else {
        runCounters();
    }
    // Whatever the load did, the window starts with no unsaved changes.
    m_model->setUnsaved(false);
}

// Runs on each rowsReloaded. A hidden field stays hidden even when it is listed in columns; with
// columns empty, fields not hidden keep the visibility the grid gives them. Names compare
// case-insensitively, so "bm" in the config matches a BM field.
void EditorWindow::applyColumns()
{
    for (const QString &f : m_config.readOnlyFields)
        m_model->setFieldReadOnly(f, true);
    QHeaderView *header = m_grid->horizontalHeader();
    const int n = m_model->columnCount();
    for (int c = 0; c < n; ++c) {
        const QString name = m_model->field(c).name;
        bool hidden = false;
        for (const QString &h : m_config.hiddenFields)
            hidden = hidden || h.compare(name, Qt::CaseInsensitive) == 0;
        if (hidden) {
            m_grid->hideField(name);
            continue;
        }
        if (!m_config.columns.isEmpty()) {
            bool listed = false;
            for (const QString &l : m_config.columns)
                listed = listed || l.compare(name, Qt::CaseInsensitive) == 0;
            // A field the list leaves out stays out of the workbook and the printout too.
            if (listed)
                m_grid->setColumnVisible(c, true);
            else
                m_grid->hideField(name);
        }
    }
    // The configured order, by moving the header's sections (the fields keep their places).
    int visual = 0;
    // visual counts the columns placed so far. Example: columns {"MC", "BM"} with BM at logical 0
    // and MC at logical 1: MC moves from visual 1 to 0, then BM, now at visual 1, already sits at
    // visual 1 and stays. Names fieldIndex cannot find take no position.
    for (const QString &f : m_config.columns) {
        const int c = m_model->fieldIndex(f);
        if (c < 0)
            continue;
        const int from = header->visualIndex(c);
        if (from != visual)
            header->moveSection(from, visual);
        ++visual;
    }
}

int EditorWindow::currentRow() const
{
    // The current index belongs to the filtered grid; mapping it to the source gives the model row
    // that model() and postRow use.
    const QModelIndex cur = m_grid->currentIndex();
    if (!cur.isValid())
        return -1;
    return m_grid->dataSet()->mapToSource(cur).row();
}

// Out-of-range rows are ignored. The current column is kept if shown; otherwise the first column
// not hidden is taken, replaced by the column in the leftmost visual position when that one is
// shown. A row the filter hides maps to an invalid index and leaves the cursor where it is.
void EditorWindow::setCurrentRow(int modelRow)
{
    if (modelRow < 0 || modelRow >= m_model->rowCount())
        return;
    int column = m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : -1;
    if (column < 0 || m_grid->isColumnHidden(column)) {
        column = 0;
        while (column < m_model->columnCount() - 1 && m_grid->isColumnHidden(column))
            ++column;
        const int first = m_grid->horizontalHeader()->logicalIndex(0);
        if (first >= 0 && !m_grid->isColumnHidden(first))
            column = first;
    }
    const QModelIndex proxy = m_grid->dataSet()->mapFromSource(m_model->index(modelRow, column));
    if (proxy.isValid()) {
        m_grid->setCurrentIndex(proxy);
        m_grid->scrollTo(proxy);
    }
}

void EditorWindow::setSidePanel(QWidget *panel)
{
    // Index 0 puts the panel left of the grid's column; a second call would put it left of the
    // first.
    m_body->insertWidget(0, panel);
}

void EditorWindow::addAboveGrid(QWidget *widget)
{
    // Each widget goes in at the grid's current place, pushing the grid down, so several calls
    // stack above it in call order.
    m_center->insertWidget(m_center->indexOf(m_grid), widget);
}

void EditorWindow::addBelowGrid(QWidget *widget, int stretch)
{
    m_center->addWidget(widget, stretch);
}

// The focus widget is walked up to the viewport's direct child, the editor the delegate created.
// commitData writes its value into the model, then closeEditor closes it without moving to another
// cell. Focus outside the viewport, or on the viewport itself, does nothing.
void commitOpenCellEditor(QAbstractItemView *view)
{
    // An open cell editor is a child of the view's viewport that has the focus.
    QWidget *editor = QApplication::focusWidget();
    if (!editor || editor == view->viewport() || !view->viewport()->isAncestorOf(editor))
        return;
    while (editor->parentWidget() && editor->parentWidget() != view->viewport())
        editor = editor->parentWidget();
    QAbstractItemDelegate *delegate = view->itemDelegate();
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void EditorWindow::finishCellEdit()
{
    commitOpenCellEditor(m_grid);
}

bool EditorWindow::postRow(int modelRow)
{
    // A clean row counts as posted and the model is not touched.
    if (!m_model->isRowDirty(modelRow))
        return true;
    const EditorSaveResult r = m_model->postRow(modelRow);
    if (!r.ok)
        showSaveFailure(r);
    return r.ok;
}

// A batch editor only gets its cell editor committed here; no current row (-1) counts as success.
bool EditorWindow::postCurrentRow()
{
    finishCellEdit();
    if (m_config.table.saveMode != EditorTable::SaveMode::PerRow)
        return true;
    const int row = currentRow();
    return row < 0 || postRow(row);
}

void EditorWindow::focusChanged(QWidget *old, QWidget *now)
{
    // Leaving the grid posts the row, as leaving the row does.
    if (!old || !m_model || m_config.table.saveMode != EditorTable::SaveMode::PerRow)
        return;
    // Posts only when focus goes from the grid or one of its children to another widget inside
    // this window; focus moving to another window, or to none, posts nothing here. m_model is null
    // until configure() runs, hence the check above.
    const bool fromGrid = old == m_grid || m_grid->isAncestorOf(old);
    const bool toGrid = now && (now == m_grid || m_grid->isAncestorOf(now));
    if (fromGrid && !toGrid && now && isAncestorOf(now)) {
        const int row = currentRow();
        if (row >= 0)
            postRow(row);
    }
}

// The save paths go through here so an open cell editor is committed first; the caller shows any
// failure.
EditorSaveResult EditorWindow::writePending()
{
    finishCellEdit();
    return m_model->save();
}

void EditorWindow::showSaveFailure(const EditorSaveResult &result)
{
    // The configured saveFailureMessage is passed with the result to build the text.
    ShowMsg(EditorMessages::saveFailure(result, m_config.saveFailureMessage),
        QStringLiteral("提示"), Prompt::Icon::Warning);
}

void EditorWindow::runCounters()
{
    if (m_config.counters)
        m_config.counters();
}

// Writes, reports, clears the unsaved flag, runs the counters, then emits, so listeners see the
// state after the save. On failure only the message runs and the flag stays set.
bool EditorWindow::save()
{
    const EditorSaveResult r = writePending();
    if (!r.ok) {
        showSaveFailure(r);
        return false;
    }
    ShowMsg(savedMessage());
    m_model->setUnsaved(false);
    runCounters();
    Q_EMIT savedSuccessfully();
    return true;
}

// A failed post of the current row returns -1 before any row is added; a negative row from
// appendRow() is passed on without moving the cursor.
int EditorWindow::insertRow()
{
    if (!postCurrentRow())
        return -1;
    // A new row must be seen, whatever the filter holds.
    if (!m_filter->text().isEmpty())
        m_filter->clear();
    const int row = m_model->appendRow();
    if (row >= 0) {
        // A new row starts in its first column, whichever column the previous row was in.
        m_grid->setCurrentIndex(QModelIndex());
        setCurrentRow(row);
        m_grid->setFocus();
    }
    return row;
}

// Deletes without asking; the model's error is shown only when it has text, so a refusal with no
// text just returns false.
bool EditorWindow::deleteCurrentRow()
{
    finishCellEdit();
    const int row = currentRow();
    if (row < 0)
        return false;
    if (!m_model->deleteRow(row)) {
        if (!m_model->lastError().isEmpty())
            ShowMsg(m_model->lastError(), QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    return true;
}

// true means the rows may be dropped or replaced. Per-row editors never ask: they post the current
// row, then write any leftovers. A batch editor whose flag policy is Never drops changes. Other
// batch editors ask Yes/No/Cancel: Yes writes, No drops, Cancel stays. savedNow is set only after
// a Yes that saved.
bool EditorWindow::settlePendingChanges(bool *savedNow)
{
    if (savedNow)
        *savedNow = false;
    finishCellEdit();
    if (m_config.table.saveMode == EditorTable::SaveMode::PerRow && !postCurrentRow())
        return false;
    if (!m_model->hasPendingChanges())
        return true;
    if (m_config.table.flagPolicy == EditorTable::FlagPolicy::Never
        && m_config.table.saveMode == EditorTable::SaveMode::Batch)
        return true; // this editor drops unsaved rows without asking
    if (m_config.table.saveMode == EditorTable::SaveMode::PerRow) {
        // Rows left over from a failed post: write them or stay.
        const EditorSaveResult r = writePending();
        if (!r.ok)
            showSaveFailure(r);
        return r.ok;
    }
    switch (
        Ask(closeQuestion(), QStringLiteral("提示"), Prompt::YesNoCancel, Prompt::Answer::Yes)) {
    case Prompt::Answer::Yes: {
        const EditorSaveResult r = writePending();
        if (!r.ok) {
            showSaveFailure(r);
            return false;
        }
        if (savedNow)
            *savedNow = true;
        return true;
    }
    case Prompt::Answer::No:
        return true;
    default:
        return false;
    }
}

// A false from settlePendingChanges leaves the model untouched, so a side selector can put its old
// choice back. A failed load shows the model's error and leaves the counters unrun and the unsaved
// flag as it was.
bool EditorWindow::requery()
{
    bool savedNow = false;
    if (!settlePendingChanges(&savedNow))
        return false;
    if (m_config.query) {
        const EditorQuery q = m_config.query();
        if (!m_model->load(q.sql, q.values)) {
            ShowMsg(m_model->lastError(), QStringLiteral("提示"), Prompt::Icon::Warning);
            return false;
        }
    }
    m_model->setUnsaved(false);
    runCounters();
    if (savedNow)
        Q_EMIT savedSuccessfully();
    return true;
}

bool EditorWindow::refresh()
{
    // Key and column are taken before requery() replaces the rows; the row is then found again by
    // key, since its place may have changed. A key no longer present, or a row with no key, leaves
    // the cursor where the reload put it.
    const int row = currentRow();
    const QVariantList key = row >= 0 ? m_model->keyOf(row) : QVariantList();
    const int column = m_grid->currentIndex().column();
    if (!requery())
        return false;
    const int again = key.isEmpty() ? -1 : m_model->findKey(key);
    if (again >= 0) {
        setCurrentRow(again);
        if (column >= 0) {
            const QModelIndex i = m_grid->dataSet()->mapFromSource(m_model->index(again, column));
            if (i.isValid())
                m_grid->setCurrentIndex(i);
        }
    }
    return true;
}

void EditorWindow::exportList()
{
    // Exports from the grid itself, under the window title.
    ExportToExcel(m_grid, windowTitle(), QStringLiteral("黑体"), 18);
}

void EditorWindow::printList()
{
    // Prints from the grid under the window title; the other arguments are passed as given.
    PrintDataSetTable(windowTitle(), QString(), QString(), m_grid, 9, false, 0, 0, this);
}

// Sets JP from MC for each shown row. A batch editor only changes the model and leaves writing to
// Save. A per-row editor first saves pending changes, gathers the shown rows again and hands them
// to writePinyin. An empty list or a No answer does nothing.
void EditorWindow::regeneratePinyin()
{
    // The rows of the list as shown, from the first to the last: a filtered-out row keeps its
    // initials, typed by hand or not.
    QList<int> rows;
    QAbstractItemModel *shown = m_grid->dataSet();
    for (int r = 0; r < shown->rowCount(); ++r)
        rows << m_grid->dataSet()->mapToSource(shown->index(r, 0)).row();
    const int n = int(rows.size());
    if (n == 0)
        return;
    if (Ask(QStringLiteral("您确定要重新生成简拼吗？"), QStringLiteral("提示"), Prompt::YesNo,
            Prompt::Answer::No)
        == Prompt::Answer::No)
        return;
    finishCellEdit();
    if (m_config.table.saveMode == EditorTable::SaveMode::Batch) {
        // The list takes the initials; the Save button writes them with the other edits.
        runWithProgress(n, [&](const std::function<void(int)> &step) {
            for (int i = 0; i < n; ++i) {
                m_model->setValue(rows.at(i), QStringLiteral("JP"),
                    PinyinAbbrev(m_model->value(rows.at(i), QStringLiteral("MC")).toString()));
                // step receives the number of rows done, out of n.
                step(i + 1);
            }
            return true;
        });
        // rows.first() is the model row of the first shown row.
        setCurrentRow(rows.first());
        return;
    }
    if (m_model->hasPendingChanges()) {
        const EditorSaveResult r = m_model->save();
        if (!r.ok) {
            showSaveFailure(r);
            return;
        }
    }
    QString error;
    // Saving may have dropped unfilled rows: the shown rows are taken again.
    rows.clear();
    for (int r = 0; r < shown->rowCount(); ++r)
        rows << m_grid->dataSet()->mapToSource(shown->index(r, 0)).row();
    // writePinyin fills error when it returns false; it is shown after the progress ends.
    const bool ok = runWithProgress(int(rows.size()), [&](const std::function<void(int)> &step) {
        return m_model->writePinyin(rows, step, &error);
    });
    setCurrentRow(0);
    if (!ok)
        ShowMsg(QStringLiteral("生成简拼失败：") + error, QStringLiteral("提示"),
            Prompt::Icon::Warning);
}

// With the unsaved flag set, Yes writes (a failure keeps the window open), No closes without
// writing, and Cancel or dismissing the prompt stays. Without the flag, a per-row editor still
// writes pending changes without asking. Only when neither path ignores the event does QWidget
// close the window.
void EditorWindow::closeEvent(QCloseEvent *event)
{
    finishCellEdit();
    if (m_model && m_model->isUnsaved()) {
        switch (Ask(
            closeQuestion(), QStringLiteral("提示"), Prompt::YesNoCancel, Prompt::Answer::Yes)) {
        case Prompt::Answer::Yes: {
            // A save that fails keeps the window and the edits, and says why.
            const EditorSaveResult r = writePending();
            if (!r.ok) {
                showSaveFailure(r);
                event->ignore();
                return;
            }
            m_model->setUnsaved(false);
            break;
        }
        case Prompt::Answer::No:
            break;
        default:
            event->ignore();
            return;
        }
    } else if (m_model && m_config.table.saveMode == EditorTable::SaveMode::PerRow
        && m_model->hasPendingChanges()) {
        // A row-by-row editor posts the row still being edited as it closes.
        const EditorSaveResult r = writePending();
        if (!r.ok) {
            showSaveFailure(r);
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}
