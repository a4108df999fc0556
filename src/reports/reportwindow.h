#pragma once

#include "reportdeclaration.h"
#include "reportquery.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class DataGrid;
class DataSetModel;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class QHBoxLayout;
class QueryWait;
class ResultTable;
class SqlResultModel;

// The frame of every report and list window: tool bar ("汇总", "导出", "设计", "打印",
// "退出"), date range, audit, debt and warehouse choices, a window's own controls, the filter
// box and the grid with its count and sum footers. It is configured by a declaration; a
// window of its own adds only what no declaration says.
class ReportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ReportWindow(const reports::Declaration &declaration, QWidget *parent = nullptr);
    ~ReportWindow() override;

    const reports::Declaration &declaration() const { return m_decl; }

    // A date picker as report windows show them, set to today.
    static QDateEdit *newDateEdit(const char *objectName, QWidget *parent);
    // Shows the rows of a statement of the window's own; false when it failed (told; the
    // list keeps the rows it had).
    bool showStatement(const QString &sql, const QVariantList &values);
    DataGrid *grid() const { return m_grid; }
    // The rows shown now: the query's result, or its copy after the figures were changed.
    DataSetModel *rows() const;
    SqlResultModel *queryModel() const { return m_query; }

    QToolButton *button(const QString &objectName) const;
    QWidget *extraControl(const QString &objectName) const;
    QString extraValue(const QString &objectName) const;
    // The row of the date controls, where a window adds a button of its own.
    QHBoxLayout *dateRow() const { return m_dateRow; }

    // The choices as the controls hold them (the warehouse fixed without right "16").
    reports::Choices choices() const;

    // "汇总": runs the query; false when it failed or was cancelled (already told). A query
    // that failed before its rows came leaves the list as it was.
    bool runQuery();
    void exportRows();
    // Prints through the key's template, else as a plain table; false when it failed.
    bool printRows();
    void design();
    // Opens the bill of the current row through its menu item.
    void drillDown();

    // A mark that the shown figures are not the stored ones; it follows the caption, the
    // count footer, the printed and the exported title. Empty removes it.
    void setFigureMark(const QString &mark);
    QString figureMark() const { return m_mark; }
    // Caption with the mark, as print and export take it.
    QString titleText() const;
    // The query's rows copied into memory, for a window that changes shown figures (the
    // stored bills stay as they are). Returns the copy, also when made before.
    ResultTable *rowsInMemory();

    // Text of the count footer ("合计:(12条)").
    QString countText() const;

    // Shown figures are multiplied for those fields from `fromRow` (a grid row) on.
    void scaleFigures(const QStringList &fields, int fromRow, const QString &factor);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void loadWarehouses();
    void showWarehouseName();
    void applyFields();
    void applyFilterFields();
    void setCount();
    // The list was read again from its first row (its rows shown had changed meanwhile): said
    // in the window, the count follows once it is in.
    void followRowsReadAgain();
    void showRecount();
    QToolButton *addButton(const char *name, const QString &text);

    reports::Declaration m_decl;
    SqlResultModel *m_query = nullptr;
    ResultTable *m_memory = nullptr;
    DataGrid *m_grid = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_audit = nullptr;
    QComboBox *m_debt = nullptr;
    QComboBox *m_warehouse = nullptr;
    QLineEdit *m_warehouseName = nullptr;
    QLineEdit *m_filter = nullptr;
    QLabel *m_notice = nullptr;
    QHBoxLayout *m_dateRow = nullptr;
    QHash<QString, QToolButton *> m_buttons;
    QHash<QString, QWidget *> m_extras;
    QString m_mark;
    qint64 m_count = -1;
    bool m_failed = false;
    // The count of rows read again is not in yet.
    bool m_recounting = false;
    // The query under way (runQuery()).
    QueryWait *m_wait = nullptr;
    bool m_queryAgain = false;
    bool m_closeAfterQuery = false;
};
