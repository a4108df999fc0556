/*
 * Edits the goods lines (BM_TX) of one package picked by name from BM_TXLB; the editor's query
 * binds the chosen package code, so choosing another package rereads the grid. Lines come from a
 * double-click in the BM_SP goods list under the grid, from the pluggable goods chooser or from a
 * code typed into the BM column. Each path checks needPackage first, and the typed and appended
 * codes are checked against BM_SP before a line is filled. m_package and m_packageIndex hold the
 * package on show, so the combo can be put back when a switch fails.
 */
#include "packagecontentswindow.h"

#include "database.h"
#include "datagrid.h"
#include "listreadagainnotice.h"
#include "prompt.h"
#include "sqlresultmodel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

PackageContentsWindow::GoodsChooser &goodsChooser()
{
    // A function-local static, so one chooser serves every window; an empty std::function hides
    // the picker button and makes chooseGoods return at once.
    static PackageContentsWindow::GoodsChooser chooser;
    return chooser;
}

// The goods list shows only these BM_SP columns, matched without regard to case.
const QStringList goodsListFields
    = { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("LSJ"), QStringLiteral("BZ") };

} // namespace

void PackageContentsWindow::setGoodsChooser(GoodsChooser chooser)
{
    goodsChooser() = std::move(chooser);
}

