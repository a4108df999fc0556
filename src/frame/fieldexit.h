#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

// Runs a field's check when the field loses the focus to another control of its window, as the
// user leaves it; a message box or another window taking the focus does not count. A check
// that is running (its message on screen) is not started again by another field.
//
// Keep it as a member of the window: it stops watching when the window's destructor ends, so
// the fields losing the focus while the window goes away run no checks.
class FieldExitWatcher : public QObject
{
public:
    void watch(QWidget *field, std::function<void()> onExit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QObject *, std::function<void()>> m_checks;
    bool m_running = false;
};

// The check of a whole-number field on leaving it: a text that is no whole number shows
// `message` and resets the field to "1"; a whole number outside low..high does the same and
// puts the focus back into the field. True when the text is accepted.
bool checkWholeNumberField(QLineEdit *field, int low, int high, const QString &message);
