/*
 * Builds the goods-editor panel that lists the label scale's goods and sends the goods shown in
 * the editor to the scale. openScaleDatabase opens the database that the stored setting names,
 * shows the panel and then fills the in-memory table m_rows through showScaleGoods.
 * clearScaleGoods and exportToScale both work on LabelScale::connection(), the database last
 * opened. The owner supplies the goods model, the sheet title and the after-clear action through
 * setGoodsSource and setAfterClear before the buttons are used.
 */
#include "labelscalepanel.h"

#include "apppaths.h"
#include "datagrid.h"
#include "datasetfields.h"
#include "excelexporter.h"
#include "inifile.h"
#include "prompt.h"
#include "resulttable.h"
#include "session.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

LabelScalePanel::LabelScalePanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel6"));
    m_rows = new ResultTable(this);
    // These columns follow the select order in showScaleGoods, because rows are appended by
    // position; the widths 60 and 7 match maxNameLength and maxCodeLength.
    m_rows->addField(QStringLiteral("mplu_no"), FieldType::Integer, 0, QStringLiteral("PLU码"));
    m_rows->addField(QStringLiteral("mname1"), FieldType::String, 60, QStringLiteral("商品名称"));
    m_rows->addField(QStringLiteral("mcode"), FieldType::String, 7, QStringLiteral("条形码"));
    m_rows->addField(QStringLiteral("mprice"), FieldType::Float, 0, QStringLiteral("零售价"));
    m_rows->addField(QStringLiteral("madv5"), FieldType::Integer, 0, QStringLiteral("21"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh2"));
    m_grid->setDataSet(m_rows);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("Edit3"));
    m_path->setPlaceholderText(QStringLiteral("电子秤数据库（文件路径或ODBC连接串）"));
    auto *clear = new QPushButton(QStringLiteral("清空电子秤商品"), this);
    clear->setObjectName(QStringLiteral("Button3"));
    auto *send = new QPushButton(QStringLiteral("电子秤导入"), this);
    send->setObjectName(QStringLiteral("Button4"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_path, 1);
    bar->addWidget(clear);
    bar->addWidget(send);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);

    connect(clear, &QPushButton::clicked, this, [this] { clearScaleGoods(); });
    connect(send, &QPushButton::clicked, this, [this] { exportToScale(); });
    // The panel starts hidden; openScaleDatabase shows it only after the database opens.
    setVisible(false);
}

LabelScalePanel::~LabelScalePanel()
{
    // Rows go before the connection is removed; close() returns at once when no scale connection
    // was ever opened.
    m_rows->clear();
    LabelScale::close();
}

void LabelScalePanel::setGoodsSource(
    std::function<QAbstractItemModel *()> shownGoods, std::function<QString()> title)
{
    m_shownGoods = std::move(shownGoods);
    m_title = std::move(title);
}

void LabelScalePanel::setAfterClear(std::function<void()> afterClear)
{
    m_afterClear = std::move(afterClear);
}

QString LabelScalePanel::sheetFile()
{
    return AppPaths::file(QStringLiteral("dzc.xlsx"));
}

bool LabelScalePanel::openScaleDatabase()
{
    // The table is cleared before opening, so a failed open leaves no rows of an earlier database
    // on show.
    m_rows->clear();
    const QString database
        = LabelScale::databaseOf(LabelScale::storedSetting(currentSession->ini()));
    QString error;
    if (!LabelScale::open(database, &error)) {
        // An empty error means the database file was missing, and the method returns false without
        // a message.
        if (!error.isEmpty())
            ShowMsg(QStringLiteral("电子秤数据库打开失败：") + error, QStringLiteral("提示："),
                Prompt::Icon::Warning);
        return false;
    }
    setVisible(true);
    showScaleGoods();
    return true;
}

void LabelScalePanel::showScaleGoods()
{
    // Read into memory and let the statement go: some ODBC drivers will not commit or
    // disconnect while a statement is still open on the connection.
    m_rows->clear();
    QList<QVariantList> rows;
    QString error;
    {
        QSqlQuery q(LabelScale::connection());
        q.setForwardOnly(true);
        // A failed select leaves rows empty, and the error is shown only after the table has been
        // refilled, so the grid never keeps old rows.
        if (q.exec(QStringLiteral("select mplu_no, mname1, mcode, mprice, madv5 from "
                                  "t_base_merchandise"))) {
            while (q.next())
                rows << QVariantList { q.value(0), q.value(1), q.value(2), q.value(3), q.value(4) };
        } else {
            error = q.lastError().text();
        }
    }
    m_rows->appendRows(rows);
    if (!error.isEmpty())
        ShowMsg(QStringLiteral("读取电子秤商品失败：") + error, QStringLiteral("提示："),
            Prompt::Icon::Warning);
}

