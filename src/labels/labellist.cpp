/*
 * Holds a user's label list and moves it between the database, the grid model and the label
 * printer. LabelLines is the editable model, with fixed columns in table order; it shortens texts
 * to the widths of BM_TXM. LabelList fills it from the table named by its kind, from typed goods,
 * or from stock, a receipt or the goods list, using labelCopiesFor to set each line's count.
 * save() replaces the user's rows inside a transaction, and printRows() adds each goods' unit for
 * printing. writeGoodsBarcode stores a barcode on a goods after checking, under a lock, that no
 * other goods holds it.
 */
#include "labellist.h"

#include "database.h"
#include "dataset.h"
#include "errortext.h"
#include "goodsrules.h"
#include "money.h"
#include "schema.h"
#include "txguard.h"

#include <QHash>
#include <QSqlQuery>

#include <limits>

namespace {

// One list column: the table column name, the grid heading in UTF-8, and the field type.
struct ListColumn
{
    const char *name;
    const char *label;
    FieldType type;
};

// The list's columns in table order; ID and XH stay hidden in the grid.
constexpr ListColumn listColumns[] = {
    { "ID", "用户", FieldType::String },
    { "XH", "序号", FieldType::Integer },
    { "SPBM", "商品编码", FieldType::String },
    { "SPMC", "商品名称", FieldType::String },
    { "TXH", "型号", FieldType::String },
    { "SL", "数量", FieldType::Integer },
    { "LSJ", "零售价", FieldType::Float },
    { "SJ1", "售价一", FieldType::Float },
    { "TXM", "条型码", FieldType::String },
};

// For example, "ID,XH,SPBM,SPMC,TXH,SL,LSJ,SJ1,TXM". This order must match the nine placeholders
// in save() and the row layout built in appendFrom and load.
QString columnList()
{
    QStringList names;
    for (const ListColumn &c : listColumns)
        names << QLatin1String(c.name);
    return names.join(QLatin1Char(','));
}

// A whole number of labels that fits the list's integer column.
int wholeCount(const Decimal &d)
{
    // An invalid decimal counts as 0. Out-of-range values saturate, so 3 000 000 000 becomes
    // 2147483647.
    const qint64 n = d.isValid() ? d.toInt64() : 0;
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Null stays null, so an unknown price is not saved as 0. Other values are rounded to 2 places.
QVariant price(const QVariant &v)
{
    if (v.isNull())
        return {};
    return Money::round(Decimal::fromVariant(v), 2).toVariant();
}

QString databaseError(const QString &text, const QString &table)
{
    return ErrorText::database(text, table);
}

} // namespace

// ---- LabelLines ---------------------------------------------------------------------------------

LabelLines::LabelLines(QObject *parent)
    : ResultTable(parent)
{
    // Fields follow listColumns, so model column c is table column c and rows can be appended in
    // columnList order.
    QList<FieldDef> fields;
    for (const ListColumn &c : listColumns) {
        FieldDef f;
        f.name = QLatin1String(c.name);
        f.label = QString::fromUtf8(c.label);
        f.type = c.type;
        // Texts are held to the table's width in characters by fitted(), not cut in bytes here.
        f.size = 0;
        if (c.type == FieldType::Float)
            f.displayFormat = QStringLiteral("0.00");
        fields << f;
    }
    setFields(fields);
    setEditable(true);
}

// Fields with no BM_TXM text column, and null values, pass unchanged. Text is cut to the column's
// size in characters; a 25-character name in a 20-wide column keeps its first 20.
QVariant LabelLines::fitted(const QString &field, const QVariant &value)
{
    // Both lists share their widths; the code and the name hold a goods' whole code and name.
    const schema::Column *c = schema::tableColumn(QStringLiteral("BM_TXM"), field);
    if (!c || c->type != schema::ColType::Text || value.isNull())
        return value;
    return value.toString().left(c->size);
}

bool LabelLines::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role == Qt::EditRole && index.isValid()) {
        const QString field = fields().at(index.column()).name;
        // A typed goods code goes to the codeTyped hook instead of the cell, when the hook is set;
        // the hook decides what fills the row.
        if (field == QLatin1String("SPBM") && codeTyped) {
            codeTyped(index.row(), value.toString());
            return true;
        }
        // The barcode is shortened before the hook sees it, so the hook never gets more than the
        // column holds.
        if (field == QLatin1String("TXM") && barcodeTyped) {
            barcodeTyped(index.row(), fitted(field, value).toString());
            return true;
        }
        return ResultTable::setData(index, fitted(field, value), role);
    }
    return ResultTable::setData(index, value, role);
}

// ---- Copy counts --------------------------------------------------------------------------------

