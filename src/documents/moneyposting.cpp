/*
 * Builds the posting rules that confirm and cancel receipts, payments and top-ups, and the guard
 * that keeps a settled goods bill audited. Each rule's otherEffects gets a Posting::Context (its
 * sign, action and database) and the stored bill. settle walks the lines with one conditional
 * relative update per settled bill, then one update of the party. Each update is checked by a
 * callback that turns "no row changed" into a message from refusal or updateRefused. The context's
 * sign multiplies every amount, so the same statements both apply and reverse the effects.
 */
#include "moneyposting.h"

#include "bookrows.h"
#include "database.h"
#include "member.h"

#include <QSqlError>
#include <QSqlQuery>

namespace MoneyPosting {

namespace {

// Why a conditional update of the row `code` of `table` (a fixed name) changed nothing:
// `reason` when the row is there, else that it is not.
QString updateRefused(
    QSqlDatabase db, const QString &table, const QString &code, const QString &reason)
{
    // Only called after an update changed nothing, so this lookup tells a missing row apart from a
    // condition that failed.
    const bool exists
        = Db::query(db, QStringLiteral("select BM from %1 where BM = ?").arg(table), { code })
              .next();
    return exists ? reason : BookRows::missingText(table, code);
}

// Runs an update with bound values and gives the rows it changed.
bool update(
    QSqlDatabase db, const QString &sql, const QVariantList &values, int *rows, QString *error)
{
    return Db::preparedExec(db, sql, values, error, rows);
}

Decimal scaled(const QString &table, const QString &column, const Decimal &v)
{
    return Money::round(v, Posting::columnScale(table, column));
}

// Why a settled bill refused its line: it is gone, no longer audited, another party's, or
// not open by that much any more.
QString refusal(QSqlDatabase db, const SettledKind &k, const QString &number,
    const QString &partyColumn, const QString &party, const Decimal &amount)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select SH, %1, QK from %2 where ID = ?").arg(partyColumn, k.table),
        { number });
    // The checks run in the update's order of conditions; when the row exists, is audited and
    // belongs to the party, the only condition left is the open amount.
    if (!q.next())
        return QStringLiteral("%1 %2 不存在！").arg(k.lineKind, number);
    if (q.value(0).toString() != QLatin1String("T"))
        return QStringLiteral("%1 %2 已不是审核状态，不能结算！").arg(k.lineKind, number);
    if (q.value(1).toString().compare(party, Qt::CaseInsensitive) != 0)
        return QStringLiteral("%1 %2 不属于当前往来单位！").arg(k.lineKind, number);
    // The open amount is shown in the line's terms: a return with QK 30 and sign -1 shows as -30,
    // like the negative line amount typed for it.
    const Decimal open = Money::round(Decimal::fromVariant(q.value(2)), 2) * Decimal(k.sign);
    return QStringLiteral(
        "%1 %2 现在的欠款为 %3，本次结算 %4 超出了欠款（可能其他电脑刚刚结算了它）！")
        .arg(k.lineKind, number, open.toString(2), amount.toString(2));
}

