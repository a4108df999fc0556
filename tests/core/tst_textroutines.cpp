/*
 * Data-driven Qt tests for the text helpers: each *_data slot fills a table of named rows, and the
 * slot of the same name fetches one row at a time and compares the helper's result. AmountInWords,
 * IsNumericText, IsDigitsText, PadText, CutText and FormatNumber are checked against fixed
 * strings. PadText is also checked against the GBK byte count, and CutText against PadText, so the
 * two must measure width the same way. CodeExists needs a database, so its rows come from
 * TestEnv's backend list; each run builds a fresh TestEnv, inserts a row, and reads the prompts
 * the environment records.
 */
#include "database.h"
#include "testenv.h"
#include "textroutines.h"

#include <QStringEncoder>
#include <QTest>

// Each X_data slot runs before X, and Qt runs X once for every row X_data adds, with QFETCH naming
// that row's columns.
class tst_TextRoutines : public QObject
{
    Q_OBJECT

private slots:
    void amountInWords_data();
    void amountInWords();
    void isNumericText_data();
    void isNumericText();
    void isDigitsText_data();
    void isDigitsText();
    void padText_data();
    void padText();
    void cutText_data();
    void cutText();
    void formatNumber_data();
    void formatNumber();
    void codeExists_data();
    void codeExists();
    // This slot has no _data slot, so it runs once, with a plain TestEnv and no backend column.
    void codeExistsRefusesOtherTables();
};

void tst_TextRoutines::amountInWords_data()
{
    // The amount column is a QVariant, so one function is fed ints, doubles, qint64, numeric text,
    // a null variant and non-numeric text.
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("words");

    // Every whole amount in this table ends in 整, while amounts with jiao or fen end on the last
    // fraction unit instead, as in 10.5 below.
    QTest::newRow("zero") << QVariant(0) << "零元整";
    QTest::newRow("100") << QVariant(100) << "壹佰元整";
    QTest::newRow("10") << QVariant(10) << "壹拾元整";
    // 1010 has one zero in the hundreds and one in the ones. Only the inner one is written as 零,
    // and the trailing zero before 元 gives nothing.
    QTest::newRow("1010 keeps one zero") << QVariant(1010) << "壹仟零壹拾元整";
    QTest::newRow("10005 zero across the thousands") << QVariant(10005) << "壹万零伍元整";
    // Once the lower four-digit group is all zero, 万 closes the number and no 元 follows, so 100000
    // reads 壹拾万整. After 亿, as in the next rows, 元 stays.
    QTest::newRow("100000 drops yuan after wan") << QVariant(100000) << "壹拾万整";
    QTest::newRow("1000000") << QVariant(1000000) << "壹佰万整";
    QTest::newRow("100000000 keeps yuan after yi") << QVariant(100000000) << "壹亿元整";
    QTest::newRow("10.5") << QVariant(10.5) << "壹拾元伍角";
    // With zero jiao and non-zero fen, a 零 stands between 元 and the fen.
    QTest::newRow("1.05") << QVariant(1.05) << "壹元零伍分";
    QTest::newRow("1.15") << QVariant(1.15) << "壹元壹角伍分";
    // With no whole part, the text starts at the first fraction unit and has no 零元 before it. A
    // missing jiao before fen still gives 零, as in 0.05.
    QTest::newRow("0.5 only jiao") << QVariant(0.5) << "伍角";
    QTest::newRow("0.05 only fen") << QVariant(0.05) << "零伍分";
    // The sign becomes a leading 负, and the digits are written as for the absolute value.
    QTest::newRow("-3 negative") << QVariant(-3) << "负叁元整";
    // Beyond the documented examples: typical bill totals and the top of the range.
    QTest::newRow("1234.56") << QVariant(1234.56) << "壹仟贰佰叁拾肆元伍角陆分";
    // Text input is read as a decimal number. The zero tens in 208 give one 零, and .00 counts as
    // no fraction, so the text ends in 整.
    QTest::newRow("numeric text as the server gives it")
        << QVariant(QStringLiteral("208.00")) << "贰佰零捌元整";
    QTest::newRow("negative with fen") << QVariant(-0.35) << "负叁角伍分";
    // The 13 digits split as 1|2345|6789|0123 from the top. The last group's leading zero gives 零
    // before 壹佰贰拾叁, which shows the widest amount accepted.
    QTest::newRow("13 digits") << QVariant(qint64(1234567890123))
                               << "壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元整";
    // One more digit is out of range, and the result is an empty string, not an error text.
    QTest::newRow("14 digits is outside") << QVariant(qint64(12345678901234)) << "";
    // 0.999 rounds to 100 fen at two places. The carry turns it into one whole yuan rather than
    // leaving a 100-fen remainder.
    QTest::newRow("fraction that would be 100 fen carries") << QVariant(0.999) << "壹元整";
    // A null QVariant is read as zero. Non-numeric text gives an empty string instead, so the two
    // cases stay apart.
    QTest::newRow("Null total is zero") << QVariant() << "零元整";
    QTest::newRow("text that is no number gives nothing") << QVariant(QStringLiteral("abc")) << "";
    // The rule's own results where zeros meet the big units: 元 goes after 万 (not after 亿),
    // one 零 stands for a run of zeros, none before a unit that ends a group.
    QTest::newRow("100010") << QVariant(100010) << "壹拾万零壹拾元整";
    QTest::newRow("1000001") << QVariant(1000001) << "壹佰万零壹元整";
    QTest::newRow("100000001") << QVariant(100000001) << "壹亿零壹元整";
    QTest::newRow("200000000") << QVariant(200000000) << "贰亿元整";
    QTest::newRow("1010000000") << QVariant(qint64(1010000000)) << "壹拾亿壹仟万整";
    QTest::newRow("10000000000") << QVariant(qint64(10000000000)) << "壹佰亿元整";
    QTest::newRow("1000000000000") << QVariant(qint64(1000000000000)) << "壹万亿元整";
    // The group below 万 is 5000, not zero, so 元 is written here, unlike in the 100000 row.
    QTest::newRow("105000.3") << QVariant(105000.3) << "壹拾万伍仟元叁角";
    QTest::newRow("0.01") << QVariant(0.01) << "零壹分";
    // 1000000.07 gives 万 with no 元, and then one 零 for the zero jiao before 柒分.
    QTest::newRow("negative million and fen") << QVariant(-1000000.07) << "负壹佰万零柒分";
    // Text the exact decimal cannot hold gives no words (and no crash).
    QTest::newRow("text 1e-200") << QVariant(QStringLiteral("1e-200")) << "";
    QTest::newRow("text 1e-146") << QVariant(QStringLiteral("1e-146")) << "";
    QTest::newRow("text with 150 decimals")
        << QVariant(QStringLiteral("0.") + QString(149, u'0') + QStringLiteral("1")) << "";
    QTest::newRow("text 1e300") << QVariant(QStringLiteral("1e300")) << "";
    // As a double the same tiny value is valid input. It rounds to zero fen, so it gives the zero
    // text rather than empty like the 1e-200 text above.
    QTest::newRow("double 1e-200 is zero") << QVariant(1e-200) << "零元整";
    // Rounding straight to two places gives 1.00. Rounding at three places first would give 1.005
    // and then 1.01, so this row shows that only one rounding step is applied.
    QTest::newRow("19 decimals round once") << QVariant(QStringLiteral("1.0049999999999999999")) << "壹元整";
}

