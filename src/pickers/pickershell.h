#pragma once

#include <QDialog>
#include <QFlags>

class CategoryTree;
class DataGrid;
class QAbstractItemModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class SqlResultModel;

// The one picker dialog: a modal window with a read-only grid, optionally a category tree, a
// filter box "过滤：" and an exit button "退出[&E]". Double-click and "+" pick the current row,
// Enter too where the picker says so (else Enter moves on to the next control); Esc and the
// exit button close without a choice. Each picker configures it and says what a pick does.
class PickerShell : public QDialog
{
    Q_OBJECT
public:
    enum Option {
        NoOption = 0,
        FilterBox = 0x1,
        ExitButton = 0x2,
        CategoryPanel = 0x4,
        PickOnEnter = 0x8,
    };
    Q_DECLARE_FLAGS(Options, Option)

    PickerShell(const QString &objectName, const QString &caption, Options options,
        QWidget *parent = nullptr);
    ~PickerShell() override;

    DataGrid *grid() const { return m_grid; }
    QLineEdit *filterBox() const { return m_filter; }
    CategoryTree *categoryTree() const { return m_tree; }
    // The picker's own rows, read from the database as the grid scrolls.
    SqlResultModel *rows() const { return m_rows; }
    // Shows a caller's rows instead of the picker's own.
    void bindRows(QAbstractItemModel *model);

    QString filterText() const;
    // Fills the filter box; the list follows at once.
    void setFilterText(const QString &text);

    // The current row as a row of the bound model; -1 when there is none.
    int currentRow() const;
    // Picks the current row, as a double-click does.
    void pick();
    // Shows the own rows afresh with an empty filter, modally, the focus in the filter box.
    int execAfresh();

protected:
    // What a pick of `row` (a row of the bound model, -1 for none) does; true closes the
    // picker with the OK result.
    virtual bool choose(int row) = 0;
    // Reads the list again (filter text or category changed). The own rows only.
    virtual void reload() { }

    QHBoxLayout *buttonRow() const { return m_buttons; }
    QPushButton *addButton(const QString &objectName, const QString &text);
    void setHint(const QString &text);
    // Runs the statement into the own rows with the hourglass; a failure is told the user.
    bool runQuery(const QString &sql, const QVariantList &values);
    void selectFirstRow();

    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);

    Options m_options;
    DataGrid *m_grid = nullptr;
    QLineEdit *m_filter = nullptr;
    CategoryTree *m_tree = nullptr;
    SqlResultModel *m_rows = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QLabel *m_hint = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PickerShell::Options)
