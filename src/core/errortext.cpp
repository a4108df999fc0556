/*
 * Turns database and file failures into sentences for the user. A driver's text and native code go
 * through causeOf(), an ordered chain of substring and code tests where the first match wins. An
 * unknown cause gets a general sentence, and withDetail() adds the driver's own text as a second
 * line. database() and textInWords() test for a lost connection before any cause and answer with
 * Db's text. Texts already in the program's words pass through unchanged, as isInWords() judges
 * from the first line.
 */
#include "errortext.h"

#include "database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Leaves out a blank detail or one equal to the cause, so a sentence is not shown twice; only the
// detail is trimmed.
QString withDetail(const QString &cause, const QString &detail)
{
    const QString d = detail.trimmed();
    if (d.isEmpty() || d == cause)
        return cause;
    return cause + QLatin1Char('\n') + d;
}

// "BM_SP" or "BM_SP（编码 001）" for the sentence about a taken key.
QString duplicateText(QString table, QString code, const QString &raw)
{
    // SQLite: "UNIQUE constraint failed: BM_SP.SPBM"; PostgreSQL: "Key (spbm)=(001) already
    // exists." and the constraint "bm_sp_pkey".
    static const QRegularExpression sqliteKey(
        QStringLiteral("UNIQUE constraint failed: ([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)"));
    // For "Key (spbm)=(001) already exists." the captures are "spbm" and "001".
    static const QRegularExpression pgKey(QStringLiteral("Key \\(([^)]*)\\)=\\((.*)\\) already"));
    // The lazy table capture stops at the first suffix that fits the rest: "bm_sp_pkey" and
    // "bm_sp_spbm_key" both give "bm_sp".
    static const QRegularExpression pgConstraint(
        QStringLiteral("unique constraint \"([A-Za-z0-9_]+?)_(pkey|[A-Za-z0-9]+_key|u[0-9]+|key)\""));
    QString column;
    // A table or code from the caller wins over the message; the column comes from whichever
    // message matched.
    if (const auto m = sqliteKey.match(raw); m.hasMatch()) {
        if (table.isEmpty())
            table = m.captured(1);
        column = m.captured(2);
    }
    if (const auto m = pgKey.match(raw); m.hasMatch()) {
        column = m.captured(1);
        if (code.isEmpty())
            code = m.captured(2);
    }
    if (table.isEmpty()) {
        if (const auto m = pgConstraint.match(raw); m.hasMatch())
            table = m.captured(1);
    }
    // Upper-cased, so SQLite's "BM_SP" and the server's "bm_sp" read the same.
    table = table.toUpper();
    const QString where = table.isEmpty() ? QStringLiteral("数据表中") : QStringLiteral("数据表 %1 中").arg(table);
    // The most specific sentence first: by the code, then by the column, then by neither.
    if (!code.isEmpty())
        return QStringLiteral("%1已有编码为“%2”的记录，编码不能重复，请换一个编码。").arg(where, code);
    if (!column.isEmpty())
        return QStringLiteral("%1已有相同 %2 的记录，不能重复，请换一个编码。").arg(where, column.toUpper());
    return QStringLiteral("%1已有相同编码的记录，不能重复，请换一个编码。").arg(where);
}

QString notNullText(const QString &table, const QString &raw)
{
    static const QRegularExpression sqliteCol(
        QStringLiteral("NOT NULL constraint failed: ([A-Za-z0-9_]+)\\.([A-Za-z0-9_]+)"));
    static const QRegularExpression pgCol(QStringLiteral("null value in column \"([A-Za-z0-9_]+)\"(?: of relation \"([A-Za-z0-9_]+)\")?"));
    // The caller's table wins. SQLite's text gives the table, then the column; the server's gives
    // the column and, when present, the relation.
    QString t = table, c;
    if (const auto m = sqliteCol.match(raw); m.hasMatch()) {
        t = t.isEmpty() ? m.captured(1) : t;
        c = m.captured(2);
    } else if (const auto m = pgCol.match(raw); m.hasMatch()) {
        t = t.isEmpty() ? m.captured(2) : t;
        c = m.captured(1);
    }
    // Without a column the general sentence is used, even when the table is known.
    if (c.isEmpty())
        return QStringLiteral("有必填的内容没有填写，数据没有保存。");
    if (t.isEmpty())
        return QStringLiteral("“%1”不能为空，数据没有保存。").arg(c.toUpper());
    return QStringLiteral("数据表 %1 的 %2 不能为空，数据没有保存。").arg(t.toUpper(), c.toUpper());
}

