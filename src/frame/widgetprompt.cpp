#include "widgetprompt.h"

#include "chinesefilelist.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {
QWidget *parentWindow()
{
    return QApplication::activeWindow();
}

// Another window of the program that stays on top is shown.
bool stayOnTopWindowShown(const QWidget *except)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [except](const QWidget *w) {
        return w != except && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint);
    });
}

// `w` belongs to `modal` (a menu or child window of it).
bool ownedBy(const QWidget *w, const QWidget *modal)
{
    for (; w; w = w->parentWidget()) {
        if (w == modal)
            return true;
    }
    return false;
}

// Modal windows shown while a stay-on-top window is up go above it, as the boxes do. They
// are told apart when they are shown: before that their modality is not known. And a window
// that a modal window blocks does not keep the front: a click on a reminder lets the window
// manager raise it over the box the user must answer, which then comes back to the front.
class ModalWindowsOnTop : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType()
            || (event->type() != QEvent::Show && event->type() != QEvent::WindowActivate))
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow())
            return false;
        if (event->type() == QEvent::Show) {
            if (w->windowModality() != Qt::NonModal
                && !(w->windowFlags() & Qt::WindowStaysOnTopHint) && stayOnTopWindowShown(w))
                WidgetPrompt::standAboveProgram(w);
            return false;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != w && modal->isVisible()
            && modal->windowModality() == Qt::ApplicationModal && !ownedBy(w, modal)) {
            QTimer::singleShot(0, modal, [modal] {
                modal->raise();
                modal->activateWindow();
            });
        }
        return false;
    }
};

// Qt's own file dialog with the list in Chinese (sizes, dates, types), so every desktop shows
// the same dialog as the shop PCs. An empty result is a cancel.
QString runFileDialog(const QString &caption, const QString &path, const QString &filter,
    QFileDialog::AcceptMode accept, QFileDialog::FileMode mode)
{
    QFileDialog dialog(parentWindow(), caption);
    WidgetPrompt::standAboveProgram(&dialog);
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

WidgetPrompt::WidgetPrompt()
{
    static QPointer<ModalWindowsOnTop> filter;
    if (!filter && qApp) {
        filter = new ModalWindowsOnTop(qApp);
        qApp->installEventFilter(filter);
    }
}

void WidgetPrompt::standAboveProgram(QWidget *dialog)
{
    // Once the window exists its flags go to it directly: changing them the usual way would
    // make it anew and hide it.
    if (QWindow *window = dialog->windowHandle()) {
        dialog->overrideWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
        window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
    } else {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // Shown, it is raised over the stay-on-top windows shown before it and takes the keyboard.
    QTimer::singleShot(0, dialog, [dialog] {
        if (!dialog->isVisible())
            return;
        dialog->raise();
        dialog->activateWindow();
    });
}

void WidgetPrompt::message(const QString &text, const QString &caption, Icon icon)
{
    QMessageBox box(parentWindow());
    standAboveProgram(&box);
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
    standAboveProgram(&box);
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
    QInputDialog dialog(parentWindow());
    standAboveProgram(&dialog);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}
