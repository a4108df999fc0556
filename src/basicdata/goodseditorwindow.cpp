/*
 * Builds the goods list editor on EditorWindow: a per-row editor of BM_SP with extra toolbar
 * buttons, a category tree on the left, a row counter, bottom buttons and a label scale panel,
 * after which it calls open() and only then connects the tree. The query hook reads m_category, so
 * selectCategory() changes it and calls requery(), putting the old category back when requery()
 * refuses. Model hooks call allowInsert() before a new row, which records the last code that
 * fillNewRow() passes to GoodsRules::proposeCode, and fill fields from the barcode library when
 * TXM is edited. Copy and paste carry a row's copyable columns by its code.
 */
#include "goodseditorwindow.h"

#include "apppaths.h"
#include "barcodelibrary.h"
#include "categorytree.h"
#include "database.h"
#include "datagrid.h"
#include "editordeleteguard.h"
#include "goodspicturewindow.h"
#include "goodsrules.h"
#include "labelscalepanel.h"
#include "maintenance_actions.h"
#include "prompt.h"
#include "session.h"
#include "textroutines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// A category code as the start of a LIKE pattern: its own "%", "_" and "\" match themselves.
QString likePrefix(const QString &code)
{
    // Example: code A_1 becomes A\_1%, so with escape '\' in the query only codes starting with a
    // literal A_1 match.
    QString escaped;
    for (const QChar c : code) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped + QLatin1Char('%');
}

// Shows a column's text in red and leaves everything else (formats, editing) to the grid's
// own delegate.
class RedTextDelegate : public QStyledItemDelegate
{
public:
    // m_base is the grid's delegate when this one is made and is not owned; every call except
    // paint forwards to it unchanged.
    RedTextDelegate(QAbstractItemDelegate *base, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_base(base)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        // Both colours are set so the text stays red in a selected cell too.
        o.palette.setColor(QPalette::Text, Qt::red);
        o.palette.setColor(QPalette::HighlightedText, Qt::red);
        m_base->paint(painter, o, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_base->sizeHint(option, index);
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        return m_base->createEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        m_base->setEditorData(editor, index);
    }
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        m_base->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        m_base->updateEditorGeometry(editor, option, index);
    }

private:
    QAbstractItemDelegate *m_base;
};

