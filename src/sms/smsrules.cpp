/*
 * Reads and writes the SMS settings, all under one INI section, and also checks and de-duplicates
 * phone numbers, prepares message text and its length, and reads the gateway's reply strings. load
 * fills in a missing account id or user name with the defaults and writes them back. It also
 * stores a password again in scrambled form when unscramble reports it as plain text. These writes
 * happen inside one beginUpdate/endUpdate batch, and the save functions write the same keys load
 * reads. The reply readers work on the text a GatewayCall hands back.
 */
#include "smsrules.h"

#include "gbk.h"
#include "inifile.h"
#include "secrettext.h"
#include "smsgateway.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace SmsRules {

namespace {

QString read(const IniFile &ini, const char *key, const QString &defaultValue = {})
{
    // Every key lives in the one `section`; a key that is absent yields `defaultValue`.
    return ini.readString(section, QLatin1String(key), defaultValue);
}

} // namespace

Settings load(IniFile &ini)
{
    Settings s;
    s.address = read(ini, "WGDZ").trimmed();
    if (s.address.isEmpty())
        s.address = SmsGateway::defaultAddress();
    s.accountId = read(ini, "UserId").trimmed();
    s.userName = read(ini, "UserNameEdt");
    const bool fill = s.accountId.isEmpty() || s.userName.isEmpty();
    // Only the defaults and the password are written here, in one batch; the keys read after
    // endUpdate are never written by load.
    ini.beginUpdate();
    if (fill) {
        if (s.accountId.isEmpty()) {
            s.accountId = defaultAccountId;
            ini.writeString(section, QStringLiteral("UserId"), s.accountId);
        }
        if (s.userName.isEmpty()) {
            s.userName = defaultUserName;
            ini.writeString(section, QStringLiteral("UserNameEdt"), s.userName);
        }
    }
    bool wasClear = false;
    s.password = SecretText::unscramble(read(ini, "PwdMsk"), &wasClear);
    // An empty password is not written back, so an absent key stays absent.
    if (wasClear && !s.password.isEmpty())
        ini.writeString(section, QStringLiteral("PwdMsk"), SecretText::scramble(s.password));
    ini.endUpdate();
    s.signature = read(ini, "GSMM", defaultSignature);
    s.listDays = read(ini, "ts", QStringLiteral("1"));
    s.greetingDays = read(ini, "T_SRTS", QStringLiteral("7"));
    s.greetingText = read(ini, "T_SRLR", QStringLiteral("生日快乐"));
    // Only an exact "T" turns auto-send on; "t", "true" or an empty value leave it off.
    s.autoSend = read(ini, "T_ZD", QStringLiteral("F")) == QLatin1String("T");
    s.lastGreeting = read(ini, "T_SRTSRQ");
    return s;
}

bool saveAccount(IniFile &ini, const Settings &s)
{
    ini.beginUpdate();
    ini.writeString(section, QStringLiteral("WGDZ"), s.address.trimmed());
    ini.writeString(section, QStringLiteral("UserNameEdt"), s.userName);
    ini.writeString(section, QStringLiteral("PwdMsk"), SecretText::scramble(s.password));
    ini.writeString(section, QStringLiteral("GSMM"), s.signature);
    return ini.endUpdate();
}

bool saveGreeting(IniFile &ini, const QString &days, const QString &text)
{
    // A line break cannot stand in an INI value: the greeting keeps one line.
    QString oneLine = text;
    // "\r\n" goes first, so a Windows line break becomes one space, not two.
    oneLine.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    ini.beginUpdate();
    ini.writeString(section, QStringLiteral("T_SRTS"), days.trimmed());
    ini.writeString(section, QStringLiteral("T_SRLR"), oneLine);
    return ini.endUpdate();
}

bool saveAutoSend(IniFile &ini, bool on)
{
    return ini.writeString(
        section, QStringLiteral("T_ZD"), on ? QStringLiteral("T") : QStringLiteral("F"));
}

bool savePassword(IniFile &ini, const QString &password)
{
    return ini.writeString(section, QStringLiteral("PwdMsk"), SecretText::scramble(password));
}

bool saveListDays(IniFile &ini, const QString &days)
{
    return ini.writeString(section, QStringLiteral("ts"), days.trimmed());
}

bool saveLastGreeting(IniFile &ini, const QDate &day)
{
    return ini.writeString(
        section, QStringLiteral("T_SRTSRQ"), day.toString(QStringLiteral("yyyy-MM-dd")));
}

bool greetingSentOn(const Settings &s, const QDate &today)
{
    return s.lastGreeting.trimmed() == today.toString(QStringLiteral("yyyy-MM-dd"));
}