int labelCopiesFor(const LabelListKind &kind, LabelSource source, const QVariant &quantity)
{
    // One-copy kinds, and lines taken from the goods list, always give a single label.
    if (kind.copies == LabelListKind::Copies::One || source == LabelSource::GoodsData)
        return 1;
    // A null quantity counts as 0. Typed lines get at least one label; stock and receipt lines
    // keep the count as it is. For example, a stock of -2 gives -2 for Stock and 1 for Typed.
    const int n = quantity.isNull() ? 0 : wholeCount(Decimal::fromVariant(quantity));
    if (source == LabelSource::Typed)
        return std::max(n, 1);
    return n;
}

// ---- LabelList ----------------------------------------------------------------------------------

LabelList::LabelList(const LabelListKind &kind, QObject *modelParent)
    : m_kind(kind)
    , m_lines(new LabelLines(modelParent))
{
}

// The model is cleared before the failure test, so a failed load leaves an empty list. Rows come
// in XH order, one value per listColumns entry.
bool LabelList::load(const QString &user, QString *error)
{
    QString failure;
    const QList<QSqlRecord> rows = Db::preparedRecords(database(),
        QStringLiteral("select %1 from %2 where ID=? order by XH").arg(columnList(), m_kind.table),
        { user }, &failure);
    m_lines->clear();
    if (!failure.isEmpty()) {
        if (error)
            *error = databaseError(failure, m_kind.table);
        return false;
    }
    QList<QVariantList> values;
    values.reserve(rows.size());
    for (const QSqlRecord &r : rows) {
        QVariantList row;
        for (int c = 0; c < r.count(); ++c)
            row << r.value(c);
        values << row;
    }
    m_lines->appendRows(values);
    return true;
}

QSqlDatabase LabelList::database() const
{
    // A database set on the list is used in place of the main one.
    return m_db.isValid() ? m_db : Db::main();
}

int LabelList::appendLine()
{
    // The new line's number follows the current row count (3 rows give 4); all other fields start
    // null.
    const int xh = m_lines->rowCount() + 1;
    QVariantMap row;
    row.insert(QStringLiteral("XH"), xh);
    return m_lines->appendRecord(row);
}

QList<QSqlRecord> LabelList::findGoods(const QString &text, QString *error) const
{
    QString failure;
    const QList<QSqlRecord> rows = Db::preparedRecords(database(),
        QStringLiteral("select BM,MC,XH,LSJ,SJ1,TXM from BM_SP where (BM=? or JP like ?) "
                       "order by LB,BM"),
        QVariantList { text, QString(QStringLiteral("%") + text + QStringLiteral("%")) }, &failure);
    if (!failure.isEmpty() && error)
        *error = databaseError(failure, QStringLiteral("BM_SP"));
    return rows;
}

bool LabelList::fillLine(int row, const QSqlRecord &goods, QString *error)
{
    const QString code = goods.value(QStringLiteral("BM")).toString();
    QString failure;
    const QList<QSqlRecord> stock = Db::preparedRecords(database(),
        QStringLiteral("select sum(KCSL) from KC_KCDTB where SPBM=?"), { code }, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = databaseError(failure, QStringLiteral("KC_KCDTB"));
        return false;
    }
    // A goods with no stock rows gets a null quantity.
    const QVariant quantity = stock.isEmpty() ? QVariant() : stock.first().value(0);
    LabelLines *m = m_lines;
    m->setValue(row, QStringLiteral("SPBM"), LabelLines::fitted(QStringLiteral("SPBM"), code));
    m->setValue(row, QStringLiteral("SPMC"),
        LabelLines::fitted(QStringLiteral("SPMC"), goods.value(QStringLiteral("MC"))));
    m->setValue(row, QStringLiteral("TXH"),
        LabelLines::fitted(QStringLiteral("TXH"), goods.value(QStringLiteral("XH"))));
    m->setValue(row, QStringLiteral("LSJ"), price(goods.value(QStringLiteral("LSJ"))));
    m->setValue(row, QStringLiteral("SJ1"), price(goods.value(QStringLiteral("SJ1"))));
    m->setValue(row, QStringLiteral("TXM"),
        LabelLines::fitted(QStringLiteral("TXM"), goods.value(QStringLiteral("TXM"))));
    // The quantity is the summed stock, counted as a Typed line, so even an empty stock gives one
    // label.
    m->setValue(row, QStringLiteral("SL"), labelCopiesFor(m_kind, LabelSource::Typed, quantity));
    return true;
}

