#pragma once

#include <QIdentityProxyModel>

// The file dialogs' list in the program's words whatever the desktop's language: sizes as
// "12.5 KB" or "800 字节", dates as "2026年3月4日 09:05", types as "文件夹" or "TXT 文件",
// Chinese column titles. It sits between QFileDialog and its file-system model.
class ChineseFileList : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString sizeText(qint64 bytes);
    static QString dateText(const QDateTime &time);
};
