/*
 * Tests the pinyin initials. Pinyin::initialOfCode places a two-byte GBK code in per-letter ranges
 * and gives a null letter for any code no range holds. For such characters, PinyinAbbrev and
 * PinyinInitial fall back to BM_JP rows in the database. The database tests run once per backend
 * through TestEnv and edit BM_JP before checking the result. shippedRowsFillTheGaps checks that
 * seed::pinyinRows ships a BM_JP row for the GB2312 characters the ranges leave out.
 */
#include "database.h"
#include "pinyin.h"
#include "seed.h"
#include "testenv.h"

#include <QSet>
#include <QTest>

class tst_Pinyin : public QObject
{
    Q_OBJECT

private slots:
    void initialOfCode_data();
    void initialOfCode();
    void abbrev_data();
    void abbrev();
    void gapCharacterWithAndWithoutRow_data();
    void gapCharacterWithAndWithoutRow();
    void traditionalCharactersComeFromBmJp_data();
    void traditionalCharactersComeFromBmJp();
    void shippedRowsFillTheGaps();
};

void tst_Pinyin::initialOfCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("letter");

    // Edges of the range table: the first and last code of letters, the gap D189–D1B8 between X
    // and Y, and codes below B0A1 or above D7F9, which give nothing.
    QTest::newRow("first of A") << 0xB0A1 << "A";
    QTest::newRow("last of A") << 0xB0C4 << "A";
    QTest::newRow("first of B") << 0xB0C5 << "B";
    QTest::newRow("last of X") << 0xD0FE << "X";
    QTest::newRow("GBK D188 before the gap") << 0xD188 << "";
    QTest::newRow("gap start") << 0xD189 << "";
    QTest::newRow("gap end") << 0xD1B8 << "";
    QTest::newRow("first of Y") << 0xD1B9 << "Y";
    QTest::newRow("last of Z") << 0xD7F9 << "Z";
    QTest::newRow("above the table") << 0xD7FA << "";
    QTest::newRow("below the table") << 0xB0A0 << "";
    QTest::newRow("O is short") << 0xC5B6 << "O";
    // GBK extension characters inside a range are no GB2312 characters (traditional forms).
    QTest::newRow("GBK 話 inside Y") << 0xD492 << "";
    QTest::newRow("GBK 紅 inside J") << 0xBC74 << "";
    QTest::newRow("GBK 衛 inside X") << 0xD06C << "";
    QTest::newRow("GBK 號 inside T") << 0xCC96 << "";
    QTest::newRow("GBK 監 inside B") << 0xB14F << "";
    QTest::newRow("GBK trail byte 40") << 0xC340 << "";
    QTest::newRow("GBK trail byte A0") << 0xC3A0 << "";
    QTest::newRow("trail byte FF") << 0xC3FF << "";
}

void tst_Pinyin::initialOfCode()
{
    QFETCH(int, code);
    QFETCH(QString, letter);
    const QChar c = Pinyin::initialOfCode(code);
    // A null QChar turns into an empty QString, which equals the empty expected letter.
    QCOMPARE(c.isNull() ? QString() : QString(c), letter);
}

