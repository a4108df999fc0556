/*
 * Tests ChurnReminderWindow and ExpiryAlarmWindow on SQLite and Postgres, with the clock fixed at
 * 30 Jun 2025 10:00. Each test fills BM_KH, or BM_SP and KC_KCDTB, through Db and shows the
 * window, whose first list is read from the grid by field name. It then changes the day count or
 * the choice, queries again, and checks the list, the count line and the message the test prompt
 * recorded. The churn test ends by dropping BM_KH, so that a failing query can be told from an
 * empty result.
 */
#include "churnreminderwindow.h"
#include "clock.h"
#include "database.h"
#include "datagrid.h"
#include "expiryalarmwindow.h"
#include "smstests.h"
#include "testenv.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// The churn reminder and the expiry alarm through their windows, on both databases.

namespace {

// "BM" or "BM/SCPH" of each row the grid shows.
QStringList shown(QWidget *w, bool withBatch)
{
    // Columns are found by field name, so the check holds whatever order the grid gives them; a
    // batch of " " shows as "G1/ ".
    auto *grid = child<DataGrid>(w, "DBGridEh1");
    QStringList rows;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        QString row
            = grid->model()->index(r, grid->columnOf(QStringLiteral("BM"))).data().toString();
        if (withBatch)
            row += QLatin1Char('/')
                + grid->model()->index(r, grid->columnOf(QStringLiteral("SCPH"))).data().toString();
        rows << row;
    }
    return rows;
}

// The database error goes to the test log, and the caller's QVERIFY fails on the false.
bool run(const QString &sql, const QVariantList &values)
{
    QString error;
    if (!Db::exec(sql, values, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

QVariant day(int y, int m, int d)
{
    return Db::dialect().dateValue(QDate(y, m, d));
}

} // namespace

class tst_ChurnExpiry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void churn_data();
    void churn();
    void expiry_data();
    void expiry();
};

void tst_ChurnExpiry::churn_data()
{
    TestEnv::addBackendColumn();
    TestEnv::addBackendRows();
}

void tst_ChurnExpiry::churn()
{
    QFETCH(int, backend);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    // With the default 365 days the boundary is 30 Jun 2024. P1, a day before it, is listed. P2 on
    // it, P4 of today and P3 without a date are not. P5 from warehouse 02 is listed, so the list
    // is not kept to one warehouse.
    Clock::setNow(QDateTime(QDate(2025, 6, 30), QTime(10, 0)));
    const QString insert
        = QStringLiteral("insert into BM_KH (BM, MC, CKBM, ZJRQ) values (?, ?, ?, ?)");
    QVERIFY(run(insert, { "P1", "day before the boundary", "01", day(2024, 6, 29) }));
    QVERIFY(run(insert, { "P2", "on the boundary", "01", day(2024, 6, 30) }));
    // A null typed as a date, so ZJRQ is bound NULL.
    QVERIFY(run(insert, { "P3", "never bought", "01", QVariant(QMetaType(QMetaType::QDate)) }));
    QVERIFY(run(insert, { "P4", "today", "02", day(2025, 6, 30) }));
    QVERIFY(run(insert, { "P5", "another warehouse, long ago", "02", day(2020, 1, 1) }));

    ChurnReminderWindow w;
    w.show();
    QCOMPARE(w.objectName(), QStringLiteral("TXFTX"));
    QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QStringLiteral("365"));
    QCOMPARE(shown(&w, false), QStringList({ "P1", "P5" }));
    QCOMPARE(child<QLineEdit>(&w, "Edit2")->text(), QStringLiteral("2"));
    // The grid either has no edit triggers or reports itself not editable.
    QVERIFY(child<DataGrid>(&w, "DBGridEh1")->editTriggers() == QAbstractItemView::NoEditTriggers
        || !child<DataGrid>(&w, "DBGridEh1")->isEditable());

    // At 1000 days only P5 from 2020 is old enough; 1000 is the highest count taken.
    child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("1000"));
    child<QPushButton>(&w, "SpeedButton1")->click();
    QCOMPARE(shown(&w, false), QStringList({ "P5" }));
    child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("1001"));
    // 1001 is outside 1 to 1000: query() returns false, the message names the range, and the field
    // falls back to 1.
    QVERIFY(!w.query());
    QCOMPARE(env.prompt().lastText(), QStringLiteral("输入天数有误！\r请输入1至1000之间的整数！"));
    QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QStringLiteral("1"));

    // Closed and shown again: one day, an empty list.
    w.close();
    // Shown again, the field still reads 1 and nothing is listed until a query; the count line is
    // blank, not "0".
    w.show();
    QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QStringLiteral("1"));
    QVERIFY(shown(&w, false).isEmpty());
    QVERIFY(child<QLineEdit>(&w, "Edit2")->text().isEmpty());

    // A query that fails says so; its empty list never passes for "nobody".
    child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("365"));
    QVERIFY(w.query());
    QCOMPARE(child<QLineEdit>(&w, "Edit2")->text(), QStringLiteral("2"));
    // Dropping the table makes the next query fail. That must give exactly one warning, an empty
    // list and a blank count, not a count of 0.
    QVERIFY(run(QStringLiteral("drop table BM_KH"), {}));
    const auto before = env.prompt().messages.size();
    QVERIFY(!w.query());
    QCOMPARE(env.prompt().messages.size(), before + 1);
    QCOMPARE(env.prompt().messages.last().icon, Prompt::Icon::Warning);
    QVERIFY(shown(&w, false).isEmpty());
    QVERIFY(child<QLineEdit>(&w, "Edit2")->text().isEmpty());
}