// A right the database user lacks, named as the administrator grants it.
QString permissionText(const QString &raw)
{
    static const QRegularExpression onTable(QStringLiteral(
        "permission denied for (?:table|relation|view|sequence) \"?([A-Za-z0-9_]+)"));
    static const QRegularExpression extension(
        QStringLiteral("permission denied to create extension \"?([A-Za-z0-9_]+)"));
    // Matched on lowered text, so the captures are lower-case and the table is upper-cased again.
    // The specific texts are tried before the table test.
    const QString low = raw.toLower();
    if (low.contains(QLatin1String("permission denied to create database")))
        return QStringLiteral("这个数据库用户没有建立数据库的权限（CREATEDB）。请让管理员给它这个权限，"
                              "或者先建立一个归它所有的空数据库。");
    if (const auto m = extension.match(low); m.hasMatch())
        return QStringLiteral("这个数据库用户不能在数据库中建立 %1 扩展（要由数据库的所有者建立）。"
                              "请让管理员建立一个归它所有的数据库，或者先在数据库中建立 %1 扩展。")
            .arg(m.captured(1));
    if (low.contains(QLatin1String("permission denied for schema")))
        return QStringLiteral("这个数据库用户不能在数据库中建表（要由数据库的所有者建立）。"
                              "请让管理员建立一个归它所有的数据库。");
    if (low.contains(QLatin1String("permission denied for database")))
        return QStringLiteral("这个数据库用户没有连接这个数据库的权限（CONNECT）。"
                              "请让管理员给它这个权限。");
    if (const auto m = onTable.match(low); m.hasMatch())
        return QStringLiteral("这个数据库用户没有使用数据表 %1 的权限。"
                              "请让管理员在数据库服务器上给它读写本系统数据表的权限。")
            .arg(m.captured(1).toUpper());
    return QStringLiteral("这个数据库用户没有这样做的权限。请让管理员在数据库服务器上给它权限。");
}

bool saysDuplicateKey(const QString &raw, const QString &nativeCode)
{
    const QString low = raw.toLower();
    // 23505 is the SQLSTATE for a unique violation; the text tests cover drivers that give no
    // native code, SQLite's "UNIQUE constraint failed" included once lowered.
    return nativeCode == QLatin1String("23505") || low.contains(QLatin1String("unique constraint"))
        || low.contains(QLatin1String("duplicate key"))
        || low.contains(QLatin1String("is not unique"));
}

