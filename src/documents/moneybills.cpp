/*
 * Builds the BillDescriptors of the money bills: settlement receipt and payment, top-up, and
 * income/expense. It also holds the settlement helpers that work on a BillModel. openBills gathers
 * a party's audited bills that still owe, from every table the settlement kind covers.
 * loadOpenBills appends those not yet on the bill as lines, and applySettlementTotal then puts the
 * sum of the lines' BCSK into SS, or into CS for stored value. settlementKind maps Receipt and
 * Payment onto MoneyPosting's tables and columns.
 */
#include "moneybills.h"

#include "billmodel.h"
#include "database.h"

#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

namespace MoneyBills {

namespace {

using C = BillDescriptor::GridColumn;

// The common base of the single-record bills: a header table only, with dropEmptyLines off.
BillDescriptor oneRecord(const QString &window, const QString &caption, const QString &kind,
    const QString &printKey, const QString &table)
{
    BillDescriptor d;
    d.windowName = window;
    d.caption = caption;
    d.kind = kind;
    d.printKey = printKey;
    d.headerTable = table;
    d.dropEmptyLines = false;
    return d;
}

} // namespace

const MoneyPosting::SettlementKind &settlementKind(Settlement which)
{
    return which == Settlement::Receipt ? MoneyPosting::receipt() : MoneyPosting::payment();
}

BillDescriptor settlementDescriptor(Settlement which)
{
    const bool receipt = which == Settlement::Receipt;
    const MoneyPosting::SettlementKind &k = settlementKind(which);
    BillDescriptor d;
    d.windowName = receipt ? QStringLiteral("Tskd") : QStringLiteral("Tfkd");
    d.caption = receipt ? QStringLiteral("收款单") : QStringLiteral("付款单");
    d.kind = receipt ? QStringLiteral("SKD") : QStringLiteral("FKD");
    d.printKey = receipt ? QStringLiteral("skd") : QStringLiteral("fkd");
    d.headerTable = k.headerTable;
    d.linesTable = k.linesTable;
    d.party = receipt ? BillDescriptor::Party::Customer : BillDescriptor::Party::Supplier;
    d.partyCodeColumn = k.headerPartyColumn;
    d.partyNameColumn = receipt ? QStringLiteral("KHMC") : QStringLiteral("GHSMC");
    d.partyTable = k.partyTable;
    d.partyPickerTag = receipt ? QStringLiteral("TSKD") : QStringLiteral("TFKD");
    // Receipts default both SS and CS to zero when empty, payments only SS. applySettlementTotal
    // decides whether a bill carries CS by looking at this list, and the print totals reuse it.
    d.zeroWhenEmpty = receipt ? QStringList { QStringLiteral("SS"), QStringLiteral("CS") }
                              : QStringList { QStringLiteral("SS") };
    d.dropEmptyLines = false;
    d.noLinesMessage = QStringLiteral("请先选择单据！");
    d.printTotalColumns = d.zeroWhenEmpty;
    // The lines carry the fields of the records openBills builds, DJLX through BZ, plus ID.
    d.columns = {
        C { QStringLiteral("ID"), QStringLiteral("单号"), true, false, {}, true },
        C { QStringLiteral("DJLX"), QStringLiteral("单据类型"), true },
        C { QStringLiteral("DJ_ID"), QStringLiteral("单号"), true },
        C { QStringLiteral("RQ"), QStringLiteral("日期"), true },
        C { QStringLiteral("JBR"), QStringLiteral("经办人"), true },
        C { QStringLiteral("ZDR"), QStringLiteral("制单人"), true },
        C { QStringLiteral("ZSL"), QStringLiteral("总数量"), true },
        C { QStringLiteral("ZJE"), QStringLiteral("总金额"), true, true, QStringLiteral("#0.00") },
        C { QStringLiteral("SS"), QStringLiteral("实收"), true, true, QStringLiteral("#0.00") },
        C { QStringLiteral("QK"), QStringLiteral("欠款"), true, true, QStringLiteral("#0.00") },
        C { QStringLiteral("BCSK"), receipt ? QStringLiteral("本次收款") : QStringLiteral("本次付款"),
            false, true, QStringLiteral("#0.00") },
        C { QStringLiteral("BZ"), QStringLiteral("备注") },
    };
    d.posting = MoneyPosting::settlementRule(k);
    return d;
}

BillDescriptor topUpDescriptor()
{
    // A top-up has a customer party and four amounts that are zeroed when empty.
    BillDescriptor d = oneRecord(QStringLiteral("TCZD"), QStringLiteral("客户充值单"),
        QStringLiteral("CZD"), QStringLiteral("czd"), QStringLiteral("CZD_ZB"));
    d.party = BillDescriptor::Party::Customer;
    d.partyCodeColumn = QStringLiteral("KHBM");
    d.partyNameColumn = QStringLiteral("KH");
    d.partyTable = QStringLiteral("BM_KH");
    d.partyPickerTag = QStringLiteral("TCZD");
    d.zeroWhenEmpty = { QStringLiteral("JE"), QStringLiteral("ZS"), QStringLiteral("ZSJF"),
        QStringLiteral("ZJE") };
    d.posting = MoneyPosting::topUpRule();
    return d;
}

BillDescriptor incomeExpenseDescriptor(bool expense)
{
    // Income and expense bills get no party, zero defaults or posting rule here.
    return expense ? oneRecord(QStringLiteral("TZCD"), QStringLiteral("费用支出单"),
                         QStringLiteral("ZCD"), QStringLiteral("zcd"), QStringLiteral("ZCD_ZB"))
                   : oneRecord(QStringLiteral("TSRD"), QStringLiteral("其它收入单"),
                         QStringLiteral("SRD"), QStringLiteral("srd"), QStringLiteral("SRD_ZB"));
}

QList<QSqlRecord> openBills(Settlement which, const QString &party, QString *error)
{
    QList<QSqlRecord> out;
    // One query runs for each settled table of the kind.
    for (const MoneyPosting::SettledKind &k : settlementKind(which).settled) {
        // Reads only audited bills (SH = 'T') of the party with a non-zero QK, ordered by date and
        // then id. Each table's paid column is read under the alias PAID and ends up in SS.
        QSqlQuery q = Db::query(
            QStringLiteral("select ID, RQ, JBR, ZDR, ZSL, ZJE, %1 as PAID, QK, BZ from %2 where "
                           "%3 = ? and SH = 'T' and QK <> 0 order by RQ, ID")
                .arg(k.paidColumn, k.table, settlementKind(which).partyColumn),
            { party });
        // A failed query returns an empty list, dropping the rows gathered from earlier tables.
        // The error text is reported only when `error` is given.
        if (!q.isActive()) {
            if (error)
                *error = q.lastError().text();
            return {};
        }
        while (q.next()) {
            QSqlRecord r;
            auto add = [&r](const QString &name, const QVariant &v) {
                QSqlField f(name);
                f.setValue(v);
                r.append(f);
            };
            // QK is multiplied by the kind's sign. Example: QK 120.00 with sign -1 gives -120.00,
            // used both as the open amount and as this settlement's default BCSK.
            const Decimal open = Decimal::fromVariant(q.value(7)) * Decimal(k.sign);
            add(QStringLiteral("DJLX"), k.lineKind);
            add(QStringLiteral("DJ_ID"), q.value(0));
            add(QStringLiteral("RQ"), q.value(1));
            add(QStringLiteral("JBR"), q.value(2));
            add(QStringLiteral("ZDR"), q.value(3));
            add(QStringLiteral("ZSL"), q.value(4));
            add(QStringLiteral("ZJE"), q.value(5));
            add(QStringLiteral("SS"), q.value(6));
            add(QStringLiteral("QK"), open.toVariant());
            add(QStringLiteral("BCSK"), open.toVariant());
            add(QStringLiteral("BZ"), q.value(8));
            out << r;
        }
    }
    return out;
}

int loadOpenBills(BillModel &bill, Settlement which, const QString &party)
{
    // An audited bill is left as it is and 0 is reported as added.
    if (bill.isAudited())
        return 0;
    QSet<QString> named;
    // A new bill drops all its lines, removed from the last so the remaining indexes stay valid. A
    // stored bill keeps its lines and records each as kind and id joined by a newline, so
    // reloading adds only bills not yet listed.
    if (bill.isNewBill()) {
        // Lines of another party chosen before are not this bill's any more.
        for (int r = bill.lineCount() - 1; r >= 0; --r)
            bill.removeLine(r);
    } else {
        for (int r = 0; r < bill.lineCount(); ++r)
            named.insert(bill.line(r, QStringLiteral("DJLX")).toString() + QLatin1Char('\n')
                + bill.line(r, QStringLiteral("DJ_ID")).toString());
    }
    int added = 0;
    for (const QSqlRecord &open : openBills(which, party)) {
        const QString key = open.value(QStringLiteral("DJLX")).toString() + QLatin1Char('\n')
            + open.value(QStringLiteral("DJ_ID")).toString();
        if (named.contains(key))
            continue;
        const int row = bill.appendLine();
        // Every field of the record is copied by name into the new line.
        for (int i = 0; i < open.count(); ++i)
            bill.setLineValue(row, open.fieldName(i), open.value(i));
        ++added;
    }
    // postLine runs even when no line was added.
    bill.postLine();
    return added;
}

void applySettlementTotal(BillModel &bill, bool storedValue)
{
    if (bill.isAudited())
        return;
    const Decimal sum = bill.lineSum(QStringLiteral("BCSK"));
    // Only receipts list CS, so `storedValue` has no effect on a payment.
    const bool hasStoredValue = bill.descriptor().zeroWhenEmpty.contains(QStringLiteral("CS"));
    const bool toStored = storedValue && hasStoredValue;
    // Example: lines summing to 300 on a receipt with storedValue set give SS Decimal() and CS
    // 300; without storedValue they give SS 300 and CS Decimal(). Each field is written only when
    // it differs or is NULL.
    if (bill.headerDecimal(QStringLiteral("SS")) != (toStored ? Decimal() : sum)
        || bill.header(QStringLiteral("SS")).isNull())
        bill.setHeader(QStringLiteral("SS"), (toStored ? Decimal() : sum).toVariant());
    if (hasStoredValue
        && (bill.headerDecimal(QStringLiteral("CS")) != (toStored ? sum : Decimal())
            || bill.header(QStringLiteral("CS")).isNull()))
        bill.setHeader(QStringLiteral("CS"), (toStored ? sum : Decimal()).toVariant());
}

std::optional<Decimal> topUpTotal(
    const std::optional<Decimal> &amount, const std::optional<Decimal> &bonus)
{
    // Nothing is returned only when both are missing. A missing one counts as Decimal(), so amount
    // 100 with bonus 20 gives 120.
    if (!amount && !bonus)
        return std::nullopt;
    return amount.value_or(Decimal()) + bonus.value_or(Decimal());
}

} // namespace MoneyBills
