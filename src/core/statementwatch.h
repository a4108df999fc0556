#pragma once

#include <QSqlDatabase>

#include <functional>

// Long statements on a connection the user may wait for (reports over a year): while one runs
// on `db`, `tick` is called every few thousand steps of the engine (SQLite) or every few
// hundredths of a second while the server works on a statement read through a server cursor
// (servercursor.h); it may process events, and returning false interrupts the statement, which
// then fails. An empty `tick` stops the calls. Other statements on a server block until the
// answer. false where the connection's engine cannot be watched. Made with the dialect
// (dialect.cpp), where the engines' differences live.
bool watchStatements(QSqlDatabase db, std::function<bool()> tick);
