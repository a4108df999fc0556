#pragma once

#include <QHash>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QMdiSubWindow;

// 利润、现金查询: the money side of the bills of a date range, per kind of bill and in four
// totals. Profit figures only with right "10".
class ProfitCashWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ProfitCashWindow(QWidget *parent = nullptr);

    // "汇总": false when the database failed (already told; the edits keep their figures).
    bool summarize();
    QString figure(const QString &edit) const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDetail(bool shown);
    // Gives the window `size`, or what its controls need where that is more, as its own size;
    // a maximised one stays as it is.
    void fitWindow(const QSize &size);
    // Keeps the size the user gave the window, grown where its controls need more.
    void growToContents();
    // Whether the user resized the window since it last took its own size.
    bool sizedByUser() const;
    QLineEdit *edit(const char *name);

    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QCheckBox *m_detail = nullptr;
    QGroupBox *m_expenses = nullptr;
    QGroupBox *m_income = nullptr;
    QHash<QString, QLineEdit *> m_edits;
    QSize m_size; // its own size: 575 wide, taller with the detail
    bool m_userSized = false; // the user resized the frame since the window took its size
    bool m_sizing = false; // the window sizes its frame itself
    bool m_shown = false;
    QPointer<QMdiSubWindow> m_frame; // the frame whose state changes are followed
};
