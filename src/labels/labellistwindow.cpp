/*
 * Window over one LabelList: a tool row for save, delete all, design, print and exit, a category
 * combo with the extract buttons and a line navigator, a receipt-number field, and an editable
 * grid on the list's lines. Codes and barcodes typed into the grid come back through the lines'
 * handlers to enterCode and enterBarcode, while a pick from the goods picker arrives through the
 * receiver registered under the kind's caller tag. Nearly every action first commits an open cell
 * editor, so a half-typed value reaches the lines before the list reads or changes them. Printing
 * saves the list quietly first, then expands its lines into label copies.
 */
#include "labellistwindow.h"

#include "database.h"
#include "editorwindow.h"
#include "datagrid.h"
#include "goodspickers.h"
#include "mdichild.h"
#include "printformats.h"
#include "printformatwindow.h"
#include "prompt.h"
#include "session.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Caption shared by every prompt this window shows.
const QString listCaption = QStringLiteral("提示：");

QToolButton *toolButton(const char *name, const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

void warn(const QString &text)
{
    ShowMsg(text, listCaption, Prompt::Icon::Warning);
}

} // namespace

// The window is passed to the list as its model parent, and the list's kind is the same shared
// instance held in m_kind.
LabelListWindow::LabelListWindow(const LabelListKind &kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_list(kind, this)
{
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);
    // With this attribute the exit button's close also deletes the window, which runs the
    // destructor below.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 520);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(4, 4, 4, 4);

    auto *tools = new QHBoxLayout;
    QToolButton *saveButton = toolButton("SpeedButton1", QStringLiteral("保存[&S]"), this);
    QToolButton *deleteButton = toolButton("SpeedButton3", QStringLiteral("删除[&D]"), this);
    QToolButton *designButton = toolButton("SpeedButton4", QStringLiteral("设计[&J]"), this);
    QToolButton *printButton = toolButton("SpeedButton6", QStringLiteral("打印[&P]"), this);
    QToolButton *exitButton = toolButton("SpeedButton5", QStringLiteral("退出[&E]"), this);
    for (QToolButton *b : { saveButton, deleteButton, designButton, printButton, exitButton })
        tools->addWidget(b);
    tools->addStretch(1);
    main->addLayout(tools);

    auto *above = new QHBoxLayout;
    above->addWidget(new QLabel(QStringLiteral("商品类别："), this));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("TSPLB"));
    m_category->setMinimumContentsLength(14);
    m_category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    above->addWidget(m_category);
    QToolButton *stockButton = toolButton("BitBtn1", QStringLiteral("提取库存"), this);
    above->addWidget(stockButton);
    QToolButton *goodsButton = nullptr;
    // goodsButton stays null for kinds without the goods-data extract, and its connection further
    // down is made only when it exists.
    if (kind.goodsExtract) {
        goodsButton = toolButton("BitBtn3", QStringLiteral("提取商品资料"), this);
        above->addWidget(goodsButton);
    }
    QHash<QString, QToolButton *> navButtons;
    // The navigator's buttons are looked up by name: insert appends a line, delete removes the
    // current one, and the four moves pass their own name to moveTo.
    QWidget *navigator = createNavigator(this, &navButtons);
    navigator->layout()->setContentsMargins(12, 0, 0, 0);
    connect(navButtons.value(QStringLiteral("nbInsert")), &QToolButton::clicked, this,
        [this] { appendLine(); });
    connect(navButtons.value(QStringLiteral("nbDelete")), &QToolButton::clicked, this,
        &LabelListWindow::deleteCurrentLine);
    for (const char *move : { "nbFirst", "nbPrior", "nbNext", "nbLast" }) {
        const QString name = QLatin1String(move);
        connect(navButtons.value(name), &QToolButton::clicked, this, [this, name] { moveTo(name); });
    }
    above->addWidget(navigator);
    QToolButton *pickButton = toolButton("SPBMButton", QStringLiteral("选择商品..."), this);
    pickButton->setToolTip(QStringLiteral("为当前行选择商品（商品编码列按F4或双击也可）"));
    above->addWidget(pickButton);
    above->addStretch(1);
    main->addLayout(above);

    auto *receiptBar = new QHBoxLayout;
    receiptBar->addWidget(new QLabel(QStringLiteral("入库单单号："), this));
    m_receipt = new QLineEdit(this);
    m_receipt->setObjectName(QStringLiteral("Edit1"));
    m_receipt->setMaxLength(50);
    // Wide enough for about 22 digits of a receipt number.
    m_receipt->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 22);
    receiptBar->addWidget(m_receipt);
    QToolButton *receiptButton = toolButton("BitBtn2", QStringLiteral("按入库单提取"), this);
    receiptBar->addWidget(receiptButton);
    receiptBar->addStretch(1);
    main->addLayout(receiptBar);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setDataSet(m_list.lines());
    m_grid->setEditable(true);
    m_grid->hideField(QStringLiteral("ID"));
    m_grid->hideField(QStringLiteral("XH"));
    m_grid->setColumnFormat(QStringLiteral("LSJ"), QStringLiteral("0.00"));
    m_grid->setColumnFormat(QStringLiteral("SJ1"), QStringLiteral("0.00"));
    // Codes and names are shown whole, as long as the goods table lets them be.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    m_grid->setColumnWidthOf(QStringLiteral("SPBM"), digit * 16);
    // Sized to the width of 16 copies of a single wide character.
    m_grid->setColumnWidthOf(QStringLiteral("SPMC"), fontMetrics().horizontalAdvance(QString(16, QChar(0x5546))));
    m_grid->setColumnWidthOf(QStringLiteral("TXM"), digit * 16);
    // The filter catches F4 on the code column; see eventFilter.
    m_grid->installEventFilter(this);
    main->addWidget(m_grid, 1);

    // Typed codes and barcodes bypass the cell and go through these handlers first.
    m_list.lines()->codeTyped = [this](int row, const QString &text) { enterCode(row, text); };
    m_list.lines()->barcodeTyped = [this](int row, const QString &text) { enterBarcode(row, text); };
    // A picked goods fills the current line, or a freshly appended one when no line is current.
    LabelGoods::setReceiver(kind.callerTag, this, [this](const QString &code) {
        int row = currentRow();
        if (row < 0)
            row = appendLine();
        enterCode(row, code);
    });

    connect(saveButton, &QToolButton::clicked, this, [this] { save(); });
    connect(deleteButton, &QToolButton::clicked, this, &LabelListWindow::deleteAll);
    connect(designButton, &QToolButton::clicked, this, &LabelListWindow::design);
    connect(printButton, &QToolButton::clicked, this, &LabelListWindow::print);
    connect(exitButton, &QToolButton::clicked, this, &QWidget::close);
    connect(stockButton, &QToolButton::clicked, this, &LabelListWindow::extractStock);
    if (goodsButton)
        connect(goodsButton, &QToolButton::clicked, this, &LabelListWindow::extractGoods);
    connect(receiptButton, &QToolButton::clicked, this, &LabelListWindow::extractReceipt);
    connect(pickButton, &QToolButton::clicked, this, &LabelListWindow::pickGoods);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_grid->fieldOf(index.column()).compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0)
            pickGoods();
    });
    // Pressing Enter past the last row adds a new line.
    connect(m_grid, &DataGrid::enterPastEnd, this, [this] { appendLine(); });

    // Categories are filled before the first load, so the combo already holds "%" when an extract
    // runs.
    loadCategories();
    reload();
}