bool settle(const SettlementKind &kind, Posting::Context &context, const Posting::StoredBill &bill,
    QString *error)
{
    const int sign = context.sign();
    const QString party = bill.headerValue(kind.headerPartyColumn).toString();
    // An empty party refuses the whole posting before any update is sent.
    if (party.trimmed().isEmpty()) {
        *error = QStringLiteral("请输入客户编码和姓名!");
        return false;
    }
    Decimal settledTotal;
    for (const QSqlRecord &line : bill.lines) {
        const QString number = line.value(QStringLiteral("DJ_ID")).toString();
        const Decimal amount
            = Money::round(Decimal::fromVariant(line.value(QStringLiteral("BCSK"))), 2);
        // Lines without a bill number or with an amount rounding to 0.00 post nothing, so blank
        // grid rows are harmless.
        if (number.trimmed().isEmpty() || amount.isZero())
            continue;
        const QString lineKind = line.value(QStringLiteral("DJLX")).toString();
        const SettledKind *k = nullptr;
        // A line kind that no settled kind knows refuses the posting; if two kinds shared a line
        // kind, the last one would be used.
        for (const SettledKind &candidate : kind.settled) {
            if (candidate.lineKind == lineKind)
                k = &candidate;
        }
        if (!k) {
            *error = QStringLiteral("单据类型“%1”不能在此结算！").arg(lineKind);
            return false;
        }
        // The amount as the settled bill counts it: a return's line is negative, its QK not.
        const Decimal onBill = amount * Decimal(k->sign);
        const int hkScale = Posting::columnScale(k->table, QStringLiteral("HK"));
        // QK falls and HK rises by the same signed amount: confirming 100 against QK 250 gives QK
        // 150 and HK 100, and reversing adds it back.
        QString sql = QStringLiteral("update %1 set QK = round(QK - ?, 2), HK = round(coalesce(HK, "
                                     "0) + ?, %2) where ID = ? and SH = 'T' and %3 = ?")
                          .arg(k->table)
                          .arg(hkScale)
                          .arg(kind.partyColumn);
        QVariantList values { (onBill * Decimal(sign)).toVariant(),
            (onBill * Decimal(sign)).toVariant(), number, party };
        // Only a positive sign adds the open-amount condition; a reversal puts the amount back
        // without one.
        if (sign > 0) {
            // Settled only while it is still open by that much, in the same direction: two
            // receipts of one bill can never both take it.
            sql += onBill.isNegative() ? QStringLiteral(" and round(QK, 2) <= ?")
                                       : QStringLiteral(" and round(QK, 2) >= ?");
            // Example: onBill 100 needs round(QK, 2) >= 100; onBill -20 needs QK <= -20, so an
            // amount never crosses to the other side.
            values << onBill.toVariant();
        }
        // The updates of all lines and the party's go to the server together.
        const auto refused = [settled = *k, number, partyColumn = kind.partyColumn, party, amount](
                                 QSqlDatabase db, int rows, QString *error) {
            if (rows > 0)
                return true;
            *error = refusal(db, settled, number, partyColumn, party, amount);
            return false;
        };
        if (!context.execChecked(sql, values, refused, error))
            return false;
        // The sum keeps the lines' signs: a sale of 100 and a return of -30 give 70.
        settledTotal += amount;
    }

    // The party by what the lines settled; a receipt's stored-value part off its balance.
    const Decimal debt = settledTotal * Decimal(sign);
    const bool usesStoredValue
        = kind.storedValue && !Money::round(bill.headerDecimal(QStringLiteral("CS")), 2).isZero();
    // When CS is not zero, the whole settled debt also comes off ZHYE, not a separate CS amount.
    const Decimal stored = usesStoredValue ? debt : Decimal();
    const QString debtScale
        = QString::number(Posting::columnScale(kind.partyTable, QStringLiteral("ZHQK")));
    QString sql = QStringLiteral("update %1 set ZHQK = round(coalesce(ZHQK, 0) - ?, %2)")
                      .arg(kind.partyTable, debtScale);
    QVariantList values { debt.toVariant() };
    if (kind.storedValue) {
        sql += QStringLiteral(", ZHYE = round(coalesce(ZHYE, 0) - ?, %1)")
                   .arg(Posting::columnScale(kind.partyTable, QStringLiteral("ZHYE")));
        values << stored.toVariant();
    }
    sql += QStringLiteral(" where BM = ?");
    values << party;
    // Only taking stored value off is guarded by the balance; giving it back on a reversal is not.
    if (kind.storedValue && stored.sign() > 0) {
        sql += QStringLiteral(" and coalesce(ZHYE, 0) >= ?");
        values << stored.toVariant();
    }
    return context.execChecked(
        sql, values,
        [partyTable = kind.partyTable, party](QSqlDatabase db, int rows, QString *error) {
            if (rows > 0)
                return true;
            *error = updateRefused(db, partyTable, party, notEnoughStoredValue);
            return false;
        },
        error);
}

} // namespace

