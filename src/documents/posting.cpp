#include "posting.h"

#include "bookrows.h"
#include "database.h"
#include "dialect.h"
#include "schema.h"
#include "session.h"
#include "txguard.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QMap>
#include <QSet>

#include <algorithm>

namespace Posting {

namespace {

std::function<QString(const QString &)> &faultInjection()
{
    static std::function<QString(const QString &)> f;
    return f;
}

QString fault(const QString &step)
{
    const auto &f = faultInjection();
    return f ? f(step) : QString();
}

}

QDate storedDate(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString text = v.toString().trimmed();
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

StockMove lineMove(const QString &warehouse, const QSqlRecord &line, const Decimal &quantity,
    const Decimal &amount, NegativeStock negative, const QString &message)
{
    StockMove m;
    m.warehouse = warehouse;
    m.goods = line.value(QStringLiteral("SPBM")).toString();
    m.batch = line.value(QStringLiteral("SCPH")).toString();
    m.expiry = storedDate(line.value(QStringLiteral("YXQZ")));
    m.quantity = quantity;
    m.amount = amount;
    m.negative = negative;
    m.negativeMessage = message;
    return m;
}

namespace {

QString normalisedBatch(const QString &batch)
{
    return batch.trimmed().isEmpty() ? noBatch : batch;
}

// The order in which stock rows are locked: the same on every PC, whatever the bill.
bool keyLess(const StockMove &a, const StockMove &b)
{
    const int w = QString::compare(a.warehouse, b.warehouse, Qt::CaseInsensitive);
    if (w != 0)
        return w < 0;
    const int g = QString::compare(a.goods, b.goods, Qt::CaseInsensitive);
    if (g != 0)
        return g < 0;
    return QString::compare(a.batch, b.batch, Qt::CaseInsensitive) < 0;
}

// The columns of a bill table as the schema lists them ("*" for a table it does not know).
// Statements that name them are kept prepared: a kept "select *" cannot follow a table that
// gains a column. A record finds a field by walking its fields, so the ones the rules read for
// every line come first.
QString billColumns(const QString &table)
{
    thread_local QHash<QString, QString> known;
    auto it = known.constFind(table);
    if (it == known.cend()) {
        static const QStringList readFirst { QStringLiteral("SPBM"), QStringLiteral("SL"),
            QStringLiteral("JE"), QStringLiteral("SCPH"), QStringLiteral("YXQZ"),
            QStringLiteral("CKBM"), QStringLiteral("ZJE"), QStringLiteral("KHBM"),
            QStringLiteral("GHSBM"), QStringLiteral("SF"), QStringLiteral("SS") };
        QStringList names;
        if (const schema::Table *t = schema::findTable(table)) {
            for (const QString &name : readFirst) {
                for (const schema::Column &c : t->columns) {
                    if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                        names << c.name;
                }
            }
            for (const schema::Column &c : t->columns) {
                if (!names.contains(c.name, Qt::CaseInsensitive))
                    names << c.name;
            }
        }
        it = known.insert(
            table, names.isEmpty() ? QStringLiteral("*") : names.join(QLatin1Char(',')));
    }
    return *it;
}

} // namespace

QString actionText(Action action)
{
    return action == Action::Audit ? QStringLiteral("审核通过") : QStringLiteral("取消审核");
}

Decimal StoredBill::headerDecimal(const QString &field) const
{
    return Decimal::fromVariant(header.value(field));
}

QList<QSqlRecord> StoredBill::goodsLines() const
{
    QList<QSqlRecord> out;
    for (const QSqlRecord &line : lines) {
        if (!line.value(QStringLiteral("SPBM")).toString().trimmed().isEmpty())
            out << line;
    }
    return out;
}

void LineSigns::require(const QString &field, const QString &title, Money::Sign sign)
{
    columns.append({ field, title, sign });
}

void LineSigns::pricesNotNegative(const QList<std::pair<QString, QString>> &fieldsAndTitles)
{
    for (const auto &[field, title] : fieldsAndTitles)
        require(field, title, Money::Sign::NotNegative);
}

QString LineSigns::breach(
    const QString &field, const QVariant &value, const Decimal &quantity) const
{
    for (const Column &c : columns) {
        if (c.field.compare(field, Qt::CaseInsensitive) == 0) {
            if (const QString why = Money::signBreach(value, c.sign, c.title); !why.isEmpty())
                return why;
        }
    }
    if (amountTitle.isEmpty() || field.compare(QLatin1String("JE"), Qt::CaseInsensitive) != 0)
        return {};
    if (!quantity.isNegative())
        return Money::signBreach(value, Money::Sign::NotNegative, amountTitle);
    if (Decimal::fromVariant(value).sign() <= 0)
        return {};
    return QStringLiteral("数量为负数时，“%1”不能为正数").arg(amountTitle);
}

QString LineSigns::breachOf(const QSqlRecord &line) const
{
    const Decimal quantity = Decimal::fromVariant(line.value(QStringLiteral("SL")));
    QStringList fields;
    for (const Column &c : columns)
        fields << c.field;
    if (!amountTitle.isEmpty())
        fields << QStringLiteral("JE");
    for (const QString &field : std::as_const(fields)) {
        if (line.indexOf(field) < 0)
            continue;
        if (const QString why = breach(field, line.value(field), quantity); !why.isEmpty())
            return why;
    }
    return {};
}

QString Result::message() const
{
    if (ok)
        return actionText(action) + QStringLiteral("成功！");
    return actionText(action) + QStringLiteral("失败！") + error;
}

int columnScale(const QString &table, const QString &column)
{
    if (const schema::Table *t = schema::findTable(table)) {
        for (const schema::Column &c : t->columns) {
            if (c.name.compare(column, Qt::CaseInsensitive) == 0
                && c.type == schema::ColType::Money)
                return c.size;
        }
    }
    return 2;
}

bool isAuditedState(const QVariant &sh)
{
    if (sh.isNull())
        return false;
    return sh.toString().compare(QLatin1String("F"), Qt::CaseInsensitive) != 0;
}

bool mayUnaudit(const QString &userCode, QSqlDatabase db)
{
    if (!db.isValid())
        db = Db::main();
    QSqlQuery q
        = Db::query(db, QStringLiteral("select QXQT from BM_YG where BM = ?"), { userCode });
    if (!q.next())
        return false;
    return Session::rightsGrant(q.value(0).toString(), QStringLiteral("12"));
}

QString injectedFault(const QString &step)
{
    return fault(step);
}

void setFaultInjection(std::function<QString(const QString &step)> f)
{
    faultInjection() = std::move(f);
}

namespace {

// A text[] value: {"a","b"}.
QString textArray(const QStringList &items)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        for (const QChar c : items.at(i)) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

// A numeric[] or date[] value of texts the server reads as they are ("NULL" for none).
QString plainArray(const QStringList &items)
{
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// ---- Context ----------------------------------------------------------------------------------

Context::Context(QSqlDatabase db, Action action, const Options &options, QStringList *warnings)
    : m_db(db)
    , m_action(action)
    , m_options(options)
    , m_warnings(warnings)
{
}

// Statements queued on the server and sent together (ServerBatch) where an answer is first
// needed; each one's answer goes to its handler, in order. The first failure is kept: the
// transaction is lost after it, and it is the one to report.
class Context::Queue
{
public:
    using Answer
        = std::function<bool(const QList<QSqlRecord> &rows, int rowsAffected, QString *error)>;
    // Why a check failed, asked only after the answers before it have come in.
    using Failure = std::function<QString()>;

    explicit Queue(QSqlDatabase db)
        : m_batch(db)
    {
    }

    // `decides`: the answer may still refuse the posting, so it must come in before the commit
    // is sent.
    void add(
        const QString &sql, const QVariantList &values, Answer answer = {}, bool decides = false)
    {
        m_entries.append({ m_batch.add(sql, values), std::move(answer), {} });
        m_undecided = m_undecided || decides;
    }
    // A check that refuses the posting by failing on its own, so that it needs no answer
    // before the commit: it divides by zero where a row it needs is not there, and the posting
    // then fails with `failure`'s text.
    void addCheck(const QString &sql, const QVariantList &values, Failure failure)
    {
        m_entries.append({ m_batch.add(sql, values), {}, std::move(failure) });
    }
    bool hasPending() const { return !m_entries.isEmpty(); }
    bool hasUndecided() const { return m_undecided; }
    QString error() const { return m_error; }

    bool flush(QString *error)
    {
        if (m_error.isEmpty()) {
            const bool ran = m_batch.run();
            for (const Entry &e : std::as_const(m_entries)) {
                if (!ran && e.index >= m_batch.failedIndex()) {
                    static const QString divisionByZero = QStringLiteral("22012");
                    const bool checkFailed = e.index == m_batch.failedIndex() && e.failure
                        && m_batch.error().nativeErrorCode() == divisionByZero;
                    m_error = checkFailed ? e.failure() : Db::errorText(m_batch.error());
                    break;
                }
                if (e.answer
                    && !e.answer(m_batch.records(e.index), m_batch.rowsAffected(e.index), &m_error))
                    break;
            }
        }
        m_entries.clear();
        m_batch.clear();
        m_undecided = false;
        if (m_error.isEmpty())
            return true;
        *error = m_error;
        return false;
    }

private:
    struct Entry
    {
        int index; // in the batch
        Answer answer;
        Failure failure; // a check's
    };
    ServerBatch m_batch;
    QList<Entry> m_entries;
    bool m_undecided = false;
    QString m_error;
};

QSqlDatabase Context::db() const
{
    if (m_queue && m_queue->hasPending()) {
        QString ignored; // kept by the queue and reported by the posting
        m_queue->flush(&ignored);
    }
    return m_db;
}

QSqlQuery *Context::preparedQuery(int slot, const QString &sql, QString *error)
{
    auto &q = m_prepared[size_t(slot)];
    if (!q) {
        q = std::make_unique<QSqlQuery>(m_db);
        if (!q->prepare(sql)) {
            *error = q->lastError().text();
            q.reset();
            return nullptr;
        }
    }
    return q.get();
}

bool Context::exec(const QString &sql, const QVariantList &values, QString *error)
{
    if (m_queue) {
        m_queue->add(sql, values);
        return true;
    }
    return Db::preparedExec(m_db, sql, values, error);
}

bool Context::execChecked(const QString &sql, const QVariantList &values,
    std::function<bool(QSqlDatabase db, int rows, QString *error)> check, QString *error)
{
    if (m_queue) {
        m_queue->add(
            sql, values,
            [db = m_db, check = std::move(check)](const QList<QSqlRecord> &, int rows,
                QString *error) { return check(db, rows, error); },
            true);
        return true;
    }
    int rows = 0;
    return Db::preparedExec(m_db, sql, values, error, &rows) && check(m_db, rows, error);
}

bool Context::addToColumns(const QString &table, const QString &keyColumn, const QVariant &key,
    const QList<QPair<QString, Decimal>> &deltas, QString *error)
{
    QStringList sets;
    QVariantList values;
    for (const auto &[column, delta] : deltas) {
        const int scale = columnScale(table, column);
        // round() snaps the sum back to the column's decimals on REAL columns (SQLite).
        sets << QStringLiteral("%1 = round(%1 + ?, %2)").arg(column).arg(scale);
        values << Money::round(delta, scale).toVariant();
    }
    values << key;
    const QString update = QStringLiteral("update %1 set %2 where %3 = ?")
                               .arg(table, sets.join(QStringLiteral(", ")), keyColumn);
    const QString missing = BookRows::missingText(table, key.toString());
    if (m_queue) {
        // The update counts the rows it changed and fails on none, in the same round trip.
        m_queue->addCheck(
            QStringLiteral("with r as (%1 returning 1) select 1 / count(*) from r").arg(update),
            values, [missing] { return missing; });
        return true;
    }
    // Kept prepared: every posting moves the same accounts.
    int rows = 0;
    if (!Db::preparedExec(m_db, update, values, error, &rows))
        return false;
    if (rows > 0)
        return true;
    *error = missing;
    return false;
}

bool Context::requireRows(const QString &table, const QStringList &codes, QString *error)
{
    if (codes.isEmpty())
        return true;
    if (!m_queue) {
        // Locally the posting's transaction is the only writer: what it reads stays so.
        const QString sql = QStringLiteral("select 1 from %1 where BM = ?").arg(table);
        for (const QString &code : codes) {
            QString failure;
            const bool found = !Db::preparedRecords(m_db, sql, { code }, &failure).isEmpty();
            if (!failure.isEmpty()) {
                *error = failure;
                return false;
            }
            if (!found) {
                *error = BookRows::missingText(table, code);
                return false;
            }
        }
        return true;
    }
    // On the server, in the round trip of the moves: the rows that are there, held against a
    // delete (one under way is waited for), then a check that fails unless they are all there.
    const QString list = textArray(codes);
    auto found = std::make_shared<QStringList>();
    m_queue->add(
        QStringLiteral("select BM from %1 where BM = any(cast(? as citext[])) for key share")
            .arg(table),
        { list }, [found](const QList<QSqlRecord> &rows, int, QString *) {
            for (const QSqlRecord &r : rows)
                *found << r.value(0).toString();
            return true;
        });
    m_queue->addCheck(
        QStringLiteral("select 1 / (case when count(*) = (select count(distinct k) from "
                       "unnest(cast(? as citext[])) as u(k)) then 1 else 0 end) from %1 where BM = "
                       "any(cast(? as citext[]))")
            .arg(table),
        { list, list }, [found, table, codes] {
            for (const QString &code : codes) {
                if (!found->contains(code, Qt::CaseInsensitive))
                    return BookRows::missingText(table, code);
            }
            return BookRows::missingText(table, codes.first());
        });
    return true;
}

bool Context::moveStock(const StockMove &move, StockRow *after, QString *error)
{
    static const int qtyScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("KCSL"));
    static const int amountScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("KCJE"));
    static const int depositScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("JCSL"));

    if (move.warehouse.trimmed().isEmpty()) {
        // Stock without a warehouse could never be found again.
        *error = QStringLiteral("请先选择仓库！");
        return false;
    }
    const QString batch = normalisedBatch(move.batch);
    const bool copyExpiry = move.expiry.isValid() && batch != noBatch;
    const int sign = this->sign();
    const Decimal dq = Money::round(move.quantity, qtyScale) * sign;
    const Decimal da = Money::round(move.amount, amountScale) * sign;
    const Decimal dd = Money::round(move.deposit, depositScale) * sign;

    // Written once: the statement is run for every line.
    static const auto updateOf = [](bool withExpiry) {
        return QStringLiteral("update KC_KCDTB set KCSL = round(KCSL + ?, %1), KCJE = "
                              "round(KCJE + ?, %2), JCSL = round(JCSL + ?, %3)%4 where CKBM = ? "
                              "and SPBM = ? and SCPH = ? returning KCSL, KCJE, JCSL")
            .arg(qtyScale)
            .arg(amountScale)
            .arg(depositScale)
            .arg(withExpiry ? QStringLiteral(", YXQZ = ?") : QString());
    };
    static const QString updates[2] = { updateOf(false), updateOf(true) };
    const QString &update = updates[copyExpiry ? 1 : 0];
    QVariantList values { dq.toVariant(), da.toVariant(), dd.toVariant() };
    if (copyExpiry)
        values << Db::dialect().dateValue(move.expiry);
    values << move.warehouse << move.goods << batch;

    bool found = false;
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        if (attempt == 1) {
            // The row is created through its unique key: when another PC creates it at the
            // same moment, one insert wins and the other does nothing, and both then update.
            QSqlQuery *insert = preparedQuery(2,
                QStringLiteral("insert into KC_KCDTB (CKBM, SPBM, SCPH, KCSL, KCJE, CBJJ, JCSL) "
                               "values (?, ?, ?, 0, 0, 0, 0) on conflict do nothing"),
                error);
            if (!insert)
                return false;
            insert->bindValue(0, move.warehouse);
            insert->bindValue(1, move.goods);
            insert->bindValue(2, batch);
            if (!insert->exec()) {
                *error = insert->lastError().text();
                return false;
            }
        }
        QSqlQuery *q = preparedQuery(copyExpiry ? 1 : 0, update, error);
        if (!q)
            return false;
        for (int i = 0; i < values.size(); ++i)
            q->bindValue(i, values.at(i));
        if (!q->exec()) {
            *error = q->lastError().text();
            return false;
        }
        if (q->next()) {
            found = true;
            after->quantity = Decimal::fromVariant(q->value(0))
                                  .rounded(qtyScale, Decimal::Rounding::HalfAwayFromZero);
            after->amount = Decimal::fromVariant(q->value(1))
                                .rounded(amountScale, Decimal::Rounding::HalfAwayFromZero);
            after->deposit = Decimal::fromVariant(q->value(2))
                                 .rounded(depositScale, Decimal::Rounding::HalfAwayFromZero);
        }
        q->finish();
    }
    if (!found) {
        *error = QStringLiteral("库存记录无法建立：%1").arg(move.goods);
        return false;
    }