// The handlers capture this window, so they are cleared before it goes away.
LabelListWindow::~LabelListWindow()
{
    m_list.lines()->codeTyped = nullptr;
    m_list.lines()->barcodeTyped = nullptr;
}

QString LabelListWindow::user() const
{
    // Empty when there is no session.
    return currentSession ? currentSession->CurrentUserCode : QString();
}

void LabelListWindow::loadCategories()
{
    m_category->clear();
    // The first entry carries "%", which the list's extracts take as all categories; each further
    // entry shows "BM.MC" and carries BM alone.
    m_category->addItem(QStringLiteral("全部"), QStringLiteral("%"));
    QSqlQuery q = Db::query(QStringLiteral("select BM,MC from BM_SPLB order by BM"));
    while (q.next())
        m_category->addItem(q.value(0).toString() + QLatin1Char('.') + q.value(1).toString(),
            q.value(0).toString());
    m_category->setCurrentIndex(0);
}

QString LabelListWindow::category() const
{
    return m_category->currentData().toString();
}

// Maps the grid's view row through its data set to the lines' own row; -1 when nothing is current.
int LabelListWindow::currentRow() const
{
    const QModelIndex index = m_grid->currentIndex();
    if (!index.isValid())
        return -1;
    return m_grid->dataSet()->mapToSource(index).row();
}

void LabelListWindow::setCurrentRow(int row)
{
    // Keeps the current column, or column 0 when none; if the row has no view index the cursor
    // stays where it is.
    const QModelIndex source = m_list.lines()->index(row, std::max(m_grid->currentIndex().column(), 0));
    const QModelIndex view = m_grid->dataSet()->mapFromSource(source);
    if (view.isValid())
        m_grid->setCurrentIndex(view);
}

