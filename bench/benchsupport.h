#pragma once

// Small shared parts of the benchmark programs.

#include "database.h"
#include "txguard.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <functional>

// Resident memory of this process in MB (Linux), for a counter beside a timing.
inline double residentMegabytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// A fresh database file with the program's schema and seed rows, open as the main connection.
inline bool openFreshDatabase(const QString &file, QString *error)
{
    const DbTarget target = DbTarget::file(file);
    return Db::createDatabase(target, error) && Db::open(target, error);
}

// A fresh database file, open as the main connection, filled by `fill` in one transaction.
inline bool openFilledDatabase(
    const QString &file, const std::function<bool(QSqlDatabase)> &fill, QString *error = nullptr)
{
    QString err;
    if (!openFreshDatabase(file, &err)) {
        qWarning("%s", qPrintable(err));
        if (error)
            *error = err;
        return false;
    }
    QSqlDatabase db = Db::main();
    TransactionGuard tx(db);
    if (!fill(db) || !tx.commit()) {
        if (error)
            *error = QStringLiteral("the benchmark's rows were not written");
        return false;
    }
    return true;
}

// Hands each value read to its reader (its column and the value).
using CellReader = std::function<void(int column, const QVariant &value)>;

// The bare form of what a list shows: the select (values bound) run forward-only on the main
// connection and every value of up to `maxRows` rows read (all rows when negative), and handed
// to `cell` when given. Returns the number of values read.
inline qint64 readCells(const QString &sql, const QVariantList &values = {}, int maxRows = -1,
    const CellReader &cell = {})
{
    QSqlQuery q(Db::main());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    q.exec();
    qint64 cells = 0;
    const int n = q.record().count();
    for (int row = 0; (maxRows < 0 || row < maxRows) && q.next(); ++row) {
        for (int c = 0; c < n; ++c) {
            const QVariant v = q.value(c);
            cells += v.isValid() ? 1 : 0;
            if (cell)
                cell(c, v);
        }
    }
    return cells;
}

// The best of `runs` timings of `f` in milliseconds (the first run warms the caches).
inline double bestMs(int runs, const std::function<void()> &f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Widget benchmarks run offscreen unless a platform is named, in the program's look unless a
// style is named; before the QApplication is made.
inline void useOffscreenUnlessNamed()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawn as the program draws.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        qputenv("QT_STYLE_OVERRIDE", BRELNO_PROGRAM_STYLE);
}

// Runs the benchmarks the command line names.
inline void runSpecifiedBenchmarks(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

// main() of a benchmark program with widgets.
inline int runWidgetBenchmarks(int argc, char **argv)
{
    useOffscreenUnlessNamed();
    QApplication app(argc, argv);
    runSpecifiedBenchmarks(argc, argv);
    return 0;
}

// main() of a benchmark program without widgets; the main connection is closed at the end.
inline int runCoreBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    runSpecifiedBenchmarks(argc, argv);
    Db::close();
    return 0;
}
