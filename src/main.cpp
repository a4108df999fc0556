#include "appidentity.h"
#include "apppaths.h"
#include "database.h"
#include "session.h"
#include "prompt.h"
#include "singleinstance.h"
#include "startupprobe.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "progresswindow.h"
#include "printformatwindow.h"
#include "programwindows.h"
#include "sqltoolwindow.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {
int createDatabase(const QString &target)
{
    QString error;
    QTextStream err(stderr);
    if (!Db::createDatabase(DbTarget::parse(target), &error)) {
        err << "brelno: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << "created " << DbTarget::parse(target).describe() << "\n";
    return 0;
}

// The program's own look, unless the user named a style (-style or QT_STYLE_OVERRIDE).
void applyProgramStyle(const QStringList &args)
{
    const bool named = !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")
        || std::any_of(args.cbegin(), args.cend(), [](const QString &a) {
               return a == QLatin1String("-style") || a.startsWith(QLatin1String("-style="));
           });
    if (!named)
        QApplication::setStyle(QStringLiteral(BRELNO_PROGRAM_STYLE));
}
// Under the start-up probe the run ends the moment the login window is shown.
class EndAtLogin : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("dl")) {
            StartupProbe::mark("login window shown");
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const int create = args.indexOf(QStringLiteral("--create-database"));
    if (create >= 0) {
        QCoreApplication app(argc, argv);
        AppPaths::initFromArguments(args);
        if (create + 1 >= args.size()) {
            QTextStream(stderr) << "usage: brelno --create-database FILE|postgresql://...\n";
            return 2;
        }
        return createDatabase(args.at(create + 1));
    }

    StartupProbe::mark("main entered");
    QApplication app(argc, argv);
    StartupProbe::mark("application made");
    EndAtLogin endAtLogin;
    if (StartupProbe::isOn())
        app.installEventFilter(&endAtLogin);
    applyProgramStyle(args);
    applyAppIdentity();
    AppPaths::initFromArguments(args);
    // The program speaks Chinese whatever the desktop's language: Qt's own dialogs too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    Prompt::install(new WidgetPrompt);
    StartupProbe::mark("style, locale and translation");

    // One running copy per user; the lock is held until the process ends.
    SingleInstance instance;
    if (!instance.claim())
        return 0;
    StartupProbe::mark("single instance claimed");

    ProgramWindows::install();
    StartupProbe::mark("program windows registered");
    int result = 0;
    {
        Session dataModule;
        auto *main = new MainWindow(nullptr, MainWindow::Menus::WhileLoginWaits);
        StartupProbe::mark("main window built");
        // The login runs inside the creation; a cancelled login ends the run here.
        if (!main->initialise()) {
            delete main;
            Db::close();
            return 0;
        }
        // The long-lived windows of the run. The second login window is never shown; it keeps
        // the settings' view of the login and the barcode library as the first one left them.
        auto *hiddenLogin = new LoginWindow(main);
        hiddenLogin->hide();
        SqlToolWindow::instance();
        progressWindow();
        printFormatWindow();
        ProgramWindows::createLongLivedWindows();

        main->showMaximized();
        result = app.exec();
        delete main;
        Db::close();
    }
    return result;
}