    if (after->quantity.sign() > 0) {
        // Average cost from the values this update left, so another PC's posting counts.
        const Decimal cost = after->amount.divided(
            after->quantity, m_options.costDecimals, Decimal::Rounding::HalfAwayFromZero);
        QSqlQuery *q = preparedQuery(3,
            QStringLiteral("update KC_KCDTB set CBJJ = ? where CKBM = ? and SPBM = ? and SCPH = ?"),
            error);
        if (!q)
            return false;
        q->bindValue(0, cost.toVariant());
        q->bindValue(1, move.warehouse);
        q->bindValue(2, move.goods);
        q->bindValue(3, batch);
        if (!q->exec()) {
            *error = q->lastError().text();
            return false;
        }
        return true;
    }
    if (m_options.refuseNegative && after->quantity.isNegative()) {
        if (move.negative == NegativeStock::Refuse) {
            *error = move.negativeMessage;
            return false;
        }
        if (move.negative == NegativeStock::Warn)
            warn(move.negativeMessage);
    }
    return true;
}

namespace {

QString stockKey(const QString &warehouse, const QString &goods, const QString &batch)
{
    // Codes compare without case on both databases.
    return warehouse.toLower() + QChar(0x1f) + goods.toLower() + QChar(0x1f) + batch.toLower();
}

} // namespace