PackageContentsWindow::PackageContentsWindow(QWidget *parent)
    : EditorWindow(parent)
{
    EditorConfig c;
    c.objectName = QStringLiteral("TBM_TX");
    c.caption = QStringLiteral("套系明细");
    c.table.table = QStringLiteral("BM_TX");
    // Rows are keyed by the generated ID rather than the goods code, so the same goods may sit on
    // two lines.
    c.table.keyColumns = { QStringLiteral("ID") };
    c.table.generatedKey = true;
    c.table.codeColumn = QStringLiteral("BM");
    c.table.flagPolicy = EditorTable::FlagPolicy::Never;
    c.navigatorMoves = false;
    c.saveFailureMessage = QStringLiteral("提交超时，请退出重新操作");
    // No package chosen: a Null code lists nothing but still gives the grid its columns.
    c.query = [this] {
        return EditorQuery { QStringLiteral("select * from bm_tx where lb = ? order by ID"),
            { m_package.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                  : QVariant(m_package) } };
    };
    c.columns = { QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("SL"),
        QStringLiteral("DJ"), QStringLiteral("LB") };
    c.hiddenFields = { QStringLiteral("ID") };
    c.titles = { { QStringLiteral("BM"), QStringLiteral("编码") },
        { QStringLiteral("MC"), QStringLiteral("名称") },
        { QStringLiteral("SL"), QStringLiteral("数量") },
        { QStringLiteral("DJ"), QStringLiteral("单价") },
        { QStringLiteral("LB"), QStringLiteral("类别") } };
    c.formats = { { QStringLiteral("SL"), QStringLiteral("#0.00") },
        { QStringLiteral("DJ"), QStringLiteral("#0.00") } };
    c.pricesNotNegative({ QStringLiteral("DJ") });
    // A new row is refused until a package is chosen, with the message needPackage shows.
    c.hooks.beforeInsert = [this](EditorModel &) { return needPackage(); };
    c.hooks.initRow = [this](EditorModel &m, int row) {
        // The line belongs to the package on show, or it would vanish from it when saved.
        m.setValue(row, QStringLiteral("LB"), m_package);
    };
    c.hooks.acceptTypedCode = [](EditorModel &, int, const QString &code) {
        // A typed code is accepted only when BM_SP has it; otherwise the user is told and the code
        // is rejected.
        if (Db::scalar(QStringLiteral("select count(*) from bm_sp where bm = ?"), { code }).toInt()
            > 0)
            return true;
        ShowMsg(QStringLiteral("商品编码“%1”不存在！").arg(code));
        return false;
    };
    c.hooks.afterCodeAssigned
        = [this](EditorModel &, int row) { fillLineFromGoods(row, model()->codeOf(row)); };
    configure(c);

    grid()->setFooter(QStringLiteral("BM"), DataGrid::Footer::Text, QStringLiteral("合计"));
    grid()->setFooter(QStringLiteral("SL"), DataGrid::Footer::Sum);
    grid()->setFooter(QStringLiteral("DJ"), DataGrid::Footer::Sum);

    auto *choice = new QWidget(this);
    auto *choiceLayout = new QHBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->addWidget(new QLabel(QStringLiteral("套系名称："), choice));
    m_packages = new QComboBox(choice);
    m_packages->setObjectName(QStringLiteral("xztx"));
    m_packages->setPlaceholderText(QStringLiteral("请选择套系"));
    m_packages->setMinimumWidth(180);
    choiceLayout->addWidget(m_packages);
    auto *note = new QLabel(QStringLiteral("注：每个套系选择好后请点击保存！"), choice);
    note->setStyleSheet(QStringLiteral("color: red"));
    choiceLayout->addWidget(note);
    choiceLayout->addStretch(1);
    addAboveGrid(choice);
    addAboveGrid(new QLabel(QStringLiteral("套系明细"), this));

    auto *pick = new QPushButton(QStringLiteral("选择商品"), this);
    pick->setObjectName(QStringLiteral("BitBtnSP"));
    // The chooser is checked when each window is built, so it must be set before that for the
    // button to show.
    pick->setVisible(bool(goodsChooser()));
    extrasLayout()->addWidget(pick);
    connect(pick, &QPushButton::clicked, this, &PackageContentsWindow::chooseGoods);

    auto *goodsBox = new QGroupBox(QStringLiteral("商品资料（双击选择）"), this);
    auto *goodsLayout = new QVBoxLayout(goodsBox);
    m_goods = new SqlResultModel(this);
    m_goods->setSourceTables({ QStringLiteral("BM_SP") });
    m_goods->setLoadAll(false);
    m_goodsGrid = new DataGrid(goodsBox);
    m_goodsGrid->setObjectName(QStringLiteral("DBGridEh2"));
    m_goodsGrid->setDataSet(m_goods);
    m_goodsGrid->setColumnTitle(QStringLiteral("BM"), QStringLiteral("商品编码"));
    m_goodsGrid->setColumnTitle(QStringLiteral("MC"), QStringLiteral("商品名称"));
    m_goodsGrid->setColumnTitle(QStringLiteral("LSJ"), QStringLiteral("零售价"));
    m_goodsGrid->setColumnTitle(QStringLiteral("BZ"), QStringLiteral("备注"));
    m_goodsGrid->setPriceColumns({ QStringLiteral("LSJ") });
    m_goodsGrid->setFooterVisible(false);
    goodsLayout->addWidget(new ListReadAgainNotice(m_goods, goodsBox));
    goodsLayout->addWidget(m_goodsGrid);
    addBelowGrid(goodsBox, 1);
    connect(m_goodsGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        // The grid's view may be sorted or filtered, so the clicked index is mapped back to the
        // source model's row before it is used.
        const QModelIndex src = m_goodsGrid->dataSet()->mapToSource(i);
        if (src.isValid())
            addGoodsLine(src.row());
    });
    // activated fires on the user's picks; when the switch is refused the combo is put back on the
    // package still shown.
    connect(m_packages, &QComboBox::activated, this, [this](int index) {
        if (!choosePackage(m_packages->itemText(index)))
            m_packages->setCurrentIndex(m_packageIndex);
    });

    // Every BM_SP column is loaded, then each is hidden unless its name is in goodsListFields.
    if (m_goods->setQuery(QStringLiteral("select * from bm_sp"))) {
        for (int col = 0; col < m_goods->columnCount(); ++col) {
            const QString f = m_goods->field(col).name;
            bool shown = false;
            for (const QString &g : goodsListFields)
                shown = shown || g.compare(f, Qt::CaseInsensitive) == 0;
            m_goodsGrid->setColumnVisible(col, shown);
        }
    }
    // Packages are listed before open(), and with none chosen the first query binds a Null code
    // and shows an empty grid.
    fillPackages();
    open();
}

