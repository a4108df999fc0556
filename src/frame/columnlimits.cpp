#include "columnlimits.h"

#include "schema.h"

#include <QLineEdit>

int textColumnWidth(const QString &table, const QString &column)
{
    const schema::Table *t = schema::findTable(table);
    if (!t)
        return 0;
    for (const schema::Column &c : t->columns) {
        if (c.name.compare(column, Qt::CaseInsensitive) == 0)
            return c.type == schema::ColType::Text ? c.size : 0;
    }
    return 0;
}

int limitToColumn(QLineEdit *box, const QString &table, const QString &column)
{
    const int width = textColumnWidth(table, column);
    if (box && width > 0)
        box->setMaxLength(width);
    return width;
}
