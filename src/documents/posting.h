#pragma once

#include "money.h"
#include "numbersign.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

// Auditing and un-auditing goods bills: the one place that moves stock rows (KC_KCDTB).
//
// A bill kind supplies a PostingRule: its tables, the stock moves of its lines and the other
// effects of its audit (supplier or member accounts). Posting::post() then runs the whole
// audit or un-audit as one transaction:
//   1. claim the bill: SH moves from the state the window showed ("F"/Null -> "T" or back) by
//      a conditional update; nobody else can post it at the same time,
//   2. read the stored header and lines; an audit refuses a line that breaks the rule's line
//      signs,
//   3. move each stock row (in key order, so two PCs never wait on each other in a circle) by
//      a relative update that returns the new values; CBJJ and the negative test use those,
//   4. the rule's other effects,
//   5. commit.
// A warehouse, goods or party that is not there (deleted on another PC meanwhile) fails the
// posting in steps 3 and 4, naming it: the books never hold figures that nothing explains.
// On the server the statements are not sent one by one: the begin, the claim and the read go
// in one round trip, and all stock rows move in one statement that travels with the effects
// and the commit (unless an answer is needed before: a refusal of negative stock, or a rule
// that runs statements of its own through db()).
// The un-audit moves exactly the negation of what the audit moved. Warnings are collected and
// handed back; nothing here shows a message.
namespace Posting {

enum class Action { Audit, Unaudit };

// "审核通过" / "取消审核": the result messages are built from it.
QString actionText(Action action);

// What the bill does when a line takes the stock below zero while NOFKC is "T".
enum class NegativeStock {
    Allow, // nothing (also the in row of a transfer)
    Warn, // a warning after the commit; the posting goes on
    Refuse, // the whole audit fails with the message
};

inline const QString negativeWarning = QStringLiteral("当前行数量不足，销售库存为负！");
inline const QString negativeRefusal = QStringLiteral("当前行数量不足，操作后库存将为负！");
inline const QString noBatch = QStringLiteral(" ");

// One line's change of one stock row, as the audit makes it (the un-audit negates it).
struct StockMove
{
    QString warehouse;
    QString goods;
    QString batch; // empty becomes " "
    QDate expiry; // copied into the row when valid and the batch is a real one
    Decimal quantity; // added to KCSL
    Decimal amount; // added to KCJE
    Decimal deposit; // added to JCSL
    NegativeStock negative = NegativeStock::Allow;
    QString negativeMessage = negativeWarning;
};

// The bill as stored, read inside the posting's transaction.
struct StoredBill
{
    QString id;
    QSqlRecord header;
    QList<QSqlRecord> lines;

    QVariant headerValue(const QString &field) const { return header.value(field); }
    Decimal headerDecimal(const QString &field) const;
    // The lines that name a goods: the ones that move stock.
    QList<QSqlRecord> goodsLines() const;
};

// A stock row after a move.
struct StockRow
{
    Decimal quantity; // KCSL
    Decimal amount; // KCJE
    Decimal deposit; // JCSL
};

// What the numbers of a bill's lines may be: prices and discounts never negative, a gift's
// quantity above 0, an amount of its quantity's sign. The lines grid refuses a typed value that
// breaks them; the audit refuses a stored line that breaks them (one written by an older
// version or through the SQL tool), so that such a line never moves stock or accounts.
struct LineSigns
{
    struct Column
    {
        QString field;
        QString title; // as the lines grid heads the column
        Money::Sign sign = Money::Sign::Any;
    };
    QList<Column> columns;
    // Not empty: the amount JE takes the sign of the quantity SL, and is headed so ("金额").
    // Prices are never negative, so an amount against its quantity could only move stock value
    // against the stock: below 0 on goods taken in or sold, above 0 on goods sent back.
    QString amountTitle;

    void require(const QString &field, const QString &title, Money::Sign sign);
    // Prices and discounts, {field, title} each, that are never negative.
    void pricesNotNegative(const QList<std::pair<QString, QString>> &fieldsAndTitles);
    // Why `value` may not stand in `field` of a line of `quantity`, in the rule's words
    // ("“金额”不能为负数"), or empty when it may.
    QString breach(const QString &field, const QVariant &value, const Decimal &quantity) const;
    // The first rule a stored line breaks, in the same words; empty when it keeps them all.
    QString breachOf(const QSqlRecord &line) const;
};

class Context;

struct PostingRule
{
    QString headerTable; // fixed names from the bill descriptor, never typed text
    QString linesTable;
    // Checked on every stored line before an audit moves anything; the first line that breaks
    // them refuses it, named by its place in the bill.
    LineSigns lineSigns;
    // Checks the bill as claimed before anything moves; false with `error` refuses the posting.
    std::function<bool(Context &context, const StoredBill &bill, QString *error)> precondition;
    // The audit's moves of the stored bill (one per line and stock row touched).
    std::function<QList<StockMove>(const StoredBill &bill)> moves;
    // Accounts and other tables, inside the transaction; `context.sign()` is +1 for an audit
    // and -1 for an un-audit. False with `error` rolls everything back.
    std::function<bool(Context &context, const StoredBill &bill, QString *error)> otherEffects;
};

struct Options
{
    QSqlDatabase db; // the main connection when left invalid
    bool refuseNegative = false; // NOFKC "T": apply each move's NegativeStock
    int costDecimals = 2; // decimals of CBJJ (TXSW)
};

struct Result
{
    bool ok = false;
    // The claim found the bill in another state: another PC posted it first. Nothing changed.
    bool claimedElsewhere = false;
    QString error; // why it failed (without the action text)
    QStringList warnings; // to show after the commit, in order
    Action action = Action::Audit;