const SettlementKind &receipt()
{
    // Built once on first call; sales are settled with sign 1, and sales returns with -1 because
    // the shop owes on them.
    static const SettlementKind k {
        QStringLiteral("SKD_ZB"),
        QStringLiteral("SKD_MX"),
        QStringLiteral("BM_KH"),
        QStringLiteral("KHBM"),
        QStringLiteral("KHBM"),
        true,
        {
            { QStringLiteral("销售出库单"), QStringLiteral("XSD_ZB"), QStringLiteral("SS"), 1 },
            { QStringLiteral("销售退货单"), QStringLiteral("XTD_ZB"), QStringLiteral("SF"), -1 },
        },
        QStringLiteral("收款单"),
    };
    return k;
}

const SettlementKind &payment()
{
    // The supplier side mirrors the receipt, but stored value does not apply to payments.
    static const SettlementKind k {
        QStringLiteral("FKD_ZB"),
        QStringLiteral("FKD_MX"),
        QStringLiteral("BM_GHS"),
        QStringLiteral("GHSBM"),
        QStringLiteral("GHSBM"),
        false,
        {
            { QStringLiteral("采购入库单"), QStringLiteral("RKD_ZB"), QStringLiteral("SF"), 1 },
            { QStringLiteral("采购退货单"), QStringLiteral("THD_ZB"), QStringLiteral("SS"), -1 },
        },
        QStringLiteral("付款单"),
    };
    return k;
}

Posting::PostingRule settlementRule(const SettlementKind &kind)
{
    Posting::PostingRule rule;
    rule.headerTable = kind.headerTable;
    rule.linesTable = kind.linesTable;
    rule.otherEffects = [kind](Posting::Context &context, const Posting::StoredBill &bill,
                            QString *error) { return settle(kind, context, bill, error); };
    return rule;
}

Posting::PostingRule topUpRule()
{
    Posting::PostingRule rule;
    rule.headerTable = QStringLiteral("CZD_ZB");
    rule.linesTable = QStringLiteral("CZD_ZB"); // no lines: the header is read again, harmlessly
    rule.otherEffects = [](Posting::Context &context, const Posting::StoredBill &bill,
                            QString *error) {
        const QString member = bill.headerValue(QStringLiteral("KHBM")).toString();
        if (member.trimmed().isEmpty()) {
            *error = QStringLiteral("请输入姓名!");
            return false;
        }
        // The total is rounded to ZHYE's own scale, so the bound delta matches what the column
        // stores.
        const Decimal total = scaled(QStringLiteral("BM_KH"), QStringLiteral("ZHYE"),
            bill.headerDecimal(QStringLiteral("ZJE")));
        const int sign = context.sign();
        const int scale = Posting::columnScale(QStringLiteral("BM_KH"), QStringLiteral("ZHYE"));
        const Decimal delta = total * Decimal(sign);
        QString sql = QStringLiteral("update BM_KH set ZHYE = round(coalesce(ZHYE, 0) + ?, %1) "
                                     "where BM = ?")
                          .arg(scale);
        QVariantList values { delta.toVariant(), member };
        if (delta.isNegative()) {
            // What the member has spent of it cannot be taken back, nor a negative top-up
            // take more than the balance holds.
            sql += QStringLiteral(" and round(coalesce(ZHYE, 0) + ?, %1) >= 0").arg(scale);
            values << delta.toVariant();
        }
        int rows = 0;
        if (!update(context.db(), sql, values, &rows, error))
            return false;
        // No row changed means the member is missing or the balance condition failed; a reversal's
        // message starts with spentTopUp.
        if (rows == 0) {
            const QString shortOf = memberAccountRefusal(context.db(), member, -delta, {});
            *error = memberUpdateRefused(
                context.db(), member, sign < 0 ? spentTopUp + shortOf : shortOf);
            return false;
        }
        // The gift points ZSJF move in the bill's direction through the member posting, with the
        // other three amounts passed as zero.
        return UpdateMemberAccount(context.db(), member, sign > 0, Decimal(), Decimal(), Decimal(),
            bill.headerDecimal(QStringLiteral("ZSJF")), error);
    };
    return rule;
}

