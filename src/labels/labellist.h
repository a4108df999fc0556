#pragma once

#include "labellistkind.h"
#include "resulttable.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <memory>

namespace report {
class MemoryDataSet;
}

// The lines of a label list as the grid edits them: ID and XH (hidden), SPBM, SPMC, TXH, SL,
// LSJ, SJ1, TXM. A code or barcode typed into the grid goes to the owner's handler instead of
// straight into the cell, so that the look-up and the goods' barcode are dealt with first.
class LabelLines : public ResultTable
{
    Q_OBJECT
public:
    explicit LabelLines(QObject *parent = nullptr);

    // Typed text of the code column; the handler fills the line (or leaves it).
    std::function<void(int row, const QString &text)> codeTyped;
    // Typed text of the barcode column; the handler decides whether the cell takes it.
    std::function<void(int row, const QString &text)> barcodeTyped;

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // A text value cut to its list column's width (characters).
    static QVariant fitted(const QString &field, const QVariant &value);
};

// Where a line's copy count comes from.
enum class LabelSource {
    Typed,     // a goods typed or picked: its stock
    Stock,     // "提取库存": its stock
    Receipt,   // "按入库单提取": the received quantity
    GoodsData, // "提取商品资料"
};

// The number of labels a line starts with. The barcode list takes the quantity as a whole
// number (cut towards zero); a typed goods gets at least 1, even without stock, while the
// extracts keep 0 and less (nothing prints for them). The shelf list always starts at 1.
// `quantity` is Null when the goods has no stock row.
int labelCopiesFor(const LabelListKind &kind, LabelSource source, const QVariant &quantity);

// One user's label list and its rules, without a window: load, the code look-up, the
// extracts, save and delete in one transaction each, and the rows to print.
class LabelList
{
public:
    explicit LabelList(const LabelListKind &kind, QObject *modelParent = nullptr);

    const LabelListKind &kind() const { return m_kind; }
    // The connection the list reads and writes through; the main one unless set.
    void setDatabase(QSqlDatabase db) { m_db = db; }
    QSqlDatabase database() const;
    LabelLines *lines() const { return m_lines; }

    // This user's saved lines in their order; pending edits are dropped.
    bool load(const QString &user, QString *error);
    // A new empty line at the end, XH = number of lines + 1; its row.
    int appendLine();

    // Goods whose code is `text` or whose pinyin initials contain it, by category and code.
    QList<QSqlRecord> findGoods(const QString &text, QString *error) const;
    // Fills line `row` from a goods row (BM, MC, XH, LSJ, SJ1, TXM) with its copy count.
    bool fillLine(int row, const QSqlRecord &goods, QString *error);

    // The extracts append lines and return how many (-1 on an error). `category` "%" is all.
    int extractStock(const QString &category, QString *error);
    int extractReceipt(const QString &number, QString *error);
    int extractGoods(const QString &category, QString *error);

    // Numbers the lines 1..n, marks them as this user's and replaces the user's saved list
    // with them in one transaction. On failure nothing is changed and `error` says why.
    bool save(const QString &user, QString *error);
    // Deletes every saved line of this user in one transaction, then empties the list.
    bool deleteAll(const QString &user, QString *error);

    // The lines as the template's "labels" data set, before copies: the list's columns and
    // the goods' unit DW.
    std::shared_ptr<report::MemoryDataSet> printRows() const;

private:
    int appendFrom(const QList<QSqlRecord> &rows, LabelSource source, const char *quantityField);

    const LabelListKind &m_kind;
    LabelLines *m_lines;
    QSqlDatabase m_db;
};

// "条形码" typed on a line: what became of the goods' own barcode.
enum class BarcodeWrite {
    Written,   // the goods now carries it
    Kept,      // empty text or no goods on the line: the goods is left as it is
    Duplicate, // another goods carries it: refused, `message` says which
    Failed,    // the database refused: `message` says why
};
// Writes `barcode` into the goods `code` at once, in its own transaction, after the duplicate
// check of the goods table. An empty text never blanks a goods' barcode.
BarcodeWrite writeGoodsBarcode(const QString &code, const QString &barcode, QString *message);
