/*
 * Keeps one process-wide Prompt answerer and routes the ShowMsg and Ask shorthands to it. Until
 * install is given a real answerer, a console one logs each message and answers every question
 * Cancel. The base-class file, folder and text choices return empty, which callers read as
 * cancelled.
 */
#include "prompt.h"

#include <QDebug>

#include <memory>

namespace {

// Without windows (command-line use) messages go to the log and questions are declined.
class ConsolePrompt : public Prompt
{
public:
    void message(const QString &text, const QString &caption, Icon) override
    {
        qInfo().noquote() << caption << text;
    }
    Answer question(const QString &text, const QString &caption, Buttons, Answer) override
    {
        qInfo().noquote() << caption << text << "-> Cancel";
        return Answer::Cancel;
    }
};

// A function-local static, so an answerer exists on the first call, even one made before any
// install; install replaces what this pointer holds.
std::unique_ptr<Prompt> &current()
{
    static std::unique_ptr<Prompt> p = std::make_unique<ConsolePrompt>();
    return p;
}

} // namespace

Prompt &Prompt::instance()
{
    return *current();
}

// reset deletes the answerer installed before, so a reference taken from instance() is not to be
// kept across a later install.
void Prompt::install(Prompt *prompt)
{
    if (prompt)
        current().reset(prompt);
    else
        current() = std::make_unique<ConsolePrompt>();
}

void ShowMsg(const QString &text, const QString &caption, Prompt::Icon icon)
{
    // Blank text such as "  " counts as empty too, and the icon asked for gives way to Warning.
    if (text.trimmed().isEmpty()) {
        // An empty box tells the user nothing; a failure that lost its reason still says so.
        qWarning("brelno: a message without text was asked for (caption \"%s\")",
            qPrintable(caption));
        Prompt::instance().message(QStringLiteral("操作没有完成，请再试一次。"), caption,
            Prompt::Icon::Warning);
        return;
    }
    Prompt::instance().message(text, caption, icon);
}

Prompt::Answer Ask(const QString &text, const QString &caption, Prompt::Buttons buttons,
                   Prompt::Answer defaultAnswer)
{
    return Prompt::instance().question(text, caption, buttons, defaultAnswer);
}

// These defaults stand for an answerer without dialogs: the empty string is the cancelled answer,
// and answerers with dialogs override them.
QString Prompt::openFile(const QString &, const QString &, const QString &)
{
    return {};
}

QString Prompt::saveFile(const QString &, const QString &, const QString &)
{
    return {};
}

QString Prompt::folder(const QString &, const QString &)
{
    return {};
}

QString Prompt::text(const QString &, const QString &, const QString &, bool *ok)
{
    // `ok` may be null when the caller needs only the text.
    if (ok)
        *ok = false;
    return {};
}