Posting::PostingRule keepSettledBillAudited(Posting::PostingRule rule)
{
    const auto earlier = rule.precondition;
    const QString table = rule.headerTable;
    rule.precondition = [earlier, table](Posting::Context &context, const Posting::StoredBill &bill,
                            QString *error) {
        // An earlier precondition runs first, and its refusal wins.
        if (earlier && !earlier(context, bill, error))
            return false;
        // Only un-auditing is guarded; confirming and other actions pass.
        if (context.action() != Posting::Action::Unaudit)
            return true;
        // The header as the claim returned it: a receipt confirmed meanwhile has landed (its
        // update of this row came first), and one confirmed later finds the bill unaudited.
        const Decimal settled = Money::round(bill.headerDecimal(QStringLiteral("HK")), 2);
        // Example: HK 70.004 rounds to 70.00, so the un-audit is refused with 70.00; an HK of 0
        // lets it proceed.
        if (settled.isZero())
            return true;
        *error = settledBillRefusal(context.db(), table, bill.id, settled);
        return false;
    };
    return rule;
}

QString settledBillRefusal(
    QSqlDatabase db, const QString &table, const QString &id, const Decimal &settled)
{
    // Receipts are searched before payments, and the first settled kind whose table matches,
    // ignoring case, decides the message.
    for (const SettlementKind *kind : { &receipt(), &payment() }) {
        for (const SettledKind &k : kind->settled) {
            if (k.table.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            QSqlQuery q = Db::query(db,
                QStringLiteral("select distinct z.ID from %1 z, %2 s where s.ID = z.ID and "
                               "s.DJ_ID = ? and s.DJLX = ? and z.SH = 'T' order by z.ID")
                    .arg(kind->headerTable, kind->linesTable),
                { id, k.lineKind });
            QStringList bills;
            while (q.next())
                bills << q.value(0).toString();
            // HK shows settled money even when no audited money bill is found, so the message then
            // names no bills.
            if (bills.isEmpty())
                return QStringLiteral("本单已有 %1 元由%2结算，不能取消审核！")
                    .arg(settled.abs().toString(2), kind->billName);
            return QStringLiteral(
                "本单已有 %1 元由%2 %3 结算，请先取消这些%2的审核，再取消本单的审核！")
                .arg(settled.abs().toString(2), kind->billName, bills.join(QStringLiteral("、")));
        }
    }
    // A table that neither kind settles still gets a refusal, without naming a bill kind.
    return QStringLiteral("本单已有 %1 元结算，不能取消审核！").arg(settled.abs().toString(2));
}

Decimal openAmount(const Decimal &total, const std::optional<Decimal> &paid, const Decimal &settled)
{
    const Decimal open = total - paid.value_or(Decimal()) - settled;
    // Example: total 500, paid 200, settled 350 gives -50, which is clamped to 0.
    return open.isNegative() ? Decimal(0) : open;
}

Decimal openAmount(const QVariant &total, const QVariant &paid, const QVariant &settled)
{
    // A Null, invalid or blank-string paid value becomes no value, which the other overload counts
    // as 0.
    const bool nothingPaid = paid.isNull() || !paid.isValid()
        || (paid.typeId() == QMetaType::QString && paid.toString().trimmed().isEmpty());
    return openAmount(Decimal::fromVariant(total),
        nothingPaid ? std::nullopt : std::optional<Decimal>(Decimal::fromVariant(paid)),
        Decimal::fromVariant(settled));
}

QString memberUpdateRefused(QSqlDatabase db, const QString &member, const QString &reason)
{
    return updateRefused(db, QStringLiteral("BM_KH"), member, reason);
}

} // namespace MoneyPosting
