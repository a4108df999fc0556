#pragma once

#include "reportengine.h"

#include <QDialog>

class QPushButton;
class QStandardItemModel;
class QTableView;
class PrintFormatGrid;

// The print-format window: the gg_dj row (or rows) of the caller's print key, with the
// template file chosen by the ellipsis button of "位置", save, the designer and close.
class PrintFormatWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PrintFormatWindow(QWidget *parent = nullptr);

    // The key whose row the window shows next (empty: every row). The key is a bound value,
    // never part of the statement.
    void setKey(const QString &key);
    QString key() const { return m_key; }
    // Data the designer's preview uses (the calling window's current bill or list).
    void setPreviewData(const report::ReportData &data) { m_previewData = data; }

    bool isModified() const { return m_modified; }
    QTableView *grid() const;
    QStandardItemModel *model() const { return m_model; }

    // Column of the rows in the model.
    enum Column { ColMC = 0, ColDZ = 1, ColDM = 2 };

public Q_SLOTS:
    void openQuery();
    void chooseFile(int row);                  // the ellipsis button of "位置"
    bool save(bool showMessages = true);       // "保存"
    // "设计": the designer on the current row's file. A row without a file asks for a name and
    // starts from the key's default; an older program's file is offered a fresh start.
    void design();
    // "恢复默认": the current row gets the key's built-in template again (the file it replaces
    // is kept as .bak) and is saved.
    void restoreDefault();

    // Every way of closing (退出, the window's close box, Esc) comes here: unsaved edits ask
    // first, and the edits go with the window.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_key;
    bool m_modified = false;
    bool m_loading = false;
    report::ReportData m_previewData;
    PrintFormatGrid *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
};

// The one print-format window of the run, created when first asked for.
PrintFormatWindow *printFormatWindow();
// The design buttons of every printable window: the window on `key`, modal.
void ShowPrintFormatWindow(const QString &key, const report::ReportData &previewData = {},
                           QWidget *parent = nullptr);
