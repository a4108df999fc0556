/*
 * Checks how typed SQL is cut into statements and that the SQL tool refuses text holding more than
 * one statement. split is data-driven: each row pairs raw text with the exact list of statements
 * expected, covering semicolons hidden in quotes, quoted names, comments, dollar quotes and E
 * strings. toolRunsOneStatement runs on each available backend. It snapshots BM_KH before calling
 * SettingsRules::runSqlTool, then checks the returned message and kind, and checks that the table
 * is untouched afterwards.
 */
#include "database.h"
#include "settings_rules.h"
#include "sqlstatements.h"
#include "testenv.h"

#include <QTest>

// Splitting typed SQL into statements: the SQL tool runs one per execution, whoever calls it.
class tst_SqlStatements : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Expected pieces come back trimmed, and empty pieces are dropped; for example, ";;select 1;;"
    // yields the single statement "select 1".
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("one") << "select 1" << QStringList { "select 1" };
        QTest::newRow("trailing semicolon and blanks") << "select 1 ;  \n"
                                                       << QStringList { "select 1" };
        QTest::newRow("two") << "1; truncate BM_KH" << QStringList { "1", "truncate BM_KH" };
        QTest::newRow("empty pieces") << ";;select 1;;" << QStringList { "select 1" };
        QTest::newRow("semicolon in a text")
            << "select ';' , 'a;b'" << QStringList { "select ';' , 'a;b'" };
        QTest::newRow("doubled quote in a text")
            << "select 'it''s; fine'" << QStringList { "select 'it''s; fine'" };
        QTest::newRow("quoted name")
            << "select \"a;b\" from t" << QStringList { "select \"a;b\" from t" };
        // The semicolon inside the line comment does not split, the comment stays in the
        // statement, and the trailing newline is trimmed away.
        QTest::newRow("line comment") << "select 1 -- ; drop\n"
                                      << QStringList { "select 1 -- ; drop" };
        QTest::newRow("block comment") << "select /* ; */ 1" << QStringList { "select /* ; */ 1" };
        QTest::newRow("comment then a statement")
            << "/* x */ ; delete from t" << QStringList { "delete from t" };
        QTest::newRow("dollar quoted")
            << "select $$a;b$$, $t$;$t$" << QStringList { "select $$a;b$$, $t$;$t$" };
        // A dollar sign followed by a digit is a parameter and opens no quote, so the following
        // semicolon still splits.
        QTest::newRow("parameter is no quote")
            << "select $1; select 2" << QStringList { "select $1", "select 2" };
        // With no closing quote, everything after the opening quote stays in one statement, so the
        // delete is never split off.
        QTest::newRow("unclosed quote swallows the rest")
            << "select 'a; delete from t" << QStringList { "select 'a; delete from t" };
        // Inside an E string a backslash escapes the quote, so the third quote closes the text and
        // the semicolon splits.
        QTest::newRow("escaped quote in an E string")
            << "select E'\\''; delete from t" << QStringList { "select E'\\''", "delete from t" };
        // Here the backslash escapes the backslash, so the next quote closes the E string.
        QTest::newRow("backslash before the end of an E string")
            << "select E'\\\\'; delete from t" << QStringList { "select E'\\\\'", "delete from t" };
        // Outside an E string a backslash is literal, so the quote right after it closes the text.
        QTest::newRow("backslash in a plain string")
            << "select 'a\\'; delete from t" << QStringList { "select 'a\\'", "delete from t" };
        QTest::newRow("quote after a backslash, read either way")
            << "select '\\''; delete from t" << QStringList { "select '\\''", "delete from t" };
        // Text made only of comments gives an empty list, meaning there is nothing to run.
        QTest::newRow("only comments") << "-- x;\n/* y; */" << QStringList {};
        // x$a$ is a name to PostgreSQL, not the start of a dollar quote.
        QTest::newRow("dollar sign inside a name")
            << "1 as x$a$; truncate BM_KH; --$a$" << QStringList { "1 as x$a$", "truncate BM_KH" };
        // When a dollar tag follows a blank it opens a quote, so the semicolon up to the closing
        // tag stays inside.
        QTest::newRow("dollar quote after a blank still quotes")
            << "select 1, $a$; $a$" << QStringList { "select 1, $a$; $a$" };
        // The carriage return ends the comment, so the semicolon after it splits; trimming removes
        // the carriage return from the first piece.
        QTest::newRow("carriage return ends a line comment")
            << "1 -- x\r; drop table BM_KH" << QStringList { "1 -- x", "drop table BM_KH" };
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, statements);
        QCOMPARE(splitSqlStatements(text), statements);
    }

    void toolRunsOneStatement_data()
    {
        TestEnv::addBackendColumn();
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString oneOnly
            = QStringLiteral("一次只能执行一条语句，请去掉分号后面的语句后再执行！");
        for (const int backend : { int(TestEnv::SQLite), int(TestEnv::Postgres) }) {
            const char *db = backend == TestEnv::SQLite ? "sqlite" : "postgres";
            QTest::addRow("%s: expression, then truncate", db)
                << backend << "1; truncate BM_KH" << oneOnly;
            QTest::addRow("%s: query, then delete", db)
                << backend << "select BM from BM_KH; delete from BM_KH" << oneOnly;
            QTest::addRow("%s: command, then another", db)
                << backend << "update BM_KH set MC = 'x'; delete from BM_KH" << oneOnly;
            // Text with no statement at all gets a different refusal from the one-statement
            // message.
            QTest::addRow("%s: only a comment", db) << backend << "-- nothing;" << "命令有误！";
            // A single statement with a trailing semicolon runs, so an empty message is expected.
            QTest::addRow("%s: one query with its semicolon", db)
                << backend << "select count(*) from BM_KH;" << "";
        }
    }
    // The rule is the routine's, not only its window's: a caller gets nothing run but the one
    // statement.
    void toolRunsOneStatement()
    {
        QFETCH(int, backend);
        QFETCH(QString, text);
        QFETCH(QString, message);
        BRELNO_SKIP_WITHOUT_BACKEND(backend);
        TestEnv env { TestEnv::Backend(backend) };
        QVERIFY2(env.ok(), qPrintable(env.error()));
        // The count and MC are recorded first. The update row would change MC if even its first
        // statement ran, so the test proves a refused text runs nothing at all.
        const int members = Db::scalar(QStringLiteral("select count(*) from BM_KH")).toInt();
        const QString name = Db::scalar(QStringLiteral("select MC from BM_KH")).toString();
        // Without seeded rows, a truncate or delete could not change the count, and the checks
        // below would prove nothing.
        QVERIFY(members > 0);
        const SettingsRules::SqlToolRun run = SettingsRules::runSqlTool(Db::main(), text, false);
        QCOMPARE(run.message, message);
        // The kind is Error exactly when a refusal message is expected.
        QCOMPARE(run.kind == SettingsRules::SqlToolRun::Error, !message.isEmpty());
        QCOMPARE(Db::scalar(QStringLiteral("select count(*) from BM_KH")).toInt(), members);
        QCOMPARE(Db::scalar(QStringLiteral("select MC from BM_KH")).toString(), name);
    }
};

QTEST_MAIN(tst_SqlStatements)
#include "tst_sqlstatements.moc"