void PackageContentsWindow::fillPackages()
{
    m_packages->clear();
    QSqlQuery q = Db::query(QStringLiteral("select * from bm_txlb"));
    // Only a failed query shows the hint; a table with no rows leaves the combo empty without a
    // message.
    if (!q.isActive()) {
        ShowMsg(QStringLiteral("请先在“基础资料-套系名称”中输入至少一个套系"));
        return;
    }
    const int name = q.record().indexOf(QStringLiteral("MC"));
    while (q.next())
        m_packages->addItem(q.value(name).toString());
    // No item is current, so the placeholder shows until the user picks one.
    m_packages->setCurrentIndex(-1);
}

bool PackageContentsWindow::choosePackage(const QString &name)
{
    const QString previous = m_package;
    // m_package is set before requery because the editor's query reads it when it runs.
    m_package
        = Db::scalar(QStringLiteral("select bm from bm_txlb where mc = ?"), { name }).toString();
    // Lines not saved for the package shown so far are dropped.
    if (!requery()) {
        // When requery fails the previous code is restored, so the query and the combo still match
        // the rows on show.
        m_package = previous;
        return false;
    }
    m_packageIndex = m_packages->findText(name);
    // Setting the index only when it differs leaves the combo untouched when the pick came from
    // the combo itself.
    if (m_packages->currentIndex() != m_packageIndex)
        m_packages->setCurrentIndex(m_packageIndex);
    return true;
}

bool PackageContentsWindow::needPackage()
{
    if (!m_package.isEmpty())
        return true;
    ShowMsg(QStringLiteral("请选择套系"));
    return false;
}

bool PackageContentsWindow::fillLineFromGoods(int row, const QString &code)
{
    QSqlQuery q = Db::query(QStringLiteral("select MC, LSJ from bm_sp where bm = ?"), { code });
    if (!q.isActive() || !q.next())
        return false;
    model()->setValue(row, QStringLiteral("MC"), q.value(0));
    model()->setValue(row, QStringLiteral("DJ"), q.value(1));
    // A quantity already on the line is kept; only an empty one gets 1.
    if (model()->value(row, QStringLiteral("SL")).isNull())
        model()->setValue(row, QStringLiteral("SL"), 1);
    return true;
}

int PackageContentsWindow::addGoodsByCode(const QString &code)
{
    // Blank codes and a missing package stop before any query runs.
    if (code.trimmed().isEmpty() || !needPackage())
        return -1;
    if (Db::scalar(QStringLiteral("select count(*) from bm_sp where bm = ?"), { code }).toInt()
        == 0) {
        ShowMsg(QStringLiteral("商品编码“%1”不存在！").arg(code));
        return -1;
    }
    const int row = insertRow();
    // A negative row means insertRow added no row, so nothing is filled in.
    if (row < 0)
        return -1;
    model()->setValue(row, QStringLiteral("BM"), code);
    model()->setValue(row, QStringLiteral("SL"), 1);
    return row;
}

int PackageContentsWindow::addGoodsLine(int goodsRow)
{
    // A row outside the goods list gives -1 without touching the editor.
    if (goodsRow < 0 || goodsRow >= m_goods->rowCount())
        return -1;
    return addGoodsByCode(m_goods->value(goodsRow, QStringLiteral("BM")).toString());
}

void PackageContentsWindow::chooseGoods()
{
    if (!goodsChooser() || !needPackage())
        return;
    // The chooser gets this window as its parent; an empty result means nothing was picked.
    const QString code = goodsChooser()(this);
    if (!code.isEmpty())
        addGoodsByCode(code);
}