void tst_Pinyin::abbrev_data()
{
    TestEnv::addBackendColumn();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("initials");

    // Each case becomes two rows, a SQLite one and a Postgres one, with the backend in the column
    // addBackendColumn added.
    const auto rows = [](const char *name, const QString &text, const QString &initials) {
        QTest::newRow(qPrintable(QStringLiteral("sqlite: ") + QLatin1String(name)))
            << int(TestEnv::SQLite) << text << initials;
        QTest::newRow(qPrintable(QStringLiteral("postgres: ") + QLatin1String(name)))
            << int(TestEnv::Postgres) << text << initials;
    };
    rows("goods name", QStringLiteral("可口可乐"), QStringLiteral("KKKL"));
    // ASCII letters, digits and spaces pass through as they are, case kept; each Chinese character
    // becomes one capital.
    rows("mixed keeps ascii", QStringLiteral("abc可乐 500ml"), QStringLiteral("abcKL 500ml"));
    rows("letters keep their case", QStringLiteral("AbC"), QStringLiteral("AbC"));
    rows("punctuation kept", QStringLiteral("康师傅(红烧)"), QStringLiteral("KSF(HS)"));
    rows("second-level character from BM_JP", QStringLiteral("鑫源超市"), QStringLiteral("XYCS"));
    rows("gap character from BM_JP", QStringLiteral("雪碧"), QStringLiteral("XB"));
    rows("GBK-only character from BM_JP", QStringLiteral("喆"), QStringLiteral("Z"));
    rows("second-level goods words", QStringLiteral("草莓茉莉花茶"), QStringLiteral("CMMLHC"));
    rows("polyphone read as the surname", QStringLiteral("瞿"), QStringLiteral("Q"));
    // A character with no letter from the ranges or BM_JP is dropped without an error: the
    // full-width comma and the emoji each add nothing.
    rows("full-width punctuation gives nothing", QStringLiteral("牛奶，"), QStringLiteral("NN"));
    rows("character outside GBK gives nothing", QStringLiteral("茶😀"), QStringLiteral("C"));
    // 話 and 紅 are GBK extension codes that no range places, so with no BM_JP row only 梅 and 茶 give
    // letters.
    rows("traditional characters without BM_JP rows give nothing", QStringLiteral("話梅紅茶"),
        QStringLiteral("MC"));
    rows("empty", QString(), QString());
}

void tst_Pinyin::abbrev()
{
    QFETCH(int, backend);
    QFETCH(QString, text);
    QFETCH(QString, initials);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    QString error;
    // error must stay empty in every row, so a character that yields nothing is never reported as
    // a failure.
    QCOMPARE(PinyinAbbrev(text, &error), initials);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_Pinyin::gapCharacterWithAndWithoutRow_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_Pinyin::gapCharacterWithAndWithoutRow()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // 学 (D1A7) lies in the gap between X and Y.
    const QString xue = QStringLiteral("学");
    // D1A7 is inside the D189–D1B8 gap, so the X in XS can only come from BM_JP.
    QCOMPARE(Pinyin::toGbk(xue), QByteArray("\xD1\xA7"));
    QCOMPARE(PinyinAbbrev(QStringLiteral("学生"), nullptr), QStringLiteral("XS"));

    QVERIFY(Db::exec(QStringLiteral("delete from BM_JP where mc=?"), { xue }));
    // With its row gone, 学 gives nothing and only 生's S is left.
    QCOMPARE(PinyinAbbrev(QStringLiteral("学生"), nullptr), QStringLiteral("S"));
    QVERIFY(PinyinInitial(xue).isNull());

    // Only the first letter of jp counts; an empty jp gives nothing.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_JP (mc, jp) values (?, ?)"),
        { xue, QStringLiteral("xue") }));
    // The first character of jp is taken as stored, lower case included, so xue gives x.
    QCOMPARE(PinyinAbbrev(QStringLiteral("学生"), nullptr), QStringLiteral("xS"));
    QVERIFY(Db::exec(QStringLiteral("update BM_JP set jp=? where mc=?"), { QString(), xue }));
    QCOMPARE(PinyinAbbrev(QStringLiteral("学生"), nullptr), QStringLiteral("S"));

    // A look-up that fails is reported, not taken for "no initial".
    QVERIFY(Db::exec(QStringLiteral("drop table BM_JP")));
    QString error;
    // With BM_JP gone, the look-up itself fails: the result is empty rather than S, and error is
    // filled.
    QCOMPARE(PinyinAbbrev(QStringLiteral("学生"), &error), QString());
    QVERIFY(!error.isEmpty());
}

void tst_Pinyin::traditionalCharactersComeFromBmJp_data()
{
    TestEnv::addBackendColumn();
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("initials");
    const auto rows = [](const char *name, const char *c, const char *l, const char *w,
                          const char *i) {
        for (int b : { int(TestEnv::SQLite), int(TestEnv::Postgres) })
            QTest::newRow(qPrintable(QString::fromUtf8(name) + (b ? " pg" : " sqlite")))
                << b << QString::fromUtf8(c) << QString::fromUtf8(l) << QString::fromUtf8(w)
                << QString::fromUtf8(i);
    };
    // Each character is one initialOfCode places nowhere; a word may mix it with simplified
    // characters, as 衛生纸 does.
    rows("話梅", "話", "H", "話梅", "HM");
    rows("紅茶", "紅", "H", "紅茶", "HC");
    rows("衛生紙", "衛", "W", "衛生纸", "WSZ");
    rows("號", "號", "H", "大號", "DH");
    rows("監", "監", "J", "監控", "JK");
}

