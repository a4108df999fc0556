#pragma once

#include "prompt.h"

class QWidget;

// The real dialogs behind the prompt seam. A box, question, file dialog or text question
// stands above every window of the program, the stay-on-top ones (reminders, initialisation,
// data-set upgrade, password) included, and takes the keyboard: otherwise it would open
// behind a reminder, where nobody sees it, and the program would look frozen. Once a
// WidgetPrompt exists, other modal windows (preview, pickers, print formats) shown while a
// stay-on-top window is up go above it in the same way, and while any modal window is open
// the stay-on-top windows it holds are ordinary windows, so that no click raises one of them
// over it; they stay on top again when it closes.
class WidgetPrompt : public Prompt
{
public:
    WidgetPrompt();

    void message(const QString &text, const QString &caption, Icon icon) override;
    Answer question(const QString &text, const QString &caption, Buttons buttons,
                    Answer defaultAnswer) override;
    QString openFile(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &proposed, const QString &filter) override;
    QString folder(const QString &caption, const QString &dir) override;
    QString text(const QString &caption, const QString &label, const QString &initial,
                 bool *ok) override;

    // Puts `dialog` above every window of the program and gives it the keyboard once it is
    // shown (before or after it is created).
    static void standAboveProgram(QWidget *dialog);
};