QPushButton *button(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

GoodsEditorWindow::GoodsEditorWindow(QWidget *parent)
    : EditorWindow(parent)
{
    configure(makeConfig());
    grid()->setPriceColumns({ QStringLiteral("LSJ"), QStringLiteral("SJ1"), QStringLiteral("SJ2"),
        QStringLiteral("SJ3"), QStringLiteral("SJ4"), QStringLiteral("SJ5") });

    auto *hint = new QLabel(QStringLiteral("直接在\"条形码\"处扫描即可自动识别对应名称等等"), this);
    auto *library = button("BitBtn1", QStringLiteral("根据条形码识别商品"), this);
    auto *copy = button("ZHFZ", QStringLiteral("整行复制"), this);
    m_paste = button("ZHZT", QStringLiteral("整行粘贴"), this);
    // Paste stays disabled until copyRow() records a code.
    m_paste->setEnabled(false);
    auto *picture = button("Button7", QStringLiteral("商品图片"), this);
    extrasLayout()->addWidget(library);
    extrasLayout()->addWidget(copy);
    extrasLayout()->addWidget(m_paste);
    extrasLayout()->addWidget(picture);
    extrasLayout()->addWidget(hint);

    m_tree = new CategoryTree(this);
    m_tree->setObjectName(QStringLiteral("TV_LB"));
    m_tree->setMinimumWidth(160);
    m_tree->refresh();
    setSidePanel(m_tree);

    auto *bottom = new QWidget(this);
    auto *bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(0, 0, 0, 0);
    m_rowCount = new QLineEdit(bottom);
    m_rowCount->setObjectName(QStringLiteral("Edit2"));
    m_rowCount->setReadOnly(true);
    m_rowCount->setMaximumWidth(90);
    bar->addWidget(new QLabel(QStringLiteral("共有"), bottom));
    bar->addWidget(m_rowCount);
    bar->addWidget(new QLabel(QStringLiteral("行商品"), bottom));
    bar->addStretch(1);
    auto *clear = button("Button1", QStringLiteral("清空商品资料（注：操作前请先备份！）"), bottom);
    auto *zero = button("Button2", QStringLiteral("期初归零"), bottom);
    auto *scale = button("Button6", QStringLiteral("电子称数据导入"), bottom);
    bar->addWidget(clear);
    bar->addWidget(zero);
    bar->addWidget(scale);
    addBelowGrid(bottom);

    m_scale = new LabelScalePanel(this);
    // The panel gets the rows and title through callbacks into this window, read when the panel
    // calls them.
    m_scale->setGoodsSource([this] { return grid()->dataSet(); }, [this] { return windowTitle(); });
    // Closing goes through closeEvent, with its unsaved-changes checks.
    m_scale->setAfterClear([this] { close(); });
    addBelowGrid(m_scale, 1);

    connect(library, &QPushButton::clicked, this, &GoodsEditorWindow::explainBarcodeLibrary);
    connect(copy, &QPushButton::clicked, this, &GoodsEditorWindow::copyRow);
    connect(m_paste, &QPushButton::clicked, this, &GoodsEditorWindow::pasteRow);
    connect(picture, &QPushButton::clicked, this, &GoodsEditorWindow::showPicture);
    connect(clear, &QPushButton::clicked, this, &GoodsEditorWindow::clearAllGoods);
    connect(zero, &QPushButton::clicked, this, &GoodsEditorWindow::zeroOpeningStock);
    connect(scale, &QPushButton::clicked, m_scale, &LabelScalePanel::openScaleDatabase);
    // The counter follows inserts, removals and resets of the model, besides the counters hook.
    connect(model(), &QAbstractItemModel::rowsInserted, this, &GoodsEditorWindow::updateRowCount);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &GoodsEditorWindow::updateRowCount);
    connect(model(), &QAbstractItemModel::modelReset, this, &GoodsEditorWindow::updateRowCount);

    // open() comes after the bottom bar so its counters find m_rowCount.
    open();
    // The tree starts at the root, whose list open() has just read.
    connect(m_tree, &CategoryTree::categoryChanged, this, [this](const QString &code) {
        // The root is remembered as an empty code, as selectCategory maps an empty code to the
        // root; on refusal the tree is moved back with its signals blocked so the move does not
        // run this handler again.
        const QString previous = m_category == GoodsRules::rootCategory ? QString() : m_category;
        if (!selectCategory(code)) {
            const QSignalBlocker block(m_tree);
            m_tree->selectCode(previous);
        }
    });
}

EditorConfig GoodsEditorWindow::makeConfig()
{
    EditorConfig c;
    c.objectName = QStringLiteral("TFormSP");
    c.caption = QStringLiteral("商品资料");
    c.table.table = QStringLiteral("BM_SP");
    c.table.saveMode = EditorTable::SaveMode::PerRow;
    c.table.flagPolicy = EditorTable::FlagPolicy::OnEdits;
    // The root lists every row with a category; any other category lists rows whose LB starts with
    // its code, through the dialect's LIKE operator and an escaped prefix. The hook reads
    // m_category each time it is called, so it follows selectCategory().
    c.query = [this] {
        if (m_category == GoodsRules::rootCategory)
            return EditorQuery {
                QStringLiteral("select * from BM_SP where LB is not null order by BM"), {}
            };
        return EditorQuery { QStringLiteral("select * from BM_SP where LB ")
                + Db::dialect().likeOp() + QStringLiteral(" ? escape '\\' order by BM"),
            { likePrefix(m_category) } };
    };
    c.columns = { "BM", "MC", "TXM", "XH", "DW", "SCCJ", "BZ", "TDZ", "TJF", "KCXX", "QCKC", "JJ",
        "LSJ", "SJ1", "SJ2", "SJ3", "SJ4", "SJ5", "TSL", "TJE", "JP", "JFGZ", "LB" };
    c.titles = {
        { "BM", "商品编码" },
        { "MC", "商品名称" },
        { "TXM", "条形码" },
        { "XH", "型号" },
        { "DW", "单位" },
        { "SCCJ", "其他属性" },
        { "BZ", "备注" },
        { "TDZ", "打折" },
        { "TJF", "积分" },
        { "KCXX", "库存下限" },
        { "QCKC", "期初库存" },
        { "JJ", "进价" },
        { "LSJ", "零售价" },
        { "SJ1", "售价一" },
        { "SJ2", "售价二" },
        { "SJ3", "售价三" },
        { "SJ4", "售价四" },
        { "SJ5", "售价五" },
        { "TSL", "销售提成|按数量" },
        { "TJE", "销售提成|按金额%" },
        { "JP", "简拼" },
        { "JFGZ", "积分规则" },
        { "LB", "类别" },
    };
    c.formats = { { "JJ", "#0.000" } };
    // Called after titles, so refusals name the fields by their titles.
    c.pricesNotNegative({ "JJ", "LSJ", "SJ1", "SJ2", "SJ3", "SJ4", "SJ5" });
    c.filterFields = { "BM", "MC", "TXM", "SCCJ", "JP" };
    c.exportButton = true;
    c.printButton = true;
    c.pinyinButton = true;
    c.counters = [this] { updateRowCount(); };
    c.hooks.beforeInsert = [this](EditorModel &) { return allowInsert(); };
    c.hooks.initRow = [this](EditorModel &, int row) { fillNewRow(row); };
    DeleteGuard::install(c, DeleteGuard::goods());
    // A typed code is accepted only when CodeExists reports 0 for it in BM_SP.
    c.hooks.acceptTypedCode = [](EditorModel &, int, const QString &code) {
        return CodeExists(QStringLiteral("BM_SP"), code) == 0;
    };
    c.hooks.afterUserEdit = [this](EditorModel &, int row, const QString &field) {
        if (field.compare(QLatin1String("TXM"), Qt::CaseInsensitive) == 0)
            barcodeChanged(row);
    };
    return c;
}

