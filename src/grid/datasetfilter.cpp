#include "datasetfilter.h"

#include "datasetfields.h"

#include "dialect.h"
#include "querywait.h"
#include "sqlresultmodel.h"

namespace {
// Rows above which a new filter resets the view instead of removing rows gap by gap.
constexpr int largeList = 10000;
}

WildcardPattern::WildcardPattern(const QString &pattern)
{
    const QString folded = caselessText(pattern);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        if (i < folded.size() && folded.at(i) != QLatin1Char('%')
            && folded.at(i) != QLatin1Char('*'))
            continue;
        if (i > start) {
            Piece p;
            p.text = folded.mid(start, i - start);
            p.fail.resize(p.text.size() + 1);
            p.fail[0] = -1;
            int k = -1;
            for (int j = 0; j < p.text.size(); ++j) {
                while (k >= 0 && p.text.at(k) != p.text.at(j))
                    k = p.fail[k];
                p.fail[j + 1] = ++k;
            }
            m_pieces.append(std::move(p));
        }
        start = i + 1;
    }
}

bool WildcardPattern::matches(const QString &text) const
{
    if (m_pieces.isEmpty())
        return true;
    const QString folded = caselessText(text);
    // Leftmost match of each piece after the previous one: taking the earliest end never
    // loses a match of the pieces that follow.
    qsizetype pos = 0;
    for (const Piece &p : m_pieces) {
        int k = 0;
        const int m = int(p.text.size());
        for (; pos < folded.size() && k < m; ++pos) {
            while (k >= 0 && p.text.at(k) != folded.at(pos))
                k = p.fail[k];
            ++k;
        }
        if (k < m)
            return false;
    }
    return true;
}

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
    // A query filtered by the database over a year's rows may take a while: the window
    // paints meanwhile and the progress window offers to cancel.
    QueryWait scope(nullptr);
    rebuild();
}

SqlResultModel *DataSetFilter::databaseSource() const
{
    auto *query = qobject_cast<SqlResultModel *>(sourceModel());
    if (!query)
        return nullptr;
    // A query already ordered or filtered there stays so; otherwise only one still being
    // read: rows in memory are cheaper to sort here.
    return query->hasDatabaseView() || !query->isFullyRead() ? query : nullptr;
}

bool DataSetFilter::filtersInDatabase() const
{
    auto *query = qobject_cast<SqlResultModel *>(sourceModel());
    return query && !m_pattern.isEmpty() && query->filtersInDatabase()
        && query->rowFilterText() == m_text;
}

bool DataSetFilter::passesSourceRows() const
{
    return (m_pattern.isEmpty() || filtersInDatabase()) && sortColumn() < 0;
}

void DataSetFilter::rebuild()
{
    m_columns.clear();
    for (const QString &f : m_fields) {
        const int c = DataSetInfo::fieldIndex(sourceModel(), f);
        if (c >= 0)
            m_columns.append(c);
    }
    const bool wasFiltering = !m_pattern.isEmpty();
    m_pattern = WildcardPattern(m_text);
    if (SqlResultModel *query = databaseSource()) {
        const bool wasInDatabase = query->filtersInDatabase();
        if (query->setRowFilter(m_fields, m_text)) {
            // The query's rows are the filtered ones; nothing is left out here.
            if (wasFiltering && !wasInDatabase)
                invalidateFilter();
            return;
        }
    }
    if (!m_pattern.isEmpty())
        readWholeSource();
    // Over a long list one reset is far cheaper than a removal signal for every gap between
    // matches, each of which makes the view rework its row header.
    if (sourceModel() && sourceModel()->rowCount() > largeList
        && (wasFiltering || !m_pattern.isEmpty())) {
        beginResetModel();
        endResetModel();
        return;
    }
    invalidateFilter();
}

bool DataSetFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_pattern.isEmpty() || filtersInDatabase())
        return true;
    const QAbstractItemModel *src = sourceModel();
    for (int c : m_columns) {
        const QVariant v = src->index(sourceRow, c, sourceParent).data(Qt::EditRole);
        if (v.isNull())
            continue;
        if (m_pattern.matches(DisplayFormat::decimalText(v)))
            return true;
    }
    return false;
}

void DataSetFilter::readWholeSource()
{
    QAbstractItemModel *src = sourceModel();
    if (auto *query = qobject_cast<SqlResultModel *>(src))
        query->fetchAll();
    else
        while (src && src->canFetchMore({}))
            src->fetchMore({});
}

void DataSetFilter::sort(int column, Qt::SortOrder order)
{
    QueryWait scope(nullptr);
    if (SqlResultModel *query = databaseSource()) {
        const QString field = column >= 0 ? DataSetInfo::fieldName(query, column) : QString();
        if (query->setOrder(field, order)) {
            // The rows come in that order: none are moved here.
            if (sortColumn() >= 0)
                QSortFilterProxyModel::sort(-1, order);
            return;
        }
    }
    if (column >= 0)
        readWholeSource();
    QSortFilterProxyModel::sort(column, order);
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
