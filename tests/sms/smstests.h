#pragma once

#include <QWidget>

// A control of a window under test, by its object name.
template <class T> T *child(QWidget *w, const char *name)
{
    auto *c = w->findChild<T *>(QLatin1String(name));
    Q_ASSERT(c);
    return c;
}