void tst_Pinyin::traditionalCharactersComeFromBmJp()
{
    QFETCH(int, backend);
    QFETCH(QString, character);
    QFETCH(QString, letter);
    QFETCH(QString, word);
    QFETCH(QString, initials);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // A two-byte result shows the character is in GBK, so only the range table leaves it without a
    // letter.
    QCOMPARE(Pinyin::toGbk(character).size(), 2);
    // Deleting first makes the test hold whether or not the database already had a row for the
    // character.
    QVERIFY(Db::exec(QStringLiteral("delete from BM_JP where mc=?"), { character }));
    QVERIFY(PinyinInitial(character).isNull());
    QVERIFY(Db::exec(QStringLiteral("insert into BM_JP (mc, jp) values (?, ?)"),
        { character, letter }));
    // The inserted letter now gives the character's initial, e.g. H for 話, so 話梅 gives HM.
    QCOMPARE(PinyinAbbrev(word, nullptr), initials);
}

void tst_Pinyin::shippedRowsFillTheGaps()
{
    // Each shipped row must be for BM_JP with the values (mc, jp): mc unique, jp a single capital
    // A–Z.
    const QList<seed::Row> rows = seed::pinyinRows();
    QVERIFY(rows.size() > 1000);
    QSet<QString> seen;
    for (const seed::Row &r : rows) {
        QCOMPARE(r.table, QStringLiteral("BM_JP"));
        QCOMPARE(r.values.size(), 2);
        const QString mc = r.values.at(0).toString();
        const QString jp = r.values.at(1).toString();
        QVERIFY2(!seen.contains(mc), qPrintable(mc));
        seen.insert(mc);
        QCOMPARE(jp.size(), 1);
        QVERIFY(jp.at(0) >= u'A' && jp.at(0) <= u'Z');
        // Every shipped row is for a character the ranges cannot place.
        const QByteArray gbk = Pinyin::toGbk(mc);
        QCOMPARE(gbk.size(), 2);
        // Builds the code from the two bytes, lead byte high, e.g. D1 A7 gives 0xD1A7, the form
        // initialOfCode takes.
        const int code = (quint8(gbk.at(0)) << 8) | quint8(gbk.at(1));
        QVERIFY2(Pinyin::initialOfCode(code).isNull(), qPrintable(mc));
    }
    // Searches the shipped rows in order and gives an empty string for a character that has no
    // row.
    const auto letterOf = [&rows](const QString &c) {
        for (const seed::Row &r : rows) {
            if (r.values.at(0).toString() == c)
                return r.values.at(1).toString();
        }
        return QString();
    };
    // Every character of the gap D1A1-D1B8 is there, all of them read with X.
    for (int second = 0xA1; second <= 0xB8; ++second) {
        // The trailing zero ends the text for QByteArray's const char* constructor; neither byte
        // before it is zero, so both are kept.
        const char bytes[] = { char(0xD1), char(second), 0 };
        // Walks the 24 codes D1A1–D1B8, the part of the gap whose trail bytes are in the GB2312
        // range A1–FE.
        const QString c = QStringDecoder("GBK").decode(QByteArray(bytes));
        QVERIFY2(seen.contains(c), qPrintable(c));
        QCOMPARE(letterOf(c), QStringLiteral("X"));
    }
    // And every second-level GB2312 character (D8A1-F7FE), which no range places.
    for (int first = 0xD8; first <= 0xF7; ++first) {
        // 32 lead bytes D8–F7 times 94 trail bytes A1–FE gives 3008 codes, each needing a shipped
        // row; a failure message adds the code in hex.
        for (int second = 0xA1; second <= 0xFE; ++second) {
            const char bytes[] = { char(first), char(second), 0 };
            const QString c = QStringDecoder("GBK").decode(QByteArray(bytes));
            QVERIFY2(seen.contains(c),
                qPrintable(QStringLiteral("%1 %2").arg(c).arg(first * 256 + second, 0, 16)));
        }
    }
}

QTEST_GUILESS_MAIN(tst_Pinyin)
#include "tst_pinyin.moc"
