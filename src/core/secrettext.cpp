/*
 * Hides settings secrets in a reversible form: scramble draws a fresh 8-byte salt and XORs the
 * text's UTF-8 with a SHA-256 key stream built from that salt. It stores the mark followed by
 * base64 of salt plus mixed bytes. unscramble checks the mark, decodes strictly, splits off the
 * salt and XORs again.
 */
#include "secrettext.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

const QString kMark = QStringLiteral("~1~");
constexpr int kSaltBytes = 8;

QByteArray keyStream(const QByteArray &salt, qsizetype length)
{
    QByteArray stream;
    stream.reserve(length + 32);
    // Each block hashes a fixed label, the salt and the counter's bytes into 32 bytes, so a
    // 40-byte text takes blocks 0 and 1 and is cut to 40.
    for (quint32 block = 0; stream.size() < length; ++block) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData("brelno-settings-secret");
        hash.addData(salt);
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&block), sizeof block));
        stream.append(hash.result());
    }
    stream.truncate(length);
    return stream;
}

// The XOR undoes itself, so scramble and unscramble share this.
QByteArray mix(QByteArray data, const QByteArray &salt)
{
    const QByteArray stream = keyStream(salt, data.size());
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    return data;
}

} // namespace

namespace SecretText {

bool isScrambled(const QString &stored)
{
    return stored.startsWith(kMark);
}

QString scramble(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Two 32-bit words fill all 8 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    return kMark + QString::fromLatin1(QByteArray(salt + mix(plain.toUtf8(), salt)).toBase64());
}

QString unscramble(const QString &stored, bool *wasClear)
{
    const bool scrambled = isScrambled(stored);
    // Only a non-empty unmarked value asks for a write-back.
    if (wasClear)
        *wasClear = !scrambled && !stored.isEmpty();
    if (!scrambled)
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kMark.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Bad base64 or fewer than 8 bytes gives an empty text.
    if (!decoded || decoded.decoded.size() < kSaltBytes)
        return {};
    const QByteArray salt = decoded.decoded.left(kSaltBytes);
    return QString::fromUtf8(mix(decoded.decoded.mid(kSaltBytes), salt));
}

} // namespace SecretText
