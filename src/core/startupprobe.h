#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

// Timing of the program's start, for bench/startup_bench. Silent unless the program is started
// with BRELNO_STARTUP_PROBE set to the launcher's CLOCK_MONOTONIC time in nanoseconds; then each
// step prints "startup: <ms since launch> <step>".
namespace StartupProbe {

inline qint64 launchNs()
{
    static const qint64 launch = qgetenv("BRELNO_STARTUP_PROBE").toLongLong();
    return launch;
}

inline bool isOn()
{
    return launchNs() > 0;
}

inline void mark(const char *step)
{
    if (!isOn())
        return;
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const qint64 now = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    std::printf("startup: %.2f %s\n", double(now - launchNs()) / 1e6, step);
}

} // namespace StartupProbe
