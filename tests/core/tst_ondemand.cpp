// Libraries loaded at the first call of one of their functions (src/ondemand): the program
// starts without them, finds them when first used, and goes on without a missing one.
#include "ondemandlibrary.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

class tst_OnDemand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstCallLoadsTheLibrary()
    {
        // sqlite3_errstr takes no connection; the wrapped functions need one from Qt's driver.
        QVERIFY(!libraryIsLoaded("libsqlite3.so"));
        OnDemandLibrary sqlite("libsqlite3.so.0");
        auto errstr = reinterpret_cast<decltype(&sqlite3_errstr)>(sqlite.function("sqlite3_errstr"));
        QVERIFY(errstr);
        QVERIFY(libraryIsLoaded("libsqlite3.so"));
        QCOMPARE(QString::fromUtf8(errstr(SQLITE_OK)), QStringLiteral("not an error"));
    }

    void missingLibraryOrFunctionGivesNull()
    {
        OnDemandLibrary missing("libbrelno-not-installed.so.1");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("libbrelno-not-installed.so.1 not loaded")));
        QVERIFY(!missing.function("anything"));
        // Asked again, it is not looked for again and says nothing more.
        QVERIFY(!missing.function("anything"));

        OnDemandLibrary sqlite("libsqlite3.so.0");
        QTest::ignoreMessage(QtWarningMsg, "brelno: libsqlite3.so.0 has no brelno_no_such_function");
        QVERIFY(!sqlite.function("brelno_no_such_function"));
    }
};

QTEST_GUILESS_MAIN(tst_OnDemand)
#include "tst_ondemand.moc"