void tst_TextRoutines::amountInWords()
{
    QFETCH(QVariant, amount);
    QFETCH(QString, words);
    // The comparison is exact, so an empty expected string checks that the amount was rejected.
    QCOMPARE(AmountInWords(amount), words);
}

void tst_TextRoutines::isNumericText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");

    // IsNumericText takes ASCII digits with at most one point. No sign is allowed, and the text
    // must hold at least one digit.
    QTest::newRow("decimal") << "12.5" << true;
    QTest::newRow("three parts") << "1.2.3" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letter") << "12a" << false;
    // Zeros before the point are plain numbers too.
    QTest::newRow("100.5") << "100.5" << true;
    QTest::newRow("0.5") << "0.5" << true;
    QTest::newRow("00.5") << "00.5" << true;
    QTest::newRow("whole") << "100" << true;
    // A leading point is accepted when a digit follows, but a point alone has no digit and fails.
    QTest::newRow("point first") << ".5" << true;
    QTest::newRow("point only") << "." << false;
    QTest::newRow("blank inside") << "1 2" << false;
    // Only ASCII digits count: the full-width １ makes the whole text fail.
    QTest::newRow("full-width digit") << QStringLiteral("１2") << false;
}

void tst_TextRoutines::isNumericText()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QCOMPARE(IsNumericText(text), numeric);
}

void tst_TextRoutines::isDigitsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("digits");

    // Unlike IsNumericText, IsDigitsText takes any number of points, so 1.2.3 passes. Empty text
    // and any other character still fail.
    QTest::newRow("digits") << "6901234567892" << true;
    QTest::newRow("with points") << "1.2.3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("minus") << "-1" << false;
    QTest::newRow("letter") << "12a" << false;
}