    // action text + "成功！", or action text + "失败！" + the error.
    QString message() const;
};

// Everything an effects hook may use while the transaction is open.
class Context
{
public:
    Context(QSqlDatabase db, Action action, const Options &options, QStringList *warnings);

    // The connection, for statements of the rule's own: what the posting queued is sent first,
    // so that they come after it.
    QSqlDatabase db() const;
    Action action() const { return m_action; }
    int sign() const { return m_action == Action::Audit ? 1 : -1; }
    const Options &options() const { return m_options; }
    void warn(const QString &text) { m_warnings->append(text); }

    // Runs a statement with bound values; false with the database's error (on the server it
    // may be sent later, with the commit: its failure then fails the posting there).
    bool exec(const QString &sql, const QVariantList &values, QString *error);
    // Runs a statement and hands the number of rows it changed to `check`, whose false (with
    // its error) fails the posting. On the server the statement may be sent later, together
    // with the ones after it; every check has run before anything is committed. A check may
    // read through the connection it is given, never through db().
    bool execChecked(const QString &sql, const QVariantList &values,
        std::function<bool(QSqlDatabase db, int rows, QString *error)> check, QString *error);
    // Adds each delta to its column of the row `keyColumn` = `key` of a table with a fixed name,
    // rounding each sum to the column's scale. A row that is not there fails the posting,
    // named (BookRows::missingText): figures never move for a party that is gone.
    bool addToColumns(const QString &table, const QString &keyColumn, const QVariant &key,
        const QList<QPair<QString, Decimal>> &deltas, QString *error);
    // Fails the posting, naming the first one missing, unless every row of `codes` (BM) of a
    // table with a fixed name is there; on the server they are then held against a delete
    // until the posting ends.
    bool requireRows(const QString &table, const QStringList &codes, QString *error);
    // Moves one stock row (created through its unique key when missing) and applies CBJJ and
    // the negative-stock rule. `after` gets the row as the update left it. The caller has
    // made sure that its warehouse and goods are there (moveStocks() does).
    bool moveStock(const StockMove &move, StockRow *after, QString *error);
    // Moves several stock rows, each named once, in the order given (the key order): on the
    // server in one statement that creates, locks and moves them all; row by row otherwise.
    // Same rules as moveStock() for each. A warehouse or goods that is not there fails the
    // posting first.
    bool moveStocks(const QList<StockMove> &moves, QString *error);

    // The server's queue of statements (null locally: each statement runs at once).
    class Queue;
    void setQueue(Queue *queue) { m_queue = queue; }

private:
    // Prepared once per posting and run for every line.
    QSqlQuery *preparedQuery(int slot, const QString &sql, QString *error);
    bool moveStocksTogether(const QList<StockMove> &moves, QString *error);

    Queue *m_queue = nullptr;
    QSqlDatabase m_db;
    Action m_action;
    Options m_options;
    QStringList *m_warnings;
    std::array<std::unique_ptr<QSqlQuery>, 4> m_prepared;
};

// Audits or un-audits the stored bill `id`. Runs its own transaction (joining one already open
// on the connection is refused: a posting must commit on its own).
Result post(const PostingRule &rule, const QString &id, Action action, const Options &options = {});

// The column scale of a money column of the schema (2 when unknown).
int columnScale(const QString &table, const QString &column);

// A date column as stored (DATE on the server, "yyyy-MM-dd" text locally); invalid for Null.
QDate storedDate(const QVariant &value);

// A move of a bill line's stock row (its SPBM, SCPH and YXQZ) in `warehouse`; quantity and
// amount as the audit adds them.
StockMove lineMove(const QString &warehouse, const QSqlRecord &line, const Decimal &quantity,
    const Decimal &amount, NegativeStock negative, const QString &message = negativeWarning);

// A bill is editable while SH is "F" or Null; any other value, the empty text included, shows
// it as audited.
bool isAuditedState(const QVariant &sh);

// The un-audit right: code "12" in QXQT of the user's employee row, read now.
bool mayUnaudit(const QString &userCode, QSqlDatabase db = {});
inline const QString noUnauditRight = QStringLiteral("您没有权限取消审核，请联系管理员！");

// For the atomicity tests: called at each step ("claim", "stock", "effects", "commit"); a
// non-empty answer fails the posting there with that text. Empty function: no faults.
void setFaultInjection(std::function<QString(const QString &step)> fault);
// The injected fault of a step (the save asks at "save lines"); empty normally.
QString injectedFault(const QString &step);

} // namespace Posting
