/*
 * Rules behind the settings windows, covered in turn below: the xsd switches of the settings file,
 * checks on typed numbers, picture and backup paths, the single company row, a party's name, a SQL
 * tool that runs one typed statement and lays its result out as fixed-width text, and the password
 * change. The saves check every typed value before any write, then write inside a TransactionGuard
 * and turn any failure into a message. The SQL tool can hand rows beyond its first step to
 * SqlToolRows, which keeps the open query and the column widths and gives further lines through
 * next() until the query is used up.
 */
#include "settings_rules.h"

#include "sqlstatements.h"
#include "servercursor.h"

#include "apppaths.h"
#include "database.h"
#include "errortext.h"
#include "inifile.h"
#include "money.h"
#include "numbersign.h"
#include "password.h"
#include "secrettext.h"
#include "session.h"
#include "txguard.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace SettingsRules {

namespace {

const QString xsd = QStringLiteral("xsd");
const QString T = QStringLiteral("T");
const QString F = QStringLiteral("F");

QString tf(bool on)
{
    return on ? T : F;
}

} // namespace

bool xsdSwitch(const IniFile &ini, const QString &key)
{
    // CKKH alone defaults to on when the key is missing, and every other switch defaults to off.
    // Only the exact text "T" counts as on, so "t" reads as off.
    const bool onWhenMissing = key.compare(QLatin1String("CKKH"), Qt::CaseInsensitive) == 0;
    return ini.readString(xsd, key, onWhenMissing ? T : F) == T;
}

QString nofkcSetting()
{
    // Without a session the setting reads as off instead of failing.
    return currentSession ? currentSession->ini().readString(xsd, QStringLiteral("NOFKC"), F) : F;
}

XsdSettings loadXsd(const IniFile &ini)
{
    XsdSettings s;
    s.zdkd = xsdSwitch(ini, QStringLiteral("zdkd"));
    s.gdxp = xsdSwitch(ini, QStringLiteral("gdxp"));
    s.tcqx = xsdSwitch(ini, QStringLiteral("tcqx"));
    s.NOFKC = xsdSwitch(ini, QStringLiteral("NOFKC"));
    s.KH_SK = xsdSwitch(ini, QStringLiteral("KH_SK"));
    s.yl = xsdSwitch(ini, QStringLiteral("yl"));
    s.skdy = xsdSwitch(ini, QStringLiteral("skdy"));
    s.dyqx = xsdSwitch(ini, QStringLiteral("dyqx"));
    s.CKKH = xsdSwitch(ini, QStringLiteral("CKKH"));
    s.DDH = xsdSwitch(ini, QStringLiteral("DDH"));
    // The text settings keep their stored text as it is. JSJF, TXSW, HSFS and tcqxFS fall back to
    // the defaults given here.
    s.JSJF = ini.readString(xsd, QStringLiteral("JSJF"), QStringLiteral("0"));
    s.TXSW = ini.readString(xsd, QStringLiteral("TXSW"), QStringLiteral("2"));
    s.HSFS = ini.readString(xsd, QStringLiteral("HSFS"), QStringLiteral("加权平均"));
    s.GXXH = ini.readString(xsd, QStringLiteral("GXXH"));
    s.GXDK = ini.readString(xsd, QStringLiteral("GXDK"));
    s.tcqx1 = ini.readString(xsd, QStringLiteral("tcqx1"));
    s.tcqx2 = ini.readString(xsd, QStringLiteral("tcqx2"));
    s.tcqx3 = ini.readString(xsd, QStringLiteral("tcqx3"));
    s.tcqxFS = ini.readString(xsd, QStringLiteral("tcqxFS"), QStringLiteral("1"));
    return s;
}