// The plain-words cause of a driver's message, or empty when it is not one we know. A failed
// read (`saving` false) saved nothing and says nothing of saving.
QString causeOf(const QString &raw, const QString &nativeCode, const QString &table,
    const QString &code, bool saving = true)
{
    // Order matters, since earlier tests win. The server's not-null text contains `relation "`, so
    // it must be caught before the missing-table test at the end; "permission denied for relation"
    // likewise comes first.
    const QString low = raw.toLower();
    auto has = [&low](const char *s) { return low.contains(QLatin1String(s)); };
    if (saysDuplicateKey(raw, nativeCode))
        return duplicateText(table, code, raw);
    // 23502 is the SQLSTATE for a not-null violation.
    if (nativeCode == QLatin1String("23502") || has("not null constraint") || has("null value in column"))
        return notNullText(table, raw);
    if (has("file is not a database") || has("file is encrypted"))
        return QStringLiteral("这个文件不是本系统的数据库（文件已损坏或不是数据库文件）。");
    if (has("malformed") || has("database corrupt"))
        return QStringLiteral("数据库文件已损坏，请用备份恢复。");
    // Only a save asks Db for a named cause, and uses the general sentence when that is empty.
    if (has("readonly database") || has("read-only")) {
        if (!saving)
            return QStringLiteral("数据库文件或它所在的文件夹不能写入（只读或没有权限）。");
        const QString named = Db::readOnlyCause();
        return named.isEmpty()
            ? QStringLiteral("数据库文件或它所在的文件夹不能写入（只读或没有权限），数据没有保存。")
            : named;
    }
    if (has("unable to open database") || has("cannot open"))
        return QStringLiteral("打不开数据库文件：文件或文件夹不存在，或者没有读写权限。");
    // "busy" matches any message containing the word, so it comes after the open and read-only
    // tests.
    if (has("database is locked") || has("database table is locked") || has("busy"))
        return QStringLiteral("数据库正被另一个程序或另一台电脑使用，请稍后再试。");
    // 53100 is the server's disk-full SQLSTATE.
    if (has("disk is full") || has("no space left") || nativeCode == QLatin1String("53100"))
        return saving ? QStringLiteral("磁盘已满，数据没有保存。请清理磁盘后再试。")
                      : QStringLiteral("磁盘已满。请清理磁盘后再试。");
    if (has("disk i/o error") || has("i/o error"))
        return saving ? QStringLiteral("读写磁盘出错，数据没有保存。请检查磁盘或网络共享。")
                      : QStringLiteral("读写磁盘出错。请检查磁盘或网络共享。");
    // Stopped by the user (SQLite's interrupt, the server's cancel).
    if (!saving && (has("interrupted") || has("canceling statement due to user request")))
        return QStringLiteral("读取已取消。");
    if (has("pg_hba.conf"))
        return QStringLiteral("数据库服务器不允许这台电脑用这个用户名连接（服务器的访问设置 pg_hba.conf "
                              "拒绝了它）。请让管理员在服务器上允许这台电脑和这个用户连接。");
    if (has("not permitted to log in"))
        return QStringLiteral("数据库服务器上的这个用户没有登录的权限（NOLOGIN）。"
                              "请让管理员给它登录权限，或者换一个能登录的用户。");
    // Both parts must appear, since the role's name sits between them.
    if (has("role \"") && has("does not exist"))
        return QStringLiteral("数据库服务器上没有这个用户。");
    // The server's connection slots are all taken ("sorry, too many clients already"), or all
    // but those kept for the administrator.
    if (has("too many connections") || has("too many clients")
        || has("remaining connection slots are reserved") || nativeCode == QLatin1String("53300"))
        return QStringLiteral("数据库服务器的连接数已满，请稍后再试，或者让管理员加大服务器的 "
                              "max_connections。");
    // 42501 is the SQLSTATE for insufficient privilege.
    if (nativeCode == QLatin1String("42501") || has("permission denied") || has("must be owner"))
        return permissionText(raw);
    // 28P01 is the SQLSTATE for a wrong password.
    if (has("password authentication failed") || nativeCode == QLatin1String("28P01"))
        return QStringLiteral("数据库服务器的用户名或密码不对。");
    // 3D000 is the SQLSTATE for a database that does not exist.
    if ((has("database \"") && has("does not exist")) || nativeCode == QLatin1String("3D000"))
        return QStringLiteral("数据库服务器上没有这个数据库。");
    if (has("could not connect") || has("connection refused") || has("timeout expired")
        || has("could not translate host") || has("connection to server"))
        return QStringLiteral("连不上数据库服务器，请检查网络、服务器地址和服务器是否已开启。");
    // 40001 is a serialization failure, 40P01 a deadlock.
    if (nativeCode == QLatin1String("40001") || nativeCode == QLatin1String("40P01")
        || has("deadlock") || has("could not serialize"))
        return saving ? QStringLiteral("数据正被别人同时修改，这次没有保存，请再试一次。")
                      : QStringLiteral("数据正被别人同时修改，请再试一次。");
    // 22003 is a numeric value out of range; 22001, below, is a string too long.
    if (nativeCode == QLatin1String("22003") || has("out of range") || has("numeric field overflow"))
        return QStringLiteral("数值太大，超出了这一栏能保存的范围。");
    if (nativeCode == QLatin1String("22001") || has("value too long"))
        return QStringLiteral("文字太长，超出了这一栏能保存的长度。");
    if (has("no such table") || has("relation \"") || has("no such column") || (has("column \"") && has("does not exist")))
        return QStringLiteral("数据库缺少程序需要的表或列，请先做账套升级。");
    // Empty lets each caller choose its own fallback.
    return {};
}

} // namespace

