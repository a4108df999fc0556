/*
 * Checks IniFile, which reads an INI file and rewrites it in place. Lookups ignore the case of
 * sections and keys and fall back to a default; a write changes only the affected line, adds a new
 * key at the end of its section and a new section at the end of the file, and keeps comments,
 * blank lines, line ends, byte order mark and GBK encoding as found. Each test writes its input
 * bytes with writeAll(), compares the file's bytes with readAll() after the writes, and uses a
 * second IniFile on the same path to see what a fresh reader gets.
 */
#include "gbk.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_IniFile : public QObject
{
    Q_OBJECT

private:
    // Returns an empty array if the file cannot be opened, and the calling comparison then fails.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // A QVERIFY inside a helper only returns from the helper, so a failed open here does not by
    // itself stop the calling test.
    static void writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    void lookupIgnoresCase_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "dbdz" << "sfdz" << "S";
        QTest::newRow("upper key") << "dbdz" << "SFDZ" << "S";
        QTest::newRow("upper section") << "DBDZ" << "Sfdz" << "S";
        // Backslashes come back as written, so values are not unescaped.
        QTest::newRow("backslashes kept raw") << "dbdz" << "Tdbdz" << "D:\\shop\\data.db";
        QTest::newRow("missing key gives default") << "dbdz" << "nothing" << "dflt";
        QTest::newRow("missing section gives default") << "kc" << "fwqm" << "dflt";
        // Only the first equals sign splits key from value, so rjmc reads as a=b.
        QTest::newRow("value with equals sign") << "dl" << "RJMC" << "a=b";
    }
    void lookupIgnoresCase()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        writeAll(path, "[DBDZ]\r\nSFDZ=S\r\nTdbdz=D:\\shop\\data.db\r\n[dl]\r\nrjmc=a=b\r\n");
        IniFile ini(path);
        QCOMPARE(ini.readString(section, key, "dflt"), expected);
    }

    void rewriteKeepsLinesAndOrder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        writeAll(path, "; shop settings\r\n[dl]\r\nuser=sa\r\ncs=3\r\n\r\n[xsd]\r\nTXSW=2\r\n");
        IniFile ini(path);
        // Upper-case DL and CS change the existing lower-case cs line in place, and the key keeps
        // its spelling from the file.
        QVERIFY(ini.writeString("DL", "CS", "4"));
        QVERIFY(ini.writeString("dl", "srtx", "F"));       // new key joins its section
        QVERIFY(ini.writeString("kc", "db", "mydb"));      // new section at the end
        // Expected bytes: cs changed in place, srtx after dl's last key but before the blank line,
        // and the new kc section after a blank line at the end.
        QCOMPARE(readAll(path),
                 QByteArray("; shop settings\r\n[dl]\r\nuser=sa\r\ncs=4\r\nsrtx=F\r\n\r\n[xsd]\r\n"
                            "TXSW=2\r\n\r\n[kc]\r\ndb=mydb\r\n"));
        IniFile again(path);
        QCOMPARE(again.readInteger("dl", "cs", 0), 4);
        QCOMPARE(again.readString("KC", "DB"), QStringLiteral("mydb"));
    }

    void chineseValuesRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        // The file does not exist yet; the first write creates it.
        IniFile ini(path);
        QVERIFY(ini.writeString("xsd", "HSFS", QStringLiteral("加权平均")));
        IniFile again(path);
        QCOMPARE(again.readString("xsd", "hsfs"), QStringLiteral("加权平均"));
    }

    void fileIsPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        IniFile ini(path);
        QVERIFY(ini.writeString("dl", "mm", "secret"));
        const QFileDevice::Permissions p = QFile::permissions(path);
        QVERIFY(p.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The owner may read and write, while group and others get neither read nor write.
        QCOMPARE(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                      | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    void readIntegerFallsBack_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("cs=7") << 7;
        // A blank or non-numeric value yields the default 9; surrounding spaces are trimmed, so "
        // 5 " reads as 5.
        QTest::newRow("blank value") << QByteArray("cs=") << 9;
        QTest::newRow("text") << QByteArray("cs=abc") << 9;
        QTest::newRow("spaces around") << QByteArray("cs= 5 ") << 5;
    }
    void readIntegerFallsBack()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        writeAll(path, "[dl]\n" + line + "\n");
        QCOMPARE(IniFile(path).readInteger("dl", "cs", 9), expected);
    }

    void failedWriteIsReported()
    {
        QTemporaryDir dir;
        // A folder where the file should be: the write cannot land.
        const QString path = dir.filePath("Default.ini");
        // A folder at the file's path makes the write fail; writeString must return false and set
        // lastError.
        QVERIFY(QDir().mkpath(path));
        IniFile ini(path);
        QVERIFY(!ini.writeString("dl", "user", "sa"));
        QVERIFY(!ini.lastError().isEmpty());
    }

    void batchedWritesSaveOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        IniFile ini(path);
        // Between beginUpdate and endUpdate, writes stay in memory: the file is still missing
        // after the first write and appears, with both keys in order, only once endUpdate returns
        // true.
        ini.beginUpdate();
        QVERIFY(ini.writeString("xsd", "a", "1"));
        QVERIFY(!QFile::exists(path));
        QVERIFY(ini.writeString("xsd", "b", "2"));
        QVERIFY(ini.endUpdate());
        QCOMPARE(IniFile(path).keys("XSD"), QStringList({"a", "b"}));
    }

    void gbkFileIsReadAndKeptByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        // As an older installation wrote it: GBK, CR LF, one LF-only line and no final newline.
        const QByteArray comment = Gbk::encode(QStringLiteral("; 超市设置"));
        const QByteArray name = "RJMC=" + Gbk::encode(QStringLiteral("鑫源超市"));
        const QByteArray path2 = "Tdbdz=" + Gbk::encode(QStringLiteral("D:\\数据\\data.db"));
        // Mostly CR LF, with one bare LF after cs=3 and no line end after the last line.
        const QByteArray original = comment + "\r\n[dl]\r\n" + name + "\r\ncs=3\n[dbdz]\r\n" + path2;
        writeAll(path, original);

        IniFile ini(path);
        QCOMPARE(ini.readString("dl", "RJMC"), QStringLiteral("鑫源超市"));
        QCOMPARE(ini.readString("dbdz", "Tdbdz"), QStringLiteral("D:\\数据\\data.db"));
        QVERIFY(ini.writeString("dl", "cs", "4"));
        QVERIFY(ini.writeString("dl", "user", QStringLiteral("收银员")));
        // The changed cs line keeps its bare LF, while the new user line, placed right after cs,
        // ends in CR LF and holds a GBK-encoded value like the rest of the file.
        const QByteArray expected = comment + "\r\n[dl]\r\n" + name + "\r\ncs=4\n"
            + "user=" + Gbk::encode(QStringLiteral("收银员")) + "\r\n[dbdz]\r\n" + path2;
        QCOMPARE(readAll(path), expected);

        IniFile again(path);
        QCOMPARE(again.readString("dl", "user"), QStringLiteral("收银员"));
        QCOMPARE(again.readString("dl", "RJMC"), QStringLiteral("鑫源超市"));
        // A key added after the last line (which had no line end) starts a line of its own.
        QVERIFY(again.writeString("dbdz", "sfdz", "T"));
        QVERIFY(readAll(path).endsWith(QByteArray(path2 + "\r\nsfdz=T\r\n")));
    }

    void gbkFileTakesAValueGbkLacksAsUtf8()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        writeAll(path, "[dl]\r\nRJMC=" + Gbk::encode(QStringLiteral("鑫源超市")) + "\r\n");
        IniFile ini(path);
        // The emoji has no GBK form, yet both the old GBK value and the new value must read back
        // intact.
        QVERIFY(ini.writeString("dl", "user", QStringLiteral("店长😀")));
        IniFile again(path);
        QCOMPARE(again.readString("dl", "RJMC"), QStringLiteral("鑫源超市"));
        QCOMPARE(again.readString("dl", "user"), QStringLiteral("店长😀"));
    }

    void utf8FileKeepsItsLineEnds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        // A UTF-8 file with a byte order mark and LF-only line ends keeps both after a rewrite.
        writeAll(path, "\xEF\xBB\xBF[dl]\nRJMC=超市\nuser=sa\n");
        IniFile ini(path);
        QCOMPARE(ini.readString("dl", "RJMC"), QStringLiteral("超市"));
        QVERIFY(ini.writeString("dl", "user", "000"));
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF[dl]\nRJMC=超市\nuser=000\n"));
    }

    void lineBreaksAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("LF in value") << "dl" << "user" << "sa\n[kc]\nfwqm=evil";
        QTest::newRow("CR in value") << "dl" << "user" << "sa\rx=1";
        QTest::newRow("CR LF in value") << "dl" << "user" << "a\r\nb";
        QTest::newRow("break in key") << "dl" << "us\ner" << "sa";
        // An equals sign in a key is refused too, since the value split happens at the first
        // equals sign.
        QTest::newRow("equals in key") << "dl" << "a=b" << "sa";
        QTest::newRow("break in section") << "d\nl" << "user" << "sa";
    }
    void lineBreaksAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("Default.ini");
        const QByteArray original("[dl]\r\nuser=sa\r\n");
        writeAll(path, original);
        IniFile ini(path);
        // A refused write leaves the file's bytes and the values in memory untouched; the [kc]
        // section carried in the LF row's value must not appear.
        QVERIFY(!ini.writeString(section, key, value));
        QVERIFY(!ini.lastError().isEmpty());
        QCOMPARE(readAll(path), original);
        QCOMPARE(ini.readString("dl", "user"), QStringLiteral("sa"));
        QVERIFY(!ini.sectionExists("kc"));
    }
};

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"
