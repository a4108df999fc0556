/*
 * Reworks the display texts of a QFileDialog's file list. data() rewrites the size, type and
 * modified columns of each valid index when the source model is a QFileSystemModel, using the
 * static sizeText and dateText helpers, and headerData() replaces the horizontal column titles.
 * Every other role, column or source model passes through QIdentityProxyModel unchanged.
 */
#include "chinesefilelist.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

namespace {
// The columns of QFileSystemModel.
enum Column { Name = 0, Size = 1, Type = 2, Modified = 3 };
} // namespace

QString ChineseFileList::sizeText(qint64 bytes)
{
    // Below 1024 the count is shown whole, so 800 gives "800 字节"; a negative size also lands here.
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    const char *units[] = { "KB", "MB", "GB", "TB" };
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Divides until the value is under 1024 or the unit is TB, which caps it: 1536 bytes gives
    // "1.5 KB", while 2^50 bytes reaches TB at 1024 and shows "1024.0 TB".
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

QString ChineseFileList::dateText(const QDateTime &time)
{
    // An invalid time gives an empty cell.
    if (!time.isValid())
        return {};
    // Converted to local time first; month and day have no leading zero, and the hour is 24-hour
    // with two digits.
    return time.toLocalTime().toString(QStringLiteral("yyyy年M月d日 HH:mm"));
}

QVariant ChineseFileList::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!files)
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
    case Size:
        // Folders show no size at all.
        return files->isDir(source) ? QString() : sizeText(files->size(source));
    case Type: {
        if (files->isDir(source))
            return QStringLiteral("文件夹");
        const QString suffix = files->fileInfo(source).suffix();
        return suffix.isEmpty() ? QStringLiteral("文件")
                                : suffix.toUpper() + QStringLiteral(" 文件");
    }
    case Modified:
        return dateText(files->lastModified(source));
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QVariant ChineseFileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case Name:
            return QStringLiteral("名称");
        case Size:
            return QStringLiteral("大小");
        case Type:
            return QStringLiteral("类型");
        case Modified:
            return QStringLiteral("修改日期");
        default:
            break;
        }
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
