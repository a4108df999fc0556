#pragma once

#include "actions.h"
#include "testenv.h"
#include "mainwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <memory>

// Closes the main window, lets the windows it closed go, then the database they worked on.
inline void stopMainWindow(std::unique_ptr<TestEnv> &env, std::unique_ptr<MainWindow> &form)
{
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    env.reset();
}

// A fresh database with the administrator logged in, and the main window with its menu and
// every registered window. The window goes before the database it works on.
inline bool startMainWindow(std::unique_ptr<TestEnv> &env, std::unique_ptr<MainWindow> &form,
                            TestEnv::Backend backend = TestEnv::SQLite)
{
    stopMainWindow(env, form);
    env = std::make_unique<TestEnv>(backend);
    if (!env->ok())
        return false;
    form = std::make_unique<MainWindow>();
    Actions::installMainMenu(form.get());
    return true;
}

// The main window on the screen at 1024 x 768, the smallest screen the windows are laid out
// for; false when the window system does not show it.
inline bool showMainWindow(MainWindow *form)
{
    form->setGeometry(QRect(0, 0, 1024, 768));
    form->show();
    return QTest::qWaitForWindowExposed(form);
}

// Clicks a main-menu item as the user does; the window it opened, or nullptr.
template <class Window> Window *openFromMenu(QWidget *mainWindow, const QString &item)
{
    if (!Actions::clickItem(item, mainWindow))
        return nullptr;
    QCoreApplication::processEvents();
    return qobject_cast<Window *>(Actions::openWindow(item));
}
