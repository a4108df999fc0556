#pragma once

#include "database.h"

#include <QString>

class IniFile;
class Session;

// What the login window's boxes hold: filled from the settings when the window is made, read
// back when the user presses "登 录".
struct LoginForm {
    QString name;                  // Edit1, 登录名称
    QString password;              // Edit2, 登录密码
    bool rememberPassword = true;  // CheckBox1, 记住密码
    bool birthdayReminder = true;  // CheckBox2, 自动打开生日提醒
    bool networkEdition = false;   // CheckBox3, 网络版
    QString server;                // Edit3, host or host:port
    QString sqlUser;               // Edit4
    QString sqlPassword;           // Edit5
    QString database;              // Edit6
    QString ip;                    // Edit7, kept and written back unchanged
};

// Connecting, checking the user and filling the login values, without a window. Messages go
// through the prompt seam.
namespace Login {

enum class Result {
    LoggedIn,   // the dialog closes with OK
    Stay,       // a message was shown; the dialog stays open
    Quit,       // too many wrong passwords: the dialog closes with cancel and the program ends
};

// The boxes as sections dl, dbdz and kc give them.
LoginForm readSettings(IniFile &ini);

// "网络版" writes the choice at once, whatever happens to the login afterwards.
void setNetworkEdition(IniFile &ini, bool network);

// The server of the network edition as the boxes name it ("host" or "host:port").
DbTarget serverTarget(const LoginForm &form);

// Opens data/SP.db as the second connection when it exists, else closes that connection;
// sets currentSession->BarcodeLibraryOpen to "T" or empty.
bool openBarcodeLibrary();

// Opens the main connection as section dbdz says: the server (sfdz "S"), the file at Tdbdz
// (sfdz "T", which must exist) or the default file (made with the schema when missing).
bool connect(IniFile &ini, const LoginForm &form, QString *error, bool *serverFailed = nullptr);

// The whole login of the "登 录" button.
Result login(const LoginForm &form);

// Wrong passwords in this run; three end the program.
int failureCount();
void resetFailureCount();   // tests
inline constexpr int maxFailures = 3;

// Price display of the run from xsd TXSW: PriceDecimals and PriceFormat.
void applyPriceSettings(IniFile &ini, Session &dm);

} // namespace Login