QString ErrorText::connectionLost()
{
    return QStringLiteral("与数据库服务器的连接断开了（服务器停止、重启或网络中断），这一步没有完成。"
                          "程序会自动重新连接，请稍后再试一次；窗口里已录入的内容都还在。");
}

// An unknown text counts as unreachable, as does the cause "could not connect" gives; comparing
// with that sentence keeps it written once.
bool ErrorText::saysServerUnreachable(const QString &driverText)
{
    const QString cause = causeOf(driverText, {}, {}, {});
    return cause.isEmpty() || cause == causeOf(QStringLiteral("could not connect"), {}, {}, {});
}

QString ErrorText::connectionLost(const QString &reconnectError)
{
    // Otherwise the known cause, such as a wrong password, is put into the sentence.
    const QString cause = causeOf(reconnectError, {}, {}, {});
    // A server that cannot be reached is what the plain words say already.
    if (saysServerUnreachable(reconnectError))
        return connectionLost();
    return QStringLiteral("与数据库服务器的连接断开了，重新连接也没有成功：%1"
                          "这一步没有完成，窗口里已录入的内容都还在。")
        .arg(cause);
}

QString ErrorText::connectionRefused(const QString &step, const QSqlError &error)
{
    // The native code is passed so causes known only by code are found; the step always leads the
    // sentence.
    QString cause = causeOf(error.text(), error.nativeErrorCode(), {}, {});
    if (cause.isEmpty())
        cause = QStringLiteral("连接数据库失败。");
    return withDetail(step + QStringLiteral("：") + cause, error.text());
}

QString ErrorText::database(const QSqlError &error, const QString &table, const QString &code)
{
    const QString raw = error.text();
    // Checks Db's state as well as this error, so any failure after the connection was lost gets
    // the connection text rather than its own cause.
    if (Db::isConnectionLost(error) || Db::connectionLost())
        return Db::lostConnectionText(error);
    QString cause = causeOf(raw, error.nativeErrorCode(), table, code);
    // With no known cause, a ConnectionError reads as a failed connect and anything else as a
    // failed save.
    if (cause.isEmpty()) {
        cause = error.type() == QSqlError::ConnectionError
            ? QStringLiteral("连接数据库失败。")
            : QStringLiteral("数据库操作失败，数据没有保存。");
    }
    return withDetail(cause, raw);
}

namespace {

QString textInWords(
    const QString &driverText, const QString &table, const QString &code, bool saving)
{
    // Made here already (a guard's lastError(), Db's error texts), or a refusal the program
    // wrote in its own words.
    if (ErrorText::isInWords(driverText))
        return driverText;
    // Wraps the text in a StatementError because Db's loss test takes a QSqlError; with no native
    // code, causes known only by code are not found here.
    const QSqlError asError(QString(), driverText, QSqlError::StatementError);
    if (Db::isConnectionLost(asError) || Db::connectionLost())
        return Db::lostConnectionText(asError);
    QString cause = causeOf(driverText, {}, table, code, saving);
    if (cause.isEmpty())
        cause = saving ? QStringLiteral("数据库操作失败，数据没有保存。")
                       : QStringLiteral("读取数据库时出错。");
    return withDetail(cause, driverText);
}

} // namespace

QString ErrorText::database(const QString &driverText, const QString &table, const QString &code)
{
    return textInWords(driverText, table, code, true);
}

