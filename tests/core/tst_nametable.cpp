#include "nametable.h"

#include <QTest>

// The name table behind the bills' column look-ups.
class tst_NameTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsWhatWasPut()
    {
        NameTable<int> t;
        QVERIFY(!t.find(u"SPBM")); // empty
        t.insert(QStringLiteral("SPBM"), 2);
        t.insert(QStringLiteral("SL"), 7);
        QCOMPARE(*t.find(u"SPBM"), 2);
        QCOMPARE(*t.find(u"SL"), 7);
        QVERIFY(!t.find(u"DJ"));
        QVERIFY(!t.find(u"spbm")); // names are kept as the code spells them
        QVERIFY(!t.find(u""));
        // A name inside a longer text.
        const QString text = QStringLiteral("XSD_MX.SL");
        QCOMPARE(*t.find(QStringView(text).mid(7)), 7);
        // Put again: the later value holds, counted once.
        t.insert(QStringLiteral("SL"), 9);
        QCOMPARE(*t.find(u"SL"), 9);
        QCOMPARE(t.size(), 2);
        t.clear();
        QVERIFY(!t.find(u"SL"));
        QCOMPARE(t.size(), 0);
    }

    void keepsEveryNameAsItGrows()
    {
        // Far more names than any table has columns, many sharing their first letters.
        NameTable<int> t;
        for (int i = 0; i < 5000; ++i)
            t.insert(QStringLiteral("C%1").arg(i), i);
        QCOMPARE(t.size(), 5000);
        for (int i = 0; i < 5000; ++i) {
            const int *v = t.find(QStringLiteral("C%1").arg(i));
            QVERIFY2(v && *v == i, qPrintable(QString::number(i)));
        }
        for (int i = 5000; i < 6000; ++i)
            QVERIFY(!t.find(QStringLiteral("C%1").arg(i)));
        // Copies are independent.
        NameTable<int> copy = t;
        copy.insert(QStringLiteral("C1"), -1);
        QCOMPARE(*t.find(u"C1"), 1);
        QCOMPARE(*copy.find(u"C1"), -1);
    }
};

QTEST_APPLESS_MAIN(tst_NameTable)
#include "tst_nametable.moc"