bool Context::moveStocks(const QList<StockMove> &moves, QString *error)
{
    QSet<QString> keys;
    bool distinct = true;
    for (const StockMove &m : moves) {
        if (m.warehouse.trimmed().isEmpty()) {
            *error = QStringLiteral("请先选择仓库！");
            return false;
        }
        const QString key = stockKey(m.warehouse, m.goods, normalisedBatch(m.batch));
        distinct = distinct && !keys.contains(key);
        keys.insert(key);
    }
    if (moves.isEmpty())
        return true;
    // No stock moves for a warehouse or goods that is gone: its rows would hold figures that
    // nothing explains. Each is named once, in code order.
    QMap<QString, QString> warehouses, goods;
    for (const StockMove &m : moves) {
        warehouses.insert(m.warehouse.toLower(), m.warehouse);
        goods.insert(m.goods.toLower(), m.goods);
    }
    if (!requireRows(QStringLiteral("BM_CK"), warehouses.values(), error)
        || !requireRows(QStringLiteral("BM_SP"), goods.values(), error))
        return false;
    if (m_queue && distinct)
        return moveStocksTogether(moves, error);
    // Locally, and where one row is moved twice (each move then sees the one before), row by
    // row: a local statement costs no round trip. What the server has queued goes first.
    if (m_queue && !m_queue->flush(error))
        return false;
    for (const StockMove &m : moves) {
        StockRow after;
        if (!moveStock(m, &after, error))
            return false;
    }
    return true;
}

