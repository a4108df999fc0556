#pragma once

#include <QStringList>

// Statements in a typed SQL text: the pieces between semicolons that hold more than blanks and
// comments. Semicolons inside quoted texts ('…', "…", PostgreSQL's $tag$…$tag$) and comments
// (-- and /* */) do not split. The SQL tool runs one statement per execution.
// The statements, each without its semicolon and trimmed; comments inside stay.
QStringList splitSqlStatements(const QString &text);
