#include "database.h"
#include "listreader.h"
#include "servercursor.h"

#include "errortext.h"
#include "password.h"
#include "schema.h"
#include "seed.h"
#include "txguard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStorageInfo>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <optional>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

DbTarget DbTarget::file(const QString &path)
{
    DbTarget t;
    t.kind = File;
    t.filePath = path;
    return t;
}

DbTarget DbTarget::parse(const QString &text)
{
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(text);
        DbTarget t;
        t.kind = Server;
        t.host = url.host().isEmpty() ? QStringLiteral("127.0.0.1") : url.host();
        t.port = url.port(5432);
        t.user = url.userName();
        t.password = url.password();
        t.database = url.path().mid(1);
        return t;
    }
    return file(text);
}

QString DbTarget::describe() const
{
    if (kind == File)
        return filePath;
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

namespace {
DbTarget g_current;
bool g_mainOnNetwork = false;
bool g_mainWal = false;
// The main connection's SQLite file (empty for a server), and whether the connection may be
// unable to write: SQLite opened it read-only, or it refused a write as read-only since.
QString g_mainFile;
bool g_mainMayBeReadOnly = false;
// The main connection is a server one that was open: it is watched for going away.
bool g_watchMain = false;
// It went away and is not back yet.
bool g_mainLost = false;
bool g_reopening = false;
QElapsedTimer g_lastReopen;
// The driver's words of the last attempt to make it again that failed (a full server names
// itself there).
QString g_reopenError;
// While the server stays away a statement tries again only this often, so that a window's
// statements do not each wait for the connection time-out.
int reopenIntervalMs = 3000;
QByteArray g_fileSystemTypeForTests;

bool applyTarget(QSqlDatabase &db, const DbTarget &target)
{
    if (target.kind == DbTarget::File) {
        db.setDatabaseName(target.filePath);
        return true;
    }
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setUserName(target.user);
    db.setPassword(target.password);
    db.setDatabaseName(target.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    return true;
}

// The main connection's kept statements by their SQL. Per thread, as connections are;
// emptied before the main connection closes. Only the main connection keeps statements: its
// closing is ours, where another connection may be removed under a kept statement.
QHash<QString, QSqlQuery> &preparedOnMain()
{
    thread_local QHash<QString, QSqlQuery> statements;
    return statements;
}

// A select (or a "returning") of "*" is never kept: Qt's SQLite driver sizes a kept statement's
// row before SQLite prepares it again for a changed table, and reads the new columns wrongly.
// What counts is the statement's own column list, before its first "from" (a "*" inside a
// sub-select is fine).
bool selectsEveryColumn(const QString &sql)
{
    static const QRegularExpression from(
        QStringLiteral("\\bfrom\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression star(
        QStringLiteral(
            "(?:^\\s*select\\s+(?:distinct\\s+)?|\\breturning\\s+|,\\s*)(?:\\w+\\.)?\\*"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype end = sql.indexOf(from);
    return QStringView(sql).left(end < 0 ? sql.size() : end).contains(star);
}

bool keepsStatements(const QSqlDatabase &db)
{
    return db.connectionName() == QLatin1String(Db::mainName);
}

void forgetPrepared(const QString &connectionName)
{
    if (connectionName == QLatin1String(Db::mainName))
        preparedOnMain().clear();
}
} // namespace

namespace {
// Opens the main connection again when it went away. Copies of the QSqlDatabase share one
// driver, so closing and opening it in place carries every holder over to the new connection.
bool checkMain(QSqlDatabase &db)
{
    if (!g_watchMain || g_reopening || !db.isValid())
        return db.isOpen();
    if (db.driver()->thread() != QThread::currentThread())
        return db.isOpen();
    // A transaction stays on the connection it began on: it fails and rolls back whole.
    if (TransactionGuard::isOpenOn(db))
        return db.isOpen() && !g_mainLost;
    if (!g_mainLost) {
        if (Dialect::of(db).connectionAlive(db))
            return true;
        g_mainLost = true;
        g_lastReopen.invalidate();
        qWarning("brelno: the connection to the database server was lost");
    } else if (g_lastReopen.isValid() && g_lastReopen.elapsed() < reopenIntervalMs) {
        return false;
    }
    g_lastReopen.start();
    g_reopening = true;
    forgetPrepared(db.connectionName());
    db.close();
    const bool ok = db.open();
    g_reopening = false;
    if (ok) {
        g_mainLost = false;
        g_reopenError.clear();
        qInfo("brelno: connected to the database server again");
    } else {
        g_reopenError = db.lastError().text();
        qWarning(
            "brelno: the database server is still not reachable: %s", qPrintable(g_reopenError));
    }
    return ok;
}
} // namespace

namespace {
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

bool canWrite(const QString &path, bool folder = false)
{
    return ::access(encoded(path).constData(), folder ? W_OK | X_OK : W_OK) == 0;
}

// The files SQLite keeps beside a database file while it is in use.
QStringList sideFilesOf(const QString &path)
{
    return { path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
        path + QStringLiteral("-journal") };
}

// SQLite gives the side files it creates the database file's mode. A session on a read-only
// file leaves them read-only (0444) behind, and SQLite then opens them read-only for good: every
// write fails though the database file is writable again. A side file of ours gets the write
// bits of the database file back (a change of mode disturbs no process that has it open); one
// of another user stays as it is, and the read-only message names it.
void restoreSideFileModes(const QString &path)
{
    struct stat file = {};
    if (::stat(encoded(path).constData(), &file) != 0 || !canWrite(path))
        return;
    for (const QString &side : sideFilesOf(path)) {
        struct stat st = {};
        if (::lstat(encoded(side).constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR))
            continue;
        const mode_t mode = (st.st_mode | (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) & 0777;
        if (::chmod(encoded(side).constData(), mode) == 0)
            qInfo("brelno: %s made writable again", qPrintable(side));
    }
}

// Why the SQLite file `path` cannot be written, naming the file or folder that stops it; empty
// when every one of them can be written.
QString fileBlockingWrites(const QString &path)
{
    auto shown = [](const QString &p) { return QDir::toNativeSeparators(p); };
    if (!canWrite(path))
        return QStringLiteral("数据库文件“%1”不能写入（只读或没有权限），数据没有保存。")
            .arg(shown(path));
    const QString folder = QFileInfo(path).absolutePath();
    if (!canWrite(folder, true))
        return QStringLiteral(
            "数据库文件所在的文件夹“%1”不能写入（只读或没有权限），数据没有保存。")
            .arg(shown(folder));
    for (const QString &side : sideFilesOf(path)) {
        if (QFileInfo::exists(side) && !canWrite(side))
            return QStringLiteral("数据库文件旁边的“%1”不能写入（只读或没有权限），数据没有保存。"
                                  "它是数据库的一部分，要和数据库文件一样可以写入。")
                .arg(shown(side));
    }
    return {};
}

// What every SQLite connection of the program gets once it is open.
void setUpSqliteFile(QSqlDatabase &db, const QString &path)
{
    const bool onNetwork = Db::isOnNetworkFileSystem(path);
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // The mode the file is in, as SQLite answers: WAL does not take everywhere (a file
    // system without shared memory, a file locked by another program).
    const bool wal
        = q.exec(QStringLiteral("PRAGMA journal_mode = ") + Db::journalModeFor(onNetwork))
        && q.next()
        && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    // FULL: a commit is on the disk before the program says "saved" or opens the drawer;
    // NORMAL in WAL mode can lose the last commits on a power cut.
    q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    addSqliteFunctions(db);
    if (db.connectionName() == QLatin1String(Db::mainName)) {
        g_mainOnNetwork = onNetwork;
        g_mainWal = wal;
        g_mainFile = path;
        g_mainMayBeReadOnly = sqliteOpenedReadOnly(db);
    }
}
} // namespace

QString Db::readOnlyCause()
{
    if (g_mainFile.isEmpty())
        return {};
    // The connection is opened again before the next transaction once nothing blocks.
    g_mainMayBeReadOnly = true;
    return fileBlockingWrites(g_mainFile);
}

void Db::reopenIfWritableAgain()
{
    if (!g_mainMayBeReadOnly || g_mainFile.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(mainName), false);
    if (!db.isValid() || TransactionGuard::isOpenOn(db)
        || db.driver()->thread() != QThread::currentThread())
        return;
    restoreSideFileModes(g_mainFile);
    if (!fileBlockingWrites(g_mainFile).isEmpty())
        return;
    // SQLite keeps a connection that it opened read-only so: it is opened again in place, so
    // that every copy of it carries on.
    forgetPrepared(db.connectionName());
    db.close();
    if (!db.open()) {
        qWarning("brelno: the database file could not be opened again: %s",
            qPrintable(db.lastError().text()));
        return;
    }
    setUpSqliteFile(db, g_mainFile);
    if (!g_mainMayBeReadOnly)
        qInfo("brelno: the database file is writable again");
}

QSqlDatabase Db::main()
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(mainName), false);
    if (g_watchMain)
        checkMain(db);
    return db;
}

bool Db::isConnectionLost(const QString &driverText)
{
    return isConnectionLost(QSqlError(QString(), driverText, QSqlError::StatementError));
}

bool Db::isConnectionLost(const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    const QString code = error.nativeErrorCode();
    // Class 08 is "connection exception"; 57P01..57P03 end a session from the server's side.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01")
        || code == QLatin1String("57P02") || code == QLatin1String("57P03"))
        return true;
    const QString low = error.text().toLower();
    static const char *const lost[] = {
        "server closed the connection",
        "no connection to the server",
        "terminating connection",
        "connection to server was lost",
        "could not receive data from server",
        "could not send data to server",
        "ssl connection has been closed",
        "connection not open",
    };
    for (const char *s : lost) {
        if (low.contains(QLatin1String(s)))
            return true;
    }
    return false;
}

void Db::setReconnectIntervalForTests(int ms)
{
    reopenIntervalMs = ms;
}

bool Db::connectionLost()
{
    return g_watchMain && g_mainLost;
}

bool Db::ensureConnected()
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(mainName), false);
    return checkMain(db);
}

QString Db::lostConnectionText(const QSqlError &error)
{
    // The connection that went away may be another one (a list's, made again by the list
    // reader): the main connection is marked lost only when it is gone itself, which it tells
    // without a round trip. A healthy one, its transaction and the windows on it stay as they
    // are.
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(mainName), false);
    if (g_watchMain && !g_mainLost && db.isValid()
        && db.driver()->thread() == QThread::currentThread()
        && !Dialect::of(db).connectionAlive(db)) {
        g_mainLost = true;
        g_lastReopen.invalidate();
    }
    // At once, unless a transaction is open: that one ends first, the next statement reconnects.
    ensureConnected();
    // Where making it again failed too, its cause is named (a full server).
    const QString words
        = connectionLost() ? ErrorText::connectionLost(g_reopenError) : ErrorText::connectionLost();
    const QString detail = error.text().trimmed();
    return detail.isEmpty() ? words : words + QLatin1Char('\n') + detail;
}

