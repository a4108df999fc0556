#pragma once

#include <QFileDevice>
#include <QSqlError>
#include <QString>

// Database and file errors in words shop staff can act on. Every message starts with the cause
// in plain Chinese; the driver's or system's own text follows on a second line for whoever
// looks into it. Use these wherever an error reaches the user (ShowMsg) or a log:
//
//     if (!q.exec())
//         ShowMsg(ErrorText::database(q.lastError(), QStringLiteral("BM_SP"), code));
//     if (!file.open(QIODevice::WriteOnly))
//         ShowMsg(ErrorText::file(file));
//
// The routines never open a dialog themselves.
namespace ErrorText {

// A failed statement. `table` and `code` name the row being written, so that a duplicate key
// says which code of which table is taken (SQLite's message does not carry the value).
QString database(const QSqlError &error, const QString &table = {}, const QString &code = {});
// The same for an error that has already become text; the cause is recognised from the
// driver's words. A text that is in words already (TransactionGuard::lastError(),
// Db::errorText()) comes back as it is.
QString database(const QString &driverText, const QString &table = {}, const QString &code = {});

// A read that failed (a list, a report, the rows of a print): the same causes, said of a read,
// which saved nothing and so never says that nothing was saved.
QString reading(const QString &driverText);

// The connection to the database server went away under a statement. The program makes it
// again by itself; what was typed into the windows is kept, so the user only tries again.
QString connectionLost();
// The same when making it again failed too: `reconnectError`, the driver's words of that
// attempt, names the cause where it is known (a full server, a refused login), else the words
// above stand.
QString connectionLost(const QString &reconnectError);
// A connection of the program's own besides the main one could not be made: `step` says what
// was not done ("没能为读取列表连上数据库服务器"), then the cause in words (a full server, one
// that is down), the driver's text under it. Looks at no connection: any thread may call it.
QString connectionRefused(const QString &step, const QSqlError &error);
// True for a driver's text that says the server could not be reached (down, the network gone,
// no answer), rather than that it refused (full, a wrong password).
bool saysServerUnreachable(const QString &driverText);

// A file that could not be opened, read or written. The cause comes from the device's error
// and from what the path is (a missing folder, a folder that cannot be written).
QString file(const QFileDevice &device);
QString file(const QString &path, QFileDevice::FileError error, const QString &systemText = {});

// A folder that cannot be created or written to.
QString folderNotWritable(const QString &folder);

// True for a statement refused because its key (a code) is taken already.
bool isDuplicateKey(const QSqlError &error);

// The first line of a message made here: the plain-words cause without the driver's text.
QString firstLine(const QString &message);
// True for a message whose first line is a sentence of the program (made here, or its own
// refusal): the routines above hand it on unchanged. A driver's text is none, whatever language
// Qt's translation appended to it ("database is locked 无法获取行").
bool isInWords(const QString &message);

} // namespace ErrorText
