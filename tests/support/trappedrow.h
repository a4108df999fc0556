#pragma once

#include "database.h"
#include "sqlitecalls.h"
#include "statementstop.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

// A list of the test's own with one row that traps its reading while the trap is armed, on
// both databases: the reading waits at the row until the statement is cancelled (the user
// cancels in the middle of a long read, the statement itself being stopped there), or fails
// there (a read the database gives up). Locally a function that every SQLite connection made
// after install() knows does it; on the server the row asks for an advisory lock the armed
// trap holds, waiting for it (which the server's cancel ends) or failing without it.
//
//     TrappedRow::install();                          // before the first list is read
//     model.setQuery(TrappedRow::statement(20000, 4500));
//     TrappedRow trap;
//     trap.arm();
//     ... cancel once trap.reached() ...
class TrappedRow
{
public:
    enum class Trap { Wait, Fail };

    // `rows` rows in order (ID 'X' || n, SL n, JE n × 0.5), the reading trapped at row `at`.
    static QString statement(int rows, int at, Trap trap = Trap::Wait)
    {
        if (Db::dialect().isServer()) {
            const QString atRow = trap == Trap::Wait
                ? QStringLiteral("pg_advisory_xact_lock_shared(%1) is not null").arg(lockKey)
                : QStringLiteral("case when pg_try_advisory_xact_lock_shared(%1) then true "
                                 "else 1 / (n - n) = 1 end")
                      .arg(lockKey);
            return QStringLiteral(
                "select 'X' || n as ID, n as SL, n * 0.5 as JE from generate_series(1, %1) n "
                "where case when n = %2 then %3 else true end")
                .arg(rows)
                .arg(at)
                .arg(atRow);
        }
        return QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c "
                              "where n < %1) select 'X' || n as ID, n as SL, n * 0.5 as JE "
                              "from c where tst_trap(n = %2, %3)")
            .arg(rows)
            .arg(at)
            .arg(trap == Trap::Fail ? 1 : 0);
    }

    static bool install()
    {
        return sqlite().autoExtension
            && sqlite().autoExtension(reinterpret_cast<void (*)()>(addTrap)) == SQLITE_OK;
    }

    ~TrappedRow() { release(); }

    // From now on a statement that reaches the row is trapped there.
    bool arm()
    {
        s_reached = false;
        if (Db::dialect().isServer())
            return m_locked = Db::exec(QStringLiteral("select pg_advisory_lock(%1)").arg(lockKey));
        s_armed = true;
        return true;
    }
    // A statement waits at the row.
    bool reached() const
    {
        if (!Db::dialect().isServer())
            return s_reached;
        return Db::scalar(QStringLiteral("select count(*) from pg_locks where locktype = "
                                         "'advisory' and not granted and objid = %1")
                              .arg(lockKey))
                   .toInt()
            > 0;
    }
    // Statements pass the row again.
    void release()
    {
        s_armed = false;
        if (std::exchange(m_locked, false))
            Db::exec(QStringLiteral("select pg_advisory_unlock(%1)").arg(lockKey));
    }

private:
    static constexpr int lockKey = 73901;

    static void trap(sqlite3_context *context, int, sqlite3_value **argv)
    {
        if (sqlite().valueInt(argv[0]) != 0 && s_armed) {
            if (sqlite().valueInt(argv[1]) != 0) {
                sqlite().resultError(context, "the engine gave up", -1);
                return;
            }
            // Until the reading thread is told to stop (its progress handler then ends the
            // statement), or, so that a test that never cancels cannot hang, a while.
            s_reached = true;
            const StatementStop *stop = StatementStop::current();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (
                s_armed && !(stop && stop->requested()) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sqlite().resultInt(context, 1);
    }
    static int addTrap(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        return sqlite().createFunction(
            db, "tst_trap", 2, SQLITE_UTF8, nullptr, trap, nullptr, nullptr);
    }

    static inline std::atomic<bool> s_armed { false };
    static inline std::atomic<bool> s_reached { false };
    bool m_locked = false;
};