void tst_TextRoutines::isDigitsText()
{
    QFETCH(QString, text);
    QFETCH(bool, digits);
    QCOMPARE(IsDigitsText(text), digits);
}

void tst_TextRoutines::padText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("alignment");
    QTest::addColumn<QString>("expected");

    // Width is counted in GBK bytes. L keeps the start of the text and pads on the right, and R
    // keeps the end and pads on the left.
    QTest::newRow("left pads") << "AB" << 4 << "L"
                               << "AB  ";
    QTest::newRow("right pads") << "AB" << 4 << "R"
                                << "  AB";
    QTest::newRow("left cuts the end") << "ABCDE" << 3 << "L"
                                       << "ABC";
    QTest::newRow("right keeps the end") << "ABCDE" << 3 << "R"
                                         << "CDE";
    // Any alignment text other than L falls to the right-aligned case, so C keeps the end of the
    // text.
    QTest::newRow("any other alignment is right") << "ABCDE" << 3 << "C"
                                                  << "CDE";
    // Width 0 returns the text unchanged. padText skips its width checks for that reason.
    QTest::newRow("width 0 unchanged") << "ABC" << 0 << "L"
                                       << "ABC";
    // Each Chinese character counts two, so 可乐 is 4 wide and width 6 adds two blanks.
    QTest::newRow("chinese counts two") << "可乐" << 6 << "L"
                                        << "可乐  ";
    QTest::newRow("chinese exact fit") << "可乐" << 4 << "R"
                                       << "可乐";
    // A character that would be cut in half becomes a blank.
    QTest::newRow("left cut inside a character") << "可乐" << 3 << "L"
                                                 << "可 ";
    QTest::newRow("right cut inside a character") << "可乐" << 3 << "R"
                                                  << " 乐";
    // A可乐B is 6 wide. L at 4 keeps A可 (3) plus a blank, and R keeps 乐B (3) with a blank in front.
    QTest::newRow("mixed cut") << "A可乐B" << 4 << "L"
                               << "A可 ";
    QTest::newRow("mixed right") << "A可乐B" << 4 << "R"
                                 << " 乐B";
    QTest::newRow("empty text pads") << "" << 3 << "L"
                                     << "   ";
    // A negative width leaves no room at all and gives an empty string, not the unchanged text
    // that width 0 gives.
    QTest::newRow("no room left gives nothing") << "ABC" << -2 << "L"
                                                << "";
    // Characters GBK writes in one byte, or cannot write and prints as "?", take one place.
    QTest::newRow("euro sign is one byte")
        << QStringLiteral("€5") << 4 << "R" << QStringLiteral("  €5");
    // 茶 is 2 wide and 😀 counts one, so 3 is filled and one blank makes 4.
    QTest::newRow("character outside GBK is one byte")
        << QStringLiteral("茶😀") << 4 << "L" << QStringLiteral("茶😀 ");
}

void tst_TextRoutines::padText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, alignment);
    QFETCH(QString, expected);
    // Three checks for each row: the exact string, TextByteWidth of the result, and the real GBK
    // byte count. The last two agree only if TextByteWidth counts each character as the encoder
    // writes it.
    const QString out = PadText(text, width, alignment);
    QCOMPARE(out, expected);
    // Width 0 and below return the text or nothing, so the width checks do not apply to them.
    if (width > 0) {
        QCOMPARE(TextByteWidth(out), width);
        // What the receipt printer gets is exactly that wide.
        QStringEncoder gbk("GBK");
        QCOMPARE(int(QByteArray(gbk.encode(out)).size()), width);
    }
}

void tst_TextRoutines::cutText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // CutText never pads. It drops the first character that would not fit, along with everything
    // after it.
    QTest::newRow("fits unchanged") << "AB" << 4 << "AB";
    QTest::newRow("ascii cut") << "ABCDE" << 3 << "ABC";
    QTest::newRow("chinese exact fit") << "可乐" << 4 << "可乐";
    QTest::newRow("never half a character") << "可乐" << 3 << "可";
    QTest::newRow("mixed stops before the character") << "A可乐B" << 4 << "A可";
    // Zero or negative width always gives an empty string here, unlike PadText, which keeps the
    // text for width 0.
    QTest::newRow("width 0 gives nothing") << "可乐" << 0 << "";
    QTest::newRow("negative width gives nothing") << "ABC" << -1 << "";
    // 茶 (2) plus 😀 (1) fills 3, and the second 茶 would need two more, so it is dropped.
    QTest::newRow("character outside GBK is one byte")
        << QStringLiteral("茶😀茶") << 3 << QStringLiteral("茶😀");
}

