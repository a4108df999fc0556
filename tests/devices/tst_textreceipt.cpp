/*
 * Checks the text receipt. expandReceiptLine fills one layout line from a TextReceiptBill,
 * replacing each bracketed name that may carry a column width. renderTextReceipt joins title, data
 * and footer lines into printer bytes, and printTextReceipt sends them to a port named in the
 * settings. TextReceiptLayout::read loads those sections from a layout file. A width that is no
 * number stops expansion with an error, and rendering passes that error on.
 */
#include "clock.h"
#include "testenv.h"
#include "textreceipt.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The text receipt: placeholders as the layout file writes them, and the bytes the printer gets.
class TestTextReceipt : public QObject
{
    Q_OBJECT

    static TextReceiptBill bill()
    {
        TextReceiptBill b;
        b.id = QStringLiteral("XS20261214-0001");
        b.now = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7));
        b.czybm = QStringLiteral("000");
        b.khbm = QStringLiteral("999");
        b.khmc = QStringLiteral("零售客户");
        b.zje = *Decimal::parse(QStringLiteral("37.5"));
        b.ss = 50;
        b.qk = 0;
        b.jf = QStringLiteral("37");
        b.lines = {
            { QStringLiteral("00456"), QStringLiteral("红富士"), 2, *Decimal::parse(QStringLiteral("6.25")),
                *Decimal::parse(QStringLiteral("12.5")), QString() },
            { QStringLiteral("00457"), QStringLiteral("Cola[1]"), *Decimal::parse(QStringLiteral("1.250")),
                20, 25, QStringLiteral("本单抹零0") },
        };
        return b;
    }

private slots:
    void placeholders_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("printed");
        // Each Chinese character takes two columns, so three of them use 6 of 10 and four blanks
        // pad the rest; with width 4 further down, only the first two characters fit.
        QTest::newRow("three Chinese characters in 10 positions") << "[spmc,10]" << 0 << "红富士    ";
        // Money prints with two decimals and is right-aligned, so 12.5 in 8 columns gets three
        // leading blanks.
        QTest::newRow("money right-aligned") << "[je,8]" << 0 << "   12.50";
        QTest::newRow("quantity right-aligned, shortest form") << "[sl,6]" << 0 << "     2";
        QTest::newRow("quantity keeps only its digits") << "[sl]" << 1 << "1.25";
        // An unknown name prints just the name, without brackets and without padding to its width.
        QTest::newRow("unknown name prints itself") << "[xyz,4]" << 0 << "xyz";
        QTest::newRow("no width: unpadded") << "单号:[id]" << 0 << "单号:XS20261214-0001";
        QTest::newRow("blanks round name and width") << "[ je , 7 ]" << 0 << "  12.50";
        QTest::newRow("names match case exactly") << "[ID][QK]" << 0 << "ID0.00";
        QTest::newRow("left cut to the width") << "[khmc,4]" << 0 << "零售";
        // The hour has no leading zero while minutes and seconds do.
        QTest::newRow("now") << "[now]" << 0 << "2026/12/14 9:05:07";
        QTest::newRow("a value holding [ is printed as it is") << "[spmc]|[je]" << 1 << "Cola[1]|25.00";
        QTest::newRow("[ without ] prints the rest") << "合计[zje,8] [abc" << 0 << "合计   37.50 [abc";
        // A [ with no closing ] and a ] before any [ both print as literal text, and the whole
        // number 50 in ss still prints as 50.00.
        QTest::newRow("] before [") << "a]b[ss,6]" << 0 << "a]b 50.00";
        // Width 0 means no padding at all.
        QTest::newRow("width 0") << "[zje,0]" << 0 << "37.50";
    }
    void placeholders()
    {
        QFETCH(QString, layout);
        QFETCH(int, line);
        QFETCH(QString, printed);
        QString error;
        const auto out = expandReceiptLine(layout, bill(), line, &error);
        QVERIFY2(out, qPrintable(error));
        QCOMPARE(*out, printed);
    }

    void widthThatIsNoNumberStops()
    {
        QString error;
        QVERIFY(!expandReceiptLine(QStringLiteral("[je,x]"), bill(), 0, &error));
        // A width that is no number fails with an error, and renderTextReceipt stops on the same
        // error when it appears in a footer line.
        QVERIFY(error.contains(QStringLiteral("不是整数")));
        TextReceiptLayout l;
        l.footer = QStringList { QStringLiteral("[je,x]") };
        QVERIFY(!renderTextReceipt(l, bill(), &error));
    }

    void wholeReceiptAsBytesToTheDevice()
    {
        TestEnv env;
        QVERIFY(env.ok());
        const QString device = QDir(env.home()).filePath(QStringLiteral("lpt1.out"));
        env.setIni(QStringLiteral("ports"), QStringLiteral("LPT1"), device);
        // The layout is written to the default path under PrintFormat inside the test home, so
        // that folder must exist first.
        QDir().mkpath(QDir(env.home()).filePath(QStringLiteral("PrintFormat")));
        {
            QFile f(TextReceiptLayout::defaultPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Title]\nCount=2\nT0=销售小票\nT1=单号:[id]\n"
                    "[Data]\nCount=1\nD0=[spmc,8][sl,4][je,8]\n"
                    "[Footer]\nCount=2\nF0=合计:[zje,8]\n");
        }
        const TextReceiptLayout layout = TextReceiptLayout::read(TextReceiptLayout::defaultPath());
        QCOMPARE(layout.title.size(), 2);
        QCOMPARE(layout.footer.size(), 2);   // F1 missing: an empty line
        QString error;
        // The LPT1 setting points at a plain file, so the printed bytes can be read back.
        QVERIFY2(printTextReceipt(QStringLiteral("LPT1"), layout, bill(), &error), qPrintable(error));
        QFile f(device);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray gbkTitle = QByteArray::fromHex("cffacadbd0a1c6b1");   // 销售小票
        const QByteArray gbkApple = QByteArray::fromHex("baecb8bbcabf");       // 红富士
        const QByteArray gbkTotal = QByteArray::fromHex("bacfbcc6");           // 合计
        // Every line ends with CR LF, and the whole receipt sits between the two fixed control
        // pairs. The data row pads each name to 8 columns: the three two-column characters take 6
        // plus two blanks, and Cola[1] takes 7 plus one blank.
        const QByteArray expected = QByteArray("\x1c\x26", 2) + gbkTitle + "\r\n"
            + QByteArray::fromHex("b5a5bac5") + ":XS20261214-0001\r\n"
            + gbkApple + "  " + "   2" + "   12.50\r\n"
            + "Cola[1]" + " " + "1.25" + "   25.00\r\n"
            + gbkTotal + ":   37.50\r\n" + "\r\n" + QByteArray("\x1c\x2e", 2);
        QCOMPARE(f.readAll(), expected);
    }

    void layoutWithoutDataPrintsTitleAndFooter()
    {
        TextReceiptLayout l;
        l.title = QStringList { QStringLiteral("T") };
        l.footer = QStringList { QStringLiteral("F") };
        QString error;
        const auto bytes = renderTextReceipt(l, bill(), &error);
        QVERIFY(bytes);
        // With no data lines only the title and footer appear, still inside the same start and end
        // bytes.
        QCOMPARE(*bytes, QByteArray("\x1c\x26T\r\nF\r\n\x1c\x2e"));
    }
};

QTEST_GUILESS_MAIN(TestTextReceipt)
#include "tst_textreceipt.moc"