void tst_ChurnExpiry::expiry_data()
{
    QTest::addColumn<int>("backend");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<QString>("days");
    QTest::addColumn<QStringList>("expected");
    for (int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
        const char *b = backend == TestEnv::SQLite ? "sqlite" : "postgres";
        // 30 Jun over 30 days runs to 30 Jul with both ends in. G1/A expires today and G1/" " on
        // 30 Jul. G2 on 31 Jul is out, G4 has no stock and G5 no date.
        QTest::addRow("%s: 30 days from today, both ends", b)
            << backend << false << "30" << QStringList({ "G1/ ", "G1/A" });
        // A count of 0 is today alone; a negative count lists nothing unexpired.
        QTest::addRow("%s: 0 days: today only", b)
            << backend << false << "0" << QStringList({ "G1/A" });
        QTest::addRow("%s: negative: nothing unexpired", b)
            << backend << false << "-1" << QStringList();
        // The expired list includes today's G1/A and yesterday's G3/C, whose stock is negative.
        QTest::addRow("%s: expired, today included, negative stock too", b)
            << backend << true << "30" << QStringList({ "G1/A", "G3/C" });
    }
}

void tst_ChurnExpiry::expiry()
{
    QFETCH(int, backend);
    QFETCH(bool, expired);
    QFETCH(QString, days);
    QFETCH(QStringList, expected);
    BRELNO_SKIP_WITHOUT_BACKEND(backend);
    TestEnv env { TestEnv::Backend(backend) };
    QVERIFY2(env.ok(), qPrintable(env.error()));
    Clock::setNow(QDateTime(QDate(2025, 6, 30), QTime(10, 0)));
    for (const char *g : { "G1", "G2", "G3", "G4", "G5" })
        QVERIFY(run(QStringLiteral("insert into BM_SP (BM, MC) values (?, ?)"),
            { QString::fromLatin1(g), QString::fromLatin1(g) }));
    const QString stock = QStringLiteral(
        "insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, YXQZ) values ('01', ?, ?, ?, ?)");
    QVERIFY(run(stock, { "G1", "A", 5, day(2025, 6, 30) }));
    QVERIFY(run(stock, { "G1", " ", 1, day(2025, 7, 30) }));
    QVERIFY(run(stock, { "G2", "B", 3, day(2025, 7, 31) }));
    QVERIFY(run(stock, { "G3", "C", -2, day(2025, 6, 29) }));
    QVERIFY(run(stock, { "G4", "D", 0, day(2025, 7, 5) }));
    QVERIFY(run(stock, { "G5", "E", 4, QVariant(QMetaType(QMetaType::QDate)) }));

    ExpiryAlarmWindow w;
    w.show();
    QCOMPARE(w.objectName(), QStringLiteral("TYXQ"));
    QCOMPARE(child<QLineEdit>(&w, "Edit1")->text(), QStringLiteral("30"));
    // Showing the window queries at once with the default 30 days and the about-to-expire choice.
    QCOMPARE(shown(&w, true), QStringList({ "G1/ ", "G1/A" }));

    child<QLineEdit>(&w, "Edit1")->setText(days);
    // CX2 asks for the expired stock, CX1 for the stock about to expire.
    child<QRadioButton>(&w, expired ? "CX2" : "CX1")->setChecked(true);
    child<QPushButton>(&w, "SpeedButton1")->click();
    QCOMPARE(shown(&w, true), expected);

    // A day count that is no number stops the query with a message, the list left alone.
    child<QLineEdit>(&w, "Edit1")->setText(QStringLiteral("x"));
    QVERIFY(!w.query());
    QCOMPARE(env.prompt().lastText(), QStringLiteral("请输入整数天数！"));
    QCOMPARE(shown(&w, true), expected);
}

QTEST_MAIN(tst_ChurnExpiry)
#include "tst_churnexpiry.moc"
