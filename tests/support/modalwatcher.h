#pragma once

#include <QApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// A modal dialog opened while a test clicks through the windows would wait for a person for
// ever: while a watcher lives it notes each one (class, name, caption) and closes it, so the
// test can say which window opened it and go on. The progress window is left to close itself.
class ModalWatcher : public QObject
{
public:
    QStringList seen;

    ModalWatcher()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { closeModal(); });
        m_timer.start();
    }

private:
    void closeModal()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // The progress window is modal while work runs (the backups on leaving) and closes
        // itself when the work ends: it waits for no one. A window-modal window (the checkout
        // above its bill) holds only its own parent; the test drives it itself.
        if (!modal || modal->inherits("ProgressWindow")
            || modal->windowModality() == Qt::WindowModal)
            return;
        seen << QStringLiteral("%1 \"%2\" (%3)")
                    .arg(QString::fromLatin1(modal->metaObject()->className()), modal->objectName(),
                        modal->windowTitle());
        modal->close();
        if (modal->isVisible())
            modal->hide();
    }
    QTimer m_timer;
};
