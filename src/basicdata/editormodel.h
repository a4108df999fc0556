#pragma once

#include "datasetmodel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

class EditorModel;

// What an editor edits: one master-data table. Every name here comes from a fixed list in
// the editor's own code, never from input, so it may be spliced into SQL.
struct EditorTable
{
    enum class SaveMode {
        PerRow, // a row is written when it is posted (leaving it, leaving the grid, saving)
        Batch, // inserted, changed and deleted rows wait in the window for the Save button
    };
    enum class FlagPolicy {
        Never, // nothing sets the unsaved flag: no close question
        OnEdits, // inserting, editing and deleting set it: the close question asks
    };

    QString table; // "BM_GHS"
    QStringList keyColumns { QStringLiteral("BM") }; // where-clause of updates and deletes
    QString codeColumn = QStringLiteral("BM"); // the code the hooks and look-ups speak of
    // A key filled by the database (BM_TX's ID): never written, read back after an insert.
    bool generatedKey = false;
    SaveMode saveMode = SaveMode::Batch;
    FlagPolicy flagPolicy = FlagPolicy::OnEdits;
    // Columns a save never writes (accounts the bills post, rights, passwords). They are
    // read-only in the list; a new row leaves them to the table's defaults.
    QStringList protectedColumns;
    // A row whose code is empty and that the user never edited is dropped by the save (an
    // insert that was never filled in); with edits it is refused with a message.
    bool codeRequired = true;
    // Columns whose typed number may not be negative (prices, discount rates): upper-case field
    // -> the title the refusal names. A refused value is told and the cell keeps its own.
    QHash<QString, QString> notNegative;
};

// The hooks through which an editor adds its own rules. All are optional.
struct EditorHooks
{
    // Before a new row is appended; false vetoes (the hook says why) and nothing is added.
    std::function<bool(EditorModel &)> beforeInsert;
    // Fills a just appended row (defaults, generated code through setValue).
    std::function<void(EditorModel &, int row)> initRow;
    // Before a row is deleted; false vetoes (the hook says why).
    std::function<bool(EditorModel &, int row)> beforeDelete;
    // Inside the transaction that deletes a stored row from the table, before its delete:
    // a non-empty reason refuses it (in a batch editor the whole save) and is shown alone. A
    // batch editor deletes at its save, when other PCs may have posted to the row meanwhile.
    std::function<QString(QSqlDatabase db, const QVariantList &key)> refuseDelete;
    // A code typed into the code column: false refuses it and the cell keeps its old code
    // (CodeExists shows its own message). Empty typed text is always ignored.
    std::function<bool(EditorModel &, int row, const QString &code)> acceptTypedCode;
    // After the code column was assigned, typed or generated (resets like ZK := 1).
    std::function<void(EditorModel &, int row)> afterCodeAssigned;
    // After the user edited a cell (not after setValue from code): e.g. a barcode look-up.
    std::function<void(EditorModel &, int row, const QString &field)> afterUserEdit;
};

// Result of a save or a post.
struct EditorSaveResult
{
    bool ok = true;
    bool duplicateCode = false; // the failure is a code that exists twice
    bool ownReason = false; // `error` is our own reason for the user, shown alone
    QString error; // the cause in words (ErrorText) or our own reason
};

// The rows of one editor held in memory: loaded by a query with bound values, edited through
// the grid or from code, and written back in one transaction. A save writes only the columns
// that were changed (never a protected one), so values that bills posted meanwhile are never
// overwritten with what the list read earlier. No widgets here: tests drive it directly.
//
//   EditorTable t;
//   t.table = "BM_GHS";
//   t.protectedColumns = {"LJJE", "ZHQK"};
//   EditorModel rows(t);
//   rows.load("select * from bm_ghs order by bm asc");
//   int r = rows.appendRow();               // runs beforeInsert/initRow
//   rows.setValue(r, "BM", "007");          // runs afterCodeAssigned
//   EditorSaveResult s = rows.save();       // one transaction (batch) or the dirty rows
class EditorModel : public DataSetModel
{
    Q_OBJECT
public:
    explicit EditorModel(const EditorTable &table, QObject *parent = nullptr);

    const EditorTable &table() const { return m_table; }
    EditorHooks &hooks() { return m_hooks; }
    void setHooks(const EditorHooks &hooks) { m_hooks = hooks; }
    void setDatabase(QSqlDatabase db) { m_db = db; }
    QSqlDatabase database() const;

