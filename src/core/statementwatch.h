#pragma once

#include <QSqlDatabase>

#include <functional>

// Long statements on a connection the user may wait for (reports over a year): while one runs
// on `db`, `tick` is called every few thousand steps of the engine; it may process events, and
// returning false interrupts the statement, which then fails. An empty `tick` stops the calls.
// Only engines that run inside this process (SQLite) can call back; a server's client blocks
// until the answer, and there the function returns false and nothing is called. Made with the
// dialect (dialect.cpp), where the engines' differences live.
bool watchStatements(QSqlDatabase db, std::function<bool()> tick);
