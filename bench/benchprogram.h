#pragma once

// The program around a benchmark of master-data windows: a temporary program folder with a
// fresh database, the administrator logged in, and an MDI area for the windows to open in.

#include "apppaths.h"
#include "benchsupport.h"
#include "mdichild.h"
#include "prompt.h"
#include "session.h"

#include <QMdiArea>
#include <QTabBar>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

// Answers every question with Yes and shows nothing.
class YesPrompt : public Prompt
{
public:
    void message(const QString &, const QString &, Icon) override { }
    Answer question(const QString &, const QString &, Buttons, Answer) override
    {
        return Answer::Yes;
    }
};

// Made after the QApplication; open() before the benchmarks run.
struct BenchProgram
{
    QTemporaryDir home;
    Session session;
    QMdiArea area;
    QTabBar tabs;

    bool open(QString *error)
    {
        AppPaths::setHome(home.path());
        if (!openFreshDatabase(home.filePath(QStringLiteral("data/data.db")), error))
            return false;
        // The administrator, who holds every right.
        session.CurrentUserCode = QStringLiteral("000");
        session.CurrentUserName = QStringLiteral("系统管理员");
        area.resize(1024, 700);
        area.show();
        MdiChild::setHost(&area, &tabs);
        return true;
    }
    ~BenchProgram()
    {
        Prompt::install(nullptr);
        Db::close();
    }
};

// main() of a benchmark program over master-data windows: the program opened, `fill` run to
// add the rows, then the benchmarks the command line names.
inline int runProgramBenchmarks(int argc, char **argv, const char *name,
    const std::function<bool(BenchProgram &, QString *)> &fill)
{
    useOffscreenUnlessNamed();
    QApplication app(argc, argv);
    BenchProgram program;
    QString error;
    if (!program.open(&error) || !fill(program, &error)) {
        fprintf(stderr, "%s: %s\n", name, qPrintable(error));
        return 1;
    }
    runSpecifiedBenchmarks(argc, argv);
    return 0;
}
