#include "posting.h"

#include "database.h"
#include "dialect.h"
#include "schema.h"
#include "session.h"
#include "txguard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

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
// gains a column.
QString billColumns(const QString &table)
{
    thread_local QHash<QString, QString> known;
    auto it = known.constFind(table);
    if (it == known.cend()) {
        QStringList names;
        if (const schema::Table *t = schema::findTable(table)) {
            for (const schema::Column &c : t->columns)
                names << c.name;
        }
        it = known.insert(
            table, names.isEmpty() ? QStringLiteral("*") : names.join(QLatin1Char(',')));
    }
    return *it;
}

bool readLines(QSqlDatabase db, const PostingRule &rule, StoredBill *bill, QString *error)
{
    QString err;
    bill->lines = Db::preparedRecords(db,
        QStringLiteral("select %1 from %2 where ID = ?")
            .arg(billColumns(rule.linesTable), rule.linesTable),
        { bill->id }, &err);
    if (!err.isEmpty()) {
        *error = err;
        return false;
    }
    return true;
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

// ---- Context ----------------------------------------------------------------------------------

Context::Context(QSqlDatabase db, Action action, const Options &options, QStringList *warnings)
    : m_db(db)
    , m_action(action)
    , m_options(options)
    , m_warnings(warnings)
{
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
    return Db::preparedExec(m_db, sql, values, error);
}

bool Context::addToColumns(const QString &table, const QString &keyColumn, const QVariant &key,
    const QList<QPair<QString, Decimal>> &deltas, QString *error, int *rows)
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
    // Kept prepared: every posting moves the same accounts (a prepare is a round trip to the
    // server).
    return Db::preparedExec(m_db,
        QStringLiteral("update %1 set %2 where %3 = ?")
            .arg(table, sets.join(QStringLiteral(", ")), keyColumn),
        values, error, rows);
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

    const QString update
        = QStringLiteral("update KC_KCDTB set KCSL = round(KCSL + ?, %1), KCJE = round(KCJE + ?, "
                         "%2), JCSL = round(JCSL + ?, %3)%4 where CKBM = ? and SPBM = ? and "
                         "SCPH = ? returning KCSL, KCJE, JCSL")
              .arg(qtyScale)
              .arg(amountScale)
              .arg(depositScale)
              .arg(copyExpiry ? QStringLiteral(", YXQZ = ?") : QString());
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
    const Dialect d = Dialect::of(m_db);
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
    // Locally, and where one row is moved twice (each move then sees the one before), row by
    // row: a local statement costs no round trip.
    if (!d.isServer() || !distinct || moves.isEmpty()) {
        for (const StockMove &m : moves) {
            StockRow after;
            if (!moveStock(m, &after, error))
                return false;
        }
        return true;
    }

    static const int qtyScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("KCSL"));
    static const int amountScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("KCJE"));
    static const int depositScale = columnScale(QStringLiteral("KC_KCDTB"), QStringLiteral("JCSL"));
    const int sign = this->sign();
    // The moves travel as one bound JSON value; amounts as decimal text, so nothing is lost.
    QJsonArray rows;
    for (int i = 0; i < moves.size(); ++i) {
        const StockMove &m = moves.at(i);
        const QString batch = normalisedBatch(m.batch);
        QJsonObject o;
        o.insert(QStringLiteral("n"), i);
        o.insert(QStringLiteral("ckbm"), m.warehouse);
        o.insert(QStringLiteral("spbm"), m.goods);
        o.insert(QStringLiteral("scph"), batch);
        o.insert(QStringLiteral("dq"), (Money::round(m.quantity, qtyScale) * sign).toString());
        o.insert(QStringLiteral("da"), (Money::round(m.amount, amountScale) * sign).toString());
        o.insert(QStringLiteral("dd"), (Money::round(m.deposit, depositScale) * sign).toString());
        if (m.expiry.isValid() && batch != noBatch)
            o.insert(QStringLiteral("yxqz"), m.expiry.toString(Qt::ISODate));
        rows.append(o);
    }
    // Rows are taken in the order of `n` (the key order), each created when missing and
    // locked as it is reached; every column moves relative to what the row holds, and the
    // average cost comes from the values the move leaves.
    const QString sql = QStringLiteral(
        "insert into KC_KCDTB as k (CKBM, SPBM, SCPH, KCSL, KCJE, JCSL, CBJJ, YXQZ) "
        "select m.ckbm, m.spbm, m.scph, round(m.dq, %1), round(m.da, %2), round(m.dd, %3), "
        "case when round(m.dq, %1) > 0 then round(round(m.da, %2) / round(m.dq, %1), %4) "
        "else 0 end, m.yxqz "
        "from json_to_recordset(cast(? as json)) as m(n int, ckbm text, spbm text, scph text, "
        "dq numeric, da numeric, dd numeric, yxqz date) order by m.n "
        "on conflict (CKBM, SPBM, SCPH) do update set "
        "KCSL = round(k.KCSL + excluded.KCSL, %1), KCJE = round(k.KCJE + excluded.KCJE, %2), "
        "JCSL = round(k.JCSL + excluded.JCSL, %3), "
        "CBJJ = case when round(k.KCSL + excluded.KCSL, %1) > 0 then "
        "round(round(k.KCJE + excluded.KCJE, %2) / round(k.KCSL + excluded.KCSL, %1), %4) "
        "else k.CBJJ end, YXQZ = coalesce(excluded.YXQZ, k.YXQZ) "
        "returning k.CKBM, k.SPBM, k.SCPH, k.KCSL, k.KCJE, k.JCSL")
                            .arg(qtyScale)
                            .arg(amountScale)
                            .arg(depositScale)
                            .arg(m_options.costDecimals);
    QString err;
    const QList<QSqlRecord> moved = Db::preparedRecords(m_db, sql,
        { QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)) }, &err);
    if (!err.isEmpty()) {
        *error = err;
        return false;
    }
    QHash<QString, StockRow> after;
    for (const QSqlRecord &r : moved) {
        StockRow row;
        row.quantity = Decimal::fromVariant(r.value(3)).rounded(
            qtyScale, Decimal::Rounding::HalfAwayFromZero);
        row.amount = Decimal::fromVariant(r.value(4)).rounded(
            amountScale, Decimal::Rounding::HalfAwayFromZero);
        row.deposit = Decimal::fromVariant(r.value(5)).rounded(
            depositScale, Decimal::Rounding::HalfAwayFromZero);
        after.insert(stockKey(r.value(0).toString(), r.value(1).toString(),
                         r.value(2).toString()),
            row);
    }
    for (const StockMove &m : moves) {
        const auto it = after.constFind(stockKey(m.warehouse, m.goods, normalisedBatch(m.batch)));
        if (it == after.cend()) {
            *error = QStringLiteral("库存记录无法建立：%1").arg(m.goods);
            return false;
        }
        if (it->quantity.sign() > 0 || !m_options.refuseNegative || !it->quantity.isNegative())
            continue;
        if (m.negative == NegativeStock::Refuse) {
            *error = m.negativeMessage;
            return false;
        }
        if (m.negative == NegativeStock::Warn)
            warn(m.negativeMessage);
    }
    return true;
}

