/*
 * Keeps one goods bill in memory and moves it to and from the database: a header record holding
 * every header-table column, and a line buffer that the grid edits through BillLinesModel. Every
 * line assignment goes through setLineValue, which stores the buffer form of the value, runs the
 * descriptor's lineChanged hook and reports the changed cells to views as one range once the
 * outermost assignment ends. recomputeTotals then copies the SL and JE sums into the header as ZSL
 * and ZJE. save writes the header and then the lines in one transaction, using the save count to
 * detect another PC's save. Audit state comes from SH, and an audited bill locks the grid and
 * limits which header columns a save writes.
 */
#include "billmodel.h"

#include "billno.h"
#include "clock.h"
#include "database.h"
#include "errortext.h"
#include "inifile.h"
#include "numbersign.h"
#include "prompt.h"
#include "schema.h"
#include "session.h"
#include "settings_rules.h"
#include "textroutines.h"
#include "txguard.h"

#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

namespace {

const schema::Column *findColumn(const schema::Table *t, const QString &name)
{
    return schema::tableColumn(t, name);
}

// A value as the buffer keeps it: exact numbers, QDate for dates, text as text.
QVariant bufferValue(const schema::Column *c, const QVariant &v)
{
    // Without a column, a valid value passes through unchanged. With a column, a null or invalid
    // value becomes an invalid QVariant, so an empty cell reads as empty rather than as zero or a
    // default date.
    if (!c || v.isNull() || !v.isValid())
        return v.isValid() ? (c ? QVariant() : v) : QVariant();
    switch (c->type) {
    case schema::ColType::Money: {
        // A blank typed text counts as no amount, not as a failed parse. Any other text that
        // Decimal cannot read also ends up empty.
        if (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        const Decimal d = Decimal::fromVariant(v, &ok);
        return ok ? d.toVariant() : QVariant();
    }
    case schema::ColType::Int:
        // Blank text is kept as empty; anything else goes through toLongLong, so non-numeric text
        // becomes 0.
        return v.toString().trimmed().isEmpty() ? QVariant() : QVariant(v.toLongLong());
    case schema::ColType::Date: {
        const QDate d = Posting::storedDate(v);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    default:
        return v;
    }
}

// A value as it is written: money rounded to its column's decimals, dates as the database
// keeps them, texts cut to the column's width.
QVariant storedValue(const schema::Column *c, const QVariant &v)
{
    if (!c)
        return v;
    switch (c->type) {
    case schema::ColType::Money:
        // A missing amount is written as 0 when the column is NOT NULL, and as a typed null
        // otherwise, so the bind still carries a type.
        if (v.isNull() || !v.isValid())
            return c->notNull ? QVariant(0) : QVariant(QMetaType(QMetaType::Double));
        // Rounded to the column's size, which the constructor also uses as the grid scale. For
        // example, 12.345 in a 2-decimal column is written as Money::round's result at 2 places.
        return Money::round(Decimal::fromVariant(v), c->size).toVariant();
    case schema::ColType::Date:
        return Db::dialect().dateValue(Posting::storedDate(v));
    case schema::ColType::Int:
        return v.isNull() ? QVariant(QMetaType(QMetaType::Int)) : v;
    case schema::ColType::Text:
        if (v.isNull() || !v.isValid())
            return QVariant(QMetaType(QMetaType::QString));
        // Text longer than the column is cut. For example, a 12-character name in a 10-wide column
        // keeps its first 10 characters.
        return v.toString().left(c->size);
    default:
        return v;
    }
}

// Maps the schema's column kinds onto the grid's field types. Both Int and AutoId show as Integer,
// and any kind not listed falls back to String.
FieldType fieldTypeOf(schema::ColType t)
{
    switch (t) {
    case schema::ColType::Money:
        return FieldType::Float;
    case schema::ColType::Int:
    case schema::ColType::AutoId:
        return FieldType::Integer;
    case schema::ColType::Date:
        return FieldType::Date;
    case schema::ColType::DateTime:
        return FieldType::DateTime;
    case schema::ColType::Memo:
        return FieldType::Memo;
    default:
        return FieldType::String;
    }
}

// One counter per bill kind, held in a function-local static. Every BillModel of the same kind in
// the process shares it, so line numbers keep rising across bills until resetLineCounter sets that
// kind back to 0.
QHash<QString, int> &runLineCounters()
{
    static QHash<QString, int> counters;
    return counters;
}

// An editable (unaudited) bill has SH 'F' or no SH at all. The condition is used both to guard
// updates and to guard deletes.
const QString editableWhere = QStringLiteral("(SH = 'F' or SH is null)");

const QString savedElsewhereMessage
    = QStringLiteral("该单据在您打开后已被其他电脑修改并保存，您这次的修改没有保存。");

} // namespace

// ---- BillLinesModel -------------------------------------------------------------------------

BillLinesModel::BillLinesModel(BillModel *bill)
    : DataSetModel(bill)
    , m_bill(bill)
{
    m_editable = true;
}

void BillLinesModel::setFields(const QList<FieldDef> &fields)
{
    beginResetModel();
    setFieldsInternal(fields);
    endResetModel();
}

int BillLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BillLinesModel::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size())
        return {};
    return m_rows.at(row).at(column);
}

