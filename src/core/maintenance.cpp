/*
 * Keeps the database of the program in working order without any window. ScriptBuilder turns
 * schema tables and columns into the upgrade script in a dialect's SQL. runScriptLine runs a
 * script line, skipping tables and columns that already exist, so the script can run again and
 * again. runInitialisation runs the delete lists inside one TransactionGuard. For the local
 * edition, checkDatabaseFile, restoreDatabase, compactDatabase and reconnect work through Db's
 * main connection, which they close and reopen, and they refuse when currentSession or the open
 * dialect says server.
 */
#include "maintenance.h"
#include "servercursor.h"

#include "errortext.h"
#include "database.h"
#include "session.h"
#include "schema.h"
#include "txguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace Maintenance {

// A report passes only when it was committed and no step Failed or was NotRun. Comment and
// AlreadyPresent steps do not count against it, so steps Ran, Comment and AlreadyPresent with
// committed true give true.
bool RunReport::ok() const
{
    if (!committed)
        return false;
    for (const StepResult &s : steps) {
        if (s.outcome == StepResult::Failed || s.outcome == StepResult::NotRun)
            return false;
    }
    return true;
}

QList<StepResult> RunReport::failures() const
{
    QList<StepResult> out;
    for (const StepResult &s : steps) {
        if (s.outcome == StepResult::Failed)
            out << s;
    }
    return out;
}

