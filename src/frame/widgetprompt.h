#pragma once

#include "prompt.h"

// The real dialogs behind the prompt seam.
class WidgetPrompt : public Prompt
{
public:
    void message(const QString &text, const QString &caption, Icon icon) override;
    Answer question(const QString &text, const QString &caption, Buttons buttons,
                    Answer defaultAnswer) override;
    QString openFile(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &proposed, const QString &filter) override;
    QString folder(const QString &caption, const QString &dir) override;
    QString text(const QString &caption, const QString &label, const QString &initial,
                 bool *ok) override;
};
