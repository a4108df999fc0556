#include "datasetfilter.h"

#include "datasetfields.h"

#include <QRegularExpression>

DataSetFilter::DataSetFilter(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(Qt::EditRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, &DataSetFilter::rebuild);
}

void DataSetFilter::setFilterFields(const QStringList &fields)
{
    m_fields = fields;
    rebuild();
}

void DataSetFilter::setFilterText(const QString &text)
{
    m_text = text;
    rebuild();
}

void DataSetFilter::rebuild()
{
    m_columns.clear();
    for (const QString &f : m_fields) {
        const int c = DataSetInfo::fieldIndex(sourceModel(), f);
        if (c >= 0)
            m_columns.append(c);
    }
    QString rx;
    for (QChar ch : m_text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('*'))
            rx += QStringLiteral(".*");
        else
            rx += QRegularExpression::escape(QString(ch));
    }
    m_pattern = QRegularExpression(rx,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    invalidateFilter();
}

bool DataSetFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QAbstractItemModel *src = sourceModel();
    for (int c : m_columns) {
        const QVariant v = src->index(sourceRow, c, sourceParent).data(Qt::EditRole);
        if (v.isNull())
            continue;
        if (m_pattern.match(DisplayFormat::decimalText(v)).hasMatch())
            return true;
    }
    return false;
}

bool DataSetFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(Qt::EditRole);
    const QVariant b = right.data(Qt::EditRole);
    if (a.isNull() || b.isNull())
        return a.isNull() && !b.isNull();
    if (a.metaType().id() == QMetaType::QString && b.metaType().id() == QMetaType::QString)
        return a.toString().localeAwareCompare(b.toString()) < 0;
    const QPartialOrdering o = QVariant::compare(a, b);
    if (o == QPartialOrdering::Unordered)
        return a.toString() < b.toString();
    return o == QPartialOrdering::Less;
}

void DataSetFilter::setColumnTitle(const QString &field, const QString &title)
{
    m_titles.insert(field.toLower(), title);
    const int c = DataSetInfo::fieldIndex(this, field);
    if (c >= 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
}

QVariant DataSetFilter::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        QString title;
        const auto it
            = m_titles.constFind(DataSetInfo::fieldName(sourceModel(), section).toLower());
        if (it != m_titles.cend())
            title = *it;
        else
            title = QSortFilterProxyModel::headerData(section, orientation, role).toString();
        // "调出仓库|编码": a title of two levels, shown on two lines.
        title.replace(QLatin1Char('|'), QLatin1Char('\n'));
        return title;
    }
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return QSortFilterProxyModel::headerData(section, orientation, role);
}
