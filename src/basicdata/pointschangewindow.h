#pragma once

#include "fieldexit.h"
#include "pointschange.h"

#include <QWidget>

class QDateEdit;
class QLineEdit;

// "积分修改": sets one member's total, redeemed and remaining points by hand and records the
// change in JF_XG under a "JFXG" bill number. Stays on top, one at a time, freed on close.
// The number taken at opening counts as used when the window closes, saved or not.
class PointsChangeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PointsChangeWindow(const QString &memberCode, QWidget *parent = nullptr);
    ~PointsChangeWindow() override;

    QString memberCode() const { return m_memberCode; }
    QString billNumber() const { return m_number; }

    // "确 定": checks the new values and saves; closes on success.
    bool saveChange();
    // "清空积分".
    void clearPoints();

Q_SIGNALS:
    // The change is committed: the member list shows the new points.
    void pointsChanged(const QString &memberCode);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void start();
    PointsChange::Fields fields() const;
    void setFields(const PointsChange::Fields &f);

    QString m_memberCode;
    QString m_number;
    bool m_numberTaken = false;
    bool m_started = false;
    PointsChange::MemberPoints m_before;
    bool m_loaded = false;

    QLineEdit *m_id = nullptr; // Edit_ID (hidden)
    QDateEdit *m_date = nullptr; // RQ
    QLineEdit *m_memberCodeEdit = nullptr; // KHBM
    QLineEdit *m_memberName = nullptr; // KHMC
    QLineEdit *m_total = nullptr; // ZJF
    QLineEdit *m_redeemed = nullptr; // DXJF
    QLineEdit *m_remaining = nullptr; // SYJF
    QLineEdit *m_newTotal = nullptr; // X_ZJF
    QLineEdit *m_newRedeemed = nullptr; // X_DXJF
    QLineEdit *m_newRemaining = nullptr; // X_SYJF
    FieldExitWatcher m_exits;
};
