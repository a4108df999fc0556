/*
 * Tests RowDigest, which takes rows of QVariants through add, one row or a whole list at a time,
 * counts them, and gives a value that clear empties. Digests of shown() are compared with each
 * other when built in different ways. They are also compared with copies of shown() that each
 * carry one change.
 */
#include "rowdigest.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

// The fingerprint a list compares before it reads on after its statement ran again: the same
// rows in the same order give the same value, and any change a list could show gives another.
class tst_RowDigest : public QObject
{
    Q_OBJECT

    using Rows = QList<QList<QVariant>>;

    static QByteArray digestOf(const Rows &rows)
    {
        RowDigest d;
        d.add(rows);
        return d.value();
    }

    static Rows shown()
    {
        // Two rows holding text, a date, a double, a qlonglong, and then null or text, so the
        // changes below can alter a type as well as a value.
        return {
            { QStringLiteral("XSD00001"), QDate(2026, 3, 1), 12.5, qlonglong(3), QVariant() },
            { QStringLiteral("XSD00002"), QDate(2026, 3, 2), -0.25, qlonglong(1),
                QStringLiteral("备注") },
        };
    }

private Q_SLOTS:
    void sameRowsGiveTheSameValue()
    {
        QCOMPARE(digestOf(shown()), digestOf(shown()));
        // Added row by row or all at once.
        RowDigest d;
        for (const QList<QVariant> &row : shown())
            d.add(row);
        // Feeding the two rows one at a time must match feeding the list, and rows() counts each
        // row once.
        QCOMPARE(d.value(), digestOf(shown()));
        QCOMPARE(d.rows(), 2);
        d.clear();
        // After clear the value is empty, and the next add starts over instead of extending the
        // old rows.
        QVERIFY(d.value().isEmpty());
        d.add(shown());
        QCOMPARE(d.value(), digestOf(shown()));
    }

    void anyChangeGivesAnotherValue_data()
    {
        QTest::addColumn<Rows>("changed");
        Rows r = shown();
        std::swap(r[0], r[1]);
        QTest::newRow("order") << r;
        r = shown();
        r[0][0] = QStringLiteral("XSD00003");
        QTest::newRow("text") << r;
        r = shown();
        r[0][2] = 12.51;
        QTest::newRow("amount") << r;
        r = shown();
        r[0][1] = QDate(2026, 3, 2);
        QTest::newRow("date") << r;
        r = shown();
        r[0][3] = qlonglong(4);
        QTest::newRow("whole number") << r;
        r = shown();
        // Null, an empty string and zero must all differ, so the digest depends on a value's type,
        // not only its text.
        r[0][4] = QString();
        QTest::newRow("empty text for null") << r;
        r = shown();
        r[0][4] = 0;
        QTest::newRow("zero for null") << r;
        r = shown();
        r[0][3] = QStringLiteral("3");
        QTest::newRow("text for a number") << r;
        r = shown();
        // The row's texts joined end to end stay the same (XSD00002注 with 备 against XSD00002 with
        // 备注), so only the column boundaries differ.
        r[1][4] = QStringLiteral("备");
        r[1][0] = QStringLiteral("XSD00002注");
        QTest::newRow("text moved between columns") << r;
        r = shown();
        r[1][4] = QDateTime(QDate(2026, 3, 2), QTime(8, 30));
        QTest::newRow("date and time") << r;
        r = shown();
        r.removeLast();
        QTest::newRow("a row fewer") << r;
        r = shown();
        // The added row has a single column.
        r.append({ QStringLiteral("XSD00003") });
        QTest::newRow("a row more") << r;
    }
    void anyChangeGivesAnotherValue()
    {
        QFETCH(Rows, changed);
        QVERIFY(digestOf(changed) != digestOf(shown()));
    }
};

QTEST_GUILESS_MAIN(tst_RowDigest)
#include "tst_rowdigest.moc"
