#include "database.h"
#include "sqlresultmodel.h"
#include "testenv.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class tst_SqlResultModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsWholeResultWithTypes_data();
    void loadsWholeResultWithTypes();
    void loadsInChunks_data();
    void loadsInChunks();
    void fieldSettingsStayAcrossQueries();
    void failedQueryLeavesEmptyModel();

private:
    static void fill(int count);
};

void tst_SqlResultModel::fill(int count)
{
    for (int i = 0; i < count; ++i) {
        QVERIFY(
            Db::exec(QStringLiteral("insert into XSD_ZB (ID, RQ, ZJE, KHMC) values (?, ?, ?, ?)"),
                { QStringLiteral("XSD%1").arg(i, 5, 10, QLatin1Char('0')),
                    Db::dialect().dateValue(QDate(2026, 1, 1).addDays(i % 300)), 0.1 * (i % 7),
                    QStringLiteral("客户%1").arg(i) }));
    }
}

void tst_SqlResultModel::loadsWholeResultWithTypes_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_SqlResultModel::loadsWholeResultWithTypes()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(3);
    SqlResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setSourceTables({ QStringLiteral("XSD_ZB") });
    QVERIFY2(m.setQuery(QStringLiteral("select ID, RQ, ZJE, KHMC from XSD_ZB where ID >= ? "
                                       "order by ID"),
                 { QStringLiteral("XSD00001") }),
        qPrintable(m.lastError()));
    QCOMPARE(m.rowCount(), 2);
    QVERIFY(!m.canFetchMore());
    QCOMPARE(m.field(1).type, FieldType::Date);
    QCOMPARE(m.field(2).type, FieldType::Float);
    QCOMPARE(m.field(3).type, FieldType::String);
    QCOMPARE(m.field(3).size, 50);
    QCOMPARE(m.value(0, 1).toDate(), QDate(2026, 1, 2));
    QCOMPARE(m.index(0, 1).data().toString(), QStringLiteral("2026-01-02"));
    QCOMPARE(m.value(1, QStringLiteral("zje")).toDouble(), 0.2);
    m.setDisplayFormat(QStringLiteral("ZJE"), QStringLiteral("#0.00"));
    QCOMPARE(m.index(1, 2).data().toString(), QStringLiteral("0.20"));
    QVERIFY(!m.isClientDataSet());
}

void tst_SqlResultModel::loadsInChunks_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_SqlResultModel::loadsInChunks()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(25);
    SqlResultModel m;
    m.setLoadAll(false);
    m.setChunkSize(10);
    QVERIFY(m.setQuery(QStringLiteral("select ID, KHMC from XSD_ZB order by ID")));
    QCOMPARE(m.rowCount(), 10);
    QVERIFY(m.canFetchMore());
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    m.fetchMore();
    QCOMPARE(m.rowCount(), 20);
    QCOMPARE(inserted.count(), 1);
    m.fetchAll();
    QCOMPARE(m.rowCount(), 25);
    QVERIFY(!m.canFetchMore());
    QCOMPARE(m.value(24, 0).toString(), QStringLiteral("XSD00024"));
    m.fetchMore(); // nothing left: nothing happens
    QCOMPARE(m.rowCount(), 25);

    // The model contract while a checker keeps asking for more rows.
    SqlResultModel checked;
    QAbstractItemModelTester tester(
        &checked, QAbstractItemModelTester::FailureReportingMode::QtTest);
    checked.setLoadAll(false);
    checked.setChunkSize(7);
    QVERIFY(checked.setQuery(QStringLiteral("select ID, KHMC from XSD_ZB order by ID")));
    checked.fetchAll();
    QCOMPARE(checked.rowCount(), 25);
}

void tst_SqlResultModel::fieldSettingsStayAcrossQueries()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(2);
    SqlResultModel m;
    FieldDef declared;
    declared.name = QStringLiteral("zje");
    declared.label = QStringLiteral("金额");
    declared.displayFormat = QStringLiteral("#0.00");
    m.declareField(declared);
    QVERIFY(m.setQuery(QStringLiteral("select ID, ZJE from XSD_ZB order by ID")));
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("金额"));
    QCOMPARE(m.index(1, 1).data().toString(), QStringLiteral("0.10"));
    m.setFieldLabel(QStringLiteral("ID"), QStringLiteral("单号"));
    m.setFieldVisible(QStringLiteral("ID"), false);
    QVERIFY(m.setQuery(
        QStringLiteral("select ID, ZJE from XSD_ZB where ID = ?"), { QStringLiteral("XSD00001") }));
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("单号"));
    QVERIFY(!m.field(0).visible);
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("金额"));
}

void tst_SqlResultModel::failedQueryLeavesEmptyModel()
{
    TestEnv env;
    QVERIFY2(env.ok(), qPrintable(env.error()));
    fill(2);
    SqlResultModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(m.setQuery(QStringLiteral("select ID from XSD_ZB")));
    QCOMPARE(m.rowCount(), 2);
    QVERIFY(!m.setQuery(QStringLiteral("select NOSUCHCOLUMN from XSD_ZB")));
    QVERIFY(!m.lastError().isEmpty());
    QCOMPARE(m.rowCount(), 0);
    QVERIFY(!m.canFetchMore());
}

QTEST_MAIN(tst_SqlResultModel)
#include "tst_sqlresultmodel.moc"
