#pragma once

#include <QMainWindow>

class QLabel;
class QMdiArea;
class QTabBar;
class QTimer;
class QWidget;

// The main window: an MDI frame with the tab bar of open windows, the background picture,
// the operator and clock panels.
class Tform1 : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tform1(QWidget *parent = nullptr);
    ~Tform1() override;

    QMdiArea *mdiArea() const { return m_mdi; }
    QTabBar *Pc() const { return m_pc; }
    QLabel *Label1() const { return m_label1; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QMdiArea *m_mdi = nullptr;
    QTabBar *m_pc = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_operatorPanel = nullptr;
    QLabel *m_clockPanel = nullptr;
    QTimer *m_timer1 = nullptr;
    QTimer *m_timer2 = nullptr;
};

extern Tform1 *form1;