bool BillLinesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Edits are refused outright while the bill is locked, even though flags() already hides
    // editability, because setData can be called directly.
    if (role != Qt::EditRole || !index.isValid() || m_locked)
        return false;
    const FieldDef &f = field(index.column());
    // When the window has installed the lookup hook, a typed goods code is handed to it and never
    // stored in the cell. The lookup then fills the line itself.
    if (m_bill->goodsCodeTyped && f.name.compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0) {
        m_bill->goodsCodeTyped(index.row(), value.toString());
        return true;
    }
    QVariant v = value;
    // A number typed as text is parsed to the field's type and scale. On failure the reason is
    // shown and the cell keeps its old value.
    if (DataSetInfo::isNumeric(f.type) && v.metaType().id() == QMetaType::QString) {
        QString why;
        const auto number = DataSetInfo::typedNumber(v.toString(), f.type, f.scale, &why);
        if (!number) {
            ShowMsg(why, QStringLiteral("提示"), Prompt::Icon::Warning);
            return false;
        }
        v = *number;
    }
    // The descriptor's sign rules check the new value against this line's quantity SL, and a
    // breach refuses the edit with a warning.
    const QString breach = m_bill->descriptor().posting.lineSigns.breach(
        f.name, v, m_bill->lineDecimal(index.row(), QStringLiteral("SL")));
    if (!breach.isEmpty()) {
        ShowMsg(Money::retypeRefusal(breach), QStringLiteral("提示"), Prompt::Icon::Warning);
        return false;
    }
    m_bill->setLineValue(index.row(), f.name, v);
    m_bill->setModified(true);
    // The totals follow each committed edit, not only the move to another line.
    m_bill->postLine();
    return true;
}

Qt::ItemFlags BillLinesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = DataSetModel::flags(index);
    if (m_locked)
        f &= ~Qt::ItemIsEditable;
    return f;
}