QString Db::errorText(const QSqlError &error)
{
    // While the main connection is known to be gone every failure on it comes from that.
    if (isConnectionLost(error) || connectionLost())
        return lostConnectionText(error);
    return ErrorText::database(error);
}

Dialect Db::dialect()
{
    return Dialect::of(main());
}

bool Db::openNamed(const QString &connectionName, const DbTarget &target, QString *error,
                   bool createIfMissing)
{
    if (QSqlDatabase::contains(connectionName)) {
        forgetPrepared(connectionName);
        QSqlDatabase::database(connectionName, false).close();
        QSqlDatabase::removeDatabase(connectionName);
    }
    if (target.kind == DbTarget::File) {
        if (target.filePath.isEmpty() || (!QFileInfo::exists(target.filePath) && !createIfMissing)) {
            if (error)
                *error = QStringLiteral("数据库文件不存在：%1").arg(target.filePath);
            return false;
        }
        QDir().mkpath(QFileInfo(target.filePath).absolutePath());
        restoreSideFileModes(target.filePath);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(
        target.kind == DbTarget::File ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
        connectionName);
    applyTarget(db, target);
    if (!db.open()) {
        if (error)
            *error = ErrorText::database(db.lastError());
        return false;
    }
    if (target.kind == DbTarget::File) {
        setUpSqliteFile(db, target.filePath);
    } else if (connectionName == QLatin1String(mainName)) {
        g_mainOnNetwork = false;
        g_mainWal = false;
        g_mainFile.clear();
        g_mainMayBeReadOnly = false;
    }
    return true;
}

bool Db::isNetworkFileSystem(const QByteArray &typeName, qint64 statfsMagic)
{
    const QByteArray t = typeName.toLower();
    // FUSE file systems report "fuse.<name>"; a bare "fuse"/"fuseblk" says nothing by itself.
    const QByteArray name = t.startsWith("fuse.") ? t.mid(5) : t;
    static const char *const networkNames[] = {
        "nfs", "nfs4", "cifs", "smb", "smb2", "smb3", "smbfs", "ncpfs", "ncp", "9p", "afs",
        "coda", "ceph", "glusterfs", "lustre", "gfs2", "ocfs2", "sshfs", "davfs", "davfs2",
        "webdav", "curlftpfs", "s3fs", "beegfs", "gpfs", "orangefs", "pvfs2",
    };
    for (const char *n : networkNames) {
        if (name == n)
            return true;
    }
    // statfs() f_type values of network file systems.
    switch (quint32(statfsMagic)) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x564C:     // NCP
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x73757245: // Coda
    case 0x00C36400: // Ceph
    case 0x0BD00BD0: // Lustre
    case 0x01161970: // GFS2
    case 0x7461636F: // OCFS2
        return true;
    default:
        return false;
    }
}

