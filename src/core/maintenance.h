#pragma once

#include "database.h"
#include "dialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Maintenance of the database without windows: restoring a backup, compaction, reconnecting,
// the data-set upgrade script and the initialisation lists. The windows and menu commands
// only ask, call these and show the result.
namespace Maintenance {

// --- Statement lists -------------------------------------------------------------------

// What happened to one line of a script or statement list.
struct StepResult
{
    enum Outcome {
        Nothing, // empty line: nothing to run
        Comment, // "//" line: says what a group is for, never run (its row stays unticked)
        Ran, // the statement ran
        AlreadyPresent, // the table or column it adds is there already: skipped
        Failed, // the database refused it (see error)
        NotRun, // an earlier failure stopped the list before this line
    };
    QString statement;
    Outcome outcome = Nothing;
    QString error;

    // A ticked row: the statement ran or was not needed, or the line is empty.
    bool ok() const { return outcome == Ran || outcome == AlreadyPresent || outcome == Nothing; }
};

struct RunReport
{
    QList<StepResult> steps;
    bool committed = true; // lists run as one transaction: false when rolled back

    bool ok() const;
    QList<StepResult> failures() const;
    // "statement: error" lines of the failures, for the closing message.
    QString failureText(int maxLines = 10) const;
};

// Runs one line of a script on `db`, outside any transaction. A `create table` of a table that
// exists and an `alter table ... add` of a column that exists are skipped, so a script can run
// any number of times.
StepResult runScriptLine(QSqlDatabase db, const QString &line);

// --- Data-set upgrade --------------------------------------------------------------------

// The upgrade script in the dialect's SQL, one statement per line; empty lines separate the
// groups and "//" lines say what a group is for. It brings a database of an earlier version to
// the tables and columns of the current schema and fills the new columns' empty values.
QStringList upgradeScript(const Dialect &dialect);
// Tables that the script creates, and the columns it adds to existing tables ("TABLE.COLUMN").
QStringList upgradeTables();
QStringList upgradeColumns();

// Runs every line, one after another, each on its own; a failing line does not stop the rest.
RunReport runUpgrade(const QStringList &lines, QSqlDatabase db);

// --- Initialisation ----------------------------------------------------------------------

enum class InitMode {
    BusinessDocuments, // "初 始 化 业 务 单 据"
    AllData, // "初始化所有数据（包括业务单据和基础资料）"
};

QStringList initialisationStatements(InitMode mode);
// Runs the mode's statements in one transaction: either all of them take effect or, at the
// first failure, none (the report names the failed statement).
RunReport runInitialisation(InitMode mode, QSqlDatabase db);

// --- Files of the local edition ------------------------------------------------------------

// Checks that `file` is a sound database of this program (integrity check, program tables).
// Read-only by default; a read-only look at a file in WAL mode leaves its side files behind, so
// a copy of our own is better checked read-write.
bool checkDatabaseFile(const QString &file, QString *error, bool readOnly = true);

// Replaces the database in use by a copy of `backupFile`: the file is checked first, the
// connection closed, the file swapped, the connection opened again and checked. True only
// when all of that happened; otherwise the previous database is in place and open again.
// Refused in the network edition.
bool restoreDatabase(const QString &backupFile, QString *error);

// Rebuilds the database in use (VACUUM) and checks it (integrity check, rebuilding the indexes
// when the check finds a fault). The connection stays open. Refused in the network edition.
bool compactDatabase(QString *error);

// Closes the main connection and opens it on `target` (the database in use when null). When
// that fails the connection stays closed.
bool reconnect(QString *error, const DbTarget *target = nullptr);

} // namespace Maintenance