bool saveXsd(IniFile &ini, const XsdSettings &s, QString *error)
{
    // One write of the file for the whole save: a half-written settings file helps nobody.
    ini.beginUpdate();
    ini.writeString(xsd, QStringLiteral("yl"), tf(s.yl));
    ini.writeString(xsd, QStringLiteral("skdy"), tf(s.skdy));
    ini.writeString(xsd, QStringLiteral("gdxp"), tf(s.gdxp));
    ini.writeString(xsd, QStringLiteral("zdkd"), tf(s.zdkd));
    ini.writeString(xsd, QStringLiteral("tcqx"), tf(s.tcqx));
    ini.writeString(xsd, QStringLiteral("NOFKC"), tf(s.NOFKC));
    ini.writeString(xsd, QStringLiteral("dyqx"), tf(s.dyqx));
    ini.writeString(xsd, QStringLiteral("KH_SK"), tf(s.KH_SK));
    ini.writeString(xsd, QStringLiteral("DDH"), tf(s.DDH));
    ini.writeString(xsd, QStringLiteral("CKKH"), tf(s.CKKH));
    ini.writeString(xsd, QStringLiteral("jsjf"), s.JSJF);
    ini.writeString(xsd, QStringLiteral("tcqx1"), s.tcqx1);
    ini.writeString(xsd, QStringLiteral("tcqx2"), s.tcqx2);
    ini.writeString(xsd, QStringLiteral("tcqx3"), s.tcqx3);
    ini.writeString(xsd, QStringLiteral("tcqxFS"), s.tcqxFS);
    ini.writeString(xsd, QStringLiteral("TXSW"), s.TXSW);
    ini.writeString(xsd, QStringLiteral("GXXH"), s.GXXH);
    ini.writeString(xsd, QStringLiteral("GXDK"), s.GXDK);
    ini.writeString(xsd, QStringLiteral("HSFS"), s.HSFS);
    // When the single write fails, the file's error is handed back and the settings are reloaded,
    // so that later reads do not see values that were never stored.
    if (ini.endUpdate())
        return true;
    if (error)
        *error = ini.lastError();
    ini.reload();
    return false;
}

QStringList priceDecimals()
{
    return { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") };
}

QStringList costMethods()
{
    return { QStringLiteral("加权平均"), QStringLiteral("按商品资料进价") };
}

// The pattern allows surrounding spaces and one sign but no decimal point, so " 12 " passes while
// "12.0" is NotWhole. With low 1 and high 10000, "0" is OutOfRange and "10000" is Ok.
NumberCheck checkWholeNumber(const QString &text, int low, int high)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!whole.match(text).hasMatch())
        return NumberCheck::NotWhole;
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok) {
        // Too many digits for any integer: certainly outside the range.
        return NumberCheck::OutOfRange;
    }
    return (v < low || v > high) ? NumberCheck::OutOfRange : NumberCheck::Ok;
}

bool parseNumber(const QString &text, double *value)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok;
}

// A path inside the program's home folder is returned relative to it, so home/pics/a.jpg becomes
// pics/a.jpg. A path whose relative form begins with ".." lies outside and stays absolute, and a
// relative path is returned as cleaned.
QString normalizedPictureFile(const QString &path)
{
    QString p = path.trimmed();
    if (p.isEmpty())
        return p;
    p = QDir::cleanPath(AppPaths::normalized(p));
    if (QDir::isAbsolutePath(p)) {
        const QString rel = QDir(AppPaths::home()).relativeFilePath(p);
        if (!rel.startsWith(QLatin1String("..")))
            return rel;
    }
    return p;
}

