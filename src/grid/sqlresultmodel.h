#pragma once

#include "datasetmodel.h"
#include "rowdigest.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class ListRead;

// A read-only model over one query's result (the reports' and lists' result sets). Rows are
// read from the one open query in chunks as the view scrolls (canFetchMore/fetchMore), never
// with a query per row, so a year's lines open at once. Counts and sums of the whole result
// come from one aggregate query over the same statement without its `order by`
// (totalRowCount(), columnSum()), and exports walk the result without keeping it
// (forEachRow()). rowCount() is the rows read so far.
//
// Statements of the main connection run on the list reader's threads and connections
// (listreader.h), so a long one never holds the window up and can be cancelled; the model's
// calls wait for them as QueryWait says (querywait.h), the next rows of a scroll step too. The
// count and the sums go to the reader's thread of figures: rows never wait behind them. Nothing
// a view's paint calls runs a statement: data(), rowCount(), knownRowCount() and
// knownColumnSum() give what is at hand, and requestAggregates() reads the count and the sums
// without waiting, aggregatesRead() telling when they are in. A statement that fails leaves the
// rows the model had; figures whose statement failed or was cancelled are not known, never the
// rows read so far passed off as the whole result (figuresUnavailable()). A model that goes
// stops every statement it started.
//
// Where the statement runs again under a list half read (on the server its transaction went
// while the list rested, its connection was made again; the rest of the rows for an export),
// the rows shown are read again and compared first: the same rows carry on, never shifted by
// rows added or removed before them meanwhile. Where they changed, the list is read again from
// its first row (the rows replaced, the count and sums read again) and says so
// (listReadAgain()).
//
// A long result is sorted and filtered by the database (setOrder(), setRowFilter()): the
// statement runs again wrapped in `select * from (...) t where ... order by ...`, the typed
// text bound as a LIKE pattern, and the rows are read lazily again.
//
// Field settings (label, display format, visibility, type) made by name stay across queries,
// as the fields of a report window are fixed. Declared source tables give dates and widths
// their types where the driver reports text (SQLite).
class SqlResultModel : public DataSetModel
{
    Q_OBJECT
public:
    explicit SqlResultModel(QObject *parent = nullptr);
    ~SqlResultModel() override;

    // Settings applied to the field of that name at every query.
    void declareField(const FieldDef &field);
    // Tables whose schema types the result's columns take (first table that has the column).
    void setSourceTables(const QStringList &tables) { m_sourceTables = tables; }
    // true: the whole result is read at once (the default reads it as the view scrolls,
    // `chunkSize` rows at a time).
    void setLoadAll(bool all) { m_loadAll = all; }
    void setChunkSize(int rows) { m_chunk = qMax(1, rows); }

    // Runs the statement with the values bound; false with lastError() on failure, and the
    // model then keeps the result it had.
    bool setQuery(const QString &sql, const QVariantList &values = {});
    bool setQuery(QSqlDatabase db, const QString &sql, const QVariantList &values);
    void clear();
    QString lastError() const { return m_error; }
    // Reads the rest of the result now; false (lastError()) when that was cancelled or failed:
    // the rows read stay, and the rest is read another time, from the first row not held (a
    // cancelled read also as the view scrolls on).
    bool fetchAll();
    // Every row of the result has been read into the model.
    bool isFullyRead() const { return !m_open && !m_cutShort; }

    // Rows of the whole result, also those not read yet; -1 when it cannot be counted.
    qint64 totalRowCount() const;
    // Exact sum of a numeric column over the whole result as decimal text ("0" for none; empty
    // when it cannot be added up). One aggregate query gives the sums of every numeric column
    // at once; the answer is kept until the next query.
    QString columnSum(int column) const;
    // Calls `row` with each row of the whole result in order (values as value() gives them),
    // reading rows not yet read from a second run of the statement without keeping them.
    // Stops when `row` returns false; false with lastError() when the statement fails.
    bool forEachRow(const std::function<bool(const QList<QVariant> &)> &row) const;

    // Fields the aggregate sums (the grid's footer sums); until this is called, every numeric
    // field. Other columns are summed when asked.
    void setSumFields(const QStringList &names);
    // The count and the sums of the fields to sum have been read for this result, or they
    // cannot be (figuresUnavailable()).
    bool aggregatesReady() const
    {
        return m_aggregatesRead || isFullyRead() || figuresUnavailable();
    }
    // Starts reading the count and the sums when they are not at hand, without waiting;
    // aggregatesRead() follows once they are in or cannot be.
    void requestAggregates();
    // The count and a column's sum as far as they are known without a statement (nullopt when
    // not yet; -1 and an empty text when they cannot be known).
    std::optional<qint64> knownRowCount() const;
    std::optional<QString> knownColumnSum(int column) const;
    // The count and the sums of this result cannot be given: their statement failed or was
    // cancelled, figuresError() says why. Not asked again until the next result.
    bool figuresUnavailable() const { return m_aggregatesCancelled || m_aggregatesFailed; }
    QString figuresError() const { return m_figuresError; }
    // Goes up whenever the model takes a new result (or is cleared).
    quint64 resultNumber() const { return m_resultNumber; }