bool Db::isOnNetworkFileSystem(const QString &filePath)
{
    if (!g_fileSystemTypeForTests.isEmpty())
        return isNetworkFileSystem(g_fileSystemTypeForTests);
    // The folder, since a new file is not there yet.
    const QString folder = QFileInfo(filePath).absolutePath();
    qint64 magic = 0;
#ifdef Q_OS_LINUX
    struct statfs st {};
    if (::statfs(QFile::encodeName(folder).constData(), &st) == 0)
        magic = qint64(st.f_type);
#endif
    return isNetworkFileSystem(QStorageInfo(folder).fileSystemType(), magic);
}

QString Db::journalModeFor(bool onNetworkFileSystem)
{
    return onNetworkFileSystem ? QStringLiteral("DELETE") : QStringLiteral("WAL");
}

bool Db::mainIsOnNetworkFileSystem()
{
    return isOpen() && g_mainOnNetwork;
}

bool Db::mainIsInWalMode()
{
    return isOpen() && g_mainWal;
}

void Db::setFileSystemTypeForTests(const QByteArray &typeName)
{
    g_fileSystemTypeForTests = typeName;
}

bool Db::open(const DbTarget &target, QString *error, bool createIfMissing)
{
    const bool existed = target.kind != DbTarget::File || QFileInfo::exists(target.filePath);
    g_watchMain = false;
    g_mainLost = false;
    ListReader::shutDown();
    if (!openNamed(QLatin1String(mainName), target, error, createIfMissing))
        return false;
    g_current = target;
    g_watchMain = target.kind == DbTarget::Server;
    if (existed) {
        QString err;
        if (!upgradeSchema(main(), &err))
            qWarning("brelno: schema not brought up to date: %s", qPrintable(err));
    }
    if (!existed) {
        // A fresh install: the default file is made with the whole schema.
        QString err;
        if (!createSchema(main(), &err)) {
            if (error)
                *error = err;
            close();
            QFile::remove(target.filePath);
            return false;
        }
    }
    return true;
}

