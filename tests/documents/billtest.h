#pragma once

// What the goods-bill tests share: opening a bill window from the main menu, finding its
// controls, typing into the quick entry, and naming a test database for a worker process.

#include "actions.h"
#include "database.h"
#include "datagrid.h"
#include "mainwindowfixture.h"
#include "posting.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <memory>

namespace BillTest {

// A fresh database, the main window, and the bill window of menu item `item` opened by a click.
template <class W>
W *openBill(std::unique_ptr<TestEnv> &env, std::unique_ptr<MainWindow> &form, const QString &item,
    TestEnv::Backend backend = TestEnv::SQLite)
{
    if (!startMainWindow(env, form, backend))
        return nullptr;
    if (!Actions::clickItem(item, form.get()))
        return nullptr;
    return qobject_cast<W *>(Actions::openWindow(item));
}

template <class T> T *child(QWidget *w, const char *name)
{
    return w ? w->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

// What the lines grid's cell editor does when the user types `text` into line `row`'s `field`
// and leaves the cell. False when the cell may not be edited.
inline bool typeIntoLine(QWidget *w, int row, const QString &field, const QString &text)
{
    auto *grid = child<DataGrid>(w, "DBGridEh1");
    if (!grid)
        return false;
    const QModelIndex i = grid->model()->index(row, grid->columnOf(field));
    if (!i.isValid() || !(i.flags() & Qt::ItemIsEditable))
        return false;
    grid->setCurrentIndex(i);
    QAbstractItemDelegate *d = grid->itemDelegateForIndex(i);
    std::unique_ptr<QWidget> editor(d->createEditor(grid->viewport(), {}, i));
    auto *box = qobject_cast<QLineEdit *>(editor.get());
    if (!box)
        return false;
    d->setEditorData(box, i);
    box->setText(text);
    d->setModelData(box, grid->model(), i);
    return true;
}

// typeIntoLine, and what it said: `refusal` alone, or nothing when that is empty. The caller
// checks QTest::currentTestFailed() afterwards.
inline void typeIntoLineExpecting(ScriptedPrompt &prompt, QWidget *w, int row, const QString &field,
    const QString &text, const QString &refusal)
{
    prompt.messages.clear();
    QVERIFY(typeIntoLine(w, row, field, text));
    if (refusal.isEmpty()) {
        QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.lastText()));
        return;
    }
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.lastText(), refusal);
}

// Text typed into the quick-entry box TXMXZ and Enter pressed.
inline void typeEntry(QWidget *w, const QString &text)
{
    auto *entry = child<QLineEdit>(w, "TXMXZ");
    entry->setText(text);
    QTest::keyClick(entry, Qt::Key_Return);
}

// This test program again as a worker on the database `target`: "--worker TARGET args...".
inline QProcess *startWorker(const DbTarget &target, const QStringList &args, QObject *parent)
{
    auto *p = new QProcess(parent);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
        QStringList { QStringLiteral("--worker"), ::targetText(target) } + args);
    return p;
}

// Waits until worker `p` has reported its first step (a whole line on its output), so that a
// test that kills it at a random moment kills it at work, however slow the machine; false
// when it ended first.
inline bool waitForFirstReport(QProcess *p)
{
    while (!p->canReadLine()) {
        if (p->state() == QProcess::NotRunning || !p->waitForReadyRead(120000))
            return p->canReadLine();
    }
    return true;
}

// A worker's database, the argument after "--worker"; false after printing why.
inline bool openWorkerDatabase(char **argv)
{
    QString error;
    if (Db::open(DbTarget::parse(QString::fromLocal8Bit(argv[2])), &error))
        return true;
    fprintf(stdout, "error open %s\n", qPrintable(error));
    return false;
}

// Waits for the moment `startMs` (milliseconds since the epoch), so that several workers post
// together, then audits `id` by `rule` and prints "ok" or "refused" with the reason.
inline int auditAt(const Posting::PostingRule &rule, const QString &id, qint64 startMs)
{
    while (QDateTime::currentMSecsSinceEpoch() < startMs)
        QThread::usleep(200);
    const Posting::Result r = Posting::post(rule, id, Posting::Action::Audit);
    fprintf(stdout, "%s %s\n", r.ok ? "ok" : "refused", qPrintable(r.error.simplified()));
    return 0;
}

} // namespace BillTest