// With maxLines 10 and 12 failures this gives ten "statement：error" lines and then a line giving
// the total of 12. With exactly 10 failures the loop ends before the check, so no total line is
// added. With maxLines 0 only the total line appears.
QString RunReport::failureText(int maxLines) const
{
    QStringList lines;
    const QList<StepResult> failed = failures();
    for (const StepResult &s : failed) {
        if (lines.size() == maxLines) {
            lines << QStringLiteral("……（共 %1 条）").arg(failed.size());
            break;
        }
        lines << s.statement + QStringLiteral("：") + s.error;
    }
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Either sign is enough. With no session and the main connection closed, the answer is false.
bool isServerEdition()
{
    if (currentSession && currentSession->isServer())
        return true;
    return Db::isOpen() && Db::dialect().isServer();
}

const QString &networkRefusal()
{
    static const QString text = QStringLiteral("本机为网络版，数据库在服务器上，不能在本机执行此操"
                                               "作。请在服务器端进行数据库的恢复和维护！");
    return text;
}

// Every error pointer in this file may be null; the text is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// --- the upgrade script ---------------------------------------------------------------------

// One change of the script: a comment, a blank line, a new table (with the columns that older
// versions added to it one by one), added columns, a print-format row or a fill-in update.
struct ScriptBuilder
{
    // Bound by reference, so the builder must not outlive the Dialect it was given.
    const Dialect &d;
    QStringList lines;
    // Names of the tables the script creates, and "TABLE.COLUMN" of columns added to tables it
    // does not create; these feed upgradeTables and upgradeColumns.
    QStringList tables;
    QStringList columns;

    void comment(const char *text) { lines << QStringLiteral("//") + QString::fromUtf8(text); }
    void blank() { lines << QString(); }

    // An unknown name asserts in debug builds; otherwise null comes back and the caller adds no
    // line.
    static const schema::Table *tableOf(const char *name)
    {
        const schema::Table *t = schema::findTable(QString::fromLatin1(name));
        Q_ASSERT_X(t, "upgradeScript", name);
        return t;
    }

    // The CREATE text comes from the full schema table, so on a new database the later ALTER lines
    // find their columns present and are skipped. When the table already exists, the CREATE is
    // skipped and the ALTER lines add whatever columns it lacks.
    void createTable(const char *name, std::initializer_list<const char *> laterColumns = {})
    {
        const schema::Table *t = tableOf(name);
        if (!t)
            return;
        tables << t->name;
        for (QString sql : d.createTable(*t)) {
            // Indexes of a table made by an earlier run are already there.
            sql.replace(QRegularExpression(QStringLiteral("^CREATE INDEX ")),
                QStringLiteral("CREATE INDEX IF NOT EXISTS "));
            lines << sql;
        }
        // Passing false keeps these columns out of the columns list, because the table itself is
        // already listed in tables.
        for (const char *c : laterColumns)
            addColumnLine(*t, QString::fromLatin1(c), false);
    }

    void addColumns(const char *table, std::initializer_list<const char *> names)
    {
        const schema::Table *t = tableOf(table);
        if (!t)
            return;
        for (const char *c : names)
            addColumnLine(*t, QString::fromLatin1(c), true);
    }

    // A column missing from the schema asserts in debug builds and adds no line.
    void addColumnLine(const schema::Table &t, const QString &name, bool record)
    {
        if (const schema::Column *c = schema::tableColumn(&t, name)) {
            lines << d.addColumn(t.name, *c);
            if (record)
                columns << t.name + QLatin1Char('.') + c->name;
            return;
        }
        Q_ASSERT_X(false, "upgradeScript", qPrintable(t.name + QLatin1Char('.') + name));
    }

    // The row is added only when its key is missing, so a second run leaves it alone.
    void printFormat(const char *dm, const char *mc, const char *dz = nullptr)
    {
        const QString key = QString::fromLatin1(dm);
        const QString name = QString::fromUtf8(mc);
        if (dz) {
            // Both uses of %1 take the key, so printFormat("TXM", …) inserts only when no GG_DJ
            // row has DM = 'TXM'.
            lines << QStringLiteral("INSERT INTO GG_DJ (DM,MC,DZ) SELECT '%1','%2','%3' WHERE NOT "
                                    "EXISTS (SELECT 1 FROM GG_DJ WHERE DM = '%1')")
                         .arg(key, name, QString::fromUtf8(dz));
        } else {
            lines << QStringLiteral("INSERT INTO GG_DJ (DM,MC) SELECT '%1','%2' WHERE NOT EXISTS "
                                    "(SELECT 1 FROM GG_DJ WHERE DM = '%1')")
                         .arg(key, name);
        }
    }

    // Goes in as written, not through the dialect.
    void sql(const char *text) { lines << QString::fromLatin1(text); }
};

// Each fill-in UPDATE comes after the addColumns line that adds its column, as with ZK and ZQDJ of
// RKD_MX, so the column exists when the update runs.
ScriptBuilder buildScript(const Dialect &d)
{
    ScriptBuilder s { d, {}, {}, {} };
    s.comment("充值单加仓库名");
    s.addColumns("CZD_ZB", { "CKMC" });
    s.blank();
    s.createTable("JCD_ZB");
    s.addColumns("XSD_ZB", { "MS" });
    s.addColumns("KC_KCDTB", { "JCSL" });
    s.blank();
    s.comment("仓库加地址电话");
    s.addColumns("BM_CK", { "DM", "DZ", "DH" });
    s.blank();
    s.createTable("DBD_ZB");
    s.createTable("DBD_MX");
    s.blank();
    s.createTable("BM_TXMBQ");
    s.printFormat("TXMBQ", "标签打印格式");
    s.blank();
    s.comment("充值 兑积分加仓库编码");
    s.addColumns("CZD_ZB", { "CKBM" });
    s.addColumns("DJF_ZB", { "CKBM" });
    s.addColumns("FKD_ZB", { "CKBM" });
    s.addColumns("SKD_ZB", { "CKBM" });
    s.blank();
    s.comment("销售单加零售价");
    s.addColumns("XSD_MX", { "ZQYJ" });
    s.blank();
    s.comment("全场打折");
    s.addColumns("BM_GSXX", { "TZK" });
    s.blank();
    s.comment("前台交班");
    s.addColumns("XSD_ZB", { "JB" });
    s.addColumns("XTD_ZB", { "JB" });
    s.createTable("JBD_ZB");
    s.blank();
    s.addColumns("CZD_ZB", { "KHBM" });
    s.blank();
    s.printFormat("bb_jxchz", "进销存汇总表打印格式");
    s.blank();
    s.printFormat("CZD", "充值单打印格式");
    s.blank();
    s.comment("充值送积分");
    s.addColumns("CZD_ZB", { "ZSJF" });
    s.blank();
    s.comment("提成功能");
    s.addColumns("BM_SP", { "TSL", "TJE" });
    s.blank();
    s.comment("销售单、销退单加时间");
    s.addColumns("XSD_ZB", { "SJ" });
    s.addColumns("XTD_ZB", { "SJ" });
    s.blank();
    s.comment("加库存下限");
    s.addColumns("BM_SP", { "KCXX" });
    s.comment("入库单加折扣");
    s.addColumns("RKD_MX", { "ZK", "ZQDJ" });
    s.sql("UPDATE RKD_MX SET ZK = 1 WHERE ZK IS NULL");
    s.sql("UPDATE RKD_MX SET ZQDJ = DJ WHERE ZQDJ IS NULL");
    s.blank();
    s.createTable("GG_BD", { "BBName", "XH", "T_Name", "T_KD", "T_XS" });
    s.blank();
    s.addColumns("BM_YG", { "ZW" });
    s.addColumns("BM_KH", { "KH" });
    s.addColumns("BM_KH", { "QTDH" });
    s.blank();
    s.printFormat("BB_LSZ", "流水账打印格式", "流水账打印格式1.frf");
    s.blank();
    s.addColumns("BM_SP", { "TP" });
    s.blank();
    s.addColumns("BM_KH", { "JSRBM", "JSRJF" });
    s.sql("UPDATE BM_KH SET JSRJF = 0 WHERE JSRJF IS NULL");
    s.blank();
    s.createTable("JF_XG",
        { "ID", "RQ", "KHBM", "KHMC", "ZJF", "DXJF", "SYJF", "X_ZJF", "X_DXJF", "X_SYJF" });
    s.blank();
    s.createTable("GG_XZ", { "YGBM", "DJLX", "RQ", "DJSL" });
    s.blank();
    s.addColumns("BM_SP", { "JFGZ" });
    s.addColumns("BM_SPLB", { "JFGZ" });
    s.addColumns("XSD_MX", { "JFGZ", "MXJF" });
    s.addColumns("XTD_MX", { "JFGZ", "MXJF" });
    s.blank();
    s.addColumns("BM_KH", { "QF" });
    s.blank();
    s.createTable("BM_TXM", { "ID", "XH", "SPBM", "SPMC", "TXH", "SL", "LSJ", "SJ1", "TXM" });
    s.printFormat("TXM", "条形码打印格式");
    return s;
}

const QRegularExpression &createTablePattern()
{
    // This captures the table name whether or not IF NOT EXISTS is present, in any case. For
    // example, "create table GG_BD (" captures GG_BD, because \w+ stops at the space or bracket.
    static const QRegularExpression re(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &addColumnPattern()
{
    // COLUMN is optional, so "ALTER TABLE BM_SP ADD TP …" and "ALTER TABLE BM_SP ADD COLUMN TP …"
    // both capture BM_SP and TP.
    static const QRegularExpression re(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?:COLUMN\\s+)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

// Blank and "//" lines are sorted out after trimming, so leading spaces do not make a comment run.
// CREATE INDEX lines match neither pattern and reach the database on every run; they rely on their
// IF NOT EXISTS.
StepResult runScriptLine(QSqlDatabase db, const QString &line)
{
    StepResult r;
    r.statement = line;
    const QString sql = line.trimmed();
    if (sql.isEmpty()) {
        r.outcome = StepResult::Nothing;
        return r;
    }
    if (sql.startsWith(QLatin1String("//"))) {
        r.outcome = StepResult::Comment;
        return r;
    }
    // The dialect comes from the connection itself, not from the one the script was built with.
    const Dialect d = Dialect::of(db);
    QRegularExpressionMatch m = createTablePattern().match(sql);
    // Captured names are lowered before they are looked up in the existing-table and
    // existing-column lists.
    if (m.hasMatch() && d.existingTables(db).contains(m.captured(1).toLower())) {
        r.outcome = StepResult::AlreadyPresent;
        return r;
    }
    m = addColumnPattern().match(sql);
    if (m.hasMatch()) {
        const QString table = m.captured(1).toLower();
        // An added column whose table does not exist is not skipped; the statement goes to the
        // database.
        if (d.existingTables(db).contains(table)
            && d.existingColumns(db, table).contains(m.captured(2).toLower())) {
            r.outcome = StepResult::AlreadyPresent;
            return r;
        }
    }
    QString err;
    if (Db::exec(db, sql, {}, &err)) {
        r.outcome = StepResult::Ran;
    } else {
        r.outcome = StepResult::Failed;
        r.error = err;
    }
    return r;
}

QStringList upgradeScript(const Dialect &dialect)
{
    return buildScript(dialect).lines;
}

QStringList upgradeTables()
{
    // The dialect only shapes the SQL text, while the names come from the schema, so SQLite serves
    // for every edition.
    return buildScript(Dialect(Dialect::SQLite)).tables;
}

QStringList upgradeColumns()
{
    return buildScript(Dialect(Dialect::SQLite)).columns;
}

RunReport runUpgrade(const QStringList &lines, QSqlDatabase db)
{
    // Tables change under the lists' cursors, which would hold them up for ever.
    ServerCursor::releaseAll();
    RunReport report;
    for (const QString &line : lines)
        report.steps << runScriptLine(db, line);
    // Columns the script added may be look-up columns: their indexes follow.
    QString err;
    // A failure here only logs a warning; the report and its committed flag stay as they were.
    if (!Db::addMissingIndexes(db, &err))
        qWarning("brelno: indexes not added: %s", qPrintable(err));
    return report;
}

// --- initialisation -----------------------------------------------------------------------

QStringList initialisationStatements(InitMode mode)
{
    // Each bill type's header table (_zb) is listed together with its detail table (_mx).
    static const QStringList bills = {
        QStringLiteral("delete from rkd_zb"),
        QStringLiteral("delete from rkd_mx"),
        QStringLiteral("delete from skd_zb"),
        QStringLiteral("delete from skd_mx"),
        QStringLiteral("delete from fkd_zb"),
        QStringLiteral("delete from fkd_mx"),
        QStringLiteral("delete from thd_zb"),
        QStringLiteral("delete from thd_mx"),
        QStringLiteral("delete from xsd_zb"),
        QStringLiteral("delete from xsd_mx"),
        QStringLiteral("delete from xtd_zb"),
        QStringLiteral("delete from xtd_mx"),
        QStringLiteral("delete from zcd_zb"),
        QStringLiteral("delete from srd_zb"),
    };
    static const QStringList stockAndTopUps = {
        QStringLiteral("delete from pdd_zb"),
        QStringLiteral("delete from pdd_mx"),
        QStringLiteral("delete from kc_kcdtb"),
        QStringLiteral("delete from czd_zb"),
        QStringLiteral("delete from DJF_MX"),
        QStringLiteral("delete from DJF_ZB"),
    };
    QStringList out = bills;
    // Business documents keep the customers but zero their balances and points. The update stays
    // out of AllData because the customers are deleted there.
    if (mode == InitMode::BusinessDocuments) {
        out += stockAndTopUps;
        out << QStringLiteral("update bm_kh set zhye=0,zhqk=0,zjf=0,syjf=0,dxjf=0,ljxf=0");
        return out;
    }
    // After the base data is emptied, the default customer '999' and supplier '001' are inserted
    // again.
    out << QStringLiteral("delete from bm_sp") << QStringLiteral("delete from bm_splb")
        << QStringLiteral("delete from bm_ghs") << QStringLiteral("delete from bm_kh")
        << QStringLiteral("insert into bm_kh (BM,MC) values('999','普通客户')")
        << QStringLiteral("insert into bm_ghs (BM,MC) values('001','通用供货商')");
    out += stockAndTopUps;
    return out;
}

RunReport runInitialisation(InitMode mode, QSqlDatabase db)
{
    RunReport report;
    const QStringList statements = initialisationStatements(mode);
    TransactionGuard tx(db);
    // If BEGIN did not take, every statement is recorded as NotRun. After a failed statement, the
    // ones after it are also recorded as NotRun.
    bool failed = !tx.isActive();
    for (const QString &sql : statements) {
        StepResult r;
        r.statement = sql;
        if (failed) {
            r.outcome = StepResult::NotRun;
        } else {
            QString err;
            if (Db::exec(db, sql, {}, &err)) {
                r.outcome = StepResult::Ran;
            } else {
                r.outcome = StepResult::Failed;
                r.error = err;
                failed = true;
            }
        }
        report.steps << r;
    }
    // This covers a failed BEGIN. No statement failure is recorded then, so a BEGIN step carrying
    // the connection's last error goes first, and the whole report reads as not committed.
    if (!tx.isActive() && report.failures().isEmpty()) {
        StepResult r;
        r.statement = QStringLiteral("BEGIN");
        r.outcome = StepResult::Failed;
        r.error = db.lastError().text();
        report.steps.prepend(r);
    }
    if (failed) {
        tx.rollback();
        report.committed = false;
    } else if (!tx.commit()) {
        report.committed = false;
        StepResult r;
        r.statement = QStringLiteral("COMMIT");
        r.outcome = StepResult::Failed;
        r.error = tx.lastError();
        report.steps << r;
    }
    return report;
}

// --- files of the local edition ---------------------------------------------------------------

bool checkDatabaseFile(const QString &file, QString *error, bool readOnly)
{
    if (!QFileInfo(file).isFile()) {
        setError(error, QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(file)));
        return false;
    }
    // A unique connection name keeps the check apart from the main connection and from other
    // checks.
    const QString conn = QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        // Read-only, so that checking a backup never changes it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(file);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            setError(error, ErrorText::database(db.lastError()));
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
                setError(error, QStringLiteral("不是有效的账套文件：%1").arg(ErrorText::database(q.lastError())));
            } else {
                QStringList problems;
                while (q.next())
                    problems << q.value(0).toString();
                // A sound file gives exactly one row, "ok". Anything else is reported with at most
                // its first five rows.
                if (problems != QStringList { QStringLiteral("ok") }) {
                    setError(error,
                        QStringLiteral("账套文件已损坏：%1")
                            .arg(problems.mid(0, 5).join(QLatin1Char('\n'))));
                } else {
                    // A sound SQLite file counts as this program's only when it has both bm_yg and
                    // gg_dj.
                    const QStringList tables = Dialect(Dialect::SQLite).existingTables(db);
                    if (!tables.contains(QStringLiteral("bm_yg"))
                        || !tables.contains(QStringLiteral("gg_dj"))) {
                        setError(error, QStringLiteral("这个文件不是本软件的账套。"));
                    } else {
                        ok = true;
                    }
                }
            }
            // The query and the connection are finished inside the block, so no handle is in use
            // when removeDatabase runs.
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    return ok;
}

namespace {

// The side files SQLite keeps beside a database in WAL mode. They belong to the file they sit
// beside, so they move with it.
const QStringList &sideSuffixes()
{
    static const QStringList s = { QStringLiteral("-wal"), QStringLiteral("-shm") };
    return s;
}

bool moveDatabaseFile(const QString &from, const QString &to)
{
    // QFile::rename does not overwrite, so the target and its side files are removed first. Only
    // the main file's rename decides the result; side files that fail to move are ignored.
    QFile::remove(to);
    for (const QString &s : sideSuffixes())
        QFile::remove(to + s);
    if (!QFile::rename(from, to))
        return false;
    for (const QString &s : sideSuffixes()) {
        if (QFileInfo::exists(from + s))
            QFile::rename(from + s, to + s);
    }
    return true;
}

void removeDatabaseFile(const QString &file)
{
    QFile::remove(file);
    for (const QString &s : sideSuffixes())
        QFile::remove(file + s);
}

bool connectionWorks(QString *error)
{
    // The database is queried, not just opened, so a file that opens but lacks BM_YG counts as
    // failed.
    QSqlQuery q(Db::main());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM BM_YG")) || !q.next()) {
        setError(error, ErrorText::database(q.lastError()));
        return false;
    }
    return true;
}

} // namespace

bool restoreDatabase(const QString &backupFile, QString *error)
{
    const DbTarget target = Db::currentTarget();
    if (isServerEdition() || target.kind != DbTarget::File) {
        setError(error, networkRefusal());
        return false;
    }
    const QString dbFile = target.filePath;
    if (!QFileInfo(backupFile).isFile()) {
        setError(error, QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(backupFile)));
        return false;
    }
    const QString canonicalBackup = QFileInfo(backupFile).canonicalFilePath();
    // Canonical paths make a link or a relative path to the file in use compare equal to it.
    if (canonicalBackup == QFileInfo(dbFile).canonicalFilePath()) {
        setError(error, QStringLiteral("所选文件就是正在使用的账套。"));
        return false;
    }

    // Copy first, beside the database, and check the copy: a bad file or a failed copy leaves
    // everything as it was, and the user's backup is never touched.
    const QString incoming = dbFile + QStringLiteral(".restore");
    removeDatabaseFile(incoming);
    if (!QFile::copy(backupFile, incoming)) {
        removeDatabaseFile(incoming);
        setError(
            error, QStringLiteral("不能复制文件：%1").arg(QDir::toNativeSeparators(backupFile)));
        return false;
    }
    // The copy is given owner read and write so it can be checked read-write and used as the
    // database.
    QFile(incoming).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!checkDatabaseFile(incoming, error, false)) {
        removeDatabaseFile(incoming);
        return false;
    }
    // The check may leave -wal and -shm files of the copy behind; they are dropped so the copy
    // moves alone.
    for (const QString &side : sideSuffixes())
        QFile::remove(incoming + side);

    // The open connection holds the file, so it is closed before the file is moved.
    Db::close();
    const QString previous = dbFile + QStringLiteral(".before-restore");
    QString reopenError;
    // If the file in use cannot be moved aside, the copy is discarded and the old file is opened
    // again. A failure to reopen is not reported.
    if (!moveDatabaseFile(dbFile, previous)) {
        removeDatabaseFile(incoming);
        Db::open(target, &reopenError);
        setError(error, QStringLiteral("不能替换正在使用的账套文件。"));
        return false;
    }
    QString err;
    // The old file is deleted only after the new one has opened and answered a query.
    if (QFile::rename(incoming, dbFile) && Db::open(target, &err) && connectionWorks(&err)) {
        removeDatabaseFile(previous);
        return true;
    }
    // Put the previous database back and open it again.
    Db::close();
    removeDatabaseFile(dbFile);
    removeDatabaseFile(incoming);
    moveDatabaseFile(previous, dbFile);
    Db::open(target, &reopenError);
    // err is empty when the rename itself failed, because Db::open was never reached; the general
    // message is used then.
    setError(error, err.isEmpty() ? QStringLiteral("不能替换正在使用的账套文件。") : err);
    return false;
}