void Db::close()
{
    g_watchMain = false;
    g_mainLost = false;
    g_mainFile.clear();
    g_mainMayBeReadOnly = false;
    g_reopenError.clear();
    // The lists' reading thread and its connections go first: they read the same database.
    ListReader::shutDown();
    ServerCursor::closeConnectionOf(QLatin1String(mainName));
    if (QSqlDatabase::contains(QLatin1String(mainName))) {
        forgetPrepared(QLatin1String(mainName));
        QSqlDatabase::database(QLatin1String(mainName), false).close();
        QSqlDatabase::removeDatabase(QLatin1String(mainName));
    }
}

bool Db::isOpen()
{
    return main().isOpen();
}

DbTarget Db::currentTarget()
{
    return g_current;
}

bool Db::exec(QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error)
{
    QSqlQuery q(db);
    if (values.isEmpty()) {
        // Statements without values run as they are: the server cannot prepare DDL.
        if (!q.exec(sql)) {
            if (error)
                *error = errorText(q.lastError());
            return false;
        }
        return true;
    }
    if (!q.prepare(sql)) {
        if (error)
            *error = errorText(q.lastError());
        return false;
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = errorText(q.lastError());
        return false;
    }
    return true;
}

bool Db::exec(const QString &sql, const QVariantList &values, QString *error)
{
    return exec(main(), sql, values, error);
}

