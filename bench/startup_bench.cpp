// The program's start to its login window shown, against a bare QApplication with one QDialog
// shown (this program run with --bare; --bare-text adds one Chinese label), all as new processes under QT_QPA_PLATFORM=offscreen.
// Each process ends the moment its window is shown; the wall time from launch to that end is
// what is compared (x_bare_dialog, goal <= 1.5). The program also prints the milliseconds since
// launch at each step of its start (BRELNO_STARTUP_PROBE), and the medians of those show where
// the time goes.
//
//   cmake --build build-bench --target startup_bench brelno
//   build-bench/bench/startup_bench [runs]          # 21 runs of each by default

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void mark(const char *step)
{
    const qint64 launch = qgetenv("BRELNO_STARTUP_PROBE").toLongLong();
    std::printf("startup: %.2f %s\n", double(monotonicNs() - launch) / 1e6, step);
}

class ShownEnds : public QDialog
{
protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        mark("dialog shown");
        std::fflush(stdout);
        std::_Exit(0);
    }
};

// withText: one Chinese label in the dialog, so that the fonts for Chinese are looked up as
// the login window must.
int runBare(int argc, char *argv[], bool withText)
{
    mark("main entered");
    QApplication app(argc, argv);
    ShownEnds dialog;
    dialog.setWindowTitle(QStringLiteral("bare"));
    dialog.resize(420, 220);
    if (withText) {
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("登录名称："), &dialog));
    }
    return dialog.exec();
}

struct Run {
    double ms = 0;
    QMap<QString, double> steps;
};

// Starts `program` and waits for it to end; the wall time from launch, and the program's steps.
Run timeProcess(const QString &program, const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!home.isEmpty())
        env.insert(QStringLiteral("BRELNO_HOME"), home);
    const qint64 start = monotonicNs();
    env.insert(QStringLiteral("BRELNO_STARTUP_PROBE"), QString::number(start));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        std::fprintf(stderr, "startup_bench: %s did not end\n", qPrintable(program));
        std::exit(1);
    }
    Run run;
    run.ms = double(monotonicNs() - start) / 1e6;
    const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n');
    for (const QString &line : lines) {
        // "startup: <ms> <step>"
        if (!line.startsWith(QLatin1String("startup: ")))
            continue;
        const QStringList parts = line.mid(9).split(' ', Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            run.steps.insert(parts.mid(1).join(' '), parts.first().toDouble());
    }
    return run;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare")
        return runBare(argc, argv, false);
    if (argc > 1 && QByteArray(argv[1]) == "--bare-text")
        return runBare(argc, argv, true);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
    const QString self = QCoreApplication::applicationFilePath();
    const QString program = QStringLiteral(BRELNO_PROGRAM_FILE);
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "startup_bench: no temporary folder\n");
        return 1;
    }
    // The first start writes the program folder's files; the runs time a start after that.
    timeProcess(program, {}, home.path());
    timeProcess(self, { QStringLiteral("--bare") }, QString());

    QList<double> bare;
    QList<double> bareMain;
    QList<double> bareText;
    QList<double> ours;
    QMap<QString, QList<double>> steps;
    QStringList order;
    for (int i = 0; i < runs; ++i) {
        const Run bareRun = timeProcess(self, { QStringLiteral("--bare") }, QString());
        bare << bareRun.ms;
        bareMain << bareRun.steps.value(QStringLiteral("main entered"));
        bareText << timeProcess(self, { QStringLiteral("--bare-text") }, QString()).ms;
        const Run run = timeProcess(program, {}, home.path());
        ours << run.ms;
        for (auto it = run.steps.cbegin(); it != run.steps.cend(); ++it)
            steps[it.key()] << it.value();
    }
    QList<QPair<double, QString>> byTime;
    for (auto it = steps.cbegin(); it != steps.cend(); ++it)
        byTime.append({ median(it.value()), it.key() });
    std::sort(byTime.begin(), byTime.end());

    QTextStream out(stdout);
    out << "start to a shown window, medians of " << runs << " runs (offscreen)\n";
    out << "  bare QApplication + QDialog shown     " << QString::number(median(bare), 'f', 1)
        << " ms (main entered at " << QString::number(median(bareMain), 'f', 1) << " ms)\n";
    out << "  the same with one Chinese label       " << QString::number(median(bareText), 'f', 1)
        << " ms\n";
    out << "  brelno start to login window shown    " << QString::number(median(ours), 'f', 1)
        << " ms\n";
    out << "  x_bare_dialog                          "
        << QString::number(median(ours) / median(bare), 'f', 2) << " (goal <= 1.5)\n";
    // The bare dialog draws no text, so it never starts the font configuration nor opens a
    // font; a window with one Chinese label pays for both, as the login window must.
    out << "  x_text_dialog                          "
        << QString::number(median(ours) / median(bareText), 'f', 2)
        << " (against the dialog with one Chinese label)\n";
    out << "brelno's steps, ms since launch (median):\n";
    double previous = 0;
    for (const auto &[ms, name] : byTime) {
        out << "  " << QString::number(ms, 'f', 1).rightJustified(7) << "  (+"
            << QString::number(ms - previous, 'f', 1) << ")  " << name << "\n";
        previous = ms;
    }
    return 0;
}