void LabelListWindow::reload()
{
    QString error;
    // A failed load is reported, but the cursor is still placed when lines remain.
    if (!m_list.load(user(), &error))
        warn(error);
    if (m_list.lines()->rowCount() > 0)
        setCurrentRow(0);
}

int LabelListWindow::appendLine()
{
    // The open editor is committed first, so its value lands on the old line and not the new one.
    finishCellEdit();
    const int row = m_list.appendLine();
    const QModelIndex source = m_list.lines()->index(row, m_list.lines()->fieldIndex(QStringLiteral("SPBM")));
    m_grid->setCurrentIndex(m_grid->dataSet()->mapFromSource(source));
    return row;
}

// Works in view rows: nbPrior and nbNext clamp at the ends, nbLast goes to the bottom, and any
// other name, nbFirst included, goes to row 0. With 5 rows and row 4 current, nbNext gives min(5,
// 4) = 4, so the cursor stays put.
void LabelListWindow::moveTo(const QString &button)
{
    const int rows = m_grid->model()->rowCount();
    if (rows == 0)
        return;
    finishCellEdit();
    const QModelIndex current = m_grid->currentIndex();
    const int viewRow = current.isValid() ? current.row() : 0;
    int to = 0;
    if (button == QLatin1String("nbPrior"))
        to = std::max(viewRow - 1, 0);
    else if (button == QLatin1String("nbNext"))
        to = std::min(viewRow + 1, rows - 1);
    else if (button == QLatin1String("nbLast"))
        to = rows - 1;
    m_grid->setCurrentIndex(m_grid->model()->index(to, std::max(current.column(), 0)));
}

// Only the in-memory line goes; the saved list changes only on save or delete all.
void LabelListWindow::deleteCurrentLine()
{
    finishCellEdit();
    const int row = currentRow();
    if (row >= 0)
        m_list.lines()->removeRows(row, 1);
}

// Empty text or an invalid row does nothing. A look-up error, or no match, is warned about and
// leaves the line as it was.
void LabelListWindow::enterCode(int row, const QString &text)
{
    if (text.isEmpty() || row < 0)
        return;
    QString error;
    const QList<QSqlRecord> found = m_list.findGoods(text, &error);
    if (!error.isEmpty()) {
        warn(error);
        return;
    }
    if (found.isEmpty()) {
        warn(QStringLiteral("编码不存在！"));
        return;
    }
    QSqlRecord goods = found.first();
    // Several matches go to a chooser that lists BM, MC, XH, LSJ, SJ1 and TXM, with both prices
    // shown as 0.00.
    if (found.size() > 1) {
        ResultTable matches;
        QList<FieldDef> fields;
        for (const char *f : { "BM", "MC", "XH", "LSJ", "SJ1", "TXM" }) {
            FieldDef d;
            d.name = QLatin1String(f);
            d.type = (qstrcmp(f, "LSJ") == 0 || qstrcmp(f, "SJ1") == 0) ? FieldType::Float : FieldType::String;
            if (d.type == FieldType::Float)
                d.displayFormat = QStringLiteral("0.00");
            fields << d;
        }
        matches.setFields(fields);
        for (const QSqlRecord &r : found) {
            QVariantList values;
            // Values are copied by position, so each record's columns must come in the same order
            // as the fields above.
            for (int c = 0; c < r.count(); ++c)
                values << r.value(c);
            matches.appendRow(values);
        }
        const auto chosen = LabelGoods::chooseMatch(this, &matches, m_kind.callerTag);
        // The chosen index points into found because the rows were appended in its order; a cancel
        // or an out-of-range index leaves the line untouched.
        if (!chosen || *chosen < 0 || *chosen >= found.size())
            return;
        goods = found.at(*chosen);
    }
    if (!m_list.fillLine(row, goods, &error))
        warn(error);
}

// The goods' barcode is written at once, before the list is saved. When it is written or kept, the
// cell takes the text, and empty text clears the cell to Null.
void LabelListWindow::enterBarcode(int row, const QString &text)
{
    if (row < 0)
        return;
    const QString code = m_list.lines()->value(row, QStringLiteral("SPBM")).toString();
    QString message;
    switch (writeGoodsBarcode(code, text, &message)) {
    case BarcodeWrite::Written:
    case BarcodeWrite::Kept:
        m_list.lines()->setValue(row, QStringLiteral("TXM"), text.isEmpty() ? QVariant() : QVariant(text));
        break;
    case BarcodeWrite::Duplicate:
    case BarcodeWrite::Failed:
        // The line keeps its barcode, so the list never prints one that the goods lacks.
        warn(message);
        break;
    }
}