QSqlQuery Db::query(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.prepare(sql)) {
        for (const QVariant &v : values)
            q.addBindValue(v);
        q.exec();
    }
    return q;
}

QSqlQuery Db::query(const QString &sql, const QVariantList &values)
{
    return query(main(), sql, values);
}

QVariant Db::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q = query(sql, values);
    if (q.isActive() && q.next())
        return q.value(0);
    return {};
}

QList<QSqlRecord> Db::records(QSqlQuery &q, QString *error)
{
    QList<QSqlRecord> rows;
    if (!q.isActive()) {
        if (error)
            *error = errorText(q.lastError());
        return rows;
    }
    while (q.next())
        rows << q.record();
    return rows;
}

std::optional<QSqlQuery> Db::prepared(QSqlDatabase db, const QString &sql, QString *error)
{
    auto prepare = [&]() -> std::optional<QSqlQuery> {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            if (error)
                *error = errorText(q.lastError());
            return std::nullopt;
        }
        return q;
    };
    if (!keepsStatements(db))
        return prepare();
    QHash<QString, QSqlQuery> &statements = preparedOnMain();
    auto it = statements.find(sql);
    // One prepared on a connection since closed is prepared again.
    if (it != statements.end() && it->driver() != db.driver()) {
        statements.erase(it);
        it = statements.end();
    }
    if (it == statements.end()) {
        if (selectsEveryColumn(sql))
            return prepare();
        if (statements.size() >= 64)
            statements.clear();
        std::optional<QSqlQuery> q = prepare();
        if (!q)
            return std::nullopt;
        it = statements.insert(sql, *q);
    }
    return *it;
}

namespace {
// Runs a statement through Db::prepared; none with the error.
std::optional<QSqlQuery> runPrepared(
    QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error)
{
    std::optional<QSqlQuery> q = Db::prepared(db, sql, error);
    if (!q)
        return std::nullopt;
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    if (!q->exec()) {
        if (error)
            *error = Db::errorText(q->lastError());
        q->finish();
        return std::nullopt;
    }
    return q;
}
} // namespace

QList<QSqlRecord> Db::preparedRecords(
    QSqlDatabase db, const QString &sql, const QVariantList &values, QString *error)
{
    std::optional<QSqlQuery> q = runPrepared(db, sql, values, error);
    if (!q)
        return {};
    QList<QSqlRecord> rows = records(*q, error);
    // Read to the end and reset, so it holds no read lock until its next run.
    q->finish();
    return rows;
}

QList<QSqlRecord> Db::preparedRecords(
    const QString &sql, const QVariantList &values, QString *error)
{
    return preparedRecords(main(), sql, values, error);
}

