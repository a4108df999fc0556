/*
 * Builds the stocktaking bill window: the amount and supplier controls are hidden, the quick-entry
 * button becomes "选 择", and a "生 成" button and a zero-stock checkbox are added. Lines come either
 * from countEntry, reached through that button or by pressing Enter in TXMXZ, or from
 * generateLines, which appends one line for each warehouse stock row that is not yet on the bill,
 * matched by goods code and batch. An audited bill disables generation, and both entry paths do
 * nothing on it.
 */
#include "stocktakingwindow.h"

#include "prompt.h"
#include "purchasereturnwindow.h"
#include "returnandstockrules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QToolButton>

namespace {
QString stockKey(const QString &goods, const QString &batch)
{
    // Lowercasing makes codes that differ only in case match, and the newline separator keeps
    // pairs apart, e.g. ("Sp01", "b2") gives "sp01\nb2", which differs from ("Sp0", "1b2").
    return goods.toLower() + QLatin1Char('\n') + batch.toLower();
}
} // namespace

StocktakingWindow::StocktakingWindow(QWidget *parent)
    : BillWindow(Stocktaking::descriptor(), parent)
{
    SpeedButton7->hide();
    YS->hide();
    replaceLabelText(this, QStringLiteral("应付："), QString());
    replaceLabelText(this, QStringLiteral("供货商："), QString());
    BitBtn1->setText(QStringLiteral("选 择"));
    TXMXZ->setToolTip(QStringLiteral("可直接输入编码、条码、简拼进行方便选择！"));
    TXMXZ->setPlaceholderText(TXMXZ->toolTip());
    BitBtn2 = new QPushButton(QStringLiteral("生 成"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    CheckBox3 = new QCheckBox(QStringLiteral("含库存为零商品"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    headerLayout()->addWidget(BitBtn2, 1, 1);
    headerLayout()->addWidget(CheckBox3, 1, 3);
    connect(BitBtn2, &QPushButton::clicked, this, &StocktakingWindow::generateLines);
    // Swaps the base quick entry for countEntry, so typed text is only ever a goods look-up.
    disconnect(BitBtn1, &QPushButton::clicked, this, &BillWindow::quickEntry);
    connect(BitBtn1, &QPushButton::clicked, this, &StocktakingWindow::countEntry);
    // Ctrl+Up and Ctrl+Down are also swallowed while these two controls have the key.
    BitBtn2->installEventFilter(this);
    CheckBox3->installEventFilter(this);
}

bool StocktakingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        // Enter in the entry box runs countEntry and is consumed, so the base filter never sees
        // it.
        if (watched == TXMXZ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            countEntry();
            return true;
        }
        // A count is not stepped through by number.
        if ((k->modifiers() & Qt::ControlModifier)
            && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down))
            return true;
    }
    // Every other event, and any key not swallowed above, goes to the base filter.
    return BillWindow::eventFilter(watched, event);
}

void StocktakingWindow::auditStateShown(bool audited)
{
    // Only the generate button follows the audit state here.
    BitBtn2->setEnabled(!audited);
}

void StocktakingWindow::countEntry()
{
    if (bill()->isAudited())
        return;
    const QString text = TXMXZ->text();
    // An empty box appends a blank line, makes it current and opens the goods picker; a typed text
    // is looked up with mode 2. The box is cleared in both cases.
    if (text.isEmpty()) {
        setCurrentLine(bill()->appendLine());
        showGoodsPicker();
    } else {
        fillGoods(text, 2);
    }
    TXMXZ->clear();
}

void StocktakingWindow::fillGoods(const QString &text, int mode)
{
    // A code typed into a line that matches nothing takes that line away.
    if (mode == 1 && !bill()->header(QStringLiteral("CKBM")).toString().isEmpty()) {
        QString error;
        if (bill()->findGoods(text, &error).isEmpty() && error.isEmpty()) {
            ShowMsg(QStringLiteral("该商品不存在或已销售完！"), QStringLiteral("提示："),
                Prompt::Icon::Warning);
            bill()->removeLine(currentLine());
            return;
        }
    }
    BillWindow::fillGoods(text, mode);
}

void StocktakingWindow::generateLines()
{
    if (bill()->isAudited())
        return;
    // Generation lists the stock rows of the header warehouse, so a warehouse must be chosen
    // first.
    const QString warehouse = bill()->header(QStringLiteral("CKBM")).toString();
    if (warehouse.isEmpty()) {
        ShowMsg(QStringLiteral("请先选择仓库！"), QStringLiteral("提示："), Prompt::Icon::Warning);
        return;
    }
    QList<QSqlRecord> rows;
    QString error;
    // On failure the reason from stockRowsToCount is appended to the message and no lines are
    // added.
    if (!Stocktaking::stockRowsToCount(warehouse, CheckBox3->isChecked(), &rows, &error)) {
        ShowMsg(
            QStringLiteral("生成失败！") + error, QStringLiteral("提示："), Prompt::Icon::Warning);
        return;
    }
    // Stock rows already counted on the bill are not listed twice.
    QSet<QString> onBill;
    // Collects the keys of the lines already on the bill, including lines typed by hand.
    for (int r = 0; r < bill()->lineCount(); ++r)
        onBill.insert(stockKey(bill()->line(r, QStringLiteral("SPBM")).toString(),
            bill()->line(r, QStringLiteral("SCPH")).toString()));
    for (const QSqlRecord &stock : rows) {
        const QString goods = stock.value(QStringLiteral("BM")).toString();
        const QString key = stockKey(goods, StockLines::batchOf(stock));
        if (onBill.contains(key))
            continue;
        // Adding each new key also skips stock rows that repeat inside the same result.
        onBill.insert(key);
        const int row = bill()->appendLine();
        // Each generated line takes the next line number from the model.
        bill()->setLineValue(row, QStringLiteral("DJXH"), bill()->nextLineNumber());
        bill()->setLineValue(row, QStringLiteral("SPBM"), goods);
        bill()->setLineValue(row, QStringLiteral("SPMC"), stock.value(QStringLiteral("MC")));
        for (const char *f : { "TXM", "XH", "DW", "SCCJ" })
            bill()->setLineValue(row, QLatin1String(f), stock.value(QLatin1String(f)));
        Stocktaking::fillFromStockRow(*bill(), row, stock);
    }
    // Marks the bill modified once after all rows are appended, then posts the pending line edit.
    bill()->setModified(true);
    bill()->postLine();
}