namespace {
// The program's own backup folder as written in older rows: "backup\" or "\Backup\".
bool isProgramBackupFolder(const QString &relative)
{
    QString r = relative;
    // Leading and trailing slashes are stripped, so "/Backup/" and "backup" compare equal, case
    // ignored.
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    while (r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r.compare(QLatin1String("backup"), Qt::CaseInsensitive) == 0;
}
} // namespace

// Empty input stays empty. A raw "\Backup\" starts with a backslash; once normalized it matches
// the program's backup folder and maps to AppPaths::backupDir() plus "/". Any other relative or
// drive-relative folder is resolved through AppPaths::file. Every non-empty result ends in "/".
QString normalizedBackupFolder(const QString &path)
{
    const QString raw = path.trimmed();
    if (raw.isEmpty())
        return raw;
    // A leading "\" meant "on the program's drive": such rows name the program's folder.
    const bool driveRelative = raw.startsWith(QLatin1Char('\\'));
    QString p = QDir::cleanPath(AppPaths::normalized(raw));
    if (isProgramBackupFolder(p) && (driveRelative || QDir::isRelativePath(p)))
        return AppPaths::backupDir() + QLatin1Char('/');
    // The backup on exit reads the folder as it stands, so a relative one is made absolute.
    if (driveRelative || QDir::isRelativePath(p))
        p = AppPaths::file(p);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString checkBackupFolder(const QString &stored)
{
    const QString p = normalizedBackupFolder(stored);
    if (p.isEmpty())
        return {}; // no folder named: the backup goes to the program's own folder
    // The program's own backup folder is created when it is missing instead of being refused. Any
    // other folder must already exist as a directory, or the message names the folder as typed.
    if (p == AppPaths::backupDir() + QLatin1Char('/')) {
        QDir().mkpath(AppPaths::backupDir());
        return {};
    }
    if (!QFileInfo(p).isDir())
        return QStringLiteral("备份位置“%1”不是一个已存在的文件夹，请重新指定！")
            .arg(stored.trimmed());
    return {};
}

// ---- Company record ----------------------------------------------------------------------

namespace {
QString columnText(const QSqlRecord &r, const char *name)
{
    // A missing column and a NULL value both give empty text, so a table lacking one of these
    // columns still loads.
    const int i = r.indexOf(QLatin1String(name));
    if (i < 0 || r.isNull(i))
        return {};
    return r.value(i).toString();
}

QString wholeNumberText(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        return v.toString();
    // Whole values below 1e15 are written without a decimal part, so 10.0 gives "10". Other
    // numbers use up to 15 significant digits, and a value that is not numeric keeps its own text.
    if (d == std::floor(d) && std::abs(d) < 1e15)
        return QString::number(qlonglong(d));
    return QString::number(d, 'g', 15);
}
} // namespace

// The record is reset first, so a failed or empty read leaves no earlier values behind. Only the
// first row of bm_GSXX is read.
bool loadCompany(CompanyRecord *record, QString *error)
{
    *record = CompanyRecord {};
    QSqlQuery q(Db::main());
    if (!q.exec(QStringLiteral("select * from bm_GSXX"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // An empty table is not an error: the window gets blank fields and a discount of "1.00".
    if (!q.next()) {
        record->TZK = QStringLiteral("1.00");
        return true;
    }
    const QSqlRecord r = q.record();
    record->gsmc = columnText(r, "gsmc");
    record->DH = columnText(r, "DH");
    record->DZ = columnText(r, "DZ");
    record->log = columnText(r, "log");
    record->bf = columnText(r, "bf");
    record->MR_GHS = columnText(r, "MR_GHS");
    record->MR_GHSMC = columnText(r, "MR_GHSMC");
    record->MR_KH = columnText(r, "MR_KH");
    record->MR_KHMC = columnText(r, "MR_KHMC");
    const int xi = r.indexOf(QLatin1String("xjf"));
    if (xi >= 0 && !r.isNull(xi))
        record->xjf = wholeNumberText(r.value(xi));
    const int ti = r.indexOf(QLatin1String("TZK"));
    double tzk = 1.0;
    // An empty or NULL TZK counts as 1. The rate is always shown with two decimals, so 0.9 gives
    // "0.90".
    if (ti >= 0 && !r.isNull(ti) && !r.value(ti).toString().trimmed().isEmpty())
        tzk = r.value(ti).toDouble();
    record->TZK = QString::number(tzk, 'f', 2);
    return true;
}

// The checks run in order, and the first that fails sets `message` and returns false before
// anything is written. xjf must be a whole number from 1 to 10000. TZK must be a number within its
// column's range and not negative. The backup folder must pass checkBackupFolder.
bool saveCompany(const CompanyRecord &rec, QString *message)
{
    double xjf = 0;
    if (checkWholeNumber(rec.xjf, 1, 10000) != NumberCheck::Ok || !parseNumber(rec.xjf, &xjf)) {
        *message = QStringLiteral("“消费多少元积一分”请输入1至10000之间的整数！");
        return false;
    }
    if (!Decimal::parse(rec.TZK) || !parseNumber(rec.TZK, nullptr)) {
        *message = QStringLiteral("“全场打折”请输入数字！");
        return false;
    }
    // The range of its column (two decimals), as for every typed number.
    QString why;
    const auto typedTzk = Money::typedNumber(rec.TZK, false, 2, &why);
    if (!typedTzk || typedTzk->isNull()) {
        *message = QStringLiteral("“全场打折”：") + why;
        return false;
    }
    // A discount rate is never negative: the stored one stays.
    if (const QString why = Money::signRefusal(*typedTzk, Money::Sign::NotNegative,
            QStringLiteral("全场打折"));
        !why.isEmpty()) {
        *message = why;
        return false;
    }
    const std::optional<Decimal> tzk = Decimal::fromVariant(*typedTzk);
    const QString bfMessage = checkBackupFolder(rec.bf);
    if (!bfMessage.isEmpty()) {
        *message = bfMessage;
        return false;
    }
    // Values follow the column order shared by the update and the insert. Codes and the company
    // name are trimmed, and paths are stored normalized. TZK is rounded half away from zero to two
    // decimals, so 0.855 is bound as 0.86.
    const QVariantList values = { rec.gsmc.trimmed(), rec.DZ, rec.DH, rec.MR_GHS.trimmed(),
        rec.MR_GHSMC, rec.MR_KH.trimmed(), rec.MR_KHMC, normalizedPictureFile(rec.log),
        normalizedBackupFolder(rec.bf), qlonglong(xjf),
        tzk->rounded(2, Decimal::Rounding::HalfAwayFromZero).toDouble() };
    QString error;
    {
        TransactionGuard tx;
        const QString count = QStringLiteral("select count(*) from BM_GSXX");
        // The count and the write run in the same transaction. The update has no where clause, so
        // when rows exist every row of BM_GSXX is set.
        const bool exists = Db::scalar(count).toInt() > 0;
        const QString sql = exists
            ? QStringLiteral("update BM_GSXX set GSMC = ?, DZ = ?, DH = ?, MR_GHS = ?, "
                             "MR_GHSMC = ?, MR_KH = ?, MR_KHMC = ?, LOG = ?, BF = ?, xjf = ?, "
                             "TZK = ?")
            : QStringLiteral(
                "insert into BM_GSXX (GSMC, DZ, DH, MR_GHS, MR_GHSMC, MR_KH, "
                "MR_KHMC, LOG, BF, xjf, TZK) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The error comes from whichever step failed: starting the transaction, the statement
        // itself, or the commit. An empty error means every step succeeded.
        if (!tx.isActive())
            error = tx.lastError();
        else if (Db::exec(sql, values, &error) && tx.commit())
            error.clear();
        else if (error.isEmpty())
            error = tx.lastError();
    }
    if (!error.isEmpty()) {
        *message = QStringLiteral("保存失败：") + error;
        return false;
    }
    message->clear();
    return true;
}

bool lookupPartyName(PartyKind kind, const QString &code, QString *name, QString *error)
{
    // Returns false with `error` set only when the query fails. An unknown code returns false and
    // leaves `error` as it was, so callers tell the two cases apart by the error text.
    const QString sql = kind == PartyKind::Customer
        ? QStringLiteral("select mc from bm_kh where bm = ?")
        : QStringLiteral("select mc from bm_ghs where bm = ?");
    QSqlQuery q = Db::query(sql, { code.trimmed() });
    if (!q.isActive()) {
        if (error)
            *error = ErrorText::database(q.lastError());
        return false;
    }
    if (!q.next())
        return false;
    *name = q.value(0).toString();
    return true;
}

// ---- SQL tool ----------------------------------------------------------------------------

int textCells(const QString &text)
{
    // Counts the cells a text takes in a fixed-width layout: characters in the listed CJK, Hangul
    // and full-width ranges count two, others one. A surrogate pair counts two in all, because its
    // high half gives both and its low half is skipped. "A中" gives 3.
    int cells = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c.isLowSurrogate())
            continue;
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF)
            || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF)
            || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
            || (u >= 0xFFE0 && u <= 0xFFE6) || c.isHighSurrogate();
        cells += wide ? 2 : 1;
    }
    return cells;
}

QString sqlToolValueText(const QVariant &value)
{
    // Null and invalid values print as empty. Doubles use up to 15 significant digits, so 0.1
    // shows as 0.1 rather than as a long binary tail. Dates and times use fixed year-month-day and
    // 24-hour forms.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

namespace {
QString padded(const QString &text, int cells)
{
    // Pads with spaces up to the given cell count. A text already as wide or wider comes back
    // unshortened, so a longer later value pushes the rest of its line right.
    const int have = textCells(text);
    return have >= cells ? text : text + QString(cells - have, QLatin1Char(' '));
}
} // namespace

SqlToolRun runSqlTool(QSqlDatabase db, const QString &text, bool resultHasLines)
{
    // Without a SqlToolRows the whole result is read in one go.
    return runSqlTool(db, text, resultHasLines, nullptr);
}

namespace {
QString rowLine(const QSqlQuery &q, const QList<int> &widths)
{
    QString line;
    for (int c = 0; c < widths.size(); ++c)
        line += padded(sqlToolValueText(q.value(c)), widths.at(c)) + QLatin1Char(' ');
    return line;
}
} // namespace

// Gives up to `max` further lines in the widths fixed by the first step. When the query runs out,
// the object closes itself, so a list shorter than `max` means no rows are left.
QStringList SqlToolRows::next(int max)
{
    QStringList lines;
    while (m_open && lines.size() < max) {
        if (!m_query.next()) {
            close();
            break;
        }
        lines << rowLine(m_query, m_widths);
    }
    return lines;
}

void SqlToolRows::close()
{
    m_open = false;
    // finish() releases the pending result before the query object is replaced.
    m_query.finish();
    m_query = QSqlQuery();
}

SqlToolRun runSqlTool(QSqlDatabase db, const QString &typed, bool resultHasLines, SqlToolRows *rest)
{
    SqlToolRun run;
    // Blank input returns the default run unchanged and runs nothing.
    if (typed.trimmed().isEmpty())
        return run;
    // One statement per run on both databases: PostgreSQL would run "1; truncate BM_KH" whole,
    // also behind the expression path's "select ".
    const QStringList statements = splitSqlStatements(typed);
    if (statements.size() != 1) {
        run.kind = SqlToolRun::Error;
        run.message = statements.isEmpty()
            ? QStringLiteral("命令有误！") // only comments or semicolons
            : QStringLiteral("一次只能执行一条语句，请去掉分号后面的语句后再执行！");
        return run;
    }
    const QString &text = statements.first();
    // Any unfinished result of an earlier run is closed before the new statement runs.
    if (rest)
        rest->close();

    const QString upper = text.toUpper();
    auto has = [&upper](const char *word) { return upper.contains(QLatin1String(word)); };
    // The kind comes from substrings of the upper-cased text. Any of the four words makes a
    // command, which runs without reading rows; otherwise SELECT makes a query; anything else is
    // evaluated as an expression.
    const bool command = has("UPDATE") || has("DELETE") || has("INSERT") || has("ALTER");
    const bool statement = command || has("SELECT");
    // Whatever is typed may lock whole tables, which the open lists' cursors of this program
    // would hold up for ever.
    ServerCursor::releaseAll();

    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto failed = [&run, &q]() {
        run.kind = SqlToolRun::Error;
        run.lines.clear();
        run.message = QStringLiteral("命令有误！");
        run.error = q.lastError().text();
        return run;
    };

    if (!statement) {
        // An expression such as 1+2 runs as "select 1+2". Its text lines are shown followed by
        // "=3", taken from the first value of the first row.
        if (!q.exec(QStringLiteral("select ") + text))
            return failed();
        QString value;
        if (q.next())
            value = sqlToolValueText(q.value(0));
        run.kind = SqlToolRun::Expression;
        // With resultHasLines a blank line comes first, separating this output from what is
        // already shown.
        if (resultHasLines)
            run.lines << QString();
        run.lines << text.split(QLatin1Char('\n')) << QLatin1Char('=') + value;
        return run;
    }

    if (command) {
        if (!q.exec(text))
            return failed();
        run.kind = SqlToolRun::Command;
        run.message = QStringLiteral("操作成功！");
        return run;
    }

    if (!q.exec(text))
        return failed();
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    QList<QStringList> rows;
    bool more = false;
    // With `rest`, reading stops after sqlToolRowsPerStep rows, and `more` records that the query
    // may still have rows. Without `rest` every row is read.
    while (!(more = rest && rows.size() >= sqlToolRowsPerStep) && q.next()) {
        QStringList row;
        for (int c = 0; c < n; ++c)
            row << sqlToolValueText(q.value(c));
        rows << row;
    }
    // An error reported while iterating counts as a failure even when some rows were read.
    if (q.lastError().isValid())
        return failed();
    if (rows.isEmpty()) {
        run.kind = SqlToolRun::NoRows;
        run.message = QStringLiteral("无符合条件的数据！");
        return run;
    }

    // The drivers do not report declared widths alike, so a column is as wide as its label
    // or its widest value; both editions then lay a result out the same way.
    QList<int> widths;
    // Widths count cells, so a two-character Chinese label takes 4. A column labelled ID holding 7
    // and 123 gets width 3.
    for (int c = 0; c < n; ++c) {
        int w = textCells(rec.fieldName(c));
        for (const QStringList &row : std::as_const(rows))
            w = std::max(w, textCells(row.at(c)));
        widths << w;
    }
    QString header;
    for (int c = 0; c < n; ++c)
        header += padded(rec.fieldName(c), widths.at(c)) + QLatin1Char(' ');
    run.kind = SqlToolRun::Query;
    if (resultHasLines)
        run.lines << QString();
    // The rule under the header is as long as the header's cells, trailing separators included.
    run.lines << header << QString(textCells(header), QLatin1Char('='));
    if (more) {
        // The open query moves into `rest`, so later next() calls continue where this step
        // stopped, using the same widths.
        rest->m_query = std::move(q);
        rest->m_widths = widths;
        rest->m_open = true;
    }
    for (const QStringList &row : std::as_const(rows)) {
        QString line;
        for (int c = 0; c < n; ++c)
            line += padded(row.at(c), widths.at(c)) + QLatin1Char(' ');
        run.lines << line;
    }
    return run;
}

// ---- Password change ---------------------------------------------------------------------

PasswordChange changePassword(const QString &userCode, const QString &oldPassword,
    const QString &newPassword, const QString &repeatPassword, IniFile *loginSettings,
    QString *error)
{
    // In order: the user's stored password and login name are loaded, the old password is checked,
    // an empty or unrepeated new password is refused, the new hash is stored in a transaction, and
    // then the remembered login password is updated.
    QString err;
    QSqlQuery q
        = Db::query(QStringLiteral("select MM, DLMC from BM_YG where BM = ?"), { userCode });
    if (!q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return PasswordChange::Failed;
    }
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("找不到当前用户“%1”。").arg(userCode);
        return PasswordChange::Failed;
    }
    const QString stored = q.value(0).toString();
    const QString loginName = q.value(1).toString();
    // finish() releases the read's result before the update runs on the same connection.
    q.finish();

    // The old password is checked first, so a wrong old password is reported even when the new
    // entries are also faulty.
    if (!Password::verify(oldPassword, stored))
        return PasswordChange::WrongOld;
    if (newPassword.isEmpty())
        return PasswordChange::EmptyNew;
    if (newPassword != repeatPassword)
        return PasswordChange::Mismatch;

    {
        TransactionGuard tx;
        if (!tx.isActive())
            err = tx.lastError();
        else if (Db::exec(QStringLiteral("update BM_YG set MM = ? where BM = ?"),
                     { Password::hash(newPassword), userCode }, &err)
            && tx.commit())
            err.clear();
        else if (err.isEmpty())
            err = tx.lastError();
    }
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return PasswordChange::Failed;
    }

    // The login keeps the typed password only when it is remembered; a remembered password
    // that no longer matches would fail the next login.
    if (loginSettings) {
        // The file is read again first, so the check sees the login settings as they are stored
        // now.
        loginSettings->reload();
        const QString dl = QStringLiteral("dl");
        // Read with the login's own defaults, so both agree on what is remembered.
        if (loginSettings->readString(dl, QStringLiteral("bcmm"), T) == T
            && loginSettings->readString(dl, QStringLiteral("user"), QStringLiteral("sa"))
                    .trimmed()
                    .compare(loginName.trimmed(), Qt::CaseInsensitive)
                == 0
            && !loginSettings->writeString(dl, QStringLiteral("mm"), SecretText::scramble(newPassword))) {
            // A failed write of the remembered password still returns Ok, because the database
            // already holds the new password; only `error` carries the file's message.
            if (error)
                *error = loginSettings->lastError();
            loginSettings->reload();
        }
    }
    return PasswordChange::Ok;
}

QString passwordChangeMessage(PasswordChange result)
{
    // Failed, and any value not listed, falls through to the general failure message.
    switch (result) {
    case PasswordChange::Ok:
        return QStringLiteral("密码修改成功！");
    case PasswordChange::WrongOld:
        return QStringLiteral("原密码错！");
    case PasswordChange::EmptyNew:
        return QStringLiteral("新密码不能为空！");
    case PasswordChange::Mismatch:
        return QStringLiteral("新密码与验证密码不一致！");
    case PasswordChange::Failed:
        break;
    }
    return QStringLiteral("密码修改失败！");
}

} // namespace SettingsRules