bool Db::preparedExec(QSqlDatabase db, const QString &sql, const QVariantList &values,
    QString *error, int *rowsAffected)
{
    std::optional<QSqlQuery> q = runPrepared(db, sql, values, error);
    if (!q)
        return false;
    if (rowsAffected)
        *rowsAffected = q->numRowsAffected();
    q->finish();
    return true;
}

int Db::schemaVersion(QSqlDatabase db)
{
    if (!Dialect::of(db).existingTables(db).contains(QStringLiteral("gg_version")))
        return 0;
    QSqlQuery q = query(db, QStringLiteral("SELECT MAX(VERSION) FROM GG_VERSION"), {});
    return q.isActive() && q.next() ? q.value(0).toInt() : 0;
}

// Only for tables and columns the database has (an older data set may lack some until its
// data-set upgrade), and only where no index starts with the same columns.
bool Db::addMissingIndexes(QSqlDatabase db, QString *error)
{
    const Dialect d = Dialect::of(db);
    const QStringList tables = d.existingTables(db);
    for (const schema::Table &t : schema::tables()) {
        if (t.indexes.isEmpty() || !tables.contains(t.name.toLower()))
            continue;
        const QStringList columns = d.existingColumns(db, t.name);
        const QStringList indexed = d.indexedColumns(db, t.name);
        for (int n = 1; n <= t.indexes.size(); ++n) {
            const QString wanted = t.indexes.at(n - 1).join(QLatin1Char(',')).toLower();
            bool present = false;
            for (const QString &have : indexed)
                present = present || have == wanted || have.startsWith(wanted + QLatin1Char(','));
            bool columnsThere = true;
            for (const QString &c : t.indexes.at(n - 1))
                columnsThere = columnsThere && columns.contains(c.toLower());
            if (present || !columnsThere)
                continue;
            if (!Db::exec(db, d.createIndex(t, n, true), {}, error))
                return false;
        }
    }
    return true;
}

namespace {

// Version 2: the look-up indexes.
bool addLookupIndexes(QSqlDatabase db, QString *error)
{
    return Db::addMissingIndexes(db, error);
}

// Version 3: BM_TX gets its row id. A key column cannot be added to a SQLite table, so the
// table is made anew and the lines copied over.
bool addPackageLineIds(QSqlDatabase db, QString *error)
{
    const Dialect d = Dialect::of(db);
    if (!d.existingTables(db).contains(QStringLiteral("bm_tx"))
        || d.existingColumns(db, QStringLiteral("BM_TX")).contains(QStringLiteral("id")))
        return true;
    const schema::Table *t = schema::findTable(QStringLiteral("BM_TX"));
    QStringList steps = {QStringLiteral("DROP INDEX IF EXISTS IX_BM_TX_1"),
                         QStringLiteral("ALTER TABLE BM_TX RENAME TO BM_TX_OLD")};
    steps += d.createTable(*t);
    steps << QStringLiteral("INSERT INTO BM_TX (BM, MC, SL, DJ, LB) SELECT BM, MC, SL, DJ, LB "
                            "FROM BM_TX_OLD")
          << QStringLiteral("DROP TABLE BM_TX_OLD");
    for (const QString &sql : steps) {
        if (!Db::exec(db, sql, {}, error))
            return false;
    }
    return true;
}

// Version 4: every bill header gets its save count (0 for the bills already stored).
bool addBillSaveCounts(QSqlDatabase db, QString *error)
{
    const Dialect d = Dialect::of(db);
    const QStringList tables = d.existingTables(db);
    for (const schema::Table &t : schema::tables()) {
        const schema::Column *c = schema::tableColumn(&t, schema::saveCountColumn());
        if (!c || !tables.contains(t.name.toLower())
            || d.existingColumns(db, t.name).contains(c->name.toLower()))
            continue;
        if (!Db::exec(db, d.addColumn(t.name, *c), {}, error))
            return false;
    }
    return true;
}

struct UpgradeStep {
    int version;
    bool (*run)(QSqlDatabase, QString *);
};
const UpgradeStep upgradeSteps[] = {
    {2, addLookupIndexes},
    {3, addPackageLineIds},
    {4, addBillSaveCounts},
};
static_assert(std::size(upgradeSteps) == schema::currentVersion - 1,
              "one upgrade step per schema version");

} // namespace

