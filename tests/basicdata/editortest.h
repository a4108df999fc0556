#pragma once

// Small helpers for tests that drive list editors through their windows.

#include "actions.h"
#include "datagrid.h"
#include "editorwindow.h"
#include "mdichild.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>

namespace EditorTest {

// Clicks the menu item and returns the editor it opened.
inline EditorWindow *open(const QString &item, QWidget *mainWindow)
{
    Actions::clickItem(item, mainWindow);
    return qobject_cast<EditorWindow *>(Actions::openWindow(item));
}

// The grid's index of a model row's field.
inline QModelIndex cell(EditorWindow *w, int modelRow, const QString &field)
{
    const int column = w->model()->fieldIndex(field);
    return w->grid()->dataSet()->mapFromSource(w->model()->index(modelRow, column));
}

// What the grid's cell editor does when the user types a value and leaves the cell.
inline bool type(EditorWindow *w, int modelRow, const QString &field, const QVariant &value)
{
    const QModelIndex i = cell(w, modelRow, field);
    if (!i.isValid())
        return false;
    w->grid()->setCurrentIndex(i);
    if (w->model()->field(w->model()->fieldIndex(field)).type == FieldType::Boolean)
        return w->grid()->dataSet()->setData(
            i, value.toBool() ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    return w->grid()->dataSet()->setData(i, value, Qt::EditRole);
}

inline void click(QWidget *w, const char *name)
{
    auto *b = w->findChild<QAbstractButton *>(QLatin1String(name));
    Q_ASSERT_X(b, "EditorTest::click", name);
    if (b)
        b->click();
}

// Codes of the rows the grid shows, in its order.
inline QStringList shownCodes(EditorWindow *w, const QString &field = QStringLiteral("BM"))
{
    QStringList out;
    const int column = w->model()->fieldIndex(field);
    QAbstractItemModel *rows = w->grid()->dataSet();
    for (int r = 0; r < rows->rowCount(); ++r)
        out << rows->index(r, column).data(Qt::EditRole).toString();
    return out;
}

// Closes the window as the Exit button does; true when it went.
inline bool close(EditorWindow *w)
{
    QPointer<EditorWindow> p = w;
    click(w, "SpeedButton5");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !p || MdiChild::isClosed(p);
}

} // namespace EditorTest
