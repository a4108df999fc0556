#include "apppaths.h"
#include "database.h"

#include <QApplication>
#include <QTextStream>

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

    QApplication app(argc, argv);
    AppPaths::initFromArguments(args);
    return 0;
}