// After changing the lock, dataChanged is emitted for every cell so views ask for flags again and
// switch editors on or off.
void BillLinesModel::setLocked(bool locked)
{
    m_locked = locked;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---- BillModel ------------------------------------------------------------------------------

BillModel::BillModel(const BillDescriptor &descriptor, QObject *parent)
    : QObject(parent)
    , m_d(descriptor)
    , m_lines(new BillLinesModel(this))
{
    // The default goods search matches the text anywhere in BM, TXM or JP using the dialect's LIKE
    // operator, ordered by LB and BM. It ignores the second argument, the warehouse passed by
    // findGoods.
    if (!m_d.findGoods) {
        m_d.findGoods = [](const QString &text, const QString &, QString *error) {
            const QString like = Db::dialect().likeOp();
            const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
            QSqlQuery q = Db::query(QStringLiteral("select BM,MC,TXM,XH,DW,SCCJ,JJ,LSJ,TDZ,TJF "
                                                   "from BM_SP where (BM %1 ? or TXM %1 ? or JP "
                                                   "%1 ?) order by LB,BM")
                                        .arg(like),
                { pattern, pattern, pattern });
            return Db::records(q, error);
        };
    }
    // Header and line fields from the schema, so every column the tables have is kept.
    m_headerSchema = schema::findTable(m_d.headerTable);
    // The header record gets one field per schema column, so load and writeHeader cover every
    // column the table has, not only the ones the window shows.
    if (const schema::Table *h = m_headerSchema) {
        for (const schema::Column &c : h->columns)
            m_header.append(QSqlField(c.name));
    }
    QList<FieldDef> fields;
    m_linesSchema = schema::findTable(m_d.linesTable);
    if (const schema::Table *l = m_linesSchema) {
        for (const schema::Column &c : l->columns) {
            FieldDef f;
            f.name = c.name;
            f.type = fieldTypeOf(c.type);
            // The schema's size means width for Text columns and decimals for Money columns. For
            // example, a Money column of size 2 gives scale 2; other kinds get size 0 and scale
            // -1.
            f.size = c.type == schema::ColType::Text ? c.size : 0;
            f.scale = c.type == schema::ColType::Money ? c.size : -1;
            // Grid settings are matched case-insensitively to the schema column. If several
            // GridColumn entries name the same field, the last one wins.
            for (const BillDescriptor::GridColumn &g : m_d.columns) {
                if (g.field.compare(c.name, Qt::CaseInsensitive) == 0) {
                    f.label = g.title;
                    f.readOnly = g.readOnly;
                    f.displayFormat = g.format;
                    f.visible = !g.hidden;
                }
            }
            fields << f;
        }
    }
    m_lines->setFields(fields);
    // Starts with an empty number, so save refuses with noBillMessage until startNew or load gives
    // the bill a number.
    startNewHeader(QString());
}

bool BillModel::hasState() const
{
    return findColumn(m_headerSchema, QStringLiteral("SH")) != nullptr;
}

BillModel::BufferColumn BillModel::lineColumnOf(const QString &field) const
{
    // Both hits and misses are cached; a missing field is remembered as column -1. The line fields
    // are set once, in the constructor, so a cached index stays valid.
    if (const BufferColumn *found = m_lineColumns.find(field))
        return *found;
    const BufferColumn c { m_lines->fieldIndex(field), findColumn(m_linesSchema, field) };
    m_lineColumns.insert(field, c);
    return c;
}

BillModel::BufferColumn BillModel::headerColumnOf(const QString &field) const
{
    if (const BufferColumn *found = m_headerColumns.find(field))
        return *found;
    const BufferColumn c { m_header.indexOf(field), findColumn(m_headerSchema, field) };
    m_headerColumns.insert(field, c);
    return c;
}

QVariant BillModel::header(const QString &field) const
{
    const int i = headerColumnOf(field).column;
    return i < 0 ? QVariant() : m_header.value(i);
}

Decimal BillModel::headerDecimal(const QString &field) const
{
    return Decimal::fromVariant(header(field));
}

// An unknown field is ignored and leaves the bill unmodified. A known one is stored in buffer
// form, for example a Money text as a Decimal value.
void BillModel::setHeader(const QString &field, const QVariant &value)
{
    const BufferColumn c = headerColumnOf(field);
    const int i = c.column;
    if (i < 0)
        return;
    m_header.setValue(i, bufferValue(c.stored, value));
    m_modified = true;
    Q_EMIT headerChanged(m_header.fieldName(i));
}

void BillModel::startNewHeader(const QString &number)
{
    // Resets the header buffer only. The caller decides whether the bill counts as new and what
    // happens to the lines.
    m_header.clearValues();
    m_id = number;
    m_header.setValue(QStringLiteral("ID"), number);
    m_header.setValue(QStringLiteral("RQ"), Clock::today());
    m_header.setValue(QStringLiteral("SH"), QStringLiteral("F"));
    m_header.setValue(QStringLiteral("HK"), 0.0);
}

void BillModel::clearLines()
{
    m_lines->beginResetModel();
    m_lines->m_rows.clear();
    m_lines->endResetModel();
}

void BillModel::startNew(const QString &number)
{
    clearLines();
    startNewHeader(number);
    m_newBill = true;
    m_storedAudited = false;
    m_lines->setLocked(false);
    recomputeTotals();
    m_modified = false;
    Q_EMIT loaded();
    Q_EMIT auditStateChanged(false);
}

// Lines are cleared first, so on a database failure the grid is empty while the header still holds
// the previous bill's values.
BillModel::LoadResult BillModel::load(const QString &number)
{
    clearLines();
    m_newBill = false;
    m_storedAudited = false;
    LoadResult result = LoadResult::Loaded;

    const schema::Table *ht = schema::findTable(m_d.headerTable);
    const schema::Table *lt = schema::findTable(m_d.linesTable);
    QSqlQuery h = Db::query(
        QStringLiteral("select * from %1 where ID = ?").arg(m_d.headerTable), { number });
    // The results are checked in order: an inactive query gives Failed, no row gives a new bill
    // under that number, and otherwise the stored header is read.
    if (!h.isActive()) {
        result = LoadResult::Failed;
    } else if (h.next()) {
        m_id = number;
        const QSqlRecord r = h.record();
        m_header.clearValues();
        for (int i = 0; i < m_header.count(); ++i) {
            const QString name = m_header.fieldName(i);
            // Each header field is read by name from the stored row and converted to buffer form.
            // For example, a stored date becomes a QDate.
            m_header.setValue(i, bufferValue(findColumn(ht, name), r.value(name)));
        }
        // Remembers whether the bill was audited as loaded. save uses this, not the current SH, to
        // choose the restricted header-only write.
        m_storedAudited = isAudited();
    } else {
        startNewHeader(number);
        m_newBill = true;
        result = LoadResult::NewBill;
    }
    // Lines are read only for a header found in the database. Without a lines table the result
    // stays Loaded.
    if (result != LoadResult::NewBill && result != LoadResult::Failed && lt) {
        QSqlQuery l = Db::query(
            QStringLiteral("select * from %1 where ID = ?%2")
                .arg(m_d.linesTable,
                    findColumn(lt, QStringLiteral("DJXH")) ? QStringLiteral(" order by DJXH")
                                                           : QString()),
            { number });
        QList<QVariantList> rows;
        while (l.next()) {
            const QSqlRecord r = l.record();
            QVariantList values;
            for (const FieldDef &f : m_lines->fields())
                values << bufferValue(findColumn(lt, f.name), r.value(f.name));
            rows << values;
        }
        m_lines->beginResetModel();
        m_lines->m_rows = rows;
        m_lines->endResetModel();
        // A stored header with no lines is still shown, but the caller is told with LostLines.
        if (rows.isEmpty())
            result = LoadResult::LostLines;
    }
    m_lines->setLocked(isAudited());
    m_modified = false;
    // Totals are recomputed from the loaded lines. recomputeTotals restores the modified flag
    // afterwards, so loading leaves the bill unmodified.
    recomputeTotals();
    m_modified = false;
    Q_EMIT loaded();
    Q_EMIT auditStateChanged(isAudited());
    return result;
}

void BillModel::refreshAuditState()
{
    const QList<QSqlRecord> stored = Db::preparedRecords(Db::main(),
        QStringLiteral("select SH from %1 where ID = ?").arg(m_d.headerTable), { m_id });
    const QVariant sh = stored.isEmpty() ? QVariant() : stored.first().value(0);
    // If the stored row is missing, the buffer keeps its SH. The grid lock and the signal still
    // follow whatever SH the buffer now holds.
    if (sh.isValid()) {
        m_header.setValue(QStringLiteral("SH"), sh);
        m_storedAudited = isAudited();
    }
    m_lines->setLocked(isAudited());
    Q_EMIT auditStateChanged(isAudited());
}

int BillModel::appendLine()
{
    const int row = m_lines->rowCount();
    m_lines->beginInsertRows({}, row, row);
    QVariantList values;
    for (int i = 0; i < m_lines->fields().size(); ++i)
        values << QVariant();
    m_lines->m_rows << values;
    m_lines->endInsertRows();
    // The new row's ID is filled after endInsertRows without a dataChanged signal. Totals are not
    // recomputed, since an empty row adds 0 to every sum.
    const int idColumn = m_lines->fieldIndex(QStringLiteral("ID"));
    if (idColumn >= 0)
        m_lines->m_rows[row][idColumn] = m_id;
    m_modified = true;
    return row;
}

void BillModel::removeLine(int row)
{
    // An out-of-range row is ignored. Removing a valid row recomputes totals immediately.
    if (row < 0 || row >= m_lines->rowCount())
        return;
    m_lines->beginRemoveRows({}, row, row);
    m_lines->m_rows.removeAt(row);
    m_lines->endRemoveRows();
    m_modified = true;
    recomputeTotals();
}

QVariant BillModel::line(int row, const QString &field) const
{
    return m_lines->value(row, lineColumn(field));
}

Decimal BillModel::lineDecimal(int row, const QString &field) const
{
    return Decimal::fromVariant(line(row, field));
}

// Sums the column through Decimal, so amounts add up exactly. For example, SL values 2, empty and
// 3.5 give 5.5; an unknown field gives 0.
Decimal BillModel::lineSum(const QString &field) const
{
    Decimal sum;
    const int column = lineColumn(field);
    if (column < 0)
        return sum;
    for (int r = 0; r < m_lines->rowCount(); ++r)
        sum += Decimal::fromVariant(m_lines->value(r, column));
    return sum;
}

// Assigns the value without marking the bill modified or recomputing totals; callers such as
// setData, fillLine and applyQuantityEntry do both.
void BillModel::setLineValue(int row, const QString &field, const QVariant &value)
{
    const BufferColumn c = lineColumnOf(field);
    const int column = c.column;
    if (row < 0 || row >= m_lines->rowCount() || column < 0)
        return;
    m_lines->m_rows[row][column] = bufferValue(c.stored, value);
    // Opening a change batch here means cells that the hook assigns join this cell's range. Only
    // the outermost endLineChanges emits.
    beginLineChanges();
    noteLineChange(row, column);
    // Hooks that assign further columns run nested, in assignment order; a runaway chain of
    // hooks stops instead of overflowing the stack.
    if (m_d.lineChanged && m_hookDepth < 16) {
        ++m_hookDepth;
        m_d.lineChanged(*this, row, m_lines->field(column).name);
        --m_hookDepth;
    }
    endLineChanges();
}

void BillModel::noteLineChange(int row, int column)
{
    // Grows one bounding rectangle, x for columns and y for rows. For example, a change at row 2
    // column 3 and one at row 4 column 1 give rows 2–4 and columns 1–3, which may include cells
    // that did not change.
    const QRect cell(column, row, 1, 1);
    m_changed = m_changed.isNull() ? cell : m_changed.united(cell);
}

void BillModel::endLineChanges()
{
    // Nested batches only decrement the depth. The outermost one emits, and only when some cell
    // was noted.
    if (--m_changeDepth > 0 || m_changed.isNull())
        return;
    const QRect changed = std::exchange(m_changed, QRect());
    // A line removed meanwhile leaves nothing to tell about it.
    const int bottom = qMin(changed.bottom(), m_lines->rowCount() - 1);
    if (changed.top() > bottom)
        return;
    Q_EMIT m_lines->dataChanged(
        m_lines->index(changed.top(), changed.left()), m_lines->index(bottom, changed.right()));
}

void BillModel::postLine()
{
    recomputeTotals();
}

QList<QSqlRecord> BillModel::findGoods(const QString &text, QString *error) const
{
    // The goods search receives the header's CKBM as its second argument.
    return m_d.findGoods(text, header(QStringLiteral("CKBM")).toString(), error);
}

int BillModel::nextLineNumber()
{
    // Takes the next number from the kind's shared counter. For example, after reset the first
    // fillLine gets DJXH 1 and the next gets 2.
    return ++runLineCounters()[m_d.kind];
}

void BillModel::resetLineCounter()
{
    runLineCounters()[m_d.kind] = 0;
}

void BillModel::fillLine(int row, const QSqlRecord &goods, const QString &quantity)
{
    // Batches every assignment below, including those the hooks make, into a single dataChanged
    // signal.
    beginLineChanges();
    setLineValue(row, QStringLiteral("ID"), m_id);
    setLineValue(row, QStringLiteral("DJXH"), nextLineNumber());
    setLineValue(row, QStringLiteral("SPBM"), goods.value(QStringLiteral("BM")));
    for (const char *f : { "SPMC", "TXM", "XH", "DW", "SCCJ" }) {
        const QString target = QString::fromLatin1(f);
        // Goods rows name the description MC, while lines name it SPMC; the other four columns
        // have the same name on both sides.
        const QString source = target == QLatin1String("SPMC") ? QStringLiteral("MC") : target;
        setLineValue(row, target, goods.value(source));
    }
    const auto typed = Decimal::parse(quantity);
    // An empty or unreadable quantity gives 1. For example, "3" gives SL 3 and "abc" gives SL 1.
    setLineDecimal(
        row, QStringLiteral("SL"), quantity.trimmed().isEmpty() || !typed ? Decimal(1) : *typed);
    // The price hook runs after SL is set, so it can use the line's quantity.
    if (m_d.fillPrices)
        m_d.fillPrices(*this, row, goods);
    endLineChanges();
    m_modified = true;
    postLine();
}

bool BillModel::applyQuantityEntry(int row, const QString &text)
{
    if (row < 0 || row >= lineCount() || line(row, QStringLiteral("SPBM")).toString().isEmpty())
        return false;
    // Only text that starts with a sign is a quantity entry. Anything else returns false so the
    // caller treats it as a goods lookup.
    if (!text.startsWith(QLatin1Char('+')) && !text.startsWith(QLatin1Char('-')))
        return false;
    // Up to ten characters after the sign are taken as the number.
    const QString number = text.mid(1, 10);
    if (!IsNumericText(number))
        return false;
    const Decimal n = *Decimal::parse(number);
    const Decimal q = lineDecimal(row, QStringLiteral("SL"));
    // For example, SL 5 with "+3" becomes 8, and SL 1 with "-2" becomes -1; no lower bound is
    // applied here.
    setLineDecimal(row, QStringLiteral("SL"), text.startsWith(QLatin1Char('+')) ? q + n : q - n);
    m_modified = true;
    postLine();
    return true;
}

void BillModel::recomputeTotals()
{
    if (!m_linesSchema) {
        // A one-record bill: its amounts are its own.
        Q_EMIT totalsChanged();
        return;
    }
    const Decimal quantity = lineSum(QStringLiteral("SL"));
    const Decimal amount = lineSum(QStringLiteral("JE"));
    const bool wasModified = m_modified;
    // Totals are written unless the bill both is audited and was audited as stored. A loaded
    // audited bill therefore keeps the totals its posting used.
    if (!isAudited() || !m_storedAudited) {
        m_header.setValue(headerColumnOf(QStringLiteral("ZSL")).column, quantity.toVariant());
        m_header.setValue(headerColumnOf(QStringLiteral("ZJE")).column, amount.toVariant());
        Q_EMIT headerChanged(QStringLiteral("ZSL"));
        Q_EMIT headerChanged(QStringLiteral("ZJE"));
        if (m_d.totalsChanged)
            m_d.totalsChanged(*this);
    }
    // Writing the totals does not count as an edit: the flag is put back to what it was before the
    // recompute and any hook.
    m_modified = wasModified;
    Q_EMIT totalsChanged();
}

// ---- Saving ---------------------------------------------------------------------------------

bool BillModel::writeHeader(QSqlDatabase db, bool auditedOnly, QString *error)
{
    const schema::Table *t = schema::findTable(m_d.headerTable);
    QStringList columns;
    QVariantList values;
    for (int i = 0; i < m_header.count(); ++i) {
        const QString name = m_header.fieldName(i);
        // ID goes into the WHERE clause, SH is owned by posting, and the save count is incremented
        // by the statement itself, so none of these are written as plain values.
        if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("SH"), Qt::CaseInsensitive) == 0
            || name.compare(schema::saveCountColumn(), Qt::CaseInsensitive) == 0)
            continue;
        // On an audited bill only what the posting did not use may change.
        if (auditedOnly
            && !QStringList { QStringLiteral("RQ"), QStringLiteral("JBR"), QStringLiteral("BZ") }
                    .contains(name, Qt::CaseInsensitive))
            continue;
        columns << name;
        values << storedValue(findColumn(t, name), m_header.value(i));
    }
    if (m_newBill)
        return insertNewHeader(db, columns, values, error);
    // An unaudited bill is written only as loaded: the save count in the condition tells
    // whether another PC saved it meanwhile. On PostgreSQL the update waits for a save of that
    // PC that is still open, and then finds the count changed.
    const QString count = schema::saveCountColumn();
    // The count the bill was loaded with. For example, loaded with 4, the update requires 4, sets
    // 5, and m_savedCount becomes 5.
    const qint64 loadedCount = header(count).toLongLong();
    QStringList sets;
    for (const QString &c : columns)
        sets << c + QStringLiteral(" = ?");
    sets << QStringLiteral("%1 = %1 + 1").arg(count);
    QSqlQuery u(db);
    u.prepare(
        QStringLiteral("update %1 set %2 where ID = ? and %3")
            .arg(m_d.headerTable, sets.join(QStringLiteral(", ")),
                !hasState()       ? QStringLiteral("%1 = ?").arg(count)
                    : auditedOnly ? QStringLiteral("SH is not null and SH <> 'F'")
                                  : editableWhere + QStringLiteral(" and %1 = ?").arg(count)));
    // Binding order matches the statement: the SET values, then ID, then the count, which is bound
    // only when the condition uses it.
    for (const QVariant &v : values)
        u.addBindValue(v);
    u.addBindValue(m_id);
    if (!auditedOnly)
        u.addBindValue(loadedCount);
    if (!u.exec()) {
        *error = ErrorText::database(u.lastError(), m_d.headerTable);
        return false;
    }
    if (u.numRowsAffected() > 0) {
        m_savedCount = loadedCount + 1;
        return true;
    }
    // No row matched, so the stored SH tells what happened. A row that is still unaudited was
    // saved elsewhere; otherwise its audit state changed since loading.
    QSqlQuery stored = Db::query(
        db, QStringLiteral("select SH from %1 where ID = ?").arg(m_d.headerTable), { m_id });
    if (stored.next()) {
        if (!auditedOnly && !Posting::isAuditedState(stored.value(0))) {
            m_savedElsewhere = true;
            *error = savedElsewhereMessage;
        } else {
            // Another PC audited (or un-audited) it since it was loaded: lines and totals must
            // not change under a posting.
            *error = auditedOnly ? QStringLiteral("该单据已被取消审核，请重新打开后再保存。")
                                 : QStringLiteral("该单据已被审核，请重新打开后再保存。");
        }
        return false;
    }
    if (!stored.isActive()) {
        *error = ErrorText::database(stored.lastError(), m_d.headerTable);
        return false;
    }
    // Deleted on another PC since it was loaded: stored again as it is shown, unless another
    // PC has meanwhile saved a new bill under its number.
    const int inserted = insertHeader(db, columns, values, error);
    if (inserted == 0) {
        m_savedElsewhere = true;
        *error = savedElsewhereMessage;
    }
    // The re-inserted row does not set the save count column, so the buffer's count is set to 0.
    m_savedCount = 0;
    return inserted > 0;
}

