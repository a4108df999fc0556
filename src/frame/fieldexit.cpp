/*
 * Runs a per-field check when a watched field loses the focus, and supplies the whole-number check
 * such a field can run. watch keys the check by widget and installs this object as the widget's
 * event filter. eventFilter runs that check on FocusOut unless m_running shows another check is
 * already under way.
 */
#include "fieldexit.h"

#include "prompt.h"
#include "settings_rules.h"

#include <QFocusEvent>
#include <QLineEdit>

void FieldExitWatcher::watch(QWidget *field, std::function<void()> onExit)
{
    // Watching a field again replaces its earlier check, since QHash::insert overwrites the key.
    m_checks.insert(field, std::move(onExit));
    field->installEventFilter(this);
}

bool FieldExitWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && !m_running) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const auto check = m_checks.constFind(watched);
        if (check != m_checks.constEnd() && reason != Qt::ActiveWindowFocusReason
            && reason != Qt::PopupFocusReason) {
            m_running = true;
            (*check)();
            m_running = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool checkWholeNumberField(QLineEdit *field, int low, int high, const QString &message)
{
    using SettingsRules::NumberCheck;
    const NumberCheck check = SettingsRules::checkWholeNumber(field->text(), low, high);
    if (check == NumberCheck::Ok)
        return true;
    ShowMsg(message);
    field->setText(QStringLiteral("1"));
    if (check == NumberCheck::OutOfRange)
        field->setFocus();
    return false;
}
