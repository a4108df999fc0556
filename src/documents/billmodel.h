#pragma once

#include "billdescriptor.h"
#include "datasetmodel.h"
#include "money.h"
#include "nametable.h"
#include "posting.h"

#include <QObject>
#include <QRect>
#include <QSqlRecord>
#include <QVariant>

#include <functional>
#include <optional>

namespace schema {
struct Table;
}

class BillModel;

// The lines of the bill being edited, in memory until the save sends them. Values are the
// stored ones (numbers as exact doubles from Decimal, dates as QDate); every assignment, by
// the grid or by the program, goes through BillModel::setLineValue and fires the bill's hook.
class BillLinesModel : public DataSetModel
{
    Q_OBJECT
public:
    explicit BillLinesModel(BillModel *bill);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant value(int row, int column) const override;
    using DataSetModel::value;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

private:
    friend class BillModel;
    void setFields(const QList<FieldDef> &fields);
    BillModel *m_bill;
    QList<QVariantList> m_rows;
    bool m_locked = false;
};

// A goods bill without its window: the header, the line buffer, new/load/save/delete, the
// quick entry rules, the totals and the audit through the posting engine. Tests drive it
// directly; the bill window shows it.
class BillModel : public QObject
{
    Q_OBJECT
public:
    explicit BillModel(const BillDescriptor &descriptor, QObject *parent = nullptr);

    const BillDescriptor &descriptor() const { return m_d; }
    BillLinesModel *lines() { return m_lines; }

    // ---- Header -----------------------------------------------------------------------------
    QString id() const { return m_id; }
    QVariant header(const QString &field) const;
    Decimal headerDecimal(const QString &field) const;
    // Sets a header column; marks the bill changed and emits headerChanged.
    void setHeader(const QString &field, const QVariant &value);
    bool isAudited() const { return Posting::isAuditedState(header(QStringLiteral("SH"))); }
    // False for a bill without an audit state (income and expense bills).
    bool hasState() const;
    bool isNewBill() const { return m_newBill; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // ---- Loading ----------------------------------------------------------------------------
    enum class LoadResult { NewBill, Loaded, LostLines, Failed };
    // Loads the bill `number`: its header and lines; a number without a header starts a new
    // bill under it (today, state "F"); a header without lines is shown as it is.
    LoadResult load(const QString &number);
    // Starts a new bill under the proposed `number` without reading what is stored under it:
    // a bill another PC saved under that number is that PC's. The bill stays new until its own
    // insert succeeds.
    void startNew(const QString &number);
    // Reads SH again (after an audit, or another PC's).
    void refreshAuditState();

    // ---- Lines ------------------------------------------------------------------------------
    int lineCount() const { return m_lines->rowCount(); }
    int appendLine();
    void removeLine(int row);
    QVariant line(int row, const QString &field) const;
    Decimal lineDecimal(int row, const QString &field) const;
    // The sum of a line column over every line (empty values count 0).
    Decimal lineSum(const QString &field) const;
    // Assigns a line column and fires the bill's change hook (in assignment order).
    void setLineValue(int row, const QString &field, const QVariant &value);
    void setLineDecimal(int row, const QString &field, const Decimal &value)
    {
        setLineValue(row, field, value.toVariant());
    }
    // A line was posted (left, or filled by the program): totals and the open amount follow.
    void postLine();

    // Goods matching a typed text (FillSP's query).
    QList<QSqlRecord> findGoods(const QString &text, QString *error) const;
    // Fills `row` from a goods row: ID, DJXH, SPBM..SCCJ, SL (1 or `quantity`) and the prices.
    void fillLine(int row, const QSqlRecord &goods, const QString &quantity = {});
    // "+n" / "-n" typed into the entry box while `row` has goods: adds to its SL. False when
    // the text is no such entry (it is then a goods lookup).
    bool applyQuantityEntry(int row, const QString &text);

    // The line counter (DJXH): per bill for the sales bill, for the whole run otherwise.
    int nextLineNumber();
    // New bill of a kind that numbers its lines per bill.
    void resetLineCounter();

    // ---- Totals -----------------------------------------------------------------------------
    void recomputeTotals();

    // ---- Saving -----------------------------------------------------------------------------
    // Drops empty lines and writes header and lines in one transaction (the number counter too
    // for a new bill). An audited bill writes only its free header fields. False with `error`.
    // A new bill whose number another PC has taken is inserted under the next free one (id()
    // tells which). An unaudited bill that another PC saved since it was loaded is not written;
    // savedElsewhere() then tells so.
    // Nothing is written without a number: no bill was started or loaded (noBillMessage()).
    bool save(QString *error);
    static QString noBillMessage();
    bool savedElsewhere() const { return m_savedElsewhere; }
    // A new bill whose number another PC has used meanwhile moves to `number`, lines and all.
    void renumber(const QString &number);
    // Deletes an unaudited bill; false with the message when audited or on failure.
    bool remove(QString *error);

    // ---- Posting ----------------------------------------------------------------------------
    Posting::Result post(Posting::Action action);

    // A goods code typed into a line's SPBM cell: looked up (FillSP) instead of being stored.
    std::function<void(int row, const QString &text)> goodsCodeTyped;

    // Ctrl+Up/Down: the number with its last five characters stepped; nothing when they are
    // no number or the step would go below 00000.
    static std::optional<QString> steppedNumber(const QString &number, int step);

Q_SIGNALS:
    void headerChanged(const QString &field);
    void loaded();
    void totalsChanged();
    void auditStateChanged(bool audited);

private:
    friend class BillLinesModel;
    void startNewHeader(const QString &number);
    bool writeHeader(QSqlDatabase db, bool auditedOnly, QString *error);
    // 1 inserted, 0 the number is taken, -1 on a database error.
    int insertHeader(QSqlDatabase db, QStringList columns, QVariantList values, QString *error);
    bool insertNewHeader(
        QSqlDatabase db, const QStringList &columns, const QVariantList &values, QString *error);
    void clearLines();
    bool writeLines(QSqlDatabase db, QString *error);

    BillDescriptor m_d;
    BillLinesModel *m_lines;
    QString m_id;
    QSqlRecord m_header; // every column of the header table
    bool m_newBill = false;
    bool m_modified = false;
    bool m_storedAudited = false;
    bool m_savedElsewhere = false;
    qint64 m_savedCount = 0; // the save count the bill has once the open save commits
    int m_hookDepth = 0;
    // A buffer column by the name the code asks with: its place in the buffer and its table
    // column. A scanned line makes some thirty assignments and a hundred reads, each looking
    // its column up.
    struct BufferColumn
    {
        int column = -1;
        const schema::Column *stored = nullptr;
    };
    BufferColumn lineColumnOf(const QString &field) const;
    int lineColumn(const QString &field) const { return lineColumnOf(field).column; }
    mutable NameTable<BufferColumn> m_lineColumns;
    // The same for the header record, looked up on every total shown.
    BufferColumn headerColumnOf(const QString &field) const;
    mutable NameTable<BufferColumn> m_headerColumns;
    const schema::Table *m_headerSchema = nullptr;
    const schema::Table *m_linesSchema = nullptr;
    // Cells assigned while an assignment's hooks run, or while a line is filled, are told to
    // the views once, as one range, when the outermost assignment ends.
    void beginLineChanges() { ++m_changeDepth; }
    void noteLineChange(int row, int column);
    void endLineChanges();
    int m_changeDepth = 0;
    QRect m_changed; // x: columns, y: rows
};
