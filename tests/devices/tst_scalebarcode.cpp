/*
 * Covers two parsers for weighed goods. ScaleBarcodeLayout decides from its flag whether a scanned
 * entry is a scale barcode, and its position strings let parseWeighedBarcode cut the item code,
 * quantity, price and amount out of that entry. The layout is also saved to and read back from an
 * IniFile. ScaleFrameReader collects bytes from a serial scale into a weight string; it keeps
 * bytes between feed calls, so a frame may arrive in pieces, and finish decides what a leftover
 * partial frame means.
 */
#include "inifile.h"
#include "scalebarcode.h"
#include "scaleframe.h"

#include <QTemporaryDir>
#include <QTest>

// The weighed-goods barcode layout and the serial scale's weight frames, without windows.
class TestScaleBarcode : public QObject
{
    Q_OBJECT
private slots:
    void flagMatches_data();
    void flagMatches();
    void parse_data();
    void parse();
    void layoutRoundTrip();
    void frames_data();
    void frames();
    void frameSplitOverReads();
    void shortFrameAtTimeout();
};

void TestScaleBarcode::flagMatches_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("matches");
    // An empty flag falls back to the effective flag cz, so only entries starting with cz match.
    QTest::newRow("no flag set: cz") << "" << "cz0045601250" << true;
    QTest::newRow("no flag set: other text") << "" << "6901234567890" << false;
    QTest::newRow("two digits") << "21" << "2100456012500" << true;
    // The prefix comparison is case-sensitive, so CZ does not match cz.
    QTest::newRow("two digits, case counts") << "cz" << "CZ00456" << false;
    QTest::newRow("one character matches its one character") << "2" << "2004560" << true;
    QTest::newRow("one character, other start") << "2" << "3004560" << false;
    // Flags of three or more characters match nothing, even when the entry starts with them.
    QTest::newRow("three characters never match") << "212" << "2120045601250" << false;
    QTest::newRow("empty entry") << "21" << "" << false;
}

void TestScaleBarcode::flagMatches()
{
    QFETCH(QString, flag);
    QFETCH(QString, entry);
    QFETCH(bool, matches);
    ScaleBarcodeLayout l;
    l.flag = flag;
    QCOMPARE(l.matches(entry), matches);
}

void TestScaleBarcode::parse_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("entry");
    // "" = part absent; "!" = refused
    QTest::addColumn<QString>("wantCode");
    QTest::addColumn<QString>("wantQuantity");
    QTest::addColumn<QString>("wantPrice");
    QTest::addColumn<QString>("wantAmount");

    // Positions are a 1-based start and a length: in cz004560125000980, 3,5 takes 00456, 8,5 takes
    // 01250 and 13,5 takes 00980; the expectations read quantity digits with three decimals,
    // giving 1.25, and amount digits with two, giving 9.8.
    QTest::newRow("code, quantity and amount")
        << "3,5" << "8,5" << "" << "13,5" << "cz004560125000980"
        << "00456" << "1.25" << "" << "9.8";
    QTest::newRow("amount only (13 digits with a check digit)")
        << "3,5" << "" << "" << "8,5" << "2100456009805"
        << "00456" << "" << "" << "9.8";
    // Here 8,5 takes 00231, which with three decimals is 0.231.
    QTest::newRow("quantity only") << "3,5" << "8,5" << "" << "" << "2100456002318"
                                   << "00456" << "0.231" << "" << "";
    // Price is read with two decimals, so 01023 becomes 10.23.
    QTest::newRow("price and amount") << "3,5" << "" << "8,5" << "13,5" << "cz004560102300980"
                                      << "00456" << "" << "10.23" << "9.8";
    // A position without a comma, one with letters, digits that do not form a number, or a range
    // past the entry's end each make the parse fail with an error.
    QTest::newRow("position without a comma") << "35" << "8,5" << "" << "" << "2100456002318"
                                              << "!" << "" << "" << "";
    QTest::newRow("position with letters") << "3,5" << "a,5" << "" << "" << "2100456002318"
                                           << "!" << "" << "" << "";
    QTest::newRow("part is no number") << "3,5" << "8,5" << "" << "" << "21004560x318"
                                       << "!" << "" << "" << "";
    QTest::newRow("entry too short for a part") << "3,5" << "8,5" << "" << "" << "2100456"
                                                << "!" << "" << "" << "";
    // A layout needs a code position and at least one of quantity or amount; price alone is
    // refused.
    QTest::newRow("no code position") << "" << "8,5" << "" << "" << "2100456002318"
                                      << "!" << "" << "" << "";
    QTest::newRow("neither quantity nor amount") << "3,5" << "" << "8,5" << "" << "2100456002318"
                                                 << "!" << "" << "" << "";
}

