#include "widgetprompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QWidget *parentWindow()
{
    return QApplication::activeWindow();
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
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString WidgetPrompt::saveFile(const QString &caption, const QString &proposed,
                               const QString &filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, proposed, filter);
}

QString WidgetPrompt::folder(const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parentWindow(), caption, dir);
}

QString WidgetPrompt::text(const QString &caption, const QString &label, const QString &initial,
                           bool *ok)
{
    return QInputDialog::getText(parentWindow(), caption, label, QLineEdit::Normal, initial, ok);
}
