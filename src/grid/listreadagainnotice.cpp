#include "listreadagainnotice.h"

#include "sqlresultmodel.h"

ListReadAgainNotice::ListReadAgainNotice(SqlResultModel *list, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("ListNotice"));
    hide();
    // A list read again removes the rows it showed before it says so; any other removal or
    // reset is another query's rows taking their place.
    connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this, &QWidget::hide);
    connect(list, &QAbstractItemModel::modelAboutToBeReset, this, &QWidget::hide);
    connect(list, &SqlResultModel::listReadAgain, this, [this] {
        setText(text());
        show();
    });
}

QString ListReadAgainNotice::text()
{
    return QStringLiteral("查看期间数据有变动，列表已从头重新读取。");
}