bool Db::upgradeSchema(QSqlDatabase db, QString *error)
{
    const int have = schemaVersion(db);
    if (have == 0 || have >= schema::currentVersion)
        return true; // not one of this program's databases yet, or up to date
    for (const UpgradeStep &step : upgradeSteps) {
        if (step.version <= have)
            continue;
        TransactionGuard tx(db);
        QString err;
        if (!tx.isActive()) {
            err = tx.lastError();
        } else if (step.run(db, &err)
                   && exec(db, QStringLiteral("UPDATE GG_VERSION SET VERSION = ?"), {step.version}, &err)
                   && tx.commit()) {
            continue;
        }
        if (err.isEmpty())
            err = tx.lastError();
        if (error)
            *error = QStringLiteral("升级到第 %1 版时出错：%2").arg(step.version).arg(err);
        return false;
    }
    return true;
}

namespace {
// The character type every server database of the program has: lower(), citext and ILIKE then
// fold letters as the program does in memory and on SQLite (caselessText()), é with É and ａ
// with Ａ, where the plain C locale folds only ASCII letters. The collation goes with it, so the
// lists order texts by their characters as the local edition does, whatever the server's
// default.
const char serverLocale[] = "C.UTF-8";

QString createDatabaseStatement(QSqlDatabase admin, const QString &name)
{
    QString sql
        = QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE '%2'")
              .arg(name, QLatin1String(serverLocale));
    // From PostgreSQL 15 on a server may default to ICU, whose lower() folds some letters
    // otherwise (a final Σ); the locale above is the system's.
    QSqlQuery version(admin);
    if (version.exec(QStringLiteral("SHOW server_version_num")) && version.next()
        && version.value(0).toInt() >= 150000)
        sql += QStringLiteral(" LOCALE_PROVIDER libc");
    return sql;
}

// An administrator's database made with another character type folds text otherwise than
// the program: codes that differ only in case would be two, and filters would miss rows.
bool foldsAsTheProgram(QSqlDatabase db, QString *error)
{
    const QString probe = QStringLiteral("ÉＡΣ");
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT lower(cast(? as text)), datname, datctype FROM pg_database "
                             "WHERE datname = current_database()"));
    q.addBindValue(probe);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = Db::errorText(q.lastError());
        return false;
    }
    if (q.value(0).toString() == caselessText(probe))
        return true;
    if (error)
        *error
            = QStringLiteral(
                "数据库 %1 的字符类型（LC_CTYPE %2）不能像本系统一样不分大小写地比较文字"
                "（É 与 é、Ａ 与 ａ）。请让管理员用 LOCALE '%3' 建立这个数据库：\n"
                "CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE '%3'")
                  .arg(q.value(1).toString(), q.value(2).toString(), QLatin1String(serverLocale));
    return false;
}

bool saysNoSuchDatabase(const QSqlError &error)
{
    const QString low = error.text().toLower();
    return error.nativeErrorCode() == QLatin1String("3D000")
        || (low.contains(QLatin1String("database \""))
            && low.contains(QLatin1String("does not exist")));
}

// A statement of the schema's that failed: its cause first, the table it was for under it.
QString forTable(const QString &error, const QString &table)
{
    const QString cause = ErrorText::firstLine(error);
    return cause + QStringLiteral("\n（数据表 %1）").arg(table) + error.mid(cause.size());
}
} // namespace