// The lists are taken by value, so appending ID and SH here leaves the caller's lists unchanged.
// insertNewHeader relies on this to retry with the same lists.
int BillModel::insertHeader(
    QSqlDatabase db, QStringList columns, QVariantList values, QString *error)
{
    columns << QStringLiteral("ID");
    values << m_id;
    if (hasState()) {
        columns << QStringLiteral("SH");
        // A new or re-inserted bill is always stored unaudited.
        values << QStringLiteral("F");
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // The insert itself decides who has a number: it does nothing when the number is taken,
    // also by another PC's save that commits while this one waits for it.
    std::optional<QSqlQuery> q = Db::prepared(db,
        QStringLiteral("insert into %1 (%2) values (%3) on conflict (ID) do nothing")
            .arg(m_d.headerTable, columns.join(QStringLiteral(", ")),
                marks.join(QStringLiteral(", "))),
        error);
    if (!q)
        return -1;
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    const bool ok = q->exec();
    const int inserted = ok ? q->numRowsAffected() : -1;
    if (!ok)
        *error = ErrorText::database(q->lastError(), m_d.headerTable);
    q->finish();
    // Caps the affected-row count at 1, so callers see exactly 1, 0 or -1.
    return inserted < 0 ? -1 : qMin(inserted, 1);
}

bool BillModel::insertNewHeader(
    QSqlDatabase db, const QStringList &columns, const QVariantList &values, QString *error)
{
    QString number = m_id;
    // For each candidate number it is given, the callback moves the bill to that number and tries
    // the insert. The header values do not include ID, so insertHeader picks up the renumbered
    // m_id.
    const bool inserted = InsertUnderFreeNumber(
        db, m_d.kind, &number,
        [&](const QString &free) {
            renumber(free);
            return insertHeader(db, columns, values, error);
        },
        error);
    m_savedCount = 0;
    return inserted;
}

bool BillModel::writeLines(QSqlDatabase db, QString *error)
{
    if (!m_linesSchema)
        return true;
    // The lines table has no key of its own: the bill's lines are replaced as a whole, inside
    // the save's transaction.
    if (!Db::preparedExec(
            db, QStringLiteral("delete from %1 where ID = ?").arg(m_d.linesTable), { m_id }, error))
        return false;
    const schema::Table *t = schema::findTable(m_d.linesTable);
    QStringList columns;
    QStringList marks;
    for (const FieldDef &f : m_lines->fields()) {
        columns << f.name;
        marks << QStringLiteral("?");
    }
    std::optional<QSqlQuery> insert = Db::prepared(db,
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(m_d.linesTable, columns.join(QStringLiteral(", ")),
                marks.join(QStringLiteral(", "))),
        error);
    if (!insert)
        return false;
    QSqlQuery &q = *insert;
    // Table columns are looked up in field order, so each bind position c uses the column of the
    // same field.
    QList<const schema::Column *> stored;
    for (const FieldDef &f : m_lines->fields())
        stored << findColumn(t, f.name);
    const int idColumn = m_lines->fieldIndex(QStringLiteral("ID"));
    for (QVariantList &row : m_lines->m_rows) {
        // Each row's ID is refreshed from m_id before binding, so the lines follow a renumbered
        // bill.
        if (idColumn >= 0)
            row[idColumn] = m_id;
        for (int c = 0; c < row.size(); ++c)
            q.bindValue(c, storedValue(stored.value(c), row.at(c)));
        if (!q.exec()) {
            *error = Db::errorText(q.lastError());
            q.finish();
            return false;
        }
    }
    q.finish();
    // A non-empty text from Posting::injectedFault for "save lines" fails the save after the lines
    // are written. save then rolls the whole transaction back.
    if (const QString f = Posting::injectedFault(QStringLiteral("save lines")); !f.isEmpty()) {
        *error = f;
        return false;
    }
    return true;
}

QString BillModel::noBillMessage()
{
    return QStringLiteral("还没有单据，请先点“新增”或输入单号。");
}

bool BillModel::save(QString *error)
{
    if (m_id.isEmpty()) {
        if (error)
            *error = noBillMessage();
        return false;
    }
    QString err;
    // 1. Lines without goods are dropped.
    if (m_d.dropEmptyLines) {
        // Rows are walked backwards so that removing one does not shift the rows still to be
        // checked. Dropped rows stay dropped even if the save later fails.
        for (int r = lineCount() - 1; r >= 0; --r) {
            if (line(r, QStringLiteral("SPBM")).toString().trimmed().isEmpty()) {
                m_lines->beginRemoveRows({}, r, r);
                m_lines->m_rows.removeAt(r);
                m_lines->endRemoveRows();
            }
        }
        recomputeTotals();
    }
    // 2. Header values the save settles.
    m_header.setValue(QStringLiteral("ID"), m_id);
    // Listed header amounts that are zero or empty are written as 0.0.
    for (const QString &c : m_d.zeroWhenEmpty) {
        if (headerDecimal(c).isZero() || header(c).isNull())
            m_header.setValue(c, 0.0);
    }
    // Chosen from the state as loaded, not the current SH. For example, a bill audited on this PC
    // after loading (through post and refreshAuditState) still saves fully.
    const bool auditedOnly = m_storedAudited;
    QSqlDatabase db = Db::main();
    TransactionGuard tx(db);
    bool ok = tx.isActive();
    if (!ok)
        err = tx.lastError();
    m_savedElsewhere = false;
    ok = ok && writeHeader(db, auditedOnly, &err);
    // An audited bill keeps its stored lines: writeLines is skipped.
    ok = ok && (auditedOnly || writeLines(db, &err));
    // A new bill's number is recorded in the same transaction, so it is kept only if the header
    // insert commits.
    ok = ok && (!m_newBill || SaveBillNumber(db, m_d.kind, m_id, &err));
    if (ok && !tx.commit()) {
        err = tx.lastError();
        ok = false;
    }
    // On failure the transaction is rolled back and the bill stays new and modified. m_id may
    // already hold a number that insertNewHeader moved it to.
    if (!ok) {
        tx.rollback();
        if (error)
            *error = err;
        return false;
    }
    m_modified = false;
    m_newBill = false;
    // Stores the count the database now holds, so the next save's condition matches. For example,
    // loaded 4, saved, now 5.
    m_header.setValue(schema::saveCountColumn(), m_savedCount);
    return true;
}

void BillModel::renumber(const QString &number)
{
    // Only a bill not yet stored can change its number; a stored bill's ID is its key.
    if (!m_newBill)
        return;
    m_id = number;
    m_header.setValue(QStringLiteral("ID"), number);
    const int idColumn = m_lines->fieldIndex(QStringLiteral("ID"));
    for (QVariantList &row : m_lines->m_rows) {
        if (idColumn >= 0)
            row[idColumn] = number;
    }
    m_modified = true;
}

bool BillModel::remove(QString *error)
{
    // Checked first against the in-memory SH; the delete condition below also covers an audit made
    // elsewhere.
    if (isAudited()) {
        *error = QStringLiteral("当前单据已“审核”不能删除！");
        return false;
    }
    QSqlDatabase db = Db::main();
    TransactionGuard tx(db);
    QString err = tx.lastError();
    bool ok = tx.isActive();
    if (ok) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("delete from %1 where ID = ? and %2")
                .arg(m_d.headerTable, hasState() ? editableWhere : QStringLiteral("1 = 1")),
            { m_id });
        ok = q.isActive();
        if (!ok)
            err = q.lastError().text();
        else if (q.numRowsAffected() == 0
            && Db::query(
                db, QStringLiteral("select ID from %1 where ID = ?").arg(m_d.headerTable), { m_id })
                   .next()) {
            // Audited on another PC since it was loaded.
            err = QStringLiteral("当前单据已“审核”不能删除！");
            ok = false;
        }
    }
    ok = ok
        && (!m_linesSchema
            || Db::exec(db, QStringLiteral("delete from %1 where ID = ?").arg(m_d.linesTable),
                { m_id }, &err));
    if (ok && !tx.commit()) {
        err = tx.lastError();
        ok = false;
    }
    if (!ok) {
        tx.rollback();
        *error = err;
        return false;
    }
    // The buffers are not cleared. The caller decides what to show next.
    m_modified = false;
    return true;
}