bool Context::moveStocksTogether(const QList<StockMove> &moves, QString *error)
{
    static const int qtyScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("KCSL"));
    static const int amountScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("KCJE"));
    static const int depositScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("JCSL"));
    const int sign = this->sign();
    // The moves travel as one array a column, bound once; amounts as decimal text, so nothing
    // is lost.
    QStringList warehouses, goods, batches, quantities, amounts, deposits, expiries;
    bool refusing = false; // a refusal must be known before anything is committed
    for (const StockMove &m : moves) {
        const QString batch = normalisedBatch(m.batch);
        warehouses << m.warehouse;
        goods << m.goods;
        batches << batch;
        quantities << (Money::round(m.quantity, qtyScale) * sign).toString();
        amounts << (Money::round(m.amount, amountScale) * sign).toString();
        deposits << (Money::round(m.deposit, depositScale) * sign).toString();
        expiries << (m.expiry.isValid() && batch != noBatch ? m.expiry.toString(Qt::ISODate)
                                                            : QStringLiteral("NULL"));
        refusing = refusing || m.negative == NegativeStock::Refuse;
    }
    // Only the negative-stock rule reads the rows back.
    const bool checkNegative = m_options.refuseNegative;
    refusing = refusing && checkNegative;
    // Rows are taken in the order of `n` (the key order), each created when missing and
    // locked as it is reached; every column moves relative to what the row holds, and the
    // average cost comes from the values the move leaves. The moves come rounded to their
    // columns' decimals and the server's sums of such numbers are exact, so no sum needs the
    // rounding the local database's REAL columns take.
    thread_local QHash<int, QString> statements;
    QString &sql = statements[m_options.costDecimals * 2 + (checkNegative ? 1 : 0)];
    if (sql.isEmpty()) {
        sql = QStringLiteral(
            "insert into KC_KCDTB as k (CKBM, SPBM, SCPH, KCSL, KCJE, JCSL, CBJJ, YXQZ) "
            "select m.ckbm, m.spbm, m.scph, m.dq, m.da, m.dd, "
            "case when m.dq > 0 then round(m.da / m.dq, %1) else 0 end, m.yxqz "
            "from unnest(cast(? as text[]), cast(? as text[]), cast(? as text[]), "
            "cast(? as numeric[]), cast(? as numeric[]), cast(? as numeric[]), cast(? as date[])) "
            "with ordinality as m(ckbm, spbm, scph, dq, da, dd, yxqz, n) order by m.n "
            "on conflict (CKBM, SPBM, SCPH) do update set "
            "KCSL = k.KCSL + excluded.KCSL, KCJE = k.KCJE + excluded.KCJE, "
            "JCSL = k.JCSL + excluded.JCSL, "
            "CBJJ = case when k.KCSL + excluded.KCSL > 0 then "
            "round((k.KCJE + excluded.KCJE) / (k.KCSL + excluded.KCSL), %1) "
            "else k.CBJJ end, YXQZ = coalesce(excluded.YXQZ, k.YXQZ)%2")
                  .arg(m_options.costDecimals)
                  .arg(checkNegative ? QStringLiteral(" returning k.CKBM, k.SPBM, k.SCPH, k.KCSL")
                                     : QString());
    }
    m_queue->add(
        sql,
        { textArray(warehouses), textArray(goods), textArray(batches), plainArray(quantities),
            plainArray(amounts), plainArray(deposits), plainArray(expiries) },
        [this, moves, checkNegative](const QList<QSqlRecord> &rows, int moved, QString *error) {
            if (!checkNegative) {
                if (moved == moves.size())
                    return true;
                *error = QStringLiteral("库存记录无法建立：%1").arg(moves.first().goods);
                return false;
            }
            QHash<QString, Decimal> after;
            for (const QSqlRecord &r : rows) {
                after.insert(
                    stockKey(r.value(0).toString(), r.value(1).toString(), r.value(2).toString()),
                    Decimal::fromVariant(r.value(3))
                        .rounded(qtyScale, Decimal::Rounding::HalfAwayFromZero));
            }
            for (const StockMove &m : moves) {
                const auto it
                    = after.constFind(stockKey(m.warehouse, m.goods, normalisedBatch(m.batch)));
                if (it == after.cend()) {
                    *error = QStringLiteral("库存记录无法建立：%1").arg(m.goods);
                    return false;
                }
                if (!it->isNegative())
                    continue;
                if (m.negative == NegativeStock::Refuse) {
                    *error = m.negativeMessage;
                    return false;
                }
                if (m.negative == NegativeStock::Warn)
                    warn(m.negativeMessage);
            }
            return true;
        },
        refusing);
    return true;
}