void tst_TextRoutines::cutText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    const QString out = CutText(text, width);
    QCOMPARE(out, expected);
    // It is the start of what PadText keeps, without the blanks.
    if (width > 0)
        QVERIFY(PadText(text, width, QStringLiteral("L")).startsWith(out));
}

void tst_TextRoutines::formatNumber_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("force");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // Zero gives an empty string unless force is set, which lets blank cells stand for zero
    // amounts.
    QTest::newRow("zero not forced is empty") << 12 << 2 << false << 0.0 << "";
    QTest::newRow("3.5") << 12 << 2 << false << 3.5 << "3.50";
    QTest::newRow("zero forced") << 12 << 2 << true << 0.0 << "0.00";
    // As a double, 2.675 is held slightly below 2.675, so rounding the binary value would give
    // 2.67. The expected 2.68 comes from rounding the decimal text.
    QTest::newRow("rounds on the decimal value") << 12 << 2 << false << 2.675 << "2.68";
    // The half goes away from zero for negatives too: -12.345 becomes -12.35.
    QTest::newRow("negative") << 12 << 2 << false << -12.345 << "-12.35";
    QTest::newRow("no decimals") << 8 << 0 << false << 41.5 << "42";
    // Width never cuts the number: 123456.00 is 9 characters at width 4. None of these rows shows
    // padding up to the width either.
    QTest::newRow("wider than width") << 4 << 2 << false << 123456.0 << "123456.00";
}

void tst_TextRoutines::formatNumber()
{
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(bool, force);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatNumber(width, decimals, force, value), expected);
}

void tst_TextRoutines::codeExists_data()
{
    // Each row carries one backend id from TestEnv, so the CodeExists check repeats on every
    // database the environment lists.
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_TextRoutines::codeExists()
{
    QFETCH(int, backend);
    // Rows for backends that are not available are skipped, not failed.
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));

    // One goods row with code A01 is inserted, so the lookups below have a known present code and
    // a known absent one.
    QVERIFY(Db::exec(QStringLiteral("insert into BM_SP (BM, MC) values (?, ?)"),
        { QStringLiteral("A01"), QStringLiteral("可乐") }));
    QString error;
    // A missing code returns 0 and shows no prompt.
    QCOMPARE(CodeExists(QStringLiteral("BM_SP"), QStringLiteral("B02"), &error), 0);
    QVERIFY(env.prompt().messages.isEmpty());

    // A present code returns 1 and shows exactly one prompt with that text and caption.
    QCOMPARE(CodeExists(QStringLiteral("BM_SP"), QStringLiteral("A01"), &error), 1);
    QCOMPARE(env.prompt().messages.size(), 1);
    QCOMPARE(env.prompt().messages.last().text, QStringLiteral("您输入的编码已存在，请更改编码!"));
    QCOMPARE(env.prompt().messages.last().caption, QStringLiteral("提示："));

    // Codes compare without regard to case, as the keys do.
    QCOMPARE(CodeExists(QStringLiteral("BM_SP"), QStringLiteral("a01"), &error), 1);

    // The walk-in customer is seeded; a quote in a code is only a value.
    QCOMPARE(CodeExists(QStringLiteral("BM_KH"), QStringLiteral("999"), &error), 1);
    // The quoted text is looked up as one whole code, so it matches no row and returns 0.
    QCOMPARE(CodeExists(QStringLiteral("BM_KH"), QStringLiteral("1' or '1'='1"), &error), 0);
}

void tst_TextRoutines::codeExistsRefusesOtherTables()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    QString error;
    // A table name outside those CodeExists accepts returns -1 and fills error. The trailing text
    // after BM_SP is enough to refuse it, and GG_XZ is refused though it is a plain name. Neither
    // case shows a prompt.
    QCOMPARE(CodeExists(QStringLiteral("BM_SP where 1=1 --"), QStringLiteral("x"), &error), -1);
    QVERIFY(!error.isEmpty());
    QCOMPARE(CodeExists(QStringLiteral("GG_XZ"), QStringLiteral("x"), &error), -1);
    QVERIFY(env.prompt().messages.isEmpty());
}

QTEST_GUILESS_MAIN(tst_TextRoutines)
#include "tst_textroutines.moc"
