// The libraries the whole program links and the start loads. Libraries the login window does
// not need are loaded at their first use (src/ondemand): linking them loaded them, and the
// libraries they bring along, at every start.
#include "testenv.h"

#include <QtTest>


class tst_StartupLibraries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notLoadedAtTheStart_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::newRow("sqlite") << QByteArray("libsqlite3.so");
        QTest::newRow("excel") << QByteArray("libxlsxwriter.so");
        QTest::newRow("openssl crypto") << QByteArray("libcrypto.so");
        QTest::newRow("barcodes") << QByteArray("libzint.so");
        QTest::newRow("postgresql") << QByteArray("libpq.so");
        // Password hashing is the program's own; the SMS gateway's HTTP is a module of its own.
        QTest::newRow("qt network") << QByteArray("libQt6Network.so");
        QTest::newRow("kerberos") << QByteArray("libgssapi_krb5.so");
    }

    // This test links every module of the program, as the program does, and has called none.
    void notLoadedAtTheStart()
    {
        QFETCH(QByteArray, library);
        QVERIFY2(!libraryIsLoaded(library.constData()), library.constData());
    }
};

QTEST_MAIN(tst_StartupLibraries)
#include "tst_startuplibraries.moc"
