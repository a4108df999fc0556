#pragma once

#include <QLabel>

class SqlResultModel;

// The line that tells the user a list was read again from its first row: the rows shown had
// changed while the list rested on the server, so the list does not go on where it stood (it
// would show a row twice or leave one out). Hidden until the list is read again, and again
// once its rows are replaced by another query.
class ListReadAgainNotice : public QLabel
{
public:
    ListReadAgainNotice(SqlResultModel *list, QWidget *parent);

    static QString text();
};
