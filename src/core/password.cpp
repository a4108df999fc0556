#include "password.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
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

QByteArray derive(const QString &plain, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, plain.toUtf8(), salt,
                                              iterations, kHashBytes);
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
