#pragma once

#include "database.h"
#include "prompt.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// What every test stands on: its own temporary program folder, a fresh database made by the
// same code as `brelno --create-database`, a scripted answerer for every dialog, and a data
// module with a logged-in administrator.
//
//   TestEnv env;                       // SQLite in a temporary folder
//   TestEnv env(TestEnv::Postgres);    // a new database on the test server (skips when none)
//   QVERIFY(env.ok());
//   env.prompt().answers << Prompt::Answer::Yes;      // next question gets Yes
//   ... env.prompt().messages.last() ...
class ScriptedPrompt : public Prompt
{
public:
    struct Shown {
        QString text;
        QString caption;
        bool question = false;
        Buttons buttons = OkOnly;              // questions only
        Icon icon = Icon::Information;         // messages; Question for questions
    };
    QList<Shown> messages;          // every message and question, in order
    QList<Answer> answers;          // answers for the coming questions (default: Cancel)
    QStringList files;              // answers for file/folder/text dialogs (empty = cancel)
    // Called as each message or question shows, while the program waits for it (the windows
    // as the user sees them then).
    std::function<void(const Shown &)> onShown;

    void message(const QString &text, const QString &caption, Icon icon) override;
    Answer question(const QString &text, const QString &caption, Buttons buttons,
                    Answer defaultAnswer) override;
    QString openFile(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &proposed, const QString &filter) override;
    QString folder(const QString &caption, const QString &dir) override;
    QString text(const QString &caption, const QString &label, const QString &initial,
                 bool *ok) override;

    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    bool saw(const QString &fragment) const;

private:
    QString nextFile();
};

class Session;

class TestEnv
{
public:
    enum Backend { SQLite, Postgres };

    // Backends to run a storage test on: SQLite always, PostgreSQL when BRELNO_TEST_PG is set.
    // Use in a _data() function: TestEnv::addBackendRows();
    static void addBackendColumn();
    static void addBackendRows(const char *suffix = "");
    static bool postgresAvailable();

    explicit TestEnv(Backend backend = SQLite, bool loginAsAdmin = true);
    ~TestEnv();

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    Backend backend() const { return m_backend; }
    QString home() const;            // the program folder
    ScriptedPrompt &prompt() { return *m_prompt; }
    DbTarget target() const { return m_target; }

    // Writes Default.ini lines before a window reads them.
    void setIni(const QString &section, const QString &key, const QString &value);

private:
    Backend m_backend;
    bool m_ok = false;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompt *m_prompt = nullptr;   // owned by Prompt
    Session *m_dm = nullptr;
    DbTarget m_target;
    QString m_pgDatabase;
};

// QSKIP in a test body when the row asks for PostgreSQL and there is none.
#define BRELNO_SKIP_WITHOUT_BACKEND(backend)                                               \
    do {                                                                                   \
        if ((backend) == TestEnv::Postgres && !TestEnv::postgresAvailable())               \
            QSKIP("no PostgreSQL test server (BRELNO_TEST_PG)");                           \
    } while (0)

// The database as another process is given it: a file path or a postgresql:// URL.
QString targetText(const DbTarget &target);

// Whether a shared library whose file name holds `namePart` ("libsqlite3.so") is loaded in
// this process.
bool libraryIsLoaded(const char *namePart);
