#pragma once

#include <QWidget>

class QLineEdit;
class QProgressBar;
class QRadioButton;
class QStandardItemModel;
class QTableView;

// The import and export window: copies the tables ticked (XZ "T") in the list of GG_XTB to or
// from files in one folder, as ".dat" (the program's own format) or ".xlsx".
class TableExchangeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TableExchangeWindow(QWidget *parent = nullptr);

    // "开始": export or import of the ticked tables, as the radio groups say.
    void runExchange();
    // The folder icon: the folder dialog puts its choice into the field.
    void chooseFolder();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loadTableList();
    void onFlagChanged(int row);

    QLineEdit *m_folder = nullptr; // LabeledEdit1
    QRadioButton *m_importAdd = nullptr;
    QRadioButton *m_importReplace = nullptr;
    QRadioButton *m_export = nullptr;
    QRadioButton *m_excel = nullptr;
    QRadioButton *m_dat = nullptr;
    QTableView *m_grid = nullptr; // DBGrid1
    QStandardItemModel *m_model = nullptr;
    QProgressBar *m_progress = nullptr; // ProgressBar1
    bool m_loading = false;
};