// ---- post -------------------------------------------------------------------------------------

namespace {

// The claim: SH moves only from the state the window showed, and returns the header as it now
// stands (which saves the server a round trip).
QString claimStatement(const PostingRule &rule, Action action)
{
    const QString claim = action == Action::Audit
        ? QStringLiteral(
            "update %1 set SH = 'T' where ID = ? and (SH = 'F' or SH is null) returning %2")
        : QStringLiteral(
            "update %1 set SH = 'F' where ID = ? and SH is not null and SH <> 'F' returning %2");
    return claim.arg(rule.headerTable, billColumns(rule.headerTable));
}

// The lines in the order the bill shows them, so that a refusal can name a line by its place.
QString linesStatement(const PostingRule &rule)
{
    bool numbered = false;
    if (const schema::Table *t = schema::findTable(rule.linesTable)) {
        for (const schema::Column &c : t->columns)
            numbered = numbered || c.name.compare(QLatin1String("DJXH"), Qt::CaseInsensitive) == 0;
    }
    return QStringLiteral("select %1 from %2 where ID = ?%3")
        .arg(billColumns(rule.linesTable), rule.linesTable,
            numbered ? QStringLiteral(" order by DJXH") : QString());
}

// A posting commits on its own: it never joins a transaction open on the connection.
bool isOwnTransaction(const TransactionGuard &tx, Result *result)
{
    if (!tx.isActive()) {
        result->error = tx.lastError();
        return false;
    }
    if (!tx.isOutermost()) {
        result->error = QStringLiteral("审核不能在另一个事务中进行");
        return false;
    }
    return true;
}

// Why the claim changed nothing.
void explainClaimMissed(QSqlDatabase db, const PostingRule &rule, const QString &id, Result *result)
{
    const bool exists = Db::query(
        db, QStringLiteral("select ID from %1 where ID = ?").arg(rule.headerTable), { id })
                            .next();
    result->claimedElsewhere = exists;
    result->error = !exists ? QStringLiteral("单据不存在！")
        : result->action == Action::Audit
        ? QStringLiteral("该单据已经审核（可能是其他电脑刚刚审核了它），本次没有做任何更改。")
        : QStringLiteral("该单据已经取消审核（可能是其他电脑刚刚取消了它），本次没有做任何更改。");
}

// The first stored line with goods that breaks the bill's sign rules, named by its place in
// the bill and its goods; empty when none does. A line without goods posts nothing.
QString storedLineBreach(const LineSigns &signs, const StoredBill &bill)
{
    for (qsizetype i = 0; i < bill.lines.size(); ++i) {
        const QString goods = bill.lines.at(i).value(QStringLiteral("SPBM")).toString().trimmed();
        if (goods.isEmpty())
            continue;
        if (const QString why = signs.breachOf(bill.lines.at(i)); !why.isEmpty())
            return QStringLiteral("第%1行（%2）：%3，请改正后再审核！").arg(i + 1).arg(goods, why);
    }
    return {};
}

// Steps 3 and 4 on an open transaction: the stock rows in key order, then the rule's effects.
// False with the result's error (and no warnings).
bool moveAndAffect(const PostingRule &rule, const StoredBill &bill, Context &context,
    Result *result, const std::function<QString()> &queuedError)
{
    auto fail = [&](const QString &error) {
        // A statement the queue sent on the way failed first: that is the cause.
        const QString first = queuedError();
        result->error = first.isEmpty() ? error : first;
        result->warnings.clear();
        return false;
    };
    QString error;
    if (context.action() == Action::Audit) {
        if (const QString why = storedLineBreach(rule.lineSigns, bill); !why.isEmpty())
            return fail(why);
    }
    if (rule.precondition && !rule.precondition(context, bill, &error))
        return fail(error);
    QList<StockMove> moves = rule.moves ? rule.moves(bill) : QList<StockMove>();
    for (StockMove &m : moves)
        m.batch = normalisedBatch(m.batch);
    std::stable_sort(moves.begin(), moves.end(), keyLess);
    if (!context.moveStocks(moves, &error))
        return fail(error);
    if (const QString f = fault(QStringLiteral("stock")); !f.isEmpty())
        return fail(f);
    if (rule.otherEffects && !rule.otherEffects(context, bill, &error))
        return fail(error);
    if (const QString f = fault(QStringLiteral("effects")); !f.isEmpty())
        return fail(f);
    return true;
}

// The server's posting: the begin, the claim and the read in one round trip; the stock moves,
// the effects and the commit in another (more only where an answer is needed on the way).
Result postOnServer(const PostingRule &rule, const QString &id, Action action, const Options &opts)
{
    Result result;
    result.action = action;
    QSqlDatabase db = opts.db;
    TransactionGuard tx(db, TransactionGuard::OwnStatements);
    if (!isOwnTransaction(tx, &result))
        return result;
    Context::Queue queue(db);
    StoredBill bill;
    bill.id = id;
    bool claimed = false;
    queue.add(QStringLiteral("begin"), {});
    queue.add(
        claimStatement(rule, action), { id }, [&](const QList<QSqlRecord> &rows, int, QString *) {
            claimed = !rows.isEmpty();
            if (claimed)
                bill.header = rows.first();
            return true;
        });
    // Read after the claim has the header row: a save that was under way has landed by then.
    queue.add(linesStatement(rule), { id }, [&](const QList<QSqlRecord> &rows, int, QString *) {
        bill.lines = rows;
        return true;
    });
    if (!queue.flush(&result.error))
        return result;
    if (!claimed) {
        explainClaimMissed(db, rule, id, &result);
        return result;
    }
    if (const QString f = fault(QStringLiteral("claim")); !f.isEmpty()) {
        result.error = f;
        return result;
    }

    Context context(db, action, opts, &result.warnings);
    context.setQueue(&queue);
    // A step that failed on its own may come after one the server has yet to answer: that
    // one's failure comes first.
    auto earlierFailure = [&queue] {
        QString ignored;
        queue.flush(&ignored);
        return queue.error();
    };
    if (!moveAndAffect(rule, bill, context, &result, earlierFailure))
        return result;
    if (queue.hasUndecided() && !queue.flush(&result.error)) {
        result.warnings.clear();
        return result;
    }

    if (!tx.mayCommit()) {
        result.error = tx.lastError();
        result.warnings.clear();
        return result;
    }
    queue.add(QStringLiteral("commit"), {});
    if (!queue.flush(&result.error)) {
        result.warnings.clear();
        return result;
    }
    tx.committed();
    result.ok = true;
    return result;
}

} // namespace