bool Db::createSchema(QSqlDatabase db, QString *error)
{
    const Dialect d = Dialect::of(db);
    if (!d.existingTables(db).isEmpty()) {
        if (error)
            *error = QStringLiteral("数据库中已有数据表，不能重新创建。");
        return false;
    }
    if (d.isServer() && !foldsAsTheProgram(db, error))
        return false;
    QString err;
    for (const QString &sql : d.prepareDatabase()) {
        if (!exec(db, sql, {}, &err)) {
            if (error)
                *error = err;
            return false;
        }
    }
    TransactionGuard tx(db);
    for (const schema::Table &t : schema::tables()) {
        for (const QString &sql : d.createTable(t)) {
            if (!exec(db, sql, {}, &err)) {
                if (error)
                    *error = forTable(err, t.name);
                return false;
            }
        }
    }
    if (!exec(db, QStringLiteral("CREATE TABLE GG_VERSION (VERSION INTEGER NOT NULL)"), {}, &err)
        || !exec(db, QStringLiteral("INSERT INTO GG_VERSION (VERSION) VALUES (?)"),
                 {schema::currentVersion}, &err)) {
        if (error)
            *error = err;
        return false;
    }
    QList<seed::Row> rows = seed::baseRows();
    rows += seed::pinyinRows();
    // Rows of one table and column list go in as multi-row inserts: a fresh database on a
    // server would otherwise spend most of its time on round trips.
    constexpr int chunk = 100;
    for (int i = 0; i < rows.size();) {
        int j = i + 1;
        while (j < rows.size() && j - i < chunk && rows[j].table == rows[i].table
               && rows[j].columns == rows[i].columns)
            ++j;
        const seed::Row &first = rows[i];
        const QString marks = QStringLiteral("(") + QStringList(first.columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QStringLiteral(")");
        QStringList groups;
        QVariantList values;
        for (int k = i; k < j; ++k) {
            groups << marks;
            values += rows[k].values;
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                .arg(first.table, first.columns.join(QLatin1Char(',')), groups.join(QLatin1Char(',')));
        if (!exec(db, sql, values, &err)) {
            if (error)
                *error = forTable(err, first.table);
            return false;
        }
        i = j;
    }
    // The administrator's password is kept as a hash like every other.
    if (!exec(db, QStringLiteral("UPDATE BM_YG SET MM = ? WHERE DLMC = ?"),
              {Password::hash(QString::fromLatin1(seed::adminInitialPassword)),
               QString::fromLatin1(seed::adminLogin)},
              &err)) {
        if (error)
            *error = err;
        return false;
    }
    if (!tx.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

bool Db::createDatabase(const DbTarget &target, QString *error)
{
    const QString conn = QStringLiteral("create-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        if (target.kind == DbTarget::File) {
            if (QFileInfo::exists(target.filePath) && QFileInfo(target.filePath).size() > 0) {
                // An existing file is accepted only when it holds no tables.
                if (!openNamed(conn, target, error))
                    return false;
            } else if (!openNamed(conn, target, error, true)) {
                return false;
            }
        } else {
            QString refused;
            if (!openNamed(conn, target, &refused)) {
                // Make the server database when it is not there yet. Whatever else refused the
                // connection (the access rules, a missing CONNECT right, a full server) is the
                // cause to tell, also when making the database fails after it.
                const bool missing
                    = saysNoSuchDatabase(QSqlDatabase::database(conn, false).lastError());
                QSqlDatabase::removeDatabase(conn);
                static const QRegularExpression safeName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
                if (!safeName.match(target.database).hasMatch()) {
                    if (error)
                        *error = refused;
                    return false;
                }
                DbTarget admin = target;
                admin.database = QStringLiteral("postgres");
                const QString adminConn = conn + QStringLiteral("-admin");
                // The server's own database serves only to make the new one: when it refuses
                // the connection too, the cause named is the one for the database asked for.
                bool made = false;
                if (QString adminRefused; openNamed(adminConn, admin, &adminRefused)) {
                    QSqlDatabase adminDb = QSqlDatabase::database(adminConn, false);
                    QString err;
                    made = exec(
                        adminDb, createDatabaseStatement(adminDb, target.database), {}, &err);
                    if (!made && missing)
                        refused = err;
                    adminDb.close();
                }
                QSqlDatabase::removeDatabase(adminConn);
                if (!made) {
                    if (error)
                        *error = refused;
                    return false;
                }
                if (!openNamed(conn, target, error))
                    return false;
            }
        }
        ok = createSchema(QSqlDatabase::database(conn, false), error);
        QSqlDatabase::database(conn, false).close();
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}