QString ErrorText::reading(const QString &driverText)
{
    // A read passes no table or code, and with `saving` false the sentences leave out the "not
    // saved" clause.
    return textInWords(driverText, {}, {}, false);
}

QString ErrorText::folderNotWritable(const QString &folder)
{
    return QStringLiteral("文件夹“%1”不能写入（只读、没有权限或磁盘已满），请换一个文件夹。")
        .arg(QDir::toNativeSeparators(folder));
}

QString ErrorText::file(const QString &path, QFileDevice::FileError error, const QString &systemText)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo folder(info.absolutePath());
    QString cause;
    // The path and its folder are checked on disk before the error code. A full disk is also
    // spotted from the system text, so it is not reported as a write fault.
    if (info.isDir()) {
        cause = QStringLiteral("“%1”是一个文件夹，不是文件。").arg(shown);
    } else if (!folder.exists()) {
        cause = QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(folder.filePath()));
    } else if (error == QFileDevice::ResourceError || systemText.contains(QLatin1String("No space"))) {
        cause = QStringLiteral("磁盘已满，文件“%1”没有写完。").arg(shown);
    } else if (!info.exists() && (error == QFileDevice::OpenError || error == QFileDevice::ReadError)
               && !folder.isWritable()) {
        cause = folderNotWritable(folder.filePath());
    } else if (!info.exists() && error != QFileDevice::WriteError) {
        cause = QStringLiteral("文件“%1”不存在。").arg(shown);
    } else if (error == QFileDevice::PermissionsError || (info.exists() && !info.isReadable())) {
        cause = QStringLiteral("没有权限读写文件“%1”。").arg(shown);
    } else if (error == QFileDevice::WriteError || error == QFileDevice::RenameError
               || error == QFileDevice::RemoveError || error == QFileDevice::CopyError) {
        cause = !folder.isWritable()
            ? folderNotWritable(folder.filePath())
            : QStringLiteral("文件“%1”不能写入（可能是只读或正被别的程序打开）。").arg(shown);
    } else if (error == QFileDevice::OpenError && info.exists() && !info.isWritable()) {
        cause = QStringLiteral("文件“%1”是只读的，或正被别的程序打开。").arg(shown);
    } else if (error == QFileDevice::ReadError) {
        cause = QStringLiteral("读取文件“%1”出错。").arg(shown);
    } else {
        cause = QStringLiteral("打不开文件“%1”。").arg(shown);
    }
    return withDetail(cause, systemText);
}

QString ErrorText::file(const QFileDevice &device)
{
    return file(device.fileName(), device.error(), device.errorString());
}

bool ErrorText::isDuplicateKey(const QSqlError &error)
{
    // An error of type NoError is never a duplicate, whatever its text.
    return error.type() != QSqlError::NoError
        && saysDuplicateKey(error.text(), error.nativeErrorCode());
}

bool ErrorText::isInWords(const QString &message)
{
    // A driver's text starts with the driver's own words: SQLite's ("database is locked"), the
    // server's ("ERROR:  ...", "connection to server ..."), Qt's driver name ("QPSQL: ").
    // Qt's translation appends its own Chinese to them ("database is locked 无法获取行"), so
    // a Chinese character on the line does not make it a sentence of ours.
    const QString first = firstLine(message).trimmed();
    // Examples: "database is locked 无法获取行" starts with a letter and is the driver's;
    // "“BM”不能为空，数据没有保存。" starts with a quote mark, has Han characters and is ours.
    if (first.isEmpty())
        return false;
    const QChar lead = first.front();
    if ((lead >= QLatin1Char('a') && lead <= QLatin1Char('z'))
        || (lead >= QLatin1Char('A') && lead <= QLatin1Char('Z')))
        return false;
    return std::any_of(first.cbegin(), first.cend(),
        [](QChar c) { return c.script() == QChar::Script_Han; });
}

QString ErrorText::firstLine(const QString &message)
{
    // The text before the first newline, or the whole text when there is none; the detail that
    // withDetail() adds is dropped.
    return message.section(QLatin1Char('\n'), 0, 0);
}
