#pragma once

#include "editormodel.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <functional>

class DataGrid;
class QAbstractItemView;
class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// The navigator of the list windows ("DBNavigator1"): first, prior, next, last, insert and
// delete ("nbFirst" .. "nbDelete", in `buttons` by object name); the caller connects them.
QWidget *createNavigator(QWidget *parent, QHash<QString, QToolButton *> *buttons);

// Lands the value of a cell editor of `view` that is still open (before a save or a move).
void commitOpenCellEditor(QAbstractItemView *view);

// The statement an editor's list is read with, values bound.
struct EditorQuery
{
    QString sql;
    QVariantList values;
};

// How one list editor looks and behaves. Everything a code table needs is data here; an
// editor with more (goods, members, packages) adds widgets and hooks in its own class.
struct EditorConfig
{
    QString objectName; // "TBM_GHS"
    QString caption; // "供货商信息"
    EditorTable table;
    EditorHooks hooks;

    // Read at open and at every re-query (side selector, refresh): the statement of the
    // current selection. Required.
    std::function<EditorQuery()> query;

    // Grid columns in their order; fields of the query not listed are hidden. Empty: all.
    QStringList columns;
    // Column titles by field; "积分区间|最低积分" is a title of two levels.
    QHash<QString, QString> titles;
    // Fields never shown nor exported (MM).
    QStringList hiddenFields;
    // Fields shown read-only besides the protected columns.
    QStringList readOnlyFields;
    // Display formats by field ("#0.000").
    QHash<QString, QString> formats;
    // Fields whose typed number may not be negative (prices, discount rates), named in the
    // refusal by their title (the lower level of a title of two). Call after `titles` is set.
    void pricesNotNegative(const QStringList &fields)
    {
        for (const QString &f : fields)
            table.notNegative.insert(f.toUpper(), titles.value(f, f).section(QLatin1Char('|'), -1));
    }

    // Fields the filter box searches; empty: no filter box.
    QStringList filterFields;
    // Navigator: insert and delete always; first, prior, next and last when true.
    bool navigatorMoves = true;
    bool exportButton = false; // "导出[&O]", right "21"
    bool printButton = false; // "打印[&P]", the table printer
    bool pinyinButton = false; // "简拼[&J]": JP := PinyinAbbrev(MC) for every row

    // A line above the cause of a failed Save; empty: the cause alone. A duplicate code always
    // gets its own message.
    QString saveFailureMessage;
    // After open and after each successful save (and re-query): update counters.
    std::function<void()> counters;
};

// The one list editor window of the master data: a toolbar (Save, the editor's extras,
// Export, Print, Pinyin, Exit), the navigator, the filter box, an optional side selector, the
// grid over an EditorModel, and room below the grid.
//
// A code table is a configuration:
//   auto *w = new EditorWindow;
//   EditorConfig c;
//   c.objectName = "TBM_GHS"; c.caption = "供货商信息";
//   c.table.table = "BM_GHS"; c.table.protectedColumns = {"LJJE", "ZHQK"};
//   c.query = [] { return EditorQuery{"select * from bm_ghs order by bm asc", {}}; };
//   c.filterFields = {"BM", "MC"};
//   w->configure(c);
//   w->open();                 // MDI child at the top left, reads the list, counters
//
// A bigger editor derives from EditorWindow, builds its EditorConfig in its constructor
// (lambdas may capture `this`), adds its widgets, then calls configure() and open():
//   - own buttons: extrasLayout()->addWidget(button) (toolbar, after Save);
//   - a category tree or warehouse combo: setSidePanel(widget) (left) or
//     addAboveGrid(widget); when its choice changes, call requery(): it asks the save question
//     when batch changes are pending (false: the user cancelled, put the choice back), then
//     reads config().query() again. The query hook reads the selector's current choice;
//   - panels below the list: addBelowGrid(widget);
//   - counters: config.counters, run after open, save and re-query;
//   - other windows call refresh() to re-read and return to the same row.
// Rows are reached through model() (model rows, not grid rows); currentRow() and
// setCurrentRow() speak of model rows too.
class EditorWindow : public QWidget
{
    Q_OBJECT
public:
    explicit EditorWindow(QWidget *parent = nullptr);
    ~EditorWindow() override;

    // Applies the configuration: caption, model, columns, buttons. Call once.
    void configure(const EditorConfig &config);
    const EditorConfig &config() const { return m_config; }
    // Becomes a tabbed MDI child at the top left, reads the list, runs the counters and
    // clears the unsaved flag.
    void open();

    EditorModel *model() const { return m_model; }
    DataGrid *grid() const { return m_grid; }
    QLineEdit *filterBox() const { return m_filter; }
    QHBoxLayout *extrasLayout() const { return m_extras; }
    void setSidePanel(QWidget *panel);
    void addAboveGrid(QWidget *widget);
    void addBelowGrid(QWidget *widget, int stretch = 0);

    // Model row of the grid's current row, -1 when none.
    int currentRow() const;
    void setCurrentRow(int modelRow);

    bool isUnsaved() const { return m_model->isUnsaved(); }

    // The texts every editor shares.
    static QString closeQuestion() { return QStringLiteral("当前还没有保存，是否现在保存？"); }
    static QString savedMessage() { return QStringLiteral("保存成功！"); }

public Q_SLOTS:
    // The Save button: writes every pending change, "保存成功！", clears the flag, runs the
    // counters; on failure the changes stay and the message names the cause (a duplicate code,
    // a locked or read-only database, a full disk, a lost server).
    bool save();
    // Navigator insert: appends at the end and moves there. -1 when vetoed.
    int insertRow();
    // Navigator delete of the current row, without a confirmation question.
    bool deleteCurrentRow();
    // Reads the list again with the query hook. Pending batch changes of an editor with the
    // close question are asked about first; per-row editors post the current row first; a
    // batch editor without the flag (package contents) drops them without asking.
    // false when the user cancelled or saving failed (the rows stay).
    bool requery();
    // requery() and back to the row of the same key.
    bool refresh();
    void exportList();
    void printList();
    void regeneratePinyin();

Q_SIGNALS:
    void savedSuccessfully();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Writes the row being edited in a row-by-row editor (an open cell editor first); false
    // after telling why it could not be written.
    bool postCurrentRow();

private:
    // Writes what is pending without messages; the result says why it failed.
    EditorSaveResult writePending();
    void showSaveFailure(const EditorSaveResult &result);
    // The pending-changes question before changes are dropped (close, re-query). true: go on.
    bool settlePendingChanges(bool *savedNow = nullptr);
    bool postRow(int modelRow);
    // Lands the value of a cell editor that is still open.
    void finishCellEdit();
    void applyColumns();
    void runCounters();
    void focusChanged(QWidget *old, QWidget *now);

    EditorConfig m_config;
    EditorModel *m_model = nullptr;
    DataGrid *m_grid = nullptr;
    QLineEdit *m_filter = nullptr;
    QWidget *m_filterPanel = nullptr;
    QHBoxLayout *m_toolbar = nullptr;
    QHBoxLayout *m_extras = nullptr;
    QHBoxLayout *m_body = nullptr;
    QVBoxLayout *m_center = nullptr;
    QWidget *m_navigator = nullptr;
    QToolButton *m_save = nullptr;
    QToolButton *m_export = nullptr;
    QToolButton *m_print = nullptr;
    QToolButton *m_pinyin = nullptr;
    QToolButton *m_exit = nullptr;
    QList<QToolButton *> m_moveButtons;
};