void LabelListWindow::pickGoods()
{
    finishCellEdit();
    // The picker hands its pick to this window's receiver (the current line).
    LabelGoods::pickByCategory(this, m_kind.callerTag);
}

void LabelListWindow::finishCellEdit()
{
    commitOpenCellEditor(m_grid);
}

// With quiet set, success is silent, but a failure is always reported.
bool LabelListWindow::saveList(bool quiet)
{
    finishCellEdit();
    QString error;
    if (!m_list.save(user(), &error)) {
        ShowMsg(QStringLiteral("保存失败！") + error, listCaption, Prompt::Icon::Warning);
        return false;
    }
    if (!quiet)
        ShowMsg(QStringLiteral("保存成功！"), listCaption);
    return true;
}

bool LabelListWindow::save()
{
    return saveList(false);
}

void LabelListWindow::deleteAll()
{
    finishCellEdit();
    // No is the default answer; only an explicit Yes deletes.
    if (Ask(QStringLiteral("您确信要删除全部商品吗?"), listCaption, Prompt::YesNo, Prompt::Answer::No)
        != Prompt::Answer::Yes)
        return;
    QString error;
    if (!m_list.deleteAll(user(), &error)) {
        ShowMsg(QStringLiteral("删除失败！") + error, listCaption, Prompt::Icon::Warning);
        return;
    }
    ShowMsg(QStringLiteral("删除成功！"), listCaption);
}

void LabelListWindow::design()
{
    finishCellEdit();
    // The design dialog is modal; it previews the labels and the company data set under the kind's
    // print key.
    PrintFormatWindow w(this);
    w.setKey(m_kind.printKey);
    report::ReportData data;
    // The preview shows the labels as they would print; the cap is told when printing.
    QString capped;
    data.add(QStringLiteral("labels"), PrintSteps::labelCopies(*m_list.printRows(), QStringLiteral("SL"), &capped));
    data.add(QStringLiteral("company"), PrintSteps::companyDataSet());
    w.setPreviewData(data);
    w.exec();
}

void LabelListWindow::print()
{
    // Saving first keeps the stored list in step with what gets printed; if the save fails,
    // nothing prints.
    if (!saveList(true))
        return;
    const auto copies = PrintSteps::labelCopies(*m_list.printRows());
    // Lines with a quantity of 0 or less produce no copies, so a list made only of them prints
    // nothing.
    if (copies->rowCount() == 0) {
        ShowMsg(QStringLiteral("没有要打印的标签：每行的数量都为0。"), listCaption);
        return;
    }
    report::ReportData data;
    data.add(QStringLiteral("labels"), copies);
    PrintSteps::printPreview(m_kind.printKey, data, this, QStringLiteral("打印完成！"), listCaption);
}

void LabelListWindow::extractStock()
{
    finishCellEdit();
    QString error;
    if (m_list.extractStock(category(), &error) < 0) {
        warn(error);
        return;
    }
    // After an extract, the cursor goes back to the first line.
    if (m_list.lines()->rowCount() > 0)
        setCurrentRow(0);
}

void LabelListWindow::extractReceipt()
{
    finishCellEdit();
    // Surrounding spaces are trimmed off, and an empty number is refused before the list is asked.
    const QString number = m_receipt->text().trimmed();
    if (number.isEmpty()) {
        ShowMsg(QStringLiteral("请输入入库单单号！"), listCaption);
        return;
    }
    QString error;
    if (m_list.extractReceipt(number, &error) < 0)
        warn(error);
}

void LabelListWindow::extractGoods()
{
    finishCellEdit();
    QString error;
    if (m_list.extractGoods(category(), &error) < 0)
        warn(error);
}

bool LabelListWindow::eventFilter(QObject *watched, QEvent *event)
{
    // F4 opens the picker only while the code column is current, and the key is then consumed; any
    // other event passes through.
    if (watched == m_grid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4
        && m_grid->fieldOf(m_grid->currentIndex().column()).compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0) {
        pickGoods();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Created without a parent; ownTab decides whether the main window gives it a tab.
LabelListWindow *createLabelListWindow(const LabelListKind &kind)
{
    auto *w = new LabelListWindow(kind);
    MdiChild::attach(w, kind.ownTab ? MdiChild::Mode::Tabbed : MdiChild::Mode::NoTab);
    return w;
}
