#pragma once

#include <QApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// A modal dialog opened while a test clicks through the windows would wait for a person for
// ever: while a watcher lives it notes each one (class, name, caption) and closes it, so the
// test can say which window opened it and go on.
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
        if (!modal)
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
