#include "secrettext.h"

#include <QTest>

// Secrets in the settings file: read back exactly, never stored in the clear, and a clear
// value of an older file is still read (and flagged for rewriting).
class tst_SecretText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("digits") << QStringLiteral("638");
        QTest::newRow("chinese and symbols") << QStringLiteral("密码 +&=~1~ x");
        QTest::newRow("long") << QString(500, QLatin1Char('k'));
        QTest::newRow("looks scrambled") << QStringLiteral("~1~abc");
    }
    void roundTrip()
    {
        QFETCH(QString, plain);
        const QString stored = SecretText::scramble(plain);
        QVERIFY(SecretText::isScrambled(stored));
        QVERIFY(!stored.contains(plain));
        QVERIFY(!stored.contains(QLatin1Char('\n')));
        bool wasClear = true;
        QCOMPARE(SecretText::unscramble(stored, &wasClear), plain);
        QVERIFY(!wasClear);
        // A fresh salt each time: the same password does not show as the same text.
        QVERIFY(SecretText::scramble(plain) != stored);
    }

    void clearAndBrokenValues()
    {
        bool wasClear = false;
        QCOMPARE(SecretText::unscramble(QStringLiteral("sa123"), &wasClear), QStringLiteral("sa123"));
        QVERIFY(wasClear);
        QCOMPARE(SecretText::unscramble(QString(), &wasClear), QString());
        QVERIFY(!wasClear);
        QCOMPARE(SecretText::scramble(QString()), QString());
        QCOMPARE(SecretText::unscramble(QStringLiteral("~1~not base64!")), QString());
        QCOMPARE(SecretText::unscramble(QStringLiteral("~1~AAA=")), QString());
    }
};

QTEST_APPLESS_MAIN(tst_SecretText)
#include "tst_secrettext.moc"
