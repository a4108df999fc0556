#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
namespace SettingsRules {
class SqlToolRows;
}

// The SQL tool: runs typed statements and expressions on the main connection and lays the
// results out as text. Lives for the whole run, stays on top, hides when closed.
class SqlToolWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SqlToolWindow(QWidget *parent = nullptr);
    ~SqlToolWindow() override;

    // The run's tool, created on first use (owned by the main window when there is one).
    static SqlToolWindow *instance();
    static SqlToolWindow *showTool();

    QPlainTextEdit *Memo1() const { return m_memo1; }
    QPlainTextEdit *Memo2() const { return m_memo2; }
    QString fileName() const { return m_fileName; }

    // "执 行" (and Enter): runs the statement box.
    void execute();
    // "打 开", "保 存", "删 除".
    void openScript();
    void saveScript();
    void clearScript();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The next rows of a long result, when the result box is scrolled near its end.
    void showMoreRows();

    QPlainTextEdit *m_memo1 = nullptr;
    // The rows of the last query not laid out yet.
    std::unique_ptr<SettingsRules::SqlToolRows> m_rest;
    QPlainTextEdit *m_memo2 = nullptr;
    QString m_fileName;
};

extern SqlToolWindow *SQL_YJ;
