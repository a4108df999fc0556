#pragma once

#include "maintenance.h"

#include <QWidget>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The data-set upgrade window: runs the upgrade script line by line against the open database
// and ticks each line by its result. Ctrl+F12 shows the script and the check list.
class DatabaseUpgradeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DatabaseUpgradeWindow(QWidget *parent = nullptr);

    // "开 始": runs what the script box holds; the report of the last run.
    void upgrade();
    const Maintenance::RunReport &lastReport() const { return m_report; }

    // Ctrl+F12: shows the lower panel with the script box and the check list.
    void showScriptPanel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_memo1 = nullptr;
    QListWidget *m_checkList = nullptr;
    QWidget *m_panel = nullptr;
    Maintenance::RunReport m_report;
};
