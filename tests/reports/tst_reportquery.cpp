/*
 * Builds each list's query with buildQuery from its declaration, a Choices value and the backend's
 * dialect. It runs that query on the week that ReportTestData::seedSalesWeek stores, and compares
 * the first column of every row, joined in order, with the expected string. Each _data slot
 * registers its rows through addCases, which calls the same case lambda once per backend, so every
 * case appears for SQLite and for Postgres. check() is the shared body of every test slot, and it
 * starts a fresh environment for each row.
 */
#include "billlists.h"
#include "database.h"
#include "dialect.h"
#include "reporttestdata.h"
#include "reportquery.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QTest>

// The lists' queries as the frame builds them from a declaration and the window's choices,
// run on a seeded week: which bills (or bills of lines) each choice lists.

using namespace reports;
using ReportTestData::day;

namespace {

// The list is built once into a static. The pointer returned stays valid for the whole run, and an
// unknown name gives nullptr, which check() fails on.
const Declaration *declaration(const QString &name)
{
    static const QList<Declaration> all = billHeaderLists() + billLineLists();
    for (const Declaration &d : all) {
        if (d.objectName == name)
            return &d;
    }
    return nullptr;
}

// A choice row: dates 1..7 unless told otherwise.
Choices week()
{
    Choices c;
    c.from = day(1);
    c.to = day(7);
    return c;
}

} // namespace

// Needed so Choices can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(reports::Choices)

class tst_ReportQuery : public QObject
{
    Q_OBJECT