// m_category and m_pointsRule change before requery() because the query hook and fillNewRow read
// them; when requery() refuses, both go back and the caller restores the tree.
bool GoodsEditorWindow::selectCategory(const QString &code)
{
    const QString before = m_category;
    m_category = code.isEmpty() ? GoodsRules::rootCategory : code;
    m_pointsRule = GoodsRules::pointsRuleOf(m_category);
    if (!requery()) {
        m_category = before;
        m_pointsRule = GoodsRules::pointsRuleOf(m_category);
        return false;
    }
    return true;
}

// Runs as beforeInsert. m_lastCode is taken from the last model row before the root check, ready
// for fillNewRow; at the root nothing is added, since a new row needs a category.
bool GoodsEditorWindow::allowInsert()
{
    const int n = model()->rowCount();
    m_lastCode = n > 0 ? model()->codeOf(n - 1) : QString();
    if (m_category == GoodsRules::rootCategory) {
        ShowMsg(QStringLiteral("请选择类别！"));
        return false;
    }
    return true;
}

// LB is the current category, BM is proposed from it and the last code, TDZ and TJF start at 1,
// and JFGZ is the category's points rule or null when it has none.
void GoodsEditorWindow::fillNewRow(int row)
{
    EditorModel *m = model();
    m->setValue(row, QStringLiteral("LB"), m_category);
    m->setValue(row, QStringLiteral("BM"), GoodsRules::proposeCode(m_category, m_lastCode));
    m->setValue(row, QStringLiteral("TDZ"), 1);
    m->setValue(row, QStringLiteral("TJF"), 1);
    m->setValue(
        row, QStringLiteral("JFGZ"), m_pointsRule.isEmpty() ? QVariant() : QVariant(m_pointsRule));
}

// Runs after the user edits TXM. fillFrom receives the row's current MC, XH, DW, SCCJ and LSJ and
// returns only the values to set; a barcode the library does not know changes nothing.
void GoodsEditorWindow::barcodeChanged(int row)
{
    EditorModel *m = model();
    const auto entry = BarcodeLibrary::lookUp(m->value(row, QStringLiteral("TXM")).toString());
    if (!entry)
        return;
    QVariantMap current;
    for (const char *f : { "MC", "XH", "DW", "SCCJ", "LSJ" })
        current.insert(QLatin1String(f), m->value(row, QLatin1String(f)));
    const QVariantMap changes = BarcodeLibrary::fillFrom(*entry, current);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        m->setValue(row, it.key(), it.value());
}