Posting::Result BillModel::post(Posting::Action action)
{
    Posting::Options o;
    // Negative stock is refused only when the setting is "T".
    o.refuseNegative = SettingsRules::nofkcSetting() == QLatin1String("T");
    // Cost decimals come from the descriptor when it sets them (zero or more), else from the
    // current session's price decimals, else 2.
    o.costDecimals = m_d.costDecimals >= 0 ? m_d.costDecimals
        : currentSession                   ? currentSession->PriceDecimals
                                           : 2;
    const Posting::Result r = Posting::post(m_d.posting, m_id, action, o);
    // SH is read back after every posting, whatever its result, so the lock follows the stored
    // state.
    refreshAuditState();
    return r;
}

std::optional<QString> BillModel::steppedNumber(const QString &number, int step)
{
    const QString tail = number.right(5);
    bool ok = false;
    const int n = tail.toInt(&ok);
    // A signed tail is rejected, as is a step below zero. For example, "AB00000" with step -1
    // gives nothing.
    if (!ok || tail.startsWith(QLatin1Char('-')) || tail.startsWith(QLatin1Char('+'))
        || n + step < 0)
        return std::nullopt;
    // Pads to five digits and keeps the last five. For example, "AB00123" +1 gives "AB00124", and
    // "AB99999" +1 gives "AB00000" because the sixth digit is cut off.
    const QString stepped = QString(QStringLiteral("00000") + QString::number(n + step)).right(5);
    return number.left(number.size() - tail.size()) + stepped;
}