    // Sorting by the database: the result in the order of `field` (empty: the statement's own
    // order). Kept for the following queries while they have the field. False with
    // lastError() when the statement fails; the previous order then stays.
    bool setOrder(const QString &field, Qt::SortOrder order = Qt::AscendingOrder);
    QString orderField() const { return m_orderField; }
    Qt::SortOrder orderDirection() const { return m_order; }
    // Filtering by the database: rows where one of `fields` contains the typed text, with "%"
    // and "*" matching any run of characters and every other character (quotes, "_", "\")
    // itself, case ignored. Empty text (or only wildcards) keeps every row.
    bool setRowFilter(const QStringList &fields, const QString &text);
    QString rowFilterText() const { return m_filterText; }
    // The database orders or filters the rows (setOrder() / setRowFilter() in effect).
    bool hasDatabaseView() const { return !m_orderField.isEmpty() || !m_likePattern.isEmpty(); }
    bool filtersInDatabase() const { return !m_likePattern.isEmpty(); }

    // The statement without its last top-level `order by` (and trailing ";"); `stripped` says
    // whether one was taken off. A statement ending in `limit`/`offset` after its order keeps it.
    static QString withoutOrderBy(const QString &sql, bool *stripped = nullptr);
    // Typed filter text as a LIKE pattern with "\" as escape; empty when it keeps every row.
    static QString likePattern(const QString &typed);

    using DataSetModel::value;
    QVariant value(int row, int column) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

Q_SIGNALS:
    // The count and the sums asked for with requestAggregates() are in, or it is known that
    // they cannot be (figuresUnavailable()).
    void aggregatesRead();
    // Their statement, asked for with requestAggregates(), failed (not cancelled).
    void figuresFailed();
    // The rows shown had changed when the statement ran again: the list shows the result
    // read again from its first row, and its count and sums are read again.
    void listReadAgain();

private:
    // A result run but not taken yet.
    struct Opened
    {
        QSqlRecord record;
        QList<QList<QVariant>> rows;
        bool atEnd = false;
        quint64 result = 0; // the list reader's open result
        QByteArray digest; // of its rows read
        QSqlQuery query; // or the statement on the connection itself
        bool onReader = false;
    };
    bool openResult(QSqlDatabase db, const QString &sql, const QVariantList &values, Opened *out);
    void takeResult(QSqlDatabase db, const QString &sql, const QVariantList &values, Opened next);
    QList<QList<QVariant>> readRows(int max);
    void readAggregates() const;
    void takeRequestedFigures(const std::shared_ptr<ListRead> &read);
    bool runAggregate(const QList<int> &columns) const;
    // An aggregate's answer: its figures taken, or the figures known unavailable (the count
    // and sums then come row by row where the statement only failed to add up).
    bool takeAddedUp(const ListRead &read, const QList<int> &columns, bool withCount) const;
    bool addUpRowByRow() const;
    // The aggregate's statement: the count (unless read) and the sums of `columns`.
    QString aggregateStatement(const QList<int> &columns, bool withCount, QVariantList *values) const;
    void takeAggregate(const QList<int> &columns, bool withCount, const QList<QVariant> &row) const;
    QList<int> columnsToSum() const;
    // The statement as run: the query with the database's order and filter around it.
    // `ordered` false leaves every order out (aggregates).
    QString statement(bool ordered, QVariantList *values) const;
    bool rerun();
    bool runQuery(QSqlDatabase db, const QString &sql, const QVariantList &values);
    void forgetAggregates();
    // The result's fields are the ones shown now (names, types and widths).
    bool hasColumns(const QList<FieldDef> &fields) const;
    bool runAgainAfterTheShownRows();
    void takeRowsReadAgain(QList<QList<QVariant>> rows);
    void appendRead(QList<QList<QVariant>> rows);
    QList<FieldDef> fieldsFor(const QSqlRecord &record) const;

    void closeResult();
    QList<QList<QVariant>> normalizedRows(QList<QList<QVariant>> rows) const;

    // The open result: on the list reader (m_result; 0 while open when a read that stopped let
    // it go) or the statement on the connection.
    QSqlQuery m_query;
    bool m_onReader = false;
    quint64 m_result = 0;
    // The rows held, as a RowDigest value: the list reader's, or of the statement's own rows
    // (before they are normalized).
    QByteArray m_digest;
    RowDigest m_queryDigest;
    bool m_open = false;
    // A statement of the model is on its way: views get no more rows until it is back.
    mutable bool m_busy = false;
    quint64 m_resultNumber = 0;
    bool m_resetting = false;
    bool m_loadAll = false;
    int m_chunk = 256;
    QList<QList<QVariant>> m_rows;
    QHash<QString, FieldDef> m_declared; // key: lower-case name
    QStringList m_sourceTables;
    mutable QString m_error;
    QSqlDatabase m_db;
    QString m_sql; // the statement as run (with the order and filter)
    QVariantList m_values;
    QString m_baseSql; // the caller's statement
    QVariantList m_baseValues;
    QString m_orderField;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    QStringList m_filterFields;
    QString m_filterText;
    QString m_likePattern;
    QStringList m_sumFields;
    bool m_sumFieldsSet = false;
    // Whole-result aggregates, read once per query.
    mutable bool m_aggregatesRead = false;
    // Their statement was cancelled or failed: not read again for this result.
    mutable bool m_aggregatesCancelled = false;
    mutable bool m_aggregatesFailed = false;
    mutable QString m_figuresError;
    // Reading the rows failed before their end: those held are not the whole result, and the
    // view gets no more as it scrolls (a database that keeps failing is not asked again and
    // again) until every row is asked for (fetchAll()).
    bool m_cutShort = false;
    mutable qint64 m_total = -1;
    mutable QHash<int, QString> m_sums;
    // The aggregate on its way on the list reader.
    mutable std::shared_ptr<ListRead> m_aggregateRead;
    mutable QList<int> m_aggregateColumns;
    mutable bool m_aggregateCounts = false;
};