void GoodsEditorWindow::updateRowCount()
{
    // Guarded because the counters hook is part of the config before the bottom bar exists.
    if (m_rowCount)
        m_rowCount->setText(QString::number(model()->rowCount()));
}

void GoodsEditorWindow::explainBarcodeLibrary()
{
    // With the library file present, the TXM column gets red text once: a column that already has
    // its own delegate is not wrapped again. Without the file the user is sent to the updater, and
    // an updater that is missing or will not start gets its own message.
    if (BarcodeLibrary::fileExists()) {
        const int column = grid()->columnOf(QStringLiteral("TXM"));
        if (column >= 0 && !grid()->itemDelegateForColumn(column)) {
            grid()->setItemDelegateForColumn(
                column, new RedTextDelegate(grid()->itemDelegate(), grid()));
            grid()->viewport()->update();
        }
        ShowMsg(QStringLiteral("添加商品后输入商品编码，然后直接在条形码处直接扫描条码即可！"));
        return;
    }
    ShowMsg(QStringLiteral("请在自动打开的“软件升级”界面中点击“下载条码库”,下载成功后重启软件"));
    const QString updater = MaintenanceActions::findProgram(QStringLiteral("UPDate"));
    if (updater.isEmpty()
        || !DesktopLauncher::instance().startDetached(updater, {}, AppPaths::home()))
        ShowMsg(QStringLiteral("没有找到升级程序“UPDate”，请把它放到安装目录 %1 中。")
                    .arg(AppPaths::home()));
}

void GoodsEditorWindow::copyRow()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Only the code is kept; the values are fetched by that code at paste time.
    m_copiedCode = model()->codeOf(row);
    m_paste->setEnabled(!m_copiedCode.isEmpty());
}

void GoodsEditorWindow::pasteRow()
{
    const int row = currentRow();
    if (row < 0 || m_copiedCode.isEmpty())
        return;
    const QVariantMap columns = GoodsRules::copyableColumns(m_copiedCode);
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        // Columns the list does not hold are skipped.
        if (model()->fieldIndex(it.key()) >= 0)
            model()->setValue(row, it.key(), it.value());
    }
}

void GoodsEditorWindow::clearAllGoods()
{
    QString error;
    // Only Done goes on to reload the model and the count; no right and failure each stop with
    // their own message.
    switch (GoodsRules::clearAllGoods(currentSession->CurrentUserCode, &error)) {
    case GoodsRules::Outcome::NoRight:
        ShowMsg(QStringLiteral("您没有权操作，请联系管理员！"));
        return;
    case GoodsRules::Outcome::Failed:
        ShowMsg(
            QStringLiteral("清空失败：") + error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    case GoodsRules::Outcome::Done:
        break;
    }
    // The rows are gone: what was being edited goes with them.
    model()->reload();
    updateRowCount();
    ShowMsg(QStringLiteral("清空成功！"));
}

void GoodsEditorWindow::zeroOpeningStock()
{
    // The row being edited is written first, so the reload keeps it.
    if (model()->hasPendingChanges()) {
        const EditorSaveResult r = model()->save();
        if (!r.ok) {
            ShowMsg(EditorMessages::saveFailure(r, QStringLiteral("保存失败：")),
                QStringLiteral("提示"), Prompt::Icon::Warning);
            return;
        }
    }
    QString error;
    // After zeroing, refresh() reads the list again and returns to the same goods row by key.
    if (!GoodsRules::zeroOpeningStock(&error)) {
        ShowMsg(
            QStringLiteral("归零失败：") + error, QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    ShowMsg(QStringLiteral("归零成功！"));
    refresh();
}

void GoodsEditorWindow::showPicture()
{
    // Needs a current row that has a code.
    const int row = currentRow();
    if (row < 0 || model()->codeOf(row).isEmpty())
        return;
    // The picture window writes to the stored row and the list is read again after it.
    const EditorSaveResult r = model()->postRow(row);
    if (!r.ok) {
        ShowMsg(EditorMessages::saveFailure(r, QStringLiteral("保存失败：")),
            QStringLiteral("提示"), Prompt::Icon::Warning);
        return;
    }
    // The callback refreshes the list when the picture window asks for it, keeping the current row
    // by key.
    GoodsPictureWindow::open(model()->codeOf(row), this, [this] { refresh(); });
}