bool LabelScalePanel::clearScaleGoods()
{
    // A typed path is saved to sjdz so the next openScaleDatabase uses it; the clear itself still
    // runs on the connection already open.
    if (!m_path->text().isEmpty())
        LabelScale::storeSetting(currentSession->ini(), m_path->text());
    m_rows->clear();
    QString error;
    if (!LabelScale::clearGoods(LabelScale::connection(), &error)) {
        ShowMsg(QStringLiteral("失败！") + error, QStringLiteral("提示："), Prompt::Icon::Warning);
        return false;
    }
    // m_afterClear runs only after a successful delete, once the user has been told to reopen the
    // goods page.
    ShowMsg(QStringLiteral("操作成功，请退出“商品资料”页面 ，重新打开！"));
    if (m_afterClear)
        m_afterClear();
    return true;
}

// Columns are found by field name, and a missing column reads as an empty QVariant: without TXM
// every barcode is empty and checkRows refuses the export. EditRole gives the stored values rather
// than the displayed text.
QList<LabelScale::Goods> LabelScalePanel::goodsOf(const QAbstractItemModel *model)
{
    QList<LabelScale::Goods> goods;
    if (!model)
        return goods;
    const int bm = DataSetInfo::fieldIndex(model, QStringLiteral("BM"));
    const int mc = DataSetInfo::fieldIndex(model, QStringLiteral("MC"));
    const int txm = DataSetInfo::fieldIndex(model, QStringLiteral("TXM"));
    const int lsj = DataSetInfo::fieldIndex(model, QStringLiteral("LSJ"));
    const auto cell = [model](int row, int column) {
        return column < 0 ? QVariant() : model->index(row, column).data(Qt::EditRole);
    };
    for (int r = 0; r < model->rowCount(); ++r) {
        LabelScale::Goods g;
        g.code = cell(r, bm).toString();
        g.name = cell(r, mc).toString();
        g.barcode = cell(r, txm).toString();
        g.retailPrice = Decimal::fromVariant(cell(r, lsj));
        goods << g;
    }
    return goods;
}

bool LabelScalePanel::exportToScale()
{
    // Without a goods source nothing is written, and false comes back without a message.
    QAbstractItemModel *shown = m_shownGoods ? m_shownGoods() : nullptr;
    if (!shown)
        return false;
    QString error;
    {
        // The sheet is the record of what was sent, written as the list shows the goods.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ExcelExporter sheet;
        sheet.setDataSet(shown);
        sheet.setFileName(sheetFile());
        sheet.setTitle(m_title ? m_title() : QString());
        sheet.setTitleFont(QFont(QStringLiteral("黑体"), 18));
        const bool written = sheet.SaveToExcel();
        QApplication::restoreOverrideCursor();
        if (!written) {
            ShowMsg(QStringLiteral("失败！") + sheet.lastError(), QStringLiteral("提示："),
                Prompt::Icon::Warning);
            return false;
        }
    }
    const QList<LabelScale::Goods> goods = goodsOf(shown);
    // The flag is read from section CZ key BZ and checked before m_rows is cleared, so a refusal
    // leaves both the scale table and the grid as they were.
    const QString flag
        = currentSession->ini().readString(QStringLiteral("CZ"), QStringLiteral("BZ"));
    const QString problem = LabelScale::checkRows(goods, flag);
    if (!problem.isEmpty()) {
        ShowMsg(problem, QStringLiteral("提示："), Prompt::Icon::Warning);
        return false;
    }
    m_rows->clear();
    // The grid is re-read whether appendRows succeeded or not, so it shows what the all-or-nothing
    // write left in the scale table.
    const bool ok = LabelScale::appendRows(LabelScale::connection(), goods, flag, &error);
    showScaleGoods();
    if (!ok) {
        ShowMsg(QStringLiteral("失败！") + error, QStringLiteral("提示："), Prompt::Icon::Warning);
        return false;
    }
    ShowMsg(QStringLiteral("成功！"), QStringLiteral("提示："));
    return true;
}
