/*
 * Fills a QTreeWidget with the goods categories and turns selection changes into categoryChanged
 * signals carrying the code stored in each item's UserRole. refresh rebuilds the items from
 * BM_SPLB while signals are blocked, then reselects the previous code through selectCode.
 * onCurrentChanged skips a repeat of the last emitted code, and refresh clears m_emitted so the
 * reselection after a rebuild is announced even when the code is unchanged.
 */
#include "categorytree.h"

#include "database.h"

#include <QHeaderView>
#include <QSqlError>

CategoryTree::CategoryTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("TV_LB"));
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    connect(this, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current, QTreeWidgetItem *) { onCurrentChanged(current); });
    // A node without children expands on a click (the root after a collapse).
    connect(this, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *item, int) {
        if (item && item->childCount() > 0 && !item->isExpanded())
            item->setExpanded(true);
    });
}

bool CategoryTree::refresh(QString *error)
{
    const QString keep = selectedCode();
    {
        // Blocking signals while clearing keeps currentItemChanged from firing for the removed
        // items or the fresh root.
        const QSignalBlocker block(this);
        clear();
        m_root = new QTreeWidgetItem(this, { QStringLiteral("商品类别") });
        // The root carries an empty code, which listeners read as all goods.
        m_root->setData(0, Qt::UserRole, QString());
    }
    bool ok = true;
    QSqlQuery q = Db::query(QStringLiteral("select BM,MC from BM_SPLB order by BM"));
    if (!q.isActive()) {
        ok = false;
        if (error)
            *error = q.lastError().text();
    } else {
        const QSignalBlocker block(this);
        while (q.next()) {
            const QString code = q.value(0).toString();
            auto *item = new QTreeWidgetItem(m_root, { code + u'.' + q.value(1).toString() });
            item->setData(0, Qt::UserRole, code);
        }
    }
    m_root->setExpanded(true);
    m_emitted = false; // the list behind the tree is read anew even when the code stays
    // A kept code that no longer exists falls back to the root; an empty kept code selects the
    // root directly.
    if (!selectCode(keep))
        selectCode(QString());
    return ok;
}

QString CategoryTree::selectedCode() const
{
    const QTreeWidgetItem *item = currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

bool CategoryTree::selectCode(const QString &code)
{
    if (!m_root)
        return false;
    QTreeWidgetItem *found = nullptr;
    if (code.isEmpty()) {
        found = m_root;
    } else {
        for (int i = 0; i < m_root->childCount() && !found; ++i) {
            // The match ignores case, so "a01" finds a node stored as "A01".
            if (m_root->child(i)
                    ->data(0, Qt::UserRole)
                    .toString()
                    .compare(code, Qt::CaseInsensitive)
                == 0)
                found = m_root->child(i);
        }
    }
    if (!found)
        return false;
    // setCurrentItem on the item that is already current raises no currentItemChanged, so the
    // handler is called by hand.
    if (currentItem() == found)
        onCurrentChanged(found); // same node: still tell the listeners after a refresh
    else
        setCurrentItem(found);
    return true;
}

void CategoryTree::onCurrentChanged(QTreeWidgetItem *current)
{
    if (!current)
        return;
    const QString code = current->data(0, Qt::UserRole).toString();
    // Only the first emission after a refresh, or a real change of code, reaches the listeners.
    if (m_emitted && code == m_lastEmitted)
        return;
    m_emitted = true;
    m_lastEmitted = code;
    Q_EMIT categoryChanged(code);
}
