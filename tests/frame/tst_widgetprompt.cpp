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
};

void tst_WidgetPrompt::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty file") << qint64(0) << "0 字节";
    QTest::newRow("under a kilobyte") << qint64(1023) << "1023 字节";
    QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
    QTest::newRow("megabytes") << qint64(5 * 1024 * 1024 + 512 * 1024) << "5.5 MB";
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
    QVERIFY(loaded.wait(5000) || files.rowCount(root) == 2);
    QTRY_COMPARE(files.rowCount(root), 2);
    ChineseFileList list;
    list.setSourceModel(&files);
    const QModelIndex file = list.mapFromSource(files.index(f.fileName()));
    const QModelIndex folder = list.mapFromSource(files.index(dir.filePath(QStringLiteral("sub"))));
    QCOMPARE(list.index(file.row(), 1, file.parent()).data().toString(), QStringLiteral("2.0 KB"));
    QCOMPARE(
        list.index(file.row(), 2, file.parent()).data().toString(), QStringLiteral("TXT 文件"));
    QCOMPARE(list.index(file.row(), 3, file.parent()).data().toString(),
        QStringLiteral("2026年3月4日 09:05"));
    QCOMPARE(
        list.index(folder.row(), 2, folder.parent()).data().toString(), QStringLiteral("文件夹"));
    QCOMPARE(list.index(folder.row(), 1, folder.parent()).data().toString(), QString());
    QCOMPARE(
        list.index(file.row(), 0, file.parent()).data().toString(), QStringLiteral("data.txt"));
    QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("大小"));
    QCOMPARE(list.headerData(3, Qt::Horizontal).toString(), QStringLiteral("修改日期"));
}

void tst_WidgetPrompt::openDialogShowsTheChineseList()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("a.sql")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    bool sawList = false;
    QStringList selected;
    QString title;
    // Answers the dialog once it shows; gives up (cancels) after a while.
    QTimer poll;
    int tries = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        QFileDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        }
        if (!dialog) {
            ++tries;
            return;
        }
        poll.stop();
        sawList = qobject_cast<ChineseFileList *>(dialog->proxyModel()) != nullptr;
        title = dialog->windowTitle();
        // The name typed into the dialog's own box, as a user does.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(f.fileName()).fileName());
        selected = dialog->selectedFiles();
        QMetaObject::invokeMethod(dialog, "accept");
        // A dialog that refuses the answer must not hang the test.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start(50);
    WidgetPrompt prompt;
    const QString chosen = prompt.openFile(
        QStringLiteral("打开"), dir.path(), QStringLiteral("SQL 文件 (*.sql);;所有文件 (*)"));
    QVERIFY(sawList);
    QCOMPARE(title, QStringLiteral("打开"));
    QVERIFY2(
        chosen == f.fileName(), qPrintable(selected.join(u'|') + QStringLiteral(" -> ") + chosen));
}

QTEST_MAIN(tst_WidgetPrompt)
#include "tst_widgetprompt.moc"
