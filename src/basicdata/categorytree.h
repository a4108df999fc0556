#pragma once

#include <QTreeWidget>

// The goods categories as a read-only tree: a root "商品类别" standing for every goods and,
// under it, one node per row of BM_SPLB in code order, labelled BM + "." + MC. The hierarchy
// lies in the codes (a category holds the goods whose LB begins with its code), so all
// categories hang directly under the root. Shared by the goods editor and the goods pickers.
class CategoryTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CategoryTree(QWidget *parent = nullptr);

    // Reads the categories again, expands the root and selects the category that was selected
    // (the root when it is gone or none was), which emits categoryChanged.
    // false with `error` when the read fails; the tree then holds only the root.
    bool refresh(QString *error = nullptr);

    // Code of the selected category; empty for the root (all goods) or no selection.
    QString selectedCode() const;
    // Selects the node of that code (empty: the root); false when there is none.
    bool selectCode(const QString &code);

Q_SIGNALS:
    // The selected category changed; `code` is empty for the root (all goods).
    void categoryChanged(const QString &code);

private:
    void onCurrentChanged(QTreeWidgetItem *current);

    QTreeWidgetItem *m_root = nullptr;
    QString m_lastEmitted;
    bool m_emitted = false;
};
