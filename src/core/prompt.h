#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The one seam through which the program asks and tells the user. The windows install the
// real dialogs at start-up; tests install a scripted answerer. Core code never opens a dialog
// any other way.
class Prompt
{
public:
    enum class Icon { Information, Warning, Critical, Question };
    enum class Answer { Ok, Cancel, Yes, No };
    enum Buttons { OkOnly = 0, OkCancel = 1, YesNo = 2, YesNoCancel = 3 };

    virtual ~Prompt() = default;

    virtual void message(const QString &text, const QString &caption, Icon icon) = 0;
    virtual Answer question(const QString &text, const QString &caption, Buttons buttons,
                            Answer defaultAnswer) = 0;
    // File and folder choices; an empty result means the user cancelled. An answerer without
    // dialogs (the console, a benchmark) cancels them.
    virtual QString openFile(const QString &caption, const QString &dir, const QString &filter);
    virtual QString saveFile(
        const QString &caption, const QString &proposed, const QString &filter);
    virtual QString folder(const QString &caption, const QString &dir);
    // A line of text; `ok` false when cancelled (as without dialogs).
    virtual QString text(
        const QString &caption, const QString &label, const QString &initial, bool *ok);

    static Prompt &instance();
    // Takes ownership; nullptr restores the console answerer (no dialogs, answers Cancel).
    static void install(Prompt *prompt);
};

// Shorthands used everywhere; the default caption is the system's "提示".
void ShowMsg(const QString &text, const QString &caption = QStringLiteral("提示"),
             Prompt::Icon icon = Prompt::Icon::Information);
Prompt::Answer Ask(const QString &text, const QString &caption = QStringLiteral("提示"),
                   Prompt::Buttons buttons = Prompt::YesNo,
                   Prompt::Answer defaultAnswer = Prompt::Answer::Yes);
