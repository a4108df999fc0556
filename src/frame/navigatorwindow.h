#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTextBrowser;
class QUrl;

// The navigation window ("导航窗"): a local start page whose links open the program's windows
// by clicking their menu items, so the menu rights apply to the links too. An MDI child
// without a tab that stays visible when the tab "主窗口" is chosen.
class NavigatorWindow : public QWidget
{
    Q_OBJECT
public:
    explicit NavigatorWindow(QWidget *parent = nullptr);
    ~NavigatorWindow() override;

    QTextBrowser *browser() const { return m_browser; }

    // What a link does before the browser would follow it. A target containing "Form" ends in
    // a four-digit code: the code's menu item is clicked (a disabled item does nothing), 9998
    // closes the window. "ShowMenu" does nothing. Returns true when the link was handled and
    // the page stays; false when the browser should follow it.
    bool WebBrowser1BeforeNavigate2(const QString &target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followLink(const QUrl &url);
    void updateSidewaysScrollBar();

    QLabel *m_label1 = nullptr;
    QTextBrowser *m_browser = nullptr;
};

// Copies the start page shipped with the program into WYDHCK/ of the program folder, file by
// file where one is missing. False with the reason when a file cannot be written.
bool installNavigatorPage(QString *error = nullptr);
// The start page's path in the program folder.
QString navigatorPagePath();
