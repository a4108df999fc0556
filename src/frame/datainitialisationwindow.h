#pragma once

#include "maintenance.h"

#include <QWidget>

class QListWidget;

// The initialisation window: empties the business documents, or those and the main master
// data, after the user has confirmed it.
class DataInitialisationWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DataInitialisationWindow(QWidget *parent = nullptr);

    // "初 始 化 业 务 单 据" and "初始化所有数据（包括业务单据和基础资料）".
    void clearBusinessDocuments();
    void clearAllData();
    const Maintenance::RunReport &lastReport() const { return m_report; }

private:
    void run(Maintenance::InitMode mode, QListWidget *list, const QString &doneText);

    QListWidget *m_list1 = nullptr;
    QListWidget *m_list2 = nullptr;
    Maintenance::RunReport m_report;
};
