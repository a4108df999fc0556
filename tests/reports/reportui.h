#pragma once

#include "datasetfields.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <QWidget>

// Reaching a report window's controls and its grid's cells by name, as the report tests do.
namespace ReportUi {

template <class T> T *child(QWidget *w, const char *name)
{
    return w->findChild<T *>(QString::fromLatin1(name));
}

// Clicks a tool button (a failed check when there is none) and lets the window react.
inline void click(QWidget *w, const char *button)
{
    QToolButton *b = child<QToolButton>(w, button);
    QVERIFY2(b, button);
    b->click();
    QCoreApplication::processEvents();
}

// The value of `field` in `row`; null when the model has no such field.
inline QVariant cellOf(QAbstractItemModel *m, int row, const QString &field)
{
    for (int c = 0; c < m->columnCount(); ++c) {
        if (DataSetInfo::fieldName(m, c).compare(field, Qt::CaseInsensitive) == 0)
            return m->index(row, c).data(Qt::EditRole);
    }
    return {};
}

// The first row whose `field` reads `value`, or -1.
inline int rowOf(QAbstractItemModel *m, const QString &field, const QString &value)
{
    for (int r = 0; r < m->rowCount(); ++r) {
        if (cellOf(m, r, field).toString() == value)
            return r;
    }
    return -1;
}

} // namespace ReportUi
