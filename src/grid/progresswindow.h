#pragma once

#include <QDialog>

class QProgressBar;

// "工作进度": the progress window of long loops. Callers show it, set the range, then the
// position once per step; reaching the maximum closes it.
class ProgressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget *parent = nullptr);

    QProgressBar *progressBar() const { return m_bar; }
    void setProgressMin(int value);
    void setProgressMax(int value);
    void setProgressPosition(int value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QProgressBar *m_bar;
};

// The run's progress window, made at start-up by the main window (or on first use).
extern ProgressWindow *sharedProgressWindow;
ProgressWindow *progressWindow();

void SetProgressMin(int value);
void SetProgressMax(int value);
void SetProgressPosition(int value);
