/*
 * Caps line edits at the declared width of a schema text column.
 */
#include "columnlimits.h"

#include "schema.h"

#include <QLineEdit>

int textColumnWidth(const QString &table, const QString &column)
{
    const schema::Column *c = schema::tableColumn(table, column);
    return c && c->type == schema::ColType::Text ? c->size : 0;
}

int limitToColumn(QLineEdit *box, const QString &table, const QString &column)
{
    const int width = textColumnWidth(table, column);
    // A null box still gets the width returned.
    if (box && width > 0)
        box->setMaxLength(width);
    return width;
}
