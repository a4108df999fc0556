/*
 * Checks Password::verify against stored text of the form pbkdf2-sha256$count$salt$key. The
 * storedHashes rows come from forged() and change one part at a time. Each must be accepted or
 * refused as marked, and none may ask for a rehash. Hashes built directly with Qt's PBKDF2 must
 * verify, and Password::hash output must pass isHash and verify. The timer in storedHashes fails
 * any row whose count makes verify do the work before it refuses.
 */
#include "password.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPasswordDigestor>
#include <QTest>

// Stored password hashes: only the program's own form and range of work is accepted, so a
// damaged or planted row cannot hold the login.
class tst_Password : public QObject
{
    Q_OBJECT

private:
    // Writes the count text exactly as given but derives the key with iterations clamped to
    // 1..200000. This keeps every row well formed and cheap: for "count past int" the text says
    // 99999999999 while the key took one round.
    static QString forged(const QString &count, int iterations, const QByteArray &salt = "0123456789abcdef",
                          int bytes = 32)
    {
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, QByteArray("secret"), salt, qBound(1, iterations, 200000), bytes);
        return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
            .arg(count, QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
    }

private Q_SLOTS:
    void storedHashes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own count") << forged("20000", 20000) << true;
        QTest::newRow("raised count within range") << forged("200000", 200000) << true;
        QTest::newRow("lowest count") << forged("10000", 10000) << true;
        // From here on, rows derive their key with one round, so only a check of the count text
        // can refuse them.
        QTest::newRow("huge count") << forged("2147483647", 1) << false;
        QTest::newRow("count past int") << forged("99999999999", 1) << false;
        QTest::newRow("count above range") << forged("200001", 1) << false;
        QTest::newRow("count below range") << forged("9999", 9999) << false;
        QTest::newRow("one round") << forged("1", 1) << false;
        QTest::newRow("zero") << forged("0", 1) << false;
        QTest::newRow("negative") << forged("-20000", 1) << false;
        QTest::newRow("not a number") << forged("2e4", 1) << false;
        QTest::newRow("blank count") << forged("", 1) << false;
        // These rows have a valid count and salt; only the key length differs from the 32 bytes
        // the other rows use.
        QTest::newRow("short key") << forged("20000", 20000, "0123456789abcdef", 16) << false;
        QTest::newRow("long key") << forged("20000", 20000, "0123456789abcdef", 64) << false;
        QTest::newRow("empty salt") << QStringLiteral("pbkdf2-sha256$20000$$AAAA") << false;
    }
    void storedHashes()
    {
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        QElapsedTimer t;
        t.start();
        bool rehash = true;
        // rehash starts true, so the check below sees verify set it to false; no row, accepted or
        // not, may leave it set.
        QCOMPARE(Password::verify(QStringLiteral("secret"), stored, &rehash), accepted);
        QVERIFY(!rehash);
        QVERIFY2(t.elapsed() < 20000, "a stored hash held the check");
    }

    // Hashes made by Qt's own PBKDF2 are read by the program's: passwords and salts of every
    // length that changes the working (a password longer than the digest's block is hashed
    // first as the key), Chinese letters as UTF-8.
    void sameKeyAsQtsPbkdf2_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QByteArray>("salt");
        QTest::newRow("empty password") << QString() << QByteArray("0123456789abcdef");
        QTest::newRow("short") << QStringLiteral("638") << QByteArray("s");
        QTest::newRow("chinese") << QStringLiteral("收银员密码") << QByteArray(16, '\xff');
        QTest::newRow("block long") << QString(64, u'a') << QByteArray(64, '\0');
        QTest::newRow("longer than a block") << QStringLiteral("长") + QString(70, u'z')
                                             << QByteArray("salt");
    }
    void sameKeyAsQtsPbkdf2()
    {
        QFETCH(QString, plain);
        QFETCH(QByteArray, salt);
        // 10000 rounds, the lowest count storedHashes accepts, with a 32-byte key as the other
        // accepted rows use.
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, plain.toUtf8(), salt, 10000, 32);
        const QString stored = QStringLiteral("pbkdf2-sha256$10000$%1$%2")
                                   .arg(QString::fromLatin1(salt.toBase64()),
                                        QString::fromLatin1(key.toBase64()));
        QVERIFY(Password::verify(plain, stored));
        // A single trailing space must change the key, so this fails if verify compared only part
        // of the password.
        QVERIFY(!Password::verify(plain + QLatin1Char(' '), stored));
    }

    void ownHashRoundTrips()
    {
        // A password of 44 characters whose first four alone must not verify against its hash.
        const QString plain = QStringLiteral("长密码-") + QString(40, u'x');
        const QString h = Password::hash(plain);
        QVERIFY(Password::isHash(h));
        QVERIFY(Password::verify(plain, h));
        QVERIFY(!Password::verify(QStringLiteral("长密码-"), h));
    }
};

QTEST_GUILESS_MAIN(tst_Password)
#include "tst_password.moc"
