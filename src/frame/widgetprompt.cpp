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

// A window the window manager keeps above the others. Menus, tool tips and other pop-ups
// are not among them: they belong to the window they open from.
bool keptOnTop(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)
        && (w->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Another window of the program that stays on top is shown.
bool stayOnTopWindowShown(const QWidget *except)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [except](const QWidget *w) {
        return w != except && w->isVisible() && keptOnTop(w);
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

// On X11 Qt carries a change of the stay-on-top layer into a native window that is not on the
// screen (or that had it changed while it was) by replacing that native window at its next
// show, behind the widget's back: the widget goes on naming the old, destroyed window, and
// whatever finds the window by that name (the window manager's list, tools, tests) never sees
// it kept on top again. So the layer changes only while the window is on the screen or while
// it is hidden, and a hidden window that needs it gets its native window anew through the
// widget, which then names the new one.
//
// The properties a window carries for that:
constexpr char layerChangedOnScreen[] = "brelnoLayerChangedOnScreen"; // renewed once hidden
constexpr char layerOnceShown[] = "brelnoLayerOnceShown"; // the layer wanted, while it shows

// Puts `w` into the stay-on-top layer or takes it out. Once the window exists its flags go to
// it directly: changing them the usual way would make it anew and hide it.
void setKeptOnTop(QWidget *w, bool onTop)
{
    QWindow *window = w->windowHandle();
    if (!window) {
        w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        return;
    }
    const auto withHint = [onTop](auto flags) {
        return onTop ? flags | Qt::WindowStaysOnTopHint : flags & ~Qt::WindowStaysOnTopHint;
    };
    w->overrideWindowFlags(withHint(w->windowFlags()));
    if (w->isVisible() && !window->isVisible()) {
        // Being shown: the native window follows once it is asked onto the screen.
        w->setProperty(layerOnceShown, onTop);
        return;
    }
    w->setProperty(layerOnceShown, QVariant());
    window->setFlags(withHint(window->flags()));
    if (window->isVisible()) {
        w->setProperty(layerChangedOnScreen, true);
    } else {
        w->setProperty(layerChangedOnScreen, QVariant());
        window->destroy();
    }
}

// The end of a show or hide of `w`: a layer change that waited for the window to be on the
// screen is made, and a window whose layer changed on the screen gets its native window anew
// once it is off it (see setKeptOnTop).
void shownOrHidden(QWidget *w, QEvent::Type type)
{
    QWindow *window = w->windowHandle();
    if (!window)
        return;
    const QVariant wanted = w->property(layerOnceShown);
    if (type == QEvent::ShowToParent && wanted.isValid() && window->isVisible())
        setKeptOnTop(w, wanted.toBool());
    if (type == QEvent::HideToParent && !window->isVisible()
        && w->property(layerChangedOnScreen).toBool()) {
        w->setProperty(layerChangedOnScreen, QVariant());
        window->destroy();
    }
}

// Modal windows shown while a stay-on-top window is up go above it, as the boxes do. They
// are told apart when they are shown: before that their modality is not known.
//
// While a modal window is open, the stay-on-top windows it holds (the reminders, the SQL tool,
// a modal window under it) step out of the stay-on-top layer and come back when it closes.
// Raising the box again is not enough: a click on a reminder's title bar lets the window
// manager raise the reminder within the layer the box shares with it, and the click never
// reaches the program. Outside that layer nothing the user clicks goes above the box.
class ModalWindowsOnTop : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType()
            || (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate
                && type != QEvent::ShowToParent && type != QEvent::HideToParent))
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow())
            return false;
        switch (type) {
        case QEvent::Show:
            shown(w);
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            shownOrHidden(w, type);
            break;
        case QEvent::Hide:
            // The modal window that held them may have gone: the next turn knows.
            if (!m_stoodAside.isEmpty())
                QTimer::singleShot(0, this, [this] { restoreFreed(); });
            break;
        default:
            frontAgain(w);
            break;
        }
        return false;
    }

private:
    void shown(QWidget *w)
    {
        if (w->windowModality() != Qt::NonModal) {
            if (!keptOnTop(w) && stayOnTopWindowShown(w))
                WidgetPrompt::standAboveProgram(w);
            // Before it is on the screen, the ones it holds leave the layer.
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget *other : windows) {
                if (other != w && other->isVisible() && !ownedBy(other, w))
                    standAside(other);
            }
            return;
        }
        // A stay-on-top window that opens while a modal window is up waits below it too.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != w && !ownedBy(w, modal))
            standAside(w);
    }

    void standAside(QWidget *w)
    {
        if (!keptOnTop(w))
            return;
        setKeptOnTop(w, false);
        m_stoodAside.append(w);
    }

    // The windows that no modal window holds any more are kept on top again.
    void restoreFreed()
    {
        QWidget *modal = QApplication::activeModalWidget();
        for (auto it = m_stoodAside.begin(); it != m_stoodAside.end();) {
            QWidget *w = *it;
            if (w && modal && w != modal && !ownedBy(w, modal)) {
                ++it;
                continue;
            }
            if (w)
                setKeptOnTop(w, true);
            it = m_stoodAside.erase(it);
        }
    }

    // A window that a modal window blocks does not keep the front: the modal window comes
    // back to the front with the keyboard.
    static void frontAgain(QWidget *w)
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != w && modal->isVisible()
            && modal->windowModality() == Qt::ApplicationModal && !ownedBy(w, modal)) {
            QTimer::singleShot(0, modal, [modal] {
                modal->raise();
                modal->activateWindow();
            });
        }
    }

    QList<QPointer<QWidget>> m_stoodAside;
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
    setKeptOnTop(dialog, true);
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
