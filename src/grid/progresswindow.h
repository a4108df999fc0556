#pragma once

#include <QDialog>

#include <functional>

class QProgressBar;

// "工作进度": the progress window of long loops. Callers show it, set the range, then the
// position once per step; reaching the maximum closes it. A step paints the bar and nothing
// else: no event of the program runs from inside the loop.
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

// Runs `work` under the wait cursor with the progress window over `count` steps; `work` tells
// the function it is given each step's number from 1. The bar moves in hundredths: repainting
// it for each of many thousand rows costs more than the work. The window closes when `work`
// fails (returns false); reaching the last step closes it otherwise.
bool runWithProgress(int count, const std::function<bool(const std::function<void(int)> &)> &work);