int LabelList::appendFrom(const QList<QSqlRecord> &rows, LabelSource source, const char *quantityField)
{
    QList<QVariantList> values;
    values.reserve(rows.size());
    // New lines continue the numbering; with 5 lines present, they get 6, 7, and so on.
    int xh = m_lines->rowCount();
    for (const QSqlRecord &r : rows) {
        const QVariant quantity = quantityField ? r.value(QLatin1String(quantityField)) : QVariant();
        // The order follows listColumns. ID stays null until save() writes the user.
        values << QVariantList {
            QVariant(),
            ++xh,
            LabelLines::fitted(QStringLiteral("SPBM"), r.value(QStringLiteral("BM"))),
            LabelLines::fitted(QStringLiteral("SPMC"), r.value(QStringLiteral("MC"))),
            LabelLines::fitted(QStringLiteral("TXH"), r.value(QStringLiteral("XH"))),
            labelCopiesFor(m_kind, source, quantity),
            price(r.value(QStringLiteral("LSJ"))),
            price(r.value(QStringLiteral("SJ1"))),
            LabelLines::fitted(QStringLiteral("TXM"), r.value(QStringLiteral("TXM"))),
        };
    }
    m_lines->appendRows(values);
    return int(values.size());
}

namespace {

QString categoryCondition(const QString &category, const QString &column, QVariantList *values)
{
    // An empty category or "%" means every category. Otherwise it is a prefix: "01" matches "01%".
    if (category.isEmpty() || category == QLatin1String("%"))
        return {};
    *values << QVariant(category + QStringLiteral("%"));
    return QStringLiteral(" where %1 like ?").arg(column);
}

} // namespace

int LabelList::extractStock(const QString &category, QString *error)
{
    QVariantList values;
    const QString where = categoryCondition(category, QStringLiteral("Y.LB"), &values);
    QString failure;
    // The inner join leaves out goods that have no stock rows at all.
    const QList<QSqlRecord> rows = Db::preparedRecords(database(),
        QStringLiteral("select Y.BM,Y.MC,K.SL as QTY,Y.XH,Y.LSJ,Y.SJ1,Y.TXM from BM_SP Y "
                       "inner join (select SPBM,sum(KCSL) as SL from KC_KCDTB group by SPBM) K "
                       "on Y.BM=K.SPBM%1 order by Y.LB,Y.BM")
            .arg(where),
        values, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = databaseError(failure, QStringLiteral("KC_KCDTB"));
        return -1;
    }
    // -1 reports a failure; otherwise the number of lines added, which may be 0.
    return appendFrom(rows, LabelSource::Stock, "QTY");
}

int LabelList::extractReceipt(const QString &number, QString *error)
{
    QString failure;
    // The barcodes come from the receipt's lines: what was delivered is what gets labelled.
    const QList<QSqlRecord> rows = Db::preparedRecords(database(),
        QStringLiteral("select r.SPBM as BM,r.SPMC as MC,r.SL as QTY,r.XH as XH,r.TXM as TXM,"
                       "b.LSJ as LSJ,b.SJ1 as SJ1 from RKD_MX r inner join BM_SP b "
                       "on r.SPBM=b.BM where r.ID=?"),
        { number.trimmed() }, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = databaseError(failure, QStringLiteral("RKD_MX"));
        return -1;
    }
    return appendFrom(rows, LabelSource::Receipt, "QTY");
}

int LabelList::extractGoods(const QString &category, QString *error)
{
    QVariantList values;
    const QString where = categoryCondition(category, QStringLiteral("LB"), &values);
    QString failure;
    const QList<QSqlRecord> rows = Db::preparedRecords(database(),
        QStringLiteral("select BM,MC,XH,LSJ,SJ1,TXM from BM_SP%1 order by LB,BM").arg(where),
        values, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = databaseError(failure, QStringLiteral("BM_SP"));
        return -1;
    }
    // Without a quantity field, every goods line gets one label.
    return appendFrom(rows, LabelSource::GoodsData, nullptr);
}

bool LabelList::save(const QString &user, QString *error)
{
    // The user's rows are deleted and the model's lines inserted, all in one transaction.
    // Inserting stops at the first failure, and the commit is attempted only when every insert
    // succeeded.
    QSqlDatabase db = database();
    const int n = m_lines->rowCount();
    QString failure;
    {
        TransactionGuard tx(db);
        if (!tx.isActive()) {
            failure = tx.lastError();
        } else if (Db::preparedExec(db,
                       QStringLiteral("delete from %1 where ID=?").arg(m_kind.table), { user },
                       &failure)) {
            const QString insert = QStringLiteral("insert into %1 (%2) values (?,?,?,?,?,?,?,?,?)")
                                       .arg(m_kind.table, columnList());
            bool ok = true;
            for (int r = 0; r < n && ok; ++r) {
                QVariantList values;
                for (int c = 0; c < m_lines->columnCount(); ++c) {
                    const QString field = m_lines->field(c).name;
                    if (field == QLatin1String("ID"))
                        values << user;
                    else if (field == QLatin1String("XH"))
                        values << r + 1;
                    else if (field == QLatin1String("SL"))
                        values << (m_lines->value(r, c).isNull()
                                ? QVariant()
                                : QVariant(wholeCount(Decimal::fromVariant(m_lines->value(r, c)))));
                    else if (field == QLatin1String("LSJ") || field == QLatin1String("SJ1"))
                        values << price(m_lines->value(r, c));
                    else
                        values << m_lines->value(r, c);
                }
                ok = Db::preparedExec(db, insert, values, &failure);
            }
            if (ok && !tx.commit())
                failure = tx.lastError();
        }
    }
    // The guard's scope has ended here, before the error is reported.
    if (!failure.isEmpty()) {
        if (error)
            *error = databaseError(failure, m_kind.table);
        return false;
    }
    // What was written is what the list shows.
    for (int r = 0; r < n; ++r) {
        m_lines->setValue(r, QStringLiteral("ID"), user);
        m_lines->setValue(r, QStringLiteral("XH"), r + 1);
    }
    return true;
}

