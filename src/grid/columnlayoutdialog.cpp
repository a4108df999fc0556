/*
 * Shows a key's layout rows from GG_BD in an editable three-column table and keeps all edits in
 * the model's row list until save() rewrites the key's rows. When the key has no rows, a fresh
 * list is built from the grid's current columns. Ticks of 显示 pass through a filter that refuses
 * protected fields, looked up by the row's XH as a grid column. Every close goes through done(),
 * which applies the list to the grid by position and keeps the dialog open when too few columns
 * would show.
 */
#include "columnlayoutdialog.h"

#include "columnlayout.h"
#include "database.h"
#include "datagrid.h"
#include "prompt.h"
#include "txguard.h"

#include <QAbstractTableModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

// The layout rows as the dialog holds them: 表栏, 宽度, 显示 (a check box).
class LayoutRowsModel : public QAbstractTableModel
{
public:
    using ShownFilter = std::function<bool(int xh)>; // may 显示 of this column change?

    // `mayChange` gets a row's XH and decides whether its tick may change; only setData asks it.
    LayoutRowsModel(ShownFilter mayChange, QObject *parent)
        : QAbstractTableModel(parent)
        , m_mayChange(std::move(mayChange))
    {
    }

    QList<ColumnLayoutDialog::Row> rows;

    void reset(const QList<ColumnLayoutDialog::Row> &r)
    {
        beginResetModel();
        rows = r;
        endResetModel();
    }

    int rowCount(const QModelIndex &p = {}) const override
    {
        return p.isValid() ? 0 : int(rows.size());
    }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 3; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, o, role);
        static const char *titles[] = { "表栏", "宽度", "显示" };
        return section >= 0 && section < 3 ? QString::fromUtf8(titles[section]) : QVariant();
    }

    QVariant data(const QModelIndex &ix, int role) const override
    {
        if (!ix.isValid() || ix.row() >= rows.size())
            return {};
        const ColumnLayoutDialog::Row &r = rows.at(ix.row());
        switch (ix.column()) {
        case 0:
            return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(r.title) : QVariant();
        case 1:
            return role == Qt::DisplayRole || role == Qt::EditRole ? r.width : QVariant();
        case 2:
            if (role == Qt::CheckStateRole)
                return r.shown == QLatin1String("T") ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &ix) const override
    {
        if (!ix.isValid())
            return Qt::NoItemFlags;
        // 显示 is toggled by its check box only; title and width are edited as text.
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
        if (ix.column() == 2)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex &ix, const QVariant &value, int role) override
    {
        if (!ix.isValid() || ix.row() >= rows.size())
            return false;
        ColumnLayoutDialog::Row &r = rows[ix.row()];
        if (ix.column() == 2 && role == Qt::CheckStateRole) {
            if (!m_mayChange(r.xh))
                return false; // protected: the tick stays as it was
            r.shown = value.toInt() == Qt::Checked ? QStringLiteral("T") : QStringLiteral("F");
        } else if (ix.column() == 0 && role == Qt::EditRole) {
            r.title = value.toString().left(50);
        } else if (ix.column() == 1 && role == Qt::EditRole) {
            bool ok = false;
            // Surrounding blanks are ignored: " 80 " gives 80 and a blank entry gives a null
            // width, while "8a" is refused and the cell keeps its value. Negative numbers are
            // taken as typed; applyRow ignores widths that are not positive.
            const int w = value.toString().trimmed().toInt(&ok);
            if (!ok && !value.toString().trimmed().isEmpty())
                return false;
            r.width = ok ? QVariant(w) : QVariant();
        } else {
            return false;
        }
        Q_EMIT dataChanged(ix, ix);
        return true;
    }

    // Rows come only from the dialog's creation; any other insert is refused quietly.
    bool insertRows(int, int, const QModelIndex &) override { return false; }

private:
    ShownFilter m_mayChange;
};

