#include "password.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace {
constexpr int kIterations = 20000;
// Counts a stored hash may carry: what this program writes, with room to raise it later. A
// larger count (a damaged or planted row) would hold the login for minutes.
constexpr int kMinIterations = 10000;
constexpr int kMaxIterations = 200000;
constexpr int kHashBytes = 32;
constexpr char kPrefix[] = "pbkdf2-sha256";

// PBKDF2 with HMAC-SHA-256 (RFC 8018), one block: the key is exactly one digest long. Written
// here rather than taken from QtNetwork, which the login would otherwise load at every start
// with the libraries it brings along.
QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    static_assert(kHashBytes == 32, "one SHA-256 block");
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, plain.toUtf8());
    mac.addData(salt);
    mac.addData("\0\0\0\1", 4); // block number 1, big-endian
    QByteArray u = mac.result();
    QByteArray key = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int j = 0; j < kHashBytes; ++j)
            key[j] = char(key[j] ^ u[j]);
    }
    return key;
}
} // namespace

QString Password::hash(const QString &plain)
{
    QByteArray salt(16, Qt::Uninitialized);
    for (char &c : salt)
        c = char(QRandomGenerator::system()->bounded(256));
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kPrefix))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(derive(plain, salt, kIterations).toBase64()));
}

bool Password::isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String(kPrefix) + QLatin1Char('$'))
        && stored.count(QLatin1Char('$')) == 3;
}

bool Password::verify(const QString &plain, const QString &stored, bool *needsRehash)
{
    if (needsRehash)
        *needsRehash = false;
    if (!isHash(stored)) {
        // A plain password from an older database: compared exactly, then rehashed.
        const bool ok = plain == stored;
        if (ok && needsRehash)
            *needsRehash = true;
        return ok;
    }
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool countOk = false;
    const int iterations = parts.at(1).toInt(&countOk);
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    if (!countOk || iterations < kMinIterations || iterations > kMaxIterations || salt.isEmpty()
        || salt.size() > 64 || expected.size() != kHashBytes)
        return false;
    const QByteArray got = derive(plain, salt, iterations);
    // Constant-time comparison.
    if (got.size() != expected.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < got.size(); ++i)
        diff |= uchar(got[i]) ^ uchar(expected[i]);
    return diff == 0;
}