bool LabelList::deleteAll(const QString &user, QString *error)
{
    QSqlDatabase db = database();
    QString failure;
    {
        TransactionGuard tx(db);
        if (!tx.isActive())
            failure = tx.lastError();
        else if (Db::preparedExec(db, QStringLiteral("delete from %1 where ID=?").arg(m_kind.table),
                     { user }, &failure)
            && !tx.commit())
            failure = tx.lastError();
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = databaseError(failure, m_kind.table);
        return false;
    }
    // The lines are cleared only after the delete has committed.
    m_lines->clear();
    return true;
}

// The print rows are the model's columns plus a DW unit column, filled from BM_SP by goods code. A
// failed or empty lookup leaves the unit null.
std::shared_ptr<report::MemoryDataSet> LabelList::printRows() const
{
    QStringList names;
    QStringList labels;
    for (int c = 0; c < m_lines->columnCount(); ++c) {
        names << m_lines->field(c).name;
        labels << m_lines->field(c).displayLabel();
    }
    names << QStringLiteral("DW");
    labels << QStringLiteral("单位");
    auto rows = std::make_shared<report::MemoryDataSet>(names, labels);
    rows->reserve(m_lines->rowCount());
    const int code = m_lines->fieldIndex(QStringLiteral("SPBM"));
    QHash<QString, QVariant> units;
    for (int r = 0; r < m_lines->rowCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < m_lines->columnCount(); ++c)
            row << m_lines->value(r, c);
        // Units are cached by lower-cased code, so each code is queried once; "Ab" and "ab" share
        // the first lookup's result.
        const QString key = m_lines->value(r, code).toString().toLower();
        auto it = units.constFind(key);
        if (it == units.constEnd()) {
            const QList<QSqlRecord> unit = Db::preparedRecords(database(),
                QStringLiteral("select DW from BM_SP where BM=?"), { m_lines->value(r, code) });
            it = units.insert(key, unit.isEmpty() ? QVariant() : unit.first().value(0));
        }
        row << it.value();
        rows->addRow(row);
    }
    return rows;
}

// ---- Barcode write-through ----------------------------------------------------------------------

BarcodeWrite writeGoodsBarcode(const QString &code, const QString &barcode, QString *message)
{
    const QString b = barcode.trimmed();
    // A blank barcode or code writes nothing and reports Kept.
    if (b.isEmpty() || code.trimmed().isEmpty())
        return BarcodeWrite::Kept;
    QSqlDatabase db = Db::main();
    QString failure;
    {
        TransactionGuard tx(db);
        if (!tx.isActive()) {
            failure = tx.lastError();
        } else {
            // Checked inside the write's transaction, right before the update, with the barcode
            // held: another till giving it to another goods meanwhile waits, then sees it.
            GoodsRules::GoodsRef owner;
            // The barcode's key is locked before the lookup, so a concurrent write of the same
            // barcode waits for this transaction. A failed lock leaves failure set, and the lookup
            // is skipped.
            if (Db::dialect().lockKey(db, QStringLiteral("BM_SP.TXM ") + b, &failure))
                owner = GoodsRules::goodsWithBarcode(b, code, &failure, db);
            // A valid owner returned by the lookup means Duplicate, with its text; the return
            // leaves the guard's scope without a commit.
            if (failure.isEmpty() && owner.isValid()) {
                if (message)
                    *message = GoodsRules::duplicateBarcodeText(b, owner);
                return BarcodeWrite::Duplicate;
            }
            // The update and the commit run only while no step has failed; each failure ends in
            // Failed with the database text.
            if (failure.isEmpty()
                && Db::preparedExec(db, QStringLiteral("update BM_SP set TXM=? where BM=?"),
                    { b, code }, &failure)
                && !tx.commit())
                failure = tx.lastError();
        }
    }
    if (!failure.isEmpty()) {
        if (message)
            *message = ErrorText::database(failure, QStringLiteral("BM_SP"), code);
        return BarcodeWrite::Failed;
    }
    return BarcodeWrite::Written;
}
