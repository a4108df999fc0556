#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class IniFile;

// Rules of mass SMS that need no window: the settings of section dxqf, the phone rule, the
// length count and the readings of the gateway's replies.
namespace SmsRules {

// Section dxqf of Default.ini.
struct Settings
{
    QString address; // WGDZ: gateway address with the service path
    QString accountId; // UserId: the installation's account number at the gateway
    QString userName; // UserNameEdt
    QString password; // PwdMsk, clear here, scrambled in the file
    QString signature; // GSMM
    QString listDays; // ts
    QString greetingDays; // T_SRTS
    QString greetingText; // T_SRLR
    bool autoSend = false; // T_ZD
    QString lastGreeting; // T_SRTSRQ: the day the greeting last went out, "yyyy-MM-dd"
};

inline const QString section = QStringLiteral("dxqf");
inline const QString defaultAccountId = QStringLiteral("1");
inline const QString defaultUserName = QStringLiteral("tovani");
inline const QString defaultSignature = QStringLiteral("Tovani软件");

// Reads the section. The account number and name are written when missing or empty, and a
// password still kept in the clear (an older file) is written back scrambled.
Settings load(IniFile &ini);
// UserNameEdt, PwdMsk (scrambled) and GSMM, plus the gateway address.
bool saveAccount(IniFile &ini, const Settings &s);
// T_SRTS and T_SRLR.
bool saveGreeting(IniFile &ini, const QString &days, const QString &text);
bool saveAutoSend(IniFile &ini, bool on);
bool savePassword(IniFile &ini, const QString &password);
bool saveListDays(IniFile &ini, const QString &days);
bool saveLastGreeting(IniFile &ini, const QDate &day);
// The automatic greeting already went out on `today`.
bool greetingSentOn(const Settings &s, const QDate &today);

// The automatic greeting's phone rule: an 11-digit mobile number beginning with 1.
bool isMobileNumber(const QString &text);
// The rule of the numbers the user puts in the list (typed, imported or taken from ticked
// members): digits only, beginning with 1, more than ten of them.
bool isListedNumber(const QString &text);

struct Recipients
{
    QStringList numbers; // valid, in list order, each once
    QStringList refused; // lines that are no phone number (isListedNumber)
    int duplicates = 0; // repeated valid numbers left out
};
// The recipient list's lines, trimmed; empty lines skipped.
Recipients recipients(const QStringList &lines);
// Keeps the first of equal lines.
QStringList withoutDuplicates(const QStringList &lines);

// The text the gateway takes: ASCII letters lower-cased, the rest as it is.
QString gatewayText(const QString &text);
// The message as sent: text + "【" + signature + "】".
QString signedMessage(const QString &text, const QString &signature);

// The length the gateway charges for: over text + "【" + signature + "】退订请回复T", each
// GBK byte 32..126 counts 1, the bytes above 126 together count half their number.
struct Length
{
    int count = 0;
    int parts = 0; // 70 per part
};
Length messageLength(const QString &text, const QString &signature);
// Label6's text for it.
QString lengthLine(const Length &length);

// "State:1", with no digit after it, in the reply of a send.
bool sendAccepted(const QString &reply);

struct Balance
{
    QString remaining;
    QString sent;
    QString total;
};
// ",Balance:" remaining ",Sended:" sent ",Totaled:" total; nothing when a marker is missing.
std::optional<Balance> parseBalance(const QString &reply);
QString balanceLine(const Balance &b);

} // namespace SmsRules