    // Rows: backend × case; each case a list, the choices and the bills listed, in order.
    void addCases(const std::function<void()> &cases)
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("list");
        QTest::addColumn<Choices>("choices");
        QTest::addColumn<QString>("listed");
        // m_cases is stored and m_backend set before each call, so row() tags each case with the
        // backend being filled.
        m_cases = cases;
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            m_backend = backend;
            m_cases();
        }
    }
    void row(const char *name, const char *list, const Choices &c, const char *listed)
    {
        // Row names carry the backend as a prefix, so each case name appears twice, once per
        // backend.
        QTest::addRow("%s %s", m_backend == TestEnv::SQLite ? "sqlite" : "postgres", name)
            << m_backend << QString::fromLatin1(list) << c << QString::fromLatin1(listed);
    }
    void check()
    {
        QFETCH(int, backend);
        QFETCH(QString, list);
        QFETCH(Choices, choices);
        QFETCH(QString, listed);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        // A new environment per row, seeded again below, so no row sees data changed by another.
        TestEnv env{ TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        QVERIFY(ReportTestData::seedSalesWeek());
        const Declaration *d = declaration(list);
        QVERIFY(d);
        const Query q = buildQuery(*d, choices, Db::dialect());
        QSqlQuery run = Db::query(q.sql, q.values);
        // An inactive query means the SQL failed; the message shows the statement built.
        QVERIFY2(run.isActive(), qPrintable(q.sql));
        QString ids;
        // Concatenates the first column, so "BCD" means bills B, C and D in that order; order
        // matters as much as membership.
        while (run.next())
            ids += run.value(0).toString();
        QCOMPARE(ids, listed);
    }

    std::function<void()> m_cases;
    int m_backend = 0;

private slots:
    void dates_data()
    {
        addCases([this] {
            row("the whole week", "Tbbxsd", week(), "ABCDEFG");
            Choices one = week();
            one.from = one.to = day(2);
            row("one day lists that day", "Tbbxsd", one, "B");
            Choices backwards = week();
            backwards.from = day(3);
            backwards.to = day(1);
            // A range whose end comes before its start matches no date and lists nothing rather
            // than failing.
            row("end before start lists nothing", "Tbbxsd", backwards, "");
            Choices edges = week();
            edges.from = day(2);
            edges.to = day(4);
            row("both ends included", "Tbbxsd", edges, "BCD");
            row("line list, one day of an audited bill", "Tbbxsdmx",
                [] { Choices c = week(); c.from = c.to = day(5); return c; }(), "E");
        });
    }
    void dates() { check(); }

    void warehouse_data()
    {
        addCases([this] {
            row("全部 adds no condition", "Tbbxsd", week(), "ABCDEFG");
            Choices branch = week();
            branch.warehouse = QStringLiteral("002");
            row("one warehouse", "Tbbxsd", branch, "B");
            Choices fixed = week();
            // The user asked for 002 without right 16, so the default warehouse 001 is used
            // instead, and every bill but B is listed.
            fixed.warehouse = effectiveWarehouse(QStringLiteral("002"), false, QStringLiteral("001"));
            row("without right 16 the default warehouse", "Tbbxsd", fixed, "ACDEFG");
            Choices none = week();
            // Without right 16 and without a default warehouse the choice lists no bill at all.
            none.warehouse = effectiveWarehouse(allWarehouses, false, QString());
            row("without right 16 and no default warehouse nothing", "Tbbxsd", none, "");
            Choices lines = week();
            lines.warehouse = QStringLiteral("002");
            row("line list of another warehouse's unaudited bill", "Tbbxsdmx", lines, "");
        });
    }
    void warehouse() { check(); }

    void audit_data()
    {
        addCases([this] {
            row("全部", "Tbbxsd", week(), "ABCDEFG");
            Choices un = week();
            un.audit = auditChoiceOf(QStringLiteral("未审核"));
            // The unaudited choice takes bills marked F, empty or null, here B, C and D.
            row("未审核 takes F, empty and Null", "Tbbxsd", un, "BCD");
            row("未审核 in the purchase list too", "Tbbrkd", un, "BCD");
            row("purchase debt as headers", "Tbbrkd",
                [] { Choices c = week(); c.debt = DebtChoice::NoDebt; return c; }(), "BCDEFG");
            Choices done = week();
            done.audit = auditChoiceOf(QStringLiteral("已审核"));
            row("已审核 takes T only", "Tbbxsd", done, "AEFG");
            Choices typed = week();
            typed.audit = auditChoiceOf(QStringLiteral("未审"));
            // Text that is not one of the known choices leaves the audit unfiltered.
            row("any other text counts as 全部", "Tbbxsd", typed, "ABCDEFG");
            row("line lists list audited bills only", "Tbbxsdmx", week(), "AEFG");
            // The line lists keep to audited bills whatever the audit choice.
            row("line lists ignore an audit choice", "Tbbxsdmx", un, "AEFG");
        });
    }
    void audit() { check(); }

    void debt_data()
    {
        addCases([this] {
            Choices owed = week();
            owed.debt = debtChoiceOf(QStringLiteral("欠款单据"));
            Choices clear = week();
            clear.debt = debtChoiceOf(QStringLiteral("未欠款单据"));
            row("header 全部", "Tbbxsd", week(), "ABCDEFG");
            row("header 欠款单据: above 0", "Tbbxsd", owed, "A");
            row("header 未欠款单据: 0 or below", "Tbbxsd", clear, "BCDEFG");
            row("lines 全部", "Tbbxsdmx", week(), "AEFG");
            // Line lists count a negative debt as owed, while the header list counts only debt
            // above zero.
            row("lines 欠款单据: not 0, negative included", "Tbbxsdmx", owed, "AF");
            row("lines 未欠款单据: 0 only", "Tbbxsdmx", clear, "EG");
        });
    }
    void debt() { check(); }

    void ownControls_data()
    {
        addCases([this] {
            row("whole day: bills without a time listed", "Tbbxsd", week(), "ABCDEFG");
            Choices late = week();
            late.extras.insert(QStringLiteral("TSJ1"), QStringLiteral("09:30"));
            row("from 09:30: no bill without a time", "Tbbxsd", late, "BEF");
            Choices early = week();
            early.extras.insert(QStringLiteral("TSJ2"), QStringLiteral("09:00"));
            row("until 09:00, both ends included", "Tbbxsd", early, "AG");
            Choices typed = week();
            // The text is bound as a value, so the quoted condition matches no time and the list
            // is empty.
            typed.extras.insert(QStringLiteral("TSJ1"), QStringLiteral("x' or 'a'='a"));
            row("typed text is a value, not SQL", "Tbbxsd", typed, "");
            Choices category = week();
            category.extras.insert(QStringLiteral("DBLookupComboBox_ck"), QStringLiteral("02"));
            row("category: exactly that one", "Tbbxsdmx", category, "E");
            Choices every = week();
            // "%" stands for every category and keeps the lines of deleted goods.
            every.extras.insert(QStringLiteral("DBLookupComboBox_ck"), QStringLiteral("%"));
            row("every category keeps lines of deleted goods", "Tbbxsdmx", every, "AEFG");
        });
    }
    void ownControls() { check(); }
};

QTEST_MAIN(tst_ReportQuery)
#include "tst_reportquery.moc"