// ---- post -------------------------------------------------------------------------------------

Result post(const PostingRule &rule, const QString &id, Action action, const Options &options)
{
    Result result;
    result.action = action;
    Options opts = options;
    if (!opts.db.isValid())
        opts.db = Db::main();
    QSqlDatabase db = opts.db;

    TransactionGuard tx(db);
    if (!tx.isActive()) {
        result.error = tx.lastError();
        return result;
    }
    if (!tx.isOutermost()) {
        result.error = QStringLiteral("审核不能在另一个事务中进行");
        return result;
    }

    // 1. Claim the bill: only from the state the window showed. The claim returns the header
    //    as it now stands, which saves the server a round trip.
    const QString claim = action == Action::Audit
        ? QStringLiteral(
            "update %1 set SH = 'T' where ID = ? and (SH = 'F' or SH is null) returning %2")
        : QStringLiteral(
            "update %1 set SH = 'F' where ID = ? and SH is not null and SH <> 'F' returning %2");
    StoredBill bill;
    bill.id = id;
    {
        QString err;
        const QList<QSqlRecord> claimed = Db::preparedRecords(db,
            claim.arg(rule.headerTable, billColumns(rule.headerTable)), { id }, &err);
        if (!err.isEmpty()) {
            result.error = err;
            return result;
        }
        if (claimed.isEmpty()) {
            const bool exists = Db::query(
                db, QStringLiteral("select ID from %1 where ID = ?").arg(rule.headerTable), { id })
                                    .next();
            result.claimedElsewhere = exists;
            result.error = !exists ? QStringLiteral("单据不存在！")
                : action == Action::Audit
                ? QStringLiteral(
                    "该单据已经审核（可能是其他电脑刚刚审核了它），本次没有做任何更改。")
                : QStringLiteral(
                    "该单据已经取消审核（可能是其他电脑刚刚取消了它），本次没有做任何更改。");
            return result;
        }
        bill.header = claimed.first();
    }
    if (const QString f = fault(QStringLiteral("claim")); !f.isEmpty()) {
        result.error = f;
        return result;
    }

    // 2. The bill's lines as stored.
    if (!readLines(db, rule, &bill, &result.error))
        return result;

    // 3. Stock rows, in key order.
    Context context(db, action, opts, &result.warnings);
    QList<StockMove> moves = rule.moves ? rule.moves(bill) : QList<StockMove>();
    for (StockMove &m : moves)
        m.batch = normalisedBatch(m.batch);
    std::stable_sort(moves.begin(), moves.end(), keyLess);
    if (!context.moveStocks(moves, &result.error)) {
        result.warnings.clear();
        return result;
    }
    if (const QString f = fault(QStringLiteral("stock")); !f.isEmpty()) {
        result.error = f;
        result.warnings.clear();
        return result;
    }

    // 4. Accounts and other tables.
    if (rule.otherEffects && !rule.otherEffects(context, bill, &result.error)) {
        result.warnings.clear();
        return result;
    }
    if (const QString f = fault(QStringLiteral("effects")); !f.isEmpty()) {
        result.error = f;
        result.warnings.clear();
        return result;
    }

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
