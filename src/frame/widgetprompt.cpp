#include "widgetprompt.h"

#include "chinesefilelist.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget *parentWindow()
{
    return QApplication::activeWindow();
}

// Qt's own file dialog with the list in Chinese (sizes, dates, types), so every desktop shows
// the same dialog as the shop PCs. An empty result is a cancel.
QString runFileDialog(const QString &caption, const QString &path, const QString &filter,
    QFileDialog::AcceptMode accept, QFileDialog::FileMode mode)
{
    QFileDialog dialog(parentWindow(), caption);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new ChineseFileList(&dialog));
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!filter.isEmpty())
        dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    const QFileInfo info(path);
    if (path.isEmpty() || info.isDir()) {
        dialog.setDirectory(path);
    } else {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QMessageBox::StandardButton toButton(Prompt::Answer a)
{
    switch (a) {
    case Prompt::Answer::Ok: return QMessageBox::Ok;
    case Prompt::Answer::Cancel: return QMessageBox::Cancel;
    case Prompt::Answer::Yes: return QMessageBox::Yes;
    case Prompt::Answer::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}
} // namespace

void WidgetPrompt::message(const QString &text, const QString &caption, Icon icon)
{
    QMessageBox box(parentWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(icon == Icon::Critical ? QMessageBox::Critical
                : icon == Icon::Warning ? QMessageBox::Warning
                                        : QMessageBox::Information);
    box.exec();
}

Prompt::Answer WidgetPrompt::question(const QString &text, const QString &caption,
                                      Buttons buttons, Answer defaultAnswer)
{
    QMessageBox box(parentWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    QMessageBox::StandardButtons b;
    switch (buttons) {
    case OkOnly: b = QMessageBox::Ok; break;
    case OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(b);
    box.setDefaultButton(toButton(defaultAnswer));
    box.setButtonText(QMessageBox::Yes, QStringLiteral("是"));
    box.setButtonText(QMessageBox::No, QStringLiteral("否"));
    box.setButtonText(QMessageBox::Cancel, QStringLiteral("取消"));
    box.setButtonText(QMessageBox::Ok, QStringLiteral("确定"));
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Cancel;
    }
}

QString WidgetPrompt::openFile(const QString &caption, const QString &dir, const QString &filter)
{
    return runFileDialog(caption, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString WidgetPrompt::saveFile(const QString &caption, const QString &proposed,
                               const QString &filter)
{
    return runFileDialog(caption, proposed, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString WidgetPrompt::folder(const QString &caption, const QString &dir)
{
    return runFileDialog(caption, dir, {}, QFileDialog::AcceptOpen, QFileDialog::Directory);
}

QString WidgetPrompt::text(const QString &caption, const QString &label, const QString &initial,
                           bool *ok)
{
    return QInputDialog::getText(parentWindow(), caption, label, QLineEdit::Normal, initial, ok);
}
