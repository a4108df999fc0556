#pragma once

#include <QMainWindow>
#include <QPixmap>

class QLabel;
class QMdiArea;
class QTabBar;
class QTimer;
class QWidget;

// The main window: an MDI frame with the tab bar of open windows, the background picture,
// the operator and clock panels.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // When the window's contents (tab bar, child area, status panels), the menus, the quick
    // buttons and their windows' registry are made: at once, or, for the program's own start,
    // while the login window waits for its user (the window shows sooner; all is there before
    // the login can be answered, and is made at once when asked for earlier).
    enum class Menus { Now, WhileLoginWaits };
    explicit MainWindow(QWidget *parent = nullptr, Menus menus = Menus::Now);
    ~MainWindow() override;

    QMdiArea *mdiArea();
    QTabBar *Pc();
    QLabel *Label1() const { return m_label1; }
    // Puts the company's (or shop's) name into Label1 and tells the pages that show it.
    void showCompanyName(const QString &name);
    // The company picture behind the child windows, kept across resizes; a null picture clears it.
    void setBackgroundPicture(const QPixmap &picture);

    // The start of the run: title, the modal login, the company's picture and name, the price
    // display. False when the login was cancelled: the program then ends.
    bool initialise();
    // The user's rights are applied on show (applyMenuRights); then the birthday reminder may open.
    void showStartupReminders();
    // The clock panel: date and time in the short format and the weekday.
    void updateClock();
    // The close question and the backups; true when the window may close. Leaving closes the
    // open windows first; one that refuses (its own save question) keeps the program open.
    bool FormCloseQuery();

    // The area in which child windows are placed (PlaceForm).
    int ChildAreaWidth = 0;
    int ChildAreaHeight = 0;

Q_SIGNALS:
    void companyNameShown(const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContents();
    void loadCompany();
    void updateChildArea();
    bool closeChildWindows();

    QMdiArea *m_mdi = nullptr;
    QTabBar *m_pc = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_operatorPanel = nullptr;
    QLabel *m_clockPanel = nullptr;
    QTimer *m_timer1 = nullptr;
    QTimer *m_timer2 = nullptr;
    QPixmap m_background;
    bool m_closing = false;
};

extern MainWindow *form1;
