#pragma once

#include "actions.h"
#include "datagrid.h"
#include "editorwindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <utility>

// The goods-category editor ("商品类别") opened from the main menu with a new category typed
// into its grid, as a user enters one; its save button is "SpeedButton1". Nullptr when a step
// fails.
inline EditorWindow *typeNewCategory(QWidget *mainWindow, const char *code, const char *name)
{
    Actions::clickItem(QStringLiteral("CD_SPLB"), mainWindow);
    QCoreApplication::processEvents();
    auto *editor = qobject_cast<EditorWindow *>(Actions::openWindow(QStringLiteral("CD_SPLB")));
    if (!editor)
        return nullptr;
    editor->findChild<QAbstractButton *>(QStringLiteral("nbInsert"))->click();
    const int row = editor->model()->rowCount() - 1;
    for (const auto &[field, value] : { std::pair { "BM", code }, std::pair { "MC", name } }) {
        const QModelIndex cell = editor->grid()->dataSet()->mapFromSource(
            editor->model()->index(row, editor->model()->fieldIndex(QLatin1String(field))));
        if (!editor->grid()->dataSet()->setData(cell, QString::fromUtf8(value), Qt::EditRole))
            return nullptr;
    }
    return editor;
}