    // Runs the editor's query (values bound) and replaces every row; pending changes are
    // dropped (the window asks first). false with lastError().
    bool load(const QString &sql, const QVariantList &values = {});
    // Runs the last query again.
    bool reload();
    QString lastSql() const { return m_sql; }
    QVariantList lastValues() const { return m_values; }
    QString lastError() const { return m_error; }

    using DataSetModel::value;
    QVariant value(int row, int column) const override;
    // Sets a value from code (hooks, double-clicks, pinyin): marks the row changed and, for
    // the code column, runs afterCodeAssigned. No typed-code check. On a protected column it
    // only refreshes what is shown (a value posted elsewhere): nothing to save.
    bool setValue(int row, const QString &field, const QVariant &value);
    bool setValue(int row, int column, const QVariant &value);

    // Appends an empty row at the end (never at the cursor) through the hooks; the new row,
    // or -1 when vetoed.
    int appendRow();
    // Deletes a row through the veto hook. Per row: written at once; batch: kept for save.
    // false when vetoed or when the immediate delete failed (lastError()).
    bool deleteRow(int row);

    // Row of a code (case-insensitive, as the tables compare codes); -1 when absent.
    int findCode(const QString &code) const;
    // Row whose key values equal `key` (in keyColumns order); -1 when absent.
    int findKey(const QVariantList &key) const;
    QVariantList keyOf(int row) const;
    QString codeOf(int row) const;

    // Pending work.
    bool hasPendingChanges() const;
    bool isRowDirty(int row) const;
    bool isRowNew(int row) const;
    int deletedCount() const { return int(m_deleted.size()); }

    // Writes every pending change in one transaction: deletes, then changes, then inserts.
    // On failure everything is rolled back and the rows stay as they were (still pending).
    EditorSaveResult save();
    // Writes one row (per-row mode's post); a clean row needs nothing.
    EditorSaveResult postRow(int row);
    // Forgets every pending change by reading the rows again.
    void discardChanges();
    // JP := the initials of MC for each of `rows`, written to the table in one transaction (one
    // prepared update per row), then the rows are read again. Save pending changes first.
    // `progress` hears each row's number from 1. False with `error` and nothing written.
    bool writePinyin(const QList<int> &rows, const std::function<void(int)> &progress,
        QString *error = nullptr);

    // The unsaved flag of the window's policy: set by inserts, edits and deletes when the
    // policy says so; cleared by the window when shown and after each successful save.
    bool isUnsaved() const { return m_unsaved; }
    void setUnsaved(bool unsaved);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    void unsavedChanged(bool unsaved);
    // After load, reload and a successful save (counters, footers).
    void rowsReloaded();
    void saved();

private:
    struct Row
    {
        QVariantList values;
        QVariantList original; // as read (empty for a new row)
        QSet<int> changed; // columns changed since read
        bool isNew = false;
        bool userEdited = false;
    };

    bool isProtected(int column) const;
    bool writeRow(QSqlDatabase db, Row &row, QString *error, bool *duplicate);
    // `refused` is set when the refuseDelete hook said no (`error` then holds its reason).
    bool writeDelete(
        QSqlDatabase db, const QVariantList &originalKey, QString *error, bool *refused = nullptr);
    bool codeExistsElsewhere(QSqlDatabase db, const Row &row) const;
    QString duplicateInList() const;
    bool lacksCode(const Row &row) const;
    static QString missingCodeText();
    EditorSaveResult refused(const QString &reason, bool duplicate = false);
    // Deletes, then changed rows, then new rows, in one transaction; marks them clean.
    EditorSaveResult writeInTransaction(QList<Row> &rows, const QList<QVariantList> &deletes);
    QVariant bindValue(int column, const QVariant &value) const;
    QVariantList originalKey(const Row &row) const;
    void markChanged(int row, int column);
    void afterAssign(int row, int column);
    void setFieldsFromRecord(const class QSqlRecord &record);

    EditorTable m_table;
    EditorHooks m_hooks;
    QSqlDatabase m_db;
    QList<Row> m_rows;
    QList<QVariantList> m_deleted; // original keys of deleted rows (batch)
    QList<int> m_keyColumns;
    int m_codeColumn = -1;
    QString m_sql;
    QVariantList m_values;
    QString m_error;
    bool m_unsaved = false;
    bool m_inHook = false;
};

// Texts of the editors' save failures.
namespace EditorMessages {
// A duplicate code refused by the save.
QString duplicateCode();
// The failure text a save shows: the duplicate message for a taken code; otherwise the cause
// in words, under the given base message when there is one.
QString saveFailure(const EditorSaveResult &result, const QString &baseMessage);
} // namespace EditorMessages