bool compactDatabase(QString *error)
{
    if (isServerEdition() || Db::currentTarget().kind != DbTarget::File) {
        setError(error, networkRefusal());
        return false;
    }
    // VACUUM runs on the main connection, so the connection stays open throughout.
    QSqlDatabase db = Db::main();
    QString err;
    if (!Db::exec(db, QStringLiteral("VACUUM"), {}, &err)) {
        setError(error, err);
        return false;
    }
    // The check succeeds only on a single "ok" row; otherwise problems holds the error or the
    // first five rows.
    auto check = [&db](QString *problems) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
            *problems = q.lastError().text();
            return false;
        }
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        *problems = rows.mid(0, 5).join(QLatin1Char('\n'));
        return rows == QStringList { QStringLiteral("ok") };
    };
    QString problems;
    if (check(&problems))
        return true;
    // Damaged indexes are the fault a rebuild can mend; the rows themselves are kept.
    Db::exec(db, QStringLiteral("REINDEX"), {}, &err);
    if (check(&problems))
        return true;
    setError(error, problems);
    return false;
}

bool reconnect(QString *error, const DbTarget *target)
{
    // With a null target, the current target is read before Db::close.
    const DbTarget to = target ? *target : Db::currentTarget();
    Db::close();
    QString err;
    if (!Db::open(to, &err) || !connectionWorks(&err)) {
        Db::close();
        setError(error, err);
        return false;
    }
    return true;
}

} // namespace Maintenance