namespace {
bool digitsFromOne(const QString &text)
{
    // True for a non-empty text of ASCII digits that starts with 1, e.g. "13800138000".
    if (text.isEmpty() || text.at(0) != QLatin1Char('1'))
        return false;
    return std::all_of(text.cbegin(), text.cend(),
        [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}
} // namespace

bool isMobileNumber(const QString &text)
{
    return text.size() == 11 && digitsFromOne(text);
}

bool isListedNumber(const QString &text)
{
    // Any length above ten passes, so "138001380001" (12 digits) is listed though isMobileNumber
    // refuses it.
    return text.size() > 10 && digitsFromOne(text);
}

Recipients recipients(const QStringList &lines)
{
    Recipients r;
    QSet<QString> seen;
    for (const QString &line : lines) {
        const QString n = line.trimmed();
        if (n.isEmpty())
            continue;
        // Refusal is checked before duplicates, so a bad number typed twice appears twice in
        // `refused`. Only valid repeats are counted, and they are compared after trimming.
        if (!isListedNumber(n)) {
            r.refused << n;
        } else if (seen.contains(n)) {
            ++r.duplicates;
        } else {
            seen.insert(n);
            r.numbers << n;
        }
    }
    return r;
}

QStringList withoutDuplicates(const QStringList &lines)
{
    // Lines are compared exactly as given, untrimmed, and the first occurrence keeps its place.
    QStringList kept;
    QSet<QString> seen;
    for (const QString &line : lines) {
        if (seen.contains(line))
            continue;
        seen.insert(line);
        kept << line;
    }
    return kept;
}

QString gatewayText(const QString &text)
{
    QString t = text;
    // Only ASCII A–Z are lowered; full-width and other letters stay as they are.
    for (QChar &c : t)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return t;
}

QString signedMessage(const QString &text, const QString &signature)
{
    return text + QStringLiteral("【") + signature + QStringLiteral("】");
}

Length messageLength(const QString &text, const QString &signature)
{
    // The count covers the signed text plus the fixed unsubscribe suffix. Bytes 32–126 count one
    // each and high bytes count one per pair. Control bytes such as a line break are not counted.
    const QByteArray bytes
        = Gbk::encode(signedMessage(text, signature) + QStringLiteral("退订请回复T"));
    int single = 0;
    int high = 0;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 32 && b <= 126)
            ++single;
        else if (b > 126)
            ++high;
    }
    Length l;
    l.count = single + high / 2;
    // Rounds up: 70 gives 1 part, 71 gives 2, and 0 gives 0.
    l.parts = (l.count + 69) / 70;
    return l;
}

QString lengthLine(const Length &length)
{
    QString line = QStringLiteral("您已输入了%1个字符。分为%2条发送（70字符/条）字数会加“公司名称”")
                       .arg(length.count)
                       .arg(length.parts);
    // Past 300 the notice is appended, and the count is still shown.
    if (length.count > 300)
        line += QStringLiteral("字数达到上限不能接着输入。。。。");
    return line;
}

bool sendAccepted(const QString &reply)
{
    // "State:10" and the like are other states.
    static const QRegularExpression accepted(QStringLiteral("State:1(?![0-9])"));
    // The match may sit anywhere in the reply. "State:1," and a trailing "State:1" match.
    return accepted.match(reply).hasMatch();
}

std::optional<Balance> parseBalance(const QString &reply)
{
    const QString b = QStringLiteral(",Balance:");
    const QString s = QStringLiteral(",Sended:");
    const QString t = QStringLiteral(",Totaled:");
    // Each label is searched only after the previous one, so all three must come in this order or
    // nothing is returned. For example, ",Balance:100,Sended:5,Totaled:105" gives remaining "100",
    // sent "5" and total "105". The total takes the rest of the reply.
    const qsizetype ib = reply.indexOf(b);
    const qsizetype is = ib < 0 ? -1 : reply.indexOf(s, ib + b.size());
    const qsizetype it = is < 0 ? -1 : reply.indexOf(t, is + s.size());
    if (it < 0)
        return std::nullopt;
    Balance r;
    r.remaining = reply.mid(ib + b.size(), is - ib - b.size()).trimmed();
    r.sent = reply.mid(is + s.size(), it - is - s.size()).trimmed();
    r.total = reply.mid(it + t.size()).trimmed();
    return r;
}

QString balanceLine(const Balance &b)
{
    return QStringLiteral("总短信条数：%1   已发送条数：%2    剩余可用条数：%3")
        .arg(b.total, b.sent, b.remaining);
}

} // namespace SmsRules
