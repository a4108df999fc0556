/*
 * Tests the Chinese file-list proxy and the file dialogs of the widget prompt. sizeTexts checks
 * the byte-to-text rule against a table. fileListInChinese builds a temporary folder holding one
 * file and one subfolder, loads it into a QFileSystemModel and reads every column back through the
 * proxy. The dialog tests first arm a polling timer through whenDialogShows and only then call the
 * prompt, which blocks. The timer then fires inside the modal dialog's own event loop, fills the
 * dialog in and closes it.
 */
#include "chinesefilelist.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The real dialogs behind the prompt seam: the file dialogs list sizes, dates and types in
// Chinese whatever the desktop's language.
class tst_WidgetPrompt : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sizeTexts_data();
    void sizeTexts();
    void fileListInChinese();
    void openDialogShowsTheChineseList();
    void saveDialogProposesTheName();

private:
    void whenDialogShows(QTimer &poll, const std::function<void(QFileDialog *)> &answer);
};

void tst_WidgetPrompt::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty file") << qint64(0) << "0 字节";
    QTest::newRow("under a kilobyte") << qint64(1023) << "1023 字节";
    QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
    // 5 MiB plus 512 KiB is 5,767,168 bytes, which is 5.5 in units of 1024 × 1024 and shows with
    // one decimal place.
    QTest::newRow("megabytes") << qint64(5 * 1024 * 1024 + 512 * 1024) << "5.5 MB";
    // The first factor is cast to qint64 so that the product is computed in 64 bits, because 3 ×
    // 1024³ does not fit in an int.
    QTest::newRow("gigabytes") << qint64(3) * 1024 * 1024 * 1024 << "3.0 GB";
}

void tst_WidgetPrompt::sizeTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ChineseFileList::sizeText(bytes), text);
}

void tst_WidgetPrompt::fileListInChinese()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("data.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'x'));
    f.close();
    const QDateTime when(QDate(2026, 3, 4), QTime(9, 5));
    {
        QFile touch(f.fileName());
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(touch.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));

    QFileSystemModel files;
    QSignalSpy loaded(&files, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = files.setRootPath(dir.path());
    // Either directoryLoaded arrives within five seconds or the rows are already there because
    // loading finished before the wait; TRY_COMPARE then polls until both the file and the
    // subfolder are listed.
    QVERIFY(loaded.wait(5000) || files.rowCount(root) == 2);
    QTRY_COMPARE(files.rowCount(root), 2);
    ChineseFileList list;
    list.setSourceModel(&files);
    // Proxy indexes come from mapping source indexes, and the other columns are then read at the
    // same row and parent.
    const QModelIndex file = list.mapFromSource(files.index(f.fileName()));
    const QModelIndex folder = list.mapFromSource(files.index(dir.filePath(QStringLiteral("sub"))));
    // 2048 bytes is 2048 / 1024 = 2.0, which the sizeText rule turns into "2.0 KB".
    QCOMPARE(list.index(file.row(), 1, file.parent()).data().toString(), QStringLiteral("2.0 KB"));
    QCOMPARE(
        list.index(file.row(), 2, file.parent()).data().toString(), QStringLiteral("TXT 文件"));
    QCOMPARE(list.index(file.row(), 3, file.parent()).data().toString(),
        QStringLiteral("2026年3月4日 09:05"));
    QCOMPARE(
        list.index(folder.row(), 2, folder.parent()).data().toString(), QStringLiteral("文件夹"));
    // A folder has no size text, so the size column holds an empty string.
    QCOMPARE(list.index(folder.row(), 1, folder.parent()).data().toString(), QString());
    QCOMPARE(
        list.index(file.row(), 0, file.parent()).data().toString(), QStringLiteral("data.txt"));
    QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小"));
    QCOMPARE(list.headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
}

// Answers the next file dialog: `answer` fills it in, then it is accepted (or, refusing the
// answer, cancelled, so that a test never hangs).
void tst_WidgetPrompt::whenDialogShows(
    QTimer &poll, const std::function<void(QFileDialog *)> &answer)
{
    // The lambda keeps `poll` by reference, so the caller's timer must outlive the dialog; the
    // callers ensure this because the prompt blocks within the same scope.
    connect(&poll, &QTimer::timeout, this, [&poll, answer] {
        QFileDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // If several file dialogs are visible, the last one in the list is the one answered.
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        }
        if (!dialog)
            return;
        // The timer is stopped before answering, so it cannot fire again while the dialog closes.
        poll.stop();
        answer(dialog);
        // The accept slot is called by name; if the dialog refuses the answer and stays open,
        // reject() closes it so the prompt still returns.
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start(50);
}

void tst_WidgetPrompt::openDialogShowsTheChineseList()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.sql")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    bool sawList = false;
    QString title;
    QTimer poll;
    // The answer runs while the dialog is open, and the captured values are read only after the
    // prompt returns.
    whenDialogShows(poll, [&](QFileDialog *dialog) {
        sawList = qobject_cast<ChineseFileList *>(dialog->proxyModel()) != nullptr;
        title = dialog->windowTitle();
        // The name typed into the dialog's own box, as a user does.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(f.fileName()).fileName());
    });
    WidgetPrompt prompt;
    // openFile blocks until the timer has answered and closed the dialog.
    const QString chosen = prompt.openFile(
        QStringLiteral("打开"), dir.path(), QStringLiteral("SQL 文件 (*.sql);;所有文件 (*)"));
    QVERIFY(sawList);
    QCOMPARE(title, QStringLiteral("打开"));
    QCOMPARE(chosen, f.fileName());
}

void tst_WidgetPrompt::saveDialogProposesTheName()
{
    QTemporaryDir dir;
    // The full path is proposed, but the dialog's name box shows only the file-name part.
    const QString proposed = dir.filePath(QStringLiteral("销售明细.xlsx"));
    QString shownName;
    QTimer poll;
    whenDialogShows(poll, [&](QFileDialog *dialog) {
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            shownName = name->text();
    });
    WidgetPrompt prompt;
    const QString chosen = prompt.saveFile(
        QStringLiteral("另存为"), proposed, QStringLiteral("Excel 文件 (*.xlsx)"));
    QCOMPARE(shownName, QStringLiteral("销售明细.xlsx"));
    QCOMPARE(chosen, proposed);
}

QTEST_MAIN(tst_WidgetPrompt)
#include "tst_widgetprompt.moc"
