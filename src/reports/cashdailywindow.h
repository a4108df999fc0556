#pragma once

#include <QHash>
#include <QWidget>

class QDateEdit;
class QLineEdit;

// 现金日报表: the cash each kind of bill moved over a range and the period's cash income,
// printed through its one fixed template.
class CashDailyWindow : public QWidget
{
    Q_OBJECT
public:
    explicit CashDailyWindow(QWidget *parent = nullptr);

    // "汇总": false when the database failed (already told).
    bool summarize();
    // "打印": through the fixed template; false when it failed (already told).
    bool print();
    void design();
    QString figure(const QString &edit) const;
    // What the template gets for a variable.
    QVariant variable(const QString &name) const;

private:
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QHash<QString, QLineEdit *> m_edits;
};
