#include "progresswindow.h"

#include <QApplication>
#include <QProgressBar>
#include <QVBoxLayout>

ProgressWindow *sharedProgressWindow = nullptr;

ProgressWindow::ProgressWindow(QWidget *parent)
    : QDialog(parent)
    , m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("formspzx"));
    setWindowTitle(QStringLiteral("工作进度"));
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    setFixedSize(360, 70);
    if (!sharedProgressWindow)
        sharedProgressWindow = this;
    connect(this, &QObject::destroyed, [this] {
        if (sharedProgressWindow == this)
            sharedProgressWindow = nullptr;
    });
}

void ProgressWindow::showEvent(QShowEvent *event)
{
    // Centred on the main window.
    QWidget *main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    if (main && main != this)
        move(main->geometry().center() - rect().center());
    QDialog::showEvent(event);
}

void ProgressWindow::setProgressMin(int value)
{
    m_bar->setMinimum(value);
}

void ProgressWindow::setProgressMax(int value)
{
    m_bar->setMaximum(value);
}

void ProgressWindow::setProgressPosition(int value)
{
    m_bar->setValue(qBound(m_bar->minimum(), value, m_bar->maximum()));
    // The last step closes the window, also for an empty range (0 of 0).
    if (value == m_bar->maximum()) {
        close();
        return;
    }
    // A step comes from inside the work, often from inside its transaction: only the bar is
    // painted, and no event of the program (a timer, a posted call) may run from here.
    if (m_bar->isVisible())
        m_bar->repaint();
}

ProgressWindow *progressWindow()
{
    if (!sharedProgressWindow) {
        QWidget *main = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->inherits("QMainWindow")) {
                main = w;
                break;
            }
        }
        new ProgressWindow(main);
    }
    return sharedProgressWindow;
}

void SetProgressMin(int value)
{
    progressWindow()->setProgressMin(value);
}

void SetProgressMax(int value)
{
    progressWindow()->setProgressMax(value);
}

void SetProgressPosition(int value)
{
    progressWindow()->setProgressPosition(value);
}

bool runWithProgress(int count, const std::function<bool(const std::function<void(int)> &)> &work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progressWindow()->show();
    // Shown before the work begins: its steps only paint the bar.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SetProgressMin(1);
    SetProgressMax(count);
    int shown = 0;
    const bool ok = work([&](int done) {
        const int step = count > 0 ? int(qint64(done) * 100 / count) : 100;
        if (step != shown || done >= count) {
            shown = step;
            SetProgressPosition(done);
        }
    });
    if (!ok && sharedProgressWindow)
        sharedProgressWindow->close();
    QApplication::restoreOverrideCursor();
    return ok;
}
