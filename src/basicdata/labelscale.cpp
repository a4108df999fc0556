/*
 * Reads and writes the label scale's goods table in the scale program's own database. The sjdz
 * setting is turned into a file path or an ODBC string, and open() registers that database as the
 * named connection that connection() returns. checkRows validates the export rows, and appendRows
 * then inserts them in one transaction. Each open() first closes the earlier connection, so
 * connection() and the writers always act on the database opened last; close() removes the
 * registration.
 */
#include "labelscale.h"

#include "apppaths.h"
#include "inifile.h"
#include "txguard.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace LabelScale {

namespace {
const QString section = QStringLiteral("DZC");
const QString key = QStringLiteral("sjdz");

// Only turns UTF-8 literals into QString; nothing is translated, so the Chinese messages are shown
// as written.
QString tr(const char *text)
{
    return QString::fromUtf8(text);
}

// A PLU number is one or more ASCII digits and at most maxCodeLength (7) characters: "1234567"
// passes, while "12345678", "12a" and the empty string fail.
bool isPluNumber(const QString &barcode)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return barcode.size() <= maxCodeLength && digits.match(barcode).hasMatch();
}

// Allows at most nine digits with an optional minus, so toInt in appendRows stays in range: "-21"
// and "999999999" pass, while "+5", "1e3" and ten digits fail.
bool isInteger(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^-?[0-9]{1,9}$"));
    return integer.match(text).hasMatch();
}

// Gives the code alone when the goods has no name, else the code and name joined by a space, for
// the messages of checkRows.
QString goodsLabel(const Goods &g)
{
    return g.name.isEmpty() ? g.code : g.code + QLatin1Char(' ') + g.name;
}
} // namespace

QString vendorDefaultPath()
{
    return AppPaths::normalized(QStringLiteral(
        "C:\\Program Files (x86)\\DHsyAscale\\My Product Name\\RELEASE\\mscale.mdb"));
}

QString storedSetting(IniFile &ini)
{
    return ini.readString(section, key, QStringLiteral("F"));
}

void storeSetting(IniFile &ini, const QString &value)
{
    ini.writeString(section, key, value);
}

// Blanks are trimmed first, so an empty setting and " F " both give the vendor's path; an ODBC
// string is returned as typed and only a file path goes through AppPaths::normalized.
QString databaseOf(const QString &setting)
{
    const QString s = setting.trimmed();
    if (s.isEmpty() || s == QLatin1String("F"))
        return vendorDefaultPath();
    return isOdbcConnectionString(s) ? s : AppPaths::normalized(s);
}

bool isOdbcConnectionString(const QString &text)
{
    // Matches only when DSN, Driver or FILEDSN, in any case, is the first word and is followed by
    // '=' after optional blanks: "driver = {x}" matches, a path such as "/data/DSN=x" does not.
    static const QRegularExpression odbc(QStringLiteral("^\\s*(DSN|Driver|FILEDSN)\\s*="),
        QRegularExpression::CaseInsensitiveOption);
    return odbc.match(text).hasMatch();
}

bool open(const QString &database, QString *error)
{
    close();
    const bool odbc = isOdbcConnectionString(database);
    // A missing file returns false with `error` untouched, so callers can tell an absent scale
    // program from a real failure by the empty error.
    if (!odbc && !QFileInfo(database).isFile())
        return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(
        odbc ? QStringLiteral("QODBC") : QStringLiteral("QSQLITE"), QLatin1String(connectionName));
    db.setDatabaseName(database);
    // With SQLite, a lock held by the scale program makes statements wait up to 5000 ms instead of
    // failing at once.
    if (!odbc)
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        // The local handle is dropped before close() so that removeDatabase finds no copy of the
        // connection still held here; a failed open leaves no connection registered.
        db = QSqlDatabase();
        close();
        return false;
    }
    return true;
}

QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(connectionName), false);
}

void close()
{
    const QString name = QLatin1String(connectionName);
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Empty barcodes are looked for across all rows before the flag is checked, so a blank barcode
// anywhere is reported first; after that each row, in order, reports its first problem. Barcodes
// are trimmed before the PLU check and names before the length check.
QString checkRows(const QList<Goods> &rows, const QString &flag)
{
    for (const Goods &g : rows) {
        if (g.barcode.trimmed().isEmpty())
            return tr("表格中有条形码为空的商品,请输入后重试！");
    }
    if (!isInteger(flag.trimmed()))
        return tr("电子称设置中的条码标志“%1”不是数字，电子秤无法接收，请修改后重试！").arg(flag);
    for (const Goods &g : rows) {
        if (!isPluNumber(g.barcode.trimmed()))
            return tr("商品“%1”的条形码“%2”不能作为电子秤的PLU码（最多%3位数字），请修改后重试！")
                .arg(goodsLabel(g), g.barcode.trimmed())
                .arg(maxCodeLength);
        if (g.name.trimmed().size() > maxNameLength)
            return tr("商品“%1”的名称超过%2个字，电子秤无法接收，请修改后重试！")
                .arg(goodsLabel(g))
                .arg(maxNameLength);
        if (!g.retailPrice.isValid())
            return tr("商品“%1”的零售价不是数字，请修改后重试！").arg(goodsLabel(g));
    }
    return {};
}

// checkRows runs again here, so direct callers cannot write a row the scale refuses. Each row
// binds the barcode's integer value as mplu_no and its text as mcode: "0012" gives mplu_no 12 and
// mcode "0012".
bool appendRows(QSqlDatabase db, const QList<Goods> &rows, const QString &flag, QString *error)
{
    const QString problem = checkRows(rows, flag);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    TransactionGuard tx(db);
    if (!tx.isActive()) {
        if (error)
            *error = tx.lastError();
        return false;
    }
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    {
        // The statement is gone before the commit: some ODBC drivers leave a transaction open
        // while a statement of it is still prepared.
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("insert into t_base_merchandise (mplu_no, mcode, "
                                           "mname1, mprice, madv5) values (?, ?, ?, ?, ?)"))) {
            return fail(insert.lastError().text());
        }
        // checkRows has already accepted the trimmed flag as an integer of at most nine digits, so
        // toInt succeeds; every row gets the same madv5.
        const int flagValue = flag.trimmed().toInt();
        for (const Goods &g : rows) {
            const QString barcode = g.barcode.trimmed();
            insert.bindValue(0, barcode.toInt());
            insert.bindValue(1, barcode);
            insert.bindValue(2, g.name.trimmed());
            insert.bindValue(3, g.retailPrice.toDouble());
            insert.bindValue(4, flagValue);
            if (!insert.exec())
                return fail(insert.lastError().text());
        }
    }
    if (!tx.commit())
        return fail(tx.lastError());
    return true;
}

// Unlike appendRows, this runs no checks and uses no transaction guard; a failed delete reports
// the driver's error text.
bool clearGoods(QSqlDatabase db, QString *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("delete from t_base_merchandise"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace LabelScale
