#pragma once

#include <QDialog>
#include <QList>

class DataGrid;
class QPushButton;
class QTableView;
class LayoutRowsModel;

// The column layout dialog ("表栏"): one row per grid column with its title, width and
// whether it is shown. Changes stay in the dialog until "保存"; closing applies the rows
// shown to the grid, saved or not.
class ColumnLayoutDialog : public QDialog
{
    Q_OBJECT
public:
    ColumnLayoutDialog(DataGrid *grid, const QString &key, const QString &extraProtected,
        QWidget *parent = nullptr);
    ~ColumnLayoutDialog() override;

    struct Row
    {
        int xh = 0;
        QString title;
        QVariant width;
        QString shown; // "T" or "F"
    };
    QList<Row> rows() const;
    // Ticks or clears 显示 of a row as the check box would (protected columns ignore it).
    bool setShown(int row, bool shown);
    // "保存", "清空"
    bool save();
    void clearRows();

    void done(int result) override;

private:
    bool applyToGrid();

    DataGrid *m_grid;
    QString m_key;
    QString m_extra;
    LayoutRowsModel *m_model;
    QTableView *m_view;
};