void TestScaleBarcode::parse()
{
    QFETCH(QString, code);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(QString, entry);
    QFETCH(QString, wantCode);
    QFETCH(QString, wantQuantity);
    QFETCH(QString, wantPrice);
    QFETCH(QString, wantAmount);

    // The fields go in flag, code, quantity, price, amount order, and the flag is left empty for
    // every row.
    ScaleBarcodeLayout l { {}, code, quantity, price, amount };
    QString error;
    const auto b = parseWeighedBarcode(l, entry, &error);
    // A wanted code of ! marks a row that must be refused with a non-empty error.
    if (wantCode == QLatin1String("!")) {
        QVERIFY(!b);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(b, qPrintable(error));
    QCOMPARE(b->code, wantCode);
    // Each part must be present exactly when its expectation is non-empty, and present values are
    // compared as Decimal values rather than as text.
    QCOMPARE(b->quantity.has_value(), !wantQuantity.isEmpty());
    QCOMPARE(b->price.has_value(), !wantPrice.isEmpty());
    QCOMPARE(b->amount.has_value(), !wantAmount.isEmpty());
    if (b->quantity)
        QCOMPARE(*b->quantity, *Decimal::parse(wantQuantity));
    if (b->price)
        QCOMPARE(*b->price, *Decimal::parse(wantPrice));
    if (b->amount)
        QCOMPARE(*b->amount, *Decimal::parse(wantAmount));
}

void TestScaleBarcode::layoutRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Default.ini"));
    {
        IniFile ini(path);
        const ScaleBarcodeLayout empty = ScaleBarcodeLayout::read(ini);
        // Reading a file without the keys yields empty fields, yet effectiveFlag still reports cz.
        QVERIFY(empty.flag.isEmpty() && empty.code.isEmpty() && empty.amount.isEmpty());
        QCOMPARE(empty.effectiveFlag(), QStringLiteral("cz"));
        // Stored as typed, unchecked.
        ScaleBarcodeLayout typed { QStringLiteral("21"), QStringLiteral("3,5"),
            QStringLiteral("abc"), QString(), QStringLiteral("8,5") };
        // The quantity abc is kept as typed, because write does not check positions.
        QVERIFY(typed.write(ini));
    }
    // A fresh IniFile on the same path, opened after the first one went out of scope, shows the
    // values reached the file.
    IniFile again(path);
    const ScaleBarcodeLayout l = ScaleBarcodeLayout::read(again);
    QCOMPARE(l.flag, QStringLiteral("21"));
    QCOMPARE(l.code, QStringLiteral("3,5"));
    QCOMPARE(l.quantity, QStringLiteral("abc"));
    QCOMPARE(l.price, QString());
    QCOMPARE(l.amount, QStringLiteral("8,5"));
    // Writing also leaves a dj key under the cz section.
    QVERIFY(again.valueExists(QStringLiteral("cz"), QStringLiteral("dj")));
}

void TestScaleBarcode::frames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("weight");
    using S = ScaleFrameReader::State;
    // A frame is a sign character and six digits: the last digit is dropped and the other five are
    // read with four decimals, so +012345 gives 0.1234 and a blank sign with 125000 gives 1.2500.
    QTest::newRow("sign and six digits: d6 dropped") << QByteArray("+012345") << int(S::Weight)
                                                     << "0.1234";
    QTest::newRow("blank sign") << QByteArray(" 125000") << int(S::Weight) << "1.2500";
    // Line-end bytes before the sign are skipped.
    QTest::newRow("line end before the frame") << QByteArray("\r\n+003000") << int(S::Weight)
                                               << "0.0300";
    // When two frames arrive together only the first is read.
    QTest::newRow("two frames: the first counts") << QByteArray("+001000+002000")
                                                  << int(S::Weight) << "0.0100";
    QTest::newRow("short frame waits") << QByteArray("+0123") << int(S::Incomplete) << "";
    // A minus sign, text that is no frame, or a letter among the digits is Malformed and sets an
    // error.
    QTest::newRow("negative weight refused") << QByteArray("-001000") << int(S::Malformed) << "";
    QTest::newRow("garbage") << QByteArray("ST,GS,") << int(S::Malformed) << "";
    QTest::newRow("letter inside digits") << QByteArray("+01A345") << int(S::Malformed) << "";
}

void TestScaleBarcode::frames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(QString, weight);
    ScaleFrameReader r;
    // The state is compared as int because the data table stores it that way.
    QCOMPARE(int(r.feed(bytes)), state);
    if (state == int(ScaleFrameReader::State::Weight))
        QCOMPARE(r.weight(), weight);
    if (state == int(ScaleFrameReader::State::Malformed))
        QVERIFY(!r.error().isEmpty());
}

void TestScaleBarcode::frameSplitOverReads()
{
    ScaleFrameReader r;
    // The reader keeps earlier bytes, so the three feeds join into +012345 and give the same
    // 0.1234 as a single feed would.
    QCOMPARE(r.feed("+01"), ScaleFrameReader::State::Incomplete);
    QCOMPARE(r.feed("2"), ScaleFrameReader::State::Incomplete);
    QCOMPARE(r.feed("345\r\n"), ScaleFrameReader::State::Weight);
    QCOMPARE(r.weight(), QStringLiteral("0.1234"));
}

void TestScaleBarcode::shortFrameAtTimeout()
{
    ScaleFrameReader r;
    QCOMPARE(r.feed("+"), ScaleFrameReader::State::Incomplete);
    // finish turns a pending partial frame into Malformed with an incomplete-frame error.
    QCOMPARE(r.finish(), ScaleFrameReader::State::Malformed);
    QVERIFY(r.error().contains(QStringLiteral("不完整")));
    // After reset the buffer is empty, so finish has no partial frame to reject and reports
    // Incomplete.
    r.reset();
    QCOMPARE(r.finish(), ScaleFrameReader::State::Incomplete);
}

QTEST_GUILESS_MAIN(TestScaleBarcode)
#include "tst_scalebarcode.moc"
