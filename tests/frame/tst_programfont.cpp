// The program's font for its Chinese texts: the font configuration's simplified-Chinese
// sans-serif for the desktop's generic font, a font the user named left alone.
#include "programfont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QtTest>

class tst_ProgramFont : public QObject
{
    Q_OBJECT

private:
    // True when the font database lists simplified Chinese among the family's writing systems; the
    // tests use it to judge whatever family the font code returned.
    static bool hasChinese(const QString &family)
    {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
    }

private Q_SLOTS:
    void genericFontGetsAChineseFamily_data()
    {
        QTest::addColumn<QString>("family");
        // Both spellings of the generic sans-serif are fed in, and each must map to a family that
        // draws simplified Chinese.
        QTest::newRow("Qt's default name") << QStringLiteral("Sans Serif");
        QTest::newRow("fontconfig's name") << QStringLiteral("sans-serif");
    }

    void genericFontGetsAChineseFamily()
    {
        QFETCH(QString, family);
        const QString chinese = chineseFamilyFor(family);
        // An empty answer passes only when no installed font covers simplified Chinese; otherwise
        // the check below fails and prints the family that came back.
        if (chinese.isEmpty() && QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
            QSKIP("no font with Chinese installed (fonts-noto-cjk)");
        QVERIFY2(hasChinese(chinese), qPrintable(chinese));
    }

    void namedFontWithoutChineseStays()
    {
        if (!QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")))
            QSKIP("DejaVu Sans not installed");
        QVERIFY(!hasChinese(QStringLiteral("DejaVu Sans")));
        // A family the user named that has no Chinese gets an empty answer, so no other family
        // replaces it.
        QCOMPARE(chineseFamilyFor(QStringLiteral("DejaVu Sans")), QString());
    }

    void applicationFontDrawsChineseItself()
    {
        const QFont before = QApplication::font();
        const QString chinese = chineseFamilyFor(before.family());
        if (chinese.isEmpty())
            QSKIP("the desktop's font has no Chinese family to go to");
        applyChineseUiFont();
        const QFont after = QApplication::font();
        QCOMPARE(after.family(), chinese);
        // Only the family changes; the point size is carried over unchanged.
        QCOMPARE(after.pointSizeF(), before.pointSizeF());
        // QFontInfo resolves the font actually matched, so this checks the family that draws, not
        // just the one requested.
        QVERIFY(hasChinese(QFontInfo(after).family()));
        // Asked again, it stays.
        applyChineseUiFont();
        QCOMPARE(QApplication::font().family(), chinese);
        // The application font is process-wide, so it is put back for whatever runs afterwards.
        QApplication::setFont(before);
    }
};

QTEST_MAIN(tst_ProgramFont)
#include "tst_programfont.moc"