Result post(const PostingRule &rule, const QString &id, Action action, const Options &options)
{
    Options opts = options;
    if (!opts.db.isValid())
        opts.db = Db::main();
    QSqlDatabase db = opts.db;
    if (Dialect::of(db).isServer())
        return postOnServer(rule, id, action, opts);

    Result result;
    result.action = action;
    TransactionGuard tx(db);
    if (!isOwnTransaction(tx, &result))
        return result;

    // 1. Claim the bill: only from the state the window showed.
    StoredBill bill;
    bill.id = id;
    {
        QString err;
        const QList<QSqlRecord> claimed
            = Db::preparedRecords(db, claimStatement(rule, action), { id }, &err);
        if (!err.isEmpty()) {
            result.error = err;
            return result;
        }
        if (claimed.isEmpty()) {
            explainClaimMissed(db, rule, id, &result);
            return result;
        }
        bill.header = claimed.first();
    }
    if (const QString f = fault(QStringLiteral("claim")); !f.isEmpty()) {
        result.error = f;
        return result;
    }

    // 2. The bill's lines as stored.
    {
        QString err;
        bill.lines = Db::preparedRecords(db, linesStatement(rule), { id }, &err);
        if (!err.isEmpty()) {
            result.error = err;
            return result;
        }
    }

    // 3. and 4. Stock rows in key order, then accounts and other tables.
    Context context(db, action, opts, &result.warnings);
    if (!moveAndAffect(rule, bill, context, &result, [] { return QString(); }))
        return result;

    // 5. Commit.
    if (!tx.commit()) {
        result.error = tx.lastError();
        result.warnings.clear();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace Posting