ColumnLayoutDialog::ColumnLayoutDialog(DataGrid *grid, const QString &key, const QString &extraProtected, QWidget *parent)
    : QDialog(parent)
    , m_grid(grid)
    , m_key(key)
    , m_extra(extraProtected)
{
    setObjectName(QStringLiteral("GGBD"));
    setWindowTitle(QStringLiteral("表栏"));
    setModal(true);

    // Without a grid the field is empty, and isProtectedField returns false for it, so every tick
    // may change.
    m_model = new LayoutRowsModel(
        [this](int xh) {
            return !ColumnLayout::isProtectedField(
                m_grid ? m_grid->fieldOf(xh) : QString(), m_extra);
        },
        this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("DBGridEh1"));
    m_view->setModel(m_model);
    m_view->verticalHeader()->hide();
    m_view->setColumnWidth(0, 160);
    m_view->setColumnWidth(1, 70);
    m_view->setColumnWidth(2, 50);

    auto *save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("BitBtn1"));
    auto *clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("BitBtn2"));
    auto *quit = new QPushButton(QStringLiteral("退出"), this);
    quit->setObjectName(QStringLiteral("BitBtn3"));
    // No button is a default one, so Return in the table presses none of them.
    quit->setAutoDefault(false);
    save->setAutoDefault(false);
    clear->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] { this->save(); });
    connect(clear, &QPushButton::clicked, this, &ColumnLayoutDialog::clearRows);
    // close() reaches done() through reject(), so leaving by 退出 applies the rows as well, and a
    // refusal there keeps the dialog open.
    connect(quit, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(clear);
    buttons->addWidget(quit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addLayout(buttons);
    setFixedSize(340, 420);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The key's rows, or a fresh set from the grid's columns (kept here until "保存").
    QList<Row> rows;
    // Saved rows are taken as they are, even when their count differs from the grid's columns; the
    // grid is read only when the key has none.
    QSqlQuery q = Db::query(QStringLiteral("select XH, T_Name, T_KD, T_XS from GG_BD "
                                           "where BBName = ? order by XH"),
        { m_key });
    while (q.next())
        rows.append(
            { q.value(0).toInt(), q.value(1).toString(), q.value(2), q.value(3).toString() });
    if (rows.isEmpty() && m_grid) {
        for (int i = 0; i < m_grid->columnCountOf(); ++i) {
            // A fresh row's XH is the column's position; a hidden column gets its kept width or
            // the header's default through columnWidthOf.
            rows.append({ i, m_grid->columnTitle(i), m_grid->columnWidthOf(i),
                m_grid->isColumnVisible(i) ? QStringLiteral("T") : QStringLiteral("F") });
        }
    }
    m_model->reset(rows);
}

ColumnLayoutDialog::~ColumnLayoutDialog() = default;

QList<ColumnLayoutDialog::Row> ColumnLayoutDialog::rows() const
{
    return m_model->rows;
}

bool ColumnLayoutDialog::setShown(int row, bool shown)
{
    // Goes through setData so the protection filter applies. A protected row returns false, and so
    // does a row outside the list, because index() then gives an invalid index.
    return m_model->setData(
        m_model->index(row, 2), shown ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

bool ColumnLayoutDialog::save()
{
    QString error;
    bool ok = false;
    {
        // The key's rows are replaced wholesale: all of them are deleted and the dialog's list is
        // inserted, so saving after 清空 leaves the key with no rows.
        TransactionGuard tx;
        ok = tx.isActive()
            && Db::exec(QStringLiteral("delete from GG_BD where BBName = ?"), { m_key }, &error);
        // The first failing statement ends the loop with its message in `error`.
        for (const Row &r : std::as_const(m_model->rows)) {
            if (!ok)
                break;
            ok = Db::exec(QStringLiteral("insert into GG_BD (BBName, XH, T_Name, T_KD, T_XS) "
                                         "values (?, ?, ?, ?, ?)"),
                { m_key, r.xh, r.title,
                    r.width.isNull() ? QVariant(QMetaType(QMetaType::Int)) : r.width, r.shown },
                &error);
        }
        // A transaction that never started leaves `error` empty; the guard's error is reported
        // instead.
        if (!tx.isActive() && error.isEmpty())
            error = tx.lastError();
        if (ok) {
            // Commit runs only after every statement succeeded; its failure is reported like
            // theirs.
            ok = tx.commit();
            if (!ok)
                error = tx.lastError();
        }
    }
    if (ok)
        ShowMsg(QStringLiteral("保存成功！"), QStringLiteral("提示："));
    else
        ShowMsg(QStringLiteral("保存失败！原因：") + error, QStringLiteral("提示："),
            Prompt::Icon::Warning);
    return ok;
}

void ColumnLayoutDialog::clearRows()
{
    // Only the dialog's list is emptied. Closing then changes nothing in the grid, since no row is
    // applied and no tick is counted.
    m_model->reset({});
}

bool ColumnLayoutDialog::applyToGrid()
{
    // Without a grid there is nothing to check, and the dialog closes.
    if (!m_grid)
        return true;
    const QList<Row> &rows = m_model->rows;
    const int frozen = m_grid->frozenColumns();
    // With 2 frozen columns and 2 rows ticked, 2 >= 2 refuses and asks for at least 3. With 3
    // ticked the check passes, and a list with none ticked is not checked.
    if (frozen > 0) {
        int shown = 0;
        for (const Row &r : rows)
            shown += r.shown == QLatin1String("T") ? 1 : 0;
        if (shown > 0 && frozen >= shown) {
            ShowMsg(QStringLiteral("显示列不能少于") + QString::number(frozen + 1)
                    + QStringLiteral("！"),
                QStringLiteral("提示："), Prompt::Icon::Warning);
            return false;
        }
    }
    const bool clientDataSet = DataSetInfo::isClientDataSet(m_grid->dataSet());
    // Rows are applied by their place in the list, not by their XH, up to the shorter of the list
    // and the grid's columns. applyRow still refuses to show a column that mayShow rejects.
    for (int i = 0; i < rows.size() && i < m_grid->columnCountOf(); ++i) {
        ColumnLayout::applyRow(m_grid, i, rows.at(i).width, rows.at(i).shown, m_extra);
        // For any data set other than a client one, each field's visibility follows the column's
        // resulting state.
        if (!clientDataSet)
            DataSetInfo::setFieldVisible(m_grid->dataSet(), i, m_grid->isColumnVisible(i));
    }
    return true;
}

void ColumnLayoutDialog::done(int result)
{
    // Every way of closing applies the rows; too few shown columns keep the dialog open.
    if (!applyToGrid())
        return;
    QDialog::done(result);
}
