#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

class IniFile;

// Rules behind the settings window, the company record, the SQL tool and the password
// change. No windows here: the windows call these and only show what they return.
namespace SettingsRules {

// ---- Section xsd of Default.ini -----------------------------------------------------------

// A switch of section xsd as the program reads it: on for the exact text "T" only. A missing
// key takes the switch's one default, which the settings window shows and the bills, the
// printing and the login follow alike: "分仓库管理会员" (CKKH) on, every other switch off.
bool xsdSwitch(const IniFile &ini, const QString &key);
// The setting NOFKC of section xsd in the current session's file as it is now ("F" when unset
// or without a session): the text itself, since the stock pickers read a value other than
// "T" and "F" their own way.
QString nofkcSetting();

// What the settings window shows and saves. Flags are true for "T".
struct XsdSettings
{
    // 销售单设置
    bool zdkd = false;
    bool gdxp = false;
    bool tcqx = false;
    bool NOFKC = false;
    bool KH_SK = false;
    // 打印设置
    bool yl = false;
    bool skdy = false;
    bool dyqx = false;
    // 其他设置
    bool CKKH = true;
    bool DDH = false;
    QString JSJF = QStringLiteral("0");
    QString TXSW = QStringLiteral("2");
    QString HSFS = QStringLiteral("加权平均");
    QString GXXH;
    QString GXDK;
    // 钱箱设置
    QString tcqx1;
    QString tcqx2;
    QString tcqx3;
    QString tcqxFS = QStringLiteral("1");
};

// The values as the settings window shows them, its own defaults for missing keys.
XsdSettings loadXsd(const IniFile &ini);
// Writes every key the window edits, in one write of the file. False (and the file's error)
// when Default.ini could not be written; the in-memory settings are then re-read from disk
// so that nothing unsaved leaks into later writes.
bool saveXsd(IniFile &ini, const XsdSettings &s, QString *error = nullptr);

// Items of the window's own drop-down lists (the device lists come with the devices).
QStringList priceDecimals();
QStringList costMethods();

// ---- Whole-number fields -----------------------------------------------------------------

enum class NumberCheck { Ok, NotWhole, OutOfRange };
// A whole number (optional sign, digits, blanks around allowed) within [low, high].
NumberCheck checkWholeNumber(const QString &text, int low, int high);
// A decimal number ("0.95", "1", "-2.5"); `value` gets it when it is one.
bool parseNumber(const QString &text, double *value);

// ---- Stored paths ------------------------------------------------------------------------

// The background picture as stored: "/" separators, relative to the program folder when it
// lies inside it. Empty stays empty.
QString normalizedPictureFile(const QString &path);
// The backup folder as stored: absolute, "/" separators, ending in "/". A relative folder
// lies in the program folder; "\Backup\" and "backup\" are the program's own backup folder.
// Empty stays empty.
QString normalizedBackupFolder(const QString &path);
// Empty when the folder may be stored, else the message that refuses it.
QString checkBackupFolder(const QString &stored);

// ---- Company record BM_GSXX --------------------------------------------------------------

struct CompanyRecord
{
    QString gsmc;
    QString DH;
    QString DZ;
    QString log;
    QString bf;
    QString MR_GHS;
    QString MR_GHSMC;
    QString MR_KH;
    QString MR_KHMC;
    QString xjf; // as shown: a whole number, empty when the column is Null
    QString TZK; // as shown: "0.00", "1.00" when the column is Null
};

// Reads the one company row (an empty record when there is none).
bool loadCompany(CompanyRecord *record, QString *error = nullptr);
// Checks the fields, then writes the row in one transaction (inserting it when the table is
// empty). On refusal or failure returns false with the message to show.
bool saveCompany(const CompanyRecord &record, QString *message);

enum class PartyKind { Customer, Supplier };
// Name of a customer or supplier by code; false when the code does not exist.
// False when no row has the code, or with `error` set when the look-up could not run.
bool lookupPartyName(PartyKind kind, const QString &code, QString *name, QString *error = nullptr);

// ---- SQL tool ----------------------------------------------------------------------------

struct SqlToolRun
{
    enum Kind { Nothing, Expression, Command, Query, NoRows, Error };
    Kind kind = Nothing;
    QStringList lines; // lines to add to the result box (a leading "" separates runs)
    QString message; // message to show, empty for none
    QString error; // the database's error, for the log
};

// The rows of a query's result not laid out yet: read on as the result box scrolls, in the
// column widths of the first rows (a longer value is not cut).
class SqlToolRows
{
public:
    bool hasMore() const { return m_open; }
    // Lines of up to `max` further rows; the result closes after its last row.
    QStringList next(int max);
    void close();

private:
    friend SqlToolRun runSqlTool(
        QSqlDatabase db, const QString &text, bool resultHasLines, SqlToolRows *rest);
    QSqlQuery m_query;
    QList<int> m_widths;
    bool m_open = false;
};

// Runs the typed text on `db` the tool's way: an expression when it holds none of the
// statement keywords, a command for UPDATE/DELETE/INSERT/ALTER, otherwise a query laid out
// as a text table. `resultHasLines` says whether the result box already holds text. The text
// must hold exactly one statement (splitSqlStatements); more than one, or none, runs nothing
// and comes back as an Error with the message to show.
SqlToolRun runSqlTool(QSqlDatabase db, const QString &text, bool resultHasLines);
// The same, laying out only a query's first rows when `rest` is given; `rest` then holds the
// open result for the others (a million rows are never held as text at once).
SqlToolRun runSqlTool(QSqlDatabase db, const QString &text, bool resultHasLines, SqlToolRows *rest);
// Rows a query's result shows at first, and then per step as the result box scrolls.
inline constexpr int sqlToolRowsPerStep = 500;
// A value as the tool prints it.
QString sqlToolValueText(const QVariant &value);
// Width of a text in character cells (CJK characters take two), so columns line up.
int textCells(const QString &text);

// ---- Password change ---------------------------------------------------------------------

enum class PasswordChange { Ok, WrongOld, EmptyNew, Mismatch, Failed };

// Changes the stored password of the user `userCode` (stored as a salted hash). When the
// login remembers its password (dl bcmm "T") for this user, the remembered one follows.
// `error` gets the database or file error of a failure.
PasswordChange changePassword(const QString &userCode, const QString &oldPassword,
    const QString &newPassword, const QString &repeatPassword, IniFile *loginSettings,
    QString *error = nullptr);
// The message the password window shows for a result.
QString passwordChangeMessage(PasswordChange result);

} // namespace SettingsRules
