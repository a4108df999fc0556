/*
 * Lets the thread wait on list reads while its windows keep painting. The first QueryWait made on
 * a thread becomes the thread's scope in t_scope; scopes made inside it pass cancelled() and
 * cancel() on to it, and only that first scope clears t_scope and deletes its progress window when
 * it goes. The static wait() sends each unfinished read to that scope. Its waitFor() runs an event
 * loop until the read is done, and shows the modal progress window once progressAfterMs has passed
 * on the scope's own clock.
 */
#include "querywait.h"

#include "listreader.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The progress window shows once the statements have taken this long.
constexpr qint64 progressAfterMs = 330;

// The outermost scope of this thread; while it is null, wait() blocks on the read.
thread_local QueryWait *t_scope = nullptr;

} // namespace

QueryWait::QueryWait(QWidget *owner)
    : m_outer(t_scope)
    , m_owner(owner)
{
    m_clock.start();
    if (!m_outer)
        t_scope = this;
}

QueryWait::~QueryWait()
{
    if (m_outer)
        return;
    t_scope = nullptr;
    delete m_progress;
}

bool QueryWait::cancelled() const
{
    // A nested scope holds no state of its own for cancelling; the outermost one answers.
    return m_outer ? m_outer->cancelled() : m_cancelled;
}

void QueryWait::cancel()
{
    if (m_outer) {
        m_outer->cancel();
        return;
    }
    m_cancelled = true;
    if (m_waitingFor)
        ListReader::instance().cancel(m_waitingFor);
}

void QueryWait::wait(const std::shared_ptr<ListRead> &read)
{
    if (t_scope && !read->isDone())
        t_scope->waitFor(read);
    else
        read->wait();
}

void QueryWait::waitFor(const std::shared_ptr<ListRead> &read)
{
    // A scope cancelled once stays cancelled, so each later read of it is cancelled before it is
    // waited for.
    if (m_cancelled) {
        // Cancelled before: what the scope still asks for fails at once.
        ListReader::instance().cancel(read);
        read->wait();
        return;
    }
    if (m_waiting) {
        // Asked from inside the wait (a timer's work): that one blocks.
        read->wait();
        return;
    }
    m_waiting = true;
    m_waitingFor = read;
    QEventLoop loop;
    // This quit is what ends the loop once the progress window shows, since the loop then runs
    // with no timer.
    read->whenDone(&loop, [&loop] { loop.quit(); });
    while (!read->isDone()) {
        if (!m_progress && m_clock.elapsed() >= progressAfterMs)
            showProgress();
        if (m_progress) {
            // The modal progress window holds the input of every other window now.
            loop.exec();
            continue;
        }
        // Wakes the loop when the progress window is due. At 100 ms on the clock the timer is set
        // for 230 ms, and user input stays queued until then.
        QTimer::singleShot(progressAfterMs - m_clock.elapsed(), &loop, [&loop] { loop.quit(); });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    m_waitingFor.reset();
    m_waiting = false;
}

void QueryWait::showProgress()
{
    auto *dialog = new QDialog(m_owner ? m_owner.data() : QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("QueryProgress"));
    dialog->setWindowTitle(QStringLiteral("工作进度"));
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("正在查询，请稍候……"), dialog));
    auto *bar = new QProgressBar(dialog);
    // A range of 0 to 0 makes the bar a busy indicator with no position.
    bar->setRange(0, 0);
    layout->addWidget(bar);
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("CancelQuery"));
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [this] { this->cancel(); });
    // Escape closes the window: that cancels too.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] { this->cancel(); });
    m_progress = dialog;
    dialog->show();
}
